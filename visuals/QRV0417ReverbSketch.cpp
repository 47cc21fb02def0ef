#include "QRV0417ReverbSketch.h"

#include "vector/vQRV_PlatformWrappers.h"

#include <gfx/Canvas.h>
#include <gfx/Path.h>
#include <gfx/Shading.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace
{
// Early reflections of the four modes, as shares of the display's height; each mode's last bar is wider.
constexpr float heightsA[] = {1.0f};
constexpr float heightsB[] = {0.368607461f, 0.549636662f, 0.412919432f, 0.412071884f, 0.348069042f, 0.253380805f,
                              0.57173866f,  0.627429247f, 0.53682375f,  0.613046765f, 0.363918006f, 0.339250773f,
                              0.301571041f, 0.554395318f, 0.59552592f,  0.896752417f, 0.664371669f, 0.447558641f,
                              0.277617127f, 0.484171957f, 0.752956748f, 0.619608164f, 1.0f};
constexpr float heightsC[] = {0.0897500739f, 0.133674532f, 0.198475733f, 0.294173747f, 0.303054452f, 0.448707759f,
                              0.34528318f,   0.498234659f, 0.458780527f, 0.69957608f,  0.468671858f, 0.718859792f,
                              0.5715819f,    0.681938112f, 0.655937195f, 1.0f};
constexpr float heightsD[] = {0.0915108845f, 0.136297107f, 0.202178925f, 0.301377565f, 0.31012699f, 0.45973435f,
                              0.316918045f,  0.448616534f, 0.461900741f, 0.688034236f, 0.461989969f, 0.420754761f,
                              0.731695831f,  0.460950941f, 0.664896429f, 0.722034216f, 1.0f};
constexpr std::span<const float> reflections[] = {heightsA, heightsB, heightsC, heightsD};

constexpr float gridFractions[] = {0.125f, 0.25f, 0.375f, 0.0f, 0.5f, 0.7688796f, 0.9176131f, 1.0f};
constexpr float axisStepMs = 0.01f;
constexpr float axisEndMs = 4000.0f;

std::span<const float> reflectionsOf(int mode)
{
    // Before the visual state has set a mode the first one stands in.
    return reflections[std::clamp(mode, 0, 3)];
}

gfx::Color4f sectionColour(const KDSectionDefinition& section, float alpha)
{
    return {section.colour.red, section.colour.green, section.colour.blue, alpha};
}

// The display shows inside the window's rounded well, which sits half a unit inside the section: the tail, the
// bars and the band would otherwise stand square over the well's corners and edges.
void clipToWell(gfx::Canvas& canvas, float w, float h)
{
    constexpr float inset = 0.5f;
    constexpr float radius = 5.0f;
    canvas.clipRoundRect({gfx::Rect::ofXYWH(inset, inset, w - 2.0f * inset, h - 2.0f * inset), radius, radius},
                         gfx::ClipOp::intersect, true);
}
} // namespace

QRV0417ReverbSketch::QRV0417ReverbSketch(int sectionId, float rate)
    : QRVSketch(sectionId, false), history(historyPoints), sampleRate(rate), historyPixels(historyPoints)
{
    history.clear();
    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { drawEnvelope(canvas); });
    setLayerDrawFunction(1, [this](gfx::Canvas* canvas) { drawGateHistory(canvas); });
    // The envelope is drawn once, then only when the visual state marks it.
    layers[0].state = 1;

    makeWarpImage();
    const float w = section->bounds.width;
    const float h = section->bounds.height;
    for (std::size_t i = 0; i < gridLines.size(); ++i)
        gridLines[i] = {gfx::Point {gridFractions[i] * w, 0.0f}, gfx::Point {gridFractions[i] * w, h}};
}

float QRV0417ReverbSketch::timeWarp(float t)
{
    if (t < 1000.0f)
        return 0.5f * t / 1000.0f;
    const float v = (t - 1000.0f) / 3000.0f;
    if (t < 4000.0f)
    {
        const float p = std::pow(v, 0.33333334f);
        return (0.5f * v + 0.5f) * p + (1.0f - p) * (v * 3.0f * 0.5f + 0.5f);
    }
    return (v - 1.0f) * 0.5f / 3.0f + 1.0f;
}

unsigned QRV0417ReverbSketch::samplesPerPoint(float rate)
{
    const float samples = std::floor(rate * 0.008333334f);
    return samples >= 1.0f ? static_cast<unsigned>(samples) : 1u;
}

void QRV0417ReverbSketch::makeWarpImage()
{
    const float w = section->bounds.width;
    const int columns = static_cast<int>(w);
    if (columns < 1)
        return;
    std::vector<gfx::Color> pixels(static_cast<std::size_t>(columns), 0u);
    auto column = [w](float t) { return static_cast<int>(timeWarp(t) * w); };

    // Each column takes the earliest time on a 0.01 ms grid (summed in single precision) that falls into
    // it. Walking the grid one step at a time costs 400,000 warps; since the warp rises, a run of steps
    // whose end is still left of the column cannot reach it and is passed over whole. The times reached are
    // the same sums as step by step.
    constexpr int run = 64;
    int i = 0;
    float t = 0.0f;
    while (i < columns && t <= axisEndMs)
    {
        float ahead = t;
        for (int k = 0; k < run; ++k)
            ahead += axisStepMs;
        if (ahead <= axisEndMs && column(ahead) < i)
        {
            t = ahead;
            continue;
        }
        for (int k = 0; k < run && i < columns && t <= axisEndMs; ++k)
        {
            if (column(t) == i)
                pixels[static_cast<std::size_t>(i++)] = gfx::Color4f {t / axisEndMs, 0.0f, 0.0f, 1.0f}.toColor();
            t += axisStepMs;
        }
    }
    warpImage = gfx::Image::fromColors(pixels.data(), columns, 1);
}

void QRV0417ReverbSketch::reset()
{
    history.clear();
    historyMoved = true;
    steadyValue = 0.0f;
    steadyPoints = historyPoints;
}

void QRV0417ReverbSketch::notePoint(float point)
{
    const bool same = std::memcmp(&point, &steadyValue, sizeof point) == 0;
    if (!(same && steadyPoints >= historyPoints))
        historyMoved = true;
    if (same)
        steadyPoints = std::min(steadyPoints + 1, historyPoints);
    else
    {
        steadyValue = point;
        steadyPoints = 1;
    }
}

unsigned QRV0417ReverbSketch::onGateHistory(const MeterData& data)
{
    const auto& record = dynamic_cast<const SharedMeterTypes::DataArray<float>&>(data);
    const unsigned n = std::min(record.count, record.capacity);
    if (n == 0)
        return 0;
    const unsigned perPoint = samplesPerPoint(sampleRate);
    const unsigned chunk = std::min(n, perPoint);
    const unsigned chunks = std::max(n / chunk, 1u);
    for (unsigned c = 0; c < chunks; ++c)
    {
        float peak = 0.0f;
        vQRV_maxMag(record.data.get() + c * chunk, &peak, chunk);
        peakAccumulator = std::max(peak, peakAccumulator);
        samplesSincePoint += chunk;
        if (samplesSincePoint >= perPoint)
        {
            const float point = peakAccumulator * peakAccumulator;
            history.push(&point);
            notePoint(point);
            peakAccumulator = 0.0f;
            samplesSincePoint = 0;
        }
    }
    return n;
}

void QRV0417ReverbSketch::drawEnvelope(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const float w = section->bounds.width;
    const float h = section->bounds.height;
    auto at = [w](float ms) { return timeWarp(ms) * w; };
    const int saved = canvas->save();
    clipToWell(*canvas, w, h);

    gfx::Paint grid;
    grid.antiAlias = true;
    grid.stroke(0.5f);
    // Opaque light greys sit quietly on the light panel but glare on the dark one, where the lines are
    // drawn as faint light instead, the quarter seconds fainter than the seconds as in the light style.
    const gfx::Color4f fine = dark ? gfx::Color4f {1.0f, 1.0f, 1.0f, 0.1f} : gfx::Color4f {0.85f, 0.85f, 0.85f, 1.0f};
    const gfx::Color4f coarse = dark ? gfx::Color4f {1.0f, 1.0f, 1.0f, 0.2f} : gfx::Color4f {0.7f, 0.7f, 0.7f, 1.0f};
    for (std::size_t i = 0; i < gridLines.size(); ++i)
    {
        grid.color = i < 3 ? fine : coarse;
        canvas->drawLine(gridLines[i][0].x, gridLines[i][0].y, gridLines[i][1].x, gridLines[i][1].y, grid);
    }

    const auto heights = reflectionsOf(reverbMode);
    const auto n = static_cast<int>(heights.size());
    gfx::Paint bar;
    bar.antiAlias = true;
    bar.color = sectionColour(*section, 1.0f);
    for (int k = 0; k < n; ++k)
    {
        const float width = k == n - 1 ? 18.0f : 8.0f;
        const float start = 10.0f * static_cast<float>(k) + predelayShownMs + 20.0f;
        const float top = h * (1.0f - 0.95f * heights[static_cast<std::size_t>(k)]);
        canvas->drawRect({at(start), top, at(start + width), h}, bar);
    }

    const float x0 = at(10.0f * static_cast<float>(n - 1) + predelayShownMs + 38.0f);
    const float y0 = h * (1.0f - 0.95f * heights.back());
    const float x1 = at(decaySeconds * 1000.0f + predelayShownMs);
    gfx::Path tail;
    tail.moveTo(x0, h).lineTo(x0, y0).lineTo(x1, h).close();
    gfx::Paint fill;
    fill.antiAlias = true;
    fill.shading = gfx::Shading::linearGradient({x0, y0}, {x1, h}, sectionColour(*section, 0.65f),
                                                gfx::Color4f {0.55f, 0.34f, 0.63f, 0.65f});
    canvas->drawPath(tail, fill);
    canvas->restoreToCount(saved);
}

void QRV0417ReverbSketch::drawGateHistory(gfx::Canvas* canvas)
{
    if (!gateOn || canvas == nullptr)
        return;
    const float w = section->bounds.width;
    const float h = section->bounds.height;

    const float* values = historyInOrder();
    for (unsigned i = 0; i < historyPoints; ++i)
    {
        const float v = values[i];
        const float g = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        const auto level = static_cast<std::uint32_t>(std::lround(g * 255.0f));
        historyPixels[historyPoints - 1 - i] = 0xFF000000u | level << 16 | level << 8 | level;
    }
    historyImage = gfx::Image::fromPixels(historyPixels.data(), static_cast<int>(historyPoints), 1, historyPoints * 4);

    const float c = dark ? 0.9f : 0.0f;
    const gfx::Color4f inColor {c, c, c, 0.4f};
    const gfx::Point posScale {static_cast<float>(historyPoints), w};
    // Per pixel: the time before now that the column shows, then the history at that time; the gain is the
    // band's opacity.
    gfx::Paint band;
    band.antiAlias = true;
    band.color = {0.9f, 0.9f, 0.9f, 0.4f};
    band.shading = gfx::Shading::function(
        [image = historyImage, warp = warpImage, posScale, inColor](float x, float y) {
            const auto position = warp.sample(x, y, gfx::Sampling::bilinear);
            const float g = image.sample(position.r * posScale.x, position.g * posScale.x, gfx::Sampling::bilinear).r;
            return gfx::Color4f {inColor.r * g, inColor.g * g, inColor.b * g, g};
        },
        true);
    const int saved = canvas->save();
    clipToWell(*canvas, w, h);
    canvas->drawRect(gfx::Rect::ofXYWH(0.0f, h - bandHeight, w, bandHeight), band);
    canvas->restoreToCount(saved);
}
