#include "gfx/Surface.h"

#include "gfx/Canvas.h"

#include <cairo.h>
#include <cstring>

namespace gfx {

std::unique_ptr<Surface> Surface::wrap(void* pixels, int width, int height, size_t rowBytes) {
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

Image Image::fromPixels(const void* pixels, int w, int h, size_t rowBytes) {
    Image img;
    if (pixels == nullptr || w < 1 || h < 1) return img;
    auto data = std::make_shared<std::vector<uint32_t>>(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(data->data() + size_t(y) * size_t(w), static_cast<const char*>(pixels) + size_t(y) * rowBytes,
                    size_t(w) * 4);
    img.pixels_ = std::move(data);
    img.width_ = w;
    img.height_ = h;
    return img;
}

uint32_t premultiply(Color c) {
    const uint32_t a = alphaOf(c);
    auto mul = [a](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (mul(redOf(c)) << 16) | (mul(greenOf(c)) << 8) | mul(blueOf(c));
}

Image Image::fromColors(const Color* colors, int w, int h) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (size_t i = 0; i < px.size(); ++i) px[i] = premultiply(colors[i]);
    return fromPixels(px.data(), w, h, size_t(w) * 4);
}

} // namespace gfx
