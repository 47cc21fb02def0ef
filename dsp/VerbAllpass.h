#pragma once

#include "dsp/QRVRealtimeCircBuffer.h"
#include "dsp/VerbArithmetic.h"

#include <memory>

// Schroeder all-pass y[n] = (x[n] - y[n - D]) / g + x[n - D]. The int form divides with truncation towards zero,
// which is part of the reverb's sound.
template <typename T>
struct VerbAllpass
{
    VerbAllpass(unsigned ringLength, unsigned maxBlockSize);
    VerbAllpass(const VerbAllpass& other);
    VerbAllpass(VerbAllpass&&) noexcept = default;
    VerbAllpass& operator=(const VerbAllpass&) = delete;
    VerbAllpass& operator=(VerbAllpass&&) noexcept = default;

    // In place over n <= blockSize samples.
    void processBlock(T* b, unsigned n);
    // One sample of the recirculating loop. Inline: the loop runs four of these per sample and channel.
    void processSample(T& s)
    {
        if (blockSize == 1)
        {
            processSampleSingle(s);
            return;
        }
        inputHistory->push(&s);
        const T xd = *inputHistory->behind(static_cast<unsigned>(delay) + 1);
        const T yd = *outputHistory->behind(static_cast<unsigned>(delay));
        s = verb::allpassStep(s, yd, gain, xd);
        outputHistory->push(&s);
    }
    void clear();

    T gain = 1;
    // Per-sample stages own Single rings of one length that only this stage pushes, one sample each per call,
    // so both stand at the same position and one index serves the two reads and the two writes.
    void processSampleSingle(T& s)
    {
        auto& in = static_cast<QRVRealtimeCircBufferSingle<T>&>(*inputHistory);
        auto& out = static_cast<QRVRealtimeCircBufferSingle<T>&>(*outputHistory);
        const long position = in.write - in.first;
        long read = position - delay;
        if (read < 0)
            read += static_cast<long>(in.length);
        const T xd = in.first[read];
        const T yd = out.first[read];
        in.first[position] = s;
        s = verb::allpassStep(s, yd, gain, xd);
        out.first[position] = s;
        const bool wrap = in.write == in.last;
        in.write = wrap ? in.first : in.write + 1;
        out.write = wrap ? out.first : out.write + 1;
    }

    unsigned blockSize;
    int delay = 1;
    unsigned length;
    std::unique_ptr<QRVRealtimeCircBuffer<T>> inputHistory;
    std::unique_ptr<QRVRealtimeCircBuffer<T>> outputHistory;
};

extern template struct VerbAllpass<int>;
extern template struct VerbAllpass<float>;
