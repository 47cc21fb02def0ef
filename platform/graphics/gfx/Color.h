/*
 * Packs 8-bit channels into a 32-bit colour word, takes them out again, and converts that word to
 * and from floating-point channels.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace gfx {

// 0xAARRGGBB, not premultiplied.
using Color = uint32_t;

// The narrowing cast drops the higher channels, so no mask is needed: 0x80FF4020 >> 16 is 0x80FF,
// which becomes red 0xFF.
constexpr uint8_t alphaOf(Color c) { return static_cast<uint8_t>(c >> 24); }
constexpr uint8_t redOf(Color c) { return static_cast<uint8_t>(c >> 16); }
constexpr uint8_t greenOf(Color c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t blueOf(Color c) { return static_cast<uint8_t>(c); }
constexpr Color argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (Color(a) << 24) | (Color(r) << 16) | (Color(g) << 8) | Color(b);
}
constexpr Color withAlpha(Color c, uint8_t a) { return (c & 0x00FFFFFFu) | (Color(a) << 24); }

// Unpremultiplied floating-point colour, channels 0..1.
struct Color4f {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    static Color4f fromColor(Color c) {
        return {redOf(c) / 255.0f, greenOf(c) / 255.0f, blueOf(c) / 255.0f, alphaOf(c) / 255.0f};
    }
    Color toColor() const {
        auto byte = [](float v) {
            // Clamp before the 8-bit cast, which would wrap: 1.2 would scale to 306 and be stored
            // as 50.
            v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            return static_cast<uint8_t>(std::lround(v * 255.0f));
        };
        return argb(byte(a), byte(r), byte(g), byte(b));
    }
    friend bool operator==(const Color4f& x, const Color4f& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
};

} // namespace gfx
