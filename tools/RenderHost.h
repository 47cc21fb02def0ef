#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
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

// The widest frame (all channels of one sample) the framework's WAV reader can read: it reads through a buffer
// of this many bytes, and a wider frame would read as no frames at all, pass after pass.
inline constexpr int widestReadableFrameBytes = 480 * 3 * 4;

// A WAV or RF64 file's samples, as many frames as the file holds whatever its header claims (nothing is
// allocated from a claim). Samples narrower than their containers (12 bits in 16) are read at the container's
// width. None when the file is not one the framework's reader takes (64-bit float, say); why, when given, then
// says what the file holds that cannot be read, where that is known.
std::optional<WavInput> readWav(const juce::File& file, std::string* why = nullptr);

inline constexpr const char* outputNotAFileReason =
    "it is not a regular file (a folder, a device or a FIFO) and was left as it is";
inline constexpr const char* outputDanglingLinkReason = "it is a symbolic link to a file that does not exist";
inline constexpr const char* outputLinkLoopReason = "its symbolic links lead round in a circle";
inline constexpr const char* outputReadOnlyReason = "the file is read-only";

// Whether writeWav may write to the path: nothing is there, or a regular file, or a symbolic link to one, that
// the process may write. Why not goes to why when given.
bool isWavTarget(const juce::File& file, std::string* why = nullptr);

// Writes the samples as 32-bit float WAV (the samples exactly as the plug-in produced them). The file is made
// whole beside the one it replaces and renamed over it only once it is on the disk, so a failed write leaves
// what was there as it was; a symbolic link is written through to its file. Why a write failed goes to why.
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
              std::string* why = nullptr);
} // namespace orv::host
