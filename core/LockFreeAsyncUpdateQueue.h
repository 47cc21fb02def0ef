#pragma once

#include "LockFreeFunctionQueue.h"
#include "QRVSingleFunctionWorkThread.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// Carries functions from the audio thread to the message thread. The audio thread never posts a message
// itself: the worker thread does, once per burst of pushes. The processor exposes this as
// KDJAudioProcessor::LockFreeAsyncUpdateQueue.
class LockFreeAsyncUpdateQueue : public juce::AsyncUpdater
{
public:
    using Function = std::function<void(LockFreeAsyncUpdateQueue*)>;

    LockFreeAsyncUpdateQueue() = default;
    // Functions still queued are discarded without running; the worker has ended when this returns.
    ~LockFreeAsyncUpdateQueue() override;

    // Audio thread only. A full ring drops the function, and then this is false; the update is triggered all the
    // same.
    bool push(Function function);

    // Message thread.
    void handleAsyncUpdate() override;

private:
    LockFreeFunctionQueue<LockFreeAsyncUpdateQueue> queue = LockFreeFunctionQueue<LockFreeAsyncUpdateQueue>::audioBound();
    QRVSingleFunctionWorkThread worker;
    std::atomic<bool> updatePending {false};
};
