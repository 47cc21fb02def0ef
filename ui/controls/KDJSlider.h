#pragma once

#include "KDJControl.h"
#include "KDJControlPainter.h"

#include <gfx/Geometry.h>

#include <atomic>
#include <memory>

namespace juce
{
// The linear slider: a rounded handle that runs along its parameter's value area, horizontally or from the
// bottom up, with the value text on it or beside it. The row's style sets the look: 0 a filled handle with a
// soft shadow, 1 an outlined handle, 11 a fader (a line leading to the value text, no handle body), 10 a
// square handle that shows its value only while dragged or focused. Two of them in handle modes 1 and 2 are
// the low and high handles of a range.
class KDJSlider : public KDJControl
{
public:
    class ControlPainter;

    enum HandleMode : int
    {
        standAlone = 0,
        lowHandle = 1,
        highHandle = 2
    };

    // How the handle is placed: fixed at construction and shared with the painter, which may outlive the
    // slider by a frame, so it holds copies of what it needs of the row.
    struct Geometry
    {
        HandleMode mode = standAlone;
        int style = 0;
        bool horizontal = true;
        float cornerRadius = 0.0f;
        // The handle's size when nothing stretches it.
        float handleWidth = 0.0f;
        float handleHeight = 20.0f;
        KDRect valueArea;
        // The band a range keeps between its two handles.
        float handleOffset = 0.0f;
        float controlWidth = 0.0f;
        // The control's cell, whose edge a slanted handle keeps clear of.
        KDRect cellArea;
    };

    // The handle before its transform: x, y, width, height. Crosses to the render thread as one value.
    struct alignas(16) HandleRect
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;

        bool operator==(const HandleRect&) const = default;
    };

    // The gap between a range's handles and the line that splits it.
    static constexpr float rangeBand = 11.0f;

    KDJSlider(KDJAudioParameter* parameter, unsigned parameterIndex, HandleMode mode, int handleWidth);
    // With a row of its own (fixtures); the index still names the parameter and its table row.
    KDJSlider(KDJAudioParameter* parameter, unsigned parameterIndex, HandleMode mode, int handleWidth,
              const KDParameterDefinition& row);
    ~KDJSlider() override;

    void mouseDown(const MouseEvent& event) override;
    void mouseDrag(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    // A range's handles leave the band around the range's centre line to the range itself.
    bool hitTest(int x, int y) override;
    void focusLost(FocusChangeType cause) override;
    // The value text when it changed, the handle while it moves, and the focus ring every time.
    void updatePainterData() override;
    void stepWithArrowKey(const HeldKey& key) override;
    void typedTextChanged(const String& text) override;
    // Inside the handle as drawn.
    bool isInValueArea(Point<float> point) override;

    // Places a handle at x of size (width, height) in a component of the given height: slanted on a
    // horizontal stand-alone slider (kept clear of its cell's edge), centred across a vertical one, beside the
    // centre line for a range's handles (moved towards the range's middle with the shift, and with it kept over
    // the value area, clear of the labels beside it).
    static gfx::Affine handleTransform(const Geometry& geometry, float x, float width, float height,
                                       float componentHeight, bool withShift);
    gfx::Affine handleTransform(float x, float width, float height, float componentHeight, bool withShift) const;
    // The centre of the handle as drawn (without a range's shift), in the parent's coordinates.
    Point<float> handleCentre() const;

    // Where a fader sets its value text in the handle r: the value area's width from the handle's left, the
    // text's scale (it shrinks whole to leave the line its least), its extent, and the line that runs on from
    // it to the area's right.
    struct FaderText
    {
        float boxWidth = 0.0f;
        float scale = 1.0f;
        float textLeft = 0.0f;
        float textRight = 0.0f;
        float lineStart = 0.0f;
        float lineEnd = 0.0f;
    };
    static FaderText placeFaderText(const Geometry& geometry, const HandleRect& r, float textWidth);
    // The value badge as drawn, in this component's coordinates: the bounding box of the slanted or shifted
    // handle's rounded body, or a fader's text with its line. The painter draws from the same geometry.
    gfx::Rect valueBadgeBounds() const;

    const Geometry& getGeometry() const { return *geometry; }
    HandleRect getHandleRect() const { return handleRect; }
    gfx::Rect getValueTextBounds() const { return valueTextBounds; }
    const std::shared_ptr<ControlPainter>& getControlPainter() const { return controlPainter; }
    bool isValueTextShown() const { return valueTextShown; }
    bool isValueTextPinned() const { return valueTextPinned; }

    // Emitted whenever the handle was placed again; the range follows its handles with it.
    KDJSignals::Signal<void()> handleMoved;

private:
    void placeHandle(bool animate);
    void refreshFocusRing();
    void setValueTextShown(bool shown);
    // The handle's centre along the drag axis.
    float handleCentreAlongAxis() const;
    // Ctrl alone: whole fine steps, one for every two step widths of pointer travel.
    void dragByFineSteps(float along, int anchor, float startValue);

    std::shared_ptr<const Geometry> geometry;
    std::shared_ptr<ControlPainter> controlPainter;
    // Style 10: the text shows while typed text is in it (pinned) or while asked for (shown).
    bool valueTextPinned = false;
    bool valueTextShown = false;
    HandleRect handleRect;
    gfx::Rect valueTextBounds;
};

class KDJSlider::ControlPainter : public KDJControl::Painter
{
public:
    ControlPainter(KDJSlider* slider, std::shared_ptr<const Geometry> geometry, float value);

    void paintControl(gfx::Canvas* canvas, const Data& data) override;

    const std::shared_ptr<const Geometry> geometry;
    // Written by the slider, read at every frame.
    std::atomic<HandleRect> handle;
    // Style 10: the value text is drawn.
    std::atomic<bool> drawValueText {false};
};
} // namespace juce
