/*
 * Reads drawing layers from the shared JSON document, stacks them on a canvas as the window's
 * background, and writes a surface to disk as a PNG built by hand with zlib. Theme 1 selects the
 * dark variant and any other number the default one. The PNG writer exists only when
 * ORV_CONTROLS_PICTURES_DIR is defined, which also names its output folder.
 */
#pragma once

// What the picture tests share: our artwork under the widgets, and PNG files for people to look at.

#include "KDDrawingData.h"
#include "KDDrawingJSON.h"

#include <gfx/Canvas.h>
#include <gfx/Surface.h>
#include <juce_core/juce_core.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace picturetest
{
inline const char* variantOf(int theme)
{
    return theme == 1 ? "dark" : "default";
}

inline KDDrawingLayer readArtwork(std::initializer_list<std::string_view> keys, int theme)
{
    // The note controls share their places with the time controls, which show by default.
    static const std::set<unsigned> hidden {3, 14};
    const auto document = KDDrawingJSON::getInstance()->document();
    return KDDrawingData::fromJSON(KDDrawingData::find(*document, keys), variantOf(theme), hidden);
}

// The window's own artwork, as the layout components draw it under the controls.
inline void drawWindowArtwork(gfx::Canvas& canvas, int theme)
{
    // Later layers cover earlier ones, so both backgrounds go down before the labels.
    readArtwork({"bg-adv"}, theme).draw(canvas);
    readArtwork({"bg"}, theme).draw(canvas);
    readArtwork({"clump-labels", "en"}, theme).draw(canvas);
    readArtwork({"clump-labels-adv", "en"}, theme).draw(canvas);
}

#ifdef ORV_CONTROLS_PICTURES_DIR
// PNG, quickly: the sheets are large and looked at, not archived, so the fastest deflate will do.
inline bool writePng(const gfx::Surface& surface, const std::string& name)
{
    const int w = surface.width(), h = surface.height();
    std::vector<unsigned char> raw;
    // Each row takes one byte more than its pixels, for PNG's filter type: 4 x 4 pixels need 4 *
    // (4 * 4 + 1) = 68 bytes.
    raw.reserve(static_cast<std::size_t>(w * 4 + 1) * static_cast<std::size_t>(h));
    (void) surface.pixel(0, 0); // finishes the pending drawing
    const std::uint32_t* words = const_cast<gfx::Surface&>(surface).pixels();
    for (int y = 0; y < h; ++y)
    {
        // Filter type 0: the row is stored as it is.
        raw.push_back(0);
        for (int x = 0; x < w; ++x)
        {
            // Premultiplied ARGB to straight RGBA.
            const std::uint32_t word = words[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            const unsigned a = word >> 24;
            // Divides the alpha back out, rounded to nearest: 64 at alpha 128 gives (64 * 255 +
            // 64) / 128 = 128. Alpha 0 is answered first to avoid dividing by zero, and the cap
            // holds channels that exceed their alpha.
            const auto straight = [a](unsigned v) { return static_cast<unsigned char>(a == 0 ? 0 : std::min(255u, (v * 255u + a / 2) / a)); };
            raw.push_back(straight((word >> 16) & 0xFF));
            raw.push_back(straight((word >> 8) & 0xFF));
            raw.push_back(straight(word & 0xFF));
            raw.push_back(static_cast<unsigned char>(a));
        }
    }
    // The bound covers the worst case, so compress2 has room. It overwrites packedSize with the
    // real length, to which the buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    const auto bigEndian = [&png](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    // The length counts the data alone, but the checksum covers the four type bytes too, so start
    // is taken after the length and before the type.
    const auto chunk = [&](const char* type, const unsigned char* data, std::size_t size) {
        bigEndian(static_cast<std::uint32_t>(size));
        const auto start = png.size();
        png.append(type, 4);
        png.append(reinterpret_cast<const char*>(data), size);
        bigEndian(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + start), static_cast<uInt>(size + 4))));
    };
    // Width and height are big-endian, then come 8 bits per channel, colour type 6 (RGBA), and
    // zeros for compression, filter and interlace methods.
    const unsigned char header[13] = {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                      static_cast<unsigned char>(w >> 8),  static_cast<unsigned char>(w),
                                      static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                                      static_cast<unsigned char>(h >> 8),  static_cast<unsigned char>(h),
                                      8, 6, 0, 0, 0};
    chunk("IHDR", header, sizeof(header));
    chunk("IDAT", packed.data(), packed.size());
    chunk("IEND", nullptr, 0);

    // A folder that could not be created shows up as a failed write, and so as false.
    const juce::File folder(ORV_CONTROLS_PICTURES_DIR);
    folder.createDirectory();
    return folder.getChildFile(name + ".png").replaceWithData(png.data(), png.size());
}
#endif

} // namespace picturetest
