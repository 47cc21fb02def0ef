#pragma once

#include "KDJSignals.h"
#include "KDJUndoManager.h"
#include "PresetFiles.h"
#include "QRVChecked.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KDJAudioProcessor;
class KDJPresetController;

// The values of some parameters (normalised) with the preset they belong to and whether they differed
// from it. Undo steps and the A/B sides are made of these.
struct StateSnapshot
{
    StateSnapshot(juce::AudioProcessor* processor, std::weak_ptr<KDJPresetController> presetController);

    // All 34 parameters in index order, the uuid and the store's modified flag (true without a store).
    void capture(const juce::String& uuid);
    // Sets every stored value with listener notification and without a gesture, then restores the preset
    // selection and its modified flag.
    void apply() const;

    juce::AudioProcessor* processor = nullptr;
    juce::Array<std::pair<int, float>> values;
    juce::String presetUuid;
    // The preset by its listed element too: its uuid may be another preset's as well, or empty.
    QRVChecked<PresetFiles::ListedPreset> listed;
    bool modified = false;
    std::weak_ptr<KDJPresetController> presetController;
};

class ChangeAction : public KDJUndoableAction
{
public:
    ChangeAction(juce::AudioProcessor* processor, const std::weak_ptr<KDJPresetController>& presetController);

    bool perform() override;
    bool undo() override;

    StateSnapshot before;
    StateSnapshot after;
    juce::AudioProcessor* processor = nullptr;
};

// Records what the user changes as undo steps: every change gesture (a drag, a click, a key, a wheel step,
// a MIDI-mapped change) and every named change (a preset applied, settings pasted). Changes that end within
// half a second of the newest step's creation join that step. While a gesture on Filter Range Low or High is
// open, it keeps High at least twice Low. It also keeps the A/B sides.
//
// Everything runs on the message thread except the change notification, which also arrives on the host's
// thread for values the host sets; there it only emits parameterChanged and reads the atomic linked set.
class KDJParameterManager : public juce::AudioProcessorListener, public KDJSignals::Trackable
{
public:
    // Registers itself as a listener of the processor until it is destroyed.
    KDJParameterManager(KDJAudioProcessor& owner, KDJUndoManager* undoManager);
    KDJParameterManager(juce::AudioProcessor& processor, KDJUndoManager* undoManager);
    ~KDJParameterManager() override;

    KDJParameterManager(const KDJParameterManager&) = delete;
    KDJParameterManager& operator=(const KDJParameterManager&) = delete;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

    // Slots of the preset store's presetWillChange and presetDidChange; also the settings paste.
    void beginNamedChange(juce::String uuid);
    void commitNamedChange(juce::String uuid);

    // The parameters whose value follows this one's while its gesture is open; throws std::out_of_range
    // above 33.
    static std::vector<QRVChecked<unsigned int>> linkedParameters(unsigned int index);

    // Flips the active side and returns it (0 A, 1 B). Without copy, stores the side being left and
    // restores the side being entered, if it was ever stored; with copy, both sides get the current settings.
    // No gesture, no undo step, parameter locks do not apply.
    int switchAB(juce::String uuid, bool copy);
    void storeABSnapshot(juce::String key, juce::String uuid);

    KDJSignals::Signal<void(int, float)> parameterChanged;

    juce::AudioProcessor& processor;
    KDJUndoManager* undoManager = nullptr;
    std::unique_ptr<ChangeAction> pendingAction;
    std::map<std::string, std::shared_ptr<StateSnapshot>> abSnapshots;
    // One bit per parameter index: gestures open on a parameter that has a link partner.
    std::atomic<std::uint64_t> linkedGestures { 0 };
    // Set by the processor's constructor once the preset store exists.
    std::weak_ptr<KDJPresetController> presetController;
    int abIndex = 0;

private:
    bool controllerModified() const;
    juce::AudioProcessorParameter* parameter(int index) const;
    void setParameter(int index, float normalised);

    // Parameters whose gesture is open and feeds the pending action; it is handed on when the last ends.
    std::uint64_t openGestures = 0;
    bool pendingIsNamed = false;
};
