#include "QRVLevelIndicator.h"

#include "QRVChecked.h"
#include "QRVColour.h"
#include "QRVParameterDescriptor.h"
#include "ValueCurves.h"
#include "vector/vQRV_PlatformWrappers.h"

#include <gfx/Effects.h>
#include <gfx/Path.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float mostNegative = -3.4028235e38f;
constexpr float mostPositive = 3.4028235e38f;
// Smaller changes are invisible at any scale the editor offers.
constexpr float indicatorDrawnTolerance = 1.0e-4f;

float clampedPosition(unsigned parameter, float value)
{
    const float p = valueToNormalised(parameter, value);
    return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
}
} // namespace

QRVLevelIndicator::QRVLevelIndicator(int sectionId, const KDSketchAudioParams& audio, float reset)
    : QRVSketch(sectionId, false), audioParams(audio), resetValue(reset)
{
    // Room for the one entry above the limit before it is trimmed: no allocation on the render thread later.
    history.reserve(historyLength + 1);
    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { draw(canvas); });
    layers[0].meteringDependent = true;
    QRVLevelIndicator::reset();
}

unsigned QRVLevelIndicator::parameterIndex() const
{
    QRVChecked<int> parameter;
    if (section->hasMeterParameter)
        parameter = section->meterParameter;
    return static_cast<unsigned>(parameter.get());
}

float QRVLevelIndicator::windowStart() const
{
    return mode == 2 ? mostPositive : mostNegative;
}

void QRVLevelIndicator::reset()
{
    const auto parameter = parameterIndex();
    accumulator = windowStart();
    windowSeconds = 0.0;
    shownValue = resetValue;
    targetPosition = position = clampedPosition(parameter, resetValue);
    visible = 1.0f;
    opacity = 0.0f;
}

void QRVLevelIndicator::onMeterData(const MeterData& data)
{
    const auto& record = dynamic_cast<const SharedMeterTypes::DataArray<float>&>(data);
    const auto parameter = parameterIndex();
    // A record without its block length says nothing about time: it is left out.
    if (record.count < 2 || record.capacity < 2)
        return;
    const float value = record.data[0];
    const float samples = record.data[1];
    if (std::isinf(value))
    {
        valid = 0.0f;
        return;
    }

    const float seconds = static_cast<float>(static_cast<unsigned>(samples)) / static_cast<float>(audioParams.dspSampleRate);
    valid = 1.0f;
    windowSeconds += seconds;
    if (mode == 0)
    {
        accumulator = std::max(accumulator, value);
    }
    else if (mode == 1)
    {
        // A time-weighted mean: the new value counts by the share of the window it covers. An empty window
        // (a zero-length first block) takes the value as it is rather than 0/0.
        const float share = windowSeconds > 0.0 ? static_cast<float>(seconds / windowSeconds) : 1.0f;
        accumulator = (accumulator - value) * (1.0f - share) + value;
    }
    else
    {
        accumulator = std::min(accumulator, value);
    }
    if (windowSeconds < windowLength)
        return;

    history.push_back(accumulator);
    accumulator = windowStart();
    windowSeconds = 0.0;
    if (history.size() > historyLength)
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(historyLength));

    const auto n = static_cast<unsigned>(history.size());
    if (mode == 0)
        vQRV_max(history.data(), &shownValue, n);
    else if (mode == 1)
        vQRV_mean(history.data(), &shownValue, n);
    else
        vQRV_min(history.data(), &shownValue, n);

    const auto step = stepForValue(parameterDescriptors[parameter], QRVGranularity::fine, shownValue);
    const auto numerator = static_cast<float>(step.numerator);
    const auto denominator = static_cast<float>(step.denominator);
    // std::round rounds halves away from zero: -2.5 shows as -3.
    shownValue = std::round(shownValue * denominator / numerator) * numerator / denominator;
    targetPosition = clampedPosition(parameter, shownValue);
}

void QRVLevelIndicator::tick(float dt)
{
    position = (position - targetPosition) * std::exp(-1000.0f / smoothingMs * dt) + targetPosition;
    float goal = enabled ? visible * (dimmed ? 0.25f : 1.0f) : 0.0f;
    // Until it has been drawn the marker appears at once; afterwards it fades with a 250 ms time constant.
    if (hasDrawn)
        goal = goal + (opacity - goal) * std::exp(-4.0f * dt);
    opacity = goal * valid;
    if (!layers.empty() && changedSinceDrawn())
        layers[0].state = std::max(layers[0].state, 1);
}

QRVLevelIndicator::Drawn QRVLevelIndicator::drawnState() const
{
    return {position, opacity, markerSize, markerColour, markerSide, vertical, dark};
}

bool QRVLevelIndicator::changedSinceDrawn() const
{
    if (!hasDrawn)
        return true;
    auto now = drawnState();
    // Below the drawing threshold the marker is not drawn at all, so a fade that goes on there changes nothing.
    if (now.opacity < 0.001f && lastDrawn.opacity < 0.001f)
        return false;
    auto near = [](float a, float b) { return a == b || std::fabs(a - b) < indicatorDrawnTolerance; };
    if (!near(now.position, lastDrawn.position) || !near(now.opacity, lastDrawn.opacity))
        return true;
    now.position = lastDrawn.position;
    now.opacity = lastDrawn.opacity;
    return !(now == lastDrawn);
}

void QRVLevelIndicator::draw(gfx::Canvas* canvas)
{
    hasDrawn = true;
    lastDrawn = drawnState();
    const auto& definition = parameterDefinitions.at(parameterIndex());
    if (canvas == nullptr || opacity < 0.001f)
        return;

    const float x = definition.bounds.x - section->bounds.x + definition.activeArea.x;
    const float y = definition.bounds.y - section->bounds.y + definition.activeArea.y;
    const float w = definition.activeArea.width;
    const float h = definition.activeArea.height;
    const float s = markerSize;
    const float k = 0.70710677f;

    // Three points of an open path: the tip points into the track from the edge the marker sits on.
    std::array<gfx::Point, 3> points;
    if (vertical)
    {
        const float py = y + h * (1.0f - position);
        if (markerSide != 0)
            points = {{{0.0f, py - s * k}, {s, py}, {0.0f, py + s * k}}};
        else
            points = {{{x + w, py - s * k}, {x + w - s, py}, {x + w, py + s * k}}};
    }
    else
    {
        const float px = x + w * position;
        if (markerSide == 3)
            points = {{{px - s * k, 0.0f}, {px, s}, {px + s * k, 0.0f}}};
        else
            points = {{{px - s * k, y + h}, {px, y + h - s}, {px + s * k, y + h}}};
    }
    gfx::Path marker;
    marker.addPolyline(points, false);

    const auto saved = canvas->saveCount();
    if (opacity != 1.0f)
        canvas->saveLayer(opacity);

    gfx::Paint shadow;
    shadow.antiAlias = true;
    shadow.color = {0.0f, 0.0f, 0.0f, 0x2b / 255.0f};
    shadow.stroke(0.5f);
    shadow.blur = gfx::Blur {gfx::blurSigmaForRadius(0.5f), true};
    canvas->drawPath(marker, shadow);

    gfx::Paint fill;
    fill.antiAlias = true;
    // A marker meant for a light panel (a faint black) would vanish on a dark one: the dark style mirrors
    // its lightness, black to white, and keeps its hue, saturation and alpha.
    fill.color = dark ? withLightness(markerColour, 1.0f - toHSL(markerColour).lightness, markerColour.a) : markerColour;
    canvas->drawPath(marker, fill);

    canvas->restoreToCount(saved);
}
