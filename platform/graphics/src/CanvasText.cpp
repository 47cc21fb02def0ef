// The canvas's text drawing: cached glyph coverage where it serves, glyph outlines otherwise.
#include "gfx/Canvas.h"
#include "gfx/Text.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace gfx {

// True means the text is dealt with, even if nothing was visible; false means the caller must draw
// the outlines. Each false return comes before anything is painted, so falling back cannot draw
// text twice.
bool Canvas::drawGlyphMasks(const GlyphRun* runs, size_t count, float x, float y, const Paint& paint) {
    // Cached coverage serves plain anti-aliased fills under a translation and uniform scale; anything else
    // (strokes, effects, rotation, aliased or very large text) draws the outlines.
    if (paint.style != PaintStyle::fill || paint.outlineEffect || paint.blur || !paint.antiAlias) return false;
    // Plain colours and linear gradients need neither the shape's bounds nor an alpha group from
    // setSource, which is why its result can be ignored and an empty path passed below.
    if (paint.shading && paint.shading->kind() != Shading::Kind::linearGradient) return false;
    const Affine& m = matrix_;
    // The negated comparison rejects a NaN scale along with zero and negative ones.
    if (m.kx != 0.0f || m.ky != 0.0f || m.sx != m.sy || !(m.sx > 0.0f)) return false;
    for (size_t r = 0; r < count; ++r)
        if (runs[r].font.size() * m.sx > 160.0f) return false;

    // Glyphs wholly outside the clip are not rasterised; a glyph stays within two ems of its pen position.
    const Rect clip = deviceClipBounds();
    if (clip.isEmpty()) return true;

    // Shares ownership of the mask, so its bytes stay valid until the glyphs have been composed.
    struct Placed {
        std::shared_ptr<const GlyphMask> mask;
        int x, y;
    };
    std::vector<Placed> placed;
    int bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
    for (size_t r = 0; r < count; ++r) {
        const GlyphRun& run = runs[r];
        if (!run.font.face()) continue;
        const float pixelSize = run.font.size() * m.sx;
        for (size_t g = 0; g < run.glyphs.size(); ++g) {
            const float dx = m.sx * (x + run.positions[g].x) + m.tx;
            const float dy = m.sy * (y + run.positions[g].y) + m.ty;
            // The limit keeps the later conversions to int in range. One such glyph sends the
            // whole call to the outlines.
            if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e6f || std::fabs(dy) > 1e6f) return false;
            const float reach = 2.0f * pixelSize;
            if (dx < clip.left - reach || dx > clip.right + reach || dy < clip.top - reach || dy > clip.bottom + reach)
                continue;
            float fx = std::floor(dx), fy = std::floor(dy);
            // Pen positions are rounded to quarter pixels, so a glyph needs at most 16 masks per
            // size. 12.3 becomes pixel 12 with step 1; 12.9 rounds to step 4, which is carried to
            // pixel 13 with step 0.
            int qx = int(std::lround((dx - fx) * 4.0f)), qy = int(std::lround((dy - fy) * 4.0f));
            if (qx == 4) { fx += 1.0f; qx = 0; }
            if (qy == 4) { fy += 1.0f; qy = 0; }
            auto mask = run.font.face()->mask(run.glyphs[g], pixelSize, qx, qy);
            if (mask->width == 0) continue;
            const int px = int(fx) + mask->left, py = int(fy) + mask->top;
            bx0 = std::min(bx0, px);
            by0 = std::min(by0, py);
            bx1 = std::max(bx1, px + mask->width);
            by1 = std::max(by1, py + mask->height);
            placed.push_back({std::move(mask), px, py});
        }
    }
    // Only the part inside the clip is composed.
    bx0 = std::max(bx0, int(std::floor(clip.left)));
    by0 = std::max(by0, int(std::floor(clip.top)));
    bx1 = std::min(bx1, int(std::ceil(clip.right)));
    by1 = std::min(by1, int(std::ceil(clip.bottom)));
    if (placed.empty() || bx1 <= bx0 || by1 <= by0) return true;
    const int W = bx1 - bx0, H = by1 - by0;
    // Bounds the scratch mask at 64 MB.
    if (W > 16384 || H > 4096) return false;

    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, W);
    const size_t bytes = size_t(stride) * size_t(H);
    if (maskBytes_.size() < bytes) maskBytes_.resize(bytes);
    std::fill(maskBytes_.begin(), maskBytes_.begin() + std::ptrdiff_t(bytes), 0);
    for (const Placed& p : placed) {
        const GlyphMask& gm = *p.mask;
        // The glyph's columns that fall inside the composed box: a mask at x -3 in a box starting
        // at 0 begins with column 3. Without these limits the writes would leave the buffer.
        const int c0 = std::max(0, bx0 - p.x), c1 = std::min(gm.width, bx1 - p.x);
        const int r0 = std::max(0, by0 - p.y), r1 = std::min(gm.height, by1 - p.y);
        for (int row = r0; row < r1; ++row) {
            unsigned char* d = maskBytes_.data() + size_t(p.y - by0 + row) * size_t(stride);
            const unsigned char* a = gm.alpha.data() + size_t(row) * size_t(gm.width);
            for (int c = c0; c < c1; ++c) {
                unsigned char& o = d[p.x - bx0 + c];
                // Overlapping coverage adds up and stops at 255, so 200 and 100 give 255 instead
                // of wrapping round to 44.
                o = static_cast<unsigned char>(std::min(255, o + a[c]));
            }
        }
    }
    cairo_surface_t* surf = cairo_image_surface_create_for_data(maskBytes_.data(), CAIRO_FORMAT_A8, W, H, stride);
    cairo_save(cr_);
    cairo_set_operator(cr_, paint.blend == BlendMode::src     ? CAIRO_OPERATOR_SOURCE
                            : paint.blend == BlendMode::clear ? CAIRO_OPERATOR_CLEAR
                                                              : CAIRO_OPERATOR_OVER);
    // The source is set while the canvas matrix is still in force, so a gradient stays in user
    // space; the identity that follows is for placing the mask in device pixels.
    setSource(paint, Path(), false);
    cairo_identity_matrix(cr_);
    cairo_mask_surface(cr_, surf, bx0, by0);
    cairo_restore(cr_);
    // The surface borrows maskBytes_, so it has to go before the next blur or text call refills
    // them.
    cairo_surface_destroy(surf);
    return true;
}

void Canvas::drawGlyphRun(const GlyphRun& run, float x, float y, const Paint& paint) {
    if (drawGlyphMasks(&run, 1, x, y, paint)) return;
    Path p;
    appendGlyphOutlines(run, x, y, p);
    drawPath(p, paint);
}

// All runs of the line go into one mask or one path, so where glyphs of neighbouring runs overlap
// a translucent paint is applied only once.
void Canvas::drawShapedLine(const ShapedLine& line, float x, float y, const Paint& paint) {
    if (drawGlyphMasks(line.runs.data(), line.runs.size(), x, y, paint)) return;
    Path p;
    for (const GlyphRun& r : line.runs) appendGlyphOutlines(r, x, y, p);
    drawPath(p, paint);
}

void Canvas::drawText(std::string_view utf8, float x, float y, const Font& font, const Paint& paint) {
    // The text is passed to shapeText on each call; a caller that already holds a ShapedLine can
    // draw it directly with drawShapedLine.
    drawShapedLine(shapeText(utf8, font), x, y, paint);
}

} // namespace gfx
