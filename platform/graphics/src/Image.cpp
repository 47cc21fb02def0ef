/*
 * Copies 32-bit pixels with alpha in the top byte into a shared, tightly packed buffer and reads
 * them back as float colours, either the nearest pixel or a bilinear mix. fromColors premultiplies
 * its input and then goes through fromPixels.
 */
#include "gfx/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx {

// A null pointer or a size below 1 gives an empty image. rowBytes may exceed w * 4; the padding is
// dropped.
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

// Adding 127 rounds to the nearest value: v = 1 with a = 128 gives 255 / 255 = 1 instead of 0.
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

Color4f Image::sample(float x, float y, Sampling sampling) const {
    if (isEmpty()) return {};
    auto texel = [&](int i, int j) {
        i = std::clamp(i, 0, width_ - 1);
        j = std::clamp(j, 0, height_ - 1);
        const uint32_t p = pixel(i, j);
        return Color4f{float((p >> 16) & 0xFF) / 255.0f, float((p >> 8) & 0xFF) / 255.0f, float(p & 0xFF) / 255.0f,
                       float(p >> 24) / 255.0f};
    };
    if (sampling == Sampling::nearest) return texel(int(std::floor(x)), int(std::floor(y)));
    // Pixel centres sit at half-integers; beyond the edge the edge pixels repeat.
    const float fx = x - 0.5f, fy = y - 0.5f;
    const float x0 = std::floor(fx), y0 = std::floor(fy);
    const float tx = fx - x0, ty = fy - y0;
    // x = 2.0 gives fx = 1.5, an even mix of columns 1 and 2. x = 0.2 gives i = -1, which texel
    // clamps to 0, so both sides read the edge pixel.
    const int i = int(x0), j = int(y0);
    const Color4f a = texel(i, j), b = texel(i + 1, j), c = texel(i, j + 1), d = texel(i + 1, j + 1);
    auto mix = [](float p, float q, float r, float s, float u, float v) {
        return (p * (1 - u) + q * u) * (1 - v) + (r * (1 - u) + s * u) * v;
    };
    return {mix(a.r, b.r, c.r, d.r, tx, ty), mix(a.g, b.g, c.g, d.g, tx, ty), mix(a.b, b.b, c.b, d.b, tx, ty),
            mix(a.a, b.a, c.a, d.a, tx, ty)};
}

} // namespace gfx
