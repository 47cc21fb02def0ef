/*
 * Checks a stage that turns a stereo block in place into mid and scaled side, and turns it back.
 * Its on/off fade and its side gain are smoothed values, which the tests render for a block before
 * they encode it, so the order is target, render, encode, decode. The expected samples are
 * computed from an untouched copy of the input. Further checks cover fading out, allocation, and a
 * combined call that must match the two separate ones.
 */
#include "dsp/QRVMidSide.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
namespace qrv_mid_side_test
{
constexpr unsigned block = 32;

QRVAudioBase::Config config()
{
    return {static_cast<int>(block), 48000.0, std::make_shared<QRVResetter>(), 2};
}

// A stereo block with unrelated channels, so a swapped or mixed channel shows.
QRVAudioBuffer stereoBlock()
{
    // The channels repeat after 7 and 11 frames, so the pair does not repeat within the 32 frames
    // of a block.
    QRVAudioBuffer b(2);
    b.allocate(block);
    for (unsigned k = 0; k < block; ++k)
    {
        b[0][k] = 0.25f * static_cast<float>(k % 7) - 0.5f;
        b[1][k] = 0.125f * static_cast<float>((k * 3) % 11) - 0.3f;
    }
    return b;
}

// snapNext has to be set before the target: it makes the stage take the value 1 at once instead of
// ramping to it. The render then fills the block's values, which encode and decode depend on.
void switchOn(QRVMidSide& ms)
{
    ms.enabled = true;
    ms.enable.snapNext = true;
    ms.enable.setTarget(1.0f, 0.25f);
    ms.enable.render(block);
}

TEST(QRVMidSide, SideGainScalesTheWidth)
{
    // With mid at half the sum, a side gain of 0.5 restores L and R, 0 leaves mid in both
    // channels, and 1 doubles the difference. Frame 0 has L = -0.5 and R = -0.3: mid is -0.4, side
    // at gain 1 is -0.2, and decoding gives -0.6 and -0.2.
    struct Case
    {
        float side;
        bool identity;
    } cases[] = {{0.5f, true}, {0.0f, false}, {1.0f, false}};
    for (const Case& c : cases)
    {
        QRVMidSide ms(config());
        switchOn(ms);
        ms.sideGain.forceValue(c.side);
        ms.sideGain.render(block);
        const QRVAudioBuffer in = stereoBlock();
        QRVAudioBuffer b = in;
        ms.encode(b, block);
        for (unsigned k = 0; k < block; ++k)
        {
            EXPECT_FLOAT_EQ(b[0][k], 0.5f * (in[0][k] + in[1][k])) << "side " << c.side << " frame " << k;
            EXPECT_FLOAT_EQ(b[1][k], c.side * (in[0][k] - in[1][k])) << "side " << c.side << " frame " << k;
        }
        ms.decode(b, block);
        for (unsigned k = 0; k < block; ++k)
        {
            const float mid = 0.5f * (in[0][k] + in[1][k]);
            const float side = c.side * (in[0][k] - in[1][k]);
            // Identity up to the rounding of L + R and L - R.
            if (c.identity)
            {
                EXPECT_NEAR(b[0][k], in[0][k], 1e-6f) << "frame " << k;
                EXPECT_NEAR(b[1][k], in[1][k], 1e-6f) << "frame " << k;
            }
            EXPECT_FLOAT_EQ(b[0][k], mid + side) << "side " << c.side << " frame " << k;
            EXPECT_FLOAT_EQ(b[1][k], mid - side) << "side " << c.side << " frame " << k;
        }
    }
}

TEST(QRVMidSide, StartsWithNeutralSideGain)
{
    // No side gain is set here, so the round trip succeeds only if a new stage starts at 0.5.
    QRVMidSide ms(config());
    switchOn(ms);
    ms.sideGain.render(block);
    const QRVAudioBuffer in = stereoBlock();
    QRVAudioBuffer b = in;
    ms.encode(b, block);
    ms.decode(b, block);
    for (unsigned k = 0; k < block; ++k)
        EXPECT_NEAR(b[0][k], in[0][k], 1e-6f);
}

TEST(QRVMidSide, LeavesOtherChannelCountsAndSettledDisabledStageAlone)
{
    for (unsigned channels : {1u, 3u})
    {
        QRVMidSide ms(config());
        switchOn(ms);
        ms.sideGain.render(block);
        QRVAudioBuffer b(channels);
        b.allocate(block);
        // Frames stay below 100, so each sample is unique across the channels and a moved or mixed
        // one is noticed.
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned k = 0; k < block; ++k)
                b[c][k] = static_cast<float>(c * 100 + k);
        ms.encode(b, block);
        ms.decode(b, block);
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned k = 0; k < block; ++k)
                EXPECT_EQ(b[c][k], static_cast<float>(c * 100 + k)) << channels << " channels";
    }

    // This stage is never switched on. Its side gain of 0 would silence channel 1 if encoding ran,
    // so an unchanged channel shows that the block was left alone.
    QRVMidSide off(config());
    off.sideGain.forceValue(0.0f);
    off.sideGain.render(block);
    off.enable.render(block);
    const QRVAudioBuffer in = stereoBlock();
    QRVAudioBuffer b = in;
    off.encode(b, block);
    for (unsigned k = 0; k < block; ++k)
        EXPECT_EQ(b[1][k], in[1][k]);
}

TEST(QRVMidSide, SwitchingOffFadesThroughSilenceToTheInput)
{
    QRVMidSide ms(config());
    switchOn(ms);
    ms.sideGain.forceValue(0.0f);
    ms.sideGain.render(block);
    ms.enabled = false;
    ms.enable.setTarget(0.0f, 0.25f);
    const QRVAudioBuffer in = stereoBlock();
    float smallestGain = 1.0f;
    // The limit of 200 blocks ends the loop even if the ramp never settles; the check after the
    // loop then fails.
    for (int b = 0; b < 200 && ms.enable.isRamping(); ++b)
    {
        ms.enable.render(block);
        QRVAudioBuffer x = in;
        ms.encode(x, block);
        for (unsigned k = 0; k < block; ++k)
        {
            const float e = ms.enable.values[k];
            // With side gain 0 the encoded channel 1 is silent, so only the input's share of the
            // fade is visible. It is 0 while e is at least 0.5 and then grows: e = 0.75 gives 0, e
            // = 0.25 gives half the input.
            const float expected = in[1][k] * std::max(1.0f - 2.0f * e, 0.0f);
            EXPECT_NEAR(x[1][k], expected, 1e-6f) << "block " << b << " frame " << k;
            smallestGain = std::min(smallestGain, std::fabs(1.0f - 2.0f * e));
        }
    }
    EXPECT_FALSE(ms.enable.isRamping());
    // Some frame must come within 0.025 of e = 0.5, which shows that the loop really passed
    // through the turning point of the fade.
    EXPECT_LT(smallestGain, 0.05f);
    QRVAudioBuffer x = in;
    ms.encode(x, block);
    EXPECT_EQ(x[1][5], in[1][5]);
}

TEST(QRVMidSide, RampingBlocksAllocateNothing)
{
    QRVMidSide ms(config());
    QRVAudioBuffer b = stereoBlock();
    const long before = allocationCount();
    // The stage switches every four blocks and the side gain gets a new target in each one, so the
    // count covers both directions of the fade.
    for (int i = 0; i < 40; ++i)
    {
        ms.enabled = i % 8 < 4;
        ms.enable.setTarget(ms.enabled ? 1.0f : 0.0f, 0.25f);
        ms.sideGain.setTarget(0.1f * static_cast<float>(i % 10), 0.25f);
        ms.enable.render(block);
        ms.sideGain.render(block);
        ms.encode(b, block);
        ms.decode(b, block);
    }
    EXPECT_EQ(allocationCount(), before);
}

TEST(QRVMidSide, OnePassIsBitForBitEncodeThenDecode)
{
    // Enable and side gain resting or ramping, as a block can find them.
    struct Case
    {
        const char* name;
        bool enableRamps;
        float side;
        bool sideRamps;
    } cases[] = {{"resting, side 1", false, 1.0f, false},
                 {"resting, side 0.7", false, 0.7f, false},
                 {"side ramping", false, 0.2f, true},
                 {"enable ramping", true, 0.7f, false},
                 {"both ramping", true, 0.2f, true}};
    for (const Case& c : cases)
    {
        // Two separate stages get the same history, so that neither call can disturb the state the
        // other one starts from.
        QRVMidSide twoPass(config()), onePass(config());
        for (QRVMidSide* ms : {&twoPass, &onePass})
        {
            ms->enabled = true;
            // Without the snap, enable starts its way up from 0 and is still ramping after one
            // block of 32 frames.
            if (!c.enableRamps)
                ms->enable.snapNext = true;
            ms->enable.setTarget(1.0f, 0.25f);
            ms->enable.render(block);
            // A ramping case first settles at 1 and then moves towards c.side. A resting case is
            // forced straight to its final value.
            ms->sideGain.forceValue(c.sideRamps ? 1.0f : c.side);
            ms->sideGain.render(block);
            if (c.sideRamps)
            {
                ms->sideGain.setTarget(c.side, 0.25f);
                ms->sideGain.render(block);
            }
        }
        // These checks make sure that the setup reached the state named by the case; otherwise the
        // comparison could pass without testing it.
        ASSERT_EQ(onePass.enable.isRamping(), c.enableRamps) << c.name;
        ASSERT_EQ(onePass.sideGain.isRamping(), c.sideRamps) << c.name;
        QRVAudioBuffer expected = stereoBlock();
        QRVAudioBuffer actual = stereoBlock();
        twoPass.encode(expected, block);
        twoPass.decode(expected, block);
        onePass.encodeDecode(actual, block);
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned k = 0; k < block; ++k)
                ASSERT_EQ(actual[ch][k], expected[ch][k]) << c.name << " channel " << ch << " frame " << k;
    }
}
} // namespace qrv_mid_side_test
} // namespace
