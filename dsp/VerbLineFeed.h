#pragma once

#include "dsp/QRVRealtimeCircBuffer.h"

// The recent past of one signal of an algorithm's float network. The network's fixed lines are taps on the ring
// of the signal that feeds them, read where the values lie by the network's pass (see VerbPaddedPass.h): several
// lines fed by one signal share its ring, and no line copies its delayed block out before using it.
class VerbLineFeed
{
public:
    // Taps of up to maxDelay samples on blocks of up to blockSize samples.
    VerbLineFeed(unsigned maxDelay, unsigned blockSize);

    void clear() { ring.clear(); }

    QRVRealtimeCircBufferSingle<float> ring;
};
