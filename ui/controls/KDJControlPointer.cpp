// The pointer and wheel input every control shares: hover, the shared press handling, modifier clicks, the
// drag state and the wheel and trackpad.
#include "KDJAudioParameter.h"
#include "KDJControlSupport.h"
#include "KDJControl.h"
#include "KDJControlPainter.h"
#include "ValueCurves.h"
#include "ValueSteps.h"

#include <cmath>
#include <limits>

namespace juce
{
namespace
{
using KDJControlSupport::fine;
// Wheel events further apart start a fresh accumulation; a stepped control steps at most this often.
constexpr std::int64_t wheelPauseMs = 150;
// The drag distance in pixels of one unit of wheel delta (a notch of a mouse wheel on X11 is 50/256 of one).
constexpr float wheelPixels = 25.6f;
// The same for a trackpad's smooth deltas.
constexpr float trackpadPixels = 128.0f;
// Controls of this kind move by whole steps only.
constexpr std::int32_t steppedControlKind = 13;
// A tap's source: a click.
constexpr int clickTap = 2;

std::int64_t eventMs(const MouseEvent& event)
{
    return event.eventTime.toMilliseconds();
}

int keyFlags(ModifierKeys modifiers)
{
    return modifiers.withoutMouseButtons().getRawFlags();
}
} // namespace

void KDJControl::mouseEnter(const MouseEvent&)
{
    if (painter->staged.hoverMarkers)
    {
        painter->staged.hovered = true;
        painter->publish();
        painter->startLayer(hoverLayer);
        needsUpdate.store(true);
    }
    tooltipPointerEntered();
}

void KDJControl::mouseExit(const MouseEvent&)
{
    if (painter->staged.hoverMarkers)
    {
        painter->staged.hovered = false;
        painter->publish();
        painter->startLayer(hoverLayer);
        needsUpdate.store(true);
    }
    tooltipPointerExited();
}

void KDJControl::mouseMove(const MouseEvent& event)
{
    tooltipPointerMoved(tooltipsEnabled && isInValueArea(event.position));
}

void KDJControl::mouseDown(const MouseEvent& event)
{
    handleMouseDown(event);
}

void KDJControl::mouseDrag(const MouseEvent&)
{
}

bool KDJControl::handleMouseDown(const MouseEvent& event)
{
    lastMouseDownTime = eventMs(event);
    tooltipPointerExited();

    const bool mayReset = definition.valueKind == kValueContinuous && !options.tapTempoClick;

    // The context menu's click: Ctrl is the command key here, so only the pop-up button asks for it.
    if (event.mods.isPopupMenu())
    {
        auto* parent = getParentComponent();
        if (event.originalComponent == this && parent != nullptr)
            parent->mouseDown(event.getEventRelativeTo(parent));
        return true;
    }

    if (event.getNumberOfClicks() == 2)
    {
        if (keyEntryMode == 1)
        {
            grabKeyboardFocus();
            return true;
        }
        if (mayReset && !midiLearnActive)
        {
            const KDJAudioParameter::ScopedGesture gesture(parameter, mouseSource);
            setParameterValue(valueToNormalised(parameterIndex, tableDefault(parameterIndex)));
            return true;
        }
    }

    // In MIDI learn a click only picks the control, which the editor sees for itself.
    if (midiLearnActive)
        return true;

    if (keyEntryMode == 1)
    {
        auto* focused = Component::getCurrentlyFocusedComponent();
        if (focused != nullptr && !hasKeyboardFocus(true))
            returnFocusToEditor();
    }

    // A drag whose release never came (the control was moved between windows) is not left open.
    if (dragging)
        endDrag();
    if (options.gestureOnDrag)
        openGesture(mouseSource);
    dragging = true;
    dragMoved = false;
    dragModifiers = keyFlags(event.mods);
    scrollAccumulator = {};
    return false;
}

bool KDJControl::handleModifierClick(ModifierKeys modifiers)
{
    const int keys = keyFlags(modifiers);
    constexpr int alt = ModifierKeys::altModifier;
    constexpr int shiftAlt = ModifierKeys::shiftModifier | ModifierKeys::altModifier;

    bool negate = false;
    bool reset = false;
    if (canNegate)
    {
        negate = keys == shiftAlt;
        reset = keys == alt;
    }
    else
    {
        reset = (keys & alt) != 0;
    }
    if (!negate && !reset)
        return false;

    float target = 0.0f;
    if (negate)
    {
        const float v = snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, shownValue.load()));
        target = valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, -v));
    }
    else
    {
        target = valueToNormalised(parameterIndex, tableDefault(parameterIndex));
    }

    if (options.gestureOnDrag && openedGestureCount(mouseSource) > 0)
    {
        setParameterValue(target);
    }
    else
    {
        const KDJAudioParameter::ScopedGesture gesture(parameter, mouseSource);
        setParameterValue(target);
    }
    return true;
}

bool KDJControl::updateDragModifiers(ModifierKeys modifiers, bool moved, Point<float> anchor)
{
    const int keys = keyFlags(modifiers);
    if (!dragging || keys == ModifierKeys::altModifier || !moved)
        return true;

    if (keys != dragModifiers.get())
    {
        dragMoved = true;
        dragModifiers = keys;
        dragAnchor = static_cast<int>(definition.horizontal ? anchor.x : anchor.y);
        dragAnchorValue = shownValue.load();
        return true;
    }
    dragMoved = true;
    return false;
}

float KDJControl::dragAxisLength() const
{
    return definition.horizontal ? definition.activeArea.width : definition.activeArea.height;
}

float KDJControl::setValueFromDrag(int granularity, float startValue, Point<float> delta)
{
    constexpr float nothing = std::numeric_limits<float>::quiet_NaN();
    const float length = dragAxisLength();
    if (!(length > 0.0f) || !std::isfinite(length))
        return nothing;

    const bool inverted = definition.reversed;
    const float start = inverted ? 1.0f - startValue : startValue;
    float v = definition.horizontal ? start + delta.x / length : start - delta.y / length;
    if (!std::isfinite(v))
        return nothing;
    if (!(v > 0.0f))
        v = 0.0f;
    else if (!(v < 1.0f))
        v = 1.0f;
    if (inverted)
        v = 1.0f - v;

    v = quantiseNormalised(parameterIndex, granularity, v);
    if (!std::isfinite(v))
        return nothing;
    setParameterValue(v);
    return v;
}

void KDJControl::mouseUp(const MouseEvent& event)
{
    if (!dragging)
        return;
    if (options.tapTempoClick && options.tapTempo && !event.mouseWasDraggedSinceMouseDown() && !event.mods.isAltDown())
        tapTempo(clickTap, static_cast<double>(lastMouseDownTime));
    endDrag();
}

void KDJControl::endDrag()
{
    dragging = false;
    dragMoved = false;
    scrollAccumulator = {};
    dragAnchor.clear();
    dragAnchorValue.clear();
    dragModifiers.clear();
    if (options.gestureOnDrag && openedGestureCount(mouseSource) > 0)
        closeGesture(mouseSource);
}

void KDJControl::visibilityChanged()
{
    KDJComponent::visibilityChanged();
    // The release may never come, or come much later: the host is not kept waiting for the gesture's end.
    if (!isVisible() && dragging)
        endDrag();
}

void KDJControl::mouseWheelMove(const MouseEvent& event, const MouseWheelDetails& wheel)
{
    if (!scrollEnabled || midiLearnActive)
        return;
    if (!hasKeyboardFocus(false) && getMouseClickGrabsKeyboardFocus())
        grabKeyboardFocus();

    // Gaps are measured between the events' own times, so a burst of duplicates moves nothing twice.
    const std::int64_t time = eventMs(event);
    const std::int64_t gap = time - lastWheelTime;
    if (gap == 0 || dragging)
        return;
    if (gap > wheelPauseMs)
        scrollAccumulator = {};
    lastWheelTime = time;

    float dx = wheel.deltaX;
    float dy = wheel.deltaY;
    if (wheel.isReversed)
        dy = -dy;
    if (options.invertWheel)
        dy = -dy;
    if (wheel.isInertial)
    {
        dx *= 0.5f;
        dy *= 0.5f;
    }
    const int granularity = granularityFromModifiers(event.mods);
    const float scale = granularity == fine ? 0.25f : 1.0f;
    dx *= scale;
    dy *= scale;

    const bool stepped = definition.controlKind == steppedControlKind;
    const float threshold = stepped ? 3.0f : 0.5f;
    float d = 0.0f;
    if (wheel.isSmooth)
    {
        scrollAccumulator[0] += trackpadPixels * dx;
        scrollAccumulator[1] += trackpadPixels * dy;
        d = std::abs(scrollAccumulator[0]) > std::abs(scrollAccumulator[1]) ? scrollAccumulator[0] : scrollAccumulator[1];
        if (std::isfinite(d) && std::abs(d) < threshold)
            return;
    }
    else
    {
        const float rx = wheelPixels * dx;
        const float ry = wheelPixels * dy;
        d = std::abs(rx) > std::abs(ry) ? -rx : ry;
        if (d == 0.0f)
        {
            scrollAccumulator = {};
            return;
        }
    }
    if (!std::isfinite(d))
    {
        scrollAccumulator = {};
        return;
    }
    applyWheel(event, d, wheel.isSmooth, threshold, granularity);
}

void KDJControl::applyWheel(const MouseEvent& event, float d, bool smooth, float threshold, int granularity)
{
    const std::int64_t time = eventMs(event);
    bool applied = false;
    float current = 0.0f;
    {
        const KDJAudioParameter::ScopedGesture gesture(parameter, mouseSource);
        current = parameter->getValueForUI();
        if (definition.controlKind != steppedControlKind)
        {
            // A positive distance raises the value whichever way the control runs.
            const float v = setValueFromDrag(granularity, current, {d, -d});
            if (v == current)
                stepForWheel(d, smooth, threshold, event.mods, time, applied);
            else
                applied = !std::isnan(v);
        }
        else if (!std::isnan(current) && time - lastWheelStepTime > wheelPauseMs)
        {
            stepForWheel(d, smooth, threshold, event.mods, time, applied);
        }
    }

    const bool atEnd = (d > 0.0f && current >= 1.0f) || (d < 0.0f && current <= 0.0f);
    if (applied || !smooth || atEnd)
        scrollAccumulator = {};
}

void KDJControl::stepForWheel(float d, bool smooth, float threshold, ModifierKeys modifiers, std::int64_t time,
                              bool& stepped)
{
    // The move was too small for the value grid: one whole step instead.
    const bool up = smooth ? d >= threshold : d > 0.0f;
    const bool down = smooth ? d <= -threshold : !(d > 0.0f);
    if (up)
        stepUp(modifiers);
    else if (down)
        stepDown(modifiers);
    else
        return;
    lastWheelStepTime = time;
    stepped = true;
}
} // namespace juce
