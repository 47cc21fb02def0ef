#pragma once

#include "KDJControlPainter.h"

#include <gfx/Canvas.h>
#include <gfx/Geometry.h>

namespace juce
{
// Draws a control's value text in the box at position of the given size, scaled by scale about the text's own
// origin: horizontally by the runs' layout (0 centred, 1 left, 2 right), vertically with the capitals centred.
// An alpha below 1 fades the runs together, so overlapping glyphs do not darken. Runs that are not ready or
// an alpha of 0 draw nothing. Render thread.
void drawTextData(const KDJControl::Painter::TextData::Runs& runs, float alpha, gfx::Canvas& canvas,
                  gfx::Point position, gfx::Point size, float scale = 1.0f);

// Where drawTextData puts the runs across the box: their left edge and width.
struct KDJTextExtent
{
    float left = 0.0f;
    float width = 0.0f;
};
KDJTextExtent textDataBounds(const KDJControl::Painter::TextData::Runs& runs, gfx::Point position, gfx::Point size,
                             float scale = 1.0f);

// Value texts are set for narrower figures than our number face has: a text wider than its room is drawn
// smaller, down to half its size (and clipped beyond that). The scale that fits the width into the room.
float textFitScale(float textWidth, float room);
} // namespace juce
