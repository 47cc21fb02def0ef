/*
 * Helpers shared by the text tests: a check that lets a test skip when the system has no Inter
 * fonts, the bounding box of the ink on a surface, and an exact pixel comparison.
 */
#pragma once

#include "gfx/Surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>

namespace texttest
{

inline constexpr const char* systemInterFolder = "/usr/share/fonts/opentype/inter";

inline bool haveInter()
{
    return std::filesystem::exists(std::filesystem::path(systemInterFolder) / "Inter-SemiBold.otf");
}

// Pixels with any ink: left, top, right, bottom (exclusive); all -1 when there is none.
struct Ink
{
    int left = -1, top = -1, right = -1, bottom = -1;
    bool any() const { return right > left; }
};

inline Ink inkOf(const gfx::Surface& s, int threshold = 0)
{
    // Inverted limits let the first inked pixel set all four edges; without ink, right stays below
    // left and the empty Ink is returned.
    Ink ink { INT_MAX, INT_MAX, INT_MIN, INT_MIN };
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.alphaAt(x, y) > threshold)
            {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink.right > ink.left ? ink : Ink {};
}

inline bool samePixels(gfx::Surface& a, gfx::Surface& b)
{
    // The loops run over a's size, so b has to be at least that large.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

} // namespace texttest
