#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A multichannel float buffer: either owning aligned, zeroed storage, or a view whose channel pointers the
// user sets.
class QRVAudioBuffer
{
public:
    explicit QRVAudioBuffer(int numChannels);

    // Gives every channel its own zeroed storage of the given length; the view pointers are replaced.
    void allocate(int numSamples);

    int getNumChannels() const { return static_cast<int>(channels.size()); }
    int getNumSamples() const { return numSamples; }
    float* getChannel(int channel) const { return channels[static_cast<std::size_t>(channel)]; }
    void setChannel(int channel, float* data) { channels[static_cast<std::size_t>(channel)] = data; }

private:
    struct FreeAligned
    {
        void operator()(float* p) const;
    };

    std::vector<float*> channels;
    std::vector<std::unique_ptr<float[], FreeAligned>> storage;
    int numSamples = 0;
};
