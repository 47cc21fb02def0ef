/*
 * Makes dashed or roughened copies of paths and blurs float planes in place. Dashing and jitter
 * share one scheme: a PathWalker goes through the source contour by contour, and pieces or points
 * found by arc length are appended to a fresh Path. DashPattern::apply relies on the checks in
 * make: an even interval count, a positive period and a phase already reduced to one period. The
 * blur runs as a horizontal pass followed by a vertical one, each with its own sigma.
 */
#include "gfx/Effects.h"

#include "gfx/PathWalker.h"

#include <cmath>
#include <numeric>

namespace gfx {

// Even entries are dashes and odd ones gaps, so the count must be even. Zero lengths are accepted,
// but not a list of nothing else, which would keep apply from advancing. The total is tested again
// as a float, since finite lengths can add up to more than a float holds.
std::optional<DashPattern> DashPattern::make(std::span<const float> intervals, float phase) {
    if (intervals.size() < 2 || intervals.size() % 2 != 0 || !std::isfinite(phase)) return std::nullopt;
    double total = 0.0;
    for (float v : intervals) {
        if (!(v >= 0.0f) || !std::isfinite(v)) return std::nullopt;
        total += v;
    }
    if (!(total > 0.0) || !std::isfinite(float(total))) return std::nullopt;
    DashPattern d;
    d.intervals_.assign(intervals.begin(), intervals.end());
    d.period_ = float(total);
    const float len = d.period_;
    // Brings the phase into [0, period). With a period of 10, -3 becomes 7 and 23 becomes 3. The
    // test for equality catches -10 and also a tiny negative phase, where the subtraction rounds
    // back to len.
    if (phase < 0.0f) {
        phase = -phase;
        if (phase > len) phase = std::fmod(phase, len);
        phase = len - phase;
        if (phase == len) phase = 0.0f;
    } else if (phase >= len) {
        phase = std::fmod(phase, len);
    }
    d.phase_ = phase;
    return d;
}

// Scales dash and gap by one factor so that a whole number of periods fills length. For length
// 100, dash 6 and gap 3, n is round(11.11) = 11 and k is 100 / 99. A length under half a period
// gives n = 0, so k is not finite and there is no pattern.
std::optional<DashPattern> DashPattern::fitted(float length, float dash, float gap, float phaseFraction) {
    const float period = dash + gap;
    const float n = std::round(length / period);
    const float k = length / (n * period);
    if (!std::isfinite(k) || !(k > 0.0f)) return std::nullopt;
    const float iv[2] = {dash * k, gap * k};
    return make(iv, (iv[0] + iv[1]) * phaseFraction);
}

Path DashPattern::apply(const Path& src) const {
    // Beyond this many dashes the outline is drawn undashed: the cost would be out of proportion.
    constexpr double maxDashes = 1000000.0;
    Path dst;
    PathWalker walker(src);
    const size_t n = intervals_.size();
    while (walker.hasContour()) {
        const float len = walker.length();
        if (double(len) / period_ * double(n) > maxDashes) return src;
        size_t index = 0;
        float remaining = phase_;
        while (remaining >= intervals_[index] && remaining > 0.0f) {
            remaining -= intervals_[index];
            index = (index + 1) % n;
        }
        float d = 0.0f;
        float step = intervals_[index] - remaining;
        // On a closed contour a dash running through the start point is one dash: the piece at the start is
        // drawn last, joined to the piece that ends the contour.
        const bool closed = walker.isClosed();
        const bool startsOn = index % 2 == 0;
        const float firstLength = step;
        bool skipFirst = closed && startsOn;
        bool endedOn = false;
        while (d < len) {
            const float end = std::min(d + step, len);
            endedOn = false;
            if (index % 2 == 0 && !skipFirst && end > d) {
                walker.segment(d, end, dst, true);
                endedOn = true;
            }
            skipFirst = false;
            d += step;
            index = (index + 1) % n;
            step = intervals_[index];
        }
        // With intervals 6 and 4, phase 2 and a closed length of 20, the piece 0 to 4 is held back
        // while 8 to 14 and 18 to 20 are drawn. Adding 0 to 4 without a move then makes one dash
        // of 6. If the contour ended in a gap, the piece starts with its own move.
        if (closed && startsOn && firstLength > 0.0f) walker.segment(0.0f, std::min(firstLength, len), dst, !endedOn);
        walker.nextContour();
    }
    return dst;
}

namespace {

// A small linear congruential sequence: the artwork needs repeatable jitter, not quality randomness.
struct Sequence {
    uint32_t state;
    float nextSigned() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and map to [-1, 1).
        return float(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

} // namespace

// One value is drawn per point and the sequence runs on across contours, so the same seed and
// input repeat the same result. Unusable parameters return the source unchanged.
Path Jitter::apply(const Path& src, bool filled) const {
    if (!(segmentLength > 0.0f) || !std::isfinite(segmentLength) || !std::isfinite(deviation)) return src;
    Path dst;
    PathWalker walker(src);
    Sequence rnd{seed};
    while (walker.hasContour()) {
        const float len = walker.length();
        const bool closed = walker.isClosed();
        if (segmentLength * (filled ? 3.0f : 2.0f) > len) {
            // Too short to break up.
            walker.segment(0.0f, len, dst, true);
            if (closed) dst.close();
        } else {
            int n = std::min(int(std::lround(len / segmentLength)), 100000);
            const float delta = len / float(n);
            float d = 0.0f;
            // For a closed length of 100 in pieces of 10, points lie at 5, 15 and so on to 95, and
            // close() joins the last to the first. An open contour gets 0, 10 and so on to 100,
            // both ends included.
            if (closed) {
                n -= 1;
                d = 0.5f * delta;
            }
            auto displaced = [&](float at) {
                Point p, t;
                walker.positionAndTangent(at, p, t);
                const float s = rnd.nextSigned() * deviation;
                return Point{p.x - t.y * s, p.y + t.x * s};
            };
            const Point first = displaced(d);
            dst.moveTo(first.x, first.y);
            while (--n >= 0) {
                d += delta;
                const Point p = displaced(d);
                dst.lineTo(p.x, p.y);
            }
            if (closed) dst.close();
        }
        walker.nextContour();
    }
    return dst;
}

namespace {

// The radius is three sigma rounded up, so sigma 1 gives r = 3 and 7 taps. Dividing by the sum
// makes the weights add up to 1, which keeps flat areas at their level. Sigma must be above 0.
std::vector<float> kernelFor(float sigma) {
    const int r = std::max(1, int(std::ceil(3.0f * sigma)));
    std::vector<float> k(size_t(2 * r + 1));
    double sum = 0.0;
    for (int i = -r; i <= r; ++i) {
        const double v = std::exp(-0.5 * double(i) * i / (double(sigma) * sigma));
        k[size_t(i + r)] = float(v);
        sum += v;
    }
    for (float& v : k) v = float(v / sum);
    return k;
}

} // namespace

// stride counts floats, not bytes. A sigma that is zero, negative or not finite skips its pass.
// Samples outside the plane count as 0, so values fade towards the borders.
void gaussianBlur(float* data, int w, int h, int stride, float sigmaX, float sigmaY) {
    if (w <= 0 || h <= 0) return;
    if (sigmaX > 0.0f && std::isfinite(sigmaX)) {
        const std::vector<float> k = kernelFor(sigmaX);
        const int r = int(k.size() / 2);
        thread_local std::vector<float> padded;
        // The r zeros on each side let the taps run past the row ends without a bounds test; each
        // row overwrites just the middle.
        padded.assign(size_t(w + 2 * r), 0.0f);
        for (int y = 0; y < h; ++y) {
            float* row = data + size_t(y) * size_t(stride);
            std::copy(row, row + w, padded.begin() + r);
            const float* centre = padded.data() + r;
            const float k0 = k[size_t(r)];
            for (int x = 0; x < w; ++x) row[x] = k0 * centre[x];
            // The kernel is symmetric: one multiply per pair of taps.
            for (int j = 1; j <= r; ++j) {
                const float kj = k[size_t(r + j)];
                const float* left = centre - j;
                const float* right = centre + j;
                for (int x = 0; x < w; ++x) row[x] += kj * (left[x] + right[x]);
            }
        }
    }
    if (sigmaY > 0.0f && std::isfinite(sigmaY)) {
        const std::vector<float> k = kernelFor(sigmaY);
        const int r = int(k.size() / 2);
        thread_local std::vector<float> src;
        // Rows above y are already blurred when y is computed, so this pass reads from a packed
        // copy.
        src.resize(size_t(h) * size_t(w));
        for (int y = 0; y < h; ++y) std::copy(data + size_t(y) * size_t(stride), data + size_t(y) * size_t(stride) + w,
                                              src.begin() + std::ptrdiff_t(size_t(y) * size_t(w)));
        const float k0 = k[size_t(r)];
        for (int y = 0; y < h; ++y) {
            float* out = data + size_t(y) * size_t(stride);
            const float* centre = src.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) out[x] = k0 * centre[x];
            for (int j = 1; j <= r; ++j) {
                const float kj = k[size_t(r + j)];
                // Leaving out a row beyond the top or bottom equals the zero padding of the
                // horizontal pass.
                const bool up = y - j >= 0, down = y + j < h;
                if (up && down) {
                    const float* a = centre - size_t(j) * size_t(w);
                    const float* b = centre + size_t(j) * size_t(w);
                    for (int x = 0; x < w; ++x) out[x] += kj * (a[x] + b[x]);
                } else if (up || down) {
                    const float* a = up ? centre - size_t(j) * size_t(w) : centre + size_t(j) * size_t(w);
                    for (int x = 0; x < w; ++x) out[x] += kj * a[x];
                }
            }
        }
    }
}

} // namespace gfx
