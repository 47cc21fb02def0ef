#include "ChannelLayouts.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Passes audio through unchanged until the product's processor takes over this entry point.
class PassThroughProcessor final : public juce::AudioProcessor
{
public:
    PassThroughProcessor() : juce::AudioProcessor(defaultBuses()) {}

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override { return ::isBusesLayoutSupported(layouts); }

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto ins = getMainBusNumInputChannels();
        const auto outs = getMainBusNumOutputChannels();
        for (int ch = ins; ch < outs; ++ch)
            buffer.copyFrom(ch, 0, buffer, 0, 0, buffer.getNumSamples());
    }

    double getTailLengthSeconds() const override { return std::numeric_limits<double>::infinity(); }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    static BusesProperties defaultBuses()
    {
        const auto [in, out] = defaultBusLayout();
        return BusesProperties()
            .withInput("Input", channelSetForLayoutIndex(in), true)
            .withOutput("Output", channelSetForLayoutIndex(out), true)
            .withInput("Sidechain", channelSetForLayoutIndex(in), true);
    }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PassThroughProcessor();
}
