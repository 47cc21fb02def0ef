/*
 * Writes known signals into a delay line one block at a time and compares what comes back with
 * values worked out by arithmetic. The line is prepared and cleared before its first write, and a
 * block is read only after it has been written. Several tests share a driver whose input is a
 * running count, so an output value tells directly how far back it was taken from.
 */
#include "dsp/QRVInterpolatedDelay.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace qrv_interpolated_delay_test
{
// Feeds the running sample index (plus 1, so silence stays distinguishable) through the line, one block at a
// time, and reads every block back with a per-sample delay and with the whole-sample read.
struct Driver
{
    QRVInterpolatedDelay<float> line;
    QRVAudioBuffer in {1};
    std::vector<float> varying, whole, delays;
    unsigned next = 0;

    Driver(unsigned block, unsigned maxDelay) : varying(block), whole(block), delays(block)
    {
        line.prepareInterpolated(1, block, maxDelay);
        line.clear();
        in.allocate(block);
    }

    // n must not exceed the block size given to the constructor, because the arrays hold just that
    // many values.
    void step(unsigned n, float delay)
    {
        for (unsigned k = 0; k < n; ++k)
            in[0][k] = static_cast<float>(++next);
        line.write(in, n);
        std::fill(delays.begin(), delays.begin() + n, delay);
        line.readVarying(line.window(0), delays.data(), varying.data(), n, static_cast<float>(line.windowLength()));
        // The cast drops the fraction, so a delay of 17.75 is read here as 17. That is why the
        // checks compare this result with floor(d).
        line.readWindow(line.window(0), line.windowLength(), static_cast<unsigned>(delay), whole.data(), n);
    }

    // The input value d samples before block sample k of the last block (0 before the first write).
    float past(unsigned n, unsigned k, float d) const
    {
        // step has already moved next to the end of the block, so n is taken off again. After two
        // blocks of 16, next is 32 and sample 0 holds 32 - 16 + 0 + 1 = 17; a delay of 3 then
        // gives 14.
        const float v = static_cast<float>(next - n + k + 1) - d;
        return v < 1.0f ? 0.0f : v;
    }
};

TEST(QRVInterpolatedDelay, FractionalDelaysInterpolateBetweenNeighbours)
{
    for (float d : {0.0f, 0.5f, 0.25f, 3.0f, 17.75f, 100.0f})
    {
        Driver drv(16, 128);
        for (unsigned b = 0; b < 30; ++b)
        {
            // Every fourth block is short, so four blocks advance the line by 53 samples and later
            // writes do not stay aligned to 16.
            const unsigned n = b % 4 == 3 ? 5 : 16;
            drv.step(n, d);
            for (unsigned k = 0; k < n; ++k)
            {
                // For 17.75 the neighbours lie 18 and 17 samples back and frac is 0.25: three
                // quarters of the older one plus a quarter of the newer. For a whole delay both
                // are the same sample and frac is 0.
                const float lo = drv.past(n, k, std::ceil(d)), hi = drv.past(n, k, std::floor(d));
                const float frac = std::ceil(d) - d;
                EXPECT_FLOAT_EQ(drv.varying[k], lo + frac * (hi - lo)) << "delay " << d << " block " << b << " k " << k;
                EXPECT_EQ(drv.whole[k], drv.past(n, k, std::floor(d))) << "delay " << d << " block " << b;
            }
        }
    }
}

TEST(QRVInterpolatedDelay, HalfSampleIsTheMeanOfEachSampleAndItsPredecessor)
{
    QRVInterpolatedDelay<float> line;
    line.prepareInterpolated(2, 8, 16);
    line.clear();
    QRVAudioBuffer in(2);
    in.allocate(8);
    const float x[8] = {1.0f, -3.0f, 0.5f, 8.0f, 2.0f, 2.0f, -1.0f, 4.0f};
    for (unsigned k = 0; k < 8; ++k)
        in[0][k] = x[k], in[1][k] = -x[k];
    line.write(in, 8);
    const std::vector<float> half(8, 0.5f);
    float out[8];
    for (unsigned c = 0; c < 2; ++c)
    {
        line.readVarying(line.window(c), half.data(), out, 8, static_cast<float>(line.windowLength()));
        const float sign = c == 0 ? 1.0f : -1.0f;
        // For k = 1 this is 0.5 * (-3 + 1) = -1. The inputs are exact binary fractions, so exact
        // comparison holds.
        for (unsigned k = 0; k < 8; ++k)
            EXPECT_EQ(out[k], sign * 0.5f * (x[k] + (k > 0 ? x[k - 1] : 0.0f))) << "channel " << c << " k " << k;
    }
}

TEST(QRVInterpolatedDelay, ClearGivesSilenceForTheWholeDelay)
{
    Driver drv(32, 200);
    for (unsigned b = 0; b < 10; ++b)
        drv.step(32, 150.0f);
    drv.line.clear();
    // Restarting the count makes past() expect zeros for the first 150 samples, so anything left
    // from the 320 samples written earlier would show. The first nonzero value, 1, is due in block
    // 4 at k = 22.
    drv.next = 0;
    for (unsigned b = 0; b < 8; ++b)
    {
        drv.step(32, 150.0f);
        for (unsigned k = 0; k < 32; ++k)
        {
            EXPECT_EQ(drv.varying[k], drv.past(32, k, 150.0f)) << "block " << b << " k " << k;
            EXPECT_EQ(drv.whole[k], drv.past(32, k, 150.0f)) << "block " << b << " k " << k;
        }
    }
}

TEST(QRVInterpolatedDelay, GlidingDelayStaysContinuous)
{
    Driver drv(64, 400);
    float d = 300.0f;
    float previous = 0.0f;
    bool first = true;
    for (unsigned b = 0; b < 40; ++b)
    {
        QRVAudioBuffer& in = drv.in;
        for (unsigned k = 0; k < 64; ++k)
        {
            // The sine starts at zero, so the move from silence into the signal makes no step of
            // its own.
            in[0][k] = std::sin(0.01f * static_cast<float>(drv.next++));
            drv.delays[k] = d;
            // The delay reaches 0 after 600 samples, in block 9, and stays there for the remaining
            // blocks.
            d = std::max(0.0f, d - 0.5f);
        }
        drv.line.write(in, 64);
        drv.line.readVarying(drv.line.window(0), drv.delays.data(), drv.varying.data(), 64,
                             static_cast<float>(drv.line.windowLength()));
        for (unsigned k = 0; k < 64; ++k)
        {
            // At most 1.5 input steps of 0.01 per output sample.
            if (!first)
            {
                EXPECT_LT(std::fabs(drv.varying[k] - previous), 0.016f) << "block " << b << " k " << k;
            }
            previous = drv.varying[k];
            first = false;
        }
    }
}

TEST(QRVInterpolatedDelay, LongestPreDelayFitsWithAFullBlock)
{
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        const unsigned block = 512;
        const unsigned maxDelay = static_cast<unsigned>(std::ceil(2.05 * rate));
        Driver drv(block, maxDelay);
        const float d = static_cast<float>(2.05 * rate);
        // Writing three blocks more than the longest delay puts the whole last block past the
        // initial silence.
        for (unsigned b = 0; b * block < maxDelay + 3 * block; ++b)
            drv.step(block, d);
        for (unsigned k = 0; k < block; ++k)
        {
            ASSERT_FLOAT_EQ(drv.varying[k], drv.past(block, k, d)) << rate << " Hz, k " << k;
            ASSERT_EQ(drv.whole[k], drv.past(block, k, std::floor(d))) << rate << " Hz, k " << k;
        }
    }
}

TEST(QRVInterpolatedDelay, BlocksAllocateNothing)
{
    Driver drv(64, 1000);
    const long before = allocationCount();
    // Lengths fall from 64 to 15 while delays rise from 0 to 514.5, within the prepared 1000.
    for (unsigned b = 0; b < 50; ++b)
        drv.step(64 - b, 10.5f * static_cast<float>(b));
    drv.line.clear();
    EXPECT_EQ(allocationCount(), before);
}
} // namespace qrv_interpolated_delay_test
} // namespace
