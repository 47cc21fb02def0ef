#pragma once

#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {

// An OpenType feature switched on (or off, value 0) for the bytes [start, end) of the text.
struct FeatureRange {
    uint32_t tag = 0;
    uint32_t value = 1;
    size_t start = 0;
    size_t end = SIZE_MAX;
};

// Glyphs of one face, one direction and one script, ready to draw.
struct GlyphRun {
    Font font;
    std::vector<uint32_t> glyphs;
    // Pen positions relative to the line's origin on the baseline, in points.
    std::vector<Point> positions;
    // Horizontal advance of each glyph, in points.
    std::vector<float> advances;
    // The run's own UTF-8 text and, per glyph, the byte offset of its cluster within that text.
    std::string utf8;
    std::vector<uint32_t> clusters;
    // Byte offset of the run's text within the whole shaped text.
    size_t textOffset = 0;
    float advance = 0.0f;
    bool rightToLeft = false;
    // Which style of a multi-style text the run came from (0 for single-style text).
    uint32_t styleIndex = 0;
};

// One line of shaped text, runs in visual order from left to right.
class ShapedLine {
public:
    std::vector<GlyphRun> runs;
    float advance = 0.0f;
    // The largest cap height of the faces used: placing text by it centres the capitals.
    float capHeight = 0.0f;

    // Relative to the origin: (0, -capHeight) to (advance, 0).
    Rect bounds() const { return {0.0f, -capHeight, advance, 0.0f}; }
    bool isEmpty() const { return runs.empty(); }
};

// A text style of a multi-style text: the bytes [begin, end) use this font, colour and features.
struct StyleSpan {
    size_t begin = 0;
    size_t end = 0;
    Font font;
    Color color = 0xFF000000;
    // Features in this span's own byte offsets (0 is the span's first byte).
    std::vector<FeatureRange> features;
};

// Shapes one line: bidirectional runs from the first strong character (left to right when there is none),
// script runs, and for characters the font lacks a face from the system's fallback. Features apply only to
// the bytes in their range. Invalid UTF-8 bytes become U+FFFD.
ShapedLine shapeText(std::string_view utf8, const Font& font, std::span<const FeatureRange> features = {});

// As shapeText, for the bytes [begin, end) of `text` with a style per span; the spans must cover the range.
ShapedLine shapeStyledLine(std::string_view text, size_t begin, size_t end, std::span<const StyleSpan> spans);

// A multi-style text shaped whole once, from which its lines are then cut: what a paragraph measures to
// break its lines also gives the lines' glyphs. line() returns exactly what shapeStyledLine returns for
// the same bytes. A piece of the line is cut from the whole shaping where HarfBuzz marks both of its ends
// safe to break and the piece's surroundings are as they were; anything else is shaped again.
// The text and the spans must outlive it; one thread at a time.
class ShapedParagraph {
public:
    ShapedParagraph(std::string_view text, std::span<const StyleSpan> spans);
    ~ShapedParagraph();
    ShapedParagraph(const ShapedParagraph&) = delete;
    ShapedParagraph& operator=(const ShapedParagraph&) = delete;

    // The whole text as one line: shapeStyledLine(text, 0, text.size(), spans).
    const ShapedLine& whole() const { return whole_; }
    // shapeStyledLine(text, begin, end, spans).
    ShapedLine line(size_t begin, size_t end);
    // Pieces of lines cut from the whole shaping and pieces shaped again, since construction.
    size_t piecesCut() const { return cut_; }
    size_t piecesShapedAgain() const { return shapedAgain_; }

private:
    struct KeptItem;
    std::string_view text_;
    std::span<const StyleSpan> spans_;
    std::vector<KeptItem> items_; // the whole text's, in logical order
    ShapedLine whole_;
    size_t cut_ = 0, shapedAgain_ = 0;
};

// Appends the run's glyph outlines placed at origin (x, y).
void appendGlyphOutlines(const GlyphRun& run, float x, float y, Path& dst);

// UTF-8 decoding that never fails: a bad byte reads as U+FFFD and moves on by one.
char32_t decodeUtf8(std::string_view s, size_t& pos);

} // namespace gfx
