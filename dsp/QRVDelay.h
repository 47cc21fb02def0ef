#pragma once

#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVMirrorRingBuffer.h"
#include "vector/QRVArray.h"

#include <memory>
#include <vector>

// Delay line over a mirror ring in ring mode: it starts full of silence, every write drops as many of the oldest
// frames as it adds, and a delayed block is always one contiguous read.
template <typename T>
class QRVDelay;

template <>
class QRVDelay<float>
{
public:
    QRVDelay() = default;
    QRVDelay(const QRVDelay& other);
    QRVDelay& operator=(const QRVDelay&) = delete;

    void prepare(unsigned numChannels, unsigned blockSize, unsigned maxDelay);

    virtual void clear();
    virtual void fill(float value);
    virtual ~QRVDelay() = default;
    virtual void write(const QRVAudioBuffer& block, unsigned n);
    virtual void writeMono(const QRVArray<float>& block, unsigned n);
    virtual void read(unsigned delay, QRVAudioBuffer& out, unsigned n);
    virtual void readPerChannel(const std::vector<unsigned>& delays, QRVAudioBuffer& out, unsigned n);
    virtual void readMono(unsigned delay, QRVArray<float>& out, unsigned n);
    virtual void readMono(unsigned delay, float* out, unsigned n);
    virtual void readVarying(const float* window, const float* delays, float* out, unsigned n, float windowLength);
    virtual void readWindow(const float* window, unsigned windowLength, unsigned delay, float* out, unsigned n);

    // Channel c's values from `delay` frames before the next write on, as one run (delay at most the ring's
    // capacity; a run of up to `delay` values lies wholly in what was written before).
    const float* runBeforeWrite(unsigned c, unsigned delay) const;

    // Start and length of channel c's history before the newest block.
    const float* window(unsigned c) const;
    unsigned windowLength() const;

    unsigned extraDelay = 0;
    std::unique_ptr<QRVMirrorRingBuffer> ring;
    QRVArray<float> indexScratch;
    bool prepared = false;
};
