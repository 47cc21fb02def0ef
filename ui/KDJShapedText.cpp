/*
 * Shapes one line of text into glyphs and works out where they go. Shaping stores the glyph line
 * together with a box that stands on the baseline and is one advance wide and one cap height tall.
 * Drawing, block alignment and outline export all place text by that box, and its left and bottom
 * edges give the pen position. Until a text is shaped the line is null, and drawing it or
 * exporting its outlines adds nothing.
 */
#include "KDJShapedText.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace
{

// Features reach only the start of a text: value texts and labels are short, and a long text keeps its
// default figures past that point.
constexpr std::size_t figureFeatureEnd = 100;
constexpr std::size_t kerningEnd = 1000;

std::vector<gfx::FeatureRange> shapingFeatures(const KDJTextStyle& style)
{
    // Kerning is given as two adjoining ranges, on up to kerningEnd and off from there, so no
    // position gets both values.
    const uint32_t kern = gfx::makeTag("kern");
    // The narrow numbers are the number face set close: its narrow figure set, proportional and unkerned.
    if (normalisedFontType(unsigned(style.fontType)) == KDJNumbersNarrow)
        return { { gfx::makeTag("ss01"), 1, 0, figureFeatureEnd }, { kern, 0, 0, SIZE_MAX } };
    if (style.proportionalFigures)
        return { { kern, 1, 0, kerningEnd }, { kern, 0, kerningEnd, SIZE_MAX } };
    return { { gfx::makeTag("tnum"), 1, 0, figureFeatureEnd },
             { kern, 1, 0, kerningEnd },
             { kern, 0, kerningEnd, SIZE_MAX } };
}

// Where a line goes horizontally in a box: its left edge on the box's left, its right edge on the box's
// right, or its middle on the box's middle.
float horizontalShift(int alignment, const gfx::Rect& bounds, const gfx::Rect& box)
{
    // With bounds from 10 to 50 in a box from 0 to 100, the shifts are -10 for left, 50 for right
    // and 20 for centre, which puts the middle at 50.
    switch (alignment)
    {
        case 0:
            return box.left - bounds.left;
        case 2:
            return box.right - bounds.right;
        default:
            return box.width() / 2 + (box.left - bounds.left) - bounds.width() / 2;
    }
}

float capitalsCentredShift(const gfx::Rect& bounds, const gfx::Rect& box)
{
    // Bounds from -10 to 0 in a box from 0 to 30 shift by 15 + 10 - 5 = 20 and end up at 10 to 20.
    return box.height() / 2 + (box.top - bounds.top) - bounds.height() / 2;
}

bool isFinite(gfx::Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

void KDJShapedText::shape(const std::string& utf8, const KDJTextStyle& newStyle, gfx::Point origin)
{
    text = utf8;
    style = newStyle;
    font = style.font;
    // The view points into the member, so text has to be assigned first; building it from c_str()
    // is what stops it at the first NUL.
    const std::string_view toShape(text.c_str());
    const auto features = shapingFeatures(style);
    auto shaped = std::make_shared<gfx::ShapedLine>(gfx::shapeText(toShape, font, features));
    bounds = { origin.x, origin.y - shaped->capHeight, origin.x + shaped->advance, origin.y };
    line = std::move(shaped);
}

gfx::Rect KDJShapedText::draw(gfx::Canvas& canvas, gfx::Point offset, const gfx::Rect& box) const
{
    if (box.right > box.left && box.bottom > box.top)
    {
        offset.x += horizontalShift(style.alignment, bounds, box);
        offset.y += capitalsCentredShift(bounds, box);
    }
    const gfx::Rect drawn = bounds.offset(offset.x, offset.y);
    const gfx::Point pen { drawn.left, drawn.bottom };
    // An unshaped line or a NaN or infinite pen position draws nothing, yet the caller still gets
    // the moved bounds.
    if (line == nullptr || ! isFinite(pen))
        return drawn;
    if (style.outlineWidth > 0)
    {
        gfx::Paint outline(style.outlineColour, true);
        outline.stroke(float(style.outlineWidth));
        canvas.drawShapedLine(*line, pen.x, pen.y, outline);
    }
    canvas.drawShapedLine(*line, pen.x, pen.y, gfx::Paint(style.colour, true));
    return drawn;
}

void drawShapedText(gfx::Canvas& canvas, const char* utf8, const KDJTextStyle& style, int vertical,
                    const gfx::Rect& box)
{
    KDJShapedText shaped;
    shaped.shape(utf8 != nullptr ? utf8 : "", style);
    const gfx::Rect& b = shaped.getBounds();
    const gfx::Point offset { horizontalShift(style.alignment, b, box),
                              vertical == 2 ? box.bottom - b.bottom : capitalsCentredShift(b, box) };
    // The offset already holds the alignment, so the box passed on is empty; passing the real one
    // would apply the shift twice.
    shaped.draw(canvas, offset, {});
}

gfx::Affine alignedTextTransform(std::span<const KDJShapedText> lines, int justification, gfx::Point position,
                                 float width, float height, float scale)
{
    gfx::Rect u;
    for (const KDJShapedText& l : lines)
        u = u.joined(l.getBounds());
    float tx = 0.0f;
    // Left is 1 here but 0 in horizontalShift, so a style's alignment is not a valid
    // justification. Centring a union from 0 to 40 at scale 2 in an area at x 10, width 100, gives
    // tx = 60 - 40 = 20, so it covers 20 to 100.
    switch (justification)
    {
        case 2:
            tx = position.x + width - u.right * scale;
            break;
        case 1:
            tx = position.x - u.left * scale;
            break;
        default:
            tx = position.x + width / 2 - (u.left + u.width() / 2) * scale;
            break;
    }
    const float ty = position.y + height / 2 - (u.top + u.height() / 2) * scale;
    return gfx::Affine::fromRows(scale, 0, tx, 0, scale, ty);
}

void appendGlyphPath(gfx::Path& destination, const KDJShapedText& text, gfx::Point offset)
{
    const auto& line = text.getLine();
    if (line == nullptr)
        return;
    const gfx::Rect& b = text.getBounds();
    for (const gfx::GlyphRun& run : line->runs)
        gfx::appendGlyphOutlines(run, b.left + offset.x, b.bottom + offset.y, destination);
}
