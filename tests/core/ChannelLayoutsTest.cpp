/*
 * Pins the integer codes that stand for JUCE channel sets, channel roles and wrapper types, and
 * the bus layouts the processor accepts. Layout indices are checked in both directions, from index
 * to set and back, with a disabled set and -1 as the two answers for "not listed". The bus and
 * role tests walk tables whose row names are printed when a row fails. The tests share no state,
 * so they can run in any order.
 */
#include "ChannelLayouts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
namespace channel_layouts_test
{
using Set = juce::AudioChannelSet;

TEST(ChannelLayouts, EveryIndexRoundTripsThroughItsChannelSet)
{
    for (int k = 0; k < numLayoutIndices; ++k)
    {
        // Going there and back also catches two indices that share one set: the reverse lookup can
        // return only one of them, so the other would fail.
        const auto set = channelSetForLayoutIndex(k);
        EXPECT_EQ(layoutIndexForChannelSet(set), k) << "index " << k << " " << set.getDescription();
        EXPECT_EQ(set.size(), layoutChannelCounts.at(k)) << "index " << k;
    }
    EXPECT_EQ(layoutChannelCounts.size(), 26u);
    // The table has an entry for -1 too, so the answer for an unlisted set can be looked up with
    // at() without throwing.
    EXPECT_EQ(layoutChannelCounts.at(-1), -1);
}

TEST(ChannelLayouts, SetsBuiltFromChannelTypesMatchTheirNames)
{
    // 9.0.4 is 7.0.4 widened; 9.1.6 is the framework's own set.
    auto widened = Set::create7point0point4();
    // A channel set records which channel types it holds, not when they were added, so the order
    // of these two calls has no effect on the comparison.
    widened.addChannel(Set::wideLeft);
    widened.addChannel(Set::wideRight);
    EXPECT_EQ(channelSetForLayoutIndex(21), widened);
    EXPECT_EQ(channelSetForLayoutIndex(24), Set::create9point1point6());
    EXPECT_EQ(layoutIndexForChannelSet(Set::create7point1point6()), 20);
}

TEST(ChannelLayouts, UnlistedSetsAndIndicesMapToNothing)
{
    // Two discrete channels equal stereo in number but not in type, so a lookup that compared only
    // sizes would fail here.
    for (const auto& set : {Set(), Set::disabled(), Set::discreteChannels(2), Set::ambisonic(1), Set::createLRS(),
                            Set::create6point0Music()})
        EXPECT_EQ(layoutIndexForChannelSet(set), -1) << set.getDescription();
    // 25 and -1 lie just outside the valid indices, 24 being the highest one used above. Both must
    // give a disabled set instead of reading past a table.
    EXPECT_TRUE(channelSetForLayoutIndex(25).isDisabled());
    EXPECT_TRUE(channelSetForLayoutIndex(-1).isDisabled());
}

TEST(ChannelLayouts, DefaultLayoutIsStereoToStereo)
{
    EXPECT_EQ(defaultBusLayout(), std::make_pair(1, 1));
}

// One row of the bus table: the sets to put on the buses and the expected answer. A disabled
// sidechain is a bus that exists without channels, while an empty optional adds no second bus at
// all; both occur in the rows because they reach the function in different forms.
struct LayoutCase
{
    const char* name;
    Set in;
    Set out;
    std::optional<Set> sidechain; // none: the layout has no second input bus
    bool supported;
};

TEST(ChannelLayouts, AcceptsMonoMainsWithAMonoOrStereoSidechainAndStereoMainsWithAMatchingOrMonoOne)
{
    const auto mono = Set::mono();
    const auto stereo = Set::stereo();
    const auto off = Set::disabled();
    // The accepted rows are mono or stereo mains that do not narrow, with a mono or stereo
    // sidechain. Stereo to mono is refused even though its sidechain matches the input, and 5.1 is
    // refused although its three buses agree.
    const std::vector<LayoutCase> cases {
        {"stereo/stereo, stereo sidechain", stereo, stereo, stereo, true},
        {"stereo/stereo, mono sidechain", stereo, stereo, mono, true},
        {"mono/stereo, mono sidechain", mono, stereo, mono, true},
        {"mono/mono, mono sidechain", mono, mono, mono, true},
        {"mono/mono, stereo sidechain", mono, mono, stereo, true},
        {"mono/stereo, stereo sidechain", mono, stereo, stereo, true},
        {"mono/stereo, sidechain disabled", mono, stereo, off, false},
        {"mono/stereo, no sidechain bus", mono, stereo, std::nullopt, false},
        {"mono/stereo, LCR sidechain", mono, stereo, Set::createLCR(), false},
        {"mono/stereo, discrete sidechain", mono, stereo, Set::discreteChannels(2), false},
        {"stereo/mono, stereo sidechain", stereo, mono, stereo, false},
        {"stereo/stereo, sidechain disabled", stereo, stereo, off, false},
        {"stereo/stereo, no sidechain bus", stereo, stereo, std::nullopt, false},
        {"5.1/5.1, 5.1 sidechain", Set::create5point1(), Set::create5point1(), Set::create5point1(), false},
        {"5.1/5.1, mono sidechain", Set::create5point1(), Set::create5point1(), mono, false},
        {"stereo/stereo, LCR sidechain", stereo, stereo, Set::createLCR(), false},
        {"discrete 2/stereo, discrete sidechain", Set::discreteChannels(2), stereo, Set::discreteChannels(2), false},
        {"disabled/stereo, disabled sidechain", off, stereo, off, false},
        {"stereo/disabled, stereo sidechain", stereo, off, stereo, false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Order matters: the first input bus is the main one and the second is the sidechain. A
        // new layout is made for each row so that buses do not pile up.
        layout.inputBuses.add(c.in);
        if (c.sidechain)
            layout.inputBuses.add(*c.sidechain);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(isBusesLayoutSupported(layout), c.supported) << c.name;
    }

    juce::AudioProcessor::BusesLayout noBuses;
    // With no buses there is no main set to inspect, and the answer must still be a plain false.
    EXPECT_FALSE(isBusesLayoutSupported(noBuses));
}

TEST(ChannelLayouts, ChannelRolesFollowTheSetsChannelOrder)
{
    struct RoleCase
    {
        const char* name;
        Set set;
        std::vector<int> roles;
    };
    // The ambisonic row is the telling one: its codes 26, 28, 29, 27 are not ascending, so they
    // must come out in the set's channel order and not sorted. Discrete channels have no role but
    // still take one entry each, which keeps the vector as long as the set.
    const std::vector<RoleCase> cases {
        {"mono", Set::mono(), {3}},
        {"stereo", Set::stereo(), {1, 2}},
        {"5.1.2", Set::create5point1point2(), {1, 2, 3, 4, 5, 6, 24, 25}},
        {"first-order ambisonic", Set::ambisonic(1), {26, 28, 29, 27}},
        {"discrete", Set::discreteChannels(2), {0, 0}},
        {"disabled", Set::disabled(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channelRolesForSet(c.set), c.roles) << c.name;

    EXPECT_EQ(channelRoleForType(Set::wideRight), 23);
    // Channel types without a code of their own give 0, the same value as discrete channels.
    EXPECT_EQ(channelRoleForType(Set::ambisonicACN4), 0);
    EXPECT_EQ(channelRoleForType(Set::bottomFrontLeft), 0);
}

TEST(ChannelLayouts, PluginFormatCodeKeepsKnownWrapperTypesOnly)
{
    using P = juce::AudioProcessor;
    EXPECT_EQ(pluginFormatCode(P::wrapperType_Undefined), 0);
    EXPECT_EQ(pluginFormatCode(P::wrapperType_VST3), 2);
    EXPECT_EQ(pluginFormatCode(P::wrapperType_AudioUnit), 3);
    EXPECT_EQ(pluginFormatCode(P::wrapperType_LV2), 8);
    // 9 is one past the LV2 value, so it must fall back to 0 like an undefined wrapper instead of
    // being passed through as a number.
    EXPECT_EQ(pluginFormatCode(static_cast<P::WrapperType>(9)), 0);
}
} // namespace channel_layouts_test
} // namespace
