#pragma once

#include "dsp/QRVRealtimeCircBuffer.h"

// A run through a ring that a block stage reads or writes as it goes: the ring's storage, where the run stands and
// the ring's length. Positions are counted from the write position the ring had when the block began.
struct VerbRingRun
{
    float* base = nullptr;
    unsigned at = 0;
    // An absent run never ends.
    unsigned length = ~0u;

    VerbRingRun() = default;
    // At `offset` places from the ring's write position (negative: behind it), |offset| <= length.
    VerbRingRun(const QRVRealtimeCircBufferSingle<float>& ring, long offset) : base(ring.first), length(ring.length)
    {
        long position = static_cast<long>(ring.write - ring.first) + offset;
        if (position < 0)
            position += static_cast<long>(length);
        else if (position >= static_cast<long>(length))
            position -= static_cast<long>(length);
        at = static_cast<unsigned>(position);
    }
    float* p() const { return base + at; }
    unsigned room() const { return length - at; }
    void advance(unsigned k)
    {
        at += k;
        if (at == length)
            at = 0;
    }
};
