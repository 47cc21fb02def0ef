#pragma once

#include "KDDrawingLayer.h"
#include "KDJControl.h"
#include "KDJControlPainter.h"

#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
// The switch of a stepped parameter: one place (a position rectangle) per value on the artwork; a press picks
// the position under the pointer and a highlight slides to it. Style 7 is an on/off switch whose knob slides
// between two places; every other style is a selector that shows each value's label and rings the chosen one.
class KDJToggle : public KDJControl
{
public:
    class ControlPainter;

    // A position rectangle: x, y, width, height.
    struct alignas(16) Area
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;

        bool contains(Point<float> p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
        Point<float> centre() const { return {x + width / 2.0f, y + height / 2.0f}; }
        bool operator==(const Area&) const = default;
    };

    // Fixed at construction and shared with the painter, which may outlive the toggle by a frame.
    struct Geometry
    {
        // Control kind 7 with any style but 7.
        bool selector = false;
        int controlKind = 7;
        int style = 7;
        float cornerRadius = 0.0f;
        // One per value, in value order, in the control's coordinates.
        std::vector<Area> positions;
    };

    static constexpr int switchStyle = 7;

    // The positions are in the editor's coordinates (the row's value areas), one per value.
    KDJToggle(KDJAudioParameter* parameter, unsigned parameterIndex, const std::vector<KDRect>& positions);
    // With a row of its own (fixtures); the index still names the parameter and its table row.
    KDJToggle(KDJAudioParameter* parameter, unsigned parameterIndex, const std::vector<KDRect>& positions,
              const KDParameterDefinition& row);
    ~KDJToggle() override;

    // The tooltip names the value under the pointer.
    void mouseMove(const MouseEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    // Dragging across the positions selects each in turn.
    void mouseDrag(const MouseEvent& event) override;
    // A click on the chosen place of a two-valued toggle flips it on release.
    void mouseUp(const MouseEvent& event) override;
    void resized() override;
    // Return advances; arrows move by screen direction.
    bool keyDownForOwner(const HeldKey& key) override;
    bool keyUpForOwner(const HeldKey& key) override;
    void updatePainterData() override;
    void stepWithArrowKey(const HeldKey& key) override;

    // The next value, past the last the first, set on the parameter.
    void advance();

    const Geometry& getGeometry() const { return *geometry; }
    Area getHighlight() const { return highlight; }
    // The position under a point (control coordinates), or -1.
    int positionAt(Point<float> point) const;
    const std::shared_ptr<ControlPainter>& getControlPainter() const { return controlPainter; }

private:
    // The value shown, as a position index.
    int currentPosition() const;
    void selectPosition(int position);
    void refreshFocusRing();

    std::shared_ptr<const Geometry> geometry;
    std::shared_ptr<ControlPainter> controlPainter;
    Area highlight;
    // The press in progress set the value itself: its release must not flip it back.
    bool pressChangedValue = false;
    bool returnGestureOpen = false;
};

class KDJToggle::ControlPainter : public KDJControl::Painter
{
public:
    ControlPainter(KDJToggle* toggle, std::shared_ptr<const Geometry> geometry, float value);

    void paintControl(gfx::Canvas* canvas, const Data& data) override;

    const std::shared_ptr<const Geometry> geometry;
    // Written by the toggle, read at every frame.
    std::atomic<Area> highlight;

private:
    void paintSwitch(gfx::Canvas& canvas, const Data& data, const Area& knob);
    void paintSelector(gfx::Canvas& canvas, const Data& data, const Area& ring);

    // Render thread: the selector's value labels in the language and theme they were read for.
    std::vector<KDDrawingLayer> labels;
    int labelsLanguage = -1;
    int labelsDark = -1;
};
} // namespace juce
