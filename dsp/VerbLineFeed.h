#pragma once

#include "dsp/QRVRealtimeCircBuffer.h"

// The recent past of one signal of an algorithm's float network, written once per block. The network's fixed
// lines are taps on the ring of the signal that feeds them, read where the values lie: several lines fed by one
// signal share its ring, and no line copies its delayed block out before using it.
class VerbLineFeed
{
public:
    // Taps of up to maxDelay samples on blocks of up to blockSize samples.
    VerbLineFeed(unsigned maxDelay, unsigned blockSize);

    void write(const float* x, unsigned n) { ring.writeRun(x, n); }
    // After write of a block of n samples: y[i] = x[i - d] * s.
    void tapScaled(unsigned d, float s, float* y, unsigned n) const;
    // After write of a block of n samples: y[i] = s * x[i - d] + y[i].
    void tapMulAdd(unsigned d, float s, float* y, unsigned n) const;
    void clear() { ring.clear(); }

    QRVRealtimeCircBufferSingle<float> ring;
};
