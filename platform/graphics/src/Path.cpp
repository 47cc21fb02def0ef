/*
 * Records shapes as three lists: verbs, points and conic weights. A move or line takes one point,
 * a quad two, a conic two and a weight, a cubic three and a close none; addPath and visitPath step
 * through the lists by those counts. The shape functions are built on moveTo, the segment calls
 * and close, which keep the lists in step and open a contour where one is needed. conicToQuads
 * turns a conic into quadratics by repeated halving.
 */
#include "gfx/Path.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace gfx {

// A zero radius stays zero, so sharp corners stay sharp. Others change by d and stop at 0, as 4
// does with d = -6.
RoundRect RoundRect::outset(float d) const {
    RoundRect r{rect.outset(d, d), rx, ry};
    if (r.rx != 0.0f) r.rx = std::max(0.0f, r.rx + d);
    if (r.ry != 0.0f) r.ry = std::max(0.0f, r.ry + d);
    return r;
}

// Gives a segment that follows a close a move of its own, back to lastMove_.
void Path::ensureMove() {
    if (needMove_) moveTo(lastMove_.x, lastMove_.y);
}

Path& Path::moveTo(float x, float y) {
    verbs_.push_back(PathVerb::move);
    points_.push_back({x, y});
    lastMove_ = {x, y};
    needMove_ = false;
    return *this;
}

Path& Path::lineTo(float x, float y) {
    ensureMove();
    verbs_.push_back(PathVerb::line);
    points_.push_back({x, y});
    return *this;
}

Path& Path::quadTo(float x1, float y1, float x2, float y2) {
    ensureMove();
    verbs_.push_back(PathVerb::quad);
    points_.push_back({x1, y1});
    points_.push_back({x2, y2});
    return *this;
}

Path& Path::conicTo(float x1, float y1, float x2, float y2, float weight) {
    ensureMove();
    verbs_.push_back(PathVerb::conic);
    points_.push_back({x1, y1});
    points_.push_back({x2, y2});
    weights_.push_back(weight);
    return *this;
}

Path& Path::cubicTo(float x1, float y1, float x2, float y2, float x3, float y3) {
    ensureMove();
    verbs_.push_back(PathVerb::cubic);
    points_.push_back({x1, y1});
    points_.push_back({x2, y2});
    points_.push_back({x3, y3});
    return *this;
}

// Does nothing on an empty path or right after another close, so repeated calls leave one verb.
Path& Path::close() {
    if (!verbs_.empty() && verbs_.back() != PathVerb::close) {
        verbs_.push_back(PathVerb::close);
        // A segment after a close starts from the contour's first point.
        needMove_ = true;
    }
    return *this;
}

// Both directions start at the top left corner. Under the winding rule, an inner contour of
// opposite direction cuts a hole.
Path& Path::addRect(const Rect& r, bool ccw) {
    moveTo(r.left, r.top);
    if (!ccw) {
        lineTo(r.right, r.top);
        lineTo(r.right, r.bottom);
        lineTo(r.left, r.bottom);
    } else {
        lineTo(r.left, r.bottom);
        lineTo(r.right, r.bottom);
        lineTo(r.right, r.top);
    }
    return close();
}

Path& Path::addRoundRect(const RoundRect& rr, bool ccw) {
    const Rect& r = rr.rect;
    // Radii are limited to half the side, so 8 on a width of 10 becomes 5 and the corners meet
    // without crossing.
    const float rx = std::min(std::max(rr.rx, 0.0f), 0.5f * r.width());
    const float ry = std::min(std::max(rr.ry, 0.0f), 0.5f * r.height());
    if (rx <= 0.0f || ry <= 0.0f) return addRect(r, ccw);
    // The cosine of 45 degrees, the weight with which a conic traces a quarter of an ellipse
    // exactly.
    constexpr float w = std::numbers::sqrt2_v<float> / 2.0f;
    const float l = r.left, t = r.top, rt = r.right, b = r.bottom;
    if (!ccw) {
        moveTo(l + rx, t);
        lineTo(rt - rx, t);
        conicTo(rt, t, rt, t + ry, w);
        lineTo(rt, b - ry);
        conicTo(rt, b, rt - rx, b, w);
        lineTo(l + rx, b);
        conicTo(l, b, l, b - ry, w);
        lineTo(l, t + ry);
        conicTo(l, t, l + rx, t, w);
    } else {
        moveTo(l + rx, t);
        conicTo(l, t, l, t + ry, w);
        lineTo(l, b - ry);
        conicTo(l, b, l + rx, b, w);
        lineTo(rt - rx, b);
        conicTo(rt, b, rt, b - ry, w);
        lineTo(rt, t + ry);
        conicTo(rt, t, rt - rx, t, w);
    }
    // In the ccw order the closing line itself is the top edge.
    return close();
}

// Half-size radii leave straight edges of zero length. The contour starts at the top centre,
// unlike addCircle.
Path& Path::addOval(const Rect& oval, bool ccw) {
    return addRoundRect({oval, 0.5f * oval.width(), 0.5f * oval.height()}, ccw);
}

Path& Path::addCircle(float cx, float cy, float radius, bool ccw) {
    if (radius <= 0.0f) return *this;
    // Starts at the right-most point, as the circle's arc length is measured from there.
    const Rect r{cx - radius, cy - radius, cx + radius, cy + radius};
    constexpr float w = std::numbers::sqrt2_v<float> / 2.0f;
    moveTo(r.right, cy);
    if (!ccw) {
        conicTo(r.right, r.bottom, cx, r.bottom, w);
        conicTo(r.left, r.bottom, r.left, cy, w);
        conicTo(r.left, r.top, cx, r.top, w);
        conicTo(r.right, r.top, r.right, cy, w);
    } else {
        conicTo(r.right, r.top, cx, r.top, w);
        conicTo(r.left, r.top, r.left, cy, w);
        conicTo(r.left, r.bottom, cx, r.bottom, w);
        conicTo(r.right, r.bottom, r.right, cy, w);
    }
    return close();
}

// Angles run from the positive x axis towards positive y. The arc is left open, and a zero sweep
// leaves just the move.
Path& Path::addArc(const Rect& oval, float startDegrees, float sweepDegrees) {
    const double cx = oval.centerX(), cy = oval.centerY();
    const double rx = 0.5 * oval.width(), ry = 0.5 * oval.height();
    const double deg = std::numbers::pi / 180.0;
    auto at = [&](double a) { return Point{float(cx + rx * std::cos(a)), float(cy + ry * std::sin(a))}; };
    const double a0 = startDegrees * deg;
    double sweep = std::clamp(double(sweepDegrees), -360.0, 360.0) * deg;
    const Point start = at(a0);
    moveTo(start.x, start.y);
    if (sweep == 0.0) return *this;
    // Pieces of at most a quarter turn keep the conic weights well away from 0.
    const int n = std::max(1, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    // A sweep of 100 degrees gives n = 2, a step of 50 and w = cos 25, about 0.906. The 1e-9 above
    // keeps a full 360 at four pieces despite rounding.
    const double step = sweep / n;
    const double w = std::cos(0.5 * step);
    for (int i = 0; i < n; ++i) {
        const double a = a0 + step * i;
        const double mid = a + 0.5 * step;
        // The control point is where the end tangents meet: on the mid ray at 1/cos(step/2).
        const Point c{float(cx + rx * std::cos(mid) / w), float(cy + ry * std::sin(mid) / w)};
        const Point e = at(a + step);
        conicTo(c.x, c.y, e.x, e.y, float(w));
    }
    return *this;
}

Path& Path::addPolyline(std::span<const Point> pts, bool closed) {
    if (pts.empty()) return *this;
    moveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) lineTo(pts[i].x, pts[i].y);
    if (closed) close();
    return *this;
}

// other must be a different path, because its verbs are walked while this one grows.
Path& Path::addPath(const Path& other, const Affine& m) {
    size_t pi = 0, wi = 0;
    for (PathVerb v : other.verbs_) {
        // Each call consumes one point, so the calls below sit in separate declarations; as
        // arguments of one call their order would be unspecified.
        auto p = [&]() { return m.map(other.points_[pi++]); };
        switch (v) {
        case PathVerb::move: { const Point a = p(); moveTo(a.x, a.y); break; }
        case PathVerb::line: { const Point a = p(); lineTo(a.x, a.y); break; }
        case PathVerb::quad: { const Point a = p(), b = p(); quadTo(a.x, a.y, b.x, b.y); break; }
        case PathVerb::conic: {
            const Point a = p(), b = p();
            // An affine map keeps a conic a conic with the same weight.
            conicTo(a.x, a.y, b.x, b.y, other.weights_[wi++]);
            break;
        }
        case PathVerb::cubic: { const Point a = p(), b = p(), c = p(); cubicTo(a.x, a.y, b.x, b.y, c.x, c.y); break; }
        case PathVerb::close: close(); break;
        }
    }
    return *this;
}

// Checks everything before building. Verbs 0, 1, 3, 5 need 1 + 1 + 2 = 4 points and one weight. A
// segment before the first move, an unknown code or a wrong count gives an empty path, and the
// exact totals keep the second loop inside the spans.
Path Path::fromVerbs(std::span<const Point> pts, std::span<const uint8_t> verbs, std::span<const float> ws) {
    size_t needPts = 0, needWs = 0;
    bool seenMove = false;
    for (uint8_t v : verbs) {
        switch (v) {
        case 0: seenMove = true; needPts += 1; break;
        case 1: if (!seenMove) return {}; needPts += 1; break;
        case 2: if (!seenMove) return {}; needPts += 2; break;
        case 3: if (!seenMove) return {}; needPts += 2; needWs += 1; break;
        case 4: if (!seenMove) return {}; needPts += 3; break;
        case 5: break;
        default: return {};
        }
    }
    if (needPts != pts.size() || needWs != ws.size()) return {};
    Path p;
    size_t pi = 0, wi = 0;
    for (uint8_t v : verbs) {
        switch (v) {
        case 0: p.moveTo(pts[pi].x, pts[pi].y); pi += 1; break;
        case 1: p.lineTo(pts[pi].x, pts[pi].y); pi += 1; break;
        case 2: p.quadTo(pts[pi].x, pts[pi].y, pts[pi + 1].x, pts[pi + 1].y); pi += 2; break;
        case 3: p.conicTo(pts[pi].x, pts[pi].y, pts[pi + 1].x, pts[pi + 1].y, ws[wi++]); pi += 2; break;
        case 4:
            p.cubicTo(pts[pi].x, pts[pi].y, pts[pi + 1].x, pts[pi + 1].y, pts[pi + 2].x, pts[pi + 2].y);
            pi += 3;
            break;
        default: p.close(); break;
        }
    }
    return p;
}

void Path::transform(const Affine& m) {
    for (Point& p : points_) p = m.map(p);
    // Without this, a segment added after a close would start from the old position.
    lastMove_ = m.map(lastMove_);
}

void Path::reset() { *this = Path{}; }

// Control points count too, so the box can exceed the curve: a quad (0, 0), (5, 10), (10, 0) gives
// bottom 10 although the curve reaches 5.
Rect Path::bounds() const {
    if (points_.empty()) return {};
    Rect r{points_[0].x, points_[0].y, points_[0].x, points_[0].y};
    for (const Point& p : points_) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

// A weighted mean of the points, divided by the sum of the weights. With w = 1 that sum is 1 and
// the curve is a plain quadratic.
Point Path::evalConic(Point p0, Point p1, Point p2, float w, float t) {
    const double u = 1.0 - t;
    const double a = u * u, b = 2.0 * w * t * u, c = double(t) * t;
    const double d = a + b + c;
    return {float((a * p0.x + b * p1.x + c * p2.x) / d), float((a * p0.y + b * p1.y + c * p2.y) / d)};
}

void visitPath(const Path& path, PathSegmentVisitor& v) {
    const auto& pts = path.points();
    const auto& ws = path.conicWeights();
    size_t pi = 0, wi = 0;
    for (PathVerb verb : path.verbs()) {
        switch (verb) {
        case PathVerb::move: v.move(pts[pi]); pi += 1; break;
        case PathVerb::line: v.line(pts[pi]); pi += 1; break;
        case PathVerb::quad: v.quad(pts[pi], pts[pi + 1]); pi += 2; break;
        case PathVerb::conic: v.conic(pts[pi], pts[pi + 1], ws[wi++]); pi += 2; break;
        case PathVerb::cubic: v.cubic(pts[pi], pts[pi + 1], pts[pi + 2]); pi += 3; break;
        case PathVerb::close: v.close(); break;
        }
    }
}

namespace {

struct Conic {
    Point p0, p1, p2;
    float w;

    // Halves at t = 0.5 in homogeneous coordinates; both halves stay exact conics.
    void chop(Conic& a, Conic& b) const {
        const float s = 1.0f / (1.0f + w);
        const Point mid{(p0.x + 2 * w * p1.x + p2.x) * 0.5f * s, (p0.y + 2 * w * p1.y + p2.y) * 0.5f * s};
        // The weight moves towards 1 with each halving, from 0.7071 to 0.9239 for a quarter
        // circle, so plain quadratics fit better and better.
        const float nw = std::sqrt(0.5f * (1.0f + w));
        a = {p0, {(p0.x + w * p1.x) * s, (p0.y + w * p1.y) * s}, mid, nw};
        b = {mid, {(w * p1.x + p2.x) * s, (w * p1.y + p2.y) * s}, p2, nw};
    }
};

// Emits a control and an end point for each of 2^level pieces, in path order. The starting point
// is left to the caller.
void subdivide(const Conic& c, int level, std::vector<Point>& out) {
    if (level == 0) {
        out.push_back(c.p1);
        out.push_back(c.p2);
        return;
    }
    Conic a, b;
    c.chop(a, b);
    subdivide(a, level - 1, out);
    subdivide(b, level - 1, out);
}

} // namespace

void conicToQuads(Point p0, Point p1, Point p2, float w, float tol, std::vector<Point>& out) {
    // Error of replacing a conic by the quadratic on its control points, shrinking 4× per halving.
    const float a = w - 1.0f;
    const float k = a / (4.0f * (2.0f + a));
    const float x = k * (p0.x - 2 * p1.x + p2.x);
    const float y = k * (p0.y - 2 * p1.y + p2.y);
    float err = std::sqrt(x * x + y * y);
    int level = 0;
    // A quarter circle of radius 100 starts at err 6.07. With tol 0.25 it falls to 1.52, 0.38 and
    // 0.09, so level 3 gives 8 quads and 16 points. Level 5, with 32 quads, is the limit.
    while (err > tol && level < 5) {
        err *= 0.25f;
        ++level;
    }
    // An infinite err stays infinite through the loop and reaches level 5; such input is emitted
    // as a single quad instead.
    if (!std::isfinite(err)) level = 0;
    subdivide({p0, p1, p2, w}, level, out);
}

} // namespace gfx
