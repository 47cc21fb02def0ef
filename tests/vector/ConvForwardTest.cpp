#include "vector/vQRV_biquad.h"
#include "vector/vQRV_conv.h"
#include "vector/vQRV_simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
namespace conv_forward_test
{
class ConvForward : public ::testing::Test
{
protected:
    void TearDown() override { vQRV_wrapperReset(); }
};

// Every kernel class the processor runs: the correlation computed across outputs gives, to the bit, what the
// class's own vConv gives, for output counts around the groups of eight, sixteen, 32 and 64 and tap counts around the
// chunks of eight (none, the chunked form alone, chunks and a remainder, a remainder alone), with large, tiny and
// cancelling values in the signal.
TEST_F(ConvForward, EqualsTheKernelsConvolution)
{
    struct Kind
    {
        const char* name;
        int level;
        bool fma;
    };
    const Kind kinds[] = {{"QRVSSE41", 5, false},  {"QRVAVX", 7, false},      {"QRVAVXFMA", 7, true},
                          {"QRVAVX2FMA", 8, true}, {"QRVAVX512F", 9, true}};
    const unsigned outputs[] = {1, 7, 8, 15, 16, 17, 24, 32, 37, 48, 96, 256, 300};
    const unsigned tapCounts[] = {0, 1, 5, 8, 9, 16, 23, 128, 131};
    std::vector<float> x(300 + 131), filter(131);
    unsigned seed = 3;
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int>(seed >> 9) - (1 << 22)) / 4194304.0f;
    }
    x[40] = 3.0e20f;
    x[41] = -3.0e20f;
    x[90] = 1.0e-30f;
    for (unsigned j = 0; j < filter.size(); ++j)
        filter[j] = std::sin(0.3f * static_cast<float>(j) + 0.1f) / static_cast<float>(j + 1);
    for (const Kind& kind : kinds)
    {
        if (!vQRV_vSSETestInit(kind.level, kind.fma))
            continue;
        SCOPED_TRACE(kind.name);
        for (const unsigned n : outputs)
            for (const unsigned taps : tapCounts)
            {
                std::vector<float> expected(n, -1.0f), got(n, -2.0f);
                vQRV_simd->vConv(x.data(), 1, filter.data(), 1, expected.data(), 1, n, taps);
                vQRV_vConvForward(x.data(), filter.data(), got.data(), n, taps);
                EXPECT_EQ(0, std::memcmp(expected.data(), got.data(), n * sizeof(float)))
                    << n << " outputs, " << taps << " taps";
            }
    }
}
// The convolution of two signals with a biquad pair filtering beside it gives, to the bit, the two convolutions and
// then the pair (outputs and states), for every section count it takes, block lengths around its groups of 64
// and tap counts with and without chunks; a second block goes on from the states the first left.
TEST_F(ConvForward, PairThenBiquadsEqualsOneAfterTheOther)
{
    if (!vQRV_vSSETestInit(9, true))
        GTEST_SKIP() << "no AVX-512";
    ASSERT_TRUE(vQRV_convForwardPairThenBiquadPairRuns(2));
    EXPECT_FALSE(vQRV_convForwardPairThenBiquadPairRuns(0));
    EXPECT_FALSE(vQRV_convForwardPairThenBiquadPairRuns(5));
    const unsigned lengths[] = {1, 7, 32, 33, 63, 64, 65, 96, 128, 200, 256, 300};
    const unsigned tapCounts[] = {1, 5, 8, 128, 131};
    std::vector<float> x0(600 + 131), x1(600 + 131), filter(131);
    unsigned seed = 5;
    for (auto* x : {&x0, &x1})
        for (float& v : *x)
        {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<int>(seed >> 9) - (1 << 22)) / 4194304.0f;
        }
    x0[70] = 3.0e20f;
    x1[71] = 1.0e-30f;
    for (unsigned j = 0; j < filter.size(); ++j)
        filter[j] = std::sin(0.3f * static_cast<float>(j) + 0.1f) / static_cast<float>(j + 1);
    // Low-pass sections (b0, b1, b2, 1, a1, a2), a little different per channel.
    std::vector<float> c0, c1;
    for (unsigned s = 0; s < 4; ++s)
    {
        const float k = 0.01f * static_cast<float>(s);
        c0.insert(c0.end(), {0.06f + k, 0.12f, 0.06f + k, 1.0f, -1.3f + k, 0.55f});
        c1.insert(c1.end(), {0.05f, 0.1f + k, 0.05f, 1.0f, -1.2f, 0.45f + k});
    }
    for (unsigned sections = 1; sections <= 4; ++sections)
        for (const unsigned n : lengths)
            for (const unsigned taps : tapCounts)
            {
                std::vector<float> want0(n), want1(n), got0(n), got1(n);
                std::vector<float> wantD0(8), wantD1(8), gotD0(8), gotD1(8);
                for (unsigned block = 0; block < 2; ++block)
                {
                    const float* in0 = x0.data() + block * n;
                    const float* in1 = x1.data() + block * n;
                    vQRV_vConvForward(in0, filter.data(), want0.data(), n, taps);
                    vQRV_vConvForward(in1, filter.data(), want1.data(), n, taps);
                    vQRV_vBiquadProcessPair(want0.data(), want1.data(), n, c0.data(), wantD0.data(), c1.data(),
                                            wantD1.data(), sections);
                    vQRV_vConvForwardPairThenBiquadPair(in0, in1, filter.data(), got0.data(), got1.data(), n, taps,
                                                        c0.data(), gotD0.data(), c1.data(), gotD1.data(), sections);
                    const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
                        return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
                    };
                    EXPECT_TRUE(same(want0, got0) && same(want1, got1) && same(wantD0, gotD0) && same(wantD1, gotD1))
                        << sections << " sections, " << n << " samples, " << taps << " taps, block " << block;
                }
            }
}
} // namespace conv_forward_test
} // namespace
