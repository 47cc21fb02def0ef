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
    // K such taps one after the other in one pass: y[i] = s[K-1] * x[i - d[K-1]] + (... + (s[0] * x[i - d[0]] +
    // y[i])), each product and sum rounded as the separate passes round them.
    template <unsigned K>
    void tapsMulAdd(const unsigned (&d)[K], const float (&s)[K], float* y, unsigned n) const;
    // The block of n samples written as floats from ints.
    void writeFloats(const int* x, unsigned n);
    void clear() { ring.clear(); }

    QRVRealtimeCircBufferSingle<float> ring;
};

extern template void VerbLineFeed::tapsMulAdd<2>(const unsigned (&)[2], const float (&)[2], float*, unsigned) const;
extern template void VerbLineFeed::tapsMulAdd<3>(const unsigned (&)[3], const float (&)[3], float*, unsigned) const;
extern template void VerbLineFeed::tapsMulAdd<5>(const unsigned (&)[5], const float (&)[5], float*, unsigned) const;
