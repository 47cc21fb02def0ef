#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread that runs one function at a time on behalf of another thread. The caller waits only while the
// previous function is still running.
class QRVSingleFunctionWorkThread
{
public:
    QRVSingleFunctionWorkThread();
    ~QRVSingleFunctionWorkThread();

    QRVSingleFunctionWorkThread(const QRVSingleFunctionWorkThread&) = delete;
    QRVSingleFunctionWorkThread& operator=(const QRVSingleFunctionWorkThread&) = delete;

    // Waits until the worker is idle, then hands it the function and returns without waiting for it.
    void trigger(const std::function<void()>& function);

    void waitUntilIdle();

private:
    void run();

    std::thread workerThread;
    std::function<void()> task = [] {};
    std::mutex mutex;
    std::condition_variable wakeCondition;
    // Changed only with the mutex held, so the worker cannot miss a wake-up between its test and its wait.
    std::atomic<bool> stopRequested {false};
    std::atomic<bool> busy {false};
};
