#include "vector/vQRV_conv.h"
#include "vector/vQRV_simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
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
} // namespace
