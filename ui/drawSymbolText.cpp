/*
 * Shapes a string in the symbols face and draws it as one line, centred in a box.
 */
#include "drawSymbolText.h"

#include "KDJTextStyle.h"

#include <gfx/Text.h>

#include <cmath>

namespace juce
{
void drawSymbolText(gfx::Canvas* canvas, const std::string& utf8, std::uint32_t colour, gfx::Point topLeft,
                    gfx::Point bottomRight, float size)
{
    if (canvas == nullptr || utf8.empty())
        return;
    const KDJTextStyle style(KDJSymbols, colour, 1, KDJTextStyle::defaultOutlineColour, 0, size);
    const gfx::ShapedLine line = gfx::shapeText(utf8, style.font);
    const float x = topLeft.x + (bottomRight.x - topLeft.x) / 2 - line.advance / 2;
    // This is the baseline, half a capital below the middle: in a box from 0 to 20 with capitals
    // 10 high it is 15, so they span 5 to 15.
    const float y = topLeft.y + (bottomRight.y - topLeft.y) / 2 + style.font.capHeight() / 2;
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    canvas->drawShapedLine(line, x, y, gfx::Paint(colour, true));
}
} // namespace juce
