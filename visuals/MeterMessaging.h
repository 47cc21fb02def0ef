#pragma once

#include "visuals/AtomicFIFODataStore.h"
#include "visuals/MeterData.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct MeterKey
{
    unsigned id;
    unsigned slot;

    friend bool operator==(const MeterKey&, const MeterKey&) = default;
};

struct MeterKeyHash
{
    std::size_t operator()(const MeterKey& k) const noexcept { return k.id ^ k.slot; }
};

// The meter registry between the DSP (the only producer, on the audio thread) and the visuals (the only
// consumer, on the render thread). Producers never lock, allocate or wait: records are built when a meter is
// registered, and a push fills the next free record or drops its values when the store is full.
class MeterMessaging
{
public:
    using Delivery = std::function<void(const MeterData&)>;

    static constexpr unsigned slotsPerId = 20;
    static constexpr unsigned storeCapacity = 46;

    explicit MeterMessaging(unsigned meterCount);
    ~MeterMessaging();
    MeterMessaging(const MeterMessaging&) = delete;
    MeterMessaging& operator=(const MeterMessaging&) = delete;

    // Producer side (audio thread).
    void pushArray(unsigned id, const float* data, unsigned n);
    void pushAudioBuffer(unsigned id, const QRVAudioBuffer* source, unsigned n);
    void pushPoint(unsigned id, float value);
    bool isActive() const { return active.load(); }

    // Consumer side (render thread).
    void registerArrayMeter(unsigned id, Delivery fn, unsigned floatCapacity);
    void registerAudioBufferMeter(unsigned id, Delivery fn, unsigned channels, unsigned sampleCapacity);
    void registerPointMeter(unsigned id, Delivery fn);
    // The registration co-owns the meter until the registrations are cleared; the handler's result is unused.
    template <typename Meter>
    void registerLevelMeter(unsigned id, unsigned (Meter::*handler)(const MeterData&), std::shared_ptr<Meter> meter,
                            unsigned channels, unsigned sampleCapacity)
    {
        registerAudioBufferMeter(
            id, [handler, meter = std::move(meter)](const MeterData& d) { ((*meter).*handler)(d); }, channels,
            sampleCapacity);
    }

    // Delivers what the stores hold, oldest first; after an overflow only the newest record of each store.
    // A delivery that throws leaves its record at the front for the next drain.
    void drain();
    void clearRegistrations();
    void resumeProducer() { suspended.store(false); }

    // The editor side raises it while it consumes meters.
    std::atomic<bool>& consumerActive() { return active; }
    bool hasOverflow() const { return overflow.load(); }
    // Something was pushed since the last drain with a consumer began (any thread may ask).
    bool hasFreshData() const { return fresh.load(std::memory_order_relaxed); }
    bool isSuspended() const { return suspended.load(); }
    // Replaced stores not freed yet (consumer only).
    std::size_t retiredStoreCount() const { return retiredStores.size(); }
    unsigned getMeterCount() const { return meterCount; }

private:
    // The store pointer is read by the producer while the consumer may install a new store, so it is atomic.
    // `owner` belongs to the consumer.
    struct StoreEntry
    {
        std::atomic<DataStore*> store {nullptr};
        std::unique_ptr<DataStore> owner;
    };

    // Counts a push from before its first check to after its commit or drop.
    class PushScope
    {
    public:
        explicit PushScope(std::atomic<int>& c) : count(c) { count.fetch_add(1); }
        ~PushScope() { count.fetch_sub(1); }
        PushScope(const PushScope&) = delete;
        PushScope& operator=(const PushScope&) = delete;

    private:
        std::atomic<int>& count;
    };

    struct EnabledFlags
    {
        std::unique_ptr<std::atomic<bool>[]> flags;
        unsigned length = 0;
    };

    template <typename Record>
    Record* beginPush(unsigned id, DataStore::Kind kind, AtomicFIFODataStore<Record>*& store);
    void install(unsigned id, Delivery fn, std::unique_ptr<DataStore> store);
    // Frees the replaced stores once no push is under way: a push that passed its checks just before a
    // replacement may still be writing into the old store, but one that starts later finds the new one.
    void freeRetiredStores();

    std::unordered_map<MeterKey, StoreEntry, MeterKeyHash> stores;
    std::unordered_map<MeterKey, std::vector<Delivery>, MeterKeyHash> callbacks;
    std::vector<EnabledFlags> enabled;
    unsigned capacity = storeCapacity;
    unsigned meterCount;
    std::atomic<bool> overflow {false};
    std::atomic<bool> fresh {false};
    std::atomic<bool> active {false};
    std::atomic<bool> suspended {true};
    std::mutex mutex;
    std::atomic<int> pushesInProgress {0};
    // Replaced stores waiting for a moment without pushes (consumer only).
    std::vector<std::unique_ptr<DataStore>> retiredStores;
};
