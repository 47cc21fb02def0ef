#include "visuals/MeterMessaging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using SharedMeterTypes::DataArray;
using SharedMeterTypes::DataPoint;
using SharedMeterTypes::QRVAudioBufferMeter;

namespace
{
namespace meter_messaging_test
{
// A running registry with point meters on ids 0 and 1 that record what they receive.
struct PointRegistry : ::testing::Test
{
    MeterMessaging meters {9};
    std::vector<float> received[2];

    void SetUp() override
    {
        for (unsigned id = 0; id < 2; ++id)
            meters.registerPointMeter(id, [this, id](const MeterData& d) {
                received[id].push_back(dynamic_cast<const DataPoint<float>&>(d).value);
            });
        meters.resumeProducer();
    }
};

TEST(MeterMessaging, ConstructedSuspendedAndInactive)
{
    MeterMessaging meters(9);
    EXPECT_FALSE(meters.isActive());
    EXPECT_TRUE(meters.isSuspended());
    EXPECT_FALSE(meters.hasOverflow());
    int calls = 0;
    meters.registerPointMeter(3, [&](const MeterData&) { ++calls; });
    EXPECT_TRUE(meters.isActive());
    meters.pushPoint(3, 1.0f); // still suspended until resumed
    meters.drain();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(meters.hasOverflow());
}

TEST_F(PointRegistry, FullStoreOverflowsAndNextDrainDeliversOnlyTheNewest)
{
    for (int i = 1; i <= 45; ++i)
        meters.pushPoint(0, static_cast<float>(i));
    EXPECT_FALSE(meters.hasOverflow());
    meters.pushPoint(0, 46.0f);
    EXPECT_TRUE(meters.hasOverflow());
    meters.pushPoint(1, 7.0f);
    meters.pushPoint(1, 8.0f);

    meters.drain();
    EXPECT_EQ(received[0], std::vector<float>({45.0f}));
    EXPECT_EQ(received[1], std::vector<float>({8.0f}));
    EXPECT_FALSE(meters.hasOverflow());

    meters.pushPoint(0, 1.0f);
    meters.pushPoint(0, 2.0f);
    meters.drain();
    EXPECT_EQ(received[0], std::vector<float>({45.0f, 1.0f, 2.0f}));
}

TEST_F(PointRegistry, RefusedPushesLeaveStoresAndOverflowAlone)
{
    for (int i = 0; i < 45; ++i)
        meters.pushPoint(0, 1.0f); // full: one more would overflow
    meters.clearRegistrations();   // suspends and disables
    meters.pushPoint(0, 2.0f);
    EXPECT_FALSE(meters.hasOverflow());
    meters.drain();
    EXPECT_TRUE(received[0].empty());

    // A disabled id in a running registry: id 2 was never registered.
    meters.registerPointMeter(1, [this](const MeterData& d) {
        received[1].push_back(dynamic_cast<const DataPoint<float>&>(d).value);
    });
    meters.resumeProducer();
    meters.pushPoint(2, 3.0f);
    meters.pushPoint(0, 3.0f); // disabled by the clear
    meters.pushPoint(1, 4.0f);
    EXPECT_FALSE(meters.hasOverflow());
    meters.drain();
    EXPECT_TRUE(received[0].empty());
    EXPECT_EQ(received[1], std::vector<float>({4.0f}));
}

TEST_F(PointRegistry, InactiveDrainDeliversNothingAndKeepsRecords)
{
    meters.pushPoint(0, 5.0f);
    meters.consumerActive().store(false);
    meters.drain();
    EXPECT_TRUE(received[0].empty());
    meters.consumerActive().store(true);
    meters.drain();
    EXPECT_EQ(received[0], std::vector<float>({5.0f}));
}

// What the editor's timer asks before it wakes the render thread: whether anything was pushed since the last
// drain. A refused push is nothing new.
TEST_F(PointRegistry, FreshDataIsWhatWasPushedSinceTheLastDrain)
{
    EXPECT_FALSE(meters.hasFreshData());
    meters.pushPoint(2, 1.0f); // never registered
    EXPECT_FALSE(meters.hasFreshData());
    meters.pushPoint(0, 1.0f);
    EXPECT_TRUE(meters.hasFreshData());
    meters.drain();
    EXPECT_FALSE(meters.hasFreshData());
    meters.pushPoint(1, 2.0f);
    EXPECT_TRUE(meters.hasFreshData());
    // A drain without a consumer keeps the records, and so the news of them.
    meters.consumerActive().store(false);
    meters.drain();
    EXPECT_TRUE(meters.hasFreshData());
}

TEST_F(PointRegistry, ADrainDeliversOnlyWhatWasThereWhenItStarted)
{
    meters.registerPointMeter(2, [this](const MeterData& d) {
        received[1].push_back(dynamic_cast<const DataPoint<float>&>(d).value);
        meters.pushPoint(2, 99.0f); // the producer adds during the drain
    });
    meters.resumeProducer();
    for (int i = 1; i <= 3; ++i)
        meters.pushPoint(2, static_cast<float>(i));
    meters.drain();
    EXPECT_EQ(received[1], std::vector<float>({1.0f, 2.0f, 3.0f}));
    received[1].clear();
    meters.drain();
    EXPECT_EQ(received[1], std::vector<float>({99.0f, 99.0f, 99.0f}));
}

TEST(MeterMessaging, TwoFunctionsForOneIdAndTheReplacedStore)
{
    MeterMessaging meters(9);
    std::vector<std::pair<int, unsigned>> calls;
    meters.registerArrayMeter(5, [&](const MeterData& d) { calls.emplace_back(1, dynamic_cast<const DataArray<float>&>(d).count); }, 2);
    meters.resumeProducer();
    const float first[2] = {1.0f, 2.0f};
    meters.pushArray(5, first, 2); // lost: the next registration replaces the store
    meters.registerArrayMeter(5, [&](const MeterData& d) { calls.emplace_back(2, dynamic_cast<const DataArray<float>&>(d).count); }, 2);
    const float levelAndLength[2] = {42.0f, 64.0f};
    meters.pushArray(5, levelAndLength, 2);
    meters.drain();
    EXPECT_EQ(calls, (std::vector<std::pair<int, unsigned>>{{1, 2}, {2, 2}}));
}

TEST(MeterMessaging, ReplacedStoresAreFreedAtTheNextDrainOrRegistration)
{
    MeterMessaging meters(9);
    meters.registerPointMeter(6, [](const MeterData&) {});
    EXPECT_EQ(meters.retiredStoreCount(), 0u);
    // A visual rebuilt on the same registry replaces every store it registered.
    for (int rebuild = 1; rebuild <= 3; ++rebuild)
    {
        meters.clearRegistrations();
        meters.registerPointMeter(6, [](const MeterData&) {});
        meters.registerArrayMeter(5, [](const MeterData&) {}, 2);
        EXPECT_LE(meters.retiredStoreCount(), 2u) << "the stores of the build before are gone";
    }
    meters.resumeProducer();
    meters.drain();
    EXPECT_EQ(meters.retiredStoreCount(), 0u);
}

TEST(MeterMessaging, ThrowingDeliveryGetsTheSameRecordAgain)
{
    MeterMessaging meters(9);
    std::vector<float> seen;
    bool fail = true;
    meters.registerPointMeter(6, [&](const MeterData& d) {
        seen.push_back(dynamic_cast<const DataPoint<float>&>(d).value);
        if (fail)
            throw std::runtime_error("delivery failed");
    });
    meters.resumeProducer();
    meters.pushPoint(6, 1.0f);
    meters.pushPoint(6, 2.0f);
    EXPECT_THROW(meters.drain(), std::runtime_error);
    fail = false;
    meters.drain(); // the mutex was released by the throw
    EXPECT_EQ(seen, std::vector<float>({1.0f, 1.0f, 2.0f}));
}

TEST(MeterMessaging, AudioBufferRecordsFollowTheCopyRule)
{
    MeterMessaging meters(9);
    std::vector<std::vector<float>> got;
    meters.registerAudioBufferMeter(
        8,
        [&](const MeterData& d) {
            const auto& m = dynamic_cast<const QRVAudioBufferMeter<float>&>(d);
            for (unsigned c = 0; c < m.buffer.numChannels; ++c)
                got.emplace_back(m.buffer.channels[c], m.buffer.channels[c] + m.count);
        },
        2, 16);
    meters.resumeProducer();
    QRVAudioBuffer mono(1);
    mono.allocate(16);
    for (unsigned k = 0; k < 3; ++k)
        mono.channels[0][k] = static_cast<float>(k + 1);
    meters.pushAudioBuffer(8, &mono, 3);
    meters.drain();
    const std::vector<float> expected = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(got, (std::vector<std::vector<float>>{expected, expected}));
}

// Under ThreadSanitizer: the producer pushes without pause while the render side registers, drains, clears
// and resumes, replacing the stores the producer writes into.
TEST(MeterMessaging, ConcurrentPushAndReregistration)
{
    auto meters = std::make_shared<MeterMessaging>(9);
    std::atomic<bool> stop {false};
    QRVAudioBuffer block(2);
    block.allocate(64);
    std::thread producer([&] {
        const float values[64] = {};
        float level = 0.0f;
        while (!stop.load())
        {
            meters->pushArray(0, values, 64);
            meters->pushAudioBuffer(3, &block, 64);
            meters->pushPoint(6, level += 1.0f);
        }
    });
    long delivered = 0;
    // Three hundred rounds at least, and on until something was delivered: on a loaded machine the producer
    // may not have run at all in the first ones.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < 300 || (delivered == 0 && std::chrono::steady_clock::now() < deadline); ++round)
    {
        meters->clearRegistrations();
        meters->registerArrayMeter(0, [&](const MeterData&) { ++delivered; }, 64);
        meters->registerAudioBufferMeter(3, [&](const MeterData&) { ++delivered; }, 2, 64);
        meters->registerPointMeter(6, [&](const MeterData&) { ++delivered; });
        meters->resumeProducer();
        for (int d = 0; d < 5; ++d)
        {
            meters->drain();
            std::this_thread::yield();
        }
    }
    stop.store(true);
    producer.join();
    EXPECT_GT(delivered, 0);
}
} // namespace meter_messaging_test
} // namespace
