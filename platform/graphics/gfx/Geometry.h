#pragma once

#include <algorithm>
#include <cmath>

namespace gfx {

struct Point {
    float x = 0.0f;
    float y = 0.0f;

    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend Point operator*(Point a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
    float length() const { return std::hypot(x, y); }
};

// Edges, not origin and size: left, top, right, bottom.
struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    static Rect ofXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    float centerX() const { return 0.5f * (left + right); }
    float centerY() const { return 0.5f * (top + bottom); }
    bool isEmpty() const { return !(left < right && top < bottom); }
    Rect outset(float dx, float dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    Rect offset(float dx, float dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
    // Union that ignores empty operands, so a running join may start from an empty rectangle.
    Rect joined(const Rect& o) const {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

// Affine transform x' = sx·x + kx·y + tx, y' = ky·x + sy·y + ty.
struct Affine {
    float sx = 1.0f, kx = 0.0f, tx = 0.0f;
    float ky = 0.0f, sy = 1.0f, ty = 0.0f;

    static Affine translation(float dx, float dy) { return {1, 0, dx, 0, 1, dy}; }
    static Affine scaling(float s, float t) { return {s, 0, 0, 0, t, 0}; }
    static Affine rotation(float degrees);
    // Rows (a, b, c) and (d, e, f) of the 3×3 matrix whose last row is (0, 0, 1).
    static Affine fromRows(float a, float b, float c, float d, float e, float f) { return {a, b, c, d, e, f}; }

    bool isIdentity() const { return sx == 1 && kx == 0 && tx == 0 && ky == 0 && sy == 1 && ty == 0; }
    // this ∘ o: o is applied first.
    Affine operator*(const Affine& o) const;
    bool invert(Affine& out) const;
    Point map(Point p) const { return {sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty}; }
    Point mapVector(Point v) const { return {sx * v.x + kx * v.y, ky * v.x + sy * v.y}; }
    // Geometric mean of the lengths of the two mapped axis vectors: how a radius grows under the transform.
    float mapRadius(float r) const;
    Rect mapRect(const Rect& r) const;
    friend bool operator==(const Affine& a, const Affine& b) {
        return a.sx == b.sx && a.kx == b.kx && a.tx == b.tx && a.ky == b.ky && a.sy == b.sy && a.ty == b.ty;
    }
};

} // namespace gfx
