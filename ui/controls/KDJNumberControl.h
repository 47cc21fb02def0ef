#pragma once

#include "KDJControl.h"
#include "KDJControlPainter.h"

#include <memory>

namespace juce
{
// The value box: a rounded box that shows the value text over a fill as long as the value is high, with a
// marker at the fill's edge. A drag anywhere on the control moves the value by the pointer's travel, never
// jumping to the pointer; the whole range takes at least 124 pixels of travel, however small the box. Style 1
// fills along the row's axis, style 9 shows the text only, style 11 draws a bar under the text.
class KDJNumberControl : public KDJControl
{
public:
    class ControlPainter;

    // The travel that sweeps the whole range is at least this long.
    static constexpr float minimumDragLength = 124.0f;

    KDJNumberControl(KDJAudioParameter* parameter, unsigned parameterIndex);
    // With a row of its own (fixtures); the index still names the parameter and its table row.
    KDJNumberControl(KDJAudioParameter* parameter, unsigned parameterIndex, const KDParameterDefinition& row);
    ~KDJNumberControl() override;

    void mouseDown(const MouseEvent& event) override;
    void mouseDrag(const MouseEvent& event) override;
    // A resize cursor along the row's axis; in MIDI learn the parent's.
    void updateMouseCursor() override;
    void updatePainterData() override;
    // The travel is measured against the drag length, not the box: the row's inverted flag plays no part.
    float setValueFromDrag(int granularity, float startValue, Point<float> delta) override;

    float getDragLength() const { return dragLength; }
    const std::shared_ptr<ControlPainter>& getControlPainter() const { return controlPainter; }

private:
    // Ctrl alone: whole fine steps, one for every three step widths of travel.
    void dragByFineSteps(float along, int anchor, float startValue);

    const KDRect valueArea;
    const float dragLength;
    std::shared_ptr<ControlPainter> controlPainter;
};

class KDJNumberControl::ControlPainter : public KDJControl::Painter
{
public:
    // What the painter needs of the row, copied: it may outlive the control by a frame.
    struct Look
    {
        KDRect valueArea;
        bool vertical = false;
        int style = 1;
        float cornerRadius = 0.0f;
    };

    ControlPainter(KDJNumberControl* control, const Look& look, float value);

    void paintControl(gfx::Canvas* canvas, const Data& data) override;

    // Render thread: the level as last drawn, eased towards the value while the value layer runs.
    float displayedLevel() const { return level; }
    // The marker's radius at a level: 2 in the middle of the range, 4 at either end.
    static float markerRadius(float level);

    const Look look;

private:
    // Where a text goes across a box of the width at x, and at what scale.
    struct PlacedText
    {
        float x = 0.0f;
        float scale = 1.0f;
    };
    static PlacedText placeText(const TextData::Runs& runs, float x, float width);
    void drawMarker(gfx::Canvas& canvas, gfx::Color colour);

    float level = 0.0f;
};
} // namespace juce
