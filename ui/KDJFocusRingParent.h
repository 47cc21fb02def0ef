#pragma once

#include "KDJAtomicShared.h"
#include "KDJComponent.h"
#include "KDJFocusRing.h"
#include "KDJRenderSnapshot.h"

#include <memory>

namespace juce
{
// The transparent overlay the editor keeps over the control that has the keyboard focus, 8 points larger on
// every side; its painter draws a dashed outline that runs round the control, in the shape the control's
// record describes. It never takes a click.
class KDJFocusRingParent : public KDJComponent
{
public:
    class Painter;
    using DataPointer = std::shared_ptr<const KDJFocusRing::Data>;

    // How far the overlay stands out from the focused control on every side.
    static constexpr int margin = 8;

    KDJFocusRingParent();
    ~KDJFocusRingParent() override;

    // Repaints every frame while a record is current, which moves the dashes; once more after it went.
    bool tick(bool force) override;

    // Message thread: makes data the current record. True, and the overlay marked changed, when it is another
    // record than before.
    bool exchangeData(DataPointer data);
    // Any thread.
    DataPointer getCurrentData() const { return currentData.load(); }

    // The drawing thread's step before it draws the snapshot's nodes: the painter gets the snapshot's record
    // while it is still current, else the empty record, so a ring never shows round a control that lost the
    // focus after the snapshot was taken. Repaints only when what the painter holds changes.
    void applySnapshotFocusData(const KDJRenderSnapshot& snapshot);

    const std::shared_ptr<Painter>& getPainter() const { return painter; }

    // The current record was replaced since the last tick (message thread).
    bool changed = false;

private:
    KDJAtomicShared<const KDJFocusRing::Data> currentData;
    // Drawing thread only: what the painter was last given.
    KDJFocusRing::Data appliedData;
    std::shared_ptr<Painter> painter;
};

class KDJFocusRingParent::Painter : public KDJSkiaComponent::PainterBase
{
public:
    // The ring's opacity against the record's colour.
    static constexpr float alphaFactor = 0.65f;
    // A painted frame moves the dashes by this part of a period: one whole period in 90 frames.
    static constexpr float phaseStep = 1.0f / 90.0f;

    void paint(gfx::Canvas* canvas) override;

    // Drawing thread only. Runs from 0 towards -1 and wraps.
    float phase = 0.0f;
    KDJFocusRing::Data data;
};
} // namespace juce
