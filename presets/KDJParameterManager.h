#pragma once

#include "KDJSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class KDJAudioProcessor;
class KDJPresetController;
class KDJUndoManager;

// Listens to the processor's parameter gestures and changes so they can become undoable actions. So far it
// registers and listens but records nothing.
class KDJParameterManager : public juce::AudioProcessorListener, public KDJSignals::Trackable
{
public:
    // Registers itself as a listener of the processor until it is destroyed.
    KDJParameterManager(KDJAudioProcessor& owner, KDJUndoManager* history);
    ~KDJParameterManager() override;

    KDJParameterManager(const KDJParameterManager&) = delete;
    KDJParameterManager& operator=(const KDJParameterManager&) = delete;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex) override;

    // One named change (a preset applied, settings pasted) opened and committed as one step.
    void beginNamedChange(juce::String uuid);
    void commitNamedChange(juce::String uuid);

    // Set by the processor's constructor once the preset controller exists.
    std::weak_ptr<KDJPresetController> presetController;

private:
    KDJAudioProcessor& processor;
    KDJUndoManager* undoManager;
};
