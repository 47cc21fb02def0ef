#pragma once

#include "KDJTextStyle.h"

#include "gfx/Canvas.h"
#include "gfx/Path.h"
#include "gfx/Text.h"

#include <memory>
#include <span>
#include <string>

// One line of text shaped once and drawn many times: button texts, value texts, links, list headers.
// Its bounds run from the shaping origin to the end of the advance, and from the baseline up by the
// largest cap height of the faces used, so placing the bounds centres the capitals, not ascent and descent.
// A value: copies share the shaped glyphs. One thread at a time.
class KDJShapedText
{
public:
    KDJShapedText() = default;

    // Shapes the text (up to its first NUL) in the style, with the line's origin on the baseline at origin.
    // Number faces get their narrow figures (type 5) or tabular figures and kerning (every other type).
    void shape(const std::string& utf8, const KDJTextStyle& style, gfx::Point origin = {});

    // Draws the line moved by offset; a box with width and height above 0 places it further: horizontally
    // by the style's alignment, vertically with its capitals centred. The outline, when the style has one,
    // goes under the fill. Returns the bounds as drawn.
    gfx::Rect draw(gfx::Canvas& canvas, gfx::Point offset, const gfx::Rect& box) const;
    gfx::Rect draw(gfx::Canvas& canvas, float x, float y) const { return draw(canvas, { x, y }, {}); }

    const std::string& getText() const { return text; }
    const KDJTextStyle& getStyle() const { return style; }
    const gfx::Font& getFont() const { return font; }
    const gfx::Rect& getBounds() const { return bounds; }
    float getAdvance() const { return bounds.width(); }
    // Null until shaped.
    const std::shared_ptr<const gfx::ShapedLine>& getLine() const { return line; }

private:
    std::string text;
    gfx::Font font;
    KDJTextStyle style;
    std::shared_ptr<const gfx::ShapedLine> line;
    gfx::Rect bounds;
};

// Shapes and draws one line in the box: horizontally by the style's alignment; vertical 2 puts the
// baseline on the box's bottom, any other value centres the capitals.
void drawShapedText(gfx::Canvas& canvas, const char* utf8, const KDJTextStyle& style, int vertical,
                    const gfx::Rect& box);

// Places a block of lines in the area (x, y, width, height) at a scale: the union of their bounds goes
// to the left (justification 1), right (2) or centre (anything else), and always centred vertically. The
// caller concatenates the transform and draws each line at offset (0, 0) with an empty box.
gfx::Affine alignedTextTransform(std::span<const KDJShapedText> lines, int justification, gfx::Point position,
                                 float width, float height, float scale);

// Appends the outlines of the shaped line, placed as draw places it with an empty box.
void appendGlyphPath(gfx::Path& destination, const KDJShapedText& text, gfx::Point offset = {});
