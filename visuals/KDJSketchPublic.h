#pragma once

#include "KDJAtomicShared.h"
#include "KDJAudioParamsForUI.h"
#include "KDJFocusRing.h"
#include "KDJSketchAbstract.h"
#include "MeterMessaging.h"
#include "QRVSketchCompositor.h"
#include "TripleBuffer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class KDJAudioParameter;
class KDJAudioProcessor;

namespace juce
{
class KDJControl;
}

// The component of the editor window that hosts the product's main visual and carries what passes between
// the two threads it serves. On the render thread (or, without GL, the editor's timer) it builds the visual
// whenever the audio configuration or the meter registry changes, applies the settings and values the
// editor handed over, lets the visual draw and releases its GPU objects. On the message thread it takes
// mouse, key and focus events for the visual, turns the visual's mouse interactions into parameter changes
// inside change gestures, forwards the keys of the controls the visual draws, and accepts settings, values
// and section dependencies from the editor.
//
// Settings cross as a value plus a changed flag (value first, then the flag, each by atomic exchange),
// parameter values as 64-bit pairs, the dependencies through a triple buffer. The recursive mutex guards
// the visual against being replaced while a message-thread handler uses it, and, with GL, keeps the render
// thread's frame (meter delivery, set-up, drawing) and the timer's step without a frame apart.
class KDJSketchPublic : public juce::Component, public juce::KDJFocusRing, private juce::AsyncUpdater
{
public:
    static constexpr int numParameters = KDJSketchAbstract::numParameters;
    using ValuePair = KDJSketchAbstract::ValuePair;
    using DependencyMap = std::map<int, std::map<int, bool>>;
    // Makes the visual for a configuration; the product's main visual unless a test puts its own here.
    using VisualFactory = std::function<std::unique_ptr<KDJSketchAbstract>(
        const QRVSketch::VisualParams&, const KDSketchAudioParams&, MeterMessaging*)>;

    // A value the editor writes and the frame takes when its flag is raised.
    template <typename T>
    struct Setting
    {
        // Writer: the value, then the flag.
        void set(T v)
        {
            value.exchange(v);
            changed.exchange(true);
        }
        // Reader: true, with the latest value, when it was raised since the last take.
        bool take(T& out)
        {
            if (!changed.exchange(false))
                return false;
            out = value.load();
            return true;
        }

        std::atomic<T> value {};
        std::atomic<bool> changed {false};
    };

    // Gives the visual the keys of the controls it draws.
    class SketchControlKeyForwarder : public juce::KeyListener
    {
    public:
        explicit SketchControlKeyForwarder(KDJSketchPublic& owner) : host(owner) {}
        bool keyPressed(const juce::KeyPress& key, juce::Component* originator) override;
        bool keyStateChanged(bool isKeyDown, juce::Component* originator) override;

    private:
        KDJSketchPublic& host;
    };

    KDJSketchPublic(KDJAudioProcessor& processor, bool gpuAcceleration);
    ~KDJSketchPublic() override;

    // Message thread: the editor's control builder.
    void addSketchControl(std::shared_ptr<juce::KDJControl> control);
    void addControl(unsigned parameterIndex, std::shared_ptr<juce::KDJControl> control);
    // Message thread: a parameter's (current, reported before) normalised values, then the values flag. The
    // flag is raised only when the pair differs from the stored one; false for an index the host lacks.
    bool storeParameterValue(unsigned parameterIndex, float current, float before);
    // The stored pair of a parameter; (0, 0) for an index the host lacks.
    std::pair<float, float> getParameterValue(unsigned parameterIndex) const;
    // Message thread: whether a parameter's value dims a section.
    void setParameterDependency(unsigned section, unsigned parameter, bool dims);
    // Message thread: the master copy of what setParameterDependency stored.
    const DependencyMap& getSectionDependencies() const { return sectionDependencies; }
    bool isInterestedInFiles(const juce::StringArray& files);
    void filesDropped(const juce::StringArray& files, int x, int y);
    // Message thread: the advanced pane's slide, which moves the sliding sections.
    void setPaneOffset(float offset);

    // The host's transport, applied on the next frame. One thread calls it (the render thread's ring, or the
    // editor's timer): the pair crosses to the frame whole, so it does not matter which.
    void setHostPosition(double ppqPosition, double tempo);
    // Builds the visual when the registry or the configuration changed. Throws nothing: a build that fails
    // leaves no visual and is not tried again until one of the two changes.
    void createSketch(std::weak_ptr<MeterMessaging> registryReference, const KDSketchAudioParams& params);
    // Every stored setting into the visual, whether its flag is raised or not.
    void initializeSketch();
    // Settings, dependencies and values into the visual, then its set-up; skips the frame on any exception.
    // After a step without a frame the values and the step wait for the next frame: this one draws that step.
    void prepareFrame(const QRVRenderContext& context);
    // Message thread, while a render thread draws the frames and the visual wants none for anything else:
    // delivers the meter data and takes the step the next frame would take, without drawing. True when the
    // step left something to draw (the frame that draws it does not step again) or a step still waits for
    // its frame; false when a frame would show what is on screen, when there is no visual, or when a frame
    // holds the visual now (it delivers the data itself).
    bool stepWithoutFrame();
    // The visual into the frame, the smoother's step, the focus ring; without GL the redrawn area is
    // repainted. Skips the frame on any exception.
    void renderFrame(const QRVRenderContext& context);
    // Before the GL context goes or is made anew: the visual's GPU objects and the registrations. The next
    // createSketch builds again, so the meters come back on the new context.
    void releaseGPU();
    // Playback started: a full redraw on the next frame.
    void requestFullRedraw();
    // The plug-in was reset: meters back to rest, a full redraw and every setting again.
    void resetVisuals();
    // Read by the editor's timer while the drawing thread builds: a flag, not the pointer.
    bool hasSketch() const { return sketchBuilt.load(); }
    // Whether a visual exists that the next frame would change: it was still drawing in the last frame, or
    // something the editor hands it changed since (settings, parameter values, dependencies, the transport,
    // the mouse or keys). Meter data, which comes from the audio thread, the caller asks the registry about.
    bool wantsFrame() const;
    KDJSketchAbstract* getSketch() const { return sketch.get(); }

    // Without GL the shown children's pixels; with GL nothing (the frame draws them).
    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    const bool gpuAcceleration;
    // Message thread: while set, the visual's mouse changes nothing.
    bool midiLearnActive = false;
    juce::MouseCursor savedCursor;
    bool cursorOverridden = false;
    std::atomic<bool> hasKeyboardFocus {false};
    bool firstFrame = false;
    KDSketchAudioParams audioParams {};
    std::array<KDJAudioParameter*, numParameters> parameters {};
    // The caller's copy of the last transport it handed over; the frame's copy crosses through a triple buffer.
    std::pair<double, double> hostPosition {0.0, 120.0};
    std::unique_ptr<KDJSketchAbstract> sketch;
    std::atomic<bool> sketchBuilt {false};
    // The last frame found part of the visual due (render side), and input arrived since the last frame's
    // set-up (message thread).
    std::atomic<bool> visualMoving {true};
    std::atomic<bool> inputArrived {true};
    // A step without a frame left something to draw; the next frame draws it without stepping.
    std::atomic<bool> stepTaken {false};
    std::recursive_mutex mutex;
    // The registry the visual registered with; the editor's render callback drains it.
    std::shared_ptr<MeterMessaging> registry;
    KDJSketchAbstract::ParameterValues parameterValues {};
    std::atomic<bool> parameterValuesChanged {false};
    std::vector<std::shared_ptr<juce::KDJControl>> sketchControls;
    std::unordered_map<unsigned, std::shared_ptr<juce::KDJControl>> controlsByIndex;
    SketchControlKeyForwarder keyForwarder {*this};
    Setting<bool> advancedPaneOpen;
    Setting<int> language;
    Setting<int> theme;
    Setting<bool> metering;
    Setting<int> keyboardFocusMode;
    Setting<int> granularity;
    Setting<int> focusIndex;
    DependencyMap sectionDependencies;
    std::atomic<bool> dependenciesChanged {false};
    std::vector<QRVSketch::ValueChange> pendingValueChanges;
    std::vector<KDJSketchAbstract::GestureMark> pendingGestureMarks;
    // Raised by the editor when it repainted its artwork (new frame size or scale): the next set-up rebuilds
    // the targets.
    std::atomic<bool> surfaceReset {false};
    VisualFactory visualFactory;
    // What the drawing side asks of the host, for tests that watch the editor drive it: called first in every
    // createSketch (an exception it throws leaves createSketch), and the calls of each frame step counted.
    std::function<void(const KDSketchAudioParams&, bool withRegistry)> onCreateSketch;
    std::atomic<int> preparedFrames {0};
    std::atomic<int> renderedFrames {0};
    std::atomic<int> gpuReleases {0};

private:
    void handleMouse(int kind, const juce::MouseEvent& event, void (juce::Component::*forward)(const juce::MouseEvent&));
    void applyChanges();
    void applyAdvancedPane(bool open);
    void applyLanguage(int value);
    void applyTheme(int value);
    void applyFocusIndex(int value);
    void applyMetering(bool on);
    void applyKeyboardFocusMode(int value);
    void applyDependencies(bool onlyNew);
    void showRing(const juce::KDJFocusRing::Data& data);
    void handleAsyncUpdate() override;

    TripleBuffer<DependencyMap> dependencyBuffer;
    TripleBuffer<std::pair<double, double>> positionBuffer;
    // A build failed for this registry and configuration: not tried again until one changes.
    bool buildFailed = false;
    // The focus ring the render thread computed, handed to the message thread.
    juce::KDJAtomicShared<const juce::KDJFocusRing::Data> pendingRing;
    juce::KDJFocusRing::Data lastRing;
    std::atomic<bool> softwareFrames {false};
};
