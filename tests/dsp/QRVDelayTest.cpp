/*
 * Feeds a delay line and its mirrored ring buffer with counted samples, so that a wrong position
 * shows up as a wrong value. The delay tests write a block and then read it back at a fixed
 * distance; the buffer test compares the two copies after writes that wrap.
 */
#include "dsp/QRVDelay.h"

#include <gtest/gtest.h>

TEST(QRVDelay, FreshLineDelaysByItsLength)
{
    constexpr unsigned block = 16, delay = 10;
    QRVDelay<float> line;
    line.prepare(1, block, delay);
    QRVArray<float> in(block, true), out(block, true);
    float next = 1.0f;
    for (unsigned b = 0; b < 20; ++b)
    {
        const unsigned n = (b % 3 == 0) ? block : 7; // partial blocks too
        for (unsigned k = 0; k < n; ++k)
            in[k] = next++;
        // The delay of 10 is shorter than a block of 16, so the write must come first: frame 10 of
        // the first block already reads frame 0 of that block, the value 1, while frames 0 to 9
        // are silent.
        line.writeMono(in, n);
        line.readMono(delay, out, n);
        const float first = next - static_cast<float>(n);
        for (unsigned k = 0; k < n; ++k)
        {
            const float expected = first + static_cast<float>(k) - static_cast<float>(delay);
            EXPECT_EQ(out[k], expected < 1.0f ? 0.0f : expected) << "block " << b << " frame " << k;
        }
    }
}

TEST(QRVDelay, FillAndClear)
{
    QRVDelay<float> line;
    line.prepare(1, 8, 12);
    line.fill(1.0f);
    QRVArray<float> in(8, true), out(8, true);
    line.writeMono(in, 8);
    line.readMono(12, out, 8);
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ(out[k], 1.0f);
    // Without the clear, frames 0 to 3 of the next read would still return 1 from the fill, as
    // they reach back past the 8 frames written since.
    line.clear();
    in.fill(3.0f);
    line.writeMono(in, 8);
    line.readMono(12, out, 8);
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ(out[k], 0.0f);
}

TEST(QRVMirrorRingBuffer, WrappingWriteKeepsMirror)
{
    QRVMirrorRingBuffer ring(2, 10, true);
    float data[2][7];
    // Steps of 7 in a ring of 10 begin at 0, 7, 4, 1, 8, 5, 2, 9 and 6, so the write is split at
    // many different places.
    for (unsigned round = 0; round < 9; ++round)
    {
        for (unsigned k = 0; k < 7; ++k)
        {
            data[0][k] = static_cast<float>(round * 7 + k);
            data[1][k] = -data[0][k];
        }
        const float* sources[2] = {data[0], data[1]};
        EXPECT_TRUE(ring.write(sources, 0, 7));
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned p = 0; p < 10; ++p)
                ASSERT_EQ(ring.channels[c][p], ring.channels[c][p + 10]) << "round " << round << " pos " << p;
    }
    const float* sources[2] = {data[0], data[1]};
    // A write longer than the ring is refused as a whole.
    EXPECT_FALSE(ring.write(sources, 0, 11));
}
