#include "KDJImageSurface.h"

#include <cairo.h>

namespace juce
{
std::unique_ptr<gfx::Surface> KDJImageSurface::wrap(Image& image)
{
    if (!image.isValid() || image.getFormat() != Image::ARGB)
        return nullptr;
    // The software image type keeps its pixels where this points for the image's whole life.
    const Image::BitmapData data(image, Image::BitmapData::readWrite);
    if (data.pixelStride != 4 || data.lineStride != data.width * 4)
        return nullptr;
    return gfx::Surface::wrap(data.data, data.width, data.height, static_cast<size_t>(data.lineStride));
}

void KDJImageSurface::finish(gfx::Surface& surface, Image& image)
{
    cairo_surface_flush(surface.nativeHandle());
    if (auto* pixelData = image.getPixelData())
        pixelData->sendDataChangeMessage();
}
} // namespace juce
