/*
 * Checks three small value types: the equality of a host configuration, the defaults of a
 * parameter snapshot, and a wrapper that throws when it is read without a value. The equality test
 * starts from one stereo configuration and alters a single field at a time, so a failure names the
 * field that the comparison ignores.
 */
#include "KDJAudioParamsForUI.h"
#include "QRVChecked.h"
#include "QRVHostConfig.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace
{
namespace host_config_test
{
// Builds a new object on each call, so a test can alter its copy while the other side of the
// comparison keeps the original values.
QRVHostConfig stereoConfig()
{
    QRVHostConfig config;
    config.maxBlockSize = 512;
    config.sampleRate = 48000.0;
    config.numInputChannels = 2;
    config.numOutputChannels = 2;
    config.numSidechainChannels = 2;
    config.inputLayoutKind = 1;
    config.outputLayoutKind = 1;
    config.sidechainLayoutKind = 1;
    config.channelRoles = {1, 2};
    config.pluginFormat = 2;
    return config;
}

TEST(HostConfig, EqualOnlyWhenEveryFieldIsEqual)
{
    EXPECT_EQ(stereoConfig(), stereoConfig());

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Pairs a field's name with a function that changes only that field; the lambdas capture
    // nothing, so they convert to plain function pointers. A field added to the configuration
    // needs a row here, or an equality that forgets it would go unnoticed.
    struct Change
    {
        const char* name;
        void (*apply)(QRVHostConfig&);
    };
    const Change changes[] {
        {"maxBlockSize", [](QRVHostConfig& c) { c.maxBlockSize = 256; }},
        {"sampleRate", [](QRVHostConfig& c) { c.sampleRate = 44100.0; }},
        {"numInputChannels", [](QRVHostConfig& c) { c.numInputChannels = 1; }},
        {"numOutputChannels", [](QRVHostConfig& c) { c.numOutputChannels = 1; }},
        {"numSidechainChannels", [](QRVHostConfig& c) { c.numSidechainChannels = 0; }},
        {"inputLayoutKind", [](QRVHostConfig& c) { c.inputLayoutKind = 0; }},
        {"outputLayoutKind", [](QRVHostConfig& c) { c.outputLayoutKind = 0; }},
        {"sidechainLayoutKind", [](QRVHostConfig& c) { c.sidechainLayoutKind = -1; }},
        {"channelRoles", [](QRVHostConfig& c) { c.channelRoles = {3}; }},
        {"pluginFormat", [](QRVHostConfig& c) { c.pluginFormat = 8; }},
    };
    for (const auto& change : changes)
    {
        auto other = stereoConfig();
        change.apply(other);
        // EXPECT_NE goes through operator!= and the next line through operator==, so both
        // operators are exercised for each field.
        EXPECT_NE(stereoConfig(), other) << change.name;
        EXPECT_FALSE(stereoConfig() == other) << change.name;
    }

    auto withNaN = stereoConfig();
    withNaN.sampleRate = nan;
    // NaN is unequal to itself, so this configuration must differ even from itself. A comparison
    // of addresses or raw bytes would wrongly call it equal.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_NE(withNaN, withNaN);
}

TEST(HostConfig, UnpublishedSnapshotHasNoConfiguration)
{
    const KDJAudioParamsForUI params;
    EXPECT_EQ(params.dspBlockSize, 0);
    EXPECT_EQ(params.sampleRate, 0.0);
    // The layout kinds start at -1 because 0 is a kind in its own right, whereas a block size or
    // sample rate of 0 already means that nothing is set.
    EXPECT_EQ(params.inputLayoutKind, -1);
    EXPECT_EQ(params.outputLayoutKind, -1);
    EXPECT_TRUE(params.meterMessaging.expired());
}

TEST(QRVChecked, ReadingAMissingValueThrows)
{
    QRVChecked<std::string> checked;
    EXPECT_FALSE(checked.isValid());
    try
    {
        (void)checked.get();
        // FAIL returns from the test instead of throwing, so the handler below does not swallow
        // it.
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "QRVChecked: value not valid");
    }

    // Assigning makes the wrapper readable, and clear() takes it back to the throwing state, so
    // validity can change more than once in its life.
    checked = std::string("x");
    EXPECT_EQ(checked.get(), "x");
    checked.clear();
    EXPECT_THROW((void)checked.get(), std::runtime_error);
    EXPECT_EQ(QRVChecked<int>(5).get(), 5);
}
} // namespace host_config_test
} // namespace
