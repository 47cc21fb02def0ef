/*
 * Builds, combines and inverts 2D affine transforms and measures their effect on radii and
 * rectangles, with sx, kx, tx as the first matrix row and ky, sy, ty as the second.
 */
#include "gfx/Geometry.h"

#include <numbers>

namespace gfx {

Affine Affine::rotation(float degrees) {
    const double rad = double(degrees) * std::numbers::pi / 180.0;
    float s = float(std::sin(rad));
    float c = float(std::cos(rad));
    // Quarter turns land exactly, so rotated rectangles stay pixel-aligned.
    if (std::fabs(s) < 1e-7f) s = 0.0f;
    if (std::fabs(c) < 1e-7f) c = 0.0f;
    return {c, -s, 0, s, c, 0};
}

// The right-hand transform acts first: a shift by 10 times a scale by 2 maps x to 2x + 10.
Affine Affine::operator*(const Affine& o) const {
    return {sx * o.sx + kx * o.ky, sx * o.kx + kx * o.sy, sx * o.tx + kx * o.ty + tx,
            ky * o.sx + sy * o.ky, ky * o.kx + sy * o.sy, ky * o.tx + sy * o.ty + ty};
}

// out is left untouched when there is no inverse. It must be a separate object, as sx is read
// again after out.sx is written.
bool Affine::invert(Affine& out) const {
    const double det = double(sx) * sy - double(kx) * ky;
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double inv = 1.0 / det;
    out.sx = float(sy * inv);
    out.kx = float(-kx * inv);
    out.ky = float(-ky * inv);
    out.sy = float(sx * inv);
    out.tx = float((double(kx) * ty - double(sy) * tx) * inv);
    out.ty = float((double(ky) * tx - double(sx) * ty) * inv);
    return true;
}

// The geometric mean of both axis scales: 2 and 8 turn radius 1 into 4.
float Affine::mapRadius(float r) const {
    const float a = mapVector({r, 0}).length();
    const float b = mapVector({0, r}).length();
    return std::sqrt(a * b);
}

// The box around the mapped corners, so a square of side 10 turned by 45 degrees gives about
// 14.14.
Rect Affine::mapRect(const Rect& r) const {
    const Point p[4] = {map({r.left, r.top}), map({r.right, r.top}), map({r.right, r.bottom}), map({r.left, r.bottom})};
    Rect out{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const Point& q : p) {
        out.left = std::min(out.left, q.x);
        out.top = std::min(out.top, q.y);
        out.right = std::max(out.right, q.x);
        out.bottom = std::max(out.bottom, q.y);
    }
    return out;
}

} // namespace gfx
