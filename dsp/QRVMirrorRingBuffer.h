#pragma once

#include "vector/QRVArray.h"

#include <vector>

// Multichannel ring that stores every frame twice (entries p and p + capacity are equal), so any stretch of its
// history reads as one contiguous array.
class QRVMirrorRingBuffer
{
public:
    QRVMirrorRingBuffer(unsigned numChannels, unsigned capacity, bool ringMode);

    // False when there is no room for n frames; nothing is written then.
    bool write(const float* const* sources, unsigned offset, unsigned n);
    bool writeConstant(unsigned n, float value);
    void advanceRead(unsigned n);
    void clear();

    unsigned numChannels;
    unsigned capacity;
    bool ringMode;
    unsigned readPos = 0;
    unsigned lastWritePos = 0;
    unsigned writePos = 0;
    unsigned fill = 0;
    std::vector<QRVArray<float>> channels;

private:
    template <typename Writer>
    bool writeFrames(unsigned n, Writer&& writer);
};
