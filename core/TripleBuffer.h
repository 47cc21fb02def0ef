#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

// Hands a value from one producer thread to one consumer thread without locks: the consumer takes the
// newest complete value and never waits, the producer never waits either. A value the consumer has not taken
// is replaced by a newer one, so however many the producer publishes meanwhile, the next take brings the
// newest.
//
// Of the three slots the producer owns one, the consumer owns one, and the third is passed between them by
// atomic exchange. Whether the passed slot holds a value the consumer has not taken travels in the same
// atomic word as the slot: with a separate flag, a take racing two publishes could hand back a slot older
// than one the consumer had already taken.
template <typename T>
class TripleBuffer
{
public:
    struct Taken
    {
        bool isNew = false;
        // The newest value taken so far; null before the first take.
        const T* value = nullptr;
    };

    // Producer only.
    void publish(const T& value)
    {
        slots[writeSlot] = value;
        const auto previous = middle.exchange(static_cast<std::uint8_t>(writeSlot | freshBit), std::memory_order_acq_rel);
        writeSlot = previous & slotMask;
    }

    // Producer only: as publish, the value moved in. What the slot held (a value the consumer gave back through
    // exchangeNewest, or one it never took) is destroyed here, on the producer's thread.
    void publish(T&& value)
    {
        slots[writeSlot] = std::move(value);
        const auto previous = middle.exchange(static_cast<std::uint8_t>(writeSlot | freshBit), std::memory_order_acq_rel);
        writeSlot = previous & slotMask;
    }

    // Consumer only, for a consumer that keeps the value itself instead of reading it in place (use one or the
    // other, never both): swaps the newest value, when one came since the last take, into `mine`, and gives
    // what `mine` held back to the producer. A swap of values that own their memory allocates and frees nothing
    // on the consumer's thread.
    bool exchangeNewest(T& mine)
    {
        if ((middle.load(std::memory_order_relaxed) & freshBit) == 0)
            return false;
        const auto previous = middle.exchange(static_cast<std::uint8_t>(readSlot), std::memory_order_acq_rel);
        readSlot = previous & slotMask;
        using std::swap;
        swap(mine, slots[readSlot]);
        return true;
    }

    // Consumer only.
    Taken takeNewest()
    {
        if ((middle.load(std::memory_order_relaxed) & freshBit) == 0)
            return {false, lastTaken};
        const auto previous = middle.exchange(static_cast<std::uint8_t>(readSlot), std::memory_order_acq_rel);
        readSlot = previous & slotMask;
        lastTaken = &slots[readSlot];
        return {true, lastTaken};
    }

private:
    static constexpr std::uint8_t slotMask = 0x3;
    static constexpr std::uint8_t freshBit = 0x4;

    std::array<T, 3> slots {};
    unsigned readSlot = 2;                 // consumer's
    unsigned writeSlot = 0;                // producer's
    std::atomic<std::uint8_t> middle {1}; // passed between them, with the fresh bit
    const T* lastTaken = nullptr;          // consumer's
};
