/*
 * Gathers the settings of a drawing operation in one copyable value, which by default fills with
 * opaque black and no anti-aliasing. Copies share the shading and outline effect through pointers
 * to const, while the blur is copied with the paint.
 */
#pragma once

#include "gfx/Color.h"
#include "gfx/Effects.h"
#include "gfx/Shading.h"

#include <memory>
#include <optional>

namespace gfx {

enum class PaintStyle { fill, stroke };
enum class StrokeCap { butt, round, square };
enum class StrokeJoin { miter, round, bevel };
enum class BlendMode { srcOver, src, clear };

struct Paint {
    Color4f color{0.0f, 0.0f, 0.0f, 1.0f};
    bool antiAlias = false;
    PaintStyle style = PaintStyle::fill;
    // 0 strokes a hairline: one pixel wide whatever the transform.
    float strokeWidth = 0.0f;
    StrokeCap cap = StrokeCap::butt;
    StrokeJoin join = StrokeJoin::miter;
    float miterLimit = 4.0f;
    BlendMode blend = BlendMode::srcOver;
    std::shared_ptr<const Shading> shading;
    std::shared_ptr<const OutlineEffect> outlineEffect;
    std::optional<Blur> blur;

    Paint() = default;
    explicit Paint(Color c, bool aa = false) : color(Color4f::fromColor(c)), antiAlias(aa) {}

    // Replaces alpha as well, so call setAlpha8 after this, not before.
    void setColor(Color c) { color = Color4f::fromColor(c); }
    // Alpha as the 8-bit value a surface stores.
    void setAlpha8(uint8_t a) { color.a = a / 255.0f; }
    // Sets style and width together and returns the paint for chaining; a width of 0 selects the
    // hairline.
    Paint& stroke(float width) {
        style = PaintStyle::stroke;
        strokeWidth = width;
        return *this;
    }
};

} // namespace gfx
