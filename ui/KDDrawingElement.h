#pragma once

#include "QRVChecked.h"

#include "gfx/Color.h"
#include "gfx/Effects.h"
#include "gfx/Path.h"
#include "gfx/Shading.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace gfx
{
class Canvas;
}

// One piece of artwork for one theme: its outline and how it is painted. Copies share the shading and the
// outline effect.
class KDDrawingElement
{
public:
    struct Bounds
    {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };

    struct Stroke
    {
        float width = 0.0f;
        gfx::Color colour = 0;
    };

    struct Shadow
    {
        gfx::Color colour = 0x90000000;
        int radius = 4;
        int offsetX = 0;
        int offsetY = 0;
    };

    struct ClipRect
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    void draw(gfx::Canvas& canvas) const;
    void drawFill(gfx::Canvas& canvas) const;

    // Where the element lies; not used for drawing.
    Bounds bounds;
    gfx::Path path;
    gfx::Color fillColour = 0;
    std::shared_ptr<const gfx::Shading> fillShader;
    std::shared_ptr<const gfx::OutlineEffect> pathEffect;
    std::optional<gfx::Blur> fillMaskFilter;
    QRVChecked<Stroke> stroke;
    QRVChecked<Shadow> shadow;
    ClipRect shadowClip;
};
