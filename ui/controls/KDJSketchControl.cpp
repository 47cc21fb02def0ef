/*
 * A value text box that lies over a host component and passes its pointer events on to it, in the
 * host's coordinates; it handles focus, tooltips and hit testing itself. Its painter keeps box,
 * corner radius, angle and hidden state in atomics, read by both hit testing and drawing. A frame
 * runs an optional draw function first, then draws the value text clipped to the box.
 */
#include "KDJSketchControl.h"
#include "KDJControlSupport.h"

#include "KDJAudioParameter.h"
#include "ValueCurves.h"
#include "ValueSteps.h"
#include "drawTextData.h"

#include <gfx/Canvas.h>

#include <algorithm>
#include <numbers>

namespace juce
{
namespace
{
using KDJControlSupport::fine;
// The unit's line sits this far below the value's.
constexpr float secondLineOffset = 11.5f;

// The row's unit picks how typed text is read: no unit means choice digits with wrap-around, hertz
// also accepts note names, anything else is a plain number. A row with a nonzero rate per second
// gets tap tempo and ignores key repeats; tapping by click is left out for slider rows.
KDJControl::Options sketchOptions(const KDParameterDefinition& row)
{
    KDJControl::Options o;
    if (row.unitKind == kUnitNone)
    {
        o.entryKind = choiceDigits;
        o.wrap = true;
    }
    else if (row.unitKind == kUnitHertz)
    {
        o.entryKind = numberOrNoteName;
    }
    else
    {
        o.entryKind = numberEntry;
    }
    o.gestureOnDrag = true;
    if (row.unitsPerSecond != 0.0f)
    {
        o.tapTempo = true;
        o.ignoreKeyRepeats = true;
        o.tapTempoClick = row.controlKind != kControlSlider;
    }
    return o;
}
} // namespace

KDJSketchControl::KDJSketchControl(KDJAudioParameter* p, unsigned index, Component* host)
    : KDJSketchControl(p, index, host, parameterDefinitions.at(index))
{
}

// The index must be in the parameter table even when a row is passed in, because the painter looks
// its row up there.
KDJSketchControl::KDJSketchControl(KDJAudioParameter* p, unsigned index, Component* host, const KDParameterDefinition& row)
    : KDJControl(p, index, sketchOptions(row), row), sketchHost(host)
{
    // The control's own rule gives it the focus (by the key-entry mode), not the framework's on every press:
    // in double-click mode a single press leaves the focus where it is.
    setMouseClickGrabsKeyboardFocus(false);
    const auto& current = getFocusRingData();
    auto ring = current != nullptr ? *current : KDJFocusRing::Data {};
    ring.extension = 2.0f;
    setFocusRingData(ring);

    controlPainter = std::make_shared<ControlPainter>(this, shownValue.load());
    replacePainter(controlPainter);

    updateMouseCursor();
    refreshEnablement();
    valueChanged();
    tick(true);
}

KDJSketchControl::~KDJSketchControl() = default;

void KDJSketchControl::mouseMove(const MouseEvent& event)
{
    if (sketchHost != nullptr)
        sketchHost->mouseMove(event.getEventRelativeTo(sketchHost));
}

void KDJSketchControl::mouseEnter(const MouseEvent& event)
{
    tooltipPointerEntered();
    tooltipPointerMoved(tooltipsEnabled);
    if (sketchHost != nullptr)
        sketchHost->mouseEnter(event.getEventRelativeTo(sketchHost));
}

void KDJSketchControl::mouseExit(const MouseEvent& event)
{
    tooltipPointerExited();
    if (sketchHost != nullptr)
        sketchHost->mouseExit(event.getEventRelativeTo(sketchHost));
}

// In key-entry mode 1 the first press has a click count of 1 and does not grab the focus; the
// second press of a double click does. The focus is settled before the host sees the press.
void KDJSketchControl::mouseDown(const MouseEvent& event)
{
    tooltipPointerExited();
    tooltipPointerEntered();
    if (getWantsKeyboardFocus() && isEnabled() && (keyEntryMode != 1 || event.getNumberOfClicks() >= 2))
        grabKeyboardFocus();
    if (!hasKeyboardFocus(false))
        returnFocusToEditor();
    if (sketchHost != nullptr)
        sketchHost->mouseDown(event.getEventRelativeTo(sketchHost));
}

void KDJSketchControl::mouseDrag(const MouseEvent& event)
{
    if (sketchHost != nullptr)
        sketchHost->mouseDrag(event.getEventRelativeTo(sketchHost));
}

void KDJSketchControl::mouseUp(const MouseEvent& event)
{
    if (sketchHost != nullptr)
        sketchHost->mouseUp(event.getEventRelativeTo(sketchHost));
}

bool KDJSketchControl::hitTest(int x, int y)
{
    if (hiddenMeansUntouchable && controlPainter->hidden.load())
        return false;
    const auto box = controlPainter->hitBox.load();
    // Written as a negated test so that a NaN size is refused along with an empty one. Until a box
    // is set, the control takes no pointer events.
    if (!(box.width > 0.0f && box.height > 0.0f))
        return false;
    Path area;
    area.addRoundedRectangle(box.x, box.y, box.width, box.height, controlPainter->cornerRadius.load());
    // The 1.0 is the tolerance for flattening the curved corners, not a margin around the box.
    return area.contains(Point<float>(static_cast<float>(x), static_cast<float>(y)), 1.0f);
}

void KDJSketchControl::focusGained(FocusChangeType cause)
{
    // Over the sketch's other elements, so the focused one takes the pointer first.
    toFront(false);
    KDJControl::focusGained(cause);
}

void KDJSketchControl::updatePainterData()
{
    // The exchange stands first so that the flag is cleared even while typed text forces a rebuild
    // on each call.
    if (textDirty.exchange(false) || typedText.text.isNotEmpty())
        buildValueText();
    String tip = parameterName();
    if (valueInTooltip)
    {
        const float plain = snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, shownValue.load()));
        const auto language = static_cast<KDJLanguage::Language>(painter->staged.language);
        tip += tooltipValueSeparator + parameter->getTextWithUnit(language, plain);
    }
    setTooltipText(tip);
    painter->layoutDirty.store(false);
}

KDJSketchControl::ControlPainter::ControlPainter(KDJSketchControl* control, float value)
    : Painter(control, numLayers, &parameterDefinitions.at(control->getParameterIndex()), value)
{
    drawnBox.store({});
    hitBox.store({});
}

KDJSketchControl::ControlPainter::~ControlPainter() = default;

// An empty function is stored as null. A paint in progress holds its own shared pointer, so
// replacing the function does not destroy the one being run.
void KDJSketchControl::ControlPainter::setDrawFunction(DrawFunction function)
{
    drawFunction.store(function ? std::make_shared<const DrawFunction>(std::move(function)) : nullptr);
}

void KDJSketchControl::ControlPainter::paintControl(gfx::Canvas* canvas, const Data& data)
{
    // Stored before the draw function runs, since that function receives this painter and may read
    // the frame's data from it.
    current = data;
    if (hidden.load())
        return;
    // Runs before the save below, so neither rotation nor clip applies to it. It must leave the
    // canvas as it found it, or the text inherits its changes.
    if (const auto function = drawFunction.load(); function != nullptr && *function)
        (*function)(*canvas, *this);

    const Box r = drawnBox.load();
    if (!(r.width > 0.0f && r.height > 0.0f))
        return;
    const int count = canvas->save();
    const float radians = angle.load();
    if (radians != 0.0f)
    {
        const float cx = r.x + r.width / 2.0f;
        const float cy = r.y + r.height / 2.0f;
        // Turns the canvas about the box's centre: a box at 100, 40 sized 60 by 20 pivots on 130,
        // 50. The clip is set afterwards and so turns with the text.
        canvas->translate(cx, cy);
        canvas->rotate(radians * 180.0f / std::numbers::pi_v<float>);
        canvas->translate(-cx, -cy);
    }
    const float radius = cornerRadius.load();
    canvas->clipRoundRect({gfx::Rect::ofXYWH(r.x, r.y, r.width, r.height), radius, radius}, gfx::ClipOp::intersect, true);
    if (const TextData* shown = text(); shown != nullptr)
    {
        // Leaves 4 pixels at each side: a box 60 wide gives the text 52. The clamp keeps a tiny
        // box from yielding a negative size.
        const gfx::Point size {std::max(r.width - 8.0f, 0.0f), std::max(r.height - 2.0f, 0.0f)};
        // A long value (or typed text) is made smaller to fit the box before it is clipped.
        const auto scaleFor = [&size](const TextData::Runs& runs) { return textFitScale(runs.bounds().width(), size.x); };
        // Each line gets its own scale, so a long value does not shrink its unit. The second line
        // starts 8.5 pixels below the box's top (-3 + 11.5).
        drawTextData(shown->primary, textAlpha(), *canvas, {r.x + 4.0f, r.y - 3.0f}, size, scaleFor(shown->primary));
        drawTextData(shown->secondary, textAlpha(), *canvas, {r.x + 4.0f, r.y - 3.0f + secondLineOffset}, size,
                     scaleFor(shown->secondary));
    }
    canvas->restoreToCount(count);
}
} // namespace juce
