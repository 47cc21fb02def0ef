#pragma once

#include "gfx/Image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class Canvas;

// A raster target: width × height premultiplied 32-bit words 0xAARRGGBB in native byte order, rows
// width × 4 bytes apart. On little-endian machines the bytes are B, G, R, A: the layout of the framework's
// ARGB images, and of a texture uploaded as GL_BGRA / GL_UNSIGNED_BYTE.
class Surface {
public:
    // Draws into caller memory, which must outlive the surface. Null for a size below 1 or a row stride
    // other than width × 4.
    static std::unique_ptr<Surface> wrap(void* pixels, int width, int height, size_t rowBytes);
    // Owns its pixels, cleared to 0.
    static std::unique_ptr<Surface> make(int width, int height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Canvas& canvas() { return *canvas_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* pixels() { return pixels_; }
    // The stored word at (x, y), after every pending drawing.
    uint32_t pixel(int x, int y) const;
    uint8_t alphaAt(int x, int y) const { return uint8_t(pixel(x, y) >> 24); }
    Image snapshot() const;
    // Call after writing the pixels other than through the canvas.
    void notifyPixelsChanged();

    cairo_surface_t* nativeHandle() const { return surface_; }

private:
    Surface(void* pixels, int width, int height, std::vector<uint32_t> own);

    std::vector<uint32_t> own_;
    uint32_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    cairo_surface_t* surface_ = nullptr;
    std::unique_ptr<Canvas> canvas_;
};

} // namespace gfx
