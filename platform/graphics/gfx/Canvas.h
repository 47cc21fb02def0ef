#pragma once

#include "gfx/Effects.h"
#include "gfx/Geometry.h"
#include "gfx/Image.h"
#include "gfx/Paint.h"
#include "gfx/Path.h"

#include <optional>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class Surface;
class Font;
struct GlyphRun;
class ShapedLine;

enum class ClipOp { intersect, difference };

// Draws into a surface. Holds a transform and a clip, saved and restored as a stack; layers are saves that
// draw into a buffer which is composited (with an alpha and an optional drop shadow) when restored.
// One thread at a time.
class Canvas {
public:
    explicit Canvas(Surface& target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The surface drawn into: its size is the base layer's, whatever layers are open.
    const Surface& surface() const { return target_; }

    // Save count: 1 with nothing saved.
    int save();
    // alpha 0..1, applied as the nearest 8-bit value when the layer is composited. bounds (local) limits the
    // layer's buffer to what will be drawn: without it the layer is as large as the clip.
    int saveLayer(float alpha = 1.0f, std::optional<DropShadow> shadow = std::nullopt,
                  std::optional<Rect> bounds = std::nullopt);
    void restore();
    void restoreToCount(int count);
    int saveCount() const { return 1 + int(stack_.size()); }

    void translate(float dx, float dy);
    void scale(float sx, float sy);
    void rotate(float degrees);
    void concat(const Affine& m);
    void setMatrix(const Affine& m);
    void resetMatrix() { setMatrix({}); }
    Affine localToDevice() const { return matrix_; }

    void clipRect(const Rect& r, ClipOp op = ClipOp::intersect, bool antiAlias = false);
    void clipRoundRect(const RoundRect& rr, ClipOp op = ClipOp::intersect, bool antiAlias = false);
    void clipPath(const Path& p, ClipOp op = ClipOp::intersect, bool antiAlias = false);
    // Device-space bounds of the current clip (empty when everything is clipped).
    Rect deviceClipBounds() const;

    // Fills the whole clip.
    void drawColor(Color c, BlendMode mode = BlendMode::srcOver);
    void drawColor(Color4f c, BlendMode mode = BlendMode::srcOver);
    void clear(Color c = 0) { drawColor(c, BlendMode::src); }
    void drawPaint(const Paint& paint);

    void drawRect(const Rect& r, const Paint& paint);
    void drawRoundRect(const RoundRect& rr, const Paint& paint);
    void drawCircle(float cx, float cy, float radius, const Paint& paint);
    void drawOval(const Rect& oval, const Paint& paint);
    // Always stroked, whatever the paint's style.
    void drawLine(float x0, float y0, float x1, float y1, const Paint& paint);
    void drawPath(const Path& path, const Paint& paint);

    // The image with its top-left corner at (x, y); the paint (optional) gives alpha and blend mode.
    void drawImage(const Image& img, float x, float y, Sampling sampling = Sampling::nearest,
                   const Paint* paint = nullptr);
    // The image stretched over dst.
    void drawImageRect(const Image& img, const Rect& dst, Sampling sampling = Sampling::nearest,
                       const Paint* paint = nullptr);
    // Another surface's current pixels, without copying them.
    void drawSurface(const Surface& src, float x, float y, Sampling sampling = Sampling::nearest,
                     const Paint* paint = nullptr);

    // Glyphs at their positions plus the origin (x, y); filled or stroked by the paint's style.
    void drawGlyphRun(const GlyphRun& run, float x, float y, const Paint& paint);
    void drawShapedLine(const ShapedLine& line, float x, float y, const Paint& paint);
    // Shapes plain UTF-8 text and draws it with its baseline origin at (x, y).
    void drawText(std::string_view utf8, float x, float y, const Font& font, const Paint& paint);

private:
    struct SaveRecord {
        bool layer = false;
        float alpha = 1.0f;
        std::optional<DropShadow> shadow;
        Affine matrix;
        bool bounded = false;
    };

    void applyMatrix();
    void appendPath(const Path& p);
    void drawShape(const Path& path, const Paint& paint, bool forceStroke);
    void setupStroke(const Paint& paint);
    bool setSource(const Paint& paint, const Path& shape, bool stroked);
    void drawBlurred(const Path& path, const Paint& paint, bool stroked, float sigma);
    void compositeLayer(const SaveRecord& rec);
    Rect shapeDeviceBounds(const Path& path, const Paint& paint, bool stroked) const;
    void drawImagePattern(cairo_surface_t* img, int w, int h, const Rect& dst, Sampling sampling,
                          const Paint* paint);

    bool drawGlyphMasks(const GlyphRun* runs, size_t count, float x, float y, const Paint& paint);

    Surface& target_;
    cairo_t* cr_ = nullptr;
    Affine matrix_;
    bool degenerate_ = false; // the matrix maps everything to nothing: draws are skipped
    std::vector<SaveRecord> stack_;
    // Scratch memory reused from draw to draw.
    std::vector<float> coverage_;
    std::vector<unsigned char> maskBytes_;
    std::vector<unsigned char> layerBytes_;
};

} // namespace gfx
