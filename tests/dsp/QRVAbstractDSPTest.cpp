/*
 * Exercises the base class that carries host settings, parameter slots, transport flags, meters
 * and resets for a DSP. A minimal subclass supplies the required overrides and logs calls of its
 * reset hook, and small named objects add themselves to the same log to make the order visible.
 * Changes arrive through setters, beginBlock() samples the meter consumer's state, and endBlock()
 * clears the change flags. Most tests therefore call endBlock() first when they want to look at a
 * single change, because a new object starts with its flags raised.
 */
#include "dsp/QRVAbstractDSP.h"
#include "dsp/QRVResettable.h"
#include "visuals/MeterMessaging.h"

#include "QRVParameterDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace qrv_abstract_dsp_test
{
QRVParameterDescriptor descriptor(float defaultValue)
{
    QRVParameterDescriptor d;
    d.defaultValue = defaultValue;
    return d;
}

const QRVParameterDescriptor table[3] = {descriptor(0.5f), descriptor(-3.0f), descriptor(1.0f)};

// Input and output channel counts differ on purpose, so a configuration built from the wrong one
// shows up.
QRVAbstractDSP::HostConfig makeHostConfig()
{
    QRVAbstractDSP::HostConfig c;
    c.maxBlockSize = 64;
    c.sampleRate = 44100.0;
    c.numInputChannels = 1;
    c.numOutputChannels = 2;
    c.numSidechainChannels = 2;
    return c;
}

class TestDSP final : public QRVAbstractDSP
{
public:
    // Factor 0 means no oversampling. The 9 is the number of meters, and an empty hook leaves the
    // DSP without quantisation.
    explicit TestDSP(unsigned factor = 0, ParameterHook quantise = {})
        : QRVAbstractDSP(makeHostConfig(), factor, table, 3, 4, 9, std::move(quantise), {})
    {
    }

    using QRVAbstractDSP::process;
    void process(const QRVAudioBuffer&, QRVAudioBuffer&, const QRVAudioBuffer*, unsigned, bool) override {}
    void resetHook() override { log.push_back("hook"); }

    std::vector<std::string> log;
};

struct Named : QRVResettable
{
    Named(const std::shared_ptr<QRVResetter>& r, std::string n, std::vector<std::string>& l)
        : QRVResettable(r), name(std::move(n)), log(l)
    {
    }
    void reset() override { log.push_back(name); }
    std::string name;
    // Held by reference, so the vector must outlive the object.
    std::vector<std::string>& log;
};

TEST(QRVAbstractDSP, ConfigurationsFollowTheHostAndOversampling)
{
    for (unsigned factor : {0u, 1u, 2u})
    {
        TestDSP dsp(factor);
        // Factors 0 and 1 must give the same rates and block sizes. Factor 2 gives 128 samples at
        // 88200 Hz, while the host values stay at 64 and 44100.
        const unsigned f = factor == 0 ? 1 : factor;
        EXPECT_EQ(dsp.getBlockSize(), 64 * f);
        EXPECT_EQ(dsp.getSampleRate(), 44100.0 * f);
        EXPECT_EQ(dsp.getHostBlockSize(), 64u);
        EXPECT_EQ(dsp.getHostSampleRate(), 44100.0);
        const struct
        {
            const QRVAudioBase::Config& config;
            int blockSize;
            double rate;
            int channels;
        } expected[] = {{dsp.mainConfig, int(64 * f), 44100.0 * f, 2},
                        {dsp.inputConfig, int(64 * f), 44100.0 * f, 1},
                        {dsp.monoConfig, int(64 * f), 44100.0 * f, 1},
                        {dsp.stereoConfig, int(64 * f), 44100.0 * f, 2},
                        {dsp.hostRateConfig, 64, 44100.0, 2}};
        for (const auto& e : expected)
        {
            EXPECT_EQ(e.config.blockSize, e.blockSize) << "factor " << factor;
            EXPECT_EQ(e.config.sampleRate, e.rate) << "factor " << factor;
            EXPECT_EQ(e.config.numChannels, e.channels) << "factor " << factor;
            EXPECT_EQ(e.config.resetter, dsp.getResetter());
        }
        const QRVAudioBaseM multichannel(dsp.mainConfig);
        EXPECT_EQ(multichannel.numChannels, 2u);
        EXPECT_EQ(multichannel.blockSize, 64 * f);
        // The configurations only share the resetter; the one entry comes from the audio object
        // built from them.
        EXPECT_EQ(dsp.getResetter()->objects.size(), 1u);
    }
}

TEST(QRVAbstractDSP, FirstBlockSeesEverythingChangedAndEndBlockClears)
{
    TestDSP dsp;
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_EQ(dsp.slot(i).value, table[i].defaultValue);
        EXPECT_EQ(dsp.slot(i).previous, table[i].defaultValue);
        EXPECT_TRUE(dsp.slot(i).changed);
    }
    // Raised flags at the start make the first block compute everything that depends on a
    // parameter, even if the host never sends a value.
    EXPECT_TRUE(dsp.tempoChanged);
    EXPECT_TRUE(dsp.playing.changed);
    EXPECT_TRUE(dsp.meterActive.changed);
    ASSERT_NE(dsp.getMeters(), nullptr);
    EXPECT_EQ(dsp.getMeters()->getMeterCount(), 9u);

    dsp.beginBlock();
    dsp.endBlock();
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_FALSE(dsp.slot(i).changed || dsp.slot(i).rose || dsp.slot(i).fell);
    EXPECT_FALSE(dsp.tempoChanged || dsp.playing.changed || dsp.meterActive.changed);
    EXPECT_TRUE(dsp.log.empty());
}

TEST(QRVAbstractDSP, ParameterSlotsRecordChangesAndDirection)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<float> pushes;
        bool changed, rose, fell;
        float value, previous; // NaN: expect NaN
    };
    // Directions add up until endBlock(), so 0.5 to 0.2 to 0.8 both fell and rose, and previous is
    // the value before the last step, 0.2. NaN differs from any value but compares neither above
    // nor below, so it counts as a change without a direction.
    const Case cases[] = {
        {"same value", {0.5f}, false, false, false, 0.5f, 0.5f},
        {"up", {0.7f}, true, true, false, 0.7f, 0.5f},
        {"down then up", {0.2f, 0.8f}, true, true, true, 0.8f, 0.2f},
        {"NaN", {nan}, true, false, false, nan, 0.5f},
    };
    for (const Case& c : cases)
    {
        TestDSP dsp;
        dsp.endBlock();
        for (float v : c.pushes)
            dsp.setParameter(0, false, v);
        const auto& s = dsp.slot(0);
        EXPECT_EQ(s.changed, c.changed) << c.name;
        EXPECT_EQ(s.rose, c.rose) << c.name;
        EXPECT_EQ(s.fell, c.fell) << c.name;
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(s.value)) << c.name;
        else
            EXPECT_EQ(s.value, c.value) << c.name;
        EXPECT_EQ(s.previous, c.previous) << c.name;
    }
}

TEST(QRVAbstractDSP, QuantiseHook)
{
    TestDSP plain;
    // Asking for quantisation calls the hook directly, and an empty std::function throws.
    EXPECT_THROW(plain.setParameter(0, true, 0.3f), std::bad_function_call);

    TestDSP dsp(0, [](unsigned, float v) { return std::round(v); });
    dsp.endBlock();
    dsp.setParameter(2, true, 1.3f); // quantises to the value it holds
    // The comparison uses the quantised value: 1.3 becomes 1, the default of slot 2, so nothing
    // has changed.
    EXPECT_FALSE(dsp.slot(2).changed);
    dsp.setParameter(2, true, 2.6f);
    EXPECT_EQ(dsp.slot(2).value, 3.0f);
    EXPECT_TRUE(dsp.slot(2).rose);
}

TEST(QRVAbstractDSP, TempoChangeIsAssignedNotAccumulated)
{
    TestDSP dsp;
    dsp.endBlock();
    dsp.setPpqPositionAndBpm(1.0, 120.0);
    EXPECT_TRUE(dsp.tempoChanged);
    dsp.setPpqPositionAndBpm(2.0, 120.0);
    // There is no endBlock() between the two calls, so the flag describes the latest call alone,
    // unlike the parameter slots.
    EXPECT_FALSE(dsp.tempoChanged);
    EXPECT_EQ(dsp.ppqPosition, 2.0);
}

TEST(QRVAbstractDSP, StartingPlaybackCallsTheResetHookInRealTimeOnly)
{
    for (bool offline : {false, true})
    {
        TestDSP dsp;
        dsp.setNonRealtime(offline);
        dsp.beginBlock();
        dsp.endBlock();
        dsp.setIsPlaying(true);
        EXPECT_TRUE(dsp.playing.rose);
        dsp.beginBlock();
        dsp.endBlock();
        dsp.setIsPlaying(true); // already playing
        EXPECT_FALSE(dsp.playing.changed);
        dsp.beginBlock();
        dsp.endBlock();
        // Of the three blocks just one begins with playback starting, so the hook runs once in
        // real time and not at all offline.
        EXPECT_EQ(dsp.log.size(), offline ? 0u : 1u) << "offline " << offline;

        dsp.setIsPlaying(false);
        dsp.setIsPlaying(true);
        EXPECT_TRUE(dsp.playing.rose && dsp.playing.fell);
        // A stop and start within one block leaves both directions set, and previous shows the
        // stopped state before the last step.
        EXPECT_FALSE(dsp.playing.previous);
    }
}

TEST(QRVAbstractDSP, MeterActiveFollowsTheConsumer)
{
    TestDSP dsp;
    dsp.beginBlock();
    EXPECT_FALSE(dsp.meterActive.current);
    dsp.endBlock();
    // The consumer's flag is read at the next beginBlock(), so the current state holds steady
    // within a block.
    dsp.getMeters()->consumerActive().store(true);
    dsp.beginBlock();
    EXPECT_TRUE(dsp.meterActive.current && dsp.meterActive.rose && dsp.meterActive.changed);
    dsp.endBlock();
    dsp.beginBlock();
    EXPECT_FALSE(dsp.meterActive.changed);
}

TEST(QRVAbstractDSP, ResetReachesRegisteredObjectsInOrderThenTheHook)
{
    TestDSP dsp;
    std::vector<std::string>& log = dsp.log;
    // Gone leaves its scope before the reset, so its registration must go with it and the others
    // must keep their order.
    Named a(dsp.getResetter(), "a", log);
    {
        Named gone(dsp.getResetter(), "gone", log);
    }
    Named b(dsp.getResetter(), "b", log);
    dsp.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "hook"}));
}

TEST(QRVAbstractDSP, ResettableOutlivingItsResetter)
{
    std::vector<std::string> log;
    auto resetter = std::make_shared<QRVResetter>();
    auto object = std::make_unique<Named>(resetter, "x", log);
    // Drops the test's reference to the resetter while the object still exists. The next reset()
    // is that of unique_ptr: it destroys the object, whose destructor must cope with the resetter
    // being gone.
    resetter.reset();
    EXPECT_NO_THROW(object.reset());
}

TEST(QRVAbstractDSP, DoublePrecisionProcessIsRefused)
{
    TestDSP dsp;
    try
    {
        // The typed null pointers select the double overload, which has to throw before it touches
        // them.
        dsp.process(static_cast<const double* const*>(nullptr), static_cast<double* const*>(nullptr), 0u);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unimplemented 64-bit process function!");
    }
}
} // namespace qrv_abstract_dsp_test
} // namespace
