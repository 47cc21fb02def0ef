/*
 * Animates the dashed outline from the focused control's record. exchangeData swaps the record in
 * atomically and tick keeps asking for frames; before drawing, applySnapshotFocusData copies the
 * record into the painter, whose paint builds the outline, fits the dashes and strokes it. Because
 * the painter works on its own copy, the current record can be replaced while it draws.
 */
#include "KDJFocusRingParent.h"

#include <gfx/Effects.h>
#include <gfx/PathWalker.h>

#include <cmath>

namespace juce
{
namespace
{
const KDJFocusRing::Data emptyRecord {};

gfx::Path outlineOf(const KDJFocusRing::Data& d)
{
    const auto x = d.x, y = d.y, w = d.width, h = d.height, r = d.cornerRadius, e = d.extension;
    constexpr float cornerWeight = 0.5f;
    gfx::Path path;
    switch (d.shape)
    {
        case KDJFocusRing::roundedRectangle:
            path.addRoundRect(gfx::RoundRect {gfx::Rect::ofXYWH(x, y, w, h), r, r}.outset(e));
            break;
        case KDJFocusRing::bracket:
            // The open ends stay flush with x while the other sides move out by e. With x 10, w
            // 40, e 3 and r 4, the top line stops at 49 and the corner ends at 53.
            path.moveTo(x, y - e)
                .lineTo(x + w + e - r, y - e)
                .conicTo(x + w + e, y - e, x + w + e, y - e + r, cornerWeight)
                .lineTo(x + w + e, y + h + e - r)
                .conicTo(x + w + e, y + h + e, x + w + e - r, y + h + e, cornerWeight)
                .lineTo(x, y + h + e);
            break;
        case KDJFocusRing::linesAboveAndBelow:
            // The lower line sits 2 points lower than a bracket's bottom edge would.
            path.moveTo(x, y - e).lineTo(x + w + e, y - e);
            // Drawn right to left, so both lines run the same way round the control.
            path.moveTo(x + w + e, y + h + e + 2.0f).lineTo(x, y + h + e + 2.0f);
            break;
        default:
        {
            // The straight line ignores the extension and the corner radius.
            const gfx::Point ends[] {{x, y}, {x + w, y + h}};
            path.addPolyline(ends, false);
            break;
        }
    }
    return path;
}
} // namespace

KDJFocusRingParent::KDJFocusRingParent() : painter(std::make_shared<Painter>())
{
    setInterceptsMouseClicks(false, false);
    setPainter(painter);
}

KDJFocusRingParent::~KDJFocusRingParent()
{
    painter.reset();
    currentData.store(nullptr);
}

bool KDJFocusRingParent::tick(bool force)
{
    if (currentData.load() != nullptr || changed || force)
    {
        scaffold->markDirty();
        changed = false;
        return true;
    }
    return false;
}

bool KDJFocusRingParent::exchangeData(DataPointer data)
{
    // Records are compared by pointer, so a new record with equal values still counts as a change.
    const auto previous = currentData.exchange(data);
    if (previous == data)
        return false;
    changed = true;
    return true;
}

void KDJFocusRingParent::applySnapshotFocusData(const KDJRenderSnapshot& snapshot)
{
    // This local keeps the record alive while next refers into it, even if another thread
    // exchanges the pointer meanwhile.
    const auto current = currentData.load();
    const auto& next = current != nullptr && current == snapshot.focusData ? *current : emptyRecord;
    if (next == appliedData)
        return;
    appliedData = next;
    painter->data = next;
    scaffold->markDirty();
}

void KDJFocusRingParent::Painter::paint(gfx::Canvas* canvas)
{
    if (!data.visible)
        return;
    canvas->save();
    // The overlay starts 8 points up and left of the control, so the control's (0, 0) lands at (8,
    // 8).
    canvas->translate(static_cast<float>(margin), static_cast<float>(margin));
    // fmod keeps the sign of its first argument, so the phase stays above -1 and at most 0. A
    // hidden ring returns earlier and keeps its phase.
    phase = std::fmod(phase - phaseStep, 1.0f);

    auto colour = data.colour;
    colour.a *= alphaFactor;
    gfx::Paint paint(colour.toColor(), true);
    paint.stroke(data.strokeWidth);

    const auto path = outlineOf(data);
    const gfx::PathWalker walker(path, false, 1.0f);
    const auto length = walker.hasContour() ? walker.length() : 0.0f;
    // An outline too short for one whole period is drawn solid.
    if (const auto dashes = gfx::DashPattern::fitted(length, data.dash, data.gap, phase))
        paint.outlineEffect = std::make_shared<const gfx::OutlineEffect>(*dashes);

    const auto& t = data.transform;
    canvas->concat(gfx::Affine::fromRows(t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12));
    canvas->drawPath(path, paint);
    canvas->restore();
}
} // namespace juce
