#pragma once

#include <gfx/Surface.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace juce
{
// Our 2D layer drawing straight into a framework image. Only images whose rows are exactly width × 4
// bytes of premultiplied BGRA can be wrapped (the software image type's ARGB images on x86).
struct KDJImageSurface
{
    // A surface over the image's pixels, or null when the image's layout does not allow it. The image
    // must outlive the surface.
    static std::unique_ptr<gfx::Surface> wrap(Image& image);
    // Completes the drawing and tells the image its pixels changed.
    static void finish(gfx::Surface& surface, Image& image);
};
} // namespace juce
