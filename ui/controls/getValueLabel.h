#pragma once

#include "KDDrawingJSON.h"
#include "KDDrawingLayer.h"

#include <gfx/Geometry.h>

namespace juce
{
// The drawn label of one value of a parameter, from the drawing resource: in the language when the resource
// has that language for the value, else in English; in the dark or light variant. A value without a label
// gives an empty layer (the control then writes the value's name). Reads only: a language other than English
// must have had its translations merged before (controls do so when the language is set). Any thread.
KDDrawingLayer getValueLabel(const KDDrawingJSON& drawing, unsigned parameterIndex, int value, int language, int dark);

// The union of the label's elements, each by its declared bounds or, where those have no size, by its outline.
// Empty for a label without elements.
gfx::Rect labelBounds(const KDDrawingLayer& label);
} // namespace juce
