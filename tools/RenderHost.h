#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Steinberg::Vst
{
class IComponent;
}

namespace orv::host
{
// Loads a built VST3 bundle or LV2 bundle. A path ending in ".lv2" is taken as an LV2 bundle; its first
// plug-in is loaded. Throws std::runtime_error with the framework's message when loading fails.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(juce::AudioPluginFormatManager& formats,
                                                      const juce::File& bundle, double sampleRate, int blockSize);

// The component of a loaded VST3, as the plug-in's factory made it: what a host's engine and its project files
// talk to. Null for a plug-in of another format.
Steinberg::Vst::IComponent* vst3ComponentOf(juce::AudioPluginInstance& plugin);

struct RenderOptions
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    // Normalised values set before processing, keyed by parameter ID.
    std::map<juce::String, float> parameterValues;
    // Normalised values set during processing: at the first block that starts at or after the time in seconds.
    struct Change
    {
        double seconds = 0.0;
        juce::String id;
        float value = 0.0f;
    };
    std::vector<Change> automation;
    // Blocks of pseudo-random lengths from 1 to blockSize (the same sequence every time), as some hosts send.
    bool varyBlocks = false;
};

struct RenderResult
{
    juce::AudioBuffer<float> output;
    double secondsOfAudio = 0.0;
    // The processor time of the plug-in's calls (the host's own work between them left out).
    double secondsOfProcessing = 0.0;
    double realTimeFactor() const { return secondsOfProcessing > 0.0 ? secondsOfAudio / secondsOfProcessing : 0.0; }
};

// Prepares the plug-in for the input's channel count (main input and output with the same count; other input
// buses enabled with their default layout and fed silence) and processes the whole input block by block.
RenderResult render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, const RenderOptions& options);

// A test sound when no input file is given: a decaying 440 Hz tone burst, a click and some noise in stereo.
juce::AudioBuffer<float> makeTestSound(double sampleRate, double seconds);

struct WavInput
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    // The frames the header claims: more than samples holds when the file was cut short or its header lies.
    juce::int64 framesClaimed = 0;
};

// A WAV or RF64 file's samples, as many frames as the file holds whatever its header claims (nothing is
// allocated from a claim). Samples narrower than their containers (12 bits in 16) are read at the container's
// width. None when the file is not one the framework's reader takes (64-bit float, say).
std::optional<WavInput> readWav(const juce::File& file);
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace orv::host
