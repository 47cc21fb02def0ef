#pragma once

#include "KDJAudioParameterUI.h"
#include "KDJLanguage.h"
#include "KDJMetaParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <unordered_set>
#include <vector>

// What a host may read or be told of a normalised value: a curve can map an end of the range a rounding step
// past 0 or 1, and a host reads 0..1 and nothing else (NaN reads as 0).
inline float hostNormalised(float normalised)
{
    return normalised >= 0.0f ? std::min(normalised, 1.0f) : 0.0f;
}

// One product parameter, identified by its index 0..33 (its ID is the index as decimal text). The value is
// kept in real units, lock-free; the host's normalised value comes through the product's curves. Change
// gestures are counted per source (0 mouse, wheel and menus; 1 keyboard, typed entry and tap tempo; 2 MIDI,
// links and dropped files) so the host sees one begin and one end however many sources take part.
class KDJAudioParameter : public juce::AudioProcessorParameterWithID, public KDJAudioParameterUI, public KDJMetaParameter
{
public:
    // Opens a gesture of one source for its lifetime.
    class ScopedGesture
    {
    public:
        ScopedGesture(KDJAudioParameter* p, int gestureSource) : parameter(p), source(gestureSource)
        {
            parameter->beginGesture(source);
        }
        ~ScopedGesture() { parameter->endGesture(source); }

        ScopedGesture(const ScopedGesture&) = delete;
        ScopedGesture& operator=(const ScopedGesture&) = delete;

    private:
        KDJAudioParameter* parameter;
        int source;
    };

    // The initial value is in real units: the favourite preset's value or the record's default. The ID is
    // the index as decimal text, after the prefix; only formats that cannot name a parameter by a bare number
    // need one.
    KDJAudioParameter(unsigned productIndex, float initialValue, const juce::String& idPrefix = {});
    ~KDJAudioParameter() override;

    // The value the host last set, as long as the real value is still the one it gave: a host that reads back
    // what it set (or saves and restores it) must find that, not the value at the parameter's resolution.
    // Otherwise the normalised value in use, never outside 0..1.
    float getValue() const override;
    void setValue(float normalised) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText(float normalised, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;

    bool pollChanged(float& currentNormalised, float& previousNormalised) override;
    // The normalised value of the real value in use: controls show what sounds.
    float getValueForUI() const override;
    void linkedParameterChanged(unsigned changedIndex) override;
    void setValueFromLink(float normalised, bool notify) override;

    // The value display's text: value text, a blank and the unit.
    juce::String getTextWithUnit(KDJLanguage::Language language, float value) const;

    void beginGesture(int source);
    void endGesture(int source);
    // How many gestures of a source are open (message thread). A source without a count throws
    // std::out_of_range ("map::at:  key not found").
    int openGestureCount(int source) const;

    // Whether a real value may be chosen: inside the range, not a disabled choice, not excluded.
    bool isValueValid(float real) const;

    unsigned getIndex() const { return index; }
    // The real value.
    float getRealValue() const { return value.load(); }
    // The real value snapped to the parameter's resolution, through a one-entry cache.
    float getSnappedValue();
    // The previous real value for the DSP, replaced by the given one.
    float exchangePreviousValueForDSP(float real) { return previousForDSP.exchange(real); }
    // The value exchangePreviousValueForDSP would return, without the write: a block whose value has not moved
    // needs no locked exchange.
    float peekPreviousValueForDSP() const { return previousForDSP.load(); }

    float getDefaultRealValue() const { return defaultValue.load(); }
    void setDefaultRealValue(float real) { defaultValue.exchange(real); }

    bool isEnabled() const { return enabled.load(); }
    void setEnabled(bool shouldBeEnabled) { enabled.exchange(shouldBeEnabled); }
    bool isHidden() const { return hidden.load(); }
    void setHidden(bool shouldBeHidden) { hidden.exchange(shouldBeHidden); }

    // Refilled by preparing to play, never while a block is processed.
    void setExcludedValues(const std::vector<float>& values);

    // Set by the block loop for a MIDI-mapped change, taken by the message thread.
    std::atomic<bool> changedByMidi {false};

    // The word in which every stored value raises this parameter's bit (bit = index), for the audio thread to
    // take; set once before the first block.
    void reportChangesTo(std::atomic<std::uint64_t>* word) { changeWord = word; }

private:
    // Steps 2 to 4 of setValue: store, refresh the previous values, flag the editor.
    float storeValue(float normalised);
    static std::uint64_t packPair(float a, float b) { return pack({a, b}); }

    std::map<int, int> gestureCounts {{0, 0}, {1, 0}, {2, 0}};
    const unsigned index;
    const int numSteps;
    const std::vector<bool> disabledChoices;
    const bool hasDisabledChoices;
    std::atomic<float> defaultValue;
    std::unordered_set<float> excludedValues;
    const bool automatable;
    std::atomic<bool> enabled {true};
    std::atomic<bool> hidden {false};
    std::atomic<float> value;
    std::atomic<float> previousForDSP;
    std::atomic<float> previousForUI {0.0f};
    std::atomic<std::uint64_t> snappedCache;
    mutable std::atomic<std::uint64_t> normalisedCache;
    // (real value, the normalised value that gave it) of the last setValue.
    std::atomic<std::uint64_t> setNormalised;
    std::atomic<std::uint64_t>* changeWord = nullptr;
};
