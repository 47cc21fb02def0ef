/*
 * Checks how a control finds the value one step up or down, and how that step reaches the
 * parameter. The queries nextStepValue and previousStepValue are held against fixed numbers first,
 * then walked over each parameter's fine grid. The choice of granularity from modifier keys is
 * tested alone, and stepUp and stepDown then join both and write the parameter. Each test builds
 * its own Bench, so no value, preference or option carries over. Between two real steps a test
 * calls showParameter in place of the editor's timer, so that control and parameter agree before
 * the next one.
 */
#include "ControlTestSupport.h"

#include "ValueSteps.h"

#include <gtest/gtest.h>

#include <cmath>

using controltest::Bench;
using juce::KDJControl;
using juce::ModifierKeys;

namespace
{
namespace control_steps_test
{
// Granularity codes for the step queries and snapPlainValue. They are not the numbers of
// granularityPreference, where 0 gives standard and 1 gives coarse when no modifier is held.
constexpr int fine = 0;
constexpr int standard = 1;
constexpr int coarse = 2;

TEST(ControlSteps, NextAndPreviousFollowTheGrid)
{
    // Both from and expected are plain values in the parameter's own unit, not normalised ones.
    struct Case
    {
        unsigned index;
        int granularity;
        bool up;
        float from;
        float expected;
    };
    // Where the step size changes at a value, the direction decides which size applies. At 10 the
    // mix goes up by 1 to 11 but down by 0.1 to 9.9, so that a step down undoes the step up that
    // led there.
    const Case cases[] = {
        {16, standard, true, 9.9f, 10.0f},    // mix: tenths below ten
        {16, standard, true, 10.0f, 11.0f},
        {16, standard, false, 10.0f, 9.9f},
        {16, standard, true, 4.0f, 4.1f},
        {2, coarse, true, 0.0f, 5.0f},        // pre-delay: a tenth of the coarse step below it
        {2, coarse, true, 50.0f, 100.0f},
        {2, coarse, false, 100.0f, 50.0f},
        {2, standard, true, 30.0f, 31.0f},
        {2, coarse, true, 30.0f, 35.0f},
        {2, standard, true, 500.0f, 500.0f},  // the maximum stays
        {2, standard, false, 0.0f, 0.0f},     // and the minimum
        {7, standard, true, 5000.0f, 5010.0f},
        {7, fine, true, 999.0f, 1000.0f},
        {7, standard, false, 1000.0f, 999.0f},
        {7, coarse, true, 45.0f, 50.0f},      // coarse stops
        {7, coarse, true, 50.0f, 63.0f},
        {7, coarse, true, 12000.0f, 12000.0f},
        {7, coarse, false, 50.0f, 40.0f},
        {7, coarse, false, 20000.0f, 12000.0f}, // from above the last stop: the last stop
        {7, coarse, false, 20.0f, 20.0f},
        {17, standard, true, -0.3f, 0.0f},    // off the grid: to the grid first
        {17, coarse, true, 11.0f, 12.0f},
        {1, coarse, true, 0.5f, 0.6f},
    };
    for (const auto& c : cases)
    {
        // The index is fixed when the bench is built, so each row needs its own. The start value
        // goes in as an argument and the parameter is left alone.
        Bench bench(c.index);
        const float got = c.up ? bench.control->nextStepValue(c.granularity, c.from)
                               : bench.control->previousStepValue(c.granularity, c.from);
        // The tolerance absorbs the rounding of values such as 9.9 and lies far below the smallest
        // step in the table, 0.1. At 12000 neighbouring floats are about 0.001 apart, so there the
        // result has to be exact.
        EXPECT_NEAR(got, c.expected, 1.0e-4f) << "index " << c.index << " granularity " << c.granularity
                                              << (c.up ? " up" : " down") << " from " << c.from;
    }
}

TEST(ControlSteps, WrapComesInAtTheOtherEnd)
{
    KDJControl::Options wrapping;
    wrapping.wrap = true;
    Bench plain(6);
    Bench wrapped(6, wrapping);
    EXPECT_EQ(plain.control->nextStepValue(standard, 3.0f), 3.0f);
    EXPECT_EQ(plain.control->previousStepValue(standard, 0.0f), 0.0f);
    EXPECT_EQ(wrapped.control->nextStepValue(standard, 3.0f), 0.0f);
    EXPECT_EQ(wrapped.control->previousStepValue(standard, 0.0f), 3.0f);
    // Wrapping matters at the ends only: inside the range the step is the ordinary one.
    EXPECT_EQ(wrapped.control->nextStepValue(standard, 1.0f), 2.0f);
}

// From every value of every parameter's fine grid, at every granularity: a step moves the right way or stays
// at the end of the usable range, and returns.
TEST(ControlSteps, EveryStepFromEveryGridValueMovesAndEnds)
{
    for (unsigned index = 0; index < kNumParameters; ++index)
    {
        Bench bench(index);
        auto& control = *bench.control;
        // The ends are snapped because a table limit may lie off the fine grid, and the walk below
        // is compared with its ends exactly.
        const float bottom = snapPlainValue(index, fine, KDJControl::tableMinimum(index));
        const float top = snapPlainValue(index, fine, KDJControl::tableMaximum(index));

        float x = bottom;
        int values = 0;
        while (true)
        {
            ++values;
            for (int g : {fine, standard, coarse})
            {
                const float up = control.nextStepValue(g, x);
                const float down = control.previousStepValue(g, x);
                // Standing still is accepted at the end of the range only. The assertion leaves
                // the test at the first failure, so one wrong step is not reported again for each
                // later value.
                ASSERT_TRUE(up > x || up == top) << "index " << index << " granularity " << g << " up from " << x << " gave " << up;
                ASSERT_TRUE(down < x || down == bottom)
                    << "index " << index << " granularity " << g << " down from " << x << " gave " << down;
            }
            // The walk advances by stepPlainValue and not by the control's answers, which are
            // checked but never followed.
            const float next = stepPlainValue(index, true, x).second;
            // Written as a negation so that a NaN also ends the loop; with next <= x it would run
            // on forever.
            if (!(next > x))
                break;
            x = next;
        }
        EXPECT_EQ(x, top) << "index " << index << ": the fine walk ended before the top";
        // If bottom and top were the same value, the checks above would pass without a single real
        // step.
        EXPECT_GT(values, 1) << "index " << index;
    }
}

TEST(ControlSteps, ModifiersChooseTheGranularity)
{
    struct Case
    {
        int preference;
        int modifiers;
        int expected;
    };
    // The preference swaps what no modifier and shift give, while command gives fine under both.
    // Alt is ignored like the mouse buttons. On platforms other than macOS, JUCE's command
    // modifier is the ctrl key.
    const Case cases[] = {
        {0, 0, standard},
        {0, ModifierKeys::commandModifier, fine},
        {0, ModifierKeys::shiftModifier, coarse},
        {1, 0, coarse},
        {1, ModifierKeys::shiftModifier, standard},
        {1, ModifierKeys::commandModifier, fine},
        {0, ModifierKeys::commandModifier | ModifierKeys::leftButtonModifier, fine}, // buttons do not count
        {0, ModifierKeys::commandModifier | ModifierKeys::shiftModifier, standard},  // not exactly one
        {1, ModifierKeys::altModifier, coarse},
    };
    Bench bench(16);
    for (const auto& c : cases)
    {
        bench.control->granularityPreference = c.preference;
        EXPECT_EQ(bench.control->granularityFromModifiers(ModifierKeys(c.modifiers)), c.expected)
            << "preference " << c.preference << " modifiers " << c.modifiers;
    }
}

TEST(ControlSteps, StepUpAndDownSetTheParameter)
{
    Bench bench(16);
    bench.setReal(9.9f);
    bench.control->stepUp(ModifierKeys());
    // The start value was set through its normalised form, so a few units of float rounding are
    // allowed.
    EXPECT_FLOAT_EQ(bench.real(), 10.0f);
    bench.showParameter();
    bench.control->stepUp(ModifierKeys(ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ(bench.real(), 20.0f);
    bench.showParameter();
    bench.control->stepDown(ModifierKeys(ModifierKeys::commandModifier));
    EXPECT_FLOAT_EQ(bench.real(), 19.0f);
}

TEST(ControlSteps, InvalidChoicesAreSkipped)
{
    // Verb Mode 0..3 with value 2 left out, as a disabled choice would be.
    Bench bench(6);
    // Up from 1 has to pass over 2 and land on 3, and down from 3 has to pass over it again.
    bench.parameter->setExcludedValues({2.0f});
    bench.setReal(1.0f);
    bench.control->stepUp(ModifierKeys());
    EXPECT_EQ(bench.real(), 3.0f);
    bench.showParameter();
    bench.control->stepDown(ModifierKeys());
    EXPECT_EQ(bench.real(), 1.0f);

    // The last valid value without wrap: nothing changes.
    bench.parameter->setExcludedValues({3.0f});
    bench.setReal(2.0f);
    bench.control->stepUp(ModifierKeys());
    EXPECT_EQ(bench.real(), 2.0f);

    // With wrap the step comes round; with nothing else valid it stays.
    KDJControl::Options wrapping;
    wrapping.wrap = true;
    Bench wrapped(6, wrapping);
    wrapped.parameter->setExcludedValues({3.0f});
    wrapped.setReal(2.0f);
    wrapped.control->stepUp(ModifierKeys());
    EXPECT_EQ(wrapped.real(), 0.0f);
    // Only the current value 2 is left. The search meets 3, 0 and 1, finds none valid, and has to
    // end after one round instead of circling on.
    wrapped.parameter->setExcludedValues({0.0f, 1.0f, 3.0f});
    wrapped.setReal(2.0f);
    wrapped.control->stepUp(ModifierKeys());
    EXPECT_EQ(wrapped.real(), 2.0f);
}
} // namespace control_steps_test
} // namespace
