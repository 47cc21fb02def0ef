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
    // One sample of the recirculating loop (the engine runs the loop a run at a time; see VerbPreset::runLoop).
    void processSample(T& s)
    {
        inputHistory->push(&s);
        const T xd = *inputHistory->behind(static_cast<unsigned>(delay) + 1);
        const T yd = *outputHistory->behind(static_cast<unsigned>(delay));
        s = verb::allpassStep(s, yd, gain, xd);
        outputHistory->push(&s);
    }
    void clear();

    T gain = 1;
    unsigned blockSize;
    int delay = 1;
    unsigned length;
    std::unique_ptr<QRVRealtimeCircBuffer<T>> inputHistory;
    std::unique_ptr<QRVRealtimeCircBuffer<T>> outputHistory;
};

extern template struct VerbAllpass<int>;
extern template struct VerbAllpass<float>;
