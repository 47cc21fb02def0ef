/*
 * Checks how the multichannel float buffer lays out its storage, maps channels when copying
 * between different channel counts, and shares or duplicates memory on assignment. The values
 * written encode channel and frame, so a sample that lands in the wrong place shows up as a wrong
 * number. They are small whole numbers that floats hold exactly, which is why the comparisons
 * allow no tolerance. The last test passes such buffers through a delay line, writing a block
 * before reading it back with one delay for all channels and with one per channel.
 */
#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVDelay.h"
#include "vector/vQRV_KernelForwards.h"
#include "vector/vQRV_simd.h"

#include <gtest/gtest.h>

namespace
{
namespace qrv_audio_buffer_test
{
// Channel c, frame k holds 100 c + k + 1.
void fillPattern(QRVAudioBuffer& b, unsigned n, float offset = 0.0f)
{
    for (unsigned c = 0; c < b.numChannels; ++c)
        for (unsigned k = 0; k < n; ++k)
            b.channels[c][k] = offset + static_cast<float>(100 * c + k + 1);
}

struct KernelRestorer
{
    // Runs even when an ASSERT leaves the test early, so the kernel chosen there does not carry
    // over into other tests.
    ~KernelRestorer() { vQRV_wrapperReset(); }
};

TEST(QRVAudioBuffer, StrideFollowsTheKernelAlignment)
{
    KernelRestorer restore;
    ASSERT_TRUE(vQRV_vSSETestInit(7, false)); // 32-byte kernel
    QRVAudioBuffer b(2);
    b.allocate(3);
    // 32 bytes hold 8 floats, so 3 frames round up to a stride of 8 and two channels take 16
    // floats.
    EXPECT_EQ(b.stride, 8u);
    EXPECT_EQ(b.storage.size(), 16u);
    EXPECT_EQ(b.channels[1], b.storage.data() + 8);
    EXPECT_EQ(b.numSamples, 3u);
    for (float x : b.storage)
        EXPECT_EQ(x, 0.0f);
}

TEST(QRVAudioBuffer, ZeroFramesStillGetsOneFrame)
{
    QRVAudioBuffer b(2);
    ASSERT_NO_THROW(b.allocate(0));
    EXPECT_EQ(b.numSamples, 1u);
    ASSERT_GE(b.storage.size(), 2 * b.stride);
    EXPECT_TRUE(vQRV_isAligned(b.channels[1]));
    b.channels[1][0] = 1.0f; // writable
}

TEST(QRVAudioBuffer, CopyRule)
{
    struct Case
    {
        unsigned from, to;
        std::vector<int> sourceOfChannel; // -1: left unchanged
    };
    // A single source channel feeds both outputs, surplus source channels are dropped, and a
    // destination channel without a source keeps its content.
    const Case cases[] = {
        {2, 2, {0, 1}},
        {1, 2, {0, 0}},
        {3, 2, {0, 1}},
        {2, 3, {0, 1, -1}},
        {1, 1, {0}},
    };
    for (const auto& c : cases)
    {
        QRVAudioBuffer src(c.from), dst(c.to);
        src.allocate(5);
        dst.allocate(5);
        fillPattern(src, 5);
        fillPattern(dst, 5, 1000.0f);
        // Only 4 of the 5 frames are copied, so frame 4 must still hold the 1000-based pattern.
        dst.copyFrom(src, 4);
        for (unsigned ch = 0; ch < c.to; ++ch)
            for (unsigned k = 0; k < 5; ++k)
            {
                const int s = c.sourceOfChannel[ch];
                const float expected = (s < 0 || k == 4) ? 1000.0f + static_cast<float>(100 * ch + k + 1)
                                                         : static_cast<float>(100 * s + k + 1);
                ASSERT_EQ(dst.channels[ch][k], expected) << c.from << "->" << c.to << " ch " << ch << " k " << k;
            }
    }
}

TEST(QRVAudioBuffer, ViewsShareAndCopiesOwn)
{
    QRVAudioBuffer src(4);
    src.allocate(6);
    fillPattern(src, 6);

    QRVAudioBuffer view;
    view.initView(src, 2, 4);
    EXPECT_EQ(view.numChannels, 2u);
    EXPECT_EQ(view.numSamples, 0u);
    EXPECT_EQ(view.stride, src.stride);
    EXPECT_EQ(view.channels[0], src.channels[2]);
    EXPECT_EQ(view.channels[1], src.channels[3]);

    QRVAudioBuffer viewCopy;
    viewCopy = view;
    EXPECT_EQ(viewCopy.channels[1], src.channels[3]);

    QRVAudioBuffer deep;
    deep = src;
    ASSERT_EQ(deep.numChannels, 4u);
    for (unsigned c = 0; c < 4; ++c)
    {
        EXPECT_NE(deep.channels[c], src.channels[c]);
        // The channel pointers must be rebased onto the copy's own storage, not taken over from
        // the source.
        EXPECT_EQ(deep.channels[c], deep.storage.data() + c * deep.stride);
        EXPECT_EQ(deep.channels[c][5], src.channels[c][5]);
    }
}

TEST(QRVDelay, MultichannelReadsDelayEachChannel)
{
    constexpr unsigned block = 8, maxDelay = 12;
    QRVDelay<float> line;
    line.prepare(2, block, maxDelay);
    QRVAudioBuffer in(2), out(2), perChannel(2);
    in.allocate(block);
    out.allocate(block);
    perChannel.allocate(block);
    const std::vector<unsigned> delays = {3, 12};
    float next = 1.0f;
    for (unsigned b = 0; b < 10; ++b)
    {
        const unsigned n = (b % 2) ? block : 5;
        for (unsigned k = 0; k < n; ++k, ++next)
        {
            in.channels[0][k] = next;
            in.channels[1][k] = -next;
        }
        // The write has to come first: a delay of 3 already reaches frames of the current block
        // from frame 3 on.
        line.write(in, n);
        line.read(10, out, n);
        line.readPerChannel(delays, perChannel, n);
        // next has already moved past the block. In block 1 it is 14 and n is 8, so first is 6,
        // and frame 5 delayed by 10 gives 1; earlier frames give silence.
        const float first = next - static_cast<float>(n);
        for (unsigned k = 0; k < n; ++k)
        {
            const auto delayed = [&](unsigned d) {
                const float v = first + static_cast<float>(k) - static_cast<float>(d);
                return v < 1.0f ? 0.0f : v;
            };
            ASSERT_EQ(out.channels[0][k], delayed(10)) << "block " << b << " frame " << k;
            ASSERT_EQ(out.channels[1][k], -delayed(10)) << "block " << b << " frame " << k;
            ASSERT_EQ(perChannel.channels[0][k], delayed(3)) << "block " << b << " frame " << k;
            ASSERT_EQ(perChannel.channels[1][k], -delayed(12)) << "block " << b << " frame " << k;
        }
    }
}
} // namespace qrv_audio_buffer_test
} // namespace
