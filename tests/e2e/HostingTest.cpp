#include "RenderCommand.h"
#include "RenderHost.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace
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

// Hosts list the parameters in their own order; the name finds one.
bool setByName(juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(64) == name)
        {
            parameter->setValueNotifyingHost(normalised);
            return true;
        }
    return false;
}

class HostingTest : public ::testing::TestWithParam<Bundle>
{
protected:
    HostingTest() { formats.addDefaultFormats(); }
    juce::AudioPluginFormatManager formats;
};

TEST_P(HostingTest, LoadsTheBuiltBundleAndProcessesAudio)
{
    const auto bundle = GetParam();
    auto plugin = orv::host::loadPlugin(formats, juce::File(bundle.path), 48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Orvalume");

    // "Master Mix" fully dry, set by the render host from its ID as the command line gives it: the reverb hands
    // its input through.
    juce::String mixId;
    for (auto* parameter : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
            hosted != nullptr && parameter->getName(64) == "Master Mix")
            mixId = hosted->getParameterID();
    ASSERT_TRUE(mixId.isNotEmpty());
    ASSERT_TRUE(setByName(*plugin, "Master Mix", 1.0f));

    const auto input = orv::host::makeTestSound(48000.0, 0.5);
    orv::host::RenderOptions options;
    options.blockSize = 100; // not a divisor of the length, so the last block is short
    options.parameterValues["no such parameter"] = 0.5f;
    EXPECT_THROW(orv::host::render(*plugin, input, options), std::runtime_error);
    options.parameterValues.clear();
    options.parameterValues[mixId] = 0.0f;
    const auto result = orv::host::render(*plugin, input, options);

    ASSERT_EQ(result.output.getNumChannels(), input.getNumChannels());
    ASSERT_EQ(result.output.getNumSamples(), input.getNumSamples());
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(result.output.getSample(ch, i), input.getSample(ch, i)) << bundle.name << " ch " << ch << " i " << i;
}

// What a host can ask of the buses through the plug-in format: mono or stereo mains; with a mono main input
// any mono, stereo or disabled sidechain, with a stereo one a sidechain that matches it or is mono. An LV2
// plug-in has a fixed set of ports, so the framework offers its hosts only the default layout.
TEST_P(HostingTest, OffersTheProductsBusLayouts)
{
    using Set = juce::AudioChannelSet;
    const auto bundle = GetParam();
    auto plugin = orv::host::loadPlugin(formats, juce::File(bundle.path), 48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->getBusCount(true), 2);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ(plugin->getBus(true, 1)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ(plugin->getBus(false, 0)->getDefaultLayout(), Set::stereo());

    struct Case
    {
        const char* name;
        Set in, sidechain, out;
        bool accepted;
    };
    const Case cases[] {
        {"stereo, stereo sidechain, stereo", Set::stereo(), Set::stereo(), Set::stereo(), true},
        {"stereo, mono sidechain, stereo", Set::stereo(), Set::mono(), Set::stereo(), true},
        {"mono, mono sidechain, stereo", Set::mono(), Set::mono(), Set::stereo(), true},
        {"mono, mono sidechain, mono", Set::mono(), Set::mono(), Set::mono(), true},
        {"mono, stereo sidechain, stereo", Set::mono(), Set::stereo(), Set::stereo(), true},
        {"mono, stereo sidechain, mono", Set::mono(), Set::stereo(), Set::mono(), true},
        {"mono, sidechain off, stereo", Set::mono(), Set::disabled(), Set::stereo(), true},
        {"mono, sidechain off, mono", Set::mono(), Set::disabled(), Set::mono(), true},
        {"stereo, stereo sidechain, mono", Set::stereo(), Set::stereo(), Set::mono(), false},
        {"5.1, 5.1 sidechain, 5.1", Set::create5point1(), Set::create5point1(), Set::create5point1(), false},
    };
    const bool fixedPorts = std::string(bundle.name) == "LV2";
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = {c.in, c.sidechain};
        layout.outputBuses = {c.out};
        const bool isDefault = c.in == Set::stereo() && c.sidechain == Set::stereo() && c.out == Set::stereo();
        EXPECT_EQ(plugin->setBusesLayout(layout), fixedPorts ? isDefault : c.accepted) << bundle.name << ": " << c.name;
    }
    if (fixedPorts)
        return;

    // The processor refuses a disabled sidechain, but the VST3 wrapper lets a host switch the sidechain off all
    // the same: it keeps the processor's layout and feeds the bus silence.
    const auto runsAudioThrough = [&](const juce::AudioProcessor::BusesLayout& layout, int inputs) {
        if (!plugin->setBusesLayout(layout))
            return false;
        setByName(*plugin, "Master Mix", 0.0f);
        plugin->prepareToPlay(48000.0, 64);
        juce::AudioBuffer<float> buffer(std::max(plugin->getTotalNumInputChannels(), 2), 64);
        buffer.clear();
        for (int ch = 0; ch < inputs; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample(ch, i, static_cast<float>(i) / 64.0f);
        juce::MidiBuffer midi;
        plugin->processBlock(buffer, midi);
        plugin->releaseResources();
        // Both outputs carry the input, also when one input channel feeds two outputs.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                if (buffer.getSample(ch, i) != static_cast<float>(i) / 64.0f)
                    return false;
        return true;
    };
    juce::AudioProcessor::BusesLayout sidechainOff;
    sidechainOff.inputBuses = {Set::stereo(), Set::disabled()};
    sidechainOff.outputBuses = {Set::stereo()};
    EXPECT_TRUE(runsAudioThrough(sidechainOff, 2)) << bundle.name;

    for (const auto& sidechain : {Set::mono(), Set::stereo(), Set::disabled()})
    {
        juce::AudioProcessor::BusesLayout monoToStereo;
        monoToStereo.inputBuses = {Set::mono(), sidechain};
        monoToStereo.outputBuses = {Set::stereo()};
        EXPECT_TRUE(runsAudioThrough(monoToStereo, 1)) << bundle.name << ", sidechain " << sidechain.getDescription();
    }
    // The same instance moves back to a stereo track with its sidechain still off.
    EXPECT_TRUE(runsAudioThrough(sidechainOff, 2)) << bundle.name << ", stereo again";
}

TEST(RenderHost, WavRoundTripKeepsSamplesExactly)
{
    const auto input = orv::host::makeTestSound(44100.0, 0.1);
    const auto file = juce::File::createTempFile(".wav");
    ASSERT_TRUE(orv::host::writeWav(file, input, 44100.0));
    double rate = 0.0;
    const auto read = orv::host::readWav(file, rate);
    file.deleteFile();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(rate, 44100.0);
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(read->getSample(ch, i), input.getSample(ch, i));
}

// The render host's command line as a user types it, its exit status and what it says.
struct CommandResult
{
    int status;
    std::string out, err;
};

CommandResult runCommand(const juce::StringArray& arguments)
{
    std::ostringstream out, err;
    const int status = orv::host::runRenderCommand(arguments, juce::File(ORV_VST3_BUNDLE), out, err);
    return {status, out.str(), err.str()};
}

class RenderCommandTest : public ::testing::Test
{
protected:
    ~RenderCommandTest() override { folder.deleteRecursively(); }

    juce::File wavAt(const char* name, double rate, double seconds = 0.05)
    {
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(orv::host::writeWav(file, orv::host::makeTestSound(rate, seconds), rate)) << name;
        return file;
    }

    juce::File folder = [] {
        auto f = juce::File::createTempFile("orv-render-test");
        f.createDirectory();
        return f;
    }();
};

TEST_F(RenderCommandTest, RefusesInputItCannotRenderWithAClearMessage)
{
    const auto text = folder.getChildFile("text.wav");
    text.replaceWithText("not a sound");
    const auto out = folder.getChildFile("out.wav").getFullPathName();
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int status;
        std::string message;
    };
    const Case cases[] {
        {"missing input", {"--in", folder.getChildFile("does-not-exist.wav").getFullPathName(), "--out", out}, 1,
         orv::host::noInputFileMessage},
        {"input is a folder", {"--in", folder.getFullPathName(), "--out", out}, 1, orv::host::noInputFileMessage},
        {"input is not a WAV file", {"--in", text.getFullPathName(), "--out", out}, 1, orv::host::unreadableInputMessage},
        {"input rate below the range", {"--in", wavAt("low.wav", 4000.0).getFullPathName(), "--out", out}, 1,
         orv::host::inputRateMessage},
        {"input rate above the range", {"--in", wavAt("high.wav", 1.0e6, 0.005).getFullPathName(), "--out", out}, 1,
         orv::host::inputRateMessage},
        {"rate not a number", {"--rate", "nan", "--out", out}, 2, "usage:"},
        {"rate below the range", {"--rate", "7999", "--out", out}, 2, "usage:"},
        {"unknown parameter", {"--seconds", "0.05", "--param", "99=0", "--out", out}, 1, "Unknown parameter ID 99"},
    };
    for (const auto& c : cases)
    {
        const auto result = runCommand(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_FALSE(juce::File(out).exists()) << c.name;
    }
}

TEST_F(RenderCommandTest, AnInputAtAnOverriddenRateUsesTheRateGiven)
{
    const auto out = folder.getChildFile("out.wav");
    const auto result = runCommand({"--in", wavAt("low.wav", 4000.0).getFullPathName(), "--rate", "48000", "--out",
                                    out.getFullPathName()});
    ASSERT_EQ(result.status, 0) << result.err;
    double rate = 0.0;
    ASSERT_TRUE(orv::host::readWav(out, rate).has_value());
    EXPECT_EQ(rate, 48000.0);
}

// The IDs the VST3 shows name the same parameters in the LV2: "Master Mix" (16) fully dry, set before or
// automated from the start, hands the input through unchanged in either format.
TEST_P(HostingTest, TheRenderCommandTakesTheShortParameterIds)
{
    auto folder = juce::File::createTempFile("orv-render-ids");
    folder.createDirectory();
    const auto in = folder.getChildFile("in.wav");
    const auto input = orv::host::makeTestSound(48000.0, 0.1);
    ASSERT_TRUE(orv::host::writeWav(in, input, 48000.0));
    const juce::StringArray ways[] {{"--param", "16=0"}, {"--automate", "16=0@0"}};
    for (const auto& way : ways)
    {
        const auto out = folder.getChildFile("out.wav");
        juce::StringArray arguments {"--plugin", GetParam().path, "--in", in.getFullPathName(), "--out",
                                     out.getFullPathName()};
        arguments.addArray(way);
        const auto result = runCommand(arguments);
        ASSERT_EQ(result.status, 0) << way.joinIntoString(" ") << ": " << result.err;
        double rate = 0.0;
        const auto rendered = orv::host::readWav(out, rate);
        ASSERT_TRUE(rendered.has_value());
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ(rendered->getSample(ch, i), input.getSample(ch, i)) << way.joinIntoString(" ") << " ch " << ch << " i " << i;
    }
    folder.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P(Formats, HostingTest,
                         ::testing::Values(Bundle{"VST3", ORV_VST3_BUNDLE}, Bundle{"LV2", ORV_LV2_BUNDLE}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
