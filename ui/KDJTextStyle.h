#pragma once

#include "KDJTypefaces.h"

#include "gfx/Font.h"

#include <cstdint>
#include <vector>

// How a text looks: the face of its font type at a size, its colour, horizontal alignment and an optional
// outline drawn under the fill. A value: copies share the face.
struct KDJTextStyle
{
    static constexpr uint32_t defaultOutlineColour = 0xff111111;

    // The style of a single-line label: type 0, near-black, centred, size 24.
    KDJTextStyle();
    // Axis values apply to the type's face where it has those axes; callers rarely give any.
    KDJTextStyle(int fontType, uint32_t colour, int alignment, uint32_t outlineColour, int outlineWidth, float size,
                 const std::vector<gfx::VariationAxis>& axes = {});

    int fontType = 0;
    gfx::Font font;
    float size = 24.0f;
    uint32_t colour = 0xff111111;
    int alignment = 1; // 0 left, 1 centred, 2 right
    uint32_t outlineColour = defaultOutlineColour;
    int outlineWidth = 0;
    // Figures at their own widths instead of in columns: for a lone value, where columns only open gaps.
    bool proportionalFigures = false;
};
