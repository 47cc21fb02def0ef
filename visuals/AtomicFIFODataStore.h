#pragma once

#include "visuals/MeterData.h"

#include <algorithm>
#include <atomic>
#include <vector>

// A meter's store as the consumer sees it. The producer side is not virtual: the registry knows the record
// kind it pushes and checks `kind` before it writes.
class DataStore
{
public:
    enum class Kind
    {
        array,
        point,
        audioBuffer
    };

    explicit DataStore(Kind k) : kind(k) {}
    virtual ~DataStore() = default;
    virtual bool isEmpty() const = 0;
    virtual MeterData& front() = 0;
    virtual void pop() = 0;
    virtual unsigned size() const = 0;

    const Kind kind;
};

// Single-producer, single-consumer ring whose records are all built up front. One slot always stays empty,
// so it holds at most capacity - 1 records. The producer publishes writeIndex (release) only once the record
// is complete; the consumer publishes readIndex (release) only once every delivery has returned.
template <typename T>
class AtomicFIFODataStore final : public DataStore
{
public:
    template <typename... RecordArgs>
    AtomicFIFODataStore(Kind k, unsigned requestedCapacity, const RecordArgs&... recordArgs)
        : DataStore(k), capacity(std::max(requestedCapacity, 2u))
    {
        records.reserve(capacity);
        for (unsigned i = 0; i < capacity; ++i)
            records.emplace_back(recordArgs...);
    }

    bool isEmpty() const override
    {
        return readIndex.load(std::memory_order_acquire) == writeIndex.load(std::memory_order_acquire);
    }

    MeterData& front() override { return records[readIndex.load(std::memory_order_relaxed)]; }

    void pop() override
    {
        const unsigned next = readIndex.load(std::memory_order_relaxed) + 1;
        readIndex.store(next == capacity ? 0 : next, std::memory_order_release);
    }

    unsigned size() const override
    {
        if (isEmpty())
            return 0;
        const unsigned r = readIndex.load(std::memory_order_acquire);
        const unsigned w = writeIndex.load(std::memory_order_acquire);
        return w > r ? w - r : w + capacity - r;
    }

    // Producer: the record to fill, or null when the store is full.
    T* slotToWrite()
    {
        const unsigned w = writeIndex.load(std::memory_order_relaxed);
        const unsigned next = w + 1 == capacity ? 0 : w + 1;
        if (next == readIndex.load(std::memory_order_acquire))
            return nullptr;
        return &records[w];
    }

    // Producer: publishes the record slotToWrite returned.
    void commitWrite()
    {
        const unsigned next = writeIndex.load(std::memory_order_relaxed) + 1;
        writeIndex.store(next == capacity ? 0 : next, std::memory_order_release);
    }

    const unsigned capacity;

private:
    std::atomic<unsigned> readIndex {0};
    std::atomic<unsigned> writeIndex {0};
    std::vector<T> records;
};
