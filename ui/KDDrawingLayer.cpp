#include "KDDrawingLayer.h"

#include "gfx/Canvas.h"

#include <algorithm>
#include <cmath>

void KDDrawingLayer::draw(gfx::Canvas& canvas) const
{
    const int count = canvas.save();
    if (opacity != 1.0f)
    {
        // A broken opacity (not a number) draws the layer as it is rather than making it vanish.
        const float a = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
        canvas.saveLayer(float(std::lround(a * 255.0f)) / 255.0f);
    }
    for (const auto& e : elements)
        e.draw(canvas);
    canvas.restoreToCount(count);
}
