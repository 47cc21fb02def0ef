/*
 * Feeds known signals through the built plug-in and measures what comes back: impulse tails, the
 * dry path, switching off, random automation, pre-delay timing and recovery from non-finite input.
 * Tests on ReverbRender share a fixture: prepareStereo must come before the first run because it
 * sizes the buffer, and each run overwrites that buffer with output, which the test reads before
 * the next one. NonFiniteRender works without that fixture, loading a new instance for each case
 * and rendering ten seconds in a single call, once per built format.
 */
#include "RenderHost.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

// The reverb as a host hears it: the built VST3 bundle loaded through the framework's hosting.
namespace
{
namespace reverb_render_test
{
// Sample counts written out below assume this rate: 48000 is one second, 2400 is 50 ms and 48 is
// one millisecond.
constexpr double rate = 48000.0;
constexpr int block = 256;

class ReverbRender : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so parameter values and tails never carry
    // over from one test to another.
    ReverbRender()
    {
        formats.addDefaultFormats();
        plugin = orv::host::loadPlugin(formats, juce::File(ORV_VST3_BUNDLE), rate, block);
    }

    // Hosts list the parameters in their own order; the name finds one.
    juce::AudioProcessorParameter& parameter(const juce::String& name)
    {
        for (auto* p : plugin->getParameters())
            if (p->getName(64) == name)
                return *p;
        throw std::runtime_error(("No parameter " + name).toStdString());
    }

    void set(const juce::String& name, float normalised) { parameter(name).setValueNotifyingHost(normalised); }

    void prepareStereo()
    {
        auto layout = plugin->getBusesLayout();
        // Only the main buses are set; further input buses keep their layout, so the total of
        // input channels can exceed two.
        layout.inputBuses.getReference(0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference(0) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE(plugin->setBusesLayout(layout));
        plugin->prepareToPlay(rate, block);
        // processBlock reads input from and writes output to the same buffer, so it needs room for
        // all input channels and at least the two output channels.
        buffer.setSize(std::max(plugin->getTotalNumInputChannels(), 2), block);
    }

    // One block through the plug-in: fill(channel, sample) gives the input.
    template <typename Fill>
    void run(Fill&& fill)
    {
        // Clearing first keeps channels beyond the first two silent instead of feeding the
        // previous block's contents back in.
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, fill(ch, i));
        midi.clear();
        plugin->processBlock(buffer, midi);
    }

    juce::AudioPluginFormatManager formats;
    // Declared after the format manager, so it is destroyed before it.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

TEST_F(ReverbRender, EveryAlgorithmGivesAFiniteReverberantImpulseResponse)
{
    std::vector<std::vector<float>> responses;
    for (int mode = 0; mode < 4; ++mode)
    {
        set("Verb Mode", float(mode) / 3.0f);
        set("Master Mix", 1.0f);
        set("Lofi On/Off", 0.0f);
        prepareStereo();
        std::vector<float> response;
        for (int b = 0; b < 400; ++b)
        {
            // The impulse is the first sample of block 20, after 5120 samples of silence.
            // Recording starts with that block, so response[0] lines up with the impulse and the
            // 380 recorded blocks hold 97280 samples, about two seconds.
            run([&](int, int i) { return b == 20 && i == 0 ? 1.0f : 0.0f; });
            if (b >= 20)
                for (int i = 0; i < block; ++i)
                    response.push_back(buffer.getSample(0, i));
        }
        plugin->releaseResources();

        double early = 0.0, late = 0.0;
        for (std::size_t i = 0; i < response.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(response[i])) << "mode " << mode << " sample " << i;
            const double e = double(response[i]) * response[i];
            // Both windows are 10240 samples long (about 213 ms), so their energies compare
            // directly: the late one must still sound, yet be weaker than the early one.
            if (i < 10240)
                early += e;
            else if (i >= 48000 && i < 58240) // one second after the impulse
                late += e;
        }
        EXPECT_GT(late, 1e-4) << "mode " << mode;
        EXPECT_LT(late, early) << "mode " << mode;
        responses.push_back(std::move(response));
    }
    // Compares the six distinct pairs. One differing sample is enough, so this shows that no two
    // modes are identical, not how far apart they sound.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(responses[std::size_t(a)], responses[std::size_t(b)]) << a << " and " << b;
}

TEST_F(ReverbRender, MixAtZeroGivesTheDrySignal)
{
    set("Master Mix", 0.0f);
    prepareStereo();
    for (int b = 0; b < 20; ++b)
    {
        // The phase runs on across blocks through b * block + i, and the one radian offset between
        // channels would expose swapped channels.
        const auto input = [b](int ch, int i) { return 0.5f * std::sin(0.013f * float(b * block + i) + float(ch)); };
        run(input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), input(ch, i)) << b;
    }
}

TEST_F(ReverbRender, MasterOffGivesTheInputExactlyAfterTheCrossfade)
{
    set("Master Mix", 1.0f);
    prepareStereo();
    const auto input = [](int b) {
        return [b](int ch, int i) { return 0.5f * std::sin(0.013f * float(b * block + i) + float(ch)); };
    };
    for (int b = 0; b < 20; ++b)
        run(input(b));
    set("Master On/Off", 0.0f);
    // Holds the last block with any sample unlike the input, or -1 if there was none. The lower
    // bound below therefore also proves that the reverb was audible when switched off.
    int lastDifferent = -1;
    for (int b = 20; b < 60; ++b)
    {
        run(input(b));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                if (buffer.getSample(ch, i) != input(b)(ch, i))
                    lastDifferent = b;
    }
    // The 50 ms crossfade is 2400 samples: within ten blocks, and exact from then on.
    EXPECT_GE(lastDifferent, 20);
    // 2400 / 256 is about 9.4, so a fade starting in block 20 ends in block 29.
    EXPECT_LT(lastDifferent, 30);
}

TEST_F(ReverbRender, RandomAutomationEveryBlockNeverGivesNaNInfinityOrPeaksAbove24dBFS)
{
    prepareStereo();
    // The product's own parameters, not the MIDI controller stand-ins or the bypass the format adds, and not the
    // power switch.
    std::vector<juce::AudioProcessorParameter*> automated;
    for (auto* p : plugin->getParameters())
        if (!p->getName(64).startsWith("MIDI") && p->getName(64) != "Master On/Off" && p != plugin->getBypassParameter())
            automated.push_back(p);
    // Pins the filter's result: adding, removing or renaming a parameter so that the count changes
    // fails here, and the number must be updated with it.
    ASSERT_EQ(automated.size(), 33u);
    // The fixed seed makes a failing run repeatable. Parameters and noise draw from this one
    // generator, so changing the order of draws changes the whole sequence.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // 10^(24/20) is about 15.85 times full scale.
    const float limit = std::pow(10.0f, 24.0f / 20.0f);
    float peak = 0.0f;
    const int blocks = int(60.0 * rate) / block;
    for (int b = 0; b < blocks; ++b)
    {
        for (auto* p : automated)
            p->setValueNotifyingHost(unit(random));
        run([&](int, int) { return unit(random) * 2.0f - 1.0f; });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const float y = buffer.getSample(ch, i);
                // Checked before the peak is updated, because std::max(peak, NaN) returns peak and
                // would hide a NaN.
                ASSERT_TRUE(std::isfinite(y)) << "block " << b;
                peak = std::max(peak, std::fabs(y));
            }
    }
    EXPECT_LE(peak, limit);
}

TEST_F(ReverbRender, PreDelayMovesTheTailsOnsetByItsTime)
{
    // Returns the samples from the impulse to the first output above 1e-6 on the left channel, or
    // -1 if none comes within the 60 blocks (320 ms) that follow it.
    const auto onset = [this](float preDelayMs) {
        set("Master Mix", 1.0f);
        set("Verb Predelay", valueToNormalised(2, preDelayMs));
        prepareStereo();
        // A re-prepared instance glides to a new pre-delay (at most a quarter second here): the impulse
        // comes after that.
        long found = -1;
        for (int b = 0; b < 160 && found < 0; ++b)
        {
            run([&](int, int i) { return b == 100 && i == 0 ? 1.0f : 0.0f; });
            for (int i = 0; i < block && found < 0; ++i)
                if (b >= 100 && std::fabs(buffer.getSample(0, i)) > 1e-6f)
                    found = long(b - 100) * block + i;
        }
        plugin->releaseResources();
        return found;
    };
    const long without = onset(0.0f);
    ASSERT_GE(without, 0);
    // Subtracting the onset at zero pre-delay removes the algorithm's own delay. For 25 ms the
    // difference must be 1200 samples and for 120 ms 5760, give or take one.
    for (const float ms : {25.0f, 120.0f})
        EXPECT_NEAR(onset(ms) - without, std::lround(ms * 48.0f), 1) << ms;
}

// A host, an upstream plug-in or a broken file hands over an infinity or a NaN: through either built format,
// every algorithm's output stays finite and its tail fades like a click's.
struct BuiltBundle
{
    const char* name;
    const char* path;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const BuiltBundle& bundle, std::ostream* os)
{
    *os << bundle.name;
}

class NonFiniteRender : public ::testing::TestWithParam<BuiltBundle>
{
protected:
    // The formats name a parameter's ID each in their own way; its name is the same in both.
    static void set(juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName(64) == name)
                return p->setValueNotifyingHost(normalised);
        throw std::runtime_error(("No parameter " + name).toStdString());
    }
};

TEST_P(NonFiniteRender, EveryAlgorithmFadesAfterAnInfiniteOrNaNInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Each algorithm gets one case, varying the value, channel and lofi switch. A burst of 300
    // outlasts the 256-sample block the plug-in is loaded with; a burst of 1 is a single bad
    // sample.
    const struct Case
    {
        int mode;
        float lofi;
        float value;
        int channel;
        int burst;
    } cases[] = {
        {0, 0.0f, inf, 0, 1},
        {1, 1.0f, -inf, 1, 300},
        {2, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0, 300},
        {3, 1.0f, inf, 1, 1},
    };
    const int total = int(10.0 * rate);
    for (const Case& c : cases)
    {
        // A new instance per case keeps whatever one bad input leaves behind from affecting the
        // next.
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto plugin = orv::host::loadPlugin(formats, juce::File(GetParam().path), rate, block);
        juce::AudioBuffer<float> input(2, total);
        input.clear();
        for (int i = 4800; i < 4800 + c.burst; ++i)
            input.setSample(c.channel, i, c.value);
        set(*plugin, "Verb Mode", float(c.mode) / 3.0f);
        set(*plugin, "Lofi On/Off", c.lofi);
        set(*plugin, "Lofi Amount Analog", 0.5f);
        set(*plugin, "Lofi Amount Digital", 0.5f);
        const auto result = orv::host::render(*plugin, input, {});
        plugin->releaseResources();

        const std::string name = "mode " + std::to_string(c.mode) + " value " + std::to_string(c.value);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* y = result.output.getReadPointer(ch);
            double late = 0.0;
            for (int i = 0; i < total; ++i)
            {
                ASSERT_TRUE(std::isfinite(y[i])) << name << " channel " << ch << " sample " << i;
                // Sums the last second only, well after the burst at 100 ms. That window holds as
                // many samples as the rate, so sqrt(late / rate) is its RMS, which must stay below
                // 1e-3, or -60 dBFS.
                if (i >= int(9.0 * rate))
                    late += double(y[i]) * y[i];
            }
            EXPECT_LT(std::sqrt(late / rate), 1e-3) << name << " channel " << ch;
        }
    }
}

// The last argument names each instance after its format, so results end in VST3 or LV2 instead of
// an index.
INSTANTIATE_TEST_SUITE_P(Formats, NonFiniteRender,
                         ::testing::Values(BuiltBundle{"VST3", ORV_VST3_BUNDLE}, BuiltBundle{"LV2", ORV_LV2_BUNDLE}),
                         [](const auto& built) { return std::string(built.param.name); });
} // namespace reverb_render_test
} // namespace
