#pragma once

#include "gfx/Color.h"
#include "gfx/Path.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace gfx {

// On/off lengths walked along each contour, starting `phase` into the pattern.
class DashPattern {
public:
    // Rejects (nullopt) fewer than two or an odd number of intervals, a negative or non-finite interval, a
    // pattern whose total is not positive and finite, and a non-finite phase. The phase is taken modulo the
    // pattern; a negative phase counts back from the pattern's end.
    static std::optional<DashPattern> make(std::span<const float> intervals, float phase);
    // Dash and gap scaled so that a whole number of periods (length / period rounded, halves away from 0)
    // fits an outline of the given length; phaseFraction moves the pattern by that part of a period.
    // nullopt when no whole period fits (the scale would not be finite).
    static std::optional<DashPattern> fitted(float length, float dash, float gap, float phaseFraction);

    const std::vector<float>& intervals() const { return intervals_; }
    float phase() const { return phase_; }
    float period() const { return period_; }
    // The "on" pieces of every contour, each an open contour.
    Path apply(const Path& src) const;

private:
    std::vector<float> intervals_;
    float phase_ = 0.0f;
    float period_ = 0.0f;
};

// Breaks each contour into pieces of about segmentLength and moves their joints across the outline by up to
// deviation, with a pseudo-random sequence fixed by the seed: the same path always comes out the same.
struct Jitter {
    float segmentLength = 0.0f;
    float deviation = 0.0f;
    uint32_t seed = 0;

    // A contour shorter than two pieces (three when filled) is kept as it is.
    Path apply(const Path& src, bool filled = false) const;
};

// What a paint does to a path's outline before it is drawn. A dash acts on strokes only: a filled shape is
// drawn whole, so artwork that carries a dash for its outline keeps a solid body. A jitter acts on both.
using OutlineEffect = std::variant<DashPattern, Jitter>;

// Gaussian blur of a shape's coverage. With respectTransform the sigma is in local units and grows with the
// canvas transform, else it is in pixels. A sigma of 0 or less draws without blur.
struct Blur {
    float sigma = 0.0f;
    bool respectTransform = true;
};

// The sigma that matches a blur "radius" as the artwork and control painters state it.
constexpr float blurSigmaForRadius(float radius) { return radius > 0.0f ? 0.57735f * radius + 0.5f : 0.0f; }

// A layer's shadow: its coverage blurred, tinted, moved by (dx, dy) and drawn under it. Offsets and sigmas
// are in local units at the time the layer opens.
struct DropShadow {
    float dx = 0.0f;
    float dy = 0.0f;
    float sigmaX = 0.0f;
    float sigmaY = 0.0f;
    Color color = 0;
};

// Blurs a single-channel coverage block in place (row-major, `stride` floats per row). Values beyond the
// block count as 0, so what spreads past the edge is lost: leave a margin of 3 sigma to keep it.
void gaussianBlur(float* data, int width, int height, int stride, float sigmaX, float sigmaY);

} // namespace gfx
