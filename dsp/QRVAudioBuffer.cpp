/*
 * Lays out a multichannel buffer as one block of floats with channels a fixed stride apart, or as
 * pointers borrowed from another buffer. Empty storage marks the borrowed form, and assignment
 * turns on it: an owner points its channels at its own storage, while a view takes over the
 * pointers and stays valid only as long as the memory behind them.
 */
#include "dsp/QRVAudioBuffer.h"

#include "vector/vQRV_simd.h"

#include <algorithm>
#include <cstring>
#include <numeric>

QRVAudioBuffer::QRVAudioBuffer(unsigned n) : numChannels(n), channels(n, nullptr)
{
}

QRVAudioBuffer::QRVAudioBuffer(const QRVAudioBuffer& other) : QRVAudioBuffer(0u)
{
    *this = other;
}

QRVAudioBuffer& QRVAudioBuffer::operator=(const QRVAudioBuffer& other)
{
    if (this == &other)
        return *this;
    storage = other.storage;
    numSamples = other.numSamples;
    stride = other.stride;
    numChannels = other.numChannels;
    if (storage.empty())
        channels = other.channels;
    else
        pointAtStorage();
    return *this;
}

void QRVAudioBuffer::allocate(unsigned n)
{
    const unsigned frames = std::max(n, 1u);
    const unsigned alignBytes = vQRV_alignment();
    const unsigned alignFloats = std::lcm(alignBytes, 4u) / 4u;
    // Rounds up to whole alignment units: with 32-byte alignment a unit is 8 floats, so 100 frames
    // get a stride of 104.
    stride = (frames + alignFloats - 1) / alignFloats * alignFloats;
    storage = QRVArray<float>(numChannels * stride, true);
    pointAtStorage();
    numSamples = frames;
}

void QRVAudioBuffer::pointAtStorage()
{
    channels.resize(numChannels);
    for (unsigned i = 0; i < numChannels; ++i)
        channels[i] = &storage.at(static_cast<unsigned long>(i) * stride);
}

// The source needs at least endChannel channels. A view reports numSamples as 0, so its users must
// know the length from elsewhere.
void QRVAudioBuffer::initView(const QRVAudioBuffer& source, unsigned firstChannel, unsigned endChannel)
{
    numChannels = endChannel - firstChannel;
    channels.assign(numChannels, nullptr);
    storage.freeArray();
    numSamples = 0;
    stride = source.stride;
    for (unsigned i = 0; i < numChannels; ++i)
        channels[i] = source.channels[firstChannel + i];
}

void QRVAudioBuffer::copyFrom(const QRVAudioBuffer& source, unsigned n)
{
    const std::size_t bytes = std::size_t{n} * sizeof(float);
    // Leaves before any channel pointer is used, as they are null until allocate or initView has
    // run.
    if (bytes == 0)
        return;
    if (source.numChannels == numChannels || source.numChannels != 1)
    {
        const unsigned count = std::min(source.numChannels, numChannels);
        // A view may share channels with its source, so identical pointers are skipped and memmove
        // copes with partial overlap.
        for (unsigned c = 0; c < count; ++c)
            if (channels[c] != source.channels[c])
                std::memmove(channels[c], source.channels[c], bytes);
        return;
    }
    for (unsigned c = 0; c < numChannels; ++c)
        if (channels[c] != source.channels[0])
            std::memmove(channels[c], source.channels[0], bytes);
}
