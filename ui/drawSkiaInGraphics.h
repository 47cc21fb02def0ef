#pragma once

#include <gfx/Canvas.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace juce
{
// Draws what draw paints, at position with size in g's logical coordinates, sharp at g's pixel scale.
// A new image is made for every call; an empty function or an empty size draws nothing.
void drawSkiaInGraphics(Graphics& g, const std::function<void(gfx::Canvas*)>& draw, Point<float> position,
                        Point<float> size);
} // namespace juce
