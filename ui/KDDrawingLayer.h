#pragma once

#include "KDDrawingElement.h"

#include <vector>

namespace gfx
{
class Canvas;
}

// Elements drawn in order, with an opacity for the whole group.
class KDDrawingLayer
{
public:
    void draw(gfx::Canvas& canvas) const;
    bool empty() const { return elements.empty(); }

    std::vector<KDDrawingElement> elements;
    float opacity = 1.0f;
};
