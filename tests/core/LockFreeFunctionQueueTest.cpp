/*
 * Exercises a ring of callables that a producer pushes and a consumer drains, passing its own
 * pointer to each call. Most tests use one thread and compare the recorded numbers with the
 * expected run, which shows order, drops and repeats at once. The last test puts the two sides on
 * separate threads and also watches where captured objects are destroyed. An editor-bound ring
 * needs claimConsumer() before its pushes count.
 */
#include "LockFreeFunctionQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace lock_free_function_queue_test
{
struct Consumer
{
    std::vector<int> calls;
};

using Queue = LockFreeFunctionQueue<Consumer>;

// The function captures its number by value and writes it to the consumer that drain() passes in,
// so the list shows what ran and in which order.
Queue::Function record(int n)
{
    return [n](Consumer* c) { c->calls.push_back(n); };
}

// Half open: range(0, 99) gives 0 to 98, which are the first 99 functions pushed.
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

TEST(LockFreeFunctionQueue, HoldsNinetyNineFunctionsAndDropsTheHundredth)
{
    auto queue = Queue::audioBound();
    Consumer consumer;
    // The ring has 100 slots but fills at 99 functions, so number 99 is dropped and the ones
    // already waiting are kept.
    for (int i = 0; i < 100; ++i)
        queue.push(record(i));
    queue.drain(&consumer);
    EXPECT_EQ(consumer.calls, range(0, 99));

    consumer.calls.clear();
    // The first round ended at slot 98, so this one starts at slot 99 and wraps. The capacity must
    // be the same wherever the ring starts.
    for (int i = 0; i < 100; ++i)
        queue.push(record(i));
    queue.drain(&consumer);
    EXPECT_EQ(consumer.calls, range(0, 99));
}

TEST(LockFreeFunctionQueue, CallsEveryFunctionOnceInOrderAcrossTheWrap)
{
    auto queue = Queue::audioBound();
    Consumer consumer;
    // 250 pushes into 100 slots pass the end of the ring twice, after 100 and after 200.
    for (int i = 0; i < 250; ++i)
    {
        queue.push(record(i));
        queue.drain(&consumer);
    }
    EXPECT_EQ(consumer.calls, range(0, 250));
}

TEST(LockFreeFunctionQueue, EditorBoundRingQueuesOnlyWhileItsConsumerIsActive)
{
    auto queue = Queue::editorBound();
    Consumer consumer;
    queue.push(record(1)); // before any editor
    queue.claimConsumer();
    queue.push(record(2));
    queue.releaseConsumer();
    queue.push(record(3)); // after the editor went away
    queue.claimConsumer();
    // Function 2 was queued while the consumer was active and survives the release; 1 and 3 were
    // refused at the push, so claiming again does not bring them back.
    queue.drain(&consumer);
    EXPECT_EQ(consumer.calls, (std::vector<int> {2}));
}

// A window that opens discards what was queued for the last one: nothing of it runs, and a ring that was
// full takes pushes again.
TEST(LockFreeFunctionQueue, DiscardingPendingFunctionsRunsNoneAndFreesTheRing)
{
    auto queue = Queue::editorBound();
    queue.claimConsumer();
    Consumer consumer;
    for (int i = 0; i < 100; ++i) // the last one does not fit
        queue.push(record(i));
    queue.discardPending();
    queue.drain(&consumer);
    EXPECT_TRUE(consumer.calls.empty());

    // Exactly 99 pushes fit only if the discard freed the whole ring, not just a slot or two.
    for (int i = 100; i < 199; ++i)
        queue.push(record(i));
    queue.drain(&consumer);
    EXPECT_EQ(consumer.calls, range(100, 199));

    queue.discardPending(); // nothing waiting: nothing to lose
    queue.push(record(7));
    queue.drain(&consumer);
    EXPECT_EQ(consumer.calls.back(), 7);
}

TEST(LockFreeFunctionQueue, DrainCallsFunctionsPushedWhileItRuns)
{
    auto queue = Queue::audioBound();
    Consumer consumer;
    // The push happens while the first function is still running, so drain() has to look for new
    // work after each call instead of stopping at the count it found on entry.
    queue.push([&queue](Consumer* c) {
        c->calls.push_back(1);
        queue.push(record(2));
    });
    queue.drain(&consumer);
    EXPECT_EQ(consumer.calls, (std::vector<int> {1, 2}));
}

TEST(LockFreeFunctionQueue, ACalledFunctionIsReleasedOnlyWhenItsSlotIsReused)
{
    auto queue = Queue::audioBound();
    Consumer consumer;
    // The weak pointer reveals when the captured object dies without keeping it alive. Once the
    // inner block ends, the queued function is its only owner.
    std::weak_ptr<int> watch;
    {
        auto probe = std::make_shared<int>(0);
        watch = probe;
        queue.push([probe](Consumer*) {}); // slot 0
    }
    queue.drain(&consumer);
    // Numbers 1 to 99 use slots 1 to 99 and leave slot 0 alone, so the function called long ago
    // still holds its capture there.
    for (int i = 1; i < 100; ++i)
    {
        queue.push(record(i));
        queue.drain(&consumer);
    }
    EXPECT_FALSE(watch.expired());
    queue.push(record(100)); // wraps around into slot 0
    EXPECT_TRUE(watch.expired());
}

// Real producer and consumer threads; the thread sanitizer build checks the hand-over. The producer keeps
// fewer than 99 functions waiting, so none is dropped, and every captured object must die on its thread.
TEST(LockFreeFunctionQueue, CarriesFunctionsBetweenThreadsInOrder)
{
    constexpr int total = 20000;
    auto queue = Queue::audioBound();
    std::atomic<int> consumed {0};
    std::atomic<int> releasedOnConsumer {0};
    std::atomic<std::thread::id> consumerId {};

    struct Probe
    {
        std::atomic<int>* releasedOnConsumer;
        std::atomic<std::thread::id>* consumerId;
        ~Probe()
        {
            // Counts only deaths on the consumer thread. Until that thread stores its id, the
            // default id equals no running thread, so early deaths on the producer, such as that
            // of the temporary below, do not count.
            if (std::this_thread::get_id() == consumerId->load())
                ++*releasedOnConsumer;
        }
    };

    std::thread producer([&] {
        for (int i = 0; i < total; ++i)
        {
            // The counter rises inside the called function, perhaps before its slot is given up,
            // so it can run one slot ahead. Pushing at a difference of 97 at most makes 98
            // waiting, or 99 with the running one, which still fits.
            while (i - consumed.load() >= 98)
                std::this_thread::yield();
            auto probe = std::make_shared<Probe>(Probe {&releasedOnConsumer, &consumerId});
            // The loop's own reference ends with the iteration, so the object lives on in the slot
            // until a later push overwrites it on the producer thread. If drain() cleared slots
            // after calling, the consumer would do the freeing and the count would rise.
            queue.push([i, probe, &consumed](Consumer* c) {
                c->calls.push_back(i);
                consumed.fetch_add(1);
            });
        }
    });

    Consumer consumer;
    std::thread consumerThread([&] {
        consumerId = std::this_thread::get_id();
        while (consumed.load() < total)
            queue.drain(&consumer);
    });
    producer.join();
    consumerThread.join();

    EXPECT_EQ(consumer.calls, range(0, total));
    EXPECT_EQ(releasedOnConsumer.load(), 0);
}
} // namespace lock_free_function_queue_test
} // namespace
