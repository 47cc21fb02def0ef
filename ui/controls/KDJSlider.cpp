#include "KDJSlider.h"
#include "KDJControlSupport.h"

#include "KDJAudioParameter.h"
#include "ValueCurves.h"
#include "ValueSteps.h"
#include "drawTextData.h"

#include <gfx/Canvas.h>
#include <gfx/Effects.h>
#include <gfx/Paint.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace juce
{
namespace
{
using KDJControlSupport::fine;
constexpr int outlinedStyle = 1;
constexpr int squareStyle = 10;
constexpr int faderStyle = 11;
// The slant of a horizontal handle.
constexpr float slantDegrees = -44.0f;
// How far a range's handle leans towards the range's middle, as a part of half its width.
constexpr float rangeShift = 0.33f;
// The palette colour an outlined handle is filled with.
constexpr std::int32_t outlinedFillColourId = 0x300000B;
// A range's handle keeps this far inside the value area, off the labels beside it.
constexpr float rangeLabelClearance = 2.0f;
// A slanted handle's body, as drawn, keeps this far inside its cell's edge.
constexpr float cellClearance = 2.5f;
// A value text keeps this far from the ends of its handle.
constexpr float handleTextInset = 3.0f;
// A fader's value starts at the value area's left and its line runs on from the text to the area's right:
// a line left of the text would read as a minus sign ("- 12.0dB"). The gap between them and the least of the
// line that must show.
constexpr float faderTextStart = 8.25f;
constexpr float faderLineGap = 4.0f;
constexpr float faderLineMinimum = 10.0f;
KDJControl::Options sliderOptions(const KDParameterDefinition& row)
{
    KDJControl::Options o;
    if (row.unitKind == kUnitHertz && row.formatKind == kFormatFrequency)
        o.entryKind = numberOrNoteName;
    else if (row.unitKind == kUnitNoteValue)
        o.entryKind = fractionEntry;
    else
        o.entryKind = numberEntry;
    o.gestureOnDrag = true;
    if (row.unitsPerSecond != 0.0f)
    {
        o.tapTempo = true;
        o.ignoreKeyRepeats = true;
        o.tapTempoClick = row.controlKind != kControlSlider;
    }
    return o;
}

KDJSlider::Geometry geometryOf(const KDParameterDefinition& row, KDJSlider::HandleMode mode, int handleWidth)
{
    KDJSlider::Geometry g;
    g.mode = mode;
    g.style = row.controlStyle;
    g.horizontal = row.horizontal;
    g.cornerRadius = row.cornerRadius;
    g.handleWidth = static_cast<float>(handleWidth);
    g.handleHeight = row.controlStyle == squareStyle ? static_cast<float>(handleWidth) : 20.0f;
    g.valueArea = row.activeArea;
    g.handleOffset = mode == KDJSlider::standAlone ? 0.0f : KDJSlider::rangeBand;
    g.controlWidth = row.bounds.width;
    g.cellArea = row.markerArea;
    return g;
}

float ringOutsetOf(const KDJSlider::Geometry& g)
{
    if (g.mode != KDJSlider::standAlone)
        return 2.5f;
    if (g.style == faderStyle)
        return 1.0f;
    if (g.style == squareStyle)
        return 2.0f;
    return 3.0f;
}

// The radius a handle's corners are drawn with: a round rectangle's corners take at most half its shorter side.
float drawnRadius(const KDJSlider::Geometry& g, float width, float height)
{
    return std::clamp(g.cornerRadius, 0.0f, std::min(width, height) / 2.0f);
}

AffineTransform toJuce(const gfx::Affine& m)
{
    return {m.sx, m.kx, m.tx, m.ky, m.sy, m.ty};
}

// Halves away from zero, as every grid of the product rounds.
float roundHalfAway(float v)
{
    return std::round(v);
}
} // namespace

KDJSlider::KDJSlider(KDJAudioParameter* p, unsigned index, HandleMode mode, int handleWidth)
    : KDJSlider(p, index, mode, handleWidth, parameterDefinitions.at(index))
{
}

KDJSlider::KDJSlider(KDJAudioParameter* p, unsigned index, HandleMode mode, int handleWidth,
                     const KDParameterDefinition& row)
    : KDJControl(p, index, sliderOptions(row), row),
      geometry(std::make_shared<const Geometry>(geometryOf(definition, mode, handleWidth)))
{
    controlPainter = std::make_shared<ControlPainter>(this, geometry, shownValue.load());
    replacePainter(controlPainter);
    handleRect = {0.0f, 0.0f, geometry->handleWidth, geometry->handleHeight};
    controlPainter->handle.store(handleRect);

    if (const auto& ring = getFocusRingData(); ring != nullptr)
    {
        auto outset = *ring;
        outset.extension = ringOutsetOf(*geometry);
        setFocusRingData(outset);
    }

    updateMouseCursor();
    refreshEnablement();
    valueChanged();
    tick(true);
}

KDJSlider::~KDJSlider() = default;

gfx::Affine KDJSlider::handleTransform(const Geometry& g, float x, float width, float height, float componentHeight,
                                       bool withShift)
{
    const auto& a = g.valueArea;
    if (g.mode == lowHandle || g.mode == highHandle)
    {
        const float halfArea = a.width / 2.0f;
        const float shift = withShift && halfArea != 0.0f ? (a.x + halfArea - (x + width / 2.0f)) / halfArea : 0.0f;
        float tx = width * shift * 0.5f * rangeShift;
        // The labels beside a range sit outside its value area: near its ends the handle leans in further.
        const float leftmost = a.x + rangeLabelClearance - x;
        const float rightmost = a.x + a.width - rangeLabelClearance - x - width;
        if (withShift && leftmost <= rightmost)
            tx = std::clamp(tx, leftmost, rightmost);
        const float q = g.style == squareStyle ? 12.0f : 4.0f;
        const float beside = 0.5f * rangeBand + 5.0f + height / q;
        const float ty = g.mode == lowHandle ? componentHeight - beside : beside;
        return gfx::Affine::translation(tx, ty);
    }
    if (g.style == faderStyle)
        return gfx::Affine::translation(width / 2.0f, 0.0f);
    if (g.horizontal)
    {
        const float centre = x + width / 2.0f;
        const float angle = g.style == squareStyle ? 0.0f : slantDegrees;
        float placedX = centre;
        float placedY = a.y + a.height / 2.0f;
        if (angle != 0.0f)
        {
            // The slanted body's reach from its centre (its rounded corners', not its box's), kept inside the
            // cell. The product's value areas leave the handle that room at both ends, so this only holds a
            // row that does not: there the handle would stop short of the end while a drag still runs over
            // the whole value area.
            const float radians = angle * std::numbers::pi_v<float> / 180.0f;
            const float c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
            const float radius = drawnRadius(g, width, height);
            const float halfWidth = width / 2.0f - radius, halfHeight = height / 2.0f - radius;
            const float reachX = halfWidth * c + halfHeight * s + radius;
            const float reachY = halfWidth * s + halfHeight * c + radius;
            const auto& cell = g.cellArea;
            const auto keepInside = [](float v, float low, float high) {
                return low <= high ? std::clamp(v, low, high) : (low + high) / 2.0f;
            };
            if (cell.width > 0.0f && cell.height > 0.0f)
            {
                placedX = keepInside(placedX, cell.x + cellClearance + reachX, cell.x + cell.width - cellClearance - reachX);
                placedY = keepInside(placedY, cell.y + cellClearance + reachY, cell.y + cell.height - cellClearance - reachY);
            }
        }
        return gfx::Affine::translation(placedX, placedY) * gfx::Affine::rotation(angle)
               * gfx::Affine::translation(-centre, 0.0f);
    }
    return gfx::Affine::translation(a.x + a.width / 2.0f, 0.0f);
}

gfx::Affine KDJSlider::handleTransform(float x, float width, float height, float componentHeight, bool withShift) const
{
    return handleTransform(*geometry, x, width, height, componentHeight, withShift);
}

KDJSlider::FaderText KDJSlider::placeFaderText(const Geometry& g, const HandleRect& r, float textWidth)
{
    const auto& a = g.valueArea;
    FaderText placed;
    placed.boxWidth = r.width - std::min(r.width, r.width - (a.x + a.width));
    placed.scale = textFitScale(textWidth, placed.boxWidth - faderTextStart - faderLineGap - faderLineMinimum);
    placed.textLeft = r.x + faderTextStart;
    placed.textRight = placed.textLeft + textWidth * placed.scale;
    placed.lineStart = placed.textRight + faderLineGap;
    placed.lineEnd = r.x + placed.boxWidth;
    return placed;
}

gfx::Rect KDJSlider::valueBadgeBounds() const
{
    const auto& r = handleRect;
    const auto m = handleTransform(r.x, r.width, r.height, static_cast<float>(getHeight()), true);
    if (geometry->style != faderStyle)
    {
        // The rounded body as drawn: slanted, its corners' arcs stop short of the corners of its box.
        const float radius = drawnRadius(*geometry, r.width, r.height);
        return m.mapRect(gfx::Rect::ofXYWH(r.x + radius, r.y + radius, r.width - 2.0f * radius, r.height - 2.0f * radius))
            .outset(radius, radius);
    }
    const auto placed = placeFaderText(*geometry, r, valueTextBounds.width());
    const float height = valueTextBounds.height() * placed.scale;
    const float right = std::max(placed.textRight, placed.lineEnd);
    return m.mapRect(gfx::Rect::ofXYWH(placed.textLeft, r.y + (r.height - height) / 2.0f, right - placed.textLeft, height));
}

Point<float> KDJSlider::handleCentre() const
{
    const auto& r = handleRect;
    const auto centre = handleTransform(r.x, r.width, r.height, static_cast<float>(getHeight()), false)
                            .map({r.x + r.width / 2.0f, r.y + r.height / 2.0f});
    return getPosition().toFloat() + Point<float>(centre.x, centre.y);
}

float KDJSlider::handleCentreAlongAxis() const
{
    const auto& r = handleRect;
    return geometry->horizontal ? r.x + r.width / 2.0f : r.y + r.height / 2.0f;
}

bool KDJSlider::hitTest(int x, int y)
{
    if (!KDJControl::hitTest(x, y))
        return false;
    if (geometry->mode == standAlone)
        return true;
    const auto& a = geometry->valueArea;
    const float split = a.y + a.height / 2.0f;
    const float half = rangeBand / 2.0f;
    const auto fy = static_cast<float>(y);
    const bool across = x >= 0 && x < getWidth();
    if (geometry->mode == lowHandle)
        return across && fy >= 0.0f && fy < split - half;
    // The range lays its high handle out from the split down (truncated to a whole pixel): the band reaches
    // into the handle from its top. Measured from the layout, not the parent, so the handle is hit the same
    // wherever it is placed.
    const float top = static_cast<float>(static_cast<int>(split));
    return across && y < getHeight() && fy >= split + half - top;
}

bool KDJSlider::isInValueArea(Point<float> point)
{
    const auto& r = handleRect;
    Path handle;
    handle.addRoundedRectangle(r.x, r.y, r.width, r.height, geometry->cornerRadius);
    handle.applyTransform(toJuce(handleTransform(r.x, r.width, r.height, static_cast<float>(getHeight()), true)));
    return handle.contains(point, 1.0f);
}

void KDJSlider::mouseDown(const MouseEvent& event)
{
    const float remembered = shownValue.load();
    if (handleMouseDown(event))
        return;
    dragAnchorValue = remembered;
    if (handleModifierClick(event.mods))
        return;

    const auto mods = event.mods.withoutMouseButtons();
    if (geometry->style == squareStyle && (mods.isShiftDown() || mods.isCommandDown()))
    {
        setValueTextShown(true);
        painter->startLayer(valueLayer);
    }

    const float along = geometry->horizontal ? event.position.x : event.position.y;
    // On the handle, or a press on the range that reaches both its handles: drag from here without a jump.
    if (isInValueArea(event.position) || (event.originalComponent != this && geometry->mode != standAlone))
    {
        dragAnchor = static_cast<int>(along);
        return;
    }

    if (mods != ModifierKeys(ModifierKeys::commandModifier))
    {
        for (const auto& zone : definition.scaleLabels)
        {
            if (!(zone.from < along && along < zone.to))
                continue;
            const float value = valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, zone.value));
            setParameterValue(value);
            dragAnchorValue = value;
            dragAnchor = static_cast<int>(along);
            return;
        }
    }

    // Off the handle: its centre jumps to the pointer, and the drag goes on from there.
    const int centre = static_cast<int>(handleCentreAlongAxis());
    dragAnchor = centre;
    if (along != static_cast<float>(centre))
    {
        const float offset = along - static_cast<float>(centre);
        const Point<float> delta = geometry->horizontal ? Point<float>(offset, 0.0f) : Point<float>(0.0f, offset);
        const float reached = setValueFromDrag(granularityFromModifiers(event.mods), remembered, delta);
        if (!std::isnan(reached))
            dragAnchorValue = reached;
        dragAnchor = static_cast<int>(along);
    }
}

void KDJSlider::mouseDrag(const MouseEvent& event)
{
    try
    {
        // A change of modifiers re-anchors at the pointer: what the pointer does next moves the handle by as
        // much, whatever the granularity was before.
        if (updateDragModifiers(event.mods, event.mouseWasDraggedSinceMouseDown(), event.position))
            return;
        const int anchor = dragAnchor.get();
        const float startValue = dragAnchorValue.get();

        const auto mods = event.mods.withoutMouseButtons();
        if (geometry->style == squareStyle && (mods.isShiftDown() || mods.isCommandDown()) && !valueTextPinned)
            setValueTextShown(true);

        const float along = geometry->horizontal ? event.position.x : event.position.y;
        const int granularity = granularityFromModifiers(event.mods);
        if (granularity == fine)
        {
            dragByFineSteps(along, anchor, startValue);
            return;
        }
        const float offset = along - static_cast<float>(anchor);
        const Point<float> delta = geometry->horizontal ? Point<float>(offset, 0.0f) : Point<float>(0.0f, offset);
        setValueFromDrag(granularity, startValue, delta);
    }
    catch (const std::exception&)
    {
        // A drag without its anchor (no press came first) ends here and sets nothing.
    }
}

void KDJSlider::dragByFineSteps(float along, int anchor, float startValue)
{
    // Up and right raise the value.
    const float offset = geometry->horizontal ? along - static_cast<float>(anchor) : static_cast<float>(anchor) - along;
    if (!std::isfinite(offset) || offset == 0.0f)
        return;
    const float from = snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, startValue));
    const bool up = offset > 0.0f;
    const float step = stepSize(stepPlainValue(parameterIndex, up, from).first);
    const float towards = from + (up ? step : -step);
    const float pixels = std::abs((valueToNormalised(parameterIndex, towards) - valueToNormalised(parameterIndex, from))
                                  * dragAxisLength());
    const float count = roundHalfAway(offset / std::max(2.0f * pixels, 1.0f));
    if (count == 0.0f || !std::isfinite(count))
        return;
    const float reached = snapPlainValue(parameterIndex, fine, from + count * step);
    if (reached == from)
        return;
    const float value = valueToNormalised(parameterIndex, reached);
    setParameterValue(value);
    dragAnchorValue = value;
    dragAnchor = static_cast<int>(along);
}

void KDJSlider::mouseUp(const MouseEvent& event)
{
    if (geometry->style == squareStyle && keyEntryMode == 1 && !hasKeyboardFocus(false))
    {
        valueTextShown = false;
        controlPainter->drawValueText.store(valueTextPinned);
        painter->startLayer(valueLayer);
    }
    KDJControl::mouseUp(event);
}

void KDJSlider::focusLost(FocusChangeType cause)
{
    if (geometry->style == squareStyle && !valueTextPinned)
    {
        valueTextShown = false;
        controlPainter->drawValueText.store(false);
        painter->startLayer(valueLayer);
    }
    KDJControl::focusLost(cause);
}

void KDJSlider::stepWithArrowKey(const HeldKey& key)
{
    if (geometry->style == squareStyle && hasKeyboardFocus(false))
        setValueTextShown(true);
    KDJControl::stepWithArrowKey(key);
}

void KDJSlider::typedTextChanged(const String& text)
{
    if (geometry->style != squareStyle)
        return;
    valueTextPinned = text.isNotEmpty();
    controlPainter->drawValueText.store(valueTextPinned || valueTextShown);
}

void KDJSlider::setValueTextShown(bool shown)
{
    valueTextShown = shown;
    controlPainter->drawValueText.store(valueTextPinned || valueTextShown);
    needsUpdate.store(true);
}

void KDJSlider::updatePainterData()
{
    bool textChanged = false;
    if (textDirty.exchange(false) || typedText.text.isNotEmpty())
    {
        valueTextBounds = buildValueText();
        textChanged = true;
        if (geometry->style == squareStyle)
        {
            const float plain = snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, shownValue.load()));
            const auto language = static_cast<KDJLanguage::Language>(painter->staged.language);
            setTooltipText(parameterName() + tooltipValueSeparator + parameter->getTextWithUnit(language, plain));
        }
    }

    const bool moving = painter->layer(valueLayer).running.load();
    const bool relayout = painter->layoutDirty.exchange(false);
    if (moving || relayout || (geometry->style == squareStyle && textChanged))
        placeHandle(moving);
    refreshFocusRing();
}

void KDJSlider::placeHandle(bool animate)
{
    const auto& g = *geometry;
    const auto& a = g.valueArea;
    float w = g.handleWidth;
    float h = g.handleHeight;
    if (g.style == squareStyle && (valueTextShown || valueTextPinned))
    {
        h = std::max(valueTextBounds.height() + 6.0f, 19.0f);
        w = std::max(g.cornerRadius + 2.0f, 6.0f) + valueTextBounds.width();
    }

    float v = shownValue.load();
    float x = 0.0f;
    float y = 0.0f;
    if (g.horizontal)
    {
        if (definition.reversed)
            v = 1.0f - v;
        x = v * a.width + a.x - w / 2.0f;
        y = -h / 2.0f;
        if (g.style == squareStyle)
        {
            // Near an edge of the control the handle leans inwards so its ring stays inside.
            const float margin = std::min(a.x, g.controlWidth - (a.x + a.width));
            const float reach = ringOutsetOf(g) + w / 2.0f;
            if (margin < reach)
                x += (v - 0.5f) * -2.0f * (reach - margin);
        }
    }
    else
    {
        x = -w / 2.0f;
        y = (1.0f - v) * a.height + a.y - h / 2.0f;
    }

    auto& layer = painter->layer(valueLayer);
    layer.setTime(dragMoved ? 50.0f : 100.0f);
    HandleRect next {x, y, w, h};
    if (animate && layer.progress.load() != 1.0f)
    {
        const float k = layer.coefficient.load();
        const auto& current = handleRect;
        const auto approach = [k](float target, float now) { return target + k * (now - target); };
        next.width = approach(w, current.width);
        next.height = approach(h, current.height);
        if (g.horizontal)
        {
            const float centre = approach(x + w / 2.0f, current.x + current.width / 2.0f);
            next.x = centre - next.width / 2.0f;
            next.y = -next.height / 2.0f;
        }
        else
        {
            const float centre = approach(y + h / 2.0f, current.y + current.height / 2.0f);
            next.x = -next.width / 2.0f;
            next.y = centre - next.height / 2.0f;
        }
    }
    handleRect = next;
    controlPainter->handle.store(next);
    handleMoved.emit();
}

void KDJSlider::refreshFocusRing()
{
    const auto& current = getFocusRingData();
    auto ring = current != nullptr ? *current : KDJFocusRing::Data {};
    const auto& r = handleRect;
    const bool fader = geometry->style == faderStyle;
    ring.shape = fader ? KDJFocusRing::linesAboveAndBelow : KDJFocusRing::roundedRectangle;
    ring.transform = toJuce(handleTransform(r.x, r.width, r.height, static_cast<float>(getHeight()), true));
    const bool lifted = ring.shape != KDJFocusRing::roundedRectangle && ring.shape != KDJFocusRing::bracket;
    ring.x = r.x;
    ring.y = lifted ? r.y - 1.0f : r.y;
    ring.width = r.width;
    ring.height = r.height;
    ring.cornerRadius = geometry->cornerRadius;
    const auto& staged = painter->staged;
    const gfx::Color colour = fader ? pickColour(definition, staged.dark, staged.covered) : painter->themeColour(staged);
    ring.colour = gfx::Color4f::fromColor(colour);
    ring.visible = true;
    setFocusRingData(ring);
}

KDJSlider::ControlPainter::ControlPainter(KDJSlider* slider, std::shared_ptr<const Geometry> g, float value)
    : Painter(slider, numLayers, &parameterDefinitions.at(slider->getParameterIndex()), value), geometry(std::move(g))
{
}

void KDJSlider::ControlPainter::paintControl(gfx::Canvas* canvas, const Data& data)
{
    const HandleRect r = handle.load();
    const auto& g = *geometry;
    const float componentHeight = scaffold != nullptr ? static_cast<float>(scaffold->bounds.getHeight()) : 0.0f;
    const gfx::RoundRect body {gfx::Rect::ofXYWH(r.x, r.y, r.width, r.height), g.cornerRadius, g.cornerRadius};
    const gfx::Color base = themeColour(data);

    const int count = canvas->save();
    canvas->concat(handleTransform(g, r.x, r.width, r.height, componentHeight, true));

    if (g.style != faderStyle)
    {
        gfx::Color shadow = 0x26000000u;
        float radius = 6.0f;
        if (g.style == outlinedStyle)
        {
            shadow = gfx::withAlpha(base, 0x1A);
            radius = 0.0f;
        }
        else if (g.style == squareStyle)
        {
            shadow = data.dark == 1 ? 0xB2000000u : 0x47000000u;
            radius = 2.0f;
        }
        gfx::Paint paint(shadow, true);
        if (radius > 0.0f)
            paint.blur = gfx::Blur {gfx::blurSigmaForRadius(radius), true};
        canvas->drawRoundRect(body, paint);
    }

    if (g.style == outlinedStyle)
    {
        gfx::Paint clear(0u, true);
        clear.blend = gfx::BlendMode::clear;
        canvas->drawRoundRect(body, clear);
        gfx::Paint outline(gfx::withAlpha(base, 0xBF), true);
        outline.stroke(1.0f);
        canvas->drawRoundRect(body, outline);
        const gfx::Color fill = scaffold != nullptr ? scaffold->findColour(outlinedFillColourId) : 0u;
        canvas->drawRoundRect(body, gfx::Paint(gfx::withAlpha(fill, 0xBF), true));
    }
    else if (g.style != faderStyle)
    {
        canvas->drawRoundRect(body, gfx::Paint(base, true));
    }

    if (const TextData* shown = text(); shown != nullptr)
    {
        const auto& runs = shown->primary;
        const float textWidth = runs.bounds().width();
        if (g.style == squareStyle)
        {
            if (drawValueText.load() && r.width >= textWidth)
                drawTextData(runs, textAlpha(), *canvas, {r.x, r.y}, {r.width, r.height});
        }
        else if (g.style == faderStyle)
        {
            // The text and its line stay inside the value area. The runs are set in a box of the text's own
            // width, so whichever way they align they start at its left.
            const auto placed = placeFaderText(g, r, textWidth);
            drawTextData(runs, textAlpha(), *canvas, {placed.textLeft, r.y},
                         {placed.textRight - placed.textLeft, r.height}, placed.scale);
            const float lineY = r.y + r.height / 2.0f - 0.5f;
            if (placed.lineEnd > placed.lineStart)
            {
                gfx::Paint line(pickColour(*row, data.dark, data.covered), true);
                line.stroke(3.0f);
                canvas->drawLine(placed.lineStart, lineY, placed.lineEnd, lineY, line);
            }
        }
        else
        {
            const float scale = textFitScale(textWidth, r.width - 2.0f * handleTextInset);
            const float drawnWidth = textWidth * scale;
            if (drawnWidth > r.width)
            {
                // Too wide for the handle even made smaller: clipped to it, its end in view (where a typed
                // text's caret is).
                canvas->save();
                canvas->clipRoundRect(body, gfx::ClipOp::intersect, true);
                drawTextData(runs, textAlpha(), *canvas, {r.x - (drawnWidth - r.width) / 2.0f, r.y},
                             {r.width, r.height}, scale);
                canvas->restore();
            }
            else
            {
                drawTextData(runs, textAlpha(), *canvas, {r.x, r.y}, {r.width, r.height}, scale);
            }
        }
    }
    canvas->restoreToCount(count);
}
} // namespace juce
