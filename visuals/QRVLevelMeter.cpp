#include "QRVLevelMeter.h"

#include "QRVColour.h"
#include "ValueCurves.h"
#include "vector/vQRV_PlatformWrappers.h"

#include <gfx/Path.h>

#include <algorithm>
#include <cmath>

namespace
{
gfx::Color4f rgba(const KDColour& c, float alpha)
{
    return {c.red, c.green, c.blue, alpha};
}

// Changes smaller than this are invisible at any scale the editor offers (well under a tenth of a pixel on
// the longest track, and under a tenth of an 8-bit colour step), so they never cost a repaint.
constexpr float drawnTolerance = 1.0e-4f;

bool near(float a, float b)
{
    return a == b || std::fabs(a - b) < drawnTolerance;
}
} // namespace

QRVLevelMeter::QRVLevelMeter(int sectionId, ColorPreset preset) : QRVSketch(sectionId, false)
{
    if (section->hasMeterParameter)
    {
        const auto& definition = parameterDefinitions.at(static_cast<std::size_t>(section->meterParameter));
        minimum = definition.minValue;
        maximum = definition.maxValue;
    }
    target = minimum;
    level = minimum;

    const gfx::Color4f none {0.0f, 0.0f, 0.0f, 0.0f};
    switch (preset)
    {
    case ColorPreset::neutral:
        lowColour = highColour = {0.0f, 0.0f, 0.0f, 0.5f};
        overColour = {1.0f, 0.0f, 0.0f, 0.5f};
        darkLowColour = darkHighColour = {1.0f, 1.0f, 1.0f, 0.5f};
        darkOverColour = {1.0f, 0.5f, 0.5f, 0.6f};
        break;
    case ColorPreset::parameter:
    {
        const auto& definition = parameterDefinition();
        const auto light = rgba(definition.colour, 1.0f);
        const auto darkBase = rgba(definition.darkColour, 1.0f);
        // Darkened for a light background, lightened for a dark one, hue kept.
        lowColour = highColour = withLightness(light, std::min(0.3f, toHSL(light).lightness / 2.0f), 0.5f);
        overColour = {1.0f, 0.0f, 0.0f, 0.5f};
        darkLowColour = darkHighColour = withLightness(darkBase, std::max(0.3f, toHSL(darkBase).lightness), 0.5f);
        darkOverColour = {1.0f, 0.5f, 0.5f, 0.6f};
        break;
    }
    case ColorPreset::section:
        lowColour = {105.0f / 255.0f, 105.0f / 255.0f, 105.0f / 255.0f, 0.25f};
        highColour = overColour = rgba(section->colour, 0.5f);
        darkLowColour = {1.0f, 1.0f, 1.0f, 0.2f};
        darkHighColour = darkOverColour = rgba(section->darkColour, 0.75f);
        overIndicator = false;
        break;
    default:
        lowColour = highColour = overColour = none;
        darkLowColour = darkHighColour = darkOverColour = none;
        break;
    }

    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { draw(canvas); });
}

const KDParameterDefinition& QRVLevelMeter::parameterDefinition() const
{
    return parameterDefinitions.at(static_cast<std::size_t>(section->meterParameter));
}

void QRVLevelMeter::setTarget(float value)
{
    if (decibels)
        value = std::log(value) * 8.685889f;
    // Silence (minus infinity in decibels) and a NaN rest at the bottom of the range.
    if (std::isnan(value))
        value = minimum;
    target = std::max(minimum, std::min(value, maximum));
}

unsigned QRVLevelMeter::onPoint(const MeterData& data)
{
    const auto& point = dynamic_cast<const SharedMeterTypes::DataPoint<float>&>(data);
    setTarget(point.value);
    return 1;
}

unsigned QRVLevelMeter::onArray(const MeterData& data)
{
    const auto& array = dynamic_cast<const SharedMeterTypes::DataArray<float>&>(data);
    const unsigned n = std::min(array.count, array.capacity);
    float peak = 0.0f;
    if (n > 0)
        vQRV_maxMag(array.data.get(), &peak, n);
    setTarget(peak);
    return array.count;
}

unsigned QRVLevelMeter::onAudioBuffer(const MeterData& data)
{
    const auto& meter = dynamic_cast<const SharedMeterTypes::QRVAudioBufferMeter<float>&>(data);
    const unsigned n = std::min(meter.count, meter.buffer.numSamples);
    float peak = 0.0f;
    for (unsigned channel = 0; channel < meter.buffer.numChannels && n > 0; ++channel)
    {
        float channelPeak = 0.0f;
        vQRV_maxMag(meter.buffer.channels[channel], &channelPeak, n);
        // NaN must win, as it would in one search over every sample: it then rests the meter at its minimum.
        if (std::isnan(channelPeak) || channelPeak > peak)
            peak = channelPeak;
    }
    setTarget(peak);
    return meter.count;
}

void QRVLevelMeter::tick(float dt)
{
    if (smoothing)
    {
        const bool attack = inverted == 0 ? target > level : level > target;
        const float timeMs = attack ? attackMs : releaseMs;
        level = (level - target) * std::exp(-1000.0f / timeMs * dt) + target;
        // Over means above 0 dB. A meter of plain values (a share, a detector level) is at or above 0 all the
        // time, so for it the over colour would simply replace its own.
        if (overIndicator && decibels)
        {
            // Rise with a 10 ms time constant, fade with 1 s.
            if (target >= 0.0f)
                over = (over - 1.0f) * std::exp(-100.0f * dt) + 1.0f;
            else
                over = over * std::exp(-dt);
        }
    }
    else
    {
        level = target;
    }

    if (mapping)
        display = mapping(level);
    else if (section->hasMeterParameter && !rawValue)
        display = valueToNormalised(static_cast<unsigned>(section->meterParameter), level);
    else
        display = level;
    if (clampDisplay)
        display = std::isnan(display) ? 0.0f : std::clamp(display, 0.0f, 1.0f);

    if (opacityTarget != opacity)
    {
        float next = (opacity - opacityTarget) * std::exp(-4.0f * dt) + opacityTarget;
        if (std::fabs(next - opacityTarget) <= 0.01f)
            next = opacityTarget;
        opacity = next;
        // Hidden at exactly 0, so an invisible meter costs nothing to draw; shown again as soon as it rises.
        setLayersHidden(opacity == 0.0f);
    }

    // Hidden layers are not composited, so repainting them would be wasted; showing them again forces a
    // repaint anyway.
    if (!layers.empty() && !layers[0].hidden && (!hasDrawn || differs(lastDrawn, drawnState())))
        layers[0].state = std::max(layers[0].state, 1);
}

void QRVLevelMeter::reset()
{
    target = level = inverted != 0 ? maximum : minimum;
}

gfx::Color4f QRVLevelMeter::currentColour() const
{
    const float v = inverted != 0 ? 1.0f - display : display;
    auto colour = dark ? blendColours(blendColours(darkLowColour, darkHighColour, v), darkOverColour, over)
                       : blendColours(blendColours(lowColour, highColour, v), overColour, over);
    colour.a *= opacity;
    return colour;
}

QRVLevelMeter::Drawn QRVLevelMeter::drawnState() const
{
    Drawn d;
    d.display = display;
    d.over = over;
    d.opacity = opacity;
    d.dark = dark;
    d.inverted = inverted;
    d.orientation = orientation;
    d.thickness = thickness;
    d.offsetX = offsetX;
    d.offsetY = offsetY;
    const gfx::Color4f* colours[] = {&lowColour,     &highColour,     &overColour,
                                     &darkLowColour, &darkHighColour, &darkOverColour};
    for (int i = 0; i < 6; ++i)
        d.colours[i] = *colours[i];
    return d;
}

bool QRVLevelMeter::differs(const Drawn& a, const Drawn& b)
{
    if (!near(a.display, b.display) || !near(a.over, b.over) || !near(a.opacity, b.opacity))
        return true;
    if (a.dark != b.dark || a.inverted != b.inverted || a.orientation != b.orientation
        || a.thickness != b.thickness || a.offsetX != b.offsetX || a.offsetY != b.offsetY)
        return true;
    for (int i = 0; i < 4; ++i)
        if (a.extra[i] != b.extra[i])
            return true;
    for (int i = 0; i < 6; ++i)
        if (!(a.colours[i] == b.colours[i]))
            return true;
    return false;
}

void QRVLevelMeter::draw(gfx::Canvas* canvas)
{
    hasDrawn = true;
    noteDrawn();
    if (canvas == nullptr)
        return;

    const float v = inverted != 0 ? 1.0f - display : display;
    gfx::Paint paint;
    paint.color = currentColour();

    const auto& definition = parameterDefinition();
    const float x = definition.bounds.x - section->bounds.x + offsetX + definition.activeArea.x;
    const float top = definition.bounds.y - section->bounds.y - offsetY + definition.activeArea.y;
    const float w = definition.activeArea.width;
    const float h = definition.activeArea.height;
    const float bottom = top + h;
    // The faders whose bar runs beside the track rather than inside it.
    const bool besideTrack = definition.controlStyle == 11;

    if (orientation == 0)
    {
        const float length = std::min(h * v, h);
        if (!(length > 0.0f))
            return;
        const float left = besideTrack ? x : x + (w - thickness) / 2.0f;
        const float y0 = inverted != 0 ? top : bottom - length;
        canvas->drawRect(gfx::Rect::ofXYWH(left, y0, thickness, length), paint);
    }
    else if (orientation == 1)
    {
        const float length = std::min(w * v, w);
        if (!(length > 0.0f))
            return;
        const float y0 = besideTrack ? bottom - thickness : top + (h - thickness) / 2.0f;
        const float x0 = inverted != 0 ? x + w - length : x;
        canvas->drawRect(gfx::Rect::ofXYWH(x0, y0, length, thickness), paint);
    }
    else if (orientation == 2)
    {
        const float sweep = 270.0f * v;
        if (!(sweep > 0.0f))
            return;
        gfx::Path arc;
        const gfx::Rect oval {x + 2.0f, top + 2.0f, x + w - 2.0f, top + h - 2.0f};
        // Clockwise from the lower left, or counter-clockwise from the lower right when inverted.
        if (inverted != 0)
            arc.addArc(oval, 45.0f, -sweep);
        else
            arc.addArc(oval, 135.0f, sweep);
        paint.antiAlias = true;
        paint.stroke(3.0f);
        canvas->drawPath(arc, paint);
    }
}
