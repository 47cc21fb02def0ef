/*
 * Builds a drawing surface over either a pixel array with a texture or a software image, and moves
 * the finished pixels on from there. A build must come first, then drawing, then upload or
 * finishSoftware according to the path. Both of these do nothing when their path was not built.
 */
#include "CanvasWithBackingTexture.h"

#include "KDJImageSurface.h"

#include <cairo.h>
#include <gfx/Canvas.h>

#include <cmath>

CanvasWithBackingTexture::~CanvasWithBackingTexture()
{
    // The surface points into the pixels or the image: it goes first.
    surface.reset();
}

void CanvasWithBackingTexture::build(const KDRect& r, float scale, juce::KDJGPUContext* gpu)
{
    release();
    const float x = r.x * scale;
    const float y = r.y * scale;
    // With x = 10.6 and a scaled width of 20, origin.x is 10 and the width becomes ceil(20.6) = 21
    // pixels.
    origin = {std::floor(x), std::floor(y)};
    // Whole pixels from the floor of the left edge to the ceiling of the right one: the sub-pixel offset
    // must never cut the far edge.
    width = static_cast<int>(std::ceil(x + r.width * scale - std::floor(x)));
    height = static_cast<int>(std::ceil(y + r.height * scale - std::floor(y)));
    // The surface is still null after release, so isComplete answers false.
    if (width < 1 || height < 1)
        return;

    const auto rowBytes = static_cast<size_t>(width) * 4;
    if (gpu != nullptr)
    {
        if (!gpu->isUsable())
            return;
        pixels.allocateArray(static_cast<unsigned>(rowBytes * static_cast<size_t>(height)));
        pixels.clear();
        texture = std::make_shared<juce::KDJTexture>(width, height);
        texture->position = origin;
        gpu->registerResource(texture);
        surface = gfx::Surface::wrap(pixels.data(), width, height, rowBytes);
    }
    else
    {
        image = juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        surface = juce::KDJImageSurface::wrap(image);
    }
    if (surface != nullptr)
    {
        auto& canvas = surface->canvas();
        // The shift is in pixels and so precedes the scale; after it, it would be multiplied by
        // scale.
        canvas.translate(x - origin.x, y - origin.y);
        canvas.scale(scale, scale);
    }
}

void CanvasWithBackingTexture::release()
{
    surface.reset();
    if (texture != nullptr)
        texture->requestRelease();
    texture.reset();
    pixels.freeArray();
    image = juce::Image();
}

bool CanvasWithBackingTexture::isComplete(bool gl) const
{
    if (surface == nullptr)
        return false;
    return gl ? texture != nullptr && !pixels.empty() : image.isValid();
}

void CanvasWithBackingTexture::upload()
{
    if (texture == nullptr || pixels.empty())
        return;
    // Cairo may still hold drawing back; the flush brings it into the pixels before they are read.
    if (surface != nullptr)
        cairo_surface_flush(surface->nativeHandle());
    texture->upload(pixels.data(), origin.x, origin.y);
}

void CanvasWithBackingTexture::finishSoftware()
{
    if (surface != nullptr && image.isValid())
        juce::KDJImageSurface::finish(*surface, image);
}

juce::Rectangle<int> CanvasWithBackingTexture::pixelBounds() const
{
    // The origin is already floored, so the casts drop no fraction, even at negative positions.
    return {static_cast<int>(origin.x), static_cast<int>(origin.y), width, height};
}
