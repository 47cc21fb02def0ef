/*
 * Drives a two-state crossfade block by block, as an owner would: a requested state starts a fade
 * at the next step, the easing renders the curve, and the mix blends both signals until a later
 * step settles the state. The helper feeds +1 as the on signal and -1 as the off signal, so an
 * output sample shows directly how far a fade has come. The tests count fading blocks, look for
 * jumps between samples, and compare whole blocks with the pure signals.
 */
#include "dsp/QRVCrossfaded.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace qrv_crossfaded_test
{
constexpr unsigned blockSize = 256;
constexpr double rate = 48000.0;

// Runs one block: step, render, then the output the owner would produce.
struct Switch
{
    QRVCrossfaded<float, bool> fade {QRVAudioBase::Config {int(blockSize), rate, nullptr, 1},
                                     QRVCrossfaded<float, bool>::linear};
    std::vector<float> on = std::vector<float>(blockSize, 1.0f);
    std::vector<float> off = std::vector<float>(blockSize, -1.0f);
    std::vector<float> out = std::vector<float>(blockSize);

    Switch()
    {
        fade.setFadeTimeMs(50.0f);
        fade.setImmediate(true);
    }

    void block()
    {
        // The step sees the easing as the previous render left it. A ramp that has ended is
        // therefore noticed at a later step, and until then the mix keeps running on the finished
        // curve.
        fade.step();
        fade.easing.render(blockSize);
        if (fade.fading)
            fade.mix(out.data(), on.data(), off.data(), blockSize);
        else
            out = fade.state ? on : off;
    }
};

TEST(QRVCrossfaded, FadesOverFiftyMillisecondsWithoutAStep)
{
    Switch s;
    s.block();
    EXPECT_FALSE(s.fade.fading);
    EXPECT_EQ(s.out, s.on);

    s.fade.requestState(false);
    unsigned fadingBlocks = 0;
    float last = 1.0f;
    for (int b = 0; b < 20; ++b)
    {
        s.block();
        fadingBlocks += s.fade.fading ? 1 : 0;
        for (float x : s.out)
        {
            ASSERT_LE(x, last + 1e-6f);
            // Going from 1 to -1 in 2400 samples averages 0.00083 per sample, so the bound leaves
            // room for an eased curve but catches a hard switch, which would jump by 2.
            ASSERT_LT(last - x, 0.01f); // no step
            last = x;
        }
    }
    // 2400 samples: the ramp ends inside the 10th block of 256; the fade is over at the step of the 12th.
    EXPECT_EQ(fadingBlocks, 11u);
    EXPECT_FALSE(s.fade.state);
    EXPECT_EQ(s.out, s.off);
}

TEST(QRVCrossfaded, RequestsDuringAFadeWaitForIt)
{
    struct Case
    {
        const char* name;
        std::vector<bool> requests; // one per block while the fade to false runs
        bool endState;
    };
    const Case cases[] = {
        {"true then false again", {true, false}, false},
        {"true", {true}, true},
    };
    for (const Case& c : cases)
    {
        Switch s;
        s.block(); // the first target after construction is taken at once
        s.fade.requestState(false);
        s.block();
        for (bool r : c.requests)
        {
            s.fade.requestState(r);
            s.block();
            ASSERT_TRUE(s.fade.fading) << c.name;
        }
        bool firstFadeDone = false;
        // Two fades in a row take about 23 blocks, so 40 give both cases time to settle.
        for (int b = 0; b < 40; ++b)
        {
            s.block();
            // The state turns false only once the first fade is over, which makes it the marker
            // for when the output must have reached the off signal.
            firstFadeDone = firstFadeDone || !s.fade.state;
            // Once off, a fade whose destination is the present state stays on the off signal.
            if (firstFadeDone && !c.endState)
            {
                ASSERT_EQ(s.out, s.off) << c.name << " block " << b;
            }
        }
        EXPECT_TRUE(firstFadeDone) << c.name;
        EXPECT_FALSE(s.fade.fading || s.fade.pending) << c.name;
        EXPECT_EQ(s.fade.state, c.endState) << c.name;
        EXPECT_EQ(s.out, c.endState ? s.on : s.off) << c.name;
    }
}

TEST(QRVCrossfaded, ZeroFadeTimeCompletesInOneBlock)
{
    Switch s;
    s.fade.setFadeTimeMs(0.0f);
    s.fade.requestState(false);
    s.block();
    // A zero-length ramp still needs a second step to settle the state, so the checks wait for two
    // blocks.
    s.block();
    EXPECT_FALSE(s.fade.fading);
    EXPECT_FALSE(s.fade.state);
    EXPECT_EQ(s.out, s.off);
}

TEST(QRVCrossfaded, EqualPowerLawMixesThroughTheEasing)
{
    QRVCrossfaded<float, bool> fade(QRVAudioBase::Config {int(blockSize), rate, nullptr, 1},
                                    QRVCrossfaded<float, bool>::equalPower);
    fade.setFadeTimeMs(50.0f);
    fade.setImmediate(false);
    fade.requestState(true);
    // With on at 1 and off at 0 the output equals the gain of the on signal, so the peak shows
    // that this gain reaches 1 and never passes it.
    std::vector<float> on(blockSize, 1.0f), off(blockSize, 0.0f), out(blockSize);
    float peak = 0.0f;
    for (int b = 0; b < 12; ++b)
    {
        fade.step();
        fade.easing.render(blockSize);
        if (fade.fading)
            fade.mix(out.data(), on.data(), off.data(), blockSize);
        for (float x : out)
            peak = std::max(peak, x);
    }
    EXPECT_TRUE(fade.state);
    EXPECT_FLOAT_EQ(peak, 1.0f);
}
} // namespace qrv_crossfaded_test
} // namespace
