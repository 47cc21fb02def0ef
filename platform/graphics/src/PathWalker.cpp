/*
 * Measures paths by arc length and answers queries by distance: where a point lies, which way the
 * curve heads there, and what piece lies between two distances. The constructor splits the path
 * into contours of segments and builds for each kept contour a table of cumulative distance
 * against segment and parameter. Queries look a distance up in that table through locate, then
 * evaluate the curve itself rather than the chords used for measuring. They act on the current
 * contour, and nextContour only moves forward.
 */
#include "gfx/PathWalker.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

using Segment = PathWalker::Segment;

struct H { double x, y, z; };

int degreeOf(const Segment& s) {
    switch (s.verb) {
    case PathVerb::line: return 1;
    case PathVerb::quad:
    case PathVerb::conic: return 2;
    default: return 3;
    }
}

// Control points in homogeneous form: a conic is a quadratic Bézier one dimension up.
void homogeneous(const Segment& s, H* h) {
    const int n = degreeOf(s);
    for (int i = 0; i <= n; ++i) h[i] = {s.pts[i].x, s.pts[i].y, 1.0};
    // The middle point is multiplied by its weight because evalAt and subSegment divide by z
    // afterwards; the end points keep weight 1.
    if (s.verb == PathVerb::conic) h[1] = {s.pts[1].x * double(s.w), s.pts[1].y * double(s.w), double(s.w)};
}

// The polar form: with all arguments equal it is the curve's point; with distinct arguments it gives the
// control points of the sub-curve between them.
H blossom(const H* ctrl, int n, const double* u) {
    H tmp[4];
    std::copy(ctrl, ctrl + n + 1, tmp);
    for (int level = 0; level < n; ++level) {
        const double t = u[level];
        for (int i = 0; i < n - level; ++i) {
            tmp[i] = {tmp[i].x + (tmp[i + 1].x - tmp[i].x) * t, tmp[i].y + (tmp[i + 1].y - tmp[i].y) * t,
                      tmp[i].z + (tmp[i + 1].z - tmp[i].z) * t};
        }
    }
    return tmp[0];
}

Point evalAt(const Segment& s, double t) {
    H h[4];
    homogeneous(s, h);
    const double u[3] = {t, t, t};
    const H p = blossom(h, degreeOf(s), u);
    return {float(p.x / p.z), float(p.y / p.z)};
}

Point tangentAt(const Segment& s, double t) {
    // Difference quotient on the exact curve, one-sided at the ends; robust for degenerate control points.
    const double e = 1e-4;
    const double a = std::max(0.0, t - e), b = std::min(1.0, t + e);
    Point d = evalAt(s, b) - evalAt(s, a);
    float len = d.length();
    // Both samples coincide when, for example, all control points are equal. The direction from
    // first to last point then serves, and failing that the x axis, so callers still get a unit
    // vector.
    if (len == 0.0f) {
        d = s.pts[degreeOf(s)] - s.pts[0];
        len = d.length();
    }
    return len > 0.0f ? d * (1.0f / len) : Point{1.0f, 0.0f};
}

Segment subSegment(const Segment& s, double ta, double tb) {
    H h[4];
    homogeneous(s, h);
    const int n = degreeOf(s);
    Segment out{s.verb, {}, 1.0f};
    H q[4];
    for (int i = 0; i <= n; ++i) {
        double u[3];
        // Point i takes n - i arguments at ta and i at tb: a quadratic gets (ta, ta), (ta, tb),
        // (tb, tb).
        for (int k = 0; k < n; ++k) u[k] = k < n - i ? ta : tb;
        q[i] = blossom(h, n, u);
    }
    for (int i = 0; i <= n; ++i) out.pts[i] = {float(q[i].x / q[i].z), float(q[i].y / q[i].z)};
    // Cutting leaves end weights other than 1, while a Segment stores just the middle one, so it
    // is normalised here. The first half of a conic with w = 0.7071 has z values 1, 0.8536 and
    // 0.8536, which gives a new w of 0.9239.
    if (s.verb == PathVerb::conic) out.w = float(q[1].z / std::sqrt(q[0].z * q[2].z));
    return out;
}

void appendSegment(Path& dst, const Segment& s) {
    switch (s.verb) {
    case PathVerb::line: dst.lineTo(s.pts[1].x, s.pts[1].y); break;
    case PathVerb::quad: dst.quadTo(s.pts[1].x, s.pts[1].y, s.pts[2].x, s.pts[2].y); break;
    case PathVerb::conic: dst.conicTo(s.pts[1].x, s.pts[1].y, s.pts[2].x, s.pts[2].y, s.w); break;
    default: dst.cubicTo(s.pts[1].x, s.pts[1].y, s.pts[2].x, s.pts[2].y, s.pts[3].x, s.pts[3].y); break;
    }
}

struct Builder : PathSegmentVisitor {
    explicit Builder(bool fc) : forceClosed(fc) {}
    struct Raw { std::vector<Segment> segs; bool closed = false; };
    std::vector<Raw> out;
    Raw cur;
    Point start, last;
    bool forceClosed;
    bool open = false;

    void finish(bool closed) {
        if (open) {
            // The closing edge becomes a real segment so that it counts towards the length; it is
            // left out when the contour already ends at its start.
            if ((closed || forceClosed) && !(last == start)) cur.segs.push_back({PathVerb::line, {last, start}, 1.0f});
            cur.closed = closed || forceClosed;
            out.push_back(std::move(cur));
        }
        cur = {};
        open = false;
    }
    void move(Point p) override { finish(false); start = last = p; open = true; }
    void line(Point p) override { cur.segs.push_back({PathVerb::line, {last, p}, 1.0f}); last = p; }
    void quad(Point c, Point p) override { cur.segs.push_back({PathVerb::quad, {last, c, p}, 1.0f}); last = p; }
    void conic(Point c, Point p, float w) override { cur.segs.push_back({PathVerb::conic, {last, c, p}, w}); last = p; }
    void cubic(Point a, Point b, Point p) override { cur.segs.push_back({PathVerb::cubic, {last, a, b, p}, 1.0f}); last = p; }
    void close() override { finish(true); last = start; }
};

void measure(const Segment& s, double t0, Point p0, double t1, Point p1, int depth, float tol, unsigned index,
             float& dist, std::vector<std::pair<float, std::pair<unsigned, float>>>& out) {
    const double tm = 0.5 * (t0 + t1);
    const Point pm = evalAt(s, tm);
    const Point chordMid = (p0 + p1) * 0.5f;
    // The first split is forced because an S-shaped curve can pass through the middle of its chord
    // and look flat. The depth limit bounds one segment to 4096 entries.
    if (depth < 12 && (depth < 1 || (pm - chordMid).length() > tol)) {
        measure(s, t0, p0, tm, pm, depth + 1, tol, index, dist, out);
        measure(s, tm, pm, t1, p1, depth + 1, tol, index, dist, out);
        return;
    }
    // Two chords through the midpoint are closer to the arc than one.
    dist += (pm - p0).length() + (p1 - pm).length();
    // The distance runs on across the contour's segments, and measuring the lower half first keeps
    // entries ascending for the binary search in locate.
    out.push_back({dist, {index, float(t1)}});
}

} // namespace

PathWalker::PathWalker(const Path& path, bool forceClosed, float resScale) {
    Builder b(forceClosed);
    visitPath(path, b);
    // No move follows the last contour, so it has to be finished here.
    b.finish(false);
    // A larger scale tightens the tolerance: 4 gives 0.0005. The floor keeps a zero scale from
    // dividing by zero and a negative one from turning the tolerance negative.
    const float tol = 0.002f / std::max(resScale, 1e-3f);
    for (auto& raw : b.out) {
        Contour c;
        c.closed = raw.closed;
        c.segments = std::move(raw.segs);
        float dist = 0.0f;
        std::vector<std::pair<float, std::pair<unsigned, float>>> es;
        for (unsigned i = 0; i < c.segments.size(); ++i) {
            const Segment& s = c.segments[i];
            if (s.verb == PathVerb::line) {
                const float len = (s.pts[1] - s.pts[0]).length();
                // A zero-length line gets no entry but stays in segments, so the stored indexes
                // remain valid.
                if (len == 0.0f) continue;
                dist += len;
                es.push_back({dist, {i, 1.0f}});
            } else {
                measure(s, 0.0, s.pts[0], 1.0, s.pts[degreeOf(s)], 0, tol, i, dist, es);
            }
        }
        // Dropping contours without length leaves at least one entry in each kept one, which
        // locate relies on.
        if (!(dist > 0.0f)) continue;
        for (auto& e : es) c.entries.push_back({e.first, e.second.first, e.second.second});
        c.length = dist;
        contours_.push_back(std::move(c));
    }
}

bool PathWalker::nextContour() {
    if (contourIndex_ < contours_.size()) ++contourIndex_;
    return hasContour();
}

float PathWalker::length() const { return hasContour() ? contours_[contourIndex_].length : 0.0f; }
bool PathWalker::isClosed() const { return hasContour() && contours_[contourIndex_].closed; }

// Finds the first entry at or beyond d and interpolates linearly from the one before. With two
// lines ending at 10 and 15, d = 12 picks the second: prevD is 10, prevT is 0 because the segment
// changed, and t becomes 0.4.
void PathWalker::locate(const Contour& c, float d, unsigned& seg, float& t) const {
    auto it = std::lower_bound(c.entries.begin(), c.entries.end(), d,
                               [](const Entry& e, float v) { return e.distance < v; });
    if (it == c.entries.end()) --it;
    const size_t i = size_t(it - c.entries.begin());
    const float prevD = i > 0 ? c.entries[i - 1].distance : 0.0f;
    const float prevT = (i > 0 && c.entries[i - 1].segment == it->segment) ? c.entries[i - 1].t : 0.0f;
    seg = it->segment;
    const float span = it->distance - prevD;
    const float f = span > 0.0f ? std::clamp((d - prevD) / span, 0.0f, 1.0f) : 1.0f;
    t = prevT + (it->t - prevT) * f;
}

bool PathWalker::positionAndTangent(float d, Point& position, Point& tangent) const {
    if (!hasContour()) return false;
    const Contour& c = contours_[contourIndex_];
    d = std::clamp(d, 0.0f, c.length);
    unsigned seg;
    float t;
    locate(c, d, seg, t);
    position = evalAt(c.segments[seg], t);
    tangent = tangentAt(c.segments[seg], t);
    return true;
}

bool PathWalker::segment(float startD, float stopD, Path& dst, bool startWithMove) const {
    if (!hasContour()) return false;
    const Contour& c = contours_[contourIndex_];
    startD = std::max(startD, 0.0f);
    stopD = std::min(stopD, c.length);
    // An empty or reversed range returns before dst is touched; a range does not wrap past the end
    // of a closed contour.
    if (!(startD < stopD)) return false;
    unsigned s0, s1;
    float t0, t1;
    locate(c, startD, s0, t0);
    locate(c, stopD, s1, t1);
    const Point p = evalAt(c.segments[s0], t0);
    if (startWithMove) dst.moveTo(p.x, p.y);
    else dst.lineTo(p.x, p.y);
    if (s0 == s1) {
        appendSegment(dst, subSegment(c.segments[s0], t0, t1));
        return true;
    }
    // Ascending entries make s0 smaller than s1 here, so the piece is the tail of one segment,
    // whole segments between, and the head of another.
    appendSegment(dst, subSegment(c.segments[s0], t0, 1.0));
    for (unsigned i = s0 + 1; i < s1; ++i) appendSegment(dst, c.segments[i]);
    appendSegment(dst, subSegment(c.segments[s1], 0.0, t1));
    return true;
}

} // namespace gfx
