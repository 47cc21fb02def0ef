/*
 * Loads a scalable font from a file or from memory and serves its metrics, outlines and
 * antialiased glyph masks. make opens the same bytes twice: FreeType supplies outlines, HarfBuzz
 * supplies character lookup, advances and metrics, both in font units and with the same axis
 * values. Outlines are cached per glyph; mask scales them to pixels, fills them with cairo and
 * caches the result. Once a face is loaded, FreeType calls and both caches are guarded by mutex_,
 * while the HarfBuzz font is immutable and read without it.
 */
#include "gfx/Face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <cairo.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gfx {

namespace {

struct OutlineSink {
    Path* path;
};

// FreeType's y axis points up while the paths here are drawn with y down, so this and the
// callbacks below negate y. Returning 0 tells FT_Outline_Decompose to go on.
int moveFn(const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->path->moveTo(float(to->x), float(-to->y));
    return 0;
}
int lineFn(const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->path->lineTo(float(to->x), float(-to->y));
    return 0;
}
int conicFn(const FT_Vector* c, const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->path->quadTo(float(c->x), float(-c->y), float(to->x), float(-to->y));
    return 0;
}
int cubicFn(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->path->cubicTo(float(c1->x), float(-c1->y), float(c2->x), float(-c2->y),
                                                   float(to->x), float(-to->y));
    return 0;
}

void appendToCairo(cairo_t* cr, const Path& p) {
    struct Writer : PathSegmentVisitor {
        cairo_t* cr;
        Point last;
        void move(Point q) override { cairo_move_to(cr, q.x, q.y); last = q; }
        void line(Point q) override { cairo_line_to(cr, q.x, q.y); last = q; }
        void quad(Point c, Point q) override {
            // cairo has no quadratic curve, so the quad is raised to an equal cubic, which needs
            // the current point. From (0, 0) by (3, 3) to (6, 0) the controls become (2, 2) and
            // (4, 2).
            const Point c1 = last + (c - last) * (2.0f / 3.0f), c2 = q + (c - q) * (2.0f / 3.0f);
            cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, q.x, q.y);
            last = q;
        }
        void conic(Point c, Point q, float) override { quad(c, q); } // glyph outlines have none
        void cubic(Point a, Point b, Point q) override { cairo_curve_to(cr, a.x, a.y, b.x, b.y, q.x, q.y); last = q; }
        void close() override { cairo_close_path(cr); }
    } w;
    w.cr = cr;
    visitPath(p, w);
}

} // namespace

std::shared_ptr<const Face> Face::fromFile(const std::string& path, std::span<const VariationAxis> axes, int index) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    auto bytes = std::make_shared<std::vector<unsigned char>>(std::istreambuf_iterator<char>(in),
                                                              std::istreambuf_iterator<char>());
    if (bytes->empty()) return nullptr;
    return make(std::move(bytes), path, axes, index);
}

// The bytes are copied, so the caller may free data afterwards.
std::shared_ptr<const Face> Face::fromMemory(const void* data, size_t size, std::span<const VariationAxis> axes,
                                             int index) {
    if (data == nullptr || size == 0) return nullptr;
    const auto* p = static_cast<const unsigned char*>(data);
    return make(std::make_shared<std::vector<unsigned char>>(p, p + size), {}, axes, index);
}

// Shares the font bytes but not the current settings: axes left out of the list go back to the
// font's defaults.
std::shared_ptr<const Face> Face::withVariations(std::span<const VariationAxis> axes) const {
    return make(bytes_, path_, axes, index_);
}

std::shared_ptr<const Face> Face::make(std::shared_ptr<const std::vector<unsigned char>> bytes, std::string path,
                                       std::span<const VariationAxis> axes, int index) {
    // An early return drops this pointer, and ~Face then frees the handles that were set.
    std::shared_ptr<Face> f(new Face());
    f->bytes_ = std::move(bytes);
    f->path_ = std::move(path);
    f->index_ = index;
    if (FT_Init_FreeType(&f->library_) != 0) return nullptr;
    // FreeType keeps a pointer into the buffer instead of copying it, and so does the HarfBuzz
    // blob below, so bytes_ must stay alive and unchanged as long as the face.
    if (FT_New_Memory_Face(f->library_, f->bytes_->data(), FT_Long(f->bytes_->size()), index, &f->ftFace_) != 0 ||
        !FT_IS_SCALABLE(f->ftFace_))
        return nullptr;
    f->family_ = f->ftFace_->family_name ? f->ftFace_->family_name : "";
    // At least 1, because mask divides by it.
    f->upem_ = std::max<int>(1, f->ftFace_->units_per_EM);
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f->ftFace_, FT_SFNT_OS2));
        os2 != nullptr && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
        f->weight_ = os2->usWeightClass;

    // Only axes the font has are applied, each clamped to its range.
    FT_MM_Var* mm = nullptr;
    if (!axes.empty() && FT_HAS_MULTIPLE_MASTERS(f->ftFace_) && FT_Get_MM_Var(f->ftFace_, &mm) == 0) {
        std::vector<FT_Fixed> coords(mm->num_axis);
        for (FT_UInt i = 0; i < mm->num_axis; ++i) coords[i] = mm->axis[i].def;
        for (const VariationAxis& a : axes) {
            for (FT_UInt i = 0; i < mm->num_axis; ++i) {
                if (uint32_t(mm->axis[i].tag) != a.tag) continue;
                // Axis values are 16.16 fixed point. On an axis from 100 to 900, a request for
                // 1000 is clamped to 900 and stored as 58982400. If a tag is listed twice, the
                // later value overwrites coords[i].
                const double lo = mm->axis[i].minimum / 65536.0, hi = mm->axis[i].maximum / 65536.0;
                const double v = std::clamp(double(a.value), lo, hi);
                coords[i] = FT_Fixed(v * 65536.0);
                f->variations_.push_back({a.tag, float(v)});
                if (a.tag == makeTag("wght")) f->weight_ = int(std::lround(v));
            }
        }
        FT_Set_Var_Design_Coordinates(f->ftFace_, mm->num_axis, coords.data());
        FT_Done_MM_Var(f->library_, mm);
    }

    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f->bytes_->data()),
                                     unsigned(f->bytes_->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    f->hbFace_ = hb_face_create(blob, unsigned(index));
    hb_blob_destroy(blob);
    f->hbFont_ = hb_font_create(f->hbFace_);
    hb_ot_font_set_funcs(f->hbFont_);
    // This scale makes HarfBuzz positions come out in font units, matching the unscaled FreeType
    // outlines.
    hb_font_set_scale(f->hbFont_, f->upem_, f->upem_);
    if (!f->variations_.empty()) {
        std::vector<hb_variation_t> vs;
        for (const VariationAxis& a : f->variations_) vs.push_back({hb_tag_t(a.tag), a.value});
        hb_font_set_variations(f->hbFont_, vs.data(), unsigned(vs.size()));
    }
    // Nothing may alter the font from here on, which lets glyphFor and advance run without the
    // lock. The metrics below are read after the variations are set, so they describe the chosen
    // instance.
    hb_font_make_immutable(f->hbFont_);

    hb_position_t v = 0;
    if (hb_ot_metrics_get_position(f->hbFont_, HB_OT_METRICS_TAG_CAP_HEIGHT, &v) && v > 0) {
        f->capHeight_ = float(v);
    } else {
        // No cap height recorded: measure the capital H.
        hb_codepoint_t g = 0;
        hb_glyph_extents_t ext{};
        // y_bearing is the height of the glyph's top above the baseline. Without an H, capHeight_
        // keeps its initial value.
        if (hb_font_get_nominal_glyph(f->hbFont_, 'H', &g) && hb_font_get_glyph_extents(f->hbFont_, g, &ext))
            f->capHeight_ = float(ext.y_bearing);
    }
    hb_font_extents_t fe{};
    hb_font_get_h_extents(f->hbFont_, &fe);
    f->ascender_ = float(fe.ascender);
    f->descender_ = float(fe.descender);
    f->lineGap_ = float(fe.line_gap);
    return f;
}

// The FreeType face must go before its library, since FT_Done_FreeType also destroys the faces
// still open in it. bytes_ is a member and so outlives this body, in which the handles still point
// into it.
Face::~Face() {
    if (hbFont_) hb_font_destroy(hbFont_);
    if (hbFace_) hb_face_destroy(hbFace_);
    if (ftFace_) FT_Done_Face(ftFace_);
    if (library_) FT_Done_FreeType(library_);
}

std::vector<uint32_t> Face::axisTags() const {
    std::vector<uint32_t> tags;
    std::lock_guard lock(mutex_);
    FT_MM_Var* mm = nullptr;
    if (FT_HAS_MULTIPLE_MASTERS(ftFace_) && FT_Get_MM_Var(ftFace_, &mm) == 0) {
        for (FT_UInt i = 0; i < mm->num_axis; ++i) tags.push_back(uint32_t(mm->axis[i].tag));
        FT_Done_MM_Var(library_, mm);
    }
    return tags;
}

// Glyph 0 is the font's placeholder shape, so it doubles as the answer for a character the font
// lacks.
uint32_t Face::glyphFor(char32_t c) const {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(hbFont_, c, &g) ? g : 0;
}

bool Face::hasGlyph(char32_t c) const { return glyphFor(c) != 0; }

float Face::advance(uint32_t glyph) const { return float(hb_font_get_glyph_h_advance(hbFont_, glyph)); }

// The reference stays valid while the cache grows, since the map owns each Path through a pointer.
const Path& Face::outline(uint32_t glyph) const {
    std::lock_guard lock(mutex_);
    return outlineLocked(glyph);
}

// The caller must hold mutex_; mask uses this form because outline would lock again. A glyph that
// fails to load or is not an outline is cached as an empty path and not tried again.
const Path& Face::outlineLocked(uint32_t glyph) const {
    auto it = outlines_.find(glyph);
    if (it != outlines_.end()) return *it->second;
    auto path = std::make_unique<Path>();
    if (FT_Load_Glyph(ftFace_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        ftFace_->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline_Funcs funcs{moveFn, lineFn, conicFn, cubicFn, 0, 0};
        OutlineSink sink{path.get()};
        FT_Outline_Decompose(&ftFace_->glyph->outline, &funcs, &sink);
        path->close();
        path->setFillRule((ftFace_->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL) ? FillRule::evenOdd
                                                                                       : FillRule::winding);
    }
    const Path& ref = *path;
    outlines_.emplace(glyph, std::move(path));
    return ref;
}

std::shared_ptr<const GlyphMask> Face::mask(uint32_t glyph, float pixelSize, int subX, int subY) const {
    uint32_t sizeBits;
    static_assert(sizeof sizeBits == sizeof pixelSize);
    std::memcpy(&sizeBits, &pixelSize, sizeof sizeBits);
    // The size takes the top 32 bits, the glyph the next 28 and the quarter-pixel steps the last
    // 4, so subX 1 with subY 2 ends in binary 0110. Each step has two bits and must therefore be 0
    // to 3. Sizes match by their exact bit pattern.
    const uint64_t key = (uint64_t(sizeBits) << 32) | (uint64_t(glyph & 0x0FFFFFFF) << 4) | uint64_t((subX & 3) << 2) |
                         uint64_t(subY & 3);
    std::lock_guard lock(mutex_);
    if (auto it = masks_.find(key); it != masks_.end()) return it->second;
    // Bounded: a face drawn at many sizes starts over rather than growing without end.
    if (masks_.size() > 8192) masks_.clear();

    auto m = std::make_shared<GlyphMask>();
    const Path& outline = outlineLocked(glyph);
    if (!outline.isEmpty()) {
        const float k = pixelSize / float(upem_);
        const float ox = float(subX) * 0.25f, oy = float(subY) * 0.25f;
        const Rect b = outline.bounds();
        // The box is rounded outwards with a pixel of margin. At size 20 and upem 1000, k is 0.02
        // and x from 50 to 600 becomes 1 to 12; with subX 0 that gives x0 = 0, x1 = 13 and w = 13.
        const int x0 = int(std::floor(b.left * k + ox)) - 1, y0 = int(std::floor(b.top * k + oy)) - 1;
        const int x1 = int(std::ceil(b.right * k + ox)) + 1, y1 = int(std::ceil(b.bottom * k + oy)) + 1;
        const int w = x1 - x0, h = y1 - y0;
        // A glyph outside these limits gets a mask without pixels, which is cached as well.
        if (w > 0 && h > 0 && w < 4096 && h < 4096) {
            const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
            std::vector<unsigned char> bytes(size_t(stride) * size_t(h), 0);
            cairo_surface_t* surf = cairo_image_surface_create_for_data(bytes.data(), CAIRO_FORMAT_A8, w, h, stride);
            cairo_t* cr = cairo_create(surf);
            // The scale acts on a point first and the shift second, so x lands at x * k + ox - x0.
            cairo_translate(cr, ox - float(x0), oy - float(y0));
            cairo_scale(cr, k, k);
            appendToCairo(cr, outline);
            cairo_set_fill_rule(cr, outline.fillRule() == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                             : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_surface_flush(surf);
            cairo_surface_destroy(surf);
            m->left = x0;
            m->top = y0;
            m->width = w;
            m->height = h;
            // cairo pads rows to its stride, 16 bytes for a width of 13, while the mask is stored
            // packed.
            m->alpha.resize(size_t(w) * size_t(h));
            for (int y = 0; y < h; ++y)
                std::memcpy(m->alpha.data() + size_t(y) * size_t(w), bytes.data() + size_t(y) * size_t(stride), size_t(w));
        }
    }
    masks_.emplace(key, m);
    return m;
}

} // namespace gfx
