#pragma once

#include "gfx/Text.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gfx {

class Canvas;

// How a run of a paragraph looks; its features apply to the whole run.
struct TextStyle {
    Font font;
    Color color = 0xFF000000;
    std::vector<FeatureRange> features;
};

enum class TextAlign { left, center, right };

// A paragraph: styled runs broken into lines at a width (break opportunities and word boundaries from the
// Unicode rules, hard breaks at line feeds), aligned within that width, optionally one line that ends in
// "…" when it does not fit. Positions are relative to the paragraph's top-left corner; character indexes
// count code points of the whole text. Laying out again at the same width does nothing.
// One thread at a time; hand it to another thread whole.
class TextLayout {
public:
    explicit TextLayout(bool ellipsis = false) : ellipsis_(ellipsis) {}

    void addText(std::string_view utf8, const TextStyle& style);
    void setAlign(TextAlign a);
    TextAlign align() const { return align_; }
    bool isEmpty() const { return text_.empty(); }
    const std::string& text() const { return text_; }

    // False when it was already laid out at exactly this width (nothing was done).
    bool layout(float width);
    bool isLaidOut() const { return laidOut_; }
    int layoutCount() const { return layoutCount_; }
    float width() const { return width_; }

    float height() const { return height_; }
    float longestLine() const { return longestLine_; }
    size_t lineCount() const { return lines_.size(); }
    // Baseline of a line, from the top.
    float baseline(size_t line) const { return lines_[line].top + lines_[line].ascent; }
    // Left edge of a line's text after alignment.
    float lineLeft(size_t line) const { return lines_[line].x; }
    const ShapedLine& shapedLine(size_t line) const { return lines_[line].shaped; }
    // First and past-the-last character of each line (a line feed that ends a line belongs to no line).
    std::pair<size_t, size_t> lineRange(size_t line) const { return {lines_[line].begin, lines_[line].end}; }

    void paint(Canvas& canvas, float x, float y) const;

    // The character index nearest to a point: the caret position a click there gives.
    size_t glyphPositionAt(float x, float y) const;
    // Boxes covering the characters [start, end), one or more per line, left to right within a line.
    std::vector<Rect> rectsForRange(size_t start, size_t end) const;
    // The word (or the run of spaces or the punctuation mark) around a character: [first, past-the-last).
    std::pair<size_t, size_t> wordBoundary(size_t index) const;
    size_t characterCount() const { return charByte_.empty() ? 0 : charByte_.size() - 1; }

private:
    struct Line {
        size_t begin = 0, end = 0;
        float top = 0, ascent = 0, height = 0, x = 0, width = 0;
        ShapedLine shaped;
        std::vector<float> left, right; // per character of [begin, end), from the line's left edge
        bool ellipsized = false;
    };

    void indexText(const ShapedLine& all);
    float trimmedWidth(size_t a, size_t b) const;
    void emitLine(ShapedParagraph& shaped, size_t a, size_t b, float& top);
    void measureCharacters(Line& line) const;

    std::string text_;
    std::vector<StyleSpan> spans_;
    std::vector<size_t> charByte_;      // byte offset of each character, plus the end
    std::vector<float> advance_;        // per character, in logical order
    std::vector<float> prefix_;
    bool ellipsis_ = false;
    TextAlign align_ = TextAlign::left;

    bool laidOut_ = false;
    int layoutCount_ = 0;
    float width_ = 0;
    float height_ = 0;
    float longestLine_ = 0;
    std::vector<Line> lines_;
};

} // namespace gfx
