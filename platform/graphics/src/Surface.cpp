/*
 * Ties one block of 32-bit pixels to a Cairo image surface and a Canvas drawing on it. The block
 * is either the caller's, which must outlive the Surface because it is neither copied nor freed
 * here, or the zero-filled own_.
 */
#include "gfx/Surface.h"

#include "gfx/Canvas.h"

#include <cairo.h>
#include <cstring>

namespace gfx {

std::unique_ptr<Surface> Surface::wrap(void* pixels, int width, int height, size_t rowBytes) {
    // Padded rows are refused because pixel and snapshot step by exactly width * 4 bytes: a width
    // of 100 needs rowBytes 400.
    if (pixels == nullptr || width < 1 || height < 1 || rowBytes != size_t(width) * 4) return nullptr;
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != int(rowBytes)) return nullptr;
    return std::unique_ptr<Surface>(new Surface(pixels, width, height, {}));
}

std::unique_ptr<Surface> Surface::make(int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    std::vector<uint32_t> own(size_t(width) * size_t(height), 0u);
    return std::unique_ptr<Surface>(new Surface(nullptr, width, height, std::move(own)));
}

Surface::Surface(void* pixels, int width, int height, std::vector<uint32_t> own)
    : own_(std::move(own)), width_(width), height_(height) {
    pixels_ = own_.empty() ? static_cast<uint32_t*>(pixels) : own_.data();
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_), CAIRO_FORMAT_ARGB32,
                                                   width, height, width * 4);
    canvas_ = std::make_unique<Canvas>(*this);
}

Surface::~Surface() {
    // The canvas refers to this surface, so it goes before the Cairo surface; own_ is freed last.
    canvas_.reset();
    cairo_surface_destroy(surface_);
}

uint32_t Surface::pixel(int x, int y) const {
    cairo_surface_flush(surface_);
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

Image Surface::snapshot() const {
    cairo_surface_flush(surface_);
    return Image::fromPixels(pixels_, width_, height_, size_t(width_) * 4);
}

void Surface::notifyPixelsChanged() { cairo_surface_mark_dirty(surface_); }

} // namespace gfx
