/*
 * Painting goes through a temporary bitmap: the callback draws into it in logical units, then the
 * bitmap is drawn into the JUCE graphics context at the matching logical size.
 */
#include "drawSkiaInGraphics.h"

#include "KDJImageSurface.h"

#include <cmath>

namespace juce
{
void drawSkiaInGraphics(Graphics& g, const std::function<void(gfx::Canvas*)>& draw, Point<float> position,
                        Point<float> size)
{
    if (!draw || !(size.x > 0.0f) || !(size.y > 0.0f))
        return;
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Rounded up twice so that no edge is cut off: a width of 50.2 at scale 1.5 becomes 51, then
    // 76.5, then 77 pixels.
    const auto width = static_cast<int>(std::ceil(std::ceil(size.x) * scale));
    const auto height = static_cast<int>(std::ceil(std::ceil(size.y) * scale));
    if (width <= 0 || height <= 0)
        return;
    // Cleared to transparent, so whatever the callback leaves unpainted lets the background
    // through.
    Image image(Image::ARGB, width, height, true, SoftwareImageType());
    auto surface = KDJImageSurface::wrap(image);
    if (surface == nullptr)
        return;
    surface->canvas().scale(scale, scale);
    draw(&surface->canvas());
    KDJImageSurface::finish(*surface, image);

    g.setImageResamplingQuality(Graphics::lowResamplingQuality);
    Graphics::ScopedSaveState state(g);
    // The pixel size divided by the scale, not the requested size, keeps one image pixel per
    // device pixel: 77 pixels at 1.5 span 51.33 units.
    g.drawImage(image,
                Rectangle<float>(position.x, position.y, static_cast<float>(width) / scale,
                                 static_cast<float>(height) / scale),
                RectanglePlacement::stretchToFit, false);
}
} // namespace juce
