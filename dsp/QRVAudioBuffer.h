#pragma once

#include "vector/QRVArray.h"

#include <vector>

// The DSP's multichannel float buffer: either owning aligned, zeroed storage (every channel start aligned for
// the vector kernel) or a view on channels of another buffer.
class QRVAudioBuffer
{
public:
    explicit QRVAudioBuffer(unsigned numChannels = 0);
    QRVAudioBuffer(const QRVAudioBuffer& other);
    QRVAudioBuffer& operator=(const QRVAudioBuffer& other);
    ~QRVAudioBuffer() = default;

    // A host may prepare with a block size of 0; such a buffer still gets one frame per channel, so no channel
    // pointer ever lies outside the storage.
    void allocate(unsigned numSamples);

    // Channels firstChannel .. endChannel - 1 of source, sharing its storage.
    void initView(const QRVAudioBuffer& source, unsigned firstChannel, unsigned endChannel);

    // Same channel count: channel by channel; a one-channel source feeds every channel; otherwise the first
    // min(channel counts) channels. Channels beyond are left as they are.
    void copyFrom(const QRVAudioBuffer& source, unsigned n);

    float* operator[](unsigned channel) const { return channels[channel]; }

    unsigned numSamples = 0;
    unsigned stride = 0;
    unsigned numChannels = 0;
    std::vector<float*> channels;
    QRVArray<float> storage;

private:
    void pointAtStorage();
};
