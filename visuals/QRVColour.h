#pragma once

#include <gfx/Color.h>

// Hue, saturation and lightness of a colour, for blends that should travel around the colour wheel rather
// than through grey, and for lightness changes that keep a colour's hue.
struct QRVHSL
{
    float hue = 0.0f;        // degrees, 0 to below 360
    float saturation = 0.0f; // 0..1
    float lightness = 0.0f;  // 0..1
    float alpha = 0.0f;
};

QRVHSL toHSL(const gfx::Color4f& colour);
gfx::Color4f fromHSL(const QRVHSL& hsl);

// The colour with only its lightness replaced and the given alpha.
gfx::Color4f withLightness(const gfx::Color4f& colour, float lightness, float alpha);
