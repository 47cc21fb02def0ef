#pragma once

#include "gfx/Color.h"
#include "gfx/Sampling.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gfx {

// An immutable pixel block, premultiplied 32-bit words in the surfaces' order (0xAARRGGBB in native byte
// order). Copies share the pixels.
class Image {
public:
    Image() = default;
    // Copies w × h words from rows rowBytes apart.
    static Image fromPixels(const void* pixels, int w, int h, size_t rowBytes);
    // From unpremultiplied ARGB colours, one per pixel.
    static Image fromColors(const Color* colors, int w, int h);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ <= 0 || height_ <= 0; }
    const uint32_t* pixels() const { return pixels_ ? pixels_->data() : nullptr; }
    uint32_t pixel(int x, int y) const { return (*pixels_)[size_t(y) * size_t(width_) + size_t(x)]; }
    // The premultiplied colour at a point in pixel units (pixel centres at half-integers), edge pixels
    // repeated outside: what a pixel function reads from an image, as a shader samples a texture.
    Color4f sample(float x, float y, Sampling sampling) const;

private:
    std::shared_ptr<const std::vector<uint32_t>> pixels_;
    int width_ = 0;
    int height_ = 0;
};

// Premultiplies an unpremultiplied colour into a surface word.
uint32_t premultiply(Color c);

} // namespace gfx
