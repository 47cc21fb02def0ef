#pragma once

#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "gfx/Image.h"

#include <functional>
#include <memory>

namespace gfx {

// What fills a shape instead of the paint's colour; the paint's alpha still multiplies it. Immutable, shared
// between paints by reference.
class Shading {
public:
    enum class Kind { linearGradient, image, function };
    // Colour of a pixel at a point in local coordinates; called once per covered pixel, at the pixel's
    // centre mapped back through the canvas transform.
    using PixelFunction = std::function<Color4f(float x, float y)>;

    // Two stops at p0 and p1, clamped outside; interpolated unpremultiplied.
    static std::shared_ptr<const Shading> linearGradient(Point p0, Point p1, Color4f c0, Color4f c1);
    static std::shared_ptr<const Shading> linearGradient(Point p0, Point p1, Color c0, Color c1) {
        return linearGradient(p0, p1, Color4f::fromColor(c0), Color4f::fromColor(c1));
    }
    // The image at the origin of local space (moved by localMatrix), edge pixels repeated outside.
    static std::shared_ptr<const Shading> image(Image img, Sampling sampling, const Affine& localMatrix = {});
    // The function returns unpremultiplied colours, or premultiplied ones (channels already scaled by alpha,
    // as a shader program returns them) when premultiplied is set.
    static std::shared_ptr<const Shading> function(PixelFunction fn, bool premultiplied = false);

    Kind kind() const { return kind_; }
    Point p0() const { return p0_; }
    Point p1() const { return p1_; }
    Color4f c0() const { return c0_; }
    Color4f c1() const { return c1_; }
    const Image& imageData() const { return image_; }
    Sampling sampling() const { return sampling_; }
    const Affine& localMatrix() const { return local_; }
    const PixelFunction& pixelFunction() const { return fn_; }
    bool premultipliedOutput() const { return premultiplied_; }

private:
    Kind kind_ = Kind::linearGradient;
    Point p0_, p1_;
    Color4f c0_, c1_;
    Image image_;
    Sampling sampling_ = Sampling::nearest;
    Affine local_;
    PixelFunction fn_;
    bool premultiplied_ = false;
};

} // namespace gfx
