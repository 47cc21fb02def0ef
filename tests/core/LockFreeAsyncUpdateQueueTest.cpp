#include "LockFreeAsyncUpdateQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace lock_free_async_update_queue_test
{
// Counts the updates the message thread receives.
class CountingQueue final : public LockFreeAsyncUpdateQueue
{
public:
    explicit CountingQueue(std::atomic<int>& counter) : updates(counter) {}

    void handleAsyncUpdate() override
    {
        ++updates;
        LockFreeAsyncUpdateQueue::handleAsyncUpdate();
    }

private:
    std::atomic<int>& updates;
};

// The test's own thread is the message thread; "audio" threads push.
class AsyncUpdateQueueTest : public ::testing::Test
{
protected:
    // Runs the message loop until the condition holds or a generous deadline passes.
    template <typename Condition>
    static bool dispatchUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        return condition();
    }

    static void dispatchFor(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

    juce::ScopedJuceInitialiser_GUI juce;
    std::atomic<int> updates {0};
    std::vector<int> ran;
};

TEST_F(AsyncUpdateQueueTest, PushesOfOneBlockLeadToOneUpdateRunningThemInOrder)
{
    CountingQueue queue(updates);
    std::thread audio([&] {
        for (int i = 0; i < 10; ++i)
            queue.push([this, i](LockFreeAsyncUpdateQueue*) { ran.push_back(i); });
    });
    audio.join();
    ASSERT_TRUE(dispatchUntil([&] { return ran.size() == 10; }));
    dispatchFor(20);
    EXPECT_EQ(ran, (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(updates.load(), 1);
}

TEST_F(AsyncUpdateQueueTest, AFullRingDropsTheNewFunctionAndStillDeliversTheWaitingOnes)
{
    CountingQueue queue(updates);
    std::vector<bool> queued;
    std::thread audio([&] {
        for (int i = 0; i < 100; ++i)
            queued.push_back(queue.push([this, i](LockFreeAsyncUpdateQueue*) { ran.push_back(i); }));
    });
    audio.join();
    // The caller hears which one was dropped.
    EXPECT_EQ(std::count(queued.begin(), queued.end(), false), 1);
    EXPECT_FALSE(queued.back());
    ASSERT_TRUE(dispatchUntil([&] { return ran.size() == 99; }));
    dispatchFor(20);
    EXPECT_EQ(ran.size(), 99u);
    EXPECT_EQ(ran.back(), 98);
}

TEST_F(AsyncUpdateQueueTest, APushDuringTheDrainIsDeliveredExactlyOnce)
{
    CountingQueue queue(updates);
    std::atomic<bool> pushAgain {false};
    std::atomic<bool> pushed {false};
    std::thread audio([&] {
        queue.push([&](LockFreeAsyncUpdateQueue*) {
            ran.push_back(1);
            pushAgain = true;
            while (!pushed)
                std::this_thread::yield();
        });
        while (!pushAgain)
            std::this_thread::yield();
        queue.push([this](LockFreeAsyncUpdateQueue*) { ran.push_back(2); });
        pushed = true;
    });
    ASSERT_TRUE(dispatchUntil([&] { return ran.size() == 2; }));
    audio.join();
    dispatchFor(20);
    EXPECT_EQ(ran, (std::vector<int> {1, 2}));
    EXPECT_LE(updates.load(), 2);
}

TEST_F(AsyncUpdateQueueTest, DestroyingTheQueueWithAnUpdatePendingRunsNothing)
{
    auto queue = std::make_unique<CountingQueue>(updates);
    std::thread audio([&] {
        for (int i = 0; i < 10; ++i)
            queue->push([this, i](LockFreeAsyncUpdateQueue*) { ran.push_back(i); });
    });
    audio.join();
    queue.reset(); // returns only once the worker thread has ended
    dispatchFor(50);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(updates.load(), 0);
}

// Bursts from a real audio thread while the message thread dispatches; the thread sanitizer build checks
// the hand-over. The audio thread waits for each burst to be delivered, so nothing is dropped.
TEST_F(AsyncUpdateQueueTest, DeliversBurstsFromARunningAudioThreadInOrder)
{
    constexpr int bursts = 200;
    constexpr int perBurst = 10;
    CountingQueue queue(updates);
    std::atomic<int> delivered {0};
    std::thread audio([&] {
        for (int b = 0; b < bursts; ++b)
        {
            for (int i = 0; i < perBurst; ++i)
                queue.push([this, &delivered, n = b * perBurst + i](LockFreeAsyncUpdateQueue*) {
                    ran.push_back(n);
                    ++delivered;
                });
            while (delivered.load() < (b + 1) * perBurst)
                std::this_thread::yield();
        }
    });
    const auto allDelivered = dispatchUntil([&] { return delivered.load() == bursts * perBurst; });
    audio.join();
    ASSERT_TRUE(allDelivered);
    std::vector<int> expected;
    for (int n = 0; n < bursts * perBurst; ++n)
        expected.push_back(n);
    // No count of updates is asserted: the next burst may arrive while the previous one is still being
    // drained, and that drain then delivers it too.
    EXPECT_EQ(ran, expected);
}
} // namespace lock_free_async_update_queue_test
} // namespace
