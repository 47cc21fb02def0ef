/*
 * Checks a bank of per-channel filter cascades whose designs become pending coefficients that
 * later process calls take up, at once or through a crossfade. Filtered noise is compared with a
 * plain double-precision cascade, while gain designs on a constant input make the course of a fade
 * directly readable. The last two tests run the same audio through the vector paths and through
 * single filters and demand identical bits. Since process works in place and keeps state between
 * calls, both sides must receive the same designs, resets and block lengths in the same order.
 */
#include "dsp/QRVBiquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using enum QRVFilterType;

namespace
{
namespace qrv_biquad_test
{
constexpr double fs = 48000.0;
constexpr unsigned blockSize = 256;
// 150 ms at 48 kHz
constexpr unsigned fadeSamples = 7200;

// Each call makes its own QRVResetter, so banks built from separate calls do not share one.
QRVAudioBase::Config config(int channels = 1)
{
    return {static_cast<int>(blockSize), fs, std::make_shared<QRVResetter>(), channels};
}

// Runs a constant input through channel c in blocks and returns the output.
std::vector<float> runConstant(QRVBiquad& f, float value, unsigned samples, unsigned block = blockSize)
{
    std::vector<float> out(samples, value);
    // The last block is cut to what remains: 1000 samples in blocks of 256 end with one of 232.
    for (unsigned pos = 0; pos < samples; pos += block)
        f.process(out.data() + pos, std::min(block, samples - pos));
    return out;
}

// Straightforward double-precision cascade of normalised sections (b0 b1 b2 a1 a2).
std::vector<double> reference(const double* c, unsigned sections, const std::vector<float>& x)
{
    std::vector<double> y(x.begin(), x.end());
    for (unsigned s = 0; s < sections; ++s)
    {
        // Each section overwrites y, so the next one filters its output. The state starts at zero,
        // and z1 must be updated before z2 because it needs the old z2.
        const double* k = c + 5 * s;
        double z1 = 0, z2 = 0;
        for (double& v : y)
        {
            const double out = k[0] * v + z1;
            z1 = k[1] * v - k[3] * out + z2;
            z2 = k[2] * v - k[4] * out;
            v = out;
        }
    }
    return y;
}

std::vector<float> noise(unsigned n)
{
    std::vector<float> x(n);
    unsigned seed = 12345;
    for (float& v : x)
    {
        // The product wraps modulo 2^32, which is well defined for unsigned. The upper 24 bits
        // divided by 2^23 give 0 up to just under 2, hence values from -1 to just under 1, and the
        // fixed seed repeats the same sequence in every call.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

TEST(QRVBiquad, PassesAudioUnchangedUntilDesigned)
{
    for (bool crossfade : {false, true})
    {
        QRVBiquadM m(config(), 2, crossfade);
        const auto x = noise(1000);
        auto y = x;
        for (unsigned pos = 0; pos < 1000; pos += 100)
            m.filters[0]->process(y.data() + pos, 100);
        EXPECT_EQ(x, y) << "crossfade " << crossfade;
    }
}

TEST(QRVBiquad, FirstDesignIsHeardAtOnceAndMatchesTheCascade)
{
    for (bool crossfade : {false, true})
    {
        QRVBiquadM m(config(2), 4, crossfade);
        m.design(LowPass, false, 1500.0, 0.0, 0.7, 3.0);
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            QRVBiquad& f = *m.filters[ch];
            // Order 3 takes two of the four available sections, so this also covers a cascade that
            // is not full.
            ASSERT_EQ(2u, f.pendingCount);
            const auto x = noise(2000);
            // The reference uses the filter's own coefficients, so this checks the filtering and
            // not the design formulas.
            const auto expected = reference(f.pendingCoefficients.data(), 2, x);
            auto y = x;
            for (unsigned pos = 0; pos < 2000; pos += 200)
                f.process(y.data() + pos, 200);
            for (unsigned i = 0; i < 2000; ++i)
                ASSERT_NEAR(expected[i], y[i], 1e-5) << "crossfade " << crossfade << " channel " << ch << " i " << i;
        }
    }
}

TEST(QRVBiquad, ChangeCrossfadesOver150ms)
{
    QRVBiquadM m(config(), 1, true);
    QRVBiquad& f = *m.filters[0];
    m.design(Gain, false, 1000, 0.0, 1, 1);
    // The unity gain has to be taken up first; otherwise the next design would itself be the first
    // one and be heard without a fade.
    runConstant(f, 1.0f, blockSize);
    m.design(Gain, false, 1000, -20.0, 1, 1);
    const auto y = runConstant(f, 1.0f, 2 * fadeSamples);

    EXPECT_GT(y[0], 0.99f);
    // -20 dB is a gain of 0.1, so halfway from 1 the output is (1 + 0.1) / 2 = 0.55.
    EXPECT_NEAR(0.55f, y[fadeSamples / 2 - 1], 0.01f); // the middle of the ease
    EXPECT_GT(y[fadeSamples - 200], 0.1f);
    EXPECT_FLOAT_EQ(0.1f, y[fadeSamples - 1]);
    EXPECT_FLOAT_EQ(0.1f, y.back());
    // A straight fade would move 0.9 / 7200 = 0.000125 per sample. The bound is 2.25 times that,
    // about 0.00028, which leaves room for the steeper middle of the ease but not for a click.
    for (unsigned i = 1; i < y.size(); ++i)
        ASSERT_LE(std::fabs(y[i] - y[i - 1]), 1.5f * 0.9f / fadeSamples * 1.5f) << i;
}

TEST(QRVBiquad, ChangeDuringCrossfadeWaitsForItToFinish)
{
    QRVBiquadM m(config(), 1, true);
    QRVBiquad& f = *m.filters[0];
    m.design(Gain, false, 1000, 0.0, 1, 1);
    runConstant(f, 1.0f, blockSize);
    m.design(Gain, false, 1000, -20.0, 1, 1);
    // 2048 samples end well inside the 7200-sample fade, so the next design arrives while it is
    // running.
    auto y = runConstant(f, 1.0f, 2048);
    m.design(Gain, false, 1000, 6.0, 1, 1);
    const auto rest = runConstant(f, 1.0f, 3 * fadeSamples);
    y.insert(y.end(), rest.begin(), rest.end());

    // The first fade runs to its end before the second one starts.
    float lowest = 1.0f;
    unsigned lowestAt = 0;
    // The strict comparison keeps the first position of the minimum. Had the second fade cut in
    // early, the output would have turned upwards before reaching 0.1.
    for (unsigned i = 0; i < y.size(); ++i)
        if (y[i] < lowest)
            lowest = y[i], lowestAt = i;
    EXPECT_FLOAT_EQ(0.1f, lowest);
    EXPECT_GE(lowestAt, fadeSamples - 16);
    // 6 dB is a gain of 10^0.3 = 1.9953; the run is long enough for both fades to finish.
    EXPECT_NEAR(1.9953f, y.back(), 1e-3f);
    for (unsigned i = 1; i < y.size(); ++i)
        ASSERT_LE(std::fabs(y[i] - y[i - 1]), 0.001f) << i;
}

TEST(QRVBiquad, AfterResetTheNextDesignIsHeardAtOnce)
{
    QRVBiquadM m(config(2), 1, true);
    m.design(Gain, false, 1000, 0.0, 1, 1);
    for (auto& f : m.filters)
        runConstant(*f, 1.0f, 4 * blockSize);
    m.reset();
    m.design(Gain, false, 1000, -6.0, 1, 1);
    for (auto& f : m.filters)
    {
        const auto y = runConstant(*f, 1.0f, blockSize);
        // -6 dB is 10^-0.3 = 0.50119. It must be there in the very first sample, with no fade from
        // the earlier unity gain.
        EXPECT_FLOAT_EQ(0.5011872f, y[0]);
        EXPECT_FLOAT_EQ(0.5011872f, y.back());
    }
}

TEST(QRVBiquad, WithoutCrossfadeAChangeRestartsTheFilterState)
{
    QRVBiquadM m(config(), 2, false);
    QRVBiquad& f = *m.filters[0];
    m.design(LowPass2, false, 500, 0, 0.7, 2);
    // Leaves low-pass state behind. The reference below starts from zero, so any remainder of it
    // after the change would show as a difference.
    runConstant(f, 1.0f, 1000, 100);
    m.design(HighPass2, false, 500, 0, 0.7, 2);
    const auto x = noise(600);
    auto y = x;
    f.process(y.data(), 300);
    // The second call must carry on from the first one's state: the restart belongs to the change,
    // not to each block.
    f.process(y.data() + 300, 300);
    const auto expected = reference(f.pendingCoefficients.data(), 1, x);
    for (unsigned i = 0; i < 600; ++i)
        ASSERT_NEAR(expected[i], y[i], 1e-5) << i;
}

TEST(QRVBiquad, DesignLargerThanTheCascadeChangesNothing)
{
    QRVBiquadM m(config(), 2, false);
    m.design(Gain, false, 1000, -6.0, 1, 1);
    // Order 6 needs three sections and the bank has two, so the earlier gain must stay pending and
    // audible.
    m.design(LowPass, false, 1000, 0.0, 0.7, 6.0);
    EXPECT_EQ(1u, m.filters[0]->pendingCount);
    const auto y = runConstant(*m.filters[0], 1.0f, 256);
    EXPECT_FLOAT_EQ(0.5011872f, y.back());
}

// The channels filtered two at a time give what each channel's cascade gives alone, through designs taken at once,
// crossfades, changes of section count and a reset, in blocks of changing length.
TEST(QRVBiquad, ChannelsInPairsEqualChannelsAlone)
{
    // One round's block length and the design it may bring; None stands for a round without a
    // design.
    struct Step
    {
        unsigned block;
        QRVFilterType type;
        double frequency, order;
    };
    const Step steps[] = {{256, LowPass, 2900.0, 3.0}, {64, None, 0.0, 1.0},       {37, HighPass, 100.0, 1.0},
                          {256, None, 0.0, 1.0},       {1, LowPass, 6000.0, 4.0},  {200, None, 0.0, 1.0},
                          {256, HighPass, 977.0, 2.0}, {256, None, 0.0, 1.0}};
    for (const bool crossfade : {true, false})
    {
        // Three channels make one pair and leave one over, so both ways of filtering are
        // exercised.
        QRVBiquadM paired(config(3), 2, crossfade), alone(config(3), 2, crossfade);
        const std::vector<float> input = noise(3 * blockSize);
        std::vector<std::vector<float>> x(3), y(3);
        unsigned position = 0;
        for (unsigned round = 0; round < 40; ++round)
        {
            const Step& step = steps[round % std::size(steps)];
            // Both conditions meet in every sixth round. Round 6 brings the second-order high-pass
            // and round 12 the fourth-order low-pass, so the section count moves between one and
            // two.
            if (step.type != None && round % 3 == 0)
                for (QRVBiquadM* m : {&paired, &alone})
                    m->design(step.type, false, step.frequency, 0.0, 0.0, step.order);
            // With crossfading on, this interrupts a fade: the design of round 6 starts one, and
            // rounds 6 to 24 supply only 3420 of its 7200 samples.
            if (round == 25)
                for (QRVBiquadM* m : {&paired, &alone})
                    for (auto& f : m->filters)
                        f->reset();
            float* channels[3];
            for (unsigned c = 0; c < 3; ++c)
            {
                x[c].assign(input.begin() + c * blockSize, input.begin() + c * blockSize + step.block);
                // The level changes from block to block: after the first 256 samples, 256 % 7 = 4
                // gives a factor of 1.4.
                for (float& v : x[c])
                    v *= 1.0f + 0.1f * static_cast<float>(position % 7);
                y[c] = x[c];
                channels[c] = x[c].data();
            }
            paired.process(channels, 3, step.block);
            for (unsigned c = 0; c < 3; ++c)
                alone.filters[c]->process(y[c].data(), step.block);
            // Comparing bytes leaves no room for a different rounding or even a differently signed
            // zero.
            for (unsigned c = 0; c < 3; ++c)
                ASSERT_EQ(0, std::memcmp(x[c].data(), y[c].data(), step.block * sizeof(float)))
                    << "crossfade " << crossfade << ", round " << round << ", channel " << c;
            position += step.block;
        }
    }
}

// Two stereo cascades in one vector give what each gives on its own, through designs taken at once or crossfaded,
// changes of section count (the vector steps aside while a crossfade runs or the counts do not fit) and blocks of
// changing length.
TEST(QRVBiquad, TwoStereoCascadesInStepEqualThemAlone)
{
    QRVBiquadM highA(config(2), 2, true), highB(config(2), 2, true), splitA(config(2), 1, false),
        splitB(config(2), 1, false);
    const std::vector<float> input = noise(4 * blockSize);
    const unsigned blocks[] = {256, 31, 256, 1, 200, 256};
    for (unsigned round = 0; round < 60; ++round)
    {
        // The high cascades get a first-order design in rounds 0 and 33 and a third-order one in
        // rounds 11, 22, 44 and 55, so they switch between one and two sections, while the split
        // cascades stay at one.
        if (round % 11 == 0)
            for (QRVBiquadM* m : {&highA, &highB})
                m->design(round % 22 == 0 ? LowPass : HighPass, false, 2900.0 + 100.0 * round, 0.0, 0.0,
                          round % 33 == 0 ? 1.0 : 3.0);
        if (round % 17 == 0)
            for (QRVBiquadM* m : {&splitA, &splitB})
                m->design(LowPass, false, 977.0 + 10.0 * round, 0.0, 0.0, 1.0);
        const unsigned n = blocks[round % std::size(blocks)];
        std::vector<std::vector<float>> x(4), y(4);
        for (unsigned c = 0; c < 4; ++c)
        {
            x[c].assign(input.begin() + c * blockSize, input.begin() + c * blockSize + n);
            y[c] = x[c];
        }
        float* high[2] = {x[0].data(), x[1].data()};
        float* split[2] = {x[2].data(), x[3].data()};
        QRVBiquadM::processTwo(highA, high, splitA, split, n);
        for (unsigned c = 0; c < 2; ++c)
        {
            highB.filters[c]->process(y[c].data(), n);
            splitB.filters[c]->process(y[2 + c].data(), n);
        }
        for (unsigned c = 0; c < 4; ++c)
            ASSERT_EQ(0, std::memcmp(x[c].data(), y[c].data(), n * sizeof(float))) << "round " << round << ", channel " << c;
    }
}
} // namespace qrv_biquad_test
} // namespace
