/*
 * Turns presses, drags and keys on a row of places into parameter values, and draws the chosen
 * place as a sliding knob or ring. Input handlers write only to the parameter; the shown value
 * follows later, so code that must not lag reads the parameter and code that deals with what the
 * user sees reads the shown value. updatePainterData turns the shown value into a highlight area
 * and stores it in an atomic, which the painter loads on the render thread. The geometry is built
 * once and never changes, so both threads share it without a lock. A press notes whether it
 * changed the value itself, and the release relies on that note to decide about flipping.
 */
#include "KDJToggle.h"
#include "KDJControlSupport.h"

#include "KDJAudioParameter.h"
#include "ValueCurves.h"
#include "ValueSteps.h"
#include "getValueLabel.h"

#include <gfx/Canvas.h>
#include <gfx/Paint.h>
#include <gfx/Path.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace juce
{
namespace
{
using KDJControlSupport::fine;
using KDJControlSupport::isArrowKey;
constexpr int standard = 1;
// This kind draws its ring one unit larger on every side and leaves arrow keys to the base class.
constexpr std::int32_t stepButtonKind = 8;
constexpr float valueLayerMs = 75.0f;
// A click that arrives this soon after the same click gave the toggle the focus only focuses it.
constexpr std::int64_t focusClickMs = 50;
// The switch's knob sits this far inside its place, its marks further in.
constexpr float knobInset = 2.25f;
constexpr float markInset = 4.25f;
// Two centres closer than this along an arrow's axis count as level, so neither lies in that
// arrow's direction.
constexpr float tolerance = 1.0f;

KDJControl::Options toggleOptions(const KDParameterDefinition& row)
{
    KDJControl::Options o;
    o.entryKind = choiceDigits;
    o.gestureOnDrag = true;
    o.ignoreKeyRepeats = true;
    // Only rows with a rate get tap tempo, and of these a slider does not take clicks as taps.
    if (row.unitsPerSecond != 0.0f)
    {
        o.tapTempo = true;
        o.tapTempoClick = row.controlKind != kControlSlider;
    }
    return o;
}

// Moves the places from the editor's coordinates into the control's own: with the row's bounds at
// x 100, a place at x 130 ends up at x 30. Hit testing and painting both rely on that.
KDJToggle::Geometry geometryOf(const KDParameterDefinition& row, const std::vector<KDRect>& positions)
{
    KDJToggle::Geometry g;
    g.controlKind = row.controlKind;
    g.style = row.controlStyle;
    // Narrower than the painter's choice: the painter goes by style alone, so a control of another
    // kind can be drawn as a selector while this flag is false.
    g.selector = row.controlKind == 7 && row.controlStyle != KDJToggle::switchStyle;
    g.cornerRadius = row.cornerRadius;
    for (const auto& r : positions)
        g.positions.push_back({r.x - row.bounds.x, r.y - row.bounds.y, r.width, r.height});
    return g;
}

// Insets all four sides. A size too small for the inset stops at 0 instead of going negative: a
// width of 4 shrunk by 2.25 would be -0.5 and becomes 0.
KDJToggle::Area shrunk(const KDJToggle::Area& a, float by)
{
    return {a.x + by, a.y + by, std::max(0.0f, a.width - 2.0f * by), std::max(0.0f, a.height - 2.0f * by)};
}

gfx::Rect rectOf(const KDJToggle::Area& a)
{
    return gfx::Rect::ofXYWH(a.x, a.y, a.width, a.height);
}
} // namespace

KDJToggle::KDJToggle(KDJAudioParameter* p, unsigned index, const std::vector<KDRect>& positions)
    : KDJToggle(p, index, positions, parameterDefinitions.at(index))
{
}

KDJToggle::KDJToggle(KDJAudioParameter* p, unsigned index, const std::vector<KDRect>& positions,
                     const KDParameterDefinition& row)
    : KDJControl(p, index, toggleOptions(row), row),
      geometry(std::make_shared<const Geometry>(geometryOf(definition, positions)))
{
    // Everything but a selector gets a dashed focus ring. Ring data that is already there is
    // copied first, so its other fields survive; without any, the defaults are the starting point.
    if (!geometry->selector)
    {
        const auto& current = getFocusRingData();
        auto ring = current != nullptr ? *current : KDJFocusRing::Data {};
        ring.dash = 3.0f;
        ring.gap = 2.0f;
        ring.extension = 2.0f;
        setFocusRingData(ring);
    }

    // The geometry has to exist by now, as the painter shares it. The layer's time is set after
    // the replacement so that it goes to the new painter, and the forced tick comes last, when
    // everything it may use is in place.
    controlPainter = std::make_shared<ControlPainter>(this, geometry, shownValue.load());
    replacePainter(controlPainter);
    painter->layer(valueLayer).setTime(valueLayerMs);

    updateMouseCursor();
    refreshEnablement();
    valueChanged();
    tick(true);
}

KDJToggle::~KDJToggle() = default;

// The first match wins where places overlap. An area leaves out its right and bottom edges, so
// with places from 0 to 20 and from 20 to 40, x = 20 belongs to the second alone.
int KDJToggle::positionAt(Point<float> point) const
{
    const auto& positions = geometry->positions;
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (positions[i].contains(point))
            return static_cast<int>(i);
    return -1;
}

// A value that is not finite counts as position 0, since rounding it would give no usable index.
// The result is not checked against the number of places; callers must do that before indexing.
int KDJToggle::currentPosition() const
{
    const float plain = snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, shownValue.load()));
    return std::isfinite(plain) ? static_cast<int>(std::lround(plain)) : 0;
}

// The index is used as the plain value itself, so the places must stand in value order starting at
// 0.
void KDJToggle::selectPosition(int position)
{
    setParameterValue(valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, static_cast<float>(position))));
}

void KDJToggle::advance()
{
    // From the parameter, not the shown value: two quick advances between the editor's ticks go two steps.
    const float plain = snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, parameter->getValueForUI()));
    // One step up, and past the maximum back to the minimum: with a maximum of 1 and a step of 1,
    // going on from 1 gives 2, which wraps to the minimum. This is why advancing a two-valued
    // toggle flips it.
    float next = plain + stepSize(stepFraction(parameterIndex, standard, plain));
    if (next > tableMaximum(parameterIndex))
        next = tableMinimum(parameterIndex);
    setParameterValue(valueToNormalised(parameterIndex, next));
}

void KDJToggle::mouseMove(const MouseEvent& event)
{
    const int at = positionAt(event.position);
    const auto& names = definition.longValueNames;
    // Between places, or where a value has no long name, the tooltip keeps its last text.
    if (at >= 0 && static_cast<std::size_t>(at) < names.size() && names[static_cast<std::size_t>(at)] != nullptr)
        setTooltipText(String::fromUTF8(names[static_cast<std::size_t>(at)]));
    tooltipPointerMoved(tooltipsEnabled && isInValueArea(event.position));
}

// The order of the tests matters: the base class has first say, then modifier clicks, then the
// place already chosen, and only then is a new value set.
void KDJToggle::mouseDown(const MouseEvent& event)
{
    pressChangedValue = false;
    if (handleMouseDown(event))
        return;
    // Taken before anything changes the value, so that the release can tell whether the shown
    // value has moved since the press.
    dragAnchorValue = shownValue.load();
    if (handleModifierClick(event.mods))
    {
        pressChangedValue = true;
        return;
    }

    const int current = currentPosition();
    const auto& positions = geometry->positions;
    // A press on the chosen place sets nothing yet; for a two-valued toggle mouseUp may still flip
    // it.
    if (current >= 0 && static_cast<std::size_t>(current) < positions.size()
        && positions[static_cast<std::size_t>(current)].contains(event.position))
        return;

    // A switch flips on a press anywhere outside the knob's place, even in a gap between places,
    // whereas a selector needs a place under the pointer.
    if (geometry->style == switchStyle)
    {
        advance();
        pressChangedValue = true;
        return;
    }
    const int at = positionAt(event.position);
    if (at >= 0)
    {
        selectPosition(at);
        pressChangedValue = at != current;
    }
}

void KDJToggle::mouseDrag(const MouseEvent& event)
{
    try
    {
        // When the modifiers claim the drag, the places under the pointer are ignored.
        if (updateDragModifiers(event.mods, event.mouseWasDraggedSinceMouseDown(), event.position))
            return;
        const int at = positionAt(event.position);
        if (at < 0)
            return;
        // Each position once as the pointer enters it, not at every move within it.
        const float target = valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, static_cast<float>(at)));
        // Compared with the parameter because the shown value lags behind, and would let the same
        // place be set again on each move until it caught up.
        if (parameter->getValueForUI() == target)
            return;
        selectPosition(at);
        pressChangedValue = true;
    }
    catch (const std::exception&)
    {
        // A drag without a press before it sets nothing.
    }
}

// The focus test is strict: with the focus click at 1000 ms, a press at 1050 only focuses, while
// one at 1051 can flip. The base class handles the release last, after the tests have read the
// state of the press.
void KDJToggle::mouseUp(const MouseEvent& event)
{
    // A click on the chosen place of a two-valued toggle flips it, but not when the press itself has changed
    // the value already (the shown value catches up only at the editor's next tick), and not for the click
    // that gave the toggle the focus.
    if (dragging && definition.numValues == 2.0f && !event.mouseWasDraggedSinceMouseDown() && !pressChangedValue
        && dragAnchorValue.isValid() && dragAnchorValue.value == shownValue.load()
        && lastMouseDownTime - focusClickTime > focusClickMs && positionAt(event.mouseDownPosition) >= 0)
        advance();
    pressChangedValue = false;
    KDJControl::mouseUp(event);
}

void KDJToggle::resized()
{
    tick(true);
}

bool KDJToggle::keyDownForOwner(const HeldKey& held)
{
    // Return is handled here and every other key goes to the base class. Without the focus Return
    // is declined, and a held key advances once, its repeats being swallowed.
    if (held.key.getKeyCode() != KeyPress::returnKey)
        return KDJControl::keyDownForOwner(held);
    if (!hasKeyboardFocus(true))
        return false;
    if (held.isRepeat)
        return true;
    // The gesture stays open until Return is released; the flag keeps a second key-down without a
    // release from opening another.
    if (!returnGestureOpen)
    {
        openGesture(keyboardSource);
        returnGestureOpen = true;
    }
    advance();
    return true;
}

bool KDJToggle::keyUpForOwner(const HeldKey& held)
{
    const int code = held.key.getKeyCode();
    if (code == KeyPress::returnKey)
    {
        // Only a gesture opened by Return is closed, but the release is reported as handled either
        // way.
        if (returnGestureOpen)
        {
            returnGestureOpen = false;
            closeGesture(keyboardSource);
        }
        return true;
    }
    // The base class does the work for arrows; its answer is dropped and the key always counts as
    // handled.
    if (isArrowKey(code))
    {
        KDJControl::keyUpForOwner(held);
        return true;
    }
    return false;
}

void KDJToggle::stepWithArrowKey(const HeldKey& held)
{
    if (definition.controlKind == stepButtonKind)
    {
        KDJControl::stepWithArrowKey(held);
        return;
    }
    const int code = held.key.getKeyCode();
    const auto modifiers = held.key.getModifiers();
    // Repeats belong to the gesture that the first press opened.
    if (!held.isRepeat)
        openArrowGesture(code);
    // With two values every arrow flips, whatever its direction.
    if (definition.numValues == 2.0f)
    {
        advance();
        return;
    }

    // By screen direction: the neighbour that lies the way the arrow points.
    const auto& positions = geometry->positions;
    const int last = static_cast<int>(tableMaximum(parameterIndex));
    // Every value needs its place: without them there is no direction to go.
    if (last < 0 || positions.size() <= static_cast<std::size_t>(last))
        return;
    // At either end the missing neighbour is the current place itself. Its distance is then 0,
    // within the tolerance, so it can never be chosen.
    const int current = std::clamp(currentPosition(), 0, last);
    const int previous = std::max(current - 1, 0);
    const int next = std::min(current + 1, last);
    const bool acrossX = code == KeyPress::leftKey || code == KeyPress::rightKey;
    const auto along = [acrossX, &positions](int i) {
        const auto c = positions[static_cast<std::size_t>(i)].centre();
        return acrossX ? c.x : c.y;
    };
    const float here = along(current);
    const float toPrevious = along(previous) - here;
    const float toNext = along(next) - here;
    const bool previousOff = std::abs(toPrevious) > tolerance;
    const bool nextOff = std::abs(toNext) > tolerance;
    // The places lie across the arrow's axis, so direction says nothing: up and right step up,
    // down and left step down. In a horizontal row this is what the up and down keys do.
    if (!previousOff && !nextOff)
    {
        if (code == KeyPress::upKey || code == KeyPress::rightKey)
            stepUp(modifiers);
        else
            stepDown(modifiers);
        return;
    }
    // Screen y grows downwards, so down is positive like right. With centres at x 10, 30 and 50
    // and the middle one chosen, left gives -20 * -1 = 20 for the previous place and steps down.
    // At the last place, right finds nothing that way and the value stays.
    const float direction = code == KeyPress::rightKey || code == KeyPress::downKey ? 1.0f : -1.0f;
    if (previousOff && toPrevious * direction > 0.0f)
        stepDown(modifiers);
    else if (nextOff && toNext * direction > 0.0f)
        stepUp(modifiers);
}

void KDJToggle::updatePainterData()
{
    const auto& positions = geometry->positions;
    const int current = currentPosition();
    // A value without a place leaves the highlight where it was.
    if (current >= 0 && static_cast<std::size_t>(current) < positions.size())
    {
        auto target = positions[static_cast<std::size_t>(current)];
        // For a switch the highlight is the knob itself, not the whole place.
        if (geometry->style == switchStyle)
            target = shrunk(target, knobInset);
        const auto& layer0 = painter->layer(valueLayer);
        // While the value layer runs, the highlight moves from where it is now, not from where the
        // slide began. A coefficient of 0.25 takes an x of 10 heading for 50 to 50 + 0.25 * (10 -
        // 50) = 40; at 0 it arrives. Otherwise it jumps straight to the target.
        if (layer0.running.load() && layer0.progress.load() != 1.0f)
        {
            const float k = layer0.coefficient.load();
            const auto approach = [k](float to, float now) { return to + k * (now - to); };
            highlight = {approach(target.x, highlight.x), approach(target.y, highlight.y),
                         approach(target.width, highlight.width), approach(target.height, highlight.height)};
        }
        else
        {
            highlight = target;
        }
        controlPainter->highlight.store(highlight);
    }
    painter->layoutDirty.store(false);
    refreshFocusRing();
}

void KDJToggle::refreshFocusRing()
{
    const auto& current = getFocusRingData();
    auto ring = current != nullptr ? *current : KDJFocusRing::Data {};
    // A copy, because the growth below must not creep into the highlight, which the next slide
    // starts from. The growth matches the outline drawn in paintSelector.
    auto r = highlight;
    if (definition.controlKind == stepButtonKind)
        r = {r.x - 1.0f, r.y - 1.0f, r.width + 2.0f, r.height + 2.0f};
    // Shapes other than these two sit one unit higher at the same height.
    const bool lifted = ring.shape != KDJFocusRing::roundedRectangle && ring.shape != KDJFocusRing::bracket;
    ring.x = r.x;
    ring.y = lifted ? r.y - 1.0f : r.y;
    ring.width = r.width;
    ring.height = r.height;
    ring.cornerRadius = definition.cornerRadius;
    ring.colour = gfx::Color4f::fromColor(painter->themeColour(painter->staged));
    ring.visible = true;
    setFocusRingData(ring);
}

// The row comes from the table by parameter index, even for a toggle built with a row of its own;
// style and places come from the geometry.
KDJToggle::ControlPainter::ControlPainter(KDJToggle* toggle, std::shared_ptr<const Geometry> g, float value)
    : Painter(toggle, numLayers, &parameterDefinitions.at(toggle->getParameterIndex()), value), geometry(std::move(g))
{
    highlight.store({});
}

void KDJToggle::ControlPainter::paintControl(gfx::Canvas* canvas, const Data& data)
{
    // Loaded once per frame, so position and size belong to the same moment even if the toggle
    // stores a new area meanwhile.
    const Area shown = highlight.load();
    if (geometry->style == switchStyle)
        paintSwitch(*canvas, data, shown);
    else
        paintSelector(*canvas, data, shown);
}

void KDJToggle::ControlPainter::paintSwitch(gfx::Canvas& canvas, const Data& data, const Area& knob)
{
    const auto& positions = geometry->positions;
    // A switch needs both its places; without them it draws nothing rather than guess.
    if (positions.size() < 2)
        return;
    // The marks end up two units inside the knob: a place 20 wide gives a knob 15.5 wide and a
    // mark 11.5 wide.
    const Area off = shrunk(positions[0], markInset);
    const Area on = shrunk(positions[1], markInset);
    const gfx::Color colour = themeColour(data);
    const float plain = snapPlainValue(static_cast<unsigned>(row->index), fine, normalisedToValue(static_cast<unsigned>(row->index), data.value));
    // The value alone decides between the two looks, not how far the knob has slid.
    const bool isOn = std::lround(plain) == 1;
    const float knobX = knob.x + knob.width / 2.0f;
    const float knobY = knob.y + knob.height / 2.0f;
    // The mark of the "on" place: an upright bar.
    const auto bar = gfx::Rect::ofXYWH(on.x + on.width / 2.0f - 0.5f, on.y + 0.25f, 1.0f, on.height - 0.5f);

    if (isOn)
    {
        // The knob goes first so that the white bar shows on top of it.
        canvas.drawCircle(knobX, knobY, knob.width / 2.0f, gfx::Paint(colour, true));
        gfx::Paint ring(gfx::withAlpha(colour, 0x80), true);
        ring.stroke(0.75f);
        canvas.drawCircle(off.x + off.width / 2.0f, off.y + off.height / 2.0f, off.width / 2.0f, ring);
        canvas.drawRect(bar, gfx::Paint(0xD9FFFFFFu, true));
        return;
    }

    // Off: the knob in a quiet grey of the row's hue, the "off" ring cut out of it.
    const Colour accent(colour);
    // The hue is kept and the saturation cut to a fifth, so 0.5 becomes 0.1; only the brightness
    // depends on the theme.
    const gfx::Color quiet = Colour::fromHSV(accent.getHue(), std::min(1.0f, 0.2f * accent.getSaturation()),
                                             data.dark == 1 ? 0.25f : 0.8f, 1.0f)
                                 .getARGB();
    canvas.drawCircle(knobX, knobY, knob.width / 2.0f, gfx::Paint(quiet, true));
    canvas.drawRect(bar, gfx::Paint(quiet, true));
    gfx::Paint cut(0xFF000000u, true);
    cut.stroke(0.75f);
    // Clear erases what is under the stroke, so the black never shows. It must come after the
    // knob, or there would be nothing to cut.
    cut.blend = gfx::BlendMode::clear;
    canvas.drawCircle(off.x + off.width / 2.0f, off.y + off.height / 2.0f, off.width / 2.0f, cut);
}

void KDJToggle::ControlPainter::paintSelector(gfx::Canvas& canvas, const Data& data, const Area& ring)
{
    const auto& positions = geometry->positions;
    // Labels are kept between frames and read again only when the language, theme or number of
    // places changes.
    if (labelsLanguage != data.language || labelsDark != data.dark || labels.size() != positions.size())
    {
        labelsLanguage = data.language;
        labelsDark = data.dark;
        labels.clear();
        for (std::size_t v = 0; v < positions.size(); ++v)
            labels.push_back(getValueLabel(*drawing, static_cast<unsigned>(row->index), static_cast<int>(v), data.language, data.dark));
    }

    // A covered toggle's labels go with its value texts.
    const bool hidden = gfx::alphaOf(pickColour(*row, data.dark, data.covered)) == 0;
    for (std::size_t i = 0; i < positions.size() && i < labels.size(); ++i)
    {
        auto& label = labels[i];
        const auto size = labelBounds(label);
        if (size.isEmpty())
            continue;
        const auto& p = positions[i];
        const float x = std::round(p.x), y = std::round(p.y), w = std::round(p.width), h = std::round(p.height);
        const int count = canvas.save();
        // The label's bounds need not start at 0, so their left and top are taken off. A place at
        // x 10, 40 wide, with a label from 3 to 23 gives a shift of 10 + 10 - 3 = 17, and the
        // label runs from 20 to 40.
        canvas.translate(x + (w - size.width()) / 2.0f - size.left, y + (h - size.height()) / 2.0f - size.top);
        // Set on every frame because the labels are kept, and being covered may change without
        // their being read again.
        label.opacity = hidden ? 0.0f : 1.0f;
        label.draw(canvas);
        canvas.restoreToCount(count);
    }

    auto r = ring;
    if (geometry->controlKind == stepButtonKind)
        r = {r.x - 1.0f, r.y - 1.0f, r.width + 2.0f, r.height + 2.0f};
    gfx::Paint outline(gfx::withAlpha(themeColour(data), 0xBF), true);
    outline.stroke(2.0f);
    canvas.drawRoundRect({rectOf(r), geometry->cornerRadius, geometry->cornerRadius}, outline);
}
} // namespace juce
