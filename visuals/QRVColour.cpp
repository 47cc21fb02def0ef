/*
 * Converts colours between RGB and hue, saturation and lightness. The two conversions mirror each
 * other, and withLightness runs one after the other, swapping lightness and alpha in between. No
 * state is shared.
 */
#include "QRVColour.h"

#include <algorithm>
#include <cmath>

QRVHSL toHSL(const gfx::Color4f& c)
{
    const float maxC = std::max({c.r, c.g, c.b});
    const float minC = std::min({c.r, c.g, c.b});
    const float chroma = maxC - minC;
    QRVHSL hsl;
    hsl.lightness = (maxC + minC) / 2.0f;
    hsl.alpha = c.a;
    // A grey has no chroma to divide by, so it keeps hue 0 and saturation 0.
    if (chroma != 0.0f)
    {
        float sector = 0.0f;
        if (maxC == c.r)
            sector = std::fmod((c.g - c.b) / chroma, 6.0f);
        else if (maxC == c.g)
            sector = (c.b - c.r) / chroma + 2.0f;
        else
            sector = (c.r - c.g) / chroma + 4.0f;
        hsl.hue = 60.0f * sector;
        // fmod keeps the sign of its dividend, so reds with more blue than green come out
        // negative: (1, 0, 0.5) gives sector -0.5, hue -30, wrapped to 330.
        if (hsl.hue < 0.0f)
            hsl.hue += 360.0f;
        hsl.saturation = chroma / (1.0f - std::fabs(2.0f * hsl.lightness - 1.0f));
    }
    return hsl;
}

gfx::Color4f fromHSL(const QRVHSL& hsl)
{
    const float h = hsl.hue;
    const float chroma = (1.0f - std::fabs(2.0f * hsl.lightness - 1.0f)) * hsl.saturation;
    // The middle channel ramps up and down across neighbouring sectors: hue 330 gives 5.5,
    // remainder 1.5, so x is half the chroma.
    const float x = chroma * (1.0f - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1.0f));
    const float m = hsl.lightness - chroma / 2.0f;
    // (r, g, b) before the lightness offset, per 60-degree sector of the hue circle.
    const float sectors[6][3] = {{chroma, x, 0}, {x, chroma, 0}, {0, chroma, x},
                                 {0, x, chroma}, {x, 0, chroma}, {chroma, 0, x}};
    const float* rgb = nullptr;
    if (h >= 0.0f && h < 360.0f)
        rgb = sectors[std::min(static_cast<int>(h / 60.0f), 5)];
    else if (h == 360.0f)
        rgb = sectors[0];
    if (rgb != nullptr)
        return {rgb[0] + m, rgb[1] + m, rgb[2] + m, hsl.alpha};
    // Any other hue (NaN, out of range) leaves the grey of the lightness.
    return {m, m, m, hsl.alpha};
}

gfx::Color4f withLightness(const gfx::Color4f& colour, float lightness, float alpha)
{
    auto hsl = toHSL(colour);
    hsl.lightness = lightness;
    hsl.alpha = alpha;
    return fromHSL(hsl);
}
