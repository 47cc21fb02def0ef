#pragma once

#include "KDJControl.h"
#include "KDJControlPainter.h"

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
// A parameter whose element a visual draws itself: the control keeps the parameter logic (value, gestures,
// wheel, keys, typed entry, tooltip, focus) but draws at most a rounded, possibly rotated box with the value
// text, or what a drawing function the visual hands it draws. Every pointer event goes on to the sketch host,
// which hit-tests and drags its own elements. The visual sets the painter's rectangles, flags and function.
class KDJSketchControl : public KDJControl
{
public:
    class ControlPainter;

    // The host is not owned and outlives the control.
    KDJSketchControl(KDJAudioParameter* parameter, unsigned parameterIndex, Component* sketchHost);
    // With a row of its own (fixtures); the index still names the parameter and its table row.
    KDJSketchControl(KDJAudioParameter* parameter, unsigned parameterIndex, Component* sketchHost,
                     const KDParameterDefinition& row);
    ~KDJSketchControl() override;

    void mouseMove(const MouseEvent& event) override;
    void mouseEnter(const MouseEvent& event) override;
    void mouseExit(const MouseEvent& event) override;
    // Takes the keyboard focus by the key-entry mode; the sketch decides what the press does.
    void mouseDown(const MouseEvent& event) override;
    void mouseDrag(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    // Inside the painter's hit rectangle, rounded by its corner radius; never while hidden and untouchable.
    bool hitTest(int x, int y) override;
    void focusGained(FocusChangeType cause) override;
    void updatePainterData() override;

    const std::shared_ptr<ControlPainter>& getControlPainter() const { return controlPainter; }
    Component* getSketchHost() const { return sketchHost; }

    // The tooltip adds the value to the name.
    bool valueInTooltip = false;
    // While the painter is hidden, the pointer goes through the control.
    bool hiddenMeansUntouchable = true;

private:
    std::shared_ptr<ControlPainter> controlPainter;
    Component* const sketchHost;
};

class KDJSketchControl::ControlPainter : public KDJControl::Painter
{
public:
    // A rectangle that crosses to the render thread as one value.
    struct alignas(16) Box
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;

        bool operator==(const Box&) const = default;
    };

    using DrawFunction = std::function<void(gfx::Canvas&, ControlPainter&)>;

    ControlPainter(KDJSketchControl* control, float value);
    ~ControlPainter() override;

    void paintControl(gfx::Canvas* canvas, const Data& data) override;

    // Message thread: the drawing function the visual hands over; null for none.
    void setDrawFunction(DrawFunction function);
    // Render thread, for the drawing function: the state being drawn.
    const Data& drawnData() const { return current; }

    // The box drawn with the value text, and where the control takes the pointer.
    std::atomic<Box> drawnBox;
    std::atomic<Box> hitBox;
    std::atomic<bool> hidden {false};
    std::atomic<float> cornerRadius {0.0f};
    // Radians, about the drawn box's centre.
    std::atomic<float> angle {0.0f};

private:
    KDJAtomicShared<const DrawFunction> drawFunction;
    Data current;
};
} // namespace juce
