/*
 * Paints a component through a 2D canvas into a cached image, then draws that image with the
 * framework's Graphics. The framework's paint prepares the image and surface and calls the canvas
 * overload, where subclasses draw in unscaled coordinates.
 */
#include "KDJSkiaJuceComponent.h"

#include "KDJImageSurface.h"

#include <cmath>

namespace juce
{
KDJSkiaJuceComponent::~KDJSkiaJuceComponent()
{
    surface.reset();
    image = {};
}

void KDJSkiaJuceComponent::paint(gfx::Canvas*)
{
}

void KDJSkiaJuceComponent::paint(Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (width != cachedWidth || height != cachedHeight || !image.isValid() || scale != cachedScale)
    {
        cachedWidth = width;
        cachedHeight = height;
        if (width <= 0 || height <= 0)
        {
            cachedScale = 1.0f;
            surface.reset();
            image = {};
            return;
        }
        surface.reset();
        // Rounding up keeps the last partial pixel: width 101 at scale 1.5 gives 152 pixels, drawn
        // below as 152 / 1.5, about 101.3 units, so the content is not squeezed.
        image = Image(Image::ARGB, static_cast<int>(std::ceil(static_cast<float>(width) * scale)),
                      static_cast<int>(std::ceil(static_cast<float>(height) * scale)), false, SoftwareImageType());
        cachedScale = scale;
        surface = KDJImageSurface::wrap(image);
        if (surface == nullptr)
            return;
        // Set once: the scale stays on the surface for every later paint.
        surface->canvas().scale(scale, scale);
    }
    if (surface == nullptr)
        return;

    auto& canvas = surface->canvas();
    // Restoring to this count drops whatever transform or clip a subclass leaves behind, while the
    // scale set at creation stays.
    const auto saved = canvas.save();
    // The image is created uncleared and later holds the previous paint, so it is wiped to
    // transparent each time.
    canvas.clear(0);
    paint(&canvas);
    canvas.restoreToCount(saved);
    KDJImageSurface::finish(*surface, image);

    g.setImageResamplingQuality(Graphics::lowResamplingQuality);
    Graphics::ScopedSaveState state(g);
    g.drawImage(image,
                Rectangle<float>(0.0f, 0.0f, static_cast<float>(image.getWidth()) / cachedScale,
                                 static_cast<float>(image.getHeight()) / cachedScale),
                RectanglePlacement::stretchToFit, false);
}
} // namespace juce
