#pragma once

#include <gfx/Canvas.h>

#include <cstdint>
#include <string>

namespace juce
{
// Draws a glyph string of the symbols face centred in the box from topLeft to bottomRight: horizontally by
// its shaped advance, vertically by the face's capital height, so that glyphs drawn on the capital line
// sit in the middle of a row of text.
void drawSymbolText(gfx::Canvas* canvas, const std::string& utf8, std::uint32_t colour, gfx::Point topLeft,
                    gfx::Point bottomRight, float size);
} // namespace juce
