#pragma once

#include "KDJSignals.h"
#include "QRVChecked.h"

#include <juce_core/juce_core.h>

#include <vector>

class KDJAudioProcessor;

// The preset store of one processor. So far it knows no preset files: init loads nothing, and the lists
// stay empty unless filled from outside.
class KDJPresetController : public KDJSignals::Trackable
{
public:
    struct Preset
    {
        int section = 0;
        juce::String name;
        juce::String note;
        juce::String uuid;
        // One normalised value per parameter; an invalid entry leaves that parameter alone.
        std::vector<QRVChecked<float>> values;
        int isUser = 0;
    };

    explicit KDJPresetController(KDJAudioProcessor* owner);
    ~KDJPresetController() override;

    KDJPresetController(const KDJPresetController&) = delete;
    KDJPresetController& operator=(const KDJPresetController&) = delete;

    // Adds the preset files and loads them; called once, by the processor's constructor.
    void init();

    // The favourite changed; the processor refreshes the parameters' defaults.
    KDJSignals::Signal<void()> favoriteChanged;
    // A preset was selected; the argument is its uuid.
    KDJSignals::Signal<void(const juce::String&)> presetRecorded;
    // Around an undoable preset change: the uuid of the preset before, then of the new one.
    KDJSignals::Signal<void(juce::String)> presetWillChange;
    KDJSignals::Signal<void(juce::String)> presetDidChange;

    KDJAudioProcessor* processor;
    // Preset index of the favourite (default) preset; not necessarily inside the list.
    unsigned favoriteIndex = 0;
    std::vector<Preset> presets;
};
