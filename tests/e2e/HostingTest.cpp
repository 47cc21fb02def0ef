#include "RenderHost.h"

#include <gtest/gtest.h>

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

    const auto input = orv::host::makeTestSound(48000.0, 0.5);
    orv::host::RenderOptions options;
    options.blockSize = 100; // not a divisor of the length, so the last block is short
    const auto result = orv::host::render(*plugin, input, options);

    ASSERT_EQ(result.output.getNumChannels(), input.getNumChannels());
    ASSERT_EQ(result.output.getNumSamples(), input.getNumSamples());
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(result.output.getSample(ch, i), input.getSample(ch, i)) << bundle.name << " ch " << ch << " i " << i;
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

INSTANTIATE_TEST_SUITE_P(Formats, HostingTest,
                         ::testing::Values(Bundle{"VST3", ORV_VST3_BUNDLE}, Bundle{"LV2", ORV_LV2_BUNDLE}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
