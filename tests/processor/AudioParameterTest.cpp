/*
 * Tests the processor's parameters as a host meets them: gestures, normalised values, restored
 * state, steps, validity, defaults and texts. Each test gets a fresh processor with a listener
 * attached that records, by parameter index, what the host is told. Most expected values are
 * computed from the parameter definitions and the curve functions, so they follow the table; a few
 * literal numbers pin particular records.
 */
#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDParameterDefinition.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>
#include <utility>

namespace
{
namespace audio_parameter_test
{
// Counts what the host hears of one parameter's gestures and values.
struct HostListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        ++changes[index];
        // Keeps only the latest value per index, so after a clear the number of entries tells how
        // many different parameters were reported.
        lastValue[index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[index]; }

    // Reading an index that was never reported gives 0, since operator[] adds a zero entry. Tests
    // can therefore check a count before the first gesture.
    std::map<int, int> begins, ends, changes;
    std::map<int, float> lastValue;
};

class AudioParameterTest : public ::testing::Test
{
protected:
    AudioParameterTest() { processor.addListener(&host); }
    // The listener is declared after the processor and so is destroyed before it. It has to be
    // removed here, while both still exist, or the processor would be left holding a dangling
    // pointer.
    ~AudioParameterTest() override { processor.removeListener(&host); }

    KDJAudioParameter& parameter(int i) { return *processor.parameters[static_cast<std::size_t>(i)]; }

    KDJAudioProcessor processor;
    HostListener host;
};

TEST_F(AudioParameterTest, GesturesOfAllSourcesMakeOneHostGesture)
{
    auto& p = parameter(1);
    struct Step
    {
        bool begin;
        int source;
        // Totals the host should have heard once this step is done, not the change the step makes.
        int begins;
        int ends;
    };
    // Source 0 opens twice and source 1 once, yet the host hears a single begin. Its end comes
    // only with the third matching end: after source 1 closes and source 0 closes once, source 0
    // still has one open. The last pair shows that a new gesture starts once everything is closed.
    const Step steps[] {
        {false, 2, 0, 0}, // an end with nothing open does nothing
        {true, 0, 1, 0},  {true, 0, 1, 0}, {true, 1, 1, 0},
        {false, 1, 1, 0}, {false, 0, 1, 0},
        {false, 2, 1, 0}, // another source's end leaves source 0 open
        {false, 0, 1, 1},
        {false, 0, 1, 1}, // nothing is open any more
        {true, 2, 2, 1},  {false, 2, 2, 2},
    };
    int stepNumber = 0;
    for (const auto& s : steps)
    {
        if (s.begin)
            p.beginGesture(s.source);
        else
            p.endGesture(s.source);
        EXPECT_EQ(host.begins[1], s.begins) << "step " << stepNumber;
        EXPECT_EQ(host.ends[1], s.ends) << "step " << stepNumber;
        ++stepNumber;
    }
}

TEST_F(AudioParameterTest, OpenGestureCountsArePerSource)
{
    auto& p = parameter(2);
    p.beginGesture(1);
    p.beginGesture(1);
    p.beginGesture(0);
    EXPECT_EQ(p.openGestureCount(0), 1);
    EXPECT_EQ(p.openGestureCount(1), 2);
    EXPECT_EQ(p.openGestureCount(2), 0);
    p.endGesture(1);
    EXPECT_EQ(p.openGestureCount(1), 1);
    // Sources 0 to 2 have a count, even when it is 0 as for source 2 above, while source 3 throws.
    // Without the explicit failure after the call, a call that returned normally would skip the
    // catch and pass unnoticed. The message is compared exactly, including the two spaces after
    // the colon.
    try
    {
        p.openGestureCount(3);
        ADD_FAILURE() << "a source without a count was read";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "map::at:  key not found");
    }
}

TEST_F(AudioParameterTest, ScopedGestureBracketsTheHostGesture)
{
    {
        // Two sources overlap on one parameter. Locals are destroyed in reverse order, so inner
        // closes first and outer last, and the host must hear one begin while both are open and
        // one end after the block.
        const KDJAudioParameter::ScopedGesture outer(&parameter(5), 0);
        const KDJAudioParameter::ScopedGesture inner(&parameter(5), 1);
        EXPECT_EQ(host.begins[5], 1);
    }
    EXPECT_EQ(host.ends[5], 1);
}

// The host reads back the normalised value it set while the parameter uses (and the editor shows) the value
// at its resolution; a value no host could have meant reads back as the value in use.
TEST_F(AudioParameterTest, ValueRoundTripsThroughTheCurveAndSnaps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int index;
        float set;
        // False for 1.5, -0.25 and NaN: those read back as the value in use, limited to 0..1,
        // instead of as the number that was set.
        bool readsBackAsSet;
    };
    const Case cases[] {
        {8, 0.5f, true},      {0, 0.47696f, true}, {0, 0.5f, true},   {6, 0.4f, true},  {1, 0.0f, true},
        {1, 1.0f, true},      {16, 1.5f, false},   {16, -0.25f, false}, {13, nan, false},
    };
    for (const auto& c : cases)
    {
        auto& p = parameter(c.index);
        const auto index = static_cast<unsigned>(c.index);
        p.setValue(c.set);
        // The expected real value goes through the curve first and is then snapped to the
        // parameter's resolution. The comparisons below are exact, with no tolerance.
        const float real = snapValue(index, normalisedToValue(index, c.set));
        const std::string name = std::to_string(c.index) + " at " + std::to_string(c.set);
        EXPECT_EQ(p.getRealValue(), real) << name;
        EXPECT_EQ(p.getValueForUI(), valueToNormalised(index, real)) << name;
        EXPECT_EQ(p.getValue(), c.readsBackAsSet ? c.set : std::clamp(p.getValueForUI(), 0.0f, 1.0f)) << name;
        // The same value in use, reached from another normalised value, reads back as the later one.
        p.setValue(p.getValueForUI());
        EXPECT_EQ(p.getRealValue(), real) << name;
        EXPECT_EQ(p.getValue(), p.getValueForUI()) << name;
    }
}

// Whatever a host sends, or a saved state holds, a host reads back and is told only values in 0..1: a curve may
// map an end of a range a rounding step outside it.
TEST_F(AudioParameterTest, AHostNeverReadsAValueOutsideTheUnitRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Each value is given twice: the float goes straight to setValue, the text goes into a saved
    // state, where it has to be parsed. The list includes the nearest floats beyond 1 and above 0,
    // as well as negative zero.
    const std::pair<const char*, float> hostile[] {
        {"nan", std::numeric_limits<float>::quiet_NaN()}, {"-inf", -inf}, {"inf", inf}, {"-1", -1.0f},
        {"2", 2.0f}, {"-0", -0.0f}, {"-1e-30", -1e-30f}, {"1.0000001", std::nextafter(1.0f, 2.0f)},
        {"1e-45", std::numeric_limits<float>::denorm_min()}, {"0", 0.0f}, {"1", 1.0f},
    };
    // NaN fails both comparisons, so it counts as outside the range.
    const auto inUnitRange = [](float v) { return v >= 0.0f && v <= 1.0f; };
    for (const auto& [text, value] : hostile)
    {
        for (int i = 0; i < kNumParameters; ++i)
        {
            parameter(i).setValue(value);
            const float read = parameter(i).getValue();
            EXPECT_TRUE(inUnitRange(read)) << "parameter " << i << " set to " << text << " reads " << read;
        }

        // Builds a state by hand, with one attribute per parameter named by its index ("_0", "_1"
        // and so on), and packs it in JUCE's binary XML form.
        juce::XmlElement root(KDJAudioProcessor::stateTagName);
        for (int i = 0; i < kNumParameters; ++i)
            root.setAttribute("_" + juce::String(i), text);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary(root, blob);
        // Clearing first makes the size check below prove that this restore told the host about
        // each parameter, even where the value is the same as in an earlier round.
        host.lastValue.clear();
        processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_EQ(host.lastValue.size(), static_cast<std::size_t>(kNumParameters)) << text;
        for (const auto& [i, told] : host.lastValue)
        {
            EXPECT_TRUE(inUnitRange(told)) << "parameter " << i << " restored from " << text << " told " << told;
            EXPECT_TRUE(inUnitRange(parameter(i).getValue())) << "parameter " << i << " restored from " << text;
        }
    }
    // Each end of each range, reached through the curve.
    for (int i = 0; i < kNumParameters; ++i)
        for (const float real : {parameterDefinitions[i].minValue, parameterDefinitions[i].maxValue})
        {
            parameter(i).setValue(valueToNormalised(static_cast<unsigned>(i), real));
            EXPECT_TRUE(inUnitRange(parameter(i).getValue())) << "parameter " << i << " at " << real;
        }
}

TEST_F(AudioParameterTest, PreviousValuesMoveOnlyWhenTheRealValueChanges)
{
    auto& p = parameter(16);
    const float initial = p.getRealValue();
    const float n = 0.25f;
    p.setValue(n);
    const float first = p.getRealValue();
    // The rest of the test needs a real change; if 0.25 happened to be the initial value, it would
    // prove nothing.
    ASSERT_NE(first, initial);
    // The same value again is no change: the DSP's previous value stays the one before it.
    p.setValue(n);
    EXPECT_EQ(p.exchangePreviousValueForDSP(first), initial);

    // Both start at -1, outside the normalised range, so the checks can only pass if pollChanged
    // wrote them. It reports the change once, in normalised values, and the DSP's exchange above
    // has not used it up. The second poll finds nothing new.
    float current = -1.0f, previous = -1.0f;
    ASSERT_TRUE(p.pollChanged(current, previous));
    EXPECT_EQ(previous, valueToNormalised(16, initial));
    EXPECT_EQ(current, p.getValueForUI());
    EXPECT_FALSE(p.pollChanged(current, previous));
}

TEST_F(AudioParameterTest, ADisabledParameterIgnoresValues)
{
    auto& p = parameter(19);
    float current = 0.0f, previous = 0.0f;
    // Takes any change still pending, so that the false result below can only come from the
    // disabled parameter ignoring the new value.
    p.pollChanged(current, previous);
    const float before = p.getValue();
    p.setEnabled(false);
    // Picks the end of the range away from the current value: 0 if it is above 0.5, otherwise 1.
    // Setting a value close to the current one could leave it unchanged even when enabled.
    p.setValue(before > 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ(p.getValue(), before);
    EXPECT_FALSE(p.pollChanged(current, previous));
    p.setEnabled(true);
    p.setValue(before > 0.5f ? 0.0f : 1.0f);
    EXPECT_NE(p.getValue(), before);
}

TEST_F(AudioParameterTest, StepsKindsAndAutomationFollowTheRecords)
{
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& d = parameterDefinitions[static_cast<std::size_t>(i)];
        auto& p = parameter(i);
        // A record with no value count still gives one step.
        EXPECT_EQ(p.getNumSteps(), std::max(1, static_cast<int>(d.numValues))) << i;
        EXPECT_EQ(p.isDiscrete(), d.valueKind == kValueDiscrete) << i;
        EXPECT_TRUE(p.isAutomatable()) << i;
        EXPECT_FALSE(p.isMetaParameter()) << i;
        EXPECT_EQ(p.getParameterID(), juce::String(i)) << i;
        EXPECT_EQ(p.getName(100), juce::String(juce::CharPointer_UTF8(d.name))) << i;
        EXPECT_EQ(p.getVersionHint(), d.versionHint) << i;
        EXPECT_EQ(p.getRealValue(), d.defaultValue) << i;
    }
    // The loop only shows that parameters agree with the table; these literal counts also catch a
    // change in the table itself.
    EXPECT_EQ(parameter(0).getNumSteps(), 2);
    EXPECT_EQ(parameter(1).getNumSteps(), 246);
    EXPECT_EQ(parameter(7).getNumSteps(), 11981);
}

TEST_F(AudioParameterTest, ValidityFollowsRangeAndExcludedValues)
{
    auto& gateTime = parameter(13);
    const auto& d = parameterDefinitions[13];
    struct Case
    {
        float value;
        bool valid;
    };
    // Both ends belong to the range, while the very next float above the maximum does not. NaN is
    // never valid.
    const Case cases[] {{0.5f, false},
                        {d.minValue, true},
                        {d.maxValue, true},
                        {std::nextafter(d.maxValue, 1e9f), false},
                        {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases)
        EXPECT_EQ(gateTime.isValueValid(c.value), c.valid) << c.value;

    // Excluding the minimum makes an otherwise valid end invalid. Setting an empty list replaces
    // the earlier one, so the minimum is valid again.
    gateTime.setExcludedValues({d.minValue});
    EXPECT_FALSE(gateTime.isValueValid(d.minValue));
    gateTime.setExcludedValues({});
    EXPECT_TRUE(gateTime.isValueValid(d.minValue));
}

TEST_F(AudioParameterTest, DefaultIsLimitedToTheUnitRange)
{
    auto& p = parameter(1);
    const auto& d = parameterDefinitions[1];
    EXPECT_EQ(p.getDefaultValue(), std::clamp(valueToNormalised(1, d.defaultValue), 0.0f, 1.0f));
    // A default of ten times the maximum is reported as 1, and a NaN default as 0, so the host
    // gets a usable number in either case.
    p.setDefaultRealValue(d.maxValue * 10.0f);
    EXPECT_EQ(p.getDefaultValue(), 1.0f);
    p.setDefaultRealValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(p.getDefaultValue(), 0.0f);
}

TEST_F(AudioParameterTest, HostTextsComeFromTheProductTexts)
{
    EXPECT_EQ(parameter(1).getText(1.0f, 100), "Inf");
    // The two directions use different units: the default is shown in kHz, and the same frequency
    // typed in Hz parses to the normalised value of 2900.
    EXPECT_EQ(parameter(8).getText(parameter(8).getDefaultValue(), 100), "2.90 kHz");
    EXPECT_EQ(parameter(8).getValueForText("2900 Hz"), valueToNormalised(8, 2900.0f));
    // Too large to hold: the end of the range on its side; not a number: the value 0.
    const std::pair<const char*, float> mix[] {{"1e309", 1.0f}, {"-1e309", 0.0f}, {"inf", 1.0f}, {"nan", 0.0f}};
    // 1e309 is beyond even the largest double, about 1.8e308, so it cannot be parsed as an
    // ordinary finite number.
    for (const auto& [text, normalised] : mix)
        EXPECT_EQ(parameter(16).getValueForText(text), normalised) << text;
}
} // namespace audio_parameter_test
} // namespace
