#pragma once

#include "TripleBuffer.h"

#include <atomic>
#include <type_traits>

namespace juce
{
// Hands a small record from one writer thread to one reader thread as a whole, so the reader never sees
// half of one write and half of another. One atomic word where the machine has one of the record's size;
// otherwise (16 bytes on x86-64 without a library call) a triple buffer, which never waits either.
template <typename T>
class KDJRecordHandOver
{
public:
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr bool usesAtomicWord = std::atomic<T>::is_always_lock_free;

    // Writer only.
    void store(const T& value)
    {
        if constexpr (usesAtomicWord)
            storage.store(value, std::memory_order_release);
        else
            storage.publish(value);
    }

    // Reader only: the newest record stored, or a default one before the first store.
    T load()
    {
        if constexpr (usesAtomicWord)
        {
            return storage.load(std::memory_order_acquire);
        }
        else
        {
            const auto taken = storage.takeNewest();
            return taken.value != nullptr ? *taken.value : T {};
        }
    }

private:
    std::conditional_t<usesAtomicWord, std::atomic<T>, TripleBuffer<T>> storage {};
};
} // namespace juce
