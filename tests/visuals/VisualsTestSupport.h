#pragma once

#include "QRVSketch.h"

#include <gfx/Canvas.h>
#include <gfx/Surface.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace visualstest
{
// A sketch whose layers fill rectangles (section units) in one colour and count their paintings.
class ProbeSketch : public QRVSketch
{
public:
    explicit ProbeSketch(int sectionId = 3, bool lazy = false) : QRVSketch(sectionId, lazy) {}

    // Installs a painter on layer n; the returned counter counts its calls (with or without a canvas).
    std::shared_ptr<int> fill(unsigned n, gfx::Color colour, gfx::Rect area = {0, 0, 1000, 1000},
                              bool antiAlias = false)
    {
        auto calls = std::make_shared<int>(0);
        setLayerDrawFunction(n, [calls, colour, area, antiAlias](gfx::Canvas* canvas) {
            ++*calls;
            if (canvas != nullptr)
                canvas->drawRect(area, gfx::Paint(colour, antiAlias));
        });
        return calls;
    }

    void tick(float dt) override
    {
        ++ticks;
        if (throwInTick)
            throw std::runtime_error("tick failed");
        QRVSketch::tick(dt);
    }

    int ticks = 0;
    bool throwInTick = false;
};

// A surface of the section's size at scale pixels per unit, the canvas mapping section units onto it.
inline std::unique_ptr<gfx::Surface> sectionSurface(const QRVSketch& sketch, float scale = 1.0f)
{
    const auto& r = sketch.section->bounds;
    auto surface = gfx::Surface::make(static_cast<int>(std::ceil(r.width * scale)),
                                      static_cast<int>(std::ceil(r.height * scale)));
    surface->canvas().scale(scale, scale);
    return surface;
}

// One drawing of the sketch onto a fresh surface, as the compositor does it.
inline std::unique_ptr<gfx::Surface> drawOnce(QRVSketch& sketch, float scale = 1.0f, bool refreshAll = false)
{
    auto surface = sectionSurface(sketch, scale);
    sketch.render(&surface->canvas(), refreshAll);
    return surface;
}

inline std::uint8_t alphaAt(const gfx::Surface& surface, int x, int y)
{
    return surface.alphaAt(x, y);
}
} // namespace visualstest
