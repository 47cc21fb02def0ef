/*
 * Checks a smoothed parameter that eases from its current value to a target along a smoothstep
 * curve and renders one value per sample. A test sets a target, renders blocks and then reads the
 * curve, the resting state or the modified output. Ramp length follows from the distance, the
 * maximum rate and a minimum distance, while a pending snap makes the next target immediate. The
 * remaining tests cover blending two signals by the rendered curve and the registry through which
 * a group of easings is reset together.
 */
#include "dsp/QRVEasingFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
namespace qrv_easing_float_test
{
constexpr unsigned blockSize = 128;

QRVEasingFloat::Config config(double rate = 48000.0)
{
    return {static_cast<int>(blockSize), rate, nullptr, 1};
}

// Renders blocks until the easing rests; returns every value it produced while ramping.
std::vector<float> renderRamp(QRVEasingFloat& e, unsigned block = blockSize)
{
    // The block that reaches the target still counts as ramping and is kept; the first block
    // rendered at rest ends the loop and is dropped. A ramp that never came to rest would keep
    // this loop running for good.
    std::vector<float> out;
    while (true)
    {
        e.render(block);
        if (!e.isRamping())
            return out;
        out.insert(out.end(), e.values.data(), e.values.data() + block);
    }
}

unsigned samplesUntilTarget(QRVEasingFloat& e)
{
    // With blocks of one sample the count is exact; larger blocks would round it up to whole
    // blocks.
    const auto ramp = renderRamp(e, 1);
    return static_cast<unsigned>(ramp.size());
}

TEST(QRVEasingFloat, RampLengthFollowsRateAndMinimum)
{
    struct Case
    {
        // The second argument of setTarget is the shortest distance used for timing. A change of
        // 0.01 is timed as 0.25, and 0.25 of 4800 gives 1200 samples; a change of 2 takes 2 x 4800
        // = 9600.
        float from, to;
        unsigned expected;
    };
    // Range 1 at 10 per second: a full change takes 4800 samples, a small one the quarter-range minimum.
    for (const Case& c : {Case{0.0f, 1.0f, 4800}, Case{0.0f, 0.01f, 1200}, Case{1.0f, 0.5f, 2400},
                          Case{0.0f, 2.0f, 9600}})
    {
        QRVEasingFloat e(config());
        // Snapping puts the easing at the start value at once, so only the second target is
        // measured.
        e.snapNext = true;
        e.setTarget(c.from, 0.25f);
        e.render(blockSize);
        e.setTarget(c.to, 0.25f);
        EXPECT_EQ(samplesUntilTarget(e), c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(e.current, c.to);
    }
}

TEST(QRVEasingFloat, RestingTargetAndRampEnd)
{
    QRVEasingFloat e(config());
    // The easing already stands at 0, so this target leaves nothing to ramp.
    e.setTarget(0.0f, 0.25f);
    EXPECT_FALSE(e.isRamping());

    e.setTarget(1.0f, 0.25f);
    EXPECT_TRUE(e.isRamping());
    // 4800 samples = 37 blocks of 128 and half a block: the ramp ends inside the 38th.
    float previous = 0.0f;
    for (unsigned b = 0; b < 37; ++b)
    {
        e.render(128);
        for (unsigned k = 0; k < 128; ++k)
        {
            ASSERT_GE(e.values[k], previous);
            previous = e.values[k];
        }
    }
    e.render(128);
    EXPECT_TRUE(e.isRamping()) << "the block that reaches the end still counts as ramping";
    // 37 blocks are 4736 samples, so index 63 of this block is sample 4800, the target itself. One
    // sample earlier the smoothstep is about 1.3e-7 short of 1, a gap that a float can still hold.
    EXPECT_LT(e.values[62], 1.0f);
    for (unsigned k = 63; k < 128; ++k)
        EXPECT_EQ(e.values[k], 1.0f) << k;

    e.render(64);
    EXPECT_FALSE(e.isRamping());
    for (unsigned k = 0; k < 64; ++k)
        EXPECT_EQ(e.values[k], 1.0f);
}

TEST(QRVEasingFloat, SmoothstepFromRest)
{
    QRVEasingFloat e(config());
    e.setTarget(2.0f, 0.25f); // 9600 samples
    e.render(blockSize);
    for (unsigned k = 0; k < blockSize; ++k)
    {
        // The first rendered sample is already one step along the curve, hence k + 1; in return
        // the last sample of a ramp lands exactly on the target.
        const double u = (k + 1) / 9600.0;
        EXPECT_NEAR(e.values[k], 2.0 * (3 * u * u - 2 * u * u * u), 1e-6);
    }
}

TEST(QRVEasingFloat, InfiniteRateAndResetAreImmediate)
{
    QRVEasingFloat e(config());
    // An unlimited step leaves no ramp to run, even though the minimum distance still applies.
    e.maxStep = std::numeric_limits<float>::infinity();
    e.setTarget(0.7f, 0.25f);
    EXPECT_FALSE(e.isRamping());
    e.render(blockSize);
    for (unsigned k = 0; k < blockSize; ++k)
        EXPECT_EQ(e.values[k], 0.7f);

    QRVEasingFloat r(config());
    r.reset();
    r.setTarget(0.4f, 0.25f);
    r.render(blockSize);
    EXPECT_FALSE(r.isRamping());
    EXPECT_EQ(r.values[blockSize - 1], 0.4f);
    r.setTarget(0.9f, 0.25f);
    EXPECT_TRUE(r.isRamping()) << "only the first target after a reset is immediate";
}

TEST(QRVEasingFloat, ReversalKeepsSlopeAndStaysWithinBounds)
{
    QRVEasingFloat e(config());
    e.snapNext = true;
    e.setTarget(1.0f, 0.25f);
    e.render(blockSize);
    e.setTarget(0.0f, 0.25f);
    // Rendering single samples stops the descent just past its middle, where smoothstep is
    // steepest, so the carried-over slope is as large as it gets.
    while (e.current > 0.5f)
        e.render(1);
    const float atReversal = e.current;
    e.setTarget(0.8f, 0.25f);
    const auto ramp = renderRamp(e, 1);
    ASSERT_FALSE(ramp.empty());
    EXPECT_LT(ramp.front(), atReversal) << "the new ramp starts with the old, downward slope";
    // The curve first dips below the reversal point because of the old slope, and that dip must
    // not go beyond 0, the lower bound of the range.
    for (float v : ramp)
        EXPECT_GE(v, 0.0f);
    EXPECT_EQ(e.current, 0.8f);
}

TEST(QRVEasingFloat, Modifiers)
{
    struct Case
    {
        int kind;
        float x, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row gives a modifier number, an input and the expected result, such as kind 2 turning 3
    // into 8. Roots and the logarithm answer negative input with NaN, and that includes kind 6: it
    // turns 27 into 3 but -8 into NaN, not -2.
    for (const Case& c : {Case{0, -6.0f, 0.50118727f}, Case{1, 1.0f, 2.7182817f}, Case{2, 3.0f, 8.0f},
                          Case{3, -2.5f, 2.5f}, Case{4, -3.0f, 9.0f}, Case{5, 16.0f, 4.0f}, Case{6, 27.0f, 3.0f},
                          Case{7, 16.0f, 2.0f}, Case{8, 0.25f, 0.75f}, Case{9, 1.0f, 0.0f}, Case{5, -1.0f, nan},
                          Case{6, -8.0f, nan}, Case{7, -1.0f, nan}, Case{9, -1.0f, nan}})
    {
        // At rest the scalar path, while ramping the array path; both must agree.
        QRVEasingFloat rest(config());
        rest.addModifier(c.kind);
        rest.reset();
        rest.setTarget(c.x, 0.25f);
        rest.render(blockSize);

        QRVEasingFloat ramp(config());
        ramp.addModifier(c.kind);
        ramp.snapNext = true;
        // Starting half a unit away gives the second target a real distance to cover; starting at
        // the target itself would leave the easing at rest and test the scalar path twice.
        ramp.setTarget(c.x + 0.5f, 0.25f);
        ramp.render(1);
        ramp.maxStep = 1.0f; // a one-sample ramp, ending inside the block
        ramp.setTarget(c.x, 0.25f);
        ramp.render(blockSize);
        EXPECT_TRUE(ramp.isRamping());

        for (const QRVEasingFloat* e : {&rest, &ramp})
        {
            // NaN differs from everything, itself included, so it needs its own check.
            if (std::isnan(c.expected))
            {
                EXPECT_TRUE(std::isnan(e->output)) << "kind " << c.kind;
            }
            else
            {
                // The tolerance is relative above 1 and absolute below: a result of 8 may be off
                // by 1.6e-5, a result of 0.5 by 2e-6.
                EXPECT_NEAR(e->output, c.expected, 2e-6f * std::max(1.0f, std::fabs(c.expected)))
                    << "kind " << c.kind << " of " << c.x;
            }
        }
    }
}

TEST(QRVEasingFloat, EqualPowerCrossfadeAndBipolarBlend)
{
    // Unequal levels of opposite sign expose swapped inputs. At v = 0.5 the result is 0.7071 x 2 -
    // 0.7071 = 0.7071.
    std::vector<float> a(blockSize, 2.0f), b(blockSize, -1.0f), dst(blockSize), scratch(blockSize);

    struct Case
    {
        float v, fromA, fromB;
    };
    for (const Case& c : {Case{0.0f, 0.0f, 1.0f}, Case{1.0f, 1.0f, 0.0f}, Case{0.5f, 0.70710677f, 0.70710677f}})
    {
        QRVEasingFloat e(config());
        e.reset();
        e.setTarget(c.v, 0.25f);
        e.render(blockSize);
        e.crossfadeEqualPower(scratch.data(), a.data(), b.data(), dst.data(), blockSize);
        EXPECT_NEAR(dst[7], 2.0f * c.fromA - c.fromB, 1e-6f) << c.v;
    }

    // A bipolar blend passes through silence half way.
    QRVEasingFloat e(config());
    e.setTarget(1.0f, 0.25f); // 4800 samples
    std::vector<float> all;
    // 4800 is not a multiple of 128, so 38 blocks are rendered and the last 64 samples lie past
    // the end of the ramp.
    for (unsigned done = 0; done < 4800; done += blockSize)
    {
        e.render(blockSize);
        std::vector<float> aa(blockSize, 1.0f), bb(blockSize, 1.0f);
        e.blendBipolar(scratch.data(), aa.data(), bb.data(), dst.data(), blockSize);
        all.insert(all.end(), dst.begin(), dst.end());
    }
    EXPECT_NEAR(all[10], 1.0f, 1e-3f);
    // Index 2399 is sample 2400, where the curve is at one half. Both inputs are 1, so the output
    // is the sum of the two gains, which must vanish here.
    EXPECT_NEAR(all[2399], 0.0f, 1e-3f);
    EXPECT_NEAR(all.back(), 1.0f, 1e-6f);
}

TEST(QRVEasingFloat, ResetReachesEveryRegisteredEasingAndDeathUnregisters)
{
    auto resetter = std::make_shared<QRVResetter>();
    QRVEasingFloat::Config shared{static_cast<int>(blockSize), 48000.0, resetter, 1};
    QRVEasingFloat first(shared);
    {
        // The inner scope destroys the second easing while the registry lives on, so its entry has
        // to disappear from the list.
        QRVEasingFloat second(shared);
        EXPECT_EQ(resetter->objects.size(), 2u);
    }
    ASSERT_EQ(resetter->objects.size(), 1u);
    EXPECT_EQ(resetter->objects[0], &first);

    first.setTarget(0.5f, 0.25f);
    first.render(blockSize);
    resetter->resetAll();
    EXPECT_TRUE(first.snapNext);
    EXPECT_EQ(first.current, first.values[blockSize - 1]) << "a reset keeps the value";

    // An easing that outlives its registry leaves it alone.
    auto orphan = std::make_unique<QRVEasingFloat>(shared);
    resetter.reset();
    // The config holds a second reference to the registry; both must be dropped before the
    // registry can die ahead of its easings.
    shared.resetter.reset();
    orphan.reset();
}
} // namespace qrv_easing_float_test
} // namespace
