#pragma once

#include "gfx/Path.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;

namespace gfx {

constexpr uint32_t makeTag(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// A glyph's coverage at one pixel size and sub-pixel offset: rows of `width` bytes, placed with its top-left
// pixel at (left, top) from the pen position's whole pixel.
struct GlyphMask {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<unsigned char> alpha;
};

struct VariationAxis {
    uint32_t tag = 0; // makeTag("wght"), "wdth", "slnt", …
    float value = 0.0f;
};

// One font face with fixed variation coordinates. Immutable once made, and safe to use from several threads
// at once (the message thread lays text out while the render thread paints it): outline loading is
// serialised inside, shaping data is read-only.
class Face {
public:
    static std::shared_ptr<const Face> fromFile(const std::string& path, std::span<const VariationAxis> axes = {},
                                                int collectionIndex = 0);
    // Copies the bytes.
    static std::shared_ptr<const Face> fromMemory(const void* data, size_t size,
                                                  std::span<const VariationAxis> axes = {}, int collectionIndex = 0);
    // The same font with other coordinates; axes the font lacks are ignored, values are clamped to the axis.
    std::shared_ptr<const Face> withVariations(std::span<const VariationAxis> axes) const;

    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    const std::string& familyName() const { return family_; }
    const std::string& sourcePath() const { return path_; }
    int unitsPerEm() const { return upem_; }
    // CSS weight (400 regular, 700 bold): the wght axis as set, else the font's own weight class.
    int weight() const { return weight_; }
    // Vertical metrics in font units, y up (descender negative).
    float capHeight() const { return capHeight_; }
    float ascender() const { return ascender_; }
    float descender() const { return descender_; }
    float lineGap() const { return lineGap_; }
    std::vector<uint32_t> axisTags() const;
    const std::vector<VariationAxis>& variations() const { return variations_; }

    bool hasGlyph(char32_t c) const;
    // 0 when the font has none.
    uint32_t glyphFor(char32_t c) const;
    // In font units, with the variation applied.
    float advance(uint32_t glyph) const;
    // Glyph outline in font units with y pointing down (screen orientation), origin on the baseline.
    const Path& outline(uint32_t glyph) const;
    // Rasterised coverage, cached on the face: pixelSize is the em size in pixels, subX and subY the pen's
    // offset within its pixel in quarters (0 to 3).
    std::shared_ptr<const GlyphMask> mask(uint32_t glyph, float pixelSize, int subX, int subY) const;

    hb_font_t* shapingFont() const { return hbFont_; }

private:
    Face() = default;
    static std::shared_ptr<const Face> make(std::shared_ptr<const std::vector<unsigned char>> bytes, std::string path,
                                            std::span<const VariationAxis> axes, int index);

    std::shared_ptr<const std::vector<unsigned char>> bytes_;
    std::string path_;
    std::string family_;
    int index_ = 0;
    int upem_ = 1000;
    int weight_ = 400;
    float capHeight_ = 0, ascender_ = 0, descender_ = 0, lineGap_ = 0;
    std::vector<VariationAxis> variations_;

    mutable std::mutex mutex_;
    FT_Library library_ = nullptr;
    FT_Face ftFace_ = nullptr;
    mutable std::unordered_map<uint32_t, std::unique_ptr<Path>> outlines_;
    mutable std::unordered_map<uint64_t, std::shared_ptr<const GlyphMask>> masks_;
    const Path& outlineLocked(uint32_t glyph) const;

    hb_face_t* hbFace_ = nullptr;
    hb_font_t* hbFont_ = nullptr;
};

} // namespace gfx
