#include "LockFreeAsyncUpdateQueue.h"

LockFreeAsyncUpdateQueue::~LockFreeAsyncUpdateQueue()
{
    // Idle first, then cancel: a trigger still running on the worker would otherwise post an update after
    // the cancellation.
    worker.waitUntilIdle();
    cancelPendingUpdate();
}

bool LockFreeAsyncUpdateQueue::push(Function function)
{
    const bool queued = queue.push(std::move(function));
    if (!updatePending.exchange(true))
        worker.trigger([this] { triggerAsyncUpdate(); });
    return queued;
}

void LockFreeAsyncUpdateQueue::handleAsyncUpdate()
{
    // Cleared before draining, so a function pushed during the drain triggers an update of its own.
    updatePending.exchange(false);
    queue.drain(this);
}
