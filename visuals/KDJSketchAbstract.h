#pragma once

#include "KDJKeyHandler.h"
#include "KDJSignals.h"
#include "QRVSketch.h"
#include "QRVSketchCompositor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
class KDJControl;
}

// The base of a product's main visual: it owns the child sketches, keeps a smoothed copy of the parameter
// values for them, decides each frame which children show, ticks them, redraws the ones whose layers
// changed and puts them on screen (through its compositor). It also routes the mouse to the child under
// the pointer, keeps a keyboard focus among the children, steps the controls of the focused child with the
// arrow keys, dims children by section dependencies and resets the meters.
//
// Threads: the visual host drives the frame from the render thread (or, without GL, the editor's timer):
// pullParameterValues, setupGPU, render, then the smoother's step. The mouse and key operations run on the
// message thread under the host's lock. What both sides touch is atomic or written only before the visual
// is handed to the host.
class KDJSketchAbstract : public KDJSignals::Trackable, public juce::KDJKeyHandler
{
public:
    static constexpr int numParameters = 34;

    // A parameter's (latest normalised value, the value reported before it), exchanged as one 64-bit word.
    struct alignas(8) ValuePair
    {
        float latest = 0.0f;
        float earlier = 0.0f;
    };
    using ParameterValues = std::array<std::atomic<ValuePair>, numParameters>;

    // One parameter in one of the two views: its value (real units) and what the last pull did to it.
    struct ParameterView
    {
        const float* value = nullptr;
        bool* changed = nullptr;
        bool* rising = nullptr;
        bool* falling = nullptr;
    };

    // A change gesture the host opens (begin) or closes for a parameter a child set with the mouse.
    struct GestureMark
    {
        int parameter = 0;
        bool begin = false;
    };

    // The fade that carries the smoothed values to their targets after a change: each frame keeps
    // `coefficient` of the remaining difference until `level` has climbed from 0 to 1 by `step`.
    struct Smoother
    {
        Smoother();
        // A new time recomputes step and coefficient; the same time changes nothing.
        void setTimeMs(float ms);
        // One rendered frame (the host calls it after each frame).
        void advance();

        KDJSignals::Signal<void()> onFinished;
        std::atomic<bool> active {false};
        std::atomic<float> level {1.0f};
        std::atomic<float> timeMs {0.0f};
        std::atomic<float> step {0.0f};
        std::atomic<float> residual {0.0067379470f}; // e^-5
        bool snapNext = true;
        bool enabled = true;
        float frameRate = 60.0f;
        std::atomic<float> coefficient {0.0f};
        int cycleLimit = 0;
        int cycleIncrement = 1;
        std::atomic<bool> skip {false};
        int cycleCount = 0;
        std::atomic<bool> pending {false};
        std::atomic<bool> finished {false};
    };

    // Milliseconds of a steady clock (the refresh clock and the children's drawing times); tests inject one.
    using Clock = QRVSketchCompositor::Clock;

    explicit KDJSketchAbstract(const QRVSketch::VisualParams& params, Clock clock = QRVSketchCompositor::steadyMilliseconds);
    ~KDJSketchAbstract() override;
    KDJSketchAbstract(const KDJSketchAbstract&) = delete;
    KDJSketchAbstract& operator=(const KDJSketchAbstract&) = delete;

    virtual void attachControls(std::vector<std::shared_ptr<juce::KDJControl>> controls);
    // Once per frame, before the children tick; dt is 1/60.
    virtual void updateVisualState(float dt);
    // Once per frame, after the children ticked.
    virtual void childrenUpdated(float dt);
    // Passes the tempo on; the position is not used.
    virtual void setHostPosition(double ppqPosition, double tempo);
    virtual void hostPositionChanged(double tempo);
    virtual bool hasFocusedControl();
    bool keyDownForOwner(const HeldKey& key) override;
    bool keyUpForOwner(const HeldKey& key) override;
    virtual bool isInterestedInFiles(const juce::StringArray& files);
    // May append (parameter, normalised value) entries for the host to apply.
    virtual void filesDropped(const juce::StringArray& files, int x, int y, std::vector<QRVSketch::ValueChange>& changes);
    // Every child's meters back to rest, and a full redraw.
    virtual void resetMeters();
    // After every child got the new theme.
    virtual void themeChanged();
    // After advancedPaneOpen changed.
    virtual void advancedPaneChanged();
    // The keys are the visual's while one of its children has the focus.
    bool isKeyHandlerFor(juce::Component* component) override;

    // Render thread, every frame: takes the values the host published (consuming each changed pair with one
    // compare-and-exchange) and moves the smoothed copy one step.
    void pullParameterValues(bool valuesChanged, ParameterValues& pairs);
    // Render thread, every frame after the pull: scale and GL objects (on rebuild), the refresh clock, the
    // visual state, which children show, their targets and their ticks. Nothing happens with a GL context
    // that is not current. Without step the visual state and the ticks are left out: stepWithoutFrame took
    // them for this frame.
    void setupGPU(const QRVRenderContext& context, bool rebuild, bool step = true);
    // The step a frame takes (after the pull), without a frame and without GL: the visual state and the ticks
    // of the children shown in the last frame. True when a child now has something to draw, which the next
    // frame draws without stepping again; false when the frame would show exactly what is on screen.
    bool stepWithoutFrame();
    // Render thread: draws the children whose layers changed and puts every shown child on screen. Children
    // of kind 4 go only into a given target, the others only into the frame; z limits the children drawn.
    void render(const QRVRenderContext& context, std::optional<QRVFrameTarget> target, int minZ, int maxZ);
    // Without GL: the shown children's pixels, in g's units, which must be the frame's pixels.
    void paintSoftware(juce::Graphics& g) const;
    // What the last software render redrew, in frame pixels.
    const juce::RectangleList<int>& redrawnArea() const { return compositor.redrawnArea; }
    // Render thread, before the GL context goes or the visual is replaced. The visual stays usable.
    void releaseGPU();
    // Outer key a section id; a section is dimmed while any of its flags is set. Sections without an entry
    // keep their state.
    void setSectionDependencies(const std::map<int, std::map<int, bool>>& dependencies);
    // Message thread, under the host's lock: kinds as QRVSketch::MouseKind. True when the visual used the
    // event; the children's value changes and the gestures they need go into the two lists.
    bool dispatchMouse(int kind, const juce::MouseEvent& event, std::vector<QRVSketch::ValueChange>& changes,
                       std::vector<GestureMark>& marks);
    // A full redraw on the next frame (playback started, meters reset).
    void requestFullRedraw();

    // Whether a child is hidden this frame by the advanced pane (closed, or a sliding section outside it).
    bool hiddenByPane(const QRVSketch& child) const;
    // The horizontal offset of a child's section: the pane's slide for a sliding section, else 0.
    float sectionOffset(const QRVSketch& child) const;
    const QRVSketchCompositor& getCompositor() const { return compositor; }
    // A child that threw while it was built, ticked or drawn; it stays undrawn until the visual is rebuilt.
    bool hasFailed(int childId) const { return compositor.failedChildren.contains(childId); }

    QRVSketch::VisualParams visualParams;
    std::vector<ParameterView> targetView;
    std::vector<ParameterView> smoothedView;
    bool gpuMode = false;
    std::vector<std::shared_ptr<QRVSketch>> children;
    std::vector<std::shared_ptr<QRVSketch>> visibleChildren;
    bool firstPull = true;
    std::atomic<bool> advancedPaneOpen {false};
    std::atomic<float> paneOffset {0.0f};
    int hoveredIndex = 0;
    bool hovering = false;
    int focusIndex = -1;
    std::atomic<int> focusedChild {-1};
    std::atomic<bool> doubleClickFocus {false};
    std::map<int, std::vector<int>> heldArrowKeys;
    std::function<juce::KDJControl*(unsigned)> controlLookup;
    std::vector<int> openGestures;
    std::array<float, numParameters> targetNormalised {};
    std::array<float, numParameters> smoothedNormalised {};
    std::array<float, numParameters> targetValues {};
    std::array<float, numParameters> smoothedValues {};
    std::array<bool, numParameters> changed {};
    std::array<bool, numParameters> smoothedChanged {};
    std::array<bool, numParameters> rising {};
    std::array<bool, numParameters> falling {};
    std::array<bool, numParameters> smoothedRising {};
    std::array<bool, numParameters> smoothedFalling {};
    Smoother smoother;
    float scale = 0.0f;
    double refreshStampMs = 0.0;
    bool refreshAll = true;

protected:
    Clock clock;

private:
    void moveTarget(int index, float value);
    bool hitTestable(const QRVSketch& child) const;
    // The child at the event's press point (or, for moves, enters and exits, its position), topmost first.
    int findHit(int kind, const juce::MouseEvent& event) const;
    bool deliver(int n, int kind, const juce::MouseEvent& event, std::vector<QRVSketch::ValueChange>& changes);
    bool moveFocus(QRVSketch& child, bool forward);
    bool stepWithArrowKeys(QRVSketch& child, const HeldKey& key);
    void setActive(QRVSketch& child, bool active);

    QRVSketchCompositor compositor;
    // The children drawn by one render, kept so that a frame allocates nothing.
    std::vector<std::shared_ptr<QRVSketch>> drawList;
};
