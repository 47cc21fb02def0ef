/*
 * Lets a number be dragged along one axis of a box and draws it as text with a fill, a bar or
 * nothing behind it. A press stores the pixel and the value it started from; each drag event turns
 * the distance from there into a new value, either as a share of dragLength or, in the fine
 * granularity, as whole steps. The control hands its painter a copied Look and prepares the text
 * in updatePainterData. On each frame paintControl first settles the level, on which the fill, the
 * bar and the marker all depend.
 */
#include "KDJNumberControl.h"
#include "KDJControlSupport.h"

#include "KDJAudioParameter.h"
#include "ValueCurves.h"
#include "ValueSteps.h"
#include "drawTextData.h"

#include <gfx/Canvas.h>
#include <gfx/Paint.h>
#include <gfx/Path.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace juce
{
namespace
{
using KDJControlSupport::fine;
constexpr int textOnlyStyle = 9;
constexpr int barStyle = 11;
constexpr float valueLayerMs = 150.0f;
constexpr std::uint8_t fillAlpha = 0x26;
constexpr std::uint8_t barAlpha = 0xD9;
// The marker is drawn a little stronger across a horizontal fill than along a vertical one.
constexpr std::uint8_t markerAlphaAcross = 0xCC;
constexpr std::uint8_t markerAlphaAlong = 0xB2;
// The value text keeps this far from the box's ends.
constexpr float textInset = 3.0f;
// Room the marker keeps around the value text.
constexpr float textPadding = 4.0f;
constexpr float textPaddingAcross = 2.0f;
constexpr float textPaddingAlong = 3.0f;

KDJControl::Options numberOptions(const KDParameterDefinition& row)
{
    KDJControl::Options o;
    // Note names are accepted only when the row is both in hertz and shown as a frequency; either
    // one alone leaves plain number entry.
    o.entryKind = row.unitKind == kUnitHertz && row.formatKind == kFormatFrequency ? numberOrNoteName : numberEntry;
    o.gestureOnDrag = true;
    // A non-zero unitsPerSecond turns on tap tempo and drops key repeats, so a held key does not
    // count as many taps. Sliders get no tapping by click.
    if (row.unitsPerSecond != 0.0f)
    {
        o.tapTempo = true;
        o.ignoreKeyRepeats = true;
        o.tapTempoClick = row.controlKind != kControlSlider;
    }
    return o;
}

KDJNumberControl::ControlPainter::Look lookOf(const KDParameterDefinition& row)
{
    return {row.activeArea, !row.horizontal, row.controlStyle, row.cornerRadius};
}
} // namespace

// Throws std::out_of_range for an index beyond the table, before anything is built.
KDJNumberControl::KDJNumberControl(KDJAudioParameter* p, unsigned index)
    : KDJNumberControl(p, index, parameterDefinitions.at(index))
{
}

KDJNumberControl::KDJNumberControl(KDJAudioParameter* p, unsigned index, const KDParameterDefinition& row)
    : KDJControl(p, index, numberOptions(row), row),
      valueArea(definition.activeArea),
      dragLength(std::max({definition.activeArea.width, definition.activeArea.height, minimumDragLength}))
{
    controlPainter = std::make_shared<ControlPainter>(this, lookOf(definition), shownValue.load());
    replacePainter(controlPainter);

    // The ring goes round the box and stays there.
    const auto& current = getFocusRingData();
    // Starts from the ring already set, if there is one, so fields not assigned below keep their
    // values.
    auto ring = current != nullptr ? *current : KDJFocusRing::Data {};
    if (definition.controlStyle == textOnlyStyle)
        ring.extension = 2.0f;
    ring.shape = KDJFocusRing::roundedRectangle;
    ring.x = valueArea.x;
    ring.y = valueArea.y;
    ring.width = valueArea.width;
    ring.height = valueArea.height;
    // The ring is widened by 2 on each side and lowered by 2 at top and bottom: an area of 40 by
    // 20 at (10, 10) gets a ring of 44 by 16 at (8, 12).
    if (definition.controlStyle == barStyle)
    {
        ring.x -= 2.0f;
        ring.width += 4.0f;
        ring.y += 2.0f;
        ring.height -= 4.0f;
    }
    ring.cornerRadius = definition.cornerRadius;
    ring.colour = gfx::Color4f::fromColor(painter->themeColour(painter->staged));
    ring.visible = true;
    setFocusRingData(ring);

    updateMouseCursor();
    refreshEnablement();
    valueChanged();
    tick(true);
}

KDJNumberControl::~KDJNumberControl() = default;

void KDJNumberControl::mouseDown(const MouseEvent& event)
{
    if (handleMouseDown(event))
        return;
    dragAnchorValue = shownValue.load();
    if (handleModifierClick(event.mods))
        return;
    // The value never jumps on a press: the drag moves it from where it is.
    dragAnchor = static_cast<int>(definition.horizontal ? event.position.x : event.position.y);
}

void KDJNumberControl::mouseDrag(const MouseEvent& event)
{
    try
    {
        // A change of modifiers re-anchors at the pointer, so the value goes on from where it is shown; at the
        // box's centre it would jump by the pointer's distance from there.
        if (updateDragModifiers(event.mods, event.mouseWasDraggedSinceMouseDown(), event.position))
            return;
        const int anchor = dragAnchor.get();
        const float startValue = dragAnchorValue.get();
        const float along = definition.horizontal ? event.position.x : event.position.y;
        const int granularity = granularityFromModifiers(event.mods);
        // Fine drags count whole steps and move their anchors along; the other granularities
        // measure from the same anchor throughout, so going back to it gives the starting value
        // again, quantised.
        if (granularity == fine)
        {
            dragByFineSteps(along, anchor, startValue);
            return;
        }
        const float offset = along - static_cast<float>(anchor);
        setValueFromDrag(granularity, startValue,
                         definition.horizontal ? Point<float>(offset, 0.0f) : Point<float>(0.0f, offset));
    }
    catch (const std::exception&)
    {
        // A drag without its anchor (no press came first) ends here and sets nothing.
    }
}

// Moves the value by whole fine steps, each costing three times its own width in pixels but at
// least 3. With a dragLength of 100 and a step of 0.02 normalised, a step is 2 pixels wide and
// costs 6, so an offset of 13 gives round(2.17) = 2 steps.
void KDJNumberControl::dragByFineSteps(float along, int anchor, float startValue)
{
    // Up and right raise the value.
    const float offset = definition.horizontal ? along - static_cast<float>(anchor) : static_cast<float>(anchor) - along;
    // Offsets of a pixel or less are taken as jitter and ignored.
    if (!std::isfinite(offset) || std::abs(offset) <= 1.0f)
        return;
    const float from = snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, startValue));
    const bool up = offset > 0.0f;
    const float step = stepSize(stepPlainValue(parameterIndex, up, from).first);
    const float towards = from + (up ? step : -step);
    // Measured through the parameter's curve, since the same plain step can cover a different
    // normalised distance elsewhere in the range.
    const float pixels = std::abs(dragLength * (valueToNormalised(parameterIndex, towards) - valueToNormalised(parameterIndex, from)));
    const float count = std::round(offset / (pixels > 1.0f ? 3.0f * pixels : 3.0f));
    // The anchors stay put when no step is reached, so a slow movement adds up over several drag
    // events.
    if (count == 0.0f || !std::isfinite(count))
        return;
    const float reached = snapPlainValue(parameterIndex, fine, from + count * step);
    if (reached == from)
        return;
    const float value = valueToNormalised(parameterIndex, reached);
    setParameterValue(value);
    // Both anchors move together, so the next event counts from the value just set. The pixels
    // left over by the rounding are dropped: the 1 beyond 12 in the example above.
    dragAnchorValue = value;
    dragAnchor = static_cast<int>(along);
}

// Maps the drag linearly: with a dragLength of 100 and a start of 0.5, moving up 20 pixels
// (delta.y is -20) gives 0.7 before quantising. Returns the value set, or NaN when nothing was
// set.
float KDJNumberControl::setValueFromDrag(int granularity, float startValue, Point<float> delta)
{
    float v = definition.horizontal ? startValue + delta.x / dragLength : startValue - delta.y / dragLength;
    // Tested before the clamp, which would let NaN through and turn an infinity into 0 or 1.
    if (!std::isfinite(v))
        return std::numeric_limits<float>::quiet_NaN();
    v = std::clamp(v, 0.0f, 1.0f);
    v = quantiseNormalised(parameterIndex, granularity, v);
    if (!std::isfinite(v))
        return std::numeric_limits<float>::quiet_NaN();
    setParameterValue(v);
    return v;
}

void KDJNumberControl::updateMouseCursor()
{
    // While MIDI learn is active the resize arrows would promise a drag, so the parent's cursor is
    // shown instead.
    if (midiLearnActive)
    {
        auto* parent = getParentComponent();
        setMouseCursor(parent != nullptr ? parent->getMouseCursor() : MouseCursor::NormalCursor);
        return;
    }
    setMouseCursor(definition.horizontal ? MouseCursor::LeftRightResizeCursor : MouseCursor::UpDownResizeCursor);
}

void KDJNumberControl::updatePainterData()
{
    painter->layer(valueLayer).setTime(valueLayerMs);
    // The exchange reads and clears the mark in one step, so a mark set during the build survives
    // for the next call. While typed text is present the text is rebuilt every time.
    if (textDirty.exchange(false) || typedText.text.isNotEmpty())
        buildValueText();
    painter->layoutDirty.store(false);
}

// The level starts at the current value, so the first frame does not slide in from 0.
KDJNumberControl::ControlPainter::ControlPainter(KDJNumberControl* control, const Look& lookToUse, float value)
    : Painter(control, numLayers, &parameterDefinitions.at(control->getParameterIndex()), value),
      look(lookToUse),
      level(value)
{
}

KDJNumberControl::ControlPainter::PlacedText KDJNumberControl::ControlPainter::placeText(const TextData::Runs& runs, float x,
                                                                                       float width)
{
    const float textWidth = runs.bounds().width();
    const float scale = textFitScale(textWidth, width - 2.0f * textInset);
    // If a text still takes 80 in a box of 50, the excess is 30: left-aligned text moves left by
    // 30, centred text by 15, and right-aligned text already ends at the edge.
    const float excess = textWidth * scale - width;
    if (!(excess > 0.0f))
        return {x, scale};
    // Too wide even made smaller: the end stays in view, where a typed text's caret is.
    constexpr int leftAligned = 1;
    constexpr int rightAligned = 2;
    const float shift = runs.layout == rightAligned ? 0.0f : runs.layout == leftAligned ? excess : excess / 2.0f;
    return {x - shift, scale};
}

// Smallest in the middle of the range and largest at its ends: 2 at 0.5, about 3.4 at 0.25, and 4
// at 0 or 1.
float KDJNumberControl::ControlPainter::markerRadius(float at)
{
    return 2.0f * std::sqrt(std::abs(1.0f - 2.0f * at)) + 2.0f;
}

void KDJNumberControl::ControlPainter::paintControl(gfx::Canvas* canvas, const Data& data)
{
    const auto& a = look.valueArea;
    const gfx::Color colour = themeColour(data);

    const auto& layer0 = layer(valueLayer);
    // The coefficient is the share of the remaining distance kept: from 0.2 towards 0.8, a
    // coefficient of 0.5 gives 0.5. It works from the level drawn last, so a value that changes
    // midway continues without a jump.
    if (layer0.running.load() && layer0.progress.load() != 1.0f)
        level = data.value + layer0.coefficient.load() * (level - data.value);
    else
        level = data.value;
    // The level is carried into the next frame, so a non-finite one is replaced here before it can
    // persist.
    level = std::clamp(std::isfinite(level) ? level : 0.0f, 0.0f, 1.0f);

    const TextData* shown = text();
    const auto drawText = [&](float x, float y, float w, float h) {
        if (shown == nullptr)
            return;
        const auto placed = placeText(shown->primary, x, w);
        drawTextData(shown->primary, textAlpha(), *canvas, {placed.x, y}, {w, h}, placed.scale);
    };

    if (look.style == barStyle)
    {
        // The bar lies below the middle and the text above it: in an area 40 high, the text takes
        // 4 to 16 and the bar 24 to 30.
        canvas->drawRect(gfx::Rect::ofXYWH(a.x, a.y + a.height / 2.0f + 4.0f, level * a.width, 6.0f),
                         gfx::Paint(gfx::withAlpha(colour, barAlpha), true));
        drawText(a.x, a.y + a.height / 2.0f - 16.0f, a.width, 12.0f);
        return;
    }

    const int count = canvas->save();
    const gfx::RoundRect box {gfx::Rect::ofXYWH(a.x, a.y, a.width, a.height), look.cornerRadius, look.cornerRadius};
    // Rounds off the square corners of the fill and cuts whatever reaches past the box. Each
    // return below must restore the saved state.
    canvas->clipRoundRect(box, gfx::ClipOp::intersect, true);
    if (look.style == textOnlyStyle)
    {
        drawText(a.x + 2.0f, a.y, a.width - 4.0f, a.height);
        canvas->restoreToCount(count);
        return;
    }

    // The vertical fill keeps the full height and runs out below the box, where the clip cuts it:
    // at a height of 40 and a level of 0.25 it spans 30 to 70, and 30 to 40 shows.
    const gfx::Rect fill = look.vertical ? gfx::Rect::ofXYWH(a.x, a.y + a.height * (1.0f - level), a.width, a.height)
                                         : gfx::Rect::ofXYWH(a.x, a.y, level * a.width, a.height);
    canvas->drawRect(fill, gfx::Paint(gfx::withAlpha(colour, fillAlpha), true));
    drawMarker(*canvas, colour);
    drawText(a.x, a.y, a.width, a.height);
    canvas->restoreToCount(count);
}

void KDJNumberControl::ControlPainter::drawMarker(gfx::Canvas& canvas, gfx::Color colour)
{
    const auto& a = look.valueArea;
    const int count = canvas.save();
    if (const TextData* shown = text(); shown != nullptr && !shown->primary.runs.empty())
    {
        // The marker passes behind the value text, never over it.
        const auto placed = placeText(shown->primary, a.x, a.width);
        const auto extent = textDataBounds(shown->primary, {placed.x, a.y}, {a.width, a.height}, placed.scale);
        const float textHeight = shown->primary.bounds().height() * placed.scale;
        const float padAcross = look.vertical ? textPaddingAlong : textPaddingAcross;
        // The horizontal extent comes from the placed text, but the vertical one is worked out as
        // centred in the box.
        const auto around = gfx::Rect::ofXYWH(extent.left, a.y + (a.height - textHeight) / 2.0f, extent.width, textHeight)
                                .outset(textPadding, padAcross);
        canvas.clipRoundRect({around, 2.0f, 2.0f}, gfx::ClipOp::difference, true);
    }

    const float radius = markerRadius(level);
    // The line and circle share one path, so the translucent colour does not build up where they
    // overlap.
    gfx::Path marker;
    if (look.vertical)
    {
        const float edge = a.y + a.height * (1.0f - level);
        marker.addRect(gfx::Rect::ofXYWH(a.x, edge - 0.5f, a.width, 1.0f));
        marker.addCircle(a.x + a.width / 2.0f, edge, radius);
    }
    else
    {
        const float edge = a.x + level * a.width;
        marker.addRect(gfx::Rect::ofXYWH(edge - 0.5f, a.y, 1.0f, a.height));
        marker.addCircle(edge, a.y + a.height / 2.0f, radius);
    }
    canvas.drawPath(marker, gfx::Paint(gfx::withAlpha(colour, look.vertical ? markerAlphaAlong : markerAlphaAcross), true));
    // Also lifts the cut-out around the text, which would otherwise hide the value text drawn
    // next.
    canvas.restoreToCount(count);
}
} // namespace juce
