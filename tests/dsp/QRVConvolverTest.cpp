/*
 * Checks a direct and a partitioned FIR convolver against a plain double-precision convolution,
 * for many ways of cutting the signal into blocks. Outputs are compared at the same index as the
 * reference, so neither engine may add latency. A shared driver feeds the audio in place through a
 * callable, which lets the same block patterns serve both engines. Further tests cover partitions
 * skipped for being too quiet, clearing, the identity setting and the trimming of a kernel's tail.
 */
#include "dsp/QRVDirectConvolver.h"
#include "dsp/QRVPartitionedConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace
{
namespace qrv_convolver_test
{
struct Noise
{
    unsigned seed;
    float next()
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
};

QRVFIRKernel decayingKernel(unsigned length, unsigned seed)
{
    QRVFIRKernel k(length);
    Noise noise{seed};
    // The envelope falls from 1 to about e^-3 = 0.05, so even the last taps stay large enough for
    // an error in them to exceed the tolerance.
    for (unsigned i = 0; i < length; ++i)
        k.taps[i] = noise.next() * std::exp(-3.0f * static_cast<float>(i) / static_cast<float>(length));
    k.identity = false;
    return k;
}

// Double-precision convolution of the whole signal, the reference both convolvers must match.
std::vector<double> convolve(const QRVFIRKernel& k, const std::vector<float>& x)
{
    std::vector<double> y(x.size(), 0.0);
    // Input before the first sample counts as zero, as in an engine with an empty history.
    for (std::size_t i = 0; i < x.size(); ++i)
        for (unsigned j = 0; j < k.length && j <= i; ++j)
            y[i] += static_cast<double>(k.taps[j]) * x[i - j];
    return y;
}

// Float rounding of a sum of L products of inputs within ±1: a few ulps of the sum of |taps|.
float tolerance(const QRVFIRKernel& k)
{
    float sum = 0.0f;
    for (unsigned i = 0; i < k.length; ++i)
        sum += std::fabs(k.taps[i]);
    return 4e-6f * sum;
}

// Runs x through process in place and returns channel 0. The other channels carry x times -0.5;
// since convolution is linear, their outputs must be -0.5 times channel 0, and a mix-up of channel
// histories breaks that.
template <typename Engine>
std::vector<float> runInBlocks(Engine&& process, unsigned channels, const std::vector<float>& x,
                               const std::vector<unsigned>& blocks)
{
    std::vector<std::vector<float>> data(channels, x);
    for (unsigned c = 1; c < channels; ++c)
        for (float& v : data[c])
            v = -0.5f * v;
    std::vector<float*> pointers(channels);
    std::size_t pos = 0;
    for (unsigned b = 0; pos < x.size(); ++b)
    {
        // The pattern repeats until the signal ends, and the last block is cut to fit. With 6000
        // samples the mixed pattern has used 5811 before its 255 block, which becomes 189.
        const unsigned n = static_cast<unsigned>(std::min<std::size_t>(blocks[b % blocks.size()], x.size() - pos));
        for (unsigned c = 0; c < channels; ++c)
            pointers[c] = data[c].data() + pos;
        process(pointers.data(), n);
        pos += n;
    }
    // Every channel is checked against its own scaled input.
    for (unsigned c = 1; c < channels; ++c)
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(-0.5f * data[0][i], data[c][i], 1e-6f) << "channel " << c << " sample " << i;
    return data[0];
}

// 127, 128 and 129 lie around the partition length of 128, and the mixed pattern shifts the block
// starts against the partition boundaries.
const std::vector<std::vector<unsigned>> blockPatterns = {
    {1}, {7}, {64}, {128}, {129}, {256}, {1000}, {4096}, {1, 7, 64, 128, 129, 256, 1000, 4096, 3, 127, 255},
};

std::string describe(const std::vector<unsigned>& blocks)
{
    std::string s;
    for (unsigned b : blocks)
        s += std::to_string(b) + " ";
    return s;
}

TEST(QRVPartitionedConvolver, EqualsDirectConvolutionForEveryBlockPattern)
{
    const unsigned samples = 12000;
    std::vector<float> x(samples);
    Noise noise{7};
    for (float& v : x)
        v = noise.next();

    // 300 and 1000 are not multiples of 128, so their last partition is only partly filled.
    for (unsigned taps : {128u, 256u, 300u, 512u, 1000u})
    {
        const QRVFIRKernel kernel = decayingKernel(taps, taps);
        const auto expected = convolve(kernel, x);
        const float tol = tolerance(kernel);
        for (unsigned channels : {1u, 2u, 3u})
            for (const auto& blocks : blockPatterns)
            {
                QRVPartitionedConvolver engine(channels, taps);
                // The threshold is set far below the level of these taps, so no partition drops
                // out and the full kernel remains the right reference.
                engine.load(kernel, -200.0f);
                const auto y = runInBlocks([&](float* const* ch, unsigned n) { engine.process(ch, n); }, channels,
                                           x, blocks);
                for (unsigned i = 0; i < samples; ++i)
                    ASSERT_NEAR(expected[i], y[i], tol)
                        << taps << " taps, " << channels << " channels, blocks " << describe(blocks) << "sample "
                        << i;
            }
    }
}

TEST(QRVDirectConvolver, EqualsConvolutionForEveryBlockPattern)
{
    const unsigned samples = 6000;
    std::vector<float> x(samples);
    Noise noise{11};
    for (float& v : x)
        v = noise.next();
    // A single tap reduces the convolution to a plain gain.
    for (unsigned taps : {1u, 128u, 256u})
    {
        const QRVFIRKernel kernel = decayingKernel(taps, 3 * taps);
        const auto expected = convolve(kernel, x);
        for (const auto& blocks : blockPatterns)
        {
            // Some patterns bring blocks of 1000 and 4096 samples, longer than the 512 given here,
            // and must still match.
            QRVDirectConvolver stage(2, 512, taps);
            stage.setKernel(kernel);
            const auto y = runInBlocks(
                [&](float* const* ch, unsigned n) {
                    stage.process(0, ch[0], n);
                    stage.process(1, ch[1], n);
                },
                2, x, blocks);
            for (unsigned i = 0; i < samples; ++i)
                ASSERT_NEAR(expected[i], y[i], tolerance(kernel)) << taps << " taps, blocks " << describe(blocks)
                                                                   << "sample " << i;
        }
    }
}

TEST(QRVPartitionedConvolver, PartitionsBelowTheThresholdContributeNothing)
{
    QRVFIRKernel kernel = decayingKernel(640, 5);
    // Partition 3 (taps 384 .. 511) far below the threshold, partition 4 silent.
    for (unsigned i = 384; i < 512; ++i)
        kernel.taps[i] *= 1e-9f;
    for (unsigned i = 512; i < 640; ++i)
        kernel.taps[i] = 0.0f;
    QRVPartitionedConvolver engine(1, 640);
    engine.load(kernel, -144.4944f);
    // 640 taps make five partitions, but only numbers 2 to 4 have a flag. Index 0 therefore stands
    // for taps 256 to 383, and indices 1 and 2 for the quiet and the silent partition.
    ASSERT_EQ(3u, engine.partitionActive.size());
    EXPECT_EQ(1, engine.partitionActive[0]);
    EXPECT_EQ(0, engine.partitionActive[1]);
    EXPECT_EQ(0, engine.partitionActive[2]);

    // The reference leaves out the quiet taps altogether, although the engine was given them.
    QRVFIRKernel heard = kernel;
    for (unsigned i = 384; i < 640; ++i)
        heard.taps[i] = 0.0f;
    std::vector<float> x(3000);
    Noise noise{3};
    for (float& v : x)
        v = noise.next();
    const auto expected = convolve(heard, x);
    const auto y = runInBlocks([&](float* const* ch, unsigned n) { engine.process(ch, n); }, 1, x, {100, 37});
    for (unsigned i = 0; i < x.size(); ++i)
        ASSERT_NEAR(expected[i], y[i], tolerance(heard)) << i;
}

TEST(QRVPartitionedConvolver, IdentityAndClear)
{
    QRVPartitionedConvolver engine(1, 512);
    engine.load(decayingKernel(512, 9), -144.4944f);
    // 700 samples are more than the 512 taps, so the whole history is filled before it is cleared.
    std::vector<float> x(700, 1.0f);
    float* p = x.data();
    engine.process(&p, 700);

    // Must drop the history but keep the kernel: the impulse that follows has to return the loaded
    // taps with nothing of the ones mixed in.
    engine.clear();
    std::vector<float> impulse(600, 0.0f);
    impulse[0] = 1.0f;
    p = impulse.data();
    engine.process(&p, 600);
    // The same length and seed rebuild exactly the taps that were loaded.
    const QRVFIRKernel k = decayingKernel(512, 9);
    for (unsigned i = 0; i < 512; ++i)
        ASSERT_NEAR(k.taps[i], impulse[i], 1e-6f) << "after clear, tap " << i;
    for (unsigned i = 512; i < 600; ++i)
        ASSERT_NEAR(0.0f, impulse[i], 1e-6f) << i;

    engine.setIdentity();
    std::vector<float> y(300, 0.25f);
    p = y.data();
    engine.process(&p, 300);
    // Exact equality, since with the identity set the samples must pass without any rounding.
    for (float v : y)
        ASSERT_EQ(0.25f, v);
}

TEST(QRVFIRKernel, TrimmingDropsOnlyAQuietTail)
{
    // A tolerance of 0 drops the two zero taps. At 0.0015 the tap of size 0.0005 goes as well, but
    // adding the 0.001 before it brings the dropped sum, in floats, just above the limit, so three
    // stay. At 0.01 both go, and even at 100 one tap is kept.
    const struct
    {
        bool enabled;
        double tolerance;
        unsigned effective;
    } cases[] = {{false, 1.0, 6}, {true, 0.0, 4}, {true, 0.0015, 3}, {true, 0.01, 2}, {true, 100.0, 1}};
    for (const auto& c : cases)
    {
        QRVFIRKernel k(6);
        const float taps[6] = {1.0f, -0.5f, 0.001f, -0.0005f, 0.0f, 0.0f};
        std::copy(taps, taps + 6, k.taps.data());
        k.trimEnabled = c.enabled;
        k.tailTolerance = c.tolerance;
        // Has to follow the changes to the taps and both settings, and come before setKernel,
        // which takes the kept length from the kernel.
        k.updateEffectiveLength();
        EXPECT_EQ(c.effective, k.effectiveLength) << c.tolerance;
        EXPECT_EQ(6u, k.effectiveLength + k.trimmedCount) << c.tolerance;

        // The direct stage convolves with the kept taps only.
        QRVDirectConvolver stage(1, 8, 6);
        stage.setKernel(k);
        float x[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        stage.process(0, x, 8);
        // An impulse returns the taps themselves, so the comparison can be exact; a trimmed tap
        // must show as zero.
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_EQ(i < c.effective ? taps[i] : 0.0f, x[i]) << c.tolerance << " sample " << i;
    }
}
} // namespace qrv_convolver_test
} // namespace
