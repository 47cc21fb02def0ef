/*
 * Drives a VerbEngine block by block with silence, impulses or noise and checks its output and its
 * readable state: mode, fade, gains and damping. EngineRig owns the engine and its buffers, which
 * are filled with input before a block and hold the engine's output after it. switchTo and
 * impulseTail build on the rig: one brings an engine to rest on a mode, the other records the
 * energy of a tail, which rt60 turns into a time. The final two tests hash a fixed session and
 * compare two engines fed the same blocks. Requests made before the first block act at once while
 * later ones fade or ramp, so the order of calls matters.
 */
#include "dsp/VerbEngine.h"
#include "dsp/VerbPresetA.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
namespace verb_engine_test
{
// Drives an engine the way the wet path does: 16-bit samples (65536 per unit), unit envelope.
struct EngineRig
{
    // Comes to 0.5, the finer of the two steps that ExtremeInputWrapsInsteadOfOverflowing tries.
    static constexpr float quant = 32768.0f / 65536.0f;

    EngineRig(unsigned block, double rate = 48000.0, unsigned numChannels = 2)
        : blockSize(block), engine(block, rate, numChannels), envelope(block, 1.0f), quantStep(block, quant)
    {
        // The engine and the buffers must agree on the channel count, so both are built from
        // numChannels.
        for (unsigned c = 0; c < numChannels; ++c)
            channels.emplace_back(block, true);
    }

    // Runs one block; `input` fills every channel (silence when null).
    void process(const int* input = nullptr)
    {
        // Input is written over the last block's output, because the same arrays carry both.
        // Without this the reverb would be fed its own output.
        for (auto& channel : channels)
            for (unsigned i = 0; i < blockSize; ++i)
                channel[i] = input ? input[i] : 0;
        // The envelope goes in as a writable pointer, so it is set back to 1 before each call
        // instead of relying on what the last call left there.
        std::fill(envelope.begin(), envelope.end(), 1.0f);
        // The false goes with a step that is the same for the whole block; sessionFingerprint
        // passes true when its step moves.
        engine.process(channels, envelope.data(), quantStep.data(), false, blockSize);
    }

    // Puts a single sample at the start of the block on each channel, so a delay measured in the
    // output is simply the sample index. The block size must be at least 1.
    void processImpulse(int height)
    {
        std::vector<int> x(blockSize, 0);
        x[0] = height;
        process(x.data());
    }

    // Feeds silence so that ramps and fades can run out. The time this takes depends on the block
    // size: 40 blocks of 480 at 48 kHz are 400 ms.
    void settle(unsigned blocks)
    {
        for (unsigned b = 0; b < blocks; ++b)
            process();
    }

    // Looks at the last processed block alone and wants exact zeros, so one remaining unit of tail
    // counts as sound.
    bool silent() const
    {
        for (const auto& channel : channels)
            for (unsigned i = 0; i < blockSize; ++i)
                if (channel[i] != 0)
                    return false;
        return true;
    }

    unsigned blockSize;
    VerbEngine engine;
    // Input before engine.process, output after it; silent and the tail measurements read it
    // between blocks.
    std::vector<QRVArray<int>> channels;
    std::vector<float> envelope;
    std::vector<float> quantStep;
};

// Puts a fresh engine on `mode` with no fade left running.
void switchTo(EngineRig& rig, int mode)
{
    // On a fresh rig this takes effect at once; on one that has already run, the engine fades out
    // first, which the loop below waits for.
    rig.engine.requestMode(mode);
    unsigned blocks = 0;
    // At least one block runs before the first check, so a ramp that begins inside process is
    // noticed. The limit of 200 blocks turns a fade that never ends into a failed assertion
    // instead of a hang.
    do
        rig.process();
    while (++blocks < 200 && (rig.engine.getCurrentMode() != mode || rig.engine.getModeFade().isRamping()));
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the
    // wrong mode.
    ASSERT_EQ(rig.engine.getCurrentMode(), mode);
    rig.process();
    ASSERT_FALSE(rig.engine.getModeFade().isRamping());
}

// The mode must be 0 to 3, as it indexes the array unchecked; callers that count further reduce it
// modulo 4 first.
const char* modeName(int mode)
{
    static const char* names[] = {"A", "B", "C", "D"};
    return names[mode];
}

TEST(VerbEngine, NewEngineRunsCAtFullLevelWithTheDecayApplied)
{
    EngineRig rig(256);
    // Modes are numbered in the order of modeName, so 2 is C.
    EXPECT_EQ(rig.engine.getCurrentMode(), 2);
    rig.processImpulse(30000);
    EXPECT_FALSE(rig.engine.getModeFade().isRamping());
    // Full level right after the first block shows that a new engine does not fade in.
    EXPECT_EQ(rig.engine.getModeFade().output, 1.0f);
    EXPECT_FALSE(rig.engine.getTickGain().isRamping()) << "the first decay is taken without a ramp";
    EXPECT_FALSE(rig.engine.getLoopGain().isRamping());
    EXPECT_FALSE(rig.silent());
}

// Each case gets a fresh engine at rest on its mode, then a new decay, and the gains are read once
// their ramps have ended.
TEST(VerbEngine, DecayMapsThroughEachAlgorithmsTable)
{
    struct Case
    {
        // The two gains expected after the ramps, for a decay given in seconds on the given mode.
        int mode;
        float seconds, tick, loop;
    };
    // The finite entries follow from how far a table value passes 0.25. For C at 0.99 s the entry
    // 0.25576118 passes it by 0.00576118, which times 4 and times 0.33 gives a loop gain of about
    // 0.0076, while the tick gain is 0.5.
    const Case cases[] = {
        // "Inf": only A's last entry reaches past 1, so only A holds its loop at exactly 1.
        {0, 25.0f, 0.8f / 0.35f, 1.0f}, {1, 25.0f, 5.2759167f, 0.9894f}, {2, 25.0f, 1.0f, 0.99175686f},
        {3, 25.0f, 1.0f, 0.99637509f},
        {0, 0.5f, 0.5f, 0.35f * 4.0f * 0.07563794f}, {1, 0.5f, 0.0f, 0.0f}, {2, 0.5f, 0.0f, 0.0f},
        {3, 0.5f, 0.0f, 0.0f},
        // Entry 1 of C, 0.25576118: just into the rising loop gain.
        {2, 0.99f, 0.5f, 0.33f * 4.0f * 0.00576118f}};
    for (const Case& c : cases)
    {
        EngineRig rig(256);
        switchTo(rig, c.mode);
        // The engine has already run by now, so this decay may ramp, unlike the one a new engine
        // starts with.
        rig.engine.setDecay(c.seconds);
        // The limit of 400 blocks of 256 is about 2.1 s at 48 kHz, so a ramp that never ends fails
        // below instead of looping forever.
        for (unsigned b = 0; b < 400 && (rig.engine.getTickGain().isRamping() || rig.engine.getLoopGain().isRamping()); ++b)
            rig.process();
        const auto& tick = rig.engine.getTickGain();
        const auto& loop = rig.engine.getLoopGain();
        ASSERT_FALSE(tick.isRamping());
        EXPECT_NEAR(tick.current, c.tick, 4e-6f) << modeName(c.mode) << " at " << c.seconds << " s";
        EXPECT_NEAR(loop.current, c.loop, 2e-6f) << modeName(c.mode) << " at " << c.seconds << " s";
        // The tolerance above would accept a gain just under 1, which would slowly drain a loop
        // meant to hold. The row for A is the one whose expected value is exactly 1.
        if (c.loop == 1.0f)
        {
            EXPECT_EQ(loop.current, 1.0f) << "\"Inf\" must keep the loop gain at exactly 1";
        }
    }
}

// A second request made during the fade-out replaces the first, so mode 0 is skipped and a single
// switch to 3 is seen.
TEST(VerbEngine, TwoModeChangesWithinTheFadeSwitchOnce)
{
    EngineRig rig(32);
    // The multiplier scatters the index over -10000 to 10000: sample 0 is -10000 and sample 1 is
    // 7919 - 10000 = -2081.
    std::vector<int> noise(32);
    for (unsigned i = 0; i < 32; ++i)
        noise[i] = static_cast<int>((i * 7919u) % 20001u) - 10000;
    // The engine must have sounded before the request, otherwise it would switch at once and there
    // would be no fade to interrupt.
    for (unsigned b = 0; b < 20; ++b)
        rig.process(noise.data());

    rig.engine.requestMode(0);
    for (unsigned b = 0; b < 40; ++b) // 27 ms
    {
        rig.process(noise.data());
        // The old algorithm has to keep running while it fades, so the mode still reads 2 after
        // 1280 samples.
        ASSERT_EQ(rig.engine.getCurrentMode(), 2);
    }
    rig.engine.requestMode(3);

    // Collects each change of mode, so a brief visit to mode 0 would show up as an extra element.
    std::vector<int> modesSeen;
    int last = rig.engine.getCurrentMode();
    unsigned switchBlock = 0;
    bool silentBeforeSwitch = false;
    for (unsigned b = 0; b < 600; ++b)
    {
        rig.process(noise.data());
        const int mode = rig.engine.getCurrentMode();
        if (mode != last)
        {
            modesSeen.push_back(mode);
            switchBlock = b;
            // The noise goes on throughout, so silence in the block that reports the new mode
            // comes from the fade and not from the input.
            silentBeforeSwitch = rig.silent();
        }
        last = mode;
    }
    EXPECT_EQ(modesSeen, std::vector<int>{3});
    EXPECT_TRUE(silentBeforeSwitch) << "the switch happens once the fade has reached 0";
    // 160 blocks of 32 are about 107 ms, counted from the second request.
    EXPECT_LT(switchBlock, 160u);
    EXPECT_FALSE(rig.engine.getModeFade().isRamping());
    EXPECT_EQ(rig.engine.getModeFade().output, 1.0f);
}

// Asking for mode 2 while it runs must not be dropped as a repeat: it still fades, clears the tail
// and comes back.
TEST(VerbEngine, RequestingTheRunningModeStillFadesAndResets)
{
    EngineRig rig(64);
    rig.processImpulse(30000);
    rig.engine.requestMode(2);
    bool sawSilence = false;
    // 200 blocks of 64 are about 267 ms, long enough for the fade down and up again. The last
    // block is therefore heard at full level, where a surviving tail would show.
    for (unsigned b = 0; b < 200; ++b)
    {
        rig.process();
        sawSilence = sawSilence || rig.silent();
    }
    EXPECT_TRUE(sawSilence);
    EXPECT_EQ(rig.engine.getCurrentMode(), 2);
    // The reset cleared the tail: nothing but silence comes out.
    EXPECT_TRUE(rig.silent());
}

// The sign of the percentage picks the filter: negative values give a high-pass, zero and above a
// low-pass.
TEST(VerbEngine, DampingFrequencyMap)
{
    struct Case
    {
        float percent, lowHz, highHz, frequency;
        bool highPass;
    };
    // At 100 % the rows give twice lowHz (20 to 40, 300 to 600) and at -100 % half of highHz
    // (12000 to 6000). Between 0 and -50 % the path is even in octaves: -25 % is halfway from 20
    // to 40, so 20 times the square root of 2, or 28.28.
    const Case cases[] = {
        {0.0f, 20.0f, 12000.0f, 12000.0f, false},  {50.0f, 20.0f, 12000.0f, 6000.0f, false},
        {100.0f, 20.0f, 12000.0f, 40.0f, false},   {100.0f, 300.0f, 4000.0f, 600.0f, false},
        {-100.0f, 20.0f, 12000.0f, 6000.0f, true}, {-50.0f, 20.0f, 12000.0f, 40.0f, true},
        {-25.0f, 20.0f, 12000.0f, 28.284271f, true},
        // Narrow ranges.
        {-100.0f, 1000.0f, 1500.0f, 750.0f, true}, {0.0f, 1000.0f, 1500.0f, 72000.0f, false},
        {100.0f, 1000.0f, 1500.0f, 2000.0f, false}};
    for (const Case& c : cases)
    {
        VerbEngine engine(64, 48000.0, 2);
        engine.requestDamping(c.percent, c.lowHz, c.highHz);
        // The tolerance is relative, because the expected values run from 28 Hz to 72 kHz.
        EXPECT_NEAR(engine.getDampingFrequency(), c.frequency, c.frequency * 2e-5f)
            << c.percent << " % over " << c.lowHz << " .. " << c.highHz;
        EXPECT_EQ(engine.isDampingHighPass(), c.highPass);
        // No block has run, so the getters already describe the requested filter while the request
        // itself still waits.
        EXPECT_TRUE(engine.isDampingPending());
    }
}

TEST(VerbEngine, DampingRequestWaitsForTheRunningCrossfade)
{
    EngineRig rig(256);
    // Gets the engine past its first block, so the damping request that follows is met by a
    // crossfade.
    rig.process();
    rig.engine.requestDamping(50.0f, 20.0f, 12000.0f);
    rig.process();
    EXPECT_TRUE(rig.engine.isDampingCrossfading());
    // Arrives while the first crossfade runs and has to wait for it instead of cutting it short,
    // which would make the output jump.
    rig.engine.requestDamping(-50.0f, 20.0f, 12000.0f);
    // The block that started the crossfade is not counted here.
    unsigned blocks = 0;
    while (rig.engine.isDampingCrossfading() && blocks < 100)
    {
        rig.process();
        ++blocks;
        // As long as the first crossfade lasts, the second request must still be waiting.
        EXPECT_TRUE(rig.engine.isDampingPending() || !rig.engine.isDampingCrossfading());
    }
    // 150 ms at 48 kHz is 28.1 blocks of 256, plus the block that finds the fade at rest.
    EXPECT_GE(blocks, 28u);
    EXPECT_LE(blocks, 31u);
    // The first block after the crossfade takes up the waiting request, which turns it from
    // pending into running.
    rig.process();
    EXPECT_TRUE(rig.engine.isDampingCrossfading());
    EXPECT_FALSE(rig.engine.isDampingPending());
}

struct Tail
{
    std::vector<double> energy; // per 10 ms window, both channels, at unit full scale
    // Wider than the samples, because the magnitude of the lowest int does not fit an int.
    std::int64_t peak = 0;
    // Set when a sample equals the lowest int, a value the output of a sound engine must not
    // reach.
    bool sawSentinel = false;
};

// Brings the engine to rest with its mode, damping and decay before it sends the impulse, so the
// measured tail belongs to one fixed setting. With damped false no damping is ever requested.
Tail impulseTail(int mode, float decay, double seconds, bool damped = true)
{
    constexpr unsigned block = 480; // 10 ms
    EngineRig rig(block);
    switchTo(rig, mode);
    if (damped)
        rig.engine.requestDamping(0.0f, 20.0f, 12000.0f);
    rig.engine.setDecay(decay);
    // 400 ms of silence, longer than the 150 ms damping crossfade.
    rig.settle(40);

    Tail t;
    // Windows are 10 ms long, so 100 of them make a second: 7 s are 700 blocks.
    const auto blocks = static_cast<unsigned>(seconds * 100.0);
    for (unsigned b = 0; b < blocks; ++b)
    {
        if (b == 0)
            rig.processImpulse(32767);
        else
            rig.process();
        double e = 0.0;
        for (const auto& channel : rig.channels)
            for (unsigned i = 0; i < block; ++i)
            {
                const int v = channel[i];
                t.sawSentinel = t.sawSentinel || v == std::numeric_limits<int>::min();
                // llabs widens the value first, so even the lowest int has a magnitude that can be
                // held.
                t.peak = std::max<std::int64_t>(t.peak, std::llabs(v));
                const double x = v / 65536.0;
                e += x * x;
            }
        t.energy.push_back(e);
    }
    return t;
}

// Reverberation time from the Schroeder backward integral: the -5 .. -35 dB slope, extrapolated to 60 dB.
// Returns infinity when the tail never falls by 35 dB.
double rt60(const std::vector<double>& energy)
{
    // The extra last element stays 0 and gives the backward sum its start.
    std::vector<double> integral(energy.size() + 1, 0.0);
    // Comparing before the decrement lets an unsigned index run down to 0 and stop there.
    for (std::size_t k = energy.size(); k-- > 0;)
        integral[k] = integral[k + 1] + energy[k];
    const double total = integral[0];
    double t5 = -1.0, t35 = -1.0;
    for (std::size_t k = 0; k < energy.size(); ++k)
    {
        // Starts at 0 dB and falls from there. With no energy at all the ratio is not a number,
        // both comparisons fail and the result is infinity.
        const double db = 10.0 * std::log10(integral[k] / total);
        // The negative start value means not yet found, so the first crossing is kept and later
        // windows do not move it.
        if (t5 < 0.0 && db <= -5.0)
            t5 = k * 0.01;
        if (t35 < 0.0 && db <= -35.0)
            t35 = k * 0.01;
    }
    if (t5 < 0.0 || t35 < 0.0)
        return std::numeric_limits<double>::infinity();
    // The two points are 30 dB apart, so the time between them is doubled. Crossings at 0.2 s and
    // 1.2 s give 2 s.
    return (t35 - t5) * 2.0;
}

TEST(VerbEngine, InfiniteDecayStaysFiniteAndBounded)
{
    // Eight passes over four modes: 0 to 3 with a damping request, 4 to 7 the same modes without
    // one.
    for (int mode = 0; mode < 8; ++mode)
    {
        const bool damped = mode < 4;
        const Tail t = impulseTail(mode % 4, 25.0f, 60.0, damped);
        EXPECT_FALSE(t.sawSentinel) << modeName(mode % 4);
        // An impulse of one half full scale must not build up beyond a few times full scale.
        EXPECT_LT(t.peak, 8 * 65536) << modeName(mode % 4);
        std::size_t lastSound = 0;
        for (std::size_t k = 0; k < t.energy.size(); ++k)
            if (t.energy[k] > 0.0)
                lastSound = k;
        // Compares the first second with the last, 100 windows each. With 6000 windows the last
        // second starts at window 5900.
        double first = 0.0, last = 0.0;
        for (std::size_t k = 0; k < 100; ++k)
        {
            first += t.energy[k];
            last += t.energy[t.energy.size() - 100 + k];
        }
        // The word stays when the last second holds no energy, since the logarithm of 0 would
        // print as minus infinity. Half the energy prints as -3.0 dB.
        char level[64] = "silent";
        if (last > 0.0)
            std::snprintf(level, sizeof level, "%.1f dB against the first", 10.0 * std::log10(last / first));
        // These figures are for reading; the assertions above decide the result.
        std::printf("decay Inf, %s, %s: peak %.3f of full scale, 60th second %s, last sound at %.2f s\n",
                    modeName(mode % 4), damped ? "12 kHz damping" : "no damping design", t.peak / 65536.0, level,
                    lastSound * 0.01);
    }
}

TEST(VerbEngine, FiniteDecaysDieAway)
{
    std::printf("RT60 (s) at 48 kHz, damping 0, 16-bit:\n  decay   A       B       C       D\n");
    // The measured time grows with the decay, 3 times its value plus 4 s: 7 s for a decay of 1, 34
    // s for a decay of 10.
    for (float decay : {1.0f, 4.0f, 10.0f})
    {
        std::printf("  %4.0f", decay);
        for (int mode = 0; mode < 4; ++mode)
        {
            const Tail t = impulseTail(mode, decay, 3.0 * decay + 4.0);
            // The times are printed for comparison between the algorithms, and the test asks just
            // that they exist.
            const double rt = rt60(t.energy);
            std::printf("  %6.2f", rt);
            // The tail falls by at least 35 dB within the measured time.
            EXPECT_TRUE(std::isfinite(rt)) << modeName(mode) << " at " << decay << " s";
        }
        std::printf("\n");
    }
}

TEST(VerbEngine, ExtremeInputWrapsInsteadOfOverflowing)
{
    // Far beyond full scale, at the coarsest and the finest bit depth and a large envelope: the integer paths
    // must wrap (the sanitizer build checks that nothing overflows) and the output must stay a valid int.
    for (int mode = 0; mode < 4; ++mode)
        for (float quant : {2048.0f, 0.5f})
        {
            VerbEngine engine(64, 48000.0, 2);
            // Requested before the first block, so the mode runs from the start and all 200 blocks
            // exercise it.
            engine.requestMode(mode);
            engine.setDecay(25.0f);
            std::vector<QRVArray<int>> channels;
            channels.emplace_back(64, true);
            channels.emplace_back(64, true);
            std::vector<float> envelope(64), quantStep(64, quant);
            for (unsigned b = 0; b < 200; ++b)
            {
                for (unsigned i = 0; i < 64; ++i)
                {
                    // Jumps between the two ends of the int range from one sample to the next, and
                    // the pattern flips with each block.
                    channels[0][i] = (i + b) % 2 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
                    // The products wrap as unsigned values, which is defined, and scatter the
                    // samples over the whole int range.
                    channels[1][i] = static_cast<int>((i * 2654435761u) ^ (b * 40503u));
                    // Every third block, the first included, gets the huge envelope, so the engine
                    // also moves between normal and extreme levels.
                    envelope[i] = b % 3 ? 1.0f : 1e6f;
                }
                // The flag alternates while the step stays constant, so both settings meet the
                // extreme samples.
                engine.process(channels, envelope.data(), quantStep.data(), b % 2 == 0, 64);
            }
            // Getting this far is the result: all blocks ran without a crash or a sanitizer
            // report.
            SUCCEED() << modeName(mode);
        }
}

TEST(VerbEngine, ProcessAllocatesNothing)
{
    EngineRig rig(128);
    std::vector<int> noise(128);
    for (unsigned i = 0; i < 128; ++i)
        noise[i] = static_cast<int>((i * 7919u) % 20001u) - 10000;
    // One block runs before counting starts, so the count covers an engine already in use.
    rig.process(noise.data());

    // Shows that the counter works; if it were not linked in, the final comparison of 0 with 0
    // would prove nothing.
    const long probe = allocationCount();
    int* observed = new int(1);
    asm volatile("" : : "r"(observed) : "memory"); // keeps the pair from being elided
    delete observed;
    ASSERT_EQ(allocationCount() - probe, 1) << "the counter must see allocations";

    const long before = allocationCount();
    // The requests come at different intervals, so they overlap in changing ways: decays change
    // during mode fades, and damping during both.
    for (unsigned b = 0; b < 400; ++b)
    {
        if (b % 50 == 0)
            rig.engine.requestMode(static_cast<int>(b / 50) % 4);
        // The values stay between 0.5 and 18.5 s: block 30 gives 30 % 7 = 2 and so 6.5 s.
        if (b % 30 == 0)
            rig.engine.setDecay(0.5f + static_cast<float>(b % 7) * 3.0f);
        // Block 0 asks for -100 % and block 160 for 60 %, so both filter types are designed while
        // allocations are counted.
        if (b % 40 == 0)
            rig.engine.requestDamping(static_cast<float>(b % 200) - 100.0f, 20.0f, 12000.0f);
        // 333 is no multiple of 30, 40 or 50, so the reset falls on a block without a new request.
        if (b == 333)
            rig.engine.reset();
        rig.process(noise.data());
    }
    EXPECT_EQ(allocationCount() - before, 0);
}

TEST(VerbEngine, DampingShortensTheTailAndClampsBelowNyquist)
{
    struct Case
    {
        float percent, lowHz, highHz;
    };
    // No damping is a 12 kHz low-pass; full damping a 40 Hz low-pass; a narrow range asks for 72 kHz, which
    // must be designed at 0.495 fs: less damping than 12 kHz, and still a stable filter.
    auto tailEnergy = [](const Case& c) {
        // A new rig for each case keeps one tail from reaching into the next measurement.
        EngineRig rig(480);
        rig.engine.setDecay(10.0f);
        rig.engine.requestDamping(c.percent, c.lowHz, c.highHz);
        rig.processImpulse(32767);
        double late = 0.0;
        for (unsigned b = 1; b < 300; ++b)
        {
            rig.process();
            for (const auto& channel : rig.channels)
                for (unsigned i = 0; i < 480; ++i)
                {
                    EXPECT_NE(channel[i], std::numeric_limits<int>::min());
                    // Blocks are 10 ms, so this sums from 1 s to 3 s, where the loop's repeated
                    // filtering has had time to show.
                    if (b >= 100)
                        late += static_cast<double>(channel[i]) * channel[i];
                }
        }
        return late;
    };
    const double undamped = tailEnergy({0.0f, 20.0f, 12000.0f});
    EXPECT_GT(undamped, 0.0);
    // Energy is compared, so 0.01 means at least 20 dB less.
    EXPECT_LT(tailEnergy({100.0f, 20.0f, 12000.0f}), undamped * 0.01);
    // With 48 kHz the design limit of 0.495 fs is 23760 Hz. The tail must outlast the 12 kHz one,
    // yet the factor of 4 below rejects a filter that adds energy to the loop.
    const double clamped = tailEnergy({0.0f, 1000.0f, 1500.0f});
    EXPECT_GT(clamped, undamped);
    EXPECT_LT(clamped, undamped * 4.0);
}

// Before anything sounds, after construction or a reset, there is nothing to fade out: a mode request switches at
// once and the first sound gets the whole reverb, while a request after that still fades.
TEST(VerbEngine, ModeRequestBeforeTheFirstBlockSwitchesAtOnce)
{
    // The same expectations hold for both starts, so a reset engine must behave like a new one.
    for (const bool afterReset : {false, true})
    {
        EngineRig rig(256);
        if (afterReset)
        {
            rig.processImpulse(30000);
            rig.settle(4);
            rig.engine.reset();
        }
        rig.engine.requestMode(0);
        // Checked before any block runs: the request itself changes the mode.
        EXPECT_EQ(rig.engine.getCurrentMode(), 0) << "after reset " << afterReset;
        rig.processImpulse(30000);
        EXPECT_FALSE(rig.silent()) << "after reset " << afterReset;
        EXPECT_FALSE(rig.engine.getModeFade().isRamping());
        EXPECT_EQ(rig.engine.getModeFade().output, 1.0f);
        EXPECT_FALSE(rig.engine.getTickGain().isRamping()) << "the new algorithm's decay applies at once";

        // The engine has sounded by now, so the same call has to fade and the old mode goes on
        // running.
        rig.engine.requestMode(3);
        rig.process();
        EXPECT_TRUE(rig.engine.getModeFade().isRamping()) << "after reset " << afterReset;
        EXPECT_EQ(rig.engine.getCurrentMode(), 0);
    }
}

TEST(VerbEngine, ResetCompletesAModeSwitchUnderWay)
{
    EngineRig rig(256);
    rig.process();
    rig.engine.requestMode(1);
    // One block of 256 starts the fade without finishing it, so the reset meets a switch half
    // done.
    rig.process();
    ASSERT_TRUE(rig.engine.getModeFade().isRamping());
    rig.engine.reset();
    // The reset takes the requested mode instead of going back to the one that was fading out.
    EXPECT_EQ(rig.engine.getCurrentMode(), 1);
    EXPECT_FALSE(rig.engine.getModeFade().isRamping());
    EXPECT_EQ(rig.engine.getModeFade().output, 1.0f);
    rig.processImpulse(30000);
    EXPECT_FALSE(rig.silent());
    EXPECT_EQ(rig.engine.getCurrentMode(), 1);
}

// FNV-1a over every output sample of a fixed session: the four algorithms one after the other (each switch fades),
// decay changes under sound, a moving lo-fi envelope and bit depth, noise bursts and silence, in blocks of
// changing length that cut every run and wrap every ring. The engine calls no vector kernel, so the figures hold
// on every processor.
std::uint64_t sessionFingerprint(double rate, unsigned maxBlock, bool irregular)
{
    VerbEngine engine(maxBlock, rate, 2);
    std::vector<QRVArray<int>> channels;
    for (unsigned c = 0; c < 2; ++c)
        channels.emplace_back(maxBlock, true);
    std::vector<float> envelope(maxBlock), step(maxBlock);
    const auto total = static_cast<unsigned>(1.6 * rate);
    // FNV-1a's usual 64-bit start value; the multiplier in the hashing loop is its usual prime.
    std::uint64_t hash = 14695981039346656037ull;
    std::uint32_t seed = 99;
    // One generator supplies both the block lengths and the samples, so an extra or missing draw
    // would shift everything after it and change the hash.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    engine.requestMode(0);
    // The step uses the n chosen inside the body, so irregular blocks join up without gaps.
    for (unsigned position = 0, n = maxBlock; position < total; position += n)
    {
        // Irregular lengths run from 1 to maxBlock, and the last block is cut to end exactly at
        // total.
        n = std::min(irregular ? 1 + next() % maxBlock : maxBlock, total - position);
        const double t = position / rate;
        // Each mode gets 0.35 s. From 1.4 s on this gives 4, which the test below ignores, so mode
        // 3 plays to the end.
        const int mode = static_cast<int>(t / 0.35);
        // Compared with the pending mode, because the current one lags during the fade and would
        // cause a new request with every block.
        if (mode != engine.getPendingMode() && mode < 4)
            engine.requestMode(mode);
        // With fixed blocks this is true once per 24000 samples: at 256 the block starting at
        // 24064 qualifies, since 64 is below 256.
        if (position % 24000 < n)
            engine.setDecay(t < 0.8 ? 3.0f : 25.0f);
        const bool varies = (position / 4096) % 2 == 1;
        const bool sounding = std::fmod(t, 0.35) < 0.2;
        for (unsigned i = 0; i < n; ++i)
        {
            // Rises from 0.5 to just under 0.75 over 1000 samples; the index is absolute, so block
            // borders leave no mark on it.
            envelope[i] = 0.5f + 0.25f * static_cast<float>((position + i) % 1000) / 1000.0f;
            step[i] = varies ? 0.25f + static_cast<float>((position + i) % 300) / 600.0f : 0.5f;
            // Samples are drawn in turn for the two channels and cover the signed 16-bit range.
            // During silence nothing is drawn.
            for (unsigned c = 0; c < 2; ++c)
                channels[c][i] = sounding ? static_cast<int>(next() >> 16) - 32768 : 0;
        }
        engine.process(channels, envelope.data(), step.data(), varies, n);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                // The whole 32-bit sample is mixed in at once, not byte by byte.
                hash ^= static_cast<std::uint32_t>(channels[c][i]);
                hash *= 1099511628211ull;
            }
    }
    return hash;
}

// The rings, runs and stages were rebuilt for speed without changing a sample: the engine must still render this
// session exactly as the straightforward version did.
TEST(VerbEngine, FixedSessionRendersAsItAlwaysHas)
{
    struct Case
    {
        double rate;
        unsigned block;
        bool irregular;
        std::uint64_t fingerprint;
    };
    // The rates change the delay lengths and the block sizes change how runs are cut. A different
    // hash says that some sample changed, not which one.
    const Case cases[] = {
        {48000.0, 256, false, 5976601554532727794ull},
        {44100.0, 300, true, 13388607618664073933ull},
        {96000.0, 32, false, 14018308161968060371ull},
        {8000.0, 1024, true, 11406378016615458699ull},
    };
    for (const Case& c : cases)
    {
        const std::uint64_t got = sessionFingerprint(c.rate, c.block, c.irregular);
        EXPECT_EQ(got, c.fingerprint) << c.rate << " Hz, blocks of " << (c.irregular ? "up to " : "") << c.block;
    }
}

// The loop's damping filter taken ahead, sample by sample in the owner's loop, gives what process gives filtering
// run by run: through damping changes and their crossfades, mode switches, and blocks too long for a look-ahead.
TEST(VerbEngine, TheLoopFilteredAheadEqualsTheLoopFilteredInRuns)
{
    constexpr unsigned maxBlock = 700;
    VerbEngine ahead(maxBlock, 48000.0, 2), inRuns(maxBlock, 48000.0, 2);
    std::vector<QRVArray<int>> a, b;
    for (unsigned c = 0; c < 2; ++c)
    {
        a.emplace_back(maxBlock, true);
        b.emplace_back(maxBlock, true);
    }
    std::vector<float> envelope(maxBlock), quant(maxBlock, 0.5f);
    // 700 fills the buffers and 1 is the shortest block possible; six lengths in turn shift
    // against the request intervals below.
    const unsigned blocks[] = {256, 32, 700, 1, 500, 128};
    std::uint32_t seed = 5;
    unsigned looked = 0;
    for (unsigned round = 0; round < 400; ++round)
    {
        const unsigned n = blocks[round % std::size(blocks)];
        // Both engines get each request in the same round, otherwise the outputs would differ for
        // that reason alone.
        if (round % 50 == 0)
            for (VerbEngine* e : {&ahead, &inRuns})
                e->requestMode(static_cast<int>(round / 50) % 4);
        if (round % 30 == 7)
            for (VerbEngine* e : {&ahead, &inRuns})
                e->requestDamping(static_cast<float>(round % 200) - 100.0f, 100.0f, 2900.0f);
        // 25 rounds of noise are followed by 15 of silence, so bare tails are compared too. The
        // seed advances in both.
        for (unsigned i = 0; i < n; ++i)
            for (unsigned c = 0; c < 2; ++c)
            {
                seed = seed * 1664525u + 1013904223u;
                a[c][i] = b[c][i] = round % 40 < 25 ? static_cast<int>(seed >> 16) - 32768 : 0;
            }
        // The order is fixed: beginBlock, then the look-ahead with its steps and finish, then
        // process for the same n. The other engine gets process alone.
        ahead.beginBlock(n);
        VerbEngine::LoopAhead loop = ahead.loopAhead(n);
        if (loop.possible())
        {
            // Samples are stepped in order, since each filtered value depends on those before it.
            for (unsigned k = 0; k < n; ++k)
                loop.step(k);
            ahead.finishLoopAhead(loop);
            ++looked;
        }
        std::fill(envelope.begin(), envelope.end(), 1.0f);
        ahead.process(a, envelope.data(), quant.data(), false, n);
        // Filled again so that the second engine starts from the same levels, whatever the first
        // call wrote there.
        std::fill(envelope.begin(), envelope.end(), 1.0f);
        inRuns.process(b, envelope.data(), quant.data(), false, n);
        for (unsigned c = 0; c < 2; ++c)
            ASSERT_EQ(0, std::memcmp(a[c].data(), b[c].data(), n * sizeof(int))) << "round " << round;
    }
    // Guards against an empty success: if the look-ahead were hardly ever possible, the two
    // engines would take the same path and agree anyway.
    EXPECT_GT(looked, 200u);
}
} // namespace verb_engine_test
} // namespace
