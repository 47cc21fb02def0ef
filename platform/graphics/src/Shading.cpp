/*
 * Builds shading objects: each factory fills a new Shading, marks its kind and returns it as a
 * shared pointer to const, so holders can share it.
 */
#include "gfx/Shading.h"

namespace gfx {

// Fields of the other kinds keep their defaults, so kind_ tells which ones carry meaning.
std::shared_ptr<const Shading> Shading::linearGradient(Point p0, Point p1, Color4f c0, Color4f c1) {
    auto s = std::make_shared<Shading>();
    s->kind_ = Kind::linearGradient;
    s->p0_ = p0;
    s->p1_ = p1;
    s->c0_ = c0;
    s->c1_ = c1;
    return s;
}

std::shared_ptr<const Shading> Shading::image(Image img, Sampling sampling, const Affine& localMatrix) {
    auto s = std::make_shared<Shading>();
    s->kind_ = Kind::image;
    s->image_ = std::move(img);
    s->sampling_ = sampling;
    s->local_ = localMatrix;
    return s;
}

std::shared_ptr<const Shading> Shading::function(PixelFunction fn, bool premultiplied) {
    auto s = std::make_shared<Shading>();
    s->kind_ = Kind::function;
    s->fn_ = std::move(fn);
    s->premultiplied_ = premultiplied;
    return s;
}

} // namespace gfx
