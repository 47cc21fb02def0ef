#include "RenderHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

// What professional hosts and plug-in validators check of a plug-in, through the framework's hosting of the
// built bundles.
namespace
{
namespace host_conformance_test
{
struct Bundle
{
    const char* name;
    const char* path;
};

void PrintTo(const Bundle& bundle, std::ostream* os)
{
    *os << bundle.name;
}

constexpr int numParameters = 34;

class HostConformance : public ::testing::TestWithParam<Bundle>
{
protected:
    HostConformance() { formats.addDefaultFormats(); }

    std::unique_ptr<juce::AudioPluginInstance> load(double rate = 48000.0, int block = 512)
    {
        return orv::host::loadPlugin(formats, juce::File(GetParam().path), rate, block);
    }

    juce::AudioPluginFormatManager formats;
};

void fillNoise(juce::AudioBuffer<float>& buffer, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, noise(random));
}

// Empty when every output sample is a normal number or zero; otherwise where the first bad one is.
std::string badSample(const juce::AudioBuffer<float>& buffer, int outputs)
{
    for (int ch = 0; ch < outputs; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample(ch, i);
            if (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL)
                return "channel " + std::to_string(ch) + " sample " + std::to_string(i) + " is " + std::to_string(x);
        }
    return {};
}

// A buffer wide enough for every bus the plug-in has enabled.
juce::AudioBuffer<float> hostBuffer(const juce::AudioPluginInstance& plugin, int samples)
{
    return juce::AudioBuffer<float>(std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), samples);
}

// The product's parameters by index, found by their IDs: the VST3 host shows the index itself, the LV2 host
// the plug-in's address with the parameter's manifest name, and it lists them in its own order.
std::vector<juce::AudioProcessorParameter*> productParameters(juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> found(numParameters, nullptr);
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            for (int i = 0; i < numParameters; ++i)
            {
                const auto id = hosted->getParameterID();
                if (id == juce::String(i) || id.endsWith(":p" + juce::String(i)))
                    found[static_cast<std::size_t>(i)] = p;
            }
    for (auto* p : found)
        if (p == nullptr)
            throw std::runtime_error("a product parameter is missing");
    return found;
}

// Parameter changes reach an LV2 plug-in with the next processed block, as in a running host.
void processOneBlock(juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay(48000.0, 64);
    auto buffer = hostBuffer(plugin, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
    plugin.releaseResources();
}

juce::MemoryBlock stateOf(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation(block);
    return block;
}

TEST_P(HostConformance, DescribesItselfAsTheProduct)
{
    auto plugin = load();
    EXPECT_EQ(plugin->getName(), "Orvalume");
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_EQ(plugin->getLatencySamples(), 0);

    // One program, named by an empty text: a host lists at most that one.
    EXPECT_LE(plugin->getNumPrograms(), 1);
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_EQ(plugin->getProgramName(i), "");
    EXPECT_EQ(plugin->getCurrentProgram(), 0);

    // A format may add parameters of its own (a bypass, the VST3 wrapper's MIDI controller stand-ins); of
    // those, only the bypass is automatable.
    const auto product = productParameters(*plugin);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_TRUE(product[static_cast<std::size_t>(i)]->isAutomatable()) << i;
    for (auto* p : plugin->getParameters())
    {
        const bool isProducts = std::find(product.begin(), product.end(), p) != product.end();
        EXPECT_TRUE(isProducts || !p->isAutomatable() || p == plugin->getBypassParameter()) << p->getName(100);
    }
}

TEST_P(HostConformance, CreatesAndReleasesInstancesPromptly)
{
    // Hosts scan and instantiate with timeouts of a few seconds; stay far inside them.
    for (int round = 0; round < 3; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        auto plugin = load();
        plugin.reset();
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 5.0) << "round " << round;
    }
}

TEST_P(HostConformance, StateRoundTripIsExactToTheByte)
{
    auto first = load();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* p : productParameters(*first))
        p->setValueNotifyingHost(unit(random));
    processOneBlock(*first);
    const auto saved = stateOf(*first);
    EXPECT_NE(saved, stateOf(*load())) << "the values did not reach the state";

    auto second = load();
    second->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(stateOf(*second), saved);
}

// What a strict validator does in any order: set every parameter, read it back, save, set everything else,
// restore, and read the value it read before, stepped and two-way parameters included. The VST3 is asked
// without a block in between, as the validator asks; values reach an LV2 plug-in, and come back from it, with
// a processed block.
TEST_P(HostConformance, AHostReadsBackWhatItSetAcrossSaveAndRestore)
{
    auto plugin = load();
    const auto parameters = productParameters(*plugin);
    const bool needsBlocks = std::string(GetParam().name) == "LV2";
    const auto settle = [&] {
        if (needsBlocks)
            processOneBlock(*plugin);
    };
    std::mt19937 random(44);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 3; ++round)
    {
        for (auto* p : parameters)
            p->setValue(unit(random));
        settle();
        std::vector<float> read;
        for (auto* p : parameters)
            read.push_back(p->getValue());
        const auto saved = stateOf(*plugin);

        for (auto* p : parameters)
            p->setValue(unit(random));
        settle();
        plugin->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        settle();
        for (std::size_t i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR(parameters[i]->getValue(), read[i], 1e-6f) << "round " << round << ", parameter " << i;
    }
}

// Saved and reopened untouched, an instance holds its defaults exactly: a host compares the values and would
// otherwise mark the session changed.
TEST_P(HostConformance, AnUntouchedInstanceKeepsItsDefaultsThroughSaveAndReopen)
{
    auto first = load();
    const auto saved = stateOf(*first);
    auto second = load();
    second->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    const auto before = productParameters(*first);
    const auto after = productParameters(*second);
    for (int i = 0; i < numParameters; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(before[k]->getValue(), before[k]->getDefaultValue()) << i;
        EXPECT_EQ(after[k]->getValue(), before[k]->getValue()) << i;
    }
    EXPECT_EQ(stateOf(*second), saved);
}

TEST_P(HostConformance, NoiseGivesNormalNumbersAtEveryRateAndBlockSize)
{
    auto plugin = load();
    std::mt19937 random(11);
    juce::MidiBuffer midi;
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int block : {64, 100, 256, 512, 1024})
        {
            // Rate and block-size changes arrive without releaseResources, as many hosts send them.
            plugin->prepareToPlay(rate, block);
            auto buffer = hostBuffer(*plugin, block);
            for (int b = 0; b < 20; ++b)
            {
                fillNoise(buffer, random);
                plugin->processBlock(buffer, midi);
                const auto bad = badSample(buffer, plugin->getTotalNumOutputChannels());
                ASSERT_TRUE(bad.empty()) << rate << " Hz, block " << block << ": " << bad;
            }
        }
    plugin->releaseResources();
}

// Neither format allows a block above the prepared size, and some hosts send one anyway.
TEST_P(HostConformance, ABlockLargerThanPreparedIsProcessed)
{
    auto plugin = load();
    plugin->prepareToPlay(48000.0, 128);
    std::mt19937 random(3);
    auto buffer = hostBuffer(*plugin, 1000);
    juce::MidiBuffer midi;
    fillNoise(buffer, random);
    plugin->processBlock(buffer, midi);
    EXPECT_TRUE(badSample(buffer, plugin->getTotalNumOutputChannels()).empty());
    plugin->releaseResources();
}

TEST_P(HostConformance, AutomatesEveryParameterIn32SampleSubBlocks)
{
    auto plugin = load();
    constexpr int subBlock = 32;
    plugin->prepareToPlay(48000.0, subBlock);
    std::mt19937 random(23);
    auto buffer = hostBuffer(*plugin, subBlock);
    juce::MidiBuffer midi;
    const auto parameters = productParameters(*plugin);
    for (int step = 0; step < 64; ++step)
    {
        // Ramps with different speeds, so every parameter crosses its range, both ends included.
        for (int i = 0; i < numParameters; ++i)
        {
            const float phase = std::fmod(static_cast<float>(step * (i + 1)) / 63.0f, 2.0f);
            parameters[static_cast<std::size_t>(i)]->setValueNotifyingHost(phase <= 1.0f ? phase : 2.0f - phase);
        }
        fillNoise(buffer, random);
        plugin->processBlock(buffer, midi);
        ASSERT_TRUE(badSample(buffer, plugin->getTotalNumOutputChannels()).empty()) << "step " << step;
        for (int i = 0; i < numParameters; ++i)
        {
            const float v = parameters[static_cast<std::size_t>(i)]->getValue();
            ASSERT_TRUE(v >= -1e-6f && v <= 1.0f + 1e-6f) << "parameter " << i << " step " << step;
        }
    }
    plugin->releaseResources();
}

TEST_P(HostConformance, ParameterChangesWhileTheAudioThreadProcesses)
{
    auto plugin = load();
    plugin->prepareToPlay(48000.0, 256);
    std::atomic<bool> stop {false};
    std::atomic<int> blocks {0};
    std::atomic<bool> clean {true};
    std::thread audio([&] {
        std::mt19937 random(1);
        auto buffer = hostBuffer(*plugin, 256);
        juce::MidiBuffer midi;
        while (!stop.load())
        {
            fillNoise(buffer, random);
            plugin->processBlock(buffer, midi);
            if (!badSample(buffer, plugin->getTotalNumOutputChannels()).empty())
                clean = false;
            ++blocks;
        }
    });

    std::mt19937 random(2);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto parameters = productParameters(*plugin);
    for (int round = 0; round < 200 || blocks.load() < 50; ++round)
        for (auto* p : parameters)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost(unit(random));
            p->endChangeGesture();
        }
    stop = true;
    audio.join();
    EXPECT_TRUE(clean.load());
    plugin->releaseResources();
}

TEST_P(HostConformance, StateSavedAndRestoredFromABackgroundThread)
{
    auto source = load();
    for (auto* p : productParameters(*source))
        p->setValueNotifyingHost(0.25f);
    processOneBlock(*source);
    const auto saved = stateOf(*source);

    auto plugin = load();
    juce::MemoryBlock resaved;
    std::atomic<bool> done {false};
    std::thread worker([&] {
        plugin->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        plugin->getStateInformation(resaved);
        done = true;
    });
    // The framework's hosting hands some of the work to the message thread, which keeps running in a host.
    while (!done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    worker.join();
    EXPECT_EQ(resaved, saved);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostConformance,
                         ::testing::Values(Bundle{"VST3", ORV_VST3_BUNDLE}, Bundle{"LV2", ORV_LV2_BUNDLE}),
                         [](const auto& test) { return std::string(test.param.name); });

// What the VST3 format carries beyond the common interface: the parameters in index order with their IDs
// and step counts, their texts, and the tail.
TEST(HostConformanceVST3, ParametersCarryTheirIdsNamesAndSteps)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = orv::host::loadPlugin(formats, juce::File(ORV_VST3_BUNDLE), 48000.0, 512);
    EXPECT_TRUE(std::isinf(plugin->getTailLengthSeconds())) << plugin->getTailLengthSeconds();
    const auto& parameters = plugin->getParameters();
    ASSERT_GE(parameters.size(), numParameters);

    const char* names[numParameters] {
        "Master On/Off", "Verb Decay", "Verb Predelay", "Verb Predelay Note", "Verb Predelay Sync", "Verb Damping",
        "Verb Mode", "Filter Range Low", "Filter Range High", "Lofi On/Off", "Lofi Amount Analog",
        "Lofi Amount Digital", "Gate On/Off", "Gate Time", "Gate Time Note", "Gate Time Sync", "Master Mix",
        "Dry Gain", "Wet Gain", "Stereo Crosstalk", "Stereo Bias", "Stereo Width Bass", "Stereo Width Treble",
        "Gate Attack Time", "Gate Release Time", "Gate Sensitivity", "Gate Mode", "Gate Detection", "Gate Target",
        "Gate Sidechain Source", "Gate Sidechain Listen", "Gate Range", "Preprocess Input Gain",
        "Postprocess Output Gain"};
    const int steps[numParameters] {2,    246, 501, 7,   4,   201, 4,    11981, 11981, 2,   101, 101,
                                    2,    2000, 7,  4,   101, 1081, 1081, 101, 201,   201,   201, 2001,
                                    2001, 101, 2,   3,   5,   2,    2,    721, 601,   601};
    for (int i = 0; i < numParameters; ++i)
    {
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameters[i]);
        ASSERT_NE(withId, nullptr) << i;
        EXPECT_EQ(withId->getParameterID(), juce::String(i)) << i;
        EXPECT_EQ(parameters[i]->getName(100), names[i]) << i;
        EXPECT_EQ(parameters[i]->getNumSteps(), steps[i]) << i;
    }

    EXPECT_EQ(parameters[1]->getText(1.0f, 100), "Inf");
    EXPECT_EQ(parameters[8]->getText(parameters[8]->getDefaultValue(), 100), "2.90 kHz");
}

} // namespace host_conformance_test
} // namespace
