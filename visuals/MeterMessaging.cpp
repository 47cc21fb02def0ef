/*
 * Carries meter values from the audio thread to the visuals through a preallocated FIFO per
 * registered meter id. Registration installs a store and a delivery, then enables the id; a push
 * claims a free record, fills it and commits it, and drain hands the waiting records to the
 * deliveries. Pushes are dropped until resumeProducer is called, since suspended starts out true
 * and clearRegistrations raises it again. A count of the pushes under way decides when replaced
 * stores may be freed.
 */
#include "visuals/MeterMessaging.h"

#include <algorithm>
#include <cstring>
#include <tuple>

MeterMessaging::MeterMessaging(unsigned count) : meterCount(count)
{
    // The map is filled completely here and gains or loses no entry later, so the audio thread can
    // search it without a lock; 9 meters give 9 * 20 = 180 entries. They are built in place
    // because an atomic can be neither copied nor moved.
    stores.reserve(std::size_t{meterCount} * slotsPerId);
    for (unsigned id = 0; id < meterCount; ++id)
        for (unsigned slot = 0; slot < slotsPerId; ++slot)
            stores.emplace(std::piecewise_construct, std::forward_as_tuple(MeterKey {id, slot}), std::tuple<>());
    enabled.resize(meterCount);
    for (auto& entry : enabled)
    {
        entry.flags = std::make_unique<std::atomic<bool>[]>(slotsPerId);
        entry.length = slotsPerId;
        for (unsigned s = 0; s < slotsPerId; ++s)
            entry.flags[s].store(false);
    }
}

MeterMessaging::~MeterMessaging()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        active.exchange(false);
        suspended.store(true);
    }
    for (auto& entry : enabled)
        for (unsigned s = 0; s < entry.length; ++s)
            entry.flags[s].store(false);
}

template <typename Record>
Record* MeterMessaging::beginPush(unsigned id, DataStore::Kind kind, AtomicFIFODataStore<Record>*& store)
{
    if (suspended.load() || id >= meterCount)
        return nullptr;
    if (!enabled[id].flags[0].load(std::memory_order_acquire))
        return nullptr;
    const auto it = stores.find(MeterKey {id, 0});
    if (it == stores.end())
        return nullptr;
    // Sequentially consistent with the count above: once the consumer has replaced this pointer and then
    // seen no push under way, no push can still reach the old store.
    DataStore* const base = it->second.store.load();
    // The kind check is what makes the cast below valid: for an id registered as a point meter,
    // pushArray gets nullptr.
    if (base == nullptr || base->kind != kind)
        return nullptr;
    store = static_cast<AtomicFIFODataStore<Record>*>(base);
    Record* const record = store->slotToWrite();
    if (record == nullptr)
        overflow.exchange(true);
    return record;
}

void MeterMessaging::pushArray(unsigned id, const float* data, unsigned n)
{
    // Has to open before beginPush loads the store pointer and close after the commit, or
    // freeRetiredStores could delete the store while it is being written.
    const PushScope scope(pushesInProgress);
    AtomicFIFODataStore<SharedMeterTypes::DataArray<float>>* store = nullptr;
    if (auto* record = beginPush(id, DataStore::Kind::array, store))
    {
        // Values beyond the registered capacity are cut off: 600 values for a record of 512 leave
        // the first 512. With n at 0 an empty record is still committed.
        n = std::min(n, record->capacity);
        record->count = n;
        if (n != 0)
            std::memcpy(record->data.get(), data, std::size_t{n} * sizeof(float));
        store->commitWrite();
        fresh.store(true, std::memory_order_relaxed);
    }
}

void MeterMessaging::pushAudioBuffer(unsigned id, const QRVAudioBuffer* source, unsigned n)
{
    const PushScope scope(pushesInProgress);
    AtomicFIFODataStore<SharedMeterTypes::QRVAudioBufferMeter<float>>* store = nullptr;
    if (auto* record = beginPush(id, DataStore::Kind::audioBuffer, store))
    {
        n = std::min(n, record->buffer.numSamples);
        record->buffer.copyFrom(*source, n);
        record->count = n;
        store->commitWrite();
        fresh.store(true, std::memory_order_relaxed);
    }
}

void MeterMessaging::pushPoint(unsigned id, float value)
{
    const PushScope scope(pushesInProgress);
    AtomicFIFODataStore<SharedMeterTypes::DataPoint<float>>* store = nullptr;
    if (auto* record = beginPush(id, DataStore::Kind::point, store))
    {
        record->value = value;
        store->commitWrite();
        fresh.store(true, std::memory_order_relaxed);
    }
}

// The store pointer is published before the enabled flag, so a push that sees the flag also finds
// the store. A second registration of an id adds its delivery to the earlier ones but replaces the
// store, and records still unread in the old one are not delivered.
void MeterMessaging::install(unsigned id, Delivery fn, std::unique_ptr<DataStore> store)
{
    // An id without a pre-filled entry would insert into the map the audio thread reads.
    if (id >= meterCount)
        return;
    freeRetiredStores();
    const MeterKey key {id, 0};
    callbacks[key].push_back(std::move(fn));
    auto& entry = stores.find(key)->second;
    entry.store.store(store.get());
    if (entry.owner != nullptr)
        retiredStores.push_back(std::move(entry.owner));
    entry.owner = std::move(store);
    enabled[id].flags[0].store(true, std::memory_order_release);
    active.exchange(true);
}

void MeterMessaging::registerArrayMeter(unsigned id, Delivery fn, unsigned floatCapacity)
{
    install(id, std::move(fn),
            std::make_unique<AtomicFIFODataStore<SharedMeterTypes::DataArray<float>>>(DataStore::Kind::array,
                                                                                     capacity, floatCapacity));
}

void MeterMessaging::registerAudioBufferMeter(unsigned id, Delivery fn, unsigned channels, unsigned sampleCapacity)
{
    install(id, std::move(fn),
            std::make_unique<AtomicFIFODataStore<SharedMeterTypes::QRVAudioBufferMeter<float>>>(
                DataStore::Kind::audioBuffer, capacity, channels, sampleCapacity));
}

void MeterMessaging::registerPointMeter(unsigned id, Delivery fn)
{
    install(id, std::move(fn),
            std::make_unique<AtomicFIFODataStore<SharedMeterTypes::DataPoint<float>>>(DataStore::Kind::point,
                                                                                     capacity));
}

// Leaves the stores in place; a later registration replaces them. Not to be called from inside a
// delivery, since drain is still walking the list this clears.
void MeterMessaging::clearRegistrations()
{
    for (auto& entry : enabled)
        for (unsigned s = 0; s < entry.length; ++s)
            entry.flags[s].exchange(false);
    callbacks.clear();
    active.exchange(false);
    suspended.store(true);
}

void MeterMessaging::freeRetiredStores()
{
    if (!retiredStores.empty() && pushesInProgress.load() == 0)
        retiredStores.clear();
}

void MeterMessaging::drain()
{
    const std::lock_guard<std::mutex> lock(mutex);
    freeRetiredStores();
    if (!active.load())
        return;
    // Cleared before the stores are read, so that a push during the drain can raise it again for
    // the next one.
    fresh.store(false, std::memory_order_relaxed);
    const bool ov = overflow.load();
    for (auto& [key, entry] : stores)
    {
        const auto fns = callbacks.find(key);
        if (fns == callbacks.end() || fns->second.empty())
            continue;
        DataStore* const store = entry.store.load(std::memory_order_acquire);
        if (store == nullptr)
            continue;
        // The size taken up front bounds the loop, so a producer that keeps pushing cannot hold
        // the drain here.
        for (unsigned n = store->size(); n != 0 && !store->isEmpty(); --n)
        {
            // After an overflow, three waiting records mean two pops and one delivery.
            if (ov && store->size() != 1)
            {
                store->pop();
                continue;
            }
            const MeterData& record = store->front();
            for (const auto& fn : fns->second)
                fn(record);
            store->pop();
        }
    }
    // An overflow first raised during this drain stays up for the next one.
    if (ov)
        overflow.exchange(false);
}
