/*
 * Converts delay times in milliseconds to a ring size and a whole-sample distance.
 */
#include "dsp/VerbLoopDelay.h"

#include <cmath>

template <typename T>
VerbLoopDelay<T>::VerbLoopDelay(float maxDelayMs, double rate)
    : sampleRate(rate),
      ring(std::make_unique<QRVRealtimeCircBufferSingle<T>>(
          static_cast<unsigned>(std::ceil(static_cast<double>(maxDelayMs) * 0.001 * rate)) + 1))
{
}

template <typename T>
void VerbLoopDelay<T>::setDelay(float ms)
{
    delay = static_cast<int>(std::round(sampleRate * (static_cast<double>(ms) * 0.001)));
}

template struct VerbLoopDelay<int>;
template struct VerbLoopDelay<float>;
