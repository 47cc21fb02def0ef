#pragma once

#include "dsp/QRVRealtimeCircBuffer.h"

#include <memory>

// Single-tap delay of the recirculating loop, one sample at a time.
template <typename T>
struct VerbLoopDelay
{
    VerbLoopDelay(float maxDelayMs, double sampleRate);

    // D = sampleRate x (ms x 0.001), half away from zero; D + 1 must fit the ring.
    void setDelay(float ms);
    // Pushes v and returns the value pushed D samples earlier.
    T step(T v)
    {
        ring->push(&v);
        return *ring->behind(static_cast<unsigned>(delay) + 1);
    }
    void clear() { ring->clear(); }

    double sampleRate;
    std::unique_ptr<QRVRealtimeCircBufferSingle<T>> ring;
    int delay = 0;
};

extern template struct VerbLoopDelay<int>;
extern template struct VerbLoopDelay<float>;
