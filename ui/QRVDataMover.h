#pragma once

#include "TripleBuffer.h"

// Hands state from one producer thread to one consumer thread: the producer edits `staging` and publishes
// it; the consumer takes the newest published state without waiting. Built on TripleBuffer, whose single
// atomic word never hands back a state older than one already taken.
template <typename T>
class QRVDataMover
{
public:
    // Producer only.
    void publish() { buffer.publish(staging); }

    // Consumer only: the newest published state, or a default one before the first publish.
    const T& consume()
    {
        const auto taken = buffer.takeNewest();
        return taken.value != nullptr ? *taken.value : nothing;
    }

    T staging {};

private:
    TripleBuffer<T> buffer;
    T nothing {};
};
