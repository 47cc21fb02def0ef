#include "TripleBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
namespace triple_buffer_test
{
TEST(TripleBuffer, TakesNothingBeforeTheFirstPublish)
{
    TripleBuffer<int> buffer;
    const auto taken = buffer.takeNewest();
    EXPECT_FALSE(taken.isNew);
    EXPECT_EQ(taken.value, nullptr);
}

TEST(TripleBuffer, TakesEachPublishedValueOnceInItsNewestForm)
{
    TripleBuffer<int> buffer;
    buffer.publish(1);
    auto taken = buffer.takeNewest();
    ASSERT_TRUE(taken.isNew);
    EXPECT_EQ(*taken.value, 1);
    const auto* first = taken.value;
    taken = buffer.takeNewest();
    EXPECT_FALSE(taken.isNew);
    EXPECT_EQ(taken.value, first);

    buffer.publish(2);
    buffer.publish(3);
    taken = buffer.takeNewest();
    ASSERT_TRUE(taken.isNew);
    EXPECT_EQ(*taken.value, 3);
    const auto* newest = taken.value;
    taken = buffer.takeNewest();
    EXPECT_FALSE(taken.isNew);
    EXPECT_EQ(taken.value, newest);
    EXPECT_EQ(*taken.value, 3);
}

// Real producer and consumer threads; the thread sanitizer build checks the hand-over. A value is taken
// whole (never torn), and a new value is always newer than every value taken before it.
TEST(TripleBuffer, HandsNewerWholeValuesBetweenThreads)
{
    struct Snapshot
    {
        int a = 0;
        double b = 0.0;
        int c = 0;
    };
    constexpr int total = 200000;
    TripleBuffer<Snapshot> buffer;
    std::atomic<bool> done {false};
    std::thread producer([&] {
        for (int i = 1; i <= total; ++i)
            buffer.publish({i, static_cast<double>(i), i});
        done = true;
    });

    int last = 0;
    int torn = 0;
    int older = 0;
    for (;;)
    {
        const auto finished = done.load();
        const auto taken = buffer.takeNewest();
        if (taken.isNew)
        {
            const auto& s = *taken.value;
            torn += s.a != s.c || s.b != static_cast<double>(s.a);
            older += s.a <= last;
            last = s.a;
        }
        if (finished && !taken.isNew)
            break;
    }
    producer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(older, 0);
    EXPECT_EQ(last, total);
}

// A value that owns memory, counting those that end on the consumer's thread.
struct Payload
{
    Payload() = default;
    explicit Payload(int n) : values(static_cast<std::size_t>(n % 50 + 1), n) {}
    Payload(Payload&&) noexcept = default;
    Payload& operator=(Payload&& other) noexcept
    {
        countFree();
        values = std::move(other.values);
        return *this;
    }
    ~Payload() { countFree(); }
    friend void swap(Payload& a, Payload& b) noexcept { a.values.swap(b.values); }

    void countFree() const
    {
        if (!values.empty() && onConsumer)
            ++freedOnConsumer;
    }

    std::vector<int> values;
    static inline thread_local bool onConsumer = false;
    static inline std::atomic<int> freedOnConsumer {0};
};

// A consumer that keeps what it takes swaps it out of the buffer: it gets the newest value whole, gives its old
// one back, and no value that owns memory ends on its thread.
TEST(TripleBuffer, ExchangesNewerValuesAndFreesNothingOnTheConsumer)
{
    constexpr int total = 100000;
    TripleBuffer<Payload> buffer;
    std::atomic<bool> done {false};
    std::thread producer([&] {
        for (int i = 1; i <= total; ++i)
            buffer.publish(Payload(i));
        done = true;
    });

    {
        Payload::onConsumer = true;
        Payload mine;
        int last = 0;
        int torn = 0;
        int older = 0;
        for (;;)
        {
            const auto finished = done.load();
            const bool fresh = buffer.exchangeNewest(mine);
            if (fresh)
            {
                const int n = mine.values.empty() ? -1 : mine.values.front();
                torn += mine.values.size() != static_cast<std::size_t>(n % 50 + 1)
                        || std::count(mine.values.begin(), mine.values.end(), n) != static_cast<long>(mine.values.size());
                older += n <= last;
                last = n;
            }
            if (finished && !fresh)
                break;
        }
        producer.join();
        EXPECT_EQ(torn, 0);
        EXPECT_EQ(older, 0);
        EXPECT_EQ(last, total);
        EXPECT_EQ(Payload::freedOnConsumer.load(), 0);
        Payload::onConsumer = false;
    }
}
} // namespace triple_buffer_test
} // namespace
