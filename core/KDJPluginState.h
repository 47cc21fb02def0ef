#pragma once

#include "KDJMidiMap.h"
#include "KDJSignals.h"
#include "QRVChecked.h"

#include <juce_core/juce_core.h>

#include <array>

// The per-instance state that travels with the host's project next to the parameter values: the version
// that created the instance, the last preset applied, the parameter locks, the MIDI map and whether the
// advanced pane was open, kept as attributes of one "PluginState" element. Message thread only. The
// processor exposes it as KDJAudioProcessor::KDJPluginState.
class KDJPluginState : public KDJSignals::Trackable
{
public:
    // The product's parameter count; the lock attribute has one member per parameter and MIDI mappings to
    // any other index are dropped.
    static constexpr int numParameters = 34;

    using LockStates = std::array<bool, numParameters>;

    static constexpr const char* tagName = "PluginState";
    static constexpr const char* instantiationVersionAttribute = "InstantiationVersion";
    static constexpr const char* lastPresetRecordedAttribute = "LastPresetRecorded";
    static constexpr const char* parameterLockStatesAttribute = "ParameterLockStates";
    static constexpr const char* midiMapAttribute = "MidiMap";
    static constexpr const char* advancedPaneOpenAttribute = "AdvancedPaneOpen";
    static constexpr const char* advancedPaneIsOpenAttribute = "AdvancedPaneIsOpen";
    // What a restored state without a version is taken to come from.
    static constexpr const char* unversionedStateVersion = "3.6.4";

    // A new instance's state, created by the given product version, nothing recorded and nothing locked.
    explicit KDJPluginState(const juce::String& productVersion);

    void setLastPresetRecorded(const juce::String& uuid);

    void setParameterLockStates(const LockStates& locks);
    // Unreadable text locks nothing; a missing or non-boolean member ends the reading there.
    LockStates getParameterLockStates() const;

    void setMidiMap(const KDJMidiMap& map);
    // Unreadable text maps nothing; reading stops at the first malformed entry, keeping those before it.
    KDJMidiMap getMidiMap();

    void setAdvancedPaneOpen(bool open);

    // Replaces the whole state by a restored "PluginState" element and announces it through stateRestored.
    void restore(const juce::XmlElement& restored);

    const juce::XmlElement& getStateElement() const { return stateElement; }

    // Emitted after restore replaced the element.
    KDJSignals::Signal<void()> stateRestored;

private:
    juce::XmlElement stateElement {tagName};
    QRVChecked<KDJMidiMap> midiMapCache;
};
