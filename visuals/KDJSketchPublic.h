#pragma once

#include "KDJAudioParamsForUI.h"
#include "KDJControl.h"
#include "KDJFocusRing.h"
#include "QRVSketchCompositor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class KDJAudioParameter;
class KDJAudioProcessor;
class MeterMessaging;

// The component of the editor that hosts the product's live visual: it takes the settings, parameter values
// and section dependencies the editor hands over and applies them on the drawing thread, forwards pointer and
// key input to the visual, and knows every control of the editor by parameter index.
//
// This host carries no visual yet: every operation that would reach one answers as a host without a visual
// does (input not taken, no file interest, nothing drawn), while everything the editor writes is kept.
class KDJSketchPublic : public juce::Component, public juce::KDJFocusRing
{
public:
    using DependencyMap = std::map<int, std::map<int, bool>>;

    // A value handed to the drawing thread: written, then flagged, each by an atomic exchange; the reader
    // takes the flag first and then reads the value, so two writes before a frame apply once, the later.
    template <typename T>
    struct Setting
    {
        void set(T newValue)
        {
            value.exchange(newValue);
            changed.exchange(true);
        }
        // Drawing thread: true (with the value) when it was written since the last take.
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

    // Removes itself from every control it was added to when the host goes.
    class SketchControlKeyForwarder : public juce::KeyListener
    {
    public:
        explicit SketchControlKeyForwarder(KDJSketchPublic& owner) : host(owner) {}
        ~SketchControlKeyForwarder() override = default;

        bool keyPressed(const juce::KeyPress& key, juce::Component* originator) override;
        bool keyStateChanged(bool isKeyDown, juce::Component* originator) override;

    private:
        KDJSketchPublic& host;
    };

    static constexpr int numParameters = 34;

    KDJSketchPublic(KDJAudioProcessor& processor, bool gpuAcceleration);
    ~KDJSketchPublic() override;

    // Message thread: the editor registers its controls here as it makes them.
    void addSketchControl(std::shared_ptr<juce::KDJControl> control);
    void addControl(unsigned parameterIndex, std::shared_ptr<juce::KDJControl> control);

    // Message thread: a parameter's (normalised, previously reported) pair; the values-changed flag is raised
    // only when the pair differs from the one stored. False for an index the host does not have.
    bool storeParameterValue(unsigned parameterIndex, float normalised, float previous);
    // The stored pair of a parameter; (0, 0) for an index the host does not have.
    std::pair<float, float> getParameterValue(unsigned parameterIndex) const;

    // Message thread: the host's position in quarter notes and its tempo, from the processor's ring.
    void setHostPosition(double ppqPosition, double tempo);
    // Message thread: whether the parameter's value dims the section; nothing happens when already so.
    void setParameterDependency(unsigned section, unsigned parameter, bool dims);
    const DependencyMap& getSectionDependencies() const { return sectionDependencies; }

    // Message thread, under the host's mutex.
    bool isInterestedInFiles(const juce::StringArray& files);
    void filesDropped(const juce::StringArray& files, int x, int y);

    // Drawing thread.
    void createSketch(std::weak_ptr<MeterMessaging> meterRegistry, const KDSketchAudioParams& params);
    void initializeSketch();
    void prepareFrame(const QRVRenderContext& context);
    void renderFrame(const QRVRenderContext& context);
    void releaseGPU();
    bool hasSketch() const { return sketchBuilt.load(); }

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
    bool midiLearnActive = false;
    std::atomic<bool> hasKeyboardFocus {false};
    bool firstFrame = false;
    // The next prepareFrame sets the visual's surface up again (the frame's artwork was repainted).
    std::atomic<bool> surfaceReset {false};
    KDSketchAudioParams audioParams;
    std::array<KDJAudioParameter*, numParameters> parameters {};
    std::recursive_mutex mutex;
    std::shared_ptr<MeterMessaging> registry;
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

    // Stands for building the visual: createSketch asks it, and its answer is whether a visual now exists.
    // Unset, no visual is ever built. Tests record what the drawing thread asks of the host through it and
    // through the counts below.
    std::function<bool(const KDSketchAudioParams&, MeterMessaging*)> visualFactory;
    std::atomic<int> preparedFrames {0};
    std::atomic<int> renderedFrames {0};
    std::atomic<int> gpuReleases {0};

private:
    // An event the visual does not take goes on to the parent (the editor).
    void passToParent(int kind, const juce::MouseEvent& event);

    std::array<std::atomic<std::uint64_t>, numParameters> parameterValues {};
    // The host's position and tempo cross as one record under the mutex.
    double hostPpq = 0.0;
    double hostTempo = 120.0;
    bool hostPositionChanged = true;
    DependencyMap sectionDependencies;
    std::atomic<bool> dependenciesChanged {false};
    std::atomic<bool> sketchBuilt {false};
};
