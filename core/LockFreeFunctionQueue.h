#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// A ring of deferred functions from exactly one producing thread to exactly one consuming thread, which
// calls each with a pointer to its own object. Wait-free on both sides; all slots are allocated up front.
//
// A called slot keeps its function until the producer overwrites it, so whatever a function captured is
// released on the producer's thread, never on the consumer's (the audio thread, for the rings toward it).
template <typename T>
class LockFreeFunctionQueue
{
public:
    using Function = std::function<void(T*)>;

    static constexpr std::uint32_t capacity = 100;

    // Toward an editor: pushes are dropped while no editor consumes.
    static LockFreeFunctionQueue editorBound() { return LockFreeFunctionQueue(true); }
    // Toward the audio thread or the message thread: pushes are always queued while there is room.
    static LockFreeFunctionQueue audioBound() { return LockFreeFunctionQueue(false); }

    LockFreeFunctionQueue(const LockFreeFunctionQueue&) = delete;
    LockFreeFunctionQueue& operator=(const LockFreeFunctionQueue&) = delete;

    // Producer only. Dropped silently when the ring is full or needs a consumer that is not there.
    void push(Function function)
    {
        if (requiresConsumer && !consumerActive.load())
            return;
        const auto w = writeIndex.load(std::memory_order_relaxed);
        const auto next = w + 1 == capacity ? 0 : w + 1;
        if (readIndex.load(std::memory_order_acquire) == next)
            return;
        slots[w].swap(function);
        writeIndex.store(next, std::memory_order_release);
    }

    // Consumer only: calls every waiting function, oldest first, including those pushed meanwhile.
    void drain(T* consumer)
    {
        auto r = readIndex.load(std::memory_order_relaxed);
        while (r != writeIndex.load(std::memory_order_acquire))
        {
            if (slots[r])
                slots[r](consumer);
            r = r + 1 == capacity ? 0 : r + 1;
            readIndex.store(r, std::memory_order_release);
        }
    }

    // Consumer only: forgets every waiting function without calling it. An editor that opens must not run
    // what was queued for one that closed; the slots keep their functions until the producer overwrites them,
    // as after a drain.
    void discardPending()
    {
        readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
    }

    void claimConsumer()
    {
        if (!consumerActive.load())
            consumerActive.exchange(true);
    }

    void releaseConsumer() { consumerActive.exchange(false); }

    bool isConsumerActive() const { return consumerActive.load(); }

private:
    explicit LockFreeFunctionQueue(bool needsConsumer) : slots(capacity), requiresConsumer(needsConsumer) {}

    std::atomic<std::uint32_t> readIndex {0};
    std::atomic<std::uint32_t> writeIndex {0};
    std::vector<Function> slots;
    const bool requiresConsumer;
    std::atomic<bool> consumerActive {false};
};
