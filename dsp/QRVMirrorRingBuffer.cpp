/*
 * Writes each frame to both halves of a doubled array and tracks position and fill for all
 * channels together. In ring mode the buffer counts as full from the start, with silence as its
 * history, and a write first drops as many old frames as it adds.
 */
#include "dsp/QRVMirrorRingBuffer.h"

#include <algorithm>
#include <cstring>

QRVMirrorRingBuffer::QRVMirrorRingBuffer(unsigned channelCount, unsigned frames, bool ring)
    : numChannels(channelCount), capacity(frames), ringMode(ring)
{
    channels.reserve(numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
        channels.emplace_back(2 * capacity, true);
    if (ringMode)
        fill = capacity;
}

void QRVMirrorRingBuffer::advanceRead(unsigned n)
{
    const unsigned m = std::min(fill, n);
    if (capacity > 0)
        readPos = (readPos + m) % capacity;
    fill -= m;
}

void QRVMirrorRingBuffer::clear()
{
    readPos = lastWritePos = writePos = 0;
    for (auto& channel : channels)
        channel.clear();
    fill = ringMode ? capacity : 0;
}

// writer receives the channel, the destination, the first source frame and the count, so copying
// and constant filling share the wrap logic.
template <typename Writer>
bool QRVMirrorRingBuffer::writeFrames(unsigned n, Writer&& writer)
{
    if (ringMode)
        advanceRead(n);
    if (capacity - fill < n)
        return false;

    for (unsigned c = 0; c < numChannels; ++c)
    {
        float* data = channels[c].data();
        if (writePos + n < capacity)
        {
            writer(c, data + writePos, 0, n);
            writer(c, data + writePos + capacity, 0, n);
        }
        else
        {
            // With capacity 8, writePos 6 and n 5, head is 2: entries 6 to 10 take all five
            // frames, 14 and 15 repeat the first two, and 0 to 2 repeat the last three.
            const unsigned head = capacity - writePos;
            writer(c, data + writePos, 0, n);
            writer(c, data + capacity + writePos, 0, head);
            writer(c, data, head, n - head);
        }
    }
    lastWritePos = writePos;
    writePos = (writePos + n) % capacity;
    fill += n;
    return true;
}

bool QRVMirrorRingBuffer::write(const float* const* sources, unsigned offset, unsigned n)
{
    return writeFrames(n, [&](unsigned c, float* dst, unsigned from, unsigned count) {
        std::memcpy(dst, sources[c] + offset + from, count * sizeof(float));
    });
}

bool QRVMirrorRingBuffer::writeConstant(unsigned n, float value)
{
    return writeFrames(n, [&](unsigned, float* dst, unsigned, unsigned count) { std::fill(dst, dst + count, value); });
}
