#include "drawTextData.h"

#include "KDJShapedText.h"

#include <span>

namespace juce
{
void drawTextData(const KDJControl::Painter::TextData::Runs& runs, float alpha, gfx::Canvas& canvas,
                  gfx::Point position, gfx::Point size, float scale)
{
    if (!runs.ready || runs.runs.empty() || !(alpha > 0.0f))
        return;
    const std::span<const KDJShapedText> lines(runs.runs);
    const int count = canvas.save();
    canvas.concat(alignedTextTransform(lines, runs.layout, position, size.x, size.y, scale));
    if (alpha < 1.0f)
        canvas.saveLayer(alpha);
    for (const auto& line : lines)
        line.draw(canvas, 0.0f, 0.0f);
    canvas.restoreToCount(count);
}

KDJTextExtent textDataBounds(const KDJControl::Painter::TextData::Runs& runs, gfx::Point position, gfx::Point size)
{
    if (runs.runs.empty())
        return {position.x, 0.0f};
    const std::span<const KDJShapedText> lines(runs.runs);
    const auto placed = alignedTextTransform(lines, runs.layout, position, size.x, size.y, 1.0f).mapRect(runs.bounds());
    return {placed.left, placed.width()};
}
} // namespace juce
