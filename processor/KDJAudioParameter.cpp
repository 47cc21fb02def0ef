/*
 * Keeps one parameter's real value in an atomic and serves it in normalised, snapped and text
 * form. Incoming values pass through storeValue, which snaps them, remembers the earlier value and
 * raises the change marks; setValue adds the gate and the link step on top. Derived numbers are
 * cached as pairs packed in one 64-bit word, keyed by the real value they belong to, so a reader
 * gets a matching pair or recomputes. Linked parameters react through linkedParameterChanged,
 * which reads the link value their source published just before.
 */
#include "KDJAudioParameter.h"

#include "KDParameterDefinition.h"
#include "dsp/QRVPublicDSP.h"
#include "ValueCurves.h"
#include "ValueTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
struct Range
{
    float minimum;
    float maximum;
};

// Compiled once from the records, so the audio thread's validity checks read no record.
const std::array<Range, kNumParameters>& parameterRanges()
{
    static const auto ranges = [] {
        std::array<Range, kNumParameters> r {};
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = {parameterDefinitions[i].minValue, parameterDefinitions[i].maxValue};
        return r;
    }();
    return ranges;
}

const KDParameterDefinition& record(unsigned index)
{
    return parameterDefinitions.at(index);
}

// Fewer than two values count as a single step: 0 and 1 both give 1, while 5 gives 5.
int stepsOf(const KDParameterDefinition& d)
{
    const auto n = static_cast<int>(d.numValues);
    return n >= 2 ? n : 1;
}

// Equals no real value, a NaN included.
constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

float firstOf(std::uint64_t word)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(word));
}

float secondOf(std::uint64_t word)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(word >> 32));
}
} // namespace

// The caches start with pairs for the initial value, so the first reads need no conversion.
// setNormalised starts with noValue as its key, which matches nothing, so getValue computes its
// answer until a value has been stored.
KDJAudioParameter::KDJAudioParameter(unsigned productIndex, float initialValue, const juce::String& idPrefix)
    : juce::AudioProcessorParameterWithID(juce::ParameterID(idPrefix + juce::String(productIndex), record(productIndex).versionHint),
                                          juce::String(juce::CharPointer_UTF8(record(productIndex).name))),
      KDJMetaParameter(productIndex, record(productIndex).followInverted == 1, valueToNormalised(productIndex, initialValue)),
      index(productIndex),
      numSteps(stepsOf(record(productIndex))),
      disabledChoices(record(productIndex).disabledChoices),
      hasDisabledChoices(!record(productIndex).disabledChoices.empty()),
      defaultValue(initialValue),
      automatable(record(productIndex).valueKind != kValueNotAutomatable),
      value(initialValue),
      previousForDSP(initialValue),
      snappedCache(packPair(initialValue, snapValue(productIndex, initialValue))),
      normalisedCache(packPair(initialValue, valueToNormalised(productIndex, initialValue))),
      setNormalised(packPair(noValue, 0.0f))
{
    excludedValues.max_load_factor(1.0f);
}

KDJAudioParameter::~KDJAudioParameter() = default;

float KDJAudioParameter::getValue() const
{
    // Snapping loses what the host sent: if 0.3 lands on a step whose own position is 0.25,
    // reading back still gives 0.3 as long as the real value has not changed since.
    const auto given = setNormalised.load();
    if (firstOf(given) == value.load())
        return secondOf(given);
    return hostNormalised(getValueForUI());
}

float KDJAudioParameter::getValueForUI() const
{
    const float real = value.load();
    const auto cached = normalisedCache.load();
    if (firstOf(cached) == real)
        return secondOf(cached);
    const float normalised = valueToNormalised(index, real);
    normalisedCache.exchange(packPair(real, normalised));
    return normalised;
}

float KDJAudioParameter::storeValue(float normalised)
{
    const float x = snapValue(index, normalisedToValue(index, normalised));
    // Only a value a host could have meant is given back: anything else reads as the value in use.
    const bool given = normalised >= 0.0f && normalised <= 1.0f;
    // Written before value: between the two stores a new key does not match yet, and getValue
    // falls back to the computed position. NaN and inputs outside 0 to 1 get the noValue key.
    setNormalised.exchange(packPair(given ? x : noValue, normalised));
    const float old = value.exchange(x);
    // Real against real: a normalised input never equals a real value except by accident.
    if (old != x)
    {
        previousForDSP.exchange(old);
        previousForUI.exchange(old);
    }
    // Set even for an unchanged value, and after the stores, so a poll that takes the flag finds
    // the new value.
    changedForUI.exchange(true);
    // Raised after the stores: a block that takes the bit reads the new value (one that reads it first takes the
    // change with the next block, as it would have without the bit).
    if (changeWord != nullptr)
        changeWord->fetch_or(std::uint64_t {1} << index);
    return old;
}

void KDJAudioParameter::setValue(float normalised)
{
    // A disabled parameter, or one whose link has taken over, drops the value entirely: no store,
    // no change marks, no link pass.
    if (!enabled.load() || !linkEnabled.load())
        return;
    const float old = storeValue(normalised);
    if (links.empty())
        return;
    // Published first, because linked parameters read it back inside the calls below.
    exchangeLinkValue({normalised, old});
    for (auto& [linkedIndex, linked] : links)
        linked->linkedParameterChanged(index);
}

float KDJAudioParameter::getDefaultValue() const
{
    const float normalised = valueToNormalised(index, defaultValue.load());
    if (std::isnan(normalised))
        return 0.0f;
    return std::clamp(normalised, 0.0f, 1.0f);
}

int KDJAudioParameter::getNumSteps() const
{
    return numSteps;
}

bool KDJAudioParameter::isDiscrete() const
{
    return record(index).valueKind == kValueDiscrete;
}

juce::String KDJAudioParameter::getText(float normalised, int) const
{
    return KDParameterText::getText(index, normalised, disabledChoices);
}

float KDJAudioParameter::getValueForText(const juce::String& text) const
{
    return KDParameterText::getValueForText(index, text);
}

bool KDJAudioParameter::isAutomatable() const
{
    return automatable;
}

bool KDJAudioParameter::isMetaParameter() const
{
    return !links.empty();
}

juce::String KDJAudioParameter::getTextWithUnit(KDJLanguage::Language language, float real) const
{
    return KDParameterText::getTextWithUnit(index, language, real);
}

bool KDJAudioParameter::pollChanged(float& currentNormalised, float& previousNormalised)
{
    if (!changedForUI.exchange(false))
        return false;
    // Several changes merge into one report: going from 1 to 2 to 3 between two polls gives 2 as
    // previous and 3 as current. Storing the current value here makes it the previous one for a
    // later poll that finds the value unchanged.
    const float old = previousForUI.exchange(value.load());
    const auto cached = normalisedCache.load();
    if (firstOf(cached) == old)
        previousNormalised = secondOf(cached);
    else
    {
        previousNormalised = valueToNormalised(index, old);
        normalisedCache.exchange(packPair(old, previousNormalised));
    }
    currentNormalised = getValueForUI();
    return true;
}

float KDJAudioParameter::getSnappedValue()
{
    const float real = value.load();
    const auto cached = snappedCache.load();
    if (firstOf(cached) == real)
        return secondOf(cached);
    const float snapped = snapValue(index, real);
    snappedCache.exchange(packPair(real, snapped));
    return snapped;
}

void KDJAudioParameter::setExcludedValues(const std::vector<float>& values)
{
    excludedValues.clear();
    excludedValues.insert(values.begin(), values.end());
}

// Counts nested gestures per source but tells the host only when the first of them opens, so two
// overlapping sources give it one begin.
void KDJAudioParameter::beginGesture(int source)
{
    int open = 0;
    for (const auto& [s, count] : gestureCounts)
        open += count;
    gestureCounts[source] += 1;
    if (open <= 0 && isAutomatable())
        beginChangeGesture();
}

void KDJAudioParameter::endGesture(int source)
{
    const auto sum = [this] {
        int total = 0;
        for (const auto& [s, count] : gestureCounts)
            total += count;
        return total;
    };
    if (gestureCounts.empty() || sum() <= 0)
        return;
    auto& count = gestureCounts[source];
    // Stops at 0 for a source with nothing open. With counts of 1 and 1, the first end leaves a
    // sum of 1 and stays silent; the second reaches 0 and closes the host's gesture.
    count = count >= 2 ? count - 1 : 0;
    if (sum() <= 0 && isAutomatable())
        endChangeGesture();
}

// A source keeps its entry at 0 after closing; one without an entry throws.
int KDJAudioParameter::openGestureCount(int source) const
{
    const auto found = gestureCounts.find(source);
    if (found == gestureCounts.end())
        throw std::out_of_range(kMapAtError);
    return found->second;
}

bool KDJAudioParameter::isValueValid(float real) const
{
    if (hasDisabledChoices)
    {
        // The nearest whole number picks the choice: 1.6 tests choice 2. A negative such as -1
        // wraps to 4294967295, past the list, and is left to the checks below.
        const auto k = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::roundf(real)));
        if (k < disabledChoices.size() && disabledChoices[k])
            return false;
    }
    if (excludedValues.count(real) != 0)
        return false;
    if (index < kNumParameters)
    {
        const auto& range = parameterRanges()[index];
        return range.minimum <= real && real <= range.maximum;
    }
    return real == 0.0f;
}

void KDJAudioParameter::setValueFromLink(float normalised, bool notify)
{
    if (!enabled.load() || !linkEnabled.load())
    {
        setValue(normalised);
        if (notify)
            sendValueChangedMessageToListeners(hostNormalised(normalised));
        return;
    }
    const ScopedGesture gesture(this, 2);
    setValue(normalised);
    if (notify)
        sendValueChangedMessageToListeners(hostNormalised(normalised));
}

// The source's link kind decides: 1 supplies the value to follow, 2 switches the following on and
// off, 3 is left to the DSP hook. Kinds 1 and 2 work only as a pair; if the partner is absent,
// nothing happens.
void KDJAudioParameter::linkedParameterChanged(unsigned changedIndex)
{
    const auto found = reverseLinks.find(changedIndex);
    if (found == reverseLinks.end())
        return;
    auto* const p = found->second;

    const auto firstReverseOfKind = [this](int kind) -> KDJMetaParameter* {
        for (auto& [i, r] : reverseLinks)
            if (r->linkKind == kind)
                return r;
        return nullptr;
    };

    switch (p->linkKind)
    {
        case 3:
            if (auto facade = dspFacade.lock(); facade != nullptr && facade->getDSP() != nullptr)
                facade->getDSP()->linkedParameterHook(*this, *p);
            break;
        case 2:
        {
            auto* const g = firstReverseOfKind(1);
            if (g == nullptr)
                return;
            const auto switchValue = p->getLinkValue();
            if (switchValue.normalised == switchValue.previous)
                return;
            float v = g->getLinkValue().normalised;
            if (invert)
                v = 1.0f - v;
            if (switchValue.normalised != 0.0f)
            {
                // storeValue bypasses the gate and the link step, so the value is taken over
                // directly; clearing linkEnabled then makes setValue drop incoming values while
                // the switch is on.
                storeValue(v);
                linkEnabled.exchange(false);
            }
            else
            {
                setValue(v);
                sendValueChangedMessageToListeners(hostNormalised(v));
                linkEnabled.exchange(true);
            }
            break;
        }
        case 1:
        {
            auto* const s = firstReverseOfKind(2);
            if (s == nullptr || s->getLinkValue().normalised == 0.0f)
                return;
            float v = p->getLinkValue().normalised;
            if (invert)
                v = 1.0f - v;
            // linkEnabled is false while following, so setValue would drop this value; storeValue
            // still takes it.
            storeValue(v);
            break;
        }
        default:
            break;
    }
}
