#include "ControlTestSupport.h"
#include "KDJTapTempo.h"

#include <gtest/gtest.h>

#include <cmath>

using controltest::Bench;
using controltest::GestureRecorder;
using juce::KDJControl;

namespace
{
namespace tap_tempo_test
{
KDJControl::Options tapping()
{
    KDJControl::Options options;
    options.tapTempo = true;
    options.entryKind = juce::numberEntry;
    return options;
}

TEST(TapTempo, LongestIntervalFollowsTheRange)
{
    EXPECT_DOUBLE_EQ(juce::maxTapInterval(parameterDefinitions[2]), 0.6);  // 500 ms at 1000 units per second
    EXPECT_DOUBLE_EQ(juce::maxTapInterval(parameterDefinitions[13]), 2.4); // 2000 ms
    EXPECT_DOUBLE_EQ(juce::maxTapInterval(parameterDefinitions[16]), 5.0); // no time unit

    auto rate = parameterDefinitions[7];
    rate.unitsPerSecond = 1000.0f;
    EXPECT_DOUBLE_EQ(juce::maxTapInterval(rate), 5.0); // 1000 / 20 Hz is past the cap
    rate.minValue = 0.0f;
    EXPECT_DOUBLE_EQ(juce::maxTapInterval(rate), 5.0);
    rate.unitsPerSecond = 0.0f;
    EXPECT_DOUBLE_EQ(juce::maxTapInterval(rate), 5.0);
}

TEST(TapTempo, IntervalsAreSmoothedOverTheRun)
{
    juce::KDJTapState state;
    state.maxInterval = 5.0;
    EXPECT_FALSE(juce::registerTap(state, 1, 10.0).isValid()); // a new source starts a run
    const auto first = juce::registerTap(state, 1, 10.5);
    ASSERT_TRUE(first.isValid());
    EXPECT_DOUBLE_EQ(first.value, 0.5);
    // The second interval leans on the first by exp(-ln(10/3) x 0.5 / 1).
    const auto second = juce::registerTap(state, 1, 11.0 + 0.1);
    ASSERT_TRUE(second.isValid());
    const double weight = std::exp(-1.2039728043259357 * 0.5 / 1.1);
    EXPECT_NEAR(second.value, 0.6 + (0.5 - 0.6) * weight, 1.0e-12);
}

TEST(TapTempo, TapsOnThePreDelaySetIt)
{
    Bench bench(2, tapping());
    GestureRecorder host(*bench.parameter);
    // Taps a little early and a little late by turns: the estimate settles on the mean.
    double t = 100000.0;
    for (int i = 0; i < 24; ++i)
    {
        bench.control->tapTempo(1, t);
        t += i % 2 == 0 ? 480.0 : 520.0;
    }
    EXPECT_NEAR(bench.real(), 500.0f, 6.0f);
    EXPECT_EQ(host.begins, 23);
    EXPECT_EQ(host.ends, 23);

    Bench steady(2, tapping());
    for (int i = 0; i < 5; ++i)
        steady.control->tapTempo(1, 100000.0 + 500.0 * i);
    EXPECT_EQ(steady.real(), 500.0f);
}

TEST(TapTempo, PausesAndSourceChangesStartAgain)
{
    struct Step
    {
        int source;
        double timeMs;
        float expected;
    };
    const Step steps[] = {
        {1, 10000.0, 15.0f},  // the default stays: one tap is no interval
        {1, 10300.0, 300.0f},
        {1, 11000.0, 300.0f}, // 0.7 s is longer than the pre-delay's 0.6 s: a new run
        {1, 11200.0, 200.0f}, // and not smoothed with the old one
        {2, 11400.0, 200.0f}, // a click after keys: a new run
        {2, 11800.0, 400.0f},
        {1, 12200.0, 400.0f}, // keys after clicks: a new run
    };
    Bench bench(2, tapping());
    int n = 0;
    for (const auto& s : steps)
    {
        bench.control->tapTempo(s.source, s.timeMs);
        EXPECT_EQ(bench.real(), s.expected) << "tap " << n;
        ++n;
    }
}

TEST(TapTempo, KeyTapsAndFocusLoss)
{
    Bench bench(2, tapping());
    EXPECT_TRUE(bench.control->typeCharacter('t'));
    bench.wallMs += 250;
    EXPECT_TRUE(bench.control->typeCharacter('T'));
    EXPECT_EQ(bench.real(), 250.0f);

    // Losing the focus ends the run.
    bench.control->focusLost(juce::Component::focusChangedDirectly);
    bench.wallMs += 250;
    bench.control->typeCharacter('t');
    EXPECT_EQ(bench.real(), 250.0f);
    bench.wallMs += 300;
    bench.control->typeCharacter('t');
    EXPECT_EQ(bench.real(), 300.0f);

    // Without the option "t" is typed like any other letter: the mix's number entry has no use for it, and
    // taps do nothing.
    KDJControl::Options typingOnly;
    typingOnly.entryKind = juce::numberEntry;
    Bench plain(16, typingOnly);
    EXPECT_FALSE(plain.control->typeCharacter('t'));
    plain.control->tapTempo(1, 1000.0);
    plain.control->tapTempo(1, 1300.0);
    EXPECT_EQ(plain.real(), 50.0f);
}
} // namespace tap_tempo_test
} // namespace
