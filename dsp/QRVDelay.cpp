/*
 * Writes blocks into a mirrored ring and reads them back delayed. The block reads count from the
 * start of the newest block, so a block is written first and a total delay of 0 returns that block
 * itself. window and windowLength locate the history before it, and readWindow and readVarying
 * index from its end, adding extraDelay. prepare must run first, since it creates the ring and the
 * index scratch.
 */
#include "dsp/QRVDelay.h"

#include <cstring>

QRVDelay<float>::QRVDelay(const QRVDelay& other)
    : extraDelay(other.extraDelay), ring(other.ring ? std::make_unique<QRVMirrorRingBuffer>(*other.ring) : nullptr),
      indexScratch(other.indexScratch), prepared(other.prepared)
{
}

void QRVDelay<float>::prepare(unsigned numChannels, unsigned blockSize, unsigned maxDelay)
{
    indexScratch = QRVArray<float>(blockSize, true);
    // The extra block lets the newest block and maxDelay older frames fit together, so delay plus
    // extraDelay may reach maxDelay.
    ring = std::make_unique<QRVMirrorRingBuffer>(numChannels, maxDelay + blockSize, true);
    prepared = true;
}

void QRVDelay<float>::clear()
{
    ring->clear();
}

void QRVDelay<float>::fill(float value)
{
    ring->writeConstant(ring->capacity, value);
}

void QRVDelay<float>::writeMono(const QRVArray<float>& block, unsigned n)
{
    const float* source = block.data();
    ring->write(&source, 0, n);
}

void QRVDelay<float>::write(const QRVAudioBuffer& block, unsigned n)
{
    ring->write(block.channels.data(), 0, n);
}

void QRVDelay<float>::read(unsigned delay, QRVAudioBuffer& out, unsigned n)
{
    const unsigned length = windowLength();
    for (unsigned c = 0; c < out.numChannels; ++c)
        readWindow(window(c), length, delay, out.channels[c], n);
}

void QRVDelay<float>::readPerChannel(const std::vector<unsigned>& delays, QRVAudioBuffer& out, unsigned n)
{
    const unsigned length = windowLength();
    for (unsigned c = 0; c < out.numChannels; ++c)
        readWindow(window(c), length, delays[c], out.channels[c], n);
}

const float* QRVDelay<float>::window(unsigned c) const
{
    return ring->channels[c].data() + ring->readPos;
}

const float* QRVDelay<float>::runBeforeWrite(unsigned c, unsigned delay) const
{
    // The ring keeps every frame twice, so the run goes on past the end of the first copy.
    const unsigned capacity = ring->capacity;
    // Adding capacity first keeps the unsigned difference from wrapping: capacity 100, writePos 10
    // and delay 30 start the run at 80.
    return ring->channels[c].data() + (ring->writePos + capacity - delay) % capacity;
}

unsigned QRVDelay<float>::windowLength() const
{
    unsigned length = ring->lastWritePos - ring->readPos;
    // With capacity 100, readPos 60 and lastWritePos 50 the difference wraps, and adding 100
    // brings it to 90. Equal positions count as a full ring.
    if (ring->readPos >= ring->lastWritePos)
        length += ring->capacity;
    return length;
}

void QRVDelay<float>::readWindow(const float* win, unsigned length, unsigned delay, float* out, unsigned n)
{
    std::memcpy(out, win + (length - delay - extraDelay), n * sizeof(float));
}

void QRVDelay<float>::readMono(unsigned delay, QRVArray<float>& out, unsigned n)
{
    readWindow(window(0), windowLength(), delay, out.data(), n);
}

void QRVDelay<float>::readMono(unsigned delay, float* out, unsigned n)
{
    readWindow(window(0), windowLength(), delay, out, n);
}

void QRVDelay<float>::readVarying(const float* win, const float* delays, float* out, unsigned n, float length)
{
    float* index = indexScratch.data();
    // With length 90, no extraDelay, k = 3 and a delay of 2.5 the index is 90.5; the cast below
    // drops the fraction, so sample 90 is read without interpolation.
    for (unsigned k = 0; k < n; ++k)
        index[k] = static_cast<float>(k) - delays[k] + (length - static_cast<float>(extraDelay));
    for (unsigned k = 0; k < n; ++k)
        out[k] = win[static_cast<int>(index[k])];
}
