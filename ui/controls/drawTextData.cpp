/*
 * Value text is placed in its box by one transform covering all its lines. Drawing and measuring
 * build that transform from the same inputs, so the reported extent matches what is painted when
 * both get the same arguments.
 */
#include "drawTextData.h"

#include "KDJShapedText.h"

#include <algorithm>
#include <span>

namespace juce
{
void drawTextData(const KDJControl::Painter::TextData::Runs& runs, float alpha, gfx::Canvas& canvas,
                  gfx::Point position, gfx::Point size, float scale)
{
    // Written as a negated comparison so that a NaN alpha also draws nothing.
    if (!runs.ready || runs.runs.empty() || !(alpha > 0.0f))
        return;
    const std::span<const KDJShapedText> lines(runs.runs);
    const int count = canvas.save();
    canvas.concat(alignedTextTransform(lines, runs.layout, position, size.x, size.y, scale));
    if (alpha < 1.0f)
        canvas.saveLayer(alpha);
    for (const auto& line : lines)
        line.draw(canvas, 0.0f, 0.0f);
    // Undoes the transform and, where one was opened, the fading layer.
    canvas.restoreToCount(count);
}

KDJTextExtent textDataBounds(const KDJControl::Painter::TextData::Runs& runs, gfx::Point position, gfx::Point size,
                             float scale)
{
    if (runs.runs.empty())
        return {position.x, 0.0f};
    const std::span<const KDJShapedText> lines(runs.runs);
    const auto placed = alignedTextTransform(lines, runs.layout, position, size.x, size.y, scale).mapRect(runs.bounds());
    return {placed.left, placed.width()};
}
float textFitScale(float textWidth, float room)
{
    constexpr float smallest = 0.5f;
    // Text 120 wide in a room of 90 gets 0.75; in a room of 40 the ratio 0.33 is raised to 0.5.
    // Without room, text with a width gets 0.5 and empty text 1.
    if (!(textWidth > room) || !(room > 0.0f))
        return textWidth > 0.0f && !(room > 0.0f) ? smallest : 1.0f;
    return std::max(room / textWidth, smallest);
}
} // namespace juce
