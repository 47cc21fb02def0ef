/*
 * Turns canvas calls into cairo operations on the target's surface. Shape calls end in drawShape,
 * which applies the outline effect, picks a source through setSource and fills or strokes, or
 * hands over to drawBlurred. matrix_ is the canvas's own transform and applyMatrix copies it into
 * cairo, so code that swaps cairo's matrix for a moment has to put it back. save and saveLayer
 * push records that restore undoes in reverse order, compositing a layer's group on the way. Blurs
 * and shadows work in shared scratch buffers, so a surface over one must be destroyed before the
 * buffer is reused.
 */
#include "gfx/Canvas.h"

#include "gfx/Surface.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gfx {

namespace {

// Cairo takes the matrix by columns (xx, yx, xy, yy, x0, y0), so ky comes before kx here.
cairo_matrix_t toCairo(const Affine& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.sx, m.ky, m.kx, m.sy, m.tx, m.ty);
    return c;
}

// Modes other than src and clear are drawn as source-over.
cairo_operator_t toCairo(BlendMode b) {
    switch (b) {
    case BlendMode::src: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::clear: return CAIRO_OPERATOR_CLEAR;
    default: return CAIRO_OPERATOR_OVER;
    }
}

// Clamps to 0..1 and rounds to the nearest byte, so 0.5 gives 127.5 and then 128. The negated test
// is what sends NaN to 0, since each comparison with NaN is false.
uint8_t alphaByte(float a) {
    if (!(a >= 0.0f)) return 0; // NaN too
    return uint8_t(std::lround(std::min(a, 1.0f) * 255.0f));
}

// Feeds a path's segments to cairo, whose only curves are cubics: quadratics are raised to cubics
// and conics are first split into quadratics. The tolerance for that split is in the path's own
// units, not in pixels.
struct CairoPathWriter : PathSegmentVisitor {
    CairoPathWriter(cairo_t* c, float t) : cr(c), tol(t) {}
    cairo_t* cr;
    float tol;
    // The current point. Cairo's curve call takes its start implicitly, but raising a quadratic or
    // splitting a conic needs it as a number.
    Point last;
    std::vector<Point> quads;

    void move(Point p) override { cairo_move_to(cr, p.x, p.y); last = p; }
    void line(Point p) override { cairo_line_to(cr, p.x, p.y); last = p; }
    void quad(Point c, Point p) override {
        // A quadratic is exactly the cubic with controls two thirds of the way to its control point.
        const Point c1 = last + (c - last) * (2.0f / 3.0f);
        const Point c2 = p + (c - p) * (2.0f / 3.0f);
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
        last = p;
    }
    void conic(Point c, Point p, float w) override {
        quads.clear();
        // The result is read as pairs of control point and end point. The start is passed as last,
        // and each quad call below moves last on to where the next piece begins.
        conicToQuads(last, c, p, w, tol, quads);
        for (size_t i = 0; i + 1 < quads.size(); i += 2) quad(quads[i], quads[i + 1]);
    }
    void cubic(Point a, Point b, Point p) override { cairo_curve_to(cr, a.x, a.y, b.x, b.y, p.x, p.y); last = p; }
    void close() override { cairo_close_path(cr); }
};

// A whole-pixel rectangle in device space. The default value is empty, and so is a negative size,
// which is what disjoint inputs can leave.
struct DeviceBox {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

// The smallest pixel box that covers the rectangle: 1.2 to 3.5 becomes x 1, width 3. Infinite or
// NaN edges give the empty box, because converting them to int is undefined.
DeviceBox roundOut(const Rect& r) {
    if (r.isEmpty() || !std::isfinite(r.left) || !std::isfinite(r.right) || !std::isfinite(r.top) ||
        !std::isfinite(r.bottom))
        return {};
    const int x0 = int(std::floor(r.left)), y0 = int(std::floor(r.top));
    const int x1 = int(std::ceil(r.right)), y1 = int(std::ceil(r.bottom));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Disjoint rectangles give one whose right lies left of its left, or whose bottom lies above its
// top, so the result has to be tested for emptiness before use.
Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Reads an A8 or ARGB32 image surface's coverage into floats, placed at (ox, oy) of a larger block.
void readCoverage(cairo_surface_t* s, std::vector<float>& out, int stride, int ox, int oy) {
    // Cairo may hold drawing back, so the pixels are only current after a flush.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int rs = cairo_image_surface_get_stride(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    const bool argb = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = d + size_t(y) * size_t(rs);
        float* o = out.data() + size_t(y + oy) * size_t(stride) + size_t(ox);
        if (argb) {
            // ARGB32 pixels are native-endian words with alpha in the top byte, so the shift works
            // whatever the byte order. The colour channels are ignored.
            const uint32_t* px = reinterpret_cast<const uint32_t*>(row);
            for (int x = 0; x < w; ++x) o[x] = float(px[x] >> 24);
        } else {
            for (int x = 0; x < w; ++x) o[x] = float(row[x]);
        }
    }
}

// An A8 surface over reusable memory, cleared: blurs and glyph masks run every frame, and fresh large
// allocations would fault in new pages each time.
cairo_surface_t* scratchA8(std::vector<unsigned char>& buf, int w, int h) {
    // Cairo demands its own row alignment for A8, so the stride can exceed the width and rows must
    // be stepped by stride.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    const size_t bytes = size_t(stride) * size_t(h);
    // The buffer only grows, and only the bytes in use are cleared. The surface borrows this
    // memory: resizing or refilling the buffer while the surface is still in use would pull the
    // pixels from under it.
    if (buf.size() < bytes) buf.resize(bytes);
    std::fill(buf.begin(), buf.begin() + std::ptrdiff_t(bytes), 0);
    return cairo_image_surface_create_for_data(buf.data(), CAIRO_FORMAT_A8, w, h, stride);
}

// Writes blurred coverage back to bytes. The input is packed, w floats to a row, while the output
// rows follow cairo's stride. Adding 0.5 before truncating rounds to nearest, so 127.6 becomes
// 128, and values outside 0..255 are clamped because converting them to a byte directly would be
// undefined.
cairo_surface_t* coverageToA8(const std::vector<float>& in, int w, int h, std::vector<unsigned char>& buf) {
    cairo_surface_t* s = scratchA8(buf, w, h);
    unsigned char* d = cairo_image_surface_get_data(s);
    const int rs = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        const float* row = in.data() + size_t(y) * size_t(w);
        unsigned char* o = d + size_t(y) * size_t(rs);
        for (int x = 0; x < w; ++x) {
            const float v = row[x] + 0.5f;
            o[x] = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<unsigned char>(v));
        }
    }
    // The bytes were written behind cairo's back, and it must be told before it reads the surface.
    cairo_surface_mark_dirty(s);
    return s;
}

// Lends the image's pixels to cairo without copying, so the image must stay alive and unchanged
// while the surface is in use. Cairo's signature wants a mutable pointer, but the surface serves
// only as a source here and is not drawn into.
cairo_surface_t* wrapImage(const Image& img) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(img.pixels())), CAIRO_FORMAT_ARGB32, img.width(),
        img.height(), img.width() * 4);
}

// The length a unit vector along the user's x or y axis has in device space, which stays right
// under rotation where sx or sy alone would not.
float axisScale(const Affine& m, bool xAxis) {
    return xAxis ? m.mapVector({1, 0}).length() : m.mapVector({0, 1}).length();
}

} // namespace

Canvas::Canvas(Surface& target) : target_(target) {
    cr_ = cairo_create(target.nativeHandle());
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

Canvas::~Canvas() {
    // Open layers are composited before the context goes, otherwise what was drawn into them would
    // never reach the target.
    restoreToCount(1);
    cairo_destroy(cr_);
}

void Canvas::applyMatrix() {
    // The rasteriser puts a context it is given a singular matrix into a permanent error state; a scale of
    // 0 (an animation's first frame) must only draw nothing until the matrix changes again.
    const double det = double(matrix_.sx) * matrix_.sy - double(matrix_.kx) * matrix_.ky;
    // NaN or infinity anywhere in the matrix ends up here as well as a zero determinant. Cairo
    // then keeps the last usable matrix, which is no longer the one asked for, so drawing code
    // that depends on the matrix has to test degenerate_ first.
    degenerate_ = !(std::isfinite(det) && det != 0.0 && std::isfinite(matrix_.tx) && std::isfinite(matrix_.ty));
    if (degenerate_) return;
    const cairo_matrix_t m = toCairo(matrix_);
    cairo_set_matrix(cr_, &m);
}

// Returns the count from before the save, which is the value restoreToCount needs to undo this
// save and whatever was pushed after it.
int Canvas::save() {
    const int count = saveCount();
    cairo_save(cr_);
    stack_.push_back({false, 1.0f, std::nullopt, matrix_, false});
    return count;
}

// Redirects drawing into a transparent group until the matching restore, which applies the alpha
// and the shadow to the layer as one picture. Overlapping shapes inside it therefore do not show
// through each other when the layer is translucent.
int Canvas::saveLayer(float alpha, std::optional<DropShadow> shadow, std::optional<Rect> bounds) {
    const int count = saveCount();
    if (bounds) {
        // The group takes the size of the clip; the shadow needs room to spread beyond the bounds.
        cairo_save(cr_);
        Rect b = *bounds;
        if (shadow) {
            // Three sigmas hold practically all of a Gaussian, plus one unit for rounding. With a
            // sigma of 2 and a dx of 4 the bounds grow by 7 + 4 = 11 on the left and right. This
            // is in user units, as the rectangle is clipped under the current matrix.
            const float spread = 3.0f * std::max(shadow->sigmaX, shadow->sigmaY) + 1.0f;
            b = b.outset(spread + std::fabs(shadow->dx), spread + std::fabs(shadow->dy));
        }
        cairo_new_path(cr_);
        cairo_rectangle(cr_, b.left, b.top, b.width(), b.height());
        cairo_clip(cr_);
    }
    cairo_push_group_with_content(cr_, CAIRO_CONTENT_COLOR_ALPHA);
    // The last field records that bounds cost an extra cairo_save, which restore must balance.
    stack_.push_back({true, alpha, shadow, matrix_, bounds.has_value()});
    return count;
}

void Canvas::restore() {
    if (stack_.empty()) return;
    // A copy, because pop_back destroys the record while compositing still needs it.
    const SaveRecord rec = stack_.back();
    stack_.pop_back();
    if (rec.layer) {
        // The group is popped while the bounds clip is still in force, and only then is the save
        // around that clip undone. The reverse order would unbalance cairo's own stack, since the
        // group was pushed inside that save.
        compositeLayer(rec);
        if (rec.bounded) cairo_restore(cr_);
    } else {
        cairo_restore(cr_);
    }
    matrix_ = rec.matrix;
    // Reapplying the saved matrix also recomputes degenerate_, so drawing resumes when a zero
    // scale is undone.
    applyMatrix();
}

void Canvas::restoreToCount(int count) {
    while (saveCount() > std::max(count, 1)) restore();
}

void Canvas::translate(float dx, float dy) { concat(Affine::translation(dx, dy)); }
void Canvas::scale(float sx, float sy) { concat(Affine::scaling(sx, sy)); }
void Canvas::rotate(float degrees) { concat(Affine::rotation(degrees)); }
// The new transform goes on the right, so it applies to coordinates before the existing one:
// translate then scale moves the origin first and scales about the moved origin.
void Canvas::concat(const Affine& m) { setMatrix(matrix_ * m); }

void Canvas::setMatrix(const Affine& m) {
    matrix_ = m;
    applyMatrix();
}

void Canvas::appendPath(const Path& p) {
    cairo_new_path(cr_);
    // Curve error is held to about a tenth of a device pixel: at scale 2 the tolerance is 0.05
    // user units. The floor keeps the division finite for tiny scales.
    const float scale = std::max(matrix_.mapRadius(1.0f), 1e-3f);
    CairoPathWriter w(cr_, 0.1f / scale);
    visitPath(p, w);
    // The fill rule is cairo state rather than part of its path, so it is set with each path, for
    // the fill or clip that follows.
    cairo_set_fill_rule(cr_, p.fillRule() == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

// Narrows the clip by a shape or by its complement. Cairo clips can only shrink, so the change
// lasts until the enclosing save or layer is restored.
void Canvas::clipPath(const Path& p, ClipOp op, bool antiAlias) {
    if (degenerate_) {
        // A shape squashed to nothing: intersecting leaves nothing, taking it out leaves everything.
        if (op == ClipOp::intersect) {
            cairo_new_path(cr_);
            // An empty rectangle leaves an empty clip, and later drawing then has no effect.
            cairo_rectangle(cr_, 0, 0, 0, 0);
            cairo_clip(cr_);
        }
        return;
    }
    cairo_set_antialias(cr_, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    appendPath(p);
    if (op == ClipOp::difference) {
        // Everything but the shape: the shape inside a frame larger than the target, filled even-odd.
        cairo_identity_matrix(cr_);
        // The frame is in device pixels, hence the identity matrix. Points already in cairo's path
        // keep their device positions when the matrix changes, so the shape and the frame can be
        // added under different ones.
        cairo_rectangle(cr_, -1.0, -1.0, target_.width() + 2.0, target_.height() + 2.0);
        applyMatrix();
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    }
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Canvas::clipRect(const Rect& r, ClipOp op, bool antiAlias) { clipPath(Path().addRect(r), op, antiAlias); }

void Canvas::clipRoundRect(const RoundRect& rr, ClipOp op, bool antiAlias) {
    clipPath(Path().addRoundRect(rr), op, antiAlias);
}

Rect Canvas::deviceClipBounds() const {
    double x0, y0, x1, y1;
    // Cairo reports clip extents in user space; under the identity that is device pixels. The
    // matrix is put back afterwards, so the caller sees no change.
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    const cairo_matrix_t m = toCairo(matrix_);
    cairo_set_matrix(cr_, &m);
    return {float(x0), float(y0), float(x1), float(y1)};
}

void Canvas::drawColor(Color c, BlendMode mode) { drawColor(Color4f::fromColor(c), mode); }

void Canvas::drawColor(Color4f c, BlendMode mode) {
    cairo_save(cr_);
    cairo_set_operator(cr_, toCairo(mode));
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    // Paint covers the whole clip whatever the matrix is, so this works even when the transform is
    // degenerate. The save and restore keep the operator and source from leaking into later
    // drawing.
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void Canvas::drawPaint(const Paint& paint) {
    if (degenerate_) return;
    Affine inv;
    if (!matrix_.invert(inv)) return;
    const Rect clip = deviceClipBounds();
    Path p;
    // The corners of the clip are mapped back to user space, so the fill covers the clip while
    // shading still follows the canvas transform. Under rotation they form a tilted quadrilateral,
    // which is why a polyline is used rather than a rectangle.
    const Point corners[4] = {inv.map({clip.left, clip.top}), inv.map({clip.right, clip.top}),
                              inv.map({clip.right, clip.bottom}), inv.map({clip.left, clip.bottom})};
    p.addPolyline(corners, true);
    Paint fill = paint;
    fill.style = PaintStyle::fill;
    // Effects and blur would disturb the edges of the covering shape, which are not meant to be
    // seen.
    fill.outlineEffect.reset();
    fill.blur.reset();
    drawShape(p, fill, false);
}

void Canvas::drawRect(const Rect& r, const Paint& paint) { drawShape(Path().addRect(r), paint, false); }
void Canvas::drawRoundRect(const RoundRect& rr, const Paint& paint) { drawShape(Path().addRoundRect(rr), paint, false); }
void Canvas::drawCircle(float cx, float cy, float r, const Paint& paint) {
    drawShape(Path().addCircle(cx, cy, r), paint, false);
}
void Canvas::drawOval(const Rect& oval, const Paint& paint) { drawShape(Path().addOval(oval), paint, false); }
void Canvas::drawLine(float x0, float y0, float x1, float y1, const Paint& paint) {
    // A line encloses no area, so it is stroked whatever style the paint has.
    drawShape(Path().moveTo(x0, y0).lineTo(x1, y1), paint, true);
}
void Canvas::drawPath(const Path& path, const Paint& paint) { drawShape(path, paint, false); }

void Canvas::setupStroke(const Paint& paint) {
    // Zero, negative and non-finite widths all become 0 here. Callers replace the width after this
    // call when the paint asks for a hairline.
    cairo_set_line_width(cr_, paint.strokeWidth > 0.0f && std::isfinite(paint.strokeWidth) ? paint.strokeWidth : 0.0);
    cairo_set_line_cap(cr_, paint.cap == StrokeCap::round    ? CAIRO_LINE_CAP_ROUND
                            : paint.cap == StrokeCap::square ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, paint.join == StrokeJoin::round   ? CAIRO_LINE_JOIN_ROUND
                             : paint.join == StrokeJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
    // The rasteriser's own default limit is 10; ours is 4 and always set.
    cairo_set_miter_limit(cr_, paint.miterLimit >= 1.0f && std::isfinite(paint.miterLimit) ? paint.miterLimit : 1.0);
}

// A generous device-space box for what the shape may touch. A miter can reach the half width times
// the limit, and a square cap's corner lies about 1.4143 half widths out. With width 4, a miter
// limit of 4, butt caps and scale 1, the half width of 2 becomes 8 and the box grows by 10 pixels
// on each side.
Rect Canvas::shapeDeviceBounds(const Path& path, const Paint& paint, bool stroked) const {
    Rect r = matrix_.mapRect(path.bounds());
    if (stroked) {
        float half = paint.strokeWidth > 0.0f ? 0.5f * paint.strokeWidth : 0.0f;
        if (paint.join == StrokeJoin::miter) half *= std::max(paint.miterLimit, 1.0f);
        if (paint.cap == StrokeCap::square) half *= 1.4143f;
        const float dev = half * std::max(axisScale(matrix_, true), axisScale(matrix_, false));
        r = r.outset(dev + 1.0f, dev + 1.0f);
    }
    return r.outset(1.0f, 1.0f);
}

// Sets the cairo source for the paint. True when the paint's alpha is still to be applied through a group.
bool Canvas::setSource(const Paint& paint, const Path& shape, bool stroked) {
    // Without shading the colour carries its own alpha. Otherwise only the image case can ask for
    // a group, as the gradient and function cases fold the alpha into their colours.
    const Shading* s = paint.shading.get();
    const float a = paint.color.a;
    if (s == nullptr) {
        cairo_set_source_rgba(cr_, paint.color.r, paint.color.g, paint.color.b, a);
        return false;
    }
    switch (s->kind()) {
    case Shading::Kind::linearGradient: {
        cairo_pattern_t* pat = cairo_pattern_create_linear(s->p0().x, s->p0().y, s->p1().x, s->p1().y);
        // The paint's alpha scales both stops; interpolation stays unpremultiplied.
        cairo_pattern_add_color_stop_rgba(pat, 0.0, s->c0().r, s->c0().g, s->c0().b, s->c0().a * a);
        cairo_pattern_add_color_stop_rgba(pat, 1.0, s->c1().r, s->c1().g, s->c1().b, s->c1().a * a);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        cairo_set_source(cr_, pat);
        cairo_pattern_destroy(pat);
        return false;
    }
    case Shading::Kind::image: {
        const Image& img = s->imageData();
        if (img.isEmpty()) {
            cairo_set_source_rgba(cr_, 0, 0, 0, 0);
            return false;
        }
        cairo_surface_t* surf = wrapImage(img);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(surf);
        // The local matrix takes image pixels to user space, whereas a cairo pattern matrix goes
        // from user space to the pattern, hence the inverse. A matrix without one falls back to
        // the default Affine.
        Affine inv;
        if (!s->localMatrix().invert(inv)) inv = {};
        const cairo_matrix_t m = toCairo(inv);
        cairo_pattern_set_matrix(pat, &m);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pat, s->sampling() == Sampling::bilinear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_set_source(cr_, pat);
        // The context holds a reference to the pattern and the pattern one to the surface, so both
        // local references can be dropped at once.
        cairo_pattern_destroy(pat);
        cairo_surface_destroy(surf);
        return a < 1.0f;
    }
    case Shading::Kind::function: {
        // The function is run once for each device pixel of a temporary image, so the image is
        // limited to where the shape and the clip meet. Nothing visible there, or no inverse,
        // gives a transparent source.
        const DeviceBox box = roundOut(intersect(shapeDeviceBounds(shape, paint, stroked), deviceClipBounds()));
        Affine inv;
        if (box.empty() || !matrix_.invert(inv)) {
            cairo_set_source_rgba(cr_, 0, 0, 0, 0);
            return false;
        }
        cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.w, box.h);
        cairo_surface_flush(surf);
        unsigned char* data = cairo_image_surface_get_data(surf);
        const int rs = cairo_image_surface_get_stride(surf);
        const auto& fn = s->pixelFunction();
        for (int y = 0; y < box.h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(rs));
            for (int x = 0; x < box.w; ++x) {
                // Sampled at the pixel's centre: with the box at x 10, column 3 is device 13.5,
                // which the inverse takes to user space.
                const Point local = inv.map({float(box.x + x) + 0.5f, float(box.y + y) + 0.5f});
                Color4f c = fn(local.x, local.y);
                if (s->premultipliedOutput()) {
                    auto byte = [a](float v) { return uint32_t(std::clamp(v * a, 0.0f, 1.0f) * 255.0f + 0.5f); };
                    const uint32_t al = byte(c.a);
                    // A premultiplied channel can never exceed its alpha.
                    row[x] = (al << 24) | (std::min(byte(c.r), al) << 16) | (std::min(byte(c.g), al) << 8) |
                             std::min(byte(c.b), al);
                } else {
                    c.a *= a;
                    row[x] = premultiply(c.toColor());
                }
            }
        }
        cairo_surface_mark_dirty(surf);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(surf);
        // Pattern space is the box's pixels: device minus the box origin, reached from user space by the CTM.
        const cairo_matrix_t m = toCairo(Affine::translation(float(-box.x), float(-box.y)) * matrix_);
        cairo_pattern_set_matrix(pat, &m);
        // The image has one pixel for each device pixel, so nearest picks exactly the computed
        // value and no filtering can soften it.
        cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
        cairo_set_source(cr_, pat);
        cairo_pattern_destroy(pat);
        cairo_surface_destroy(surf);
        return false;
    }
    }
    return false;
}

// The common path for shapes. The outline effect comes first, so blur, bounds and source all see
// the changed outline; a dash applies only to strokes, and a fill ignores it. The changed path
// lives in a local that must outlast the drawing.
void Canvas::drawShape(const Path& src, const Paint& paint, bool forceStroke) {
    if (degenerate_) return;
    const bool stroked = forceStroke || paint.style == PaintStyle::stroke;
    const Path* path = &src;
    Path effected;
    if (paint.outlineEffect) {
        if (const auto* j = std::get_if<Jitter>(paint.outlineEffect.get())) {
            effected = j->apply(src, !stroked);
            path = &effected;
        } else if (const auto* d = std::get_if<DashPattern>(paint.outlineEffect.get()); d != nullptr && stroked) {
            effected = d->apply(src);
            path = &effected;
        }
    }
    if (path->isEmpty()) return;

    if (paint.blur) {
        const float sigma = paint.blur->respectTransform ? matrix_.mapRadius(paint.blur->sigma) : paint.blur->sigma;
        // A zero or unusable sigma falls through to the sharp drawing below.
        if (sigma > 0.0f && std::isfinite(sigma)) {
            drawBlurred(*path, paint, stroked, sigma);
            return;
        }
    }

    cairo_save(cr_);
    cairo_set_operator(cr_, toCairo(paint.blend));
    cairo_set_antialias(cr_, paint.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    const bool alphaGroup = setSource(paint, *path, stroked);
    if (alphaGroup) {
        cairo_pattern_t* src2 = cairo_get_source(cr_);
        // cairo_get_source only lends the pattern, so a reference keeps it alive while it is set
        // again inside the group.
        cairo_pattern_reference(src2);
        cairo_push_group(cr_);
        cairo_set_source(cr_, src2);
        cairo_pattern_destroy(src2);
    }
    appendPath(*path);
    if (!stroked) {
        cairo_fill(cr_);
    } else {
        setupStroke(paint);
        // A width of zero or less, or NaN, means a hairline one device pixel wide at any scale.
        // The path is already in device space, so switching to the identity changes the pen and
        // not the shape.
        if (!(paint.strokeWidth > 0.0f)) {
            cairo_identity_matrix(cr_);
            cairo_set_line_width(cr_, 1.0);
        }
        cairo_stroke(cr_);
        applyMatrix();
    }
    if (alphaGroup) {
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, paint.color.a);
    }
    cairo_restore(cr_);
}

// Rasterises the shape into an A8 mask in device space, blurs it as floats and paints the source
// through the result. Working in device pixels lets one sigma serve both axes.
void Canvas::drawBlurred(const Path& path, const Paint& paint, bool stroked, float sigma) {
    // With a sigma of 2 the margin is 7 pixels: 3 sigmas and one for rounding.
    const float spread = std::ceil(3.0f * sigma) + 1.0f;
    const Rect shape = shapeDeviceBounds(path, paint, stroked).outset(spread, spread);
    // Coverage just outside the clip still blurs into it.
    const Rect clip = deviceClipBounds().outset(spread, spread);
    const DeviceBox box = roundOut(intersect(shape, clip));
    if (box.empty()) return;

    cairo_surface_t* mask = scratchA8(maskBytes_, box.w, box.h);
    {
        cairo_t* m = cairo_create(mask);
        // The canvas matrix followed by a shift that puts the box's corner at the mask's origin.
        const cairo_matrix_t cm = toCairo(Affine::translation(float(-box.x), float(-box.y)) * matrix_);
        cairo_set_matrix(m, &cm);
        cairo_set_antialias(m, paint.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgba(m, 0, 0, 0, 1);
        // The mask's context stands in for cr_ so that appendPath and setupStroke can be reused.
        // applyMatrix must not run until the swap back, as it would load the matrix without the
        // box shift.
        std::swap(m, cr_);
        appendPath(path);
        const Affine saved = matrix_;
        if (stroked) {
            setupStroke(paint);
            if (!(paint.strokeWidth > 0.0f)) {
                cairo_matrix_t t;
                // The hairline's identity matrix still needs the shift to the mask's origin.
                cairo_matrix_init_translate(&t, -box.x, -box.y);
                cairo_set_matrix(cr_, &t);
                cairo_set_line_width(cr_, 1.0);
            }
            cairo_stroke(cr_);
        } else {
            cairo_fill(cr_);
        }
        std::swap(m, cr_);
        matrix_ = saved;
        cairo_destroy(m);
    }
    std::vector<float>& cov = coverage_;
    // No clearing is needed, because readCoverage overwrites each element of this block.
    cov.resize(size_t(box.w) * size_t(box.h));
    readCoverage(mask, cov, box.w, 0, 0);
    // Released before coverageToA8 takes the same maskBytes_ for the blurred mask.
    cairo_surface_destroy(mask);
    gaussianBlur(cov.data(), box.w, box.h, box.w, sigma, sigma);
    mask = coverageToA8(cov, box.w, box.h, maskBytes_);

    cairo_save(cr_);
    cairo_set_operator(cr_, toCairo(paint.blend));
    Path bounds;
    bounds.addRect(Rect::ofXYWH(float(box.x), float(box.y), float(box.w), float(box.h)));
    Affine inv;
    // The box goes back to user space because setSource maps the path it is given through the
    // matrix to find its device bounds.
    if (matrix_.invert(inv)) bounds.transform(inv);
    const bool alphaGroup = setSource(paint, bounds, false);
    // The mask is placed in device pixels. setSource has to run before this, since cairo ties a
    // source to the matrix in force when it is set.
    cairo_identity_matrix(cr_);
    if (alphaGroup) {
        cairo_pattern_t* src2 = cairo_get_source(cr_);
        cairo_pattern_reference(src2);
        cairo_push_group(cr_);
        cairo_set_source(cr_, src2);
        cairo_pattern_destroy(src2);
    }
    cairo_mask_surface(cr_, mask, box.x, box.y);
    if (alphaGroup) {
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, paint.color.a);
    }
    cairo_restore(cr_);
    applyMatrix();
    cairo_surface_destroy(mask);
}

// Ends the layer's group and paints it on what lies beneath, with the shadow under it if there is
// one. The shadow needs direct access to the pixels, so a group that is not a non-empty image
// surface is painted without it.
void Canvas::compositeLayer(const SaveRecord& rec) {
    cairo_pattern_t* group = cairo_pop_group(cr_);
    const double alpha = alphaByte(rec.alpha) / 255.0;
    cairo_surface_t* gs = nullptr;
    const bool shadow = rec.shadow && alphaOf(rec.shadow->color) != 0 &&
                        cairo_pattern_get_surface(group, &gs) == CAIRO_STATUS_SUCCESS &&
                        cairo_surface_get_type(gs) == CAIRO_SURFACE_TYPE_IMAGE &&
                        cairo_image_surface_get_width(gs) > 0 && cairo_image_surface_get_height(gs) > 0;
    if (!shadow) {
        if (alpha > 0.0) {
            cairo_save(cr_);
            cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
            cairo_set_source(cr_, group);
            cairo_paint_with_alpha(cr_, alpha);
            cairo_restore(cr_);
        }
        cairo_pattern_destroy(group);
        return;
    }

    // The layer's pixels start at device (gx, gy); the shadow is built beside them with a margin for its spread.
    double offX = 0, offY = 0;
    cairo_surface_get_device_offset(gs, &offX, &offY);
    // Cairo stores the group's origin as a negative device offset: a layer starting at x 40 has an
    // offset of -40.
    const int gx = int(std::lround(-offX)), gy = int(std::lround(-offY));
    const int gw = cairo_image_surface_get_width(gs), gh = cairo_image_surface_get_height(gs);
    const DropShadow& ds = *rec.shadow;
    const float sx = ds.sigmaX * axisScale(rec.matrix, true);
    const float sy = ds.sigmaY * axisScale(rec.matrix, false);
    // Mapped as a vector, so the shadow's offset scales and rotates with the matrix the layer was
    // opened under but ignores translation.
    const Point off = rec.matrix.mapVector({ds.dx, ds.dy});
    // The margin has room for the blur and the shift together, the same on all sides. With sigmas
    // of 2 and an offset of 4 pixels it is 6 + 1 + 4 = 11.
    const int margin = int(std::ceil(3.0f * std::max(sx, sy))) + 1 + int(std::ceil(std::max(std::fabs(off.x), std::fabs(off.y))));
    const int W = gw + 2 * margin, H = gh + 2 * margin;

    std::vector<float>& cov = coverage_;
    // Cleared in full, unlike in drawBlurred, because the layer fills only the middle and the
    // margin must start at zero.
    cov.assign(size_t(W) * size_t(H), 0.0f);
    readCoverage(gs, cov, W, margin, margin);
    gaussianBlur(cov.data(), W, H, W, sx, sy);
    cairo_surface_t* mask = coverageToA8(cov, W, H, maskBytes_);

    const size_t resultBytes = size_t(W) * size_t(H) * 4;
    if (layerBytes_.size() < resultBytes) layerBytes_.resize(resultBytes);
    std::fill(layerBytes_.begin(), layerBytes_.begin() + std::ptrdiff_t(resultBytes), 0);
    cairo_surface_t* result =
        cairo_image_surface_create_for_data(layerBytes_.data(), CAIRO_FORMAT_ARGB32, W, H, W * 4);
    cairo_t* r = cairo_create(result);
    const Color4f sc = Color4f::fromColor(ds.color);
    cairo_set_source_rgba(r, sc.r, sc.g, sc.b, sc.a);
    // The shadow colour is painted through the blurred alpha at the offset, and the layer then
    // goes over it. Both are merged in one image so that the layer's alpha fades them together and
    // the shadow does not show through.
    cairo_mask_surface(r, mask, off.x, off.y);
    cairo_surface_flush(gs);
    // A second view of the group's pixels without its device offset, so that it can be placed by
    // the margin alone.
    cairo_surface_t* plain = cairo_image_surface_create_for_data(cairo_image_surface_get_data(gs), CAIRO_FORMAT_ARGB32,
                                                                 gw, gh, cairo_image_surface_get_stride(gs));
    cairo_set_source_surface(r, plain, margin, margin);
    cairo_paint(r);
    cairo_destroy(r);
    cairo_surface_destroy(plain);
    cairo_surface_destroy(mask);

    if (alpha > 0.0) {
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        // The margin is taken off again, so the layer's own pixels land exactly where they were
        // drawn.
        cairo_set_source_surface(cr_, result, gx - margin, gy - margin);
        cairo_paint_with_alpha(cr_, alpha);
        cairo_restore(cr_);
    }
    cairo_surface_destroy(result);
    cairo_pattern_destroy(group);
}

// Stretches a surface over dst. Of the paint, only the blend mode, anti-aliasing and alpha are
// used; without one the image is drawn source-over, opaque and with hard edges.
void Canvas::drawImagePattern(cairo_surface_t* img, int w, int h, const Rect& dst, Sampling sampling,
                              const Paint* paint) {
    if (degenerate_ || dst.isEmpty() || w <= 0 || h <= 0) return;
    cairo_save(cr_);
    cairo_set_operator(cr_, toCairo(paint ? paint->blend : BlendMode::srcOver));
    cairo_set_antialias(cr_, paint && paint->antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(img);
    cairo_matrix_t m;
    const double ax = w / double(dst.width()), ay = h / double(dst.height());
    // Maps user space to image pixels. An image 100 wide drawn at left 10 with width 50 has ax 2:
    // x 10 gives 20 - 20 = 0 and x 60 gives 120 - 20 = 100.
    cairo_matrix_init(&m, ax, 0, 0, ay, -dst.left * ax, -dst.top * ay);
    cairo_pattern_set_matrix(pat, &m);
    cairo_pattern_set_filter(pat, sampling == Sampling::bilinear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    // Repeats the edge pixels outwards, so bilinear sampling at the border does not mix in
    // transparency.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_set_source(cr_, pat);
    cairo_pattern_destroy(pat);
    cairo_rectangle(cr_, dst.left, dst.top, dst.width(), dst.height());
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, paint ? paint->color.a : 1.0);
    cairo_restore(cr_);
}

void Canvas::drawImage(const Image& img, float x, float y, Sampling sampling, const Paint* paint) {
    drawImageRect(img, Rect::ofXYWH(x, y, float(img.width()), float(img.height())), sampling, paint);
}

void Canvas::drawImageRect(const Image& img, const Rect& dst, Sampling sampling, const Paint* paint) {
    if (img.isEmpty()) return;
    cairo_surface_t* s = wrapImage(img);
    drawImagePattern(s, img.width(), img.height(), dst, sampling, paint);
    cairo_surface_destroy(s);
}

void Canvas::drawSurface(const Surface& src, float x, float y, Sampling sampling, const Paint* paint) {
    // Drawing still pending on the source surface has to reach its pixels before they are read.
    cairo_surface_flush(src.nativeHandle());
    drawImagePattern(src.nativeHandle(), src.width(), src.height(),
                     Rect::ofXYWH(x, y, float(src.width()), float(src.height())), sampling, paint);
}

} // namespace gfx
