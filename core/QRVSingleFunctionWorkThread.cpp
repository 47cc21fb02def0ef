#include "QRVSingleFunctionWorkThread.h"

QRVSingleFunctionWorkThread::QRVSingleFunctionWorkThread()
{
    // Started last, once every member the loop reads exists.
    workerThread = std::thread([this] { run(); });
}

QRVSingleFunctionWorkThread::~QRVSingleFunctionWorkThread()
{
    {
        const std::lock_guard lock(mutex);
        stopRequested = true;
    }
    wakeCondition.notify_all();
    workerThread.join();
}

void QRVSingleFunctionWorkThread::trigger(const std::function<void()>& function)
{
    {
        std::unique_lock lock(mutex);
        wakeCondition.wait(lock, [this] { return !busy.load(); });
        task = function;
        busy = true;
    }
    wakeCondition.notify_all();
}

void QRVSingleFunctionWorkThread::waitUntilIdle()
{
    std::unique_lock lock(mutex);
    wakeCondition.wait(lock, [this] { return !busy.load(); });
}

void QRVSingleFunctionWorkThread::run()
{
    while (!stopRequested)
    {
        std::unique_lock lock(mutex);
        while (!busy && !stopRequested)
            wakeCondition.wait(lock);
        if (!stopRequested)
            task();
        busy = false;
        lock.unlock();
        // Besides the worker, at most the one caller of trigger or waitUntilIdle waits; waking all is as cheap.
        wakeCondition.notify_all();
    }
}
