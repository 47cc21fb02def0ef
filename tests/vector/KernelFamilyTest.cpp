// The SSE4.1 kernel and the AVX-with-FMA kernel: the bit-exact oracle over every operation, the frame, and
// the values that tell the two classes apart (fusing, steps, and which part of a loop an element falls in).

#include "KernelOracle.h"

#include "vector/QRVAVX.h"
#include "vector/QRVAVXFMA.h"
#include "vector/QRVCPUDetect.h"
#include "vector/QRVSSE41.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>
#include <xmmintrin.h>

namespace
{
static_assert(std::is_base_of_v<QRVSIMD, QRVSSE41> && !std::is_base_of_v<QRVAVX, QRVSSE41>);
static_assert(std::is_base_of_v<QRVSIMD, QRVAVXFMA> && !std::is_base_of_v<QRVAVX, QRVAVXFMA>);
static_assert(!std::is_abstract_v<QRVSSE41> && !std::is_abstract_v<QRVAVXFMA>);
static_assert(sizeof(QRVSSE41) == sizeof(void*) && sizeof(QRVAVXFMA) == sizeof(void*));

struct Family
{
    const char* name;
    QRVSIMD* (*make)();
    unsigned floatLanes;
    unsigned doubleLanes;
    bool fused;
    bool (*runsHere)();
};

const Family families[] = {
    {"QRVSSE41", [] { return static_cast<QRVSIMD*>(new QRVSSE41); }, 4, 2, false,
     [] { return QRVCPUDetect::instrset_detect() >= 5; }},
    {"QRVAVXFMA", [] { return static_cast<QRVSIMD*>(new QRVAVXFMA); }, 8, 4, true,
     [] { return QRVCPUDetect::instrset_detect() >= 7 && QRVCPUDetect::hasFMA3(); }},
};

// Vectors per step {float, double}; the step in elements is that times the lanes. Plain element loops and
// the int operations are listed in elements.
std::map<std::string, std::array<unsigned, 2>> blocksFor(const Family& f)
{
    std::map<std::string, std::array<unsigned, 2>> blocks;
    const std::pair<const char*, std::array<unsigned, 2>> vectorsPerStep[] = {
        {"svDiv", {1, 1}},       {"vAbs", {1, 1}},          {"vAdd(x,y)", {1, 1}},       {"vAdd", {1, 1}},
        {"vAddMul", {1, 1}},     {"vCopySign", {1, 1}},     {"vCrossfade", {2, 2}},      {"vDiv", {1, 1}},
        {"vClip", {4, 4}},       {"vClr", {1, 1}},          {"vFill", {1, 1}},           {"vFloor", {1, 1}},
        {"vFrac", {1, 1}},       {"vMax", {1, 1}},          {"vMaxMag", {1, 1}},         {"vMidSide", {2, 2}},
        {"vMul(x,y)", {1, 1}},   {"vMul", {1, 1}},          {"vMulAdd", {1, 1}},         {"vMulMul", {2, 2}},
        {"vMulMulAdd", {1, 1}},  {"vNeg", {1, 1}},          {"vRec", {1, 1}},            {"vsDiv", {1, 1}},
        {"vSignSplit", {4, 4}},  {"vSub", {1, 1}},          {"vsAdd", {2, 4}},           {"vsMul", {4, 4}},
        {"vsMulAdd", {2, 1}},    {"vsMulsAdd", {1, 1}},     {"vsMulsMulAdd", {1, 1}},    {"vSubMul", {2, 2}},
        {"vSubsMul", {1, 1}},    {"vSq(y)", {1, 1}},        {"vSq", {1, 1}},             {"vThreshold", {1, 1}},
        {"vThreshSignedConst", {4, 4}}, {"vSignedThreshold", {1, 1}}, {"mean", {1, 1}},  {"sumSq", {4, 4}},
        {"dotProduct", {2, 4}},  {"vConv", {1, 1}},         {"vDownsample", {1, 1}},     {"vPoly", {1, 1}},
        {"vInterpQuad", {4, 4}}, {"vTabi", {4, 4}},         {"vTabiExtrp", {4, 4}},      {"vTri", {1, 1}},
        {"vTriNorm", {1, 1}},    {"zvAdd", {1, 1}},         {"zvMul", {1, 1}},           {"zvMulAdd", {1, 1}},
        {"zvMulAdd(split)", {1, 2}}, {"zvMulAdd2", {1, 1}},
    };
    for (const auto& [name, v] : vectorsPerStep)
        blocks[name] = {v[0] * f.floatLanes, v[1] * f.doubleLanes};
    for (const char* name : {"vMul(int)", "vMulMulSub", "vMulSub", "vSwap", "vBiquadProcess", "vComplexToReal"})
        blocks[name] = {1, 1};
    blocks["vsAdd(int)"] = blocks["vsMul(int)"] = {16, 16};
    return blocks;
}

unsigned stepOf(const Family& f, const std::string& name, bool isFloat = true)
{
    return blocksFor(f).at(name)[isFloat ? 0 : 1];
}

bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

class KernelFamily : public ::testing::TestWithParam<Family>
{
protected:
    void SetUp() override
    {
        if (!GetParam().runsHere())
            GTEST_SKIP() << "processor without the instructions of " << GetParam().name;
        kernel.reset(GetParam().make());
    }
    bool sse() const { return !GetParam().fused; }
    unsigned step(const std::string& name, bool isFloat = true) const { return stepOf(GetParam(), name, isFloat); }
    std::unique_ptr<QRVSIMD> kernel;
};

const float e12 = std::ldexp(1.0f, -12), e11 = std::ldexp(1.0f, -11), e24 = std::ldexp(1.0f, -24);
const float nanF = std::numeric_limits<float>::quiet_NaN();
const float infF = std::numeric_limits<float>::infinity();

TEST_P(KernelFamily, OperationsMatchTheScalarOracleBitForBit)
{
    orv::test::OracleParams params;
    params.kernelName = GetParam().name;
    params.make = GetParam().make;
    params.floatLanes = GetParam().floatLanes;
    params.doubleLanes = GetParam().doubleLanes;
    params.fused = GetParam().fused;
    params.fusedEverywhere = GetParam().fused;
    params.thresholdsByPart = true;
    params.signSplitRereadsInput = true;
    params.alsoFlushingDenormals = true;
    params.blocks = blocksFor(GetParam());
    orv::test::runKernelOracle(params);
}

TEST_P(KernelFamily, Frame)
{
    const Family& f = GetParam();
    EXPECT_EQ(kernel->getAlignment(), f.floatLanes * 4);
    EXPECT_EQ(kernel->getNumParallel(static_cast<const float*>(nullptr)), f.floatLanes);
    EXPECT_EQ(kernel->getNumParallel(static_cast<const double*>(nullptr)), f.doubleLanes);
    alignas(64) float fa[32];
    alignas(64) double da[16];
    EXPECT_TRUE(kernel->getIsAligned(fa));
    EXPECT_FALSE(kernel->getIsAligned(fa + 1));
    EXPECT_EQ(kernel->getIsAligned(fa + f.floatLanes), true);
    EXPECT_TRUE(kernel->getIsAligned(static_cast<const float*>(nullptr)));
    EXPECT_TRUE(kernel->getIsAligned(da + f.doubleLanes));
    EXPECT_FALSE(kernel->getIsAligned(da + 1));
    EXPECT_EQ(kernel->getIsAligned(fa + 4), f.floatLanes == 4);

    EXPECT_EQ(kernel->getDAZFTZMask(), 0x8040);
    const std::int64_t saved = kernel->getCSR();
    EXPECT_GE(saved, 0);
    EXPECT_EQ(saved, static_cast<std::int64_t>(_mm_getcsr()));
    kernel->setDAZFTZ(true);
    EXPECT_EQ(kernel->getCSR(), saved | 0x8040);
    volatile float tiny = std::numeric_limits<float>::denorm_min();
    float y;
    const float one = 1.0f;
    const float in = tiny;
    kernel->vMul(&in, &one, &y, 1);
    EXPECT_EQ(y, 0.0f) << "a denormal input counts as zero";
    kernel->vAbs(&in, &y, 1);
    EXPECT_TRUE(sameBits(y, in)) << "bit operations keep a denormal";
    kernel->setDAZFTZ(false);
    EXPECT_EQ(kernel->getCSR(), saved & ~0x8040);
    kernel->setCSR(saved);
    EXPECT_EQ(kernel->getCSR(), saved);
}

TEST_P(KernelFamily, ElementWiseKnownValues)
{
    const std::vector<float> five(9, 5.0f);
    std::vector<float> y(9);
    kernel->vsDiv(five.data(), 3.0f, y.data(), 9);
    for (float v : y)
        EXPECT_EQ(v, 1.66666663f);

    const int a[] = {7, 1, 3, 16777217, 2};
    const float b[] = {-0.5f, 3e9f, nanF, 1.0f, -1.5f};
    int r[5];
    kernel->vMul(a, b, r, 5);
    EXPECT_EQ(r[0], -3);
    EXPECT_EQ(r[1], INT_MIN);
    EXPECT_EQ(r[2], INT_MIN);
    EXPECT_EQ(r[3], 16777216);
    EXPECT_EQ(r[4], -3);

    const std::vector<int> big(17, INT_MAX), square(17, 65536);
    std::vector<int> ir(17);
    kernel->vsAdd(big.data(), 1, ir.data(), 17);
    for (int v : ir)
        EXPECT_EQ(v, INT_MIN);
    kernel->vsMul(square.data(), 65536, ir.data(), 17);
    for (int v : ir)
        EXPECT_EQ(v, 0);

    // vSwap is a sequential loop, also over overlapping arrays.
    float p[4] = {1, 2, 3, 4};
    kernel->vSwap(p, p + 1, 3);
    EXPECT_EQ(p[0], 2.0f);
    EXPECT_EQ(p[1], 3.0f);
    EXPECT_EQ(p[2], 4.0f);
    EXPECT_EQ(p[3], 1.0f);
}

TEST_P(KernelFamily, CrossfadeDependsOnWhichPartAnElementFallsIn)
{
    const unsigned S = step("vCrossfade");
    EXPECT_EQ(S, sse() ? 8u : 16u);
    for (unsigned n : {S - 1, S, S + 1})
    {
        const std::vector<float> a(n, 1.0f), b(n, 16777216.0f), m(n, 1.0f);
        std::vector<float> y(n, -1.0f);
        kernel->vCrossfade(a.data(), b.data(), m.data(), y.data(), n);
        const unsigned whole = n / S * S;
        for (unsigned k = 0; k < n; ++k)
            EXPECT_EQ(y[k], k < whole ? 0.0f : 1.0f) << "n=" << n << " k=" << k;
    }
    const unsigned Sd = step("vCrossfade", false);
    const std::vector<double> a(Sd + 1, 1.0), b(Sd + 1, std::ldexp(1.0, 53)), m(Sd + 1, 1.0);
    std::vector<double> y(Sd + 1);
    kernel->vCrossfade(a.data(), b.data(), m.data(), y.data(), Sd + 1);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[Sd], 1.0);
}

// Values where a fused product and a rounded one part ways, per class.
TEST_P(KernelFamily, FusingOfMultiplyAddsReductionsAndFilters)
{
    const float fusedOrZero = sse() ? 0.0f : e24;
    const float u = 1 + e12, w = 1 + e11;
    float y = -7;
    const float mu = -1.0f;
    const float negW = -w;

    kernel->vMulSub(&u, &u, &w, &y, 1);
    EXPECT_EQ(y, fusedOrZero) << "vMulSub";
    kernel->vMulMulAdd(&u, &u, &mu, &w, &y, 1);
    EXPECT_EQ(y, fusedOrZero) << "vMulMulAdd";
    kernel->vMulMulAdd(&mu, &w, &u, &u, &y, 1);
    EXPECT_EQ(y, 0.0f) << "vMulMulAdd with the pairs swapped fuses the other product";

    const float dx[] = {1, u}, dy[] = {-w, u};
    kernel->dotProduct(dx, dy, &y, 2);
    EXPECT_EQ(y, fusedOrZero) << "dotProduct";
    float y2 = -7;
    kernel->dotProduct2(dx, dx, dy, &y, &y2, 2);
    EXPECT_EQ(y, fusedOrZero) << "dotProduct2";
    EXPECT_EQ(y2, fusedOrZero) << "dotProduct2";

    std::vector<float> sq(16, e12);
    sq[0] = 1;
    kernel->sumSq(sq.data(), &y, 16);
    EXPECT_EQ(y, sse() ? 1 + 3 * std::ldexp(1.0f, -22) : 1.0f) << "sumSq n=16";
    kernel->sumSq(sq.data(), &y, 15);
    EXPECT_EQ(y, 1.0f) << "sumSq n=15";

    const float coefficients[] = {u, 0, 0, 1, 0, 0};
    float delays[] = {negW, 0};
    float x = u;
    kernel->vBiquadProcess(&x, 1, coefficients, delays, 1);
    EXPECT_EQ(x, fusedOrZero) << "vBiquadProcess";

    const float f[] = {1, e24, e24, e24};
    const std::vector<float> ones(8, 1.0f);
    std::vector<float> c(5, -1);
    kernel->vConv(ones.data(), 1, f, 1, c.data(), 1, 5, 4);
    for (unsigned k = 0; k < 5; ++k)
        EXPECT_EQ(c[k], sse() && k < 4 ? 1 + 2 * e24 : 1.0f) << "vConv c[" << k << "]";

    const float xs[] = {1e30f};
    const float poly[] = {0, 0, 1};
    kernel->vPoly(xs, poly, 3, &y, 1);
    EXPECT_TRUE(std::isnan(y)) << "vPoly adds powers, it is not Horner's scheme";
}

TEST_P(KernelFamily, ReductionBasics)
{
    const float x[] = {1, 2, 3, 4};
    const double d[] = {3, 4};
    float y;
    double z;
    kernel->mean(x, &y, 4);
    EXPECT_EQ(y, 2.5f);
    kernel->meanSq(d, &z, 2);
    EXPECT_EQ(z, 12.5);
    kernel->sumSq(d, &z, 2);
    EXPECT_EQ(z, 25.0);
    kernel->mean(x, &y, 0);
    EXPECT_TRUE(std::isnan(y));
    kernel->sumSq(x, &y, 0);
    EXPECT_TRUE(sameBits(y, 0.0f));
}

TEST_P(KernelFamily, BiquadSplitCallsEqualOneCall)
{
    const float coefficients[] = {0.3f, -0.2f, 0.1f, 1, -0.5f, 0.25f, 0.7f, 0.1f, -0.3f, 1, 0.2f, -0.1f};
    std::vector<float> whole(37), parts;
    for (unsigned k = 0; k < whole.size(); ++k)
        whole[k] = std::sin(0.37f * static_cast<float>(k));
    parts = whole;
    float d1[4] = {}, d2[4] = {};
    kernel->vBiquadProcess(whole.data(), 37, coefficients, d1, 2);
    kernel->vBiquadProcess(parts.data(), 13, coefficients, d2, 2);
    kernel->vBiquadProcess(parts.data() + 13, 24, coefficients, d2, 2);
    for (unsigned k = 0; k < 37; ++k)
        EXPECT_TRUE(sameBits(whole[k], parts[k])) << k;
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_TRUE(sameBits(d1[k], d2[k])) << k;
}

INSTANTIATE_TEST_SUITE_P(SecondFamily, KernelFamily, ::testing::ValuesIn(families),
                         [](const ::testing::TestParamInfo<Family>& param) { return std::string(param.param.name); });
} // namespace
