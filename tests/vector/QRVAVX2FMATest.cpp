/*
 * Holds the AVX2 and FMA3 kernel class to exact results, often to the last bit. One test hands the
 * whole class to a scalar oracle, described by a table of block lengths; the others state known
 * values without the oracle's formulas. Many arrays are one element longer than a block, because
 * full blocks and the elements left over can use different formulas and so round or treat NaN
 * differently. Tests on the fixture skip on processors lacking the instructions, while the
 * selection test skips only its second half.
 */
#include "KernelOracle.h"

#include "vector/QRVAVX.h"
#include "vector/QRVAVX2FMA.h"
#include "vector/QRVCPUDetect.h"
#include "vector/vQRV_MathFunctions.h"
#include "vector/vQRV_simd.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
namespace qrvavx2_fma_test
{
// Level 8 stands for AVX2. FMA3 is asked for separately because the level does not imply it, just
// as the selection test requests level 8 both with and without it.
bool processorRunsIt() { return QRVCPUDetect::instrset_detect() >= 8 && QRVCPUDetect::hasFMA3(); }

class QRVAVX2FMATest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also prevents the test body from running. The kernel member is
        // constructed before SetUp, however, so its constructor must work on processors without
        // AVX2 and FMA3 too.
        if (!processorRunsIt())
            GTEST_SKIP() << "processor without AVX2 and FMA3";
    }
    QRVAVX2FMA kernel;
};

// With GNU libc the level follower's logarithms and exponentials run four at a time here; the values themselves
// are held to the library's in the math functions' test.
TEST_F(QRVAVX2FMATest, ReproducesTheCLibrarysLogAndExp)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 28)
    // The condition has two parts so that a later major version qualifies whatever its minor
    // number.
    EXPECT_TRUE(vQRV_libmFormsInUse());
#else
    GTEST_SKIP() << "a C library other than GNU libc 2.28 or later";
#endif
}

TEST_F(QRVAVX2FMATest, OperationsMatchTheScalarOracleBitForBit)
{
    orv::test::OracleParams params;
    params.kernelName = "QRVAVX2FMA";
    params.make = [] { return new QRVAVX2FMA; };
    params.fused = true;
    params.signSplitSubtracts = {false, false};
    params.signedThresholdXor = true;
    params.alsoFlushingDenormals = true;
    // Each pair gives the block length for float and then double. With vCrossfade at {16, 8}, 17
    // floats make one block and one remaining element. The oracle needs these lengths to know
    // which formula applies to which element, so a change to a loop's unrolling in the kernel must
    // be matched here. A length of 1 leaves no remaining elements.
    params.blocks = {
        {"svDiv", {8, 4}},       {"vAbs", {8, 4}},        {"vAdd(x,y)", {8, 4}},
        {"vAdd", {8, 4}},        {"vAddMul", {8, 4}},     {"vCopySign", {8, 4}},
        {"vCrossfade", {16, 8}}, {"vDiv", {8, 4}},        {"vClip", {32, 16}},
        {"vClr", {8, 4}},        {"vFill", {8, 4}},       {"vFloor", {8, 4}},
        {"vFrac", {8, 4}},       {"vMax", {8, 4}},        {"vMaxMag", {8, 4}},
        {"vMidSide", {16, 8}},   {"vMul(x,y)", {8, 4}},   {"vMul", {8, 4}},
        {"vMul(int)", {1, 1}},   {"vMulAdd", {8, 4}},     {"vMulMul", {16, 8}},
        {"vMulMulAdd", {8, 4}},  {"vMulMulSub", {1, 1}},  {"vMulSub", {1, 1}},
        {"vNeg", {8, 4}},        {"vRec", {8, 4}},        {"vsDiv", {8, 4}},
        {"vSignSplit", {32, 16}}, {"vSub", {8, 4}},       {"vsAdd", {16, 16}},
        {"vsMul", {32, 16}},     {"vsMulAdd", {16, 4}},   {"vsMulsAdd", {8, 4}},
        {"vsMulsMulAdd", {8, 4}}, {"vSubMul", {16, 8}},   {"vSubsMul", {8, 4}},
        {"vSq(y)", {8, 4}},      {"vSq", {8, 4}},         {"vSwap", {1, 1}},
        {"vThreshold", {8, 4}},  {"vThreshSignedConst", {32, 16}}, {"vSignedThreshold", {8, 4}},
        {"vsAdd(int)", {32, 32}}, {"vsMul(int)", {32, 32}},
        {"mean", {8, 4}},        {"sumSq", {32, 16}},     {"dotProduct", {16, 16}},
        {"vBiquadProcess", {1, 1}}, {"vConv", {8, 4}},    {"vDownsample", {8, 4}},
        {"vPoly", {8, 4}},       {"vInterpQuad", {32, 16}}, {"vTabi", {32, 16}},
        {"vTabiExtrp", {32, 16}}, {"vTri", {8, 4}},       {"vTriNorm", {8, 4}},
        {"vComplexToReal", {1, 1}}, {"zvAdd", {8, 4}},    {"zvMul", {8, 4}},
        {"zvMulAdd", {8, 4}},    {"zvMulAdd(split)", {8, 8}}, {"zvMulAdd2", {8, 4}},
    };
    orv::test::runKernelOracle(params);
}

std::uint32_t bitsOf(float v)
{
    // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer
    // cast would.
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Bit-identical, or both NaN.
::testing::AssertionResult sameFloat(float want, float got)
{
    if (bitsOf(want) == bitsOf(got) || (std::isnan(want) && std::isnan(got)))
        return ::testing::AssertionSuccess();
    // The bits are printed as well because neighbouring floats can look identical in the default
    // decimal output.
    return ::testing::AssertionFailure() << "expected " << want << " (0x" << std::hex << bitsOf(want) << "), got "
                                         << got << " (0x" << bitsOf(got) << ")";
}

using UnaryOp = std::function<void(const QRVSIMD&, const float*, float*, unsigned)>;

// Values the callers rely on, independent of the oracle's own formulas. Each input fills 65 elements: element 0
// lies in a whole block (every block of the class divides 64) and element 64 is a remaining element.
TEST_F(QRVAVX2FMATest, KnownValuesInBlocksAndRemainders)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    static const float ramp[] = {0.0f, 10.0f, 20.0f, 30.0f};
    // The last segment rises by 20 instead of 10, so extrapolation shows which segment it
    // continues: position 4 gives 40 + 20 = 60, and position -1 gives 0 - 10 = -10.
    static const float bent[] = {0.0f, 10.0f, 20.0f, 40.0f};
    // Entry k is (k + 1) squared, which a quadratic reproduces exactly: position 1.5 gives 2.5
    // squared = 6.25, and -1 extrapolates to 0.
    static const float squares[] = {1.0f, 4.0f, 9.0f, 16.0f, 25.0f};
    // At -1 only the middle term changes sign: 2 - 3 + 4 = 3. With a single coefficient the result
    // is 2 even for NaN, so x must not enter the calculation at all; NaN times 0 would still be
    // NaN.
    static const float poly[] = {2.0f, 3.0f, 4.0f};
    // The fraction keeps the sign of x, so -1.25 gives -0.25, unlike x minus its floor, which
    // would be 0.75. A whole number such as -3 gives +0, and infinity gives NaN, as infinity minus
    // itself does.
    const UnaryOp frac = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vFrac(x, y, n); };
    const UnaryOp floor = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vFloor(x, y, n); };
    const UnaryOp abs = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vAbs(x, y, n); };
    const UnaryOp neg = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vNeg(x, y, n); };
    // Scale 1 and offset 0 make x the table position itself, so 1.5 reads 15. Positions outside 0
    // to 3 are clamped, infinities included.
    const UnaryOp tabi = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vTabi(x, 1.0f, 0.0f, ramp, 4, y, n); };
    const UnaryOp extrp = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vTabiExtrp(x, 1.0f, 0.0f, bent, 4, y, n); };
    const UnaryOp quad = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vInterpQuad(squares, x, y, n); };
    const UnaryOp cubic = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vPoly(x, poly, 3, y, n); };
    const UnaryOp constant = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vPoly(x, poly, 1, y, n); };
    // The returned lambda captures by value because the parameters are gone once this outer lambda
    // returns. The first parameter scales the height and the second scales x: with 2, x = 0.25 is
    // evaluated at 0.5, where the wave peaks at 1.
    const auto tri = [](float a, float b) -> UnaryOp {
        return [=](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vTri(x, a, b, y, n); };
    };
    const UnaryOp triNorm = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vTriNorm(x, y, n); };
    // Elements below the threshold become 0. -0 is not below 0, so it passes with its sign; NaN
    // fails the comparison and becomes 0.
    const auto threshold = [](float t) -> UnaryOp {
        return [=](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vThreshold(x, t, y, n); };
    };
    const auto signedConst = [](float t, float c) -> UnaryOp {
        return [=](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vThreshSignedConst(x, t, c, y, n); };
    };
    // The magnitude is raised to at least 0.5 and the sign bit is kept, so +0 and -0 end up at 0.5
    // and -0.5.
    const UnaryOp signedThreshold = [](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vSignedThreshold(x, 0.5f, y, n); };
    // The upper bound is applied last: with crossed bounds 1 and -1, 0.3 is first raised to 1 and
    // then lowered to -1. NaN comes out as the lower bound.
    const auto clip = [](float low, float high) -> UnaryOp {
        return [=](const QRVSIMD& k, const float* x, float* y, unsigned n) { k.vClip(x, low, high, y, n); };
    };
    // Doubling the float just below 1/2 is exact and gives the float just below 1, which is what
    // the remaining elements return. The block form rounds up to 1 on the way.
    const float belowHalf = std::nextafter(0.5f, 0.0f), belowOne = std::nextafter(1.0f, 0.0f);
    struct Case
    {
        const char* name;
        UnaryOp op;
        // Two expectations are kept because the forms may disagree: vTabi turns NaN into the first
        // table entry inside a block but into the last one in the remainder.
        float x, inBlock, inRemainder;
    };
    const Case cases[] = {
        {"vFrac -1.25", frac, -1.25f, -0.25f, -0.25f},       {"vFrac 2.75", frac, 2.75f, 0.75f, 0.75f},
        {"vFrac -3", frac, -3.0f, 0.0f, 0.0f},               {"vFrac inf", frac, inf, nan, nan},
        {"vFloor -0.5", floor, -0.5f, -1.0f, -1.0f},         {"vFloor -1.5", floor, -1.5f, -2.0f, -2.0f},
        {"vFloor 0.3", floor, 0.3f, 0.0f, 0.0f},             {"vFloor -0", floor, -0.0f, -0.0f, -0.0f},
        {"vAbs -0", abs, -0.0f, 0.0f, 0.0f},                 {"vNeg +0", neg, 0.0f, -0.0f, -0.0f},
        {"vTabi 1.5", tabi, 1.5f, 15.0f, 15.0f},             {"vTabi 2", tabi, 2.0f, 20.0f, 20.0f},
        {"vTabi -2", tabi, -2.0f, 0.0f, 0.0f},               {"vTabi 3", tabi, 3.0f, 30.0f, 30.0f},
        {"vTabi 7", tabi, 7.0f, 30.0f, 30.0f},               {"vTabi +inf", tabi, inf, 30.0f, 30.0f},
        {"vTabi -inf", tabi, -inf, 0.0f, 0.0f},              {"vTabi NaN", tabi, nan, 0.0f, 30.0f},
        {"vTabiExtrp -1", extrp, -1.0f, -10.0f, -10.0f},     {"vTabiExtrp 3", extrp, 3.0f, 40.0f, 40.0f},
        {"vTabiExtrp 4", extrp, 4.0f, 60.0f, 60.0f},         {"vTabiExtrp 2.5", extrp, 2.5f, 30.0f, 30.0f},
        {"vTabiExtrp NaN", extrp, nan, nan, nan},
        {"vInterpQuad 1.5", quad, 1.5f, 6.25f, 6.25f},       {"vInterpQuad 0.5", quad, 0.5f, 2.25f, 2.25f},
        {"vInterpQuad 0", quad, 0.0f, 1.0f, 1.0f},           {"vInterpQuad -1", quad, -1.0f, 0.0f, 0.0f},
        {"vInterpQuad 3", quad, 3.0f, 16.0f, 16.0f},         {"vInterpQuad NaN", quad, nan, nan, nan},
        {"vPoly 1", cubic, 1.0f, 9.0f, 9.0f},                {"vPoly -1", cubic, -1.0f, 3.0f, 3.0f},
        {"vPoly one coefficient, NaN x", constant, nan, 2.0f, 2.0f},
        {"vTri 0.25", tri(1, 1), 0.25f, 0.5f, 0.5f},         {"vTri 0.5", tri(1, 1), 0.5f, 1.0f, 1.0f},
        {"vTri 1", tri(1, 1), 1.0f, 0.0f, 0.0f},             {"vTri -0.25", tri(1, 1), -0.25f, 0.5f, 0.5f},
        {"vTri b=2", tri(1, 2), 0.25f, 1.0f, 1.0f},          {"vTri a=-1", tri(-1, 1), 0.5f, -1.0f, -1.0f},
        {"vTriNorm 0.25", triNorm, 0.25f, 0.5f, 0.5f},       {"vTriNorm -0.75", triNorm, -0.75f, 0.5f, 0.5f},
        {"vTriNorm 2.5", triNorm, 2.5f, 1.0f, 1.0f},         {"vTriNorm below 1/2", triNorm, belowHalf, 1.0f, belowOne},
        {"vThreshold 0", threshold(0), 0.0f, 0.0f, 0.0f},    {"vThreshold -0", threshold(0), -0.0f, -0.0f, -0.0f},
        {"vThreshold 3", threshold(0), 3.0f, 3.0f, 3.0f},    {"vThreshold -2", threshold(0), -2.0f, 0.0f, 0.0f},
        {"vThreshold NaN", threshold(0), nan, 0.0f, 0.0f},
        {"vThreshSignedConst 1", signedConst(1, 2), 1.0f, 2.0f, 2.0f},
        {"vThreshSignedConst 5", signedConst(1, 2), 5.0f, 2.0f, 2.0f},
        {"vThreshSignedConst 0.5", signedConst(1, 2), 0.5f, -2.0f, -2.0f},
        {"vThreshSignedConst NaN", signedConst(1, 2), nan, -2.0f, -2.0f},
        {"vThreshSignedConst negative constant", signedConst(1, -2), 1.0f, -2.0f, -2.0f},
        {"vSignedThreshold 0.2", signedThreshold, 0.2f, 0.5f, 0.5f},
        {"vSignedThreshold -0.2", signedThreshold, -0.2f, -0.5f, -0.5f},
        {"vSignedThreshold -0.7", signedThreshold, -0.7f, -0.7f, -0.7f},
        {"vSignedThreshold +0", signedThreshold, 0.0f, 0.5f, 0.5f},
        {"vSignedThreshold -0", signedThreshold, -0.0f, -0.5f, -0.5f},
        {"vClip 2", clip(-1, 1), 2.0f, 1.0f, 1.0f},          {"vClip -2", clip(-1, 1), -2.0f, -1.0f, -1.0f},
        {"vClip 0.5", clip(-1, 1), 0.5f, 0.5f, 0.5f},        {"vClip NaN", clip(-1, 1), nan, -1.0f, -1.0f},
        {"vClip crossed bounds", clip(1, -1), 0.3f, -1.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> x(65, c.x);
        std::vector<float> y(66, 123.0f);
        c.op(kernel, x.data(), y.data(), 65);
        EXPECT_TRUE(sameFloat(c.inBlock, y[0])) << c.name << ", block element";
        EXPECT_TRUE(sameFloat(c.inRemainder, y[64])) << c.name << ", remaining element";
        EXPECT_EQ(y[65], 123.0f) << c.name << " wrote beyond the count";
    }
}

TEST_F(QRVAVX2FMATest, DiscreteValuesOfIntegerSignAndSelectionOperations)
{
    const float inf = std::numeric_limits<float>::infinity();
    float y[1];
    const float three = 3.0f, minusThree = -3.0f, minusZero = -0.0f, plusZero = 0.0f;
    // The first argument supplies the magnitude and the second only its sign bit. A test such as y
    // < 0 would miss -0, which must give -3 here.
    kernel.vCopySign(&three, &minusZero, y, 1);
    EXPECT_TRUE(sameFloat(-3.0f, y[0]));
    kernel.vCopySign(&minusThree, &plusZero, y, 1);
    EXPECT_TRUE(sameFloat(3.0f, y[0]));

    struct MaxCase
    {
        float a, b, max, maxMag;
    };
    // On a tie vMax returns its second operand, so the sign of zero depends on the argument order.
    // vMaxMag compares absolute values and returns +0 either way.
    const MaxCase maxCases[] = {{0.0f, -0.0f, -0.0f, 0.0f}, {-0.0f, 0.0f, 0.0f, 0.0f}, {-3.0f, 2.0f, 2.0f, 3.0f}, {1.0f, -5.0f, 1.0f, 5.0f}};
    for (const MaxCase& c : maxCases)
    {
        kernel.vMax(&c.a, &c.b, y, 1);
        EXPECT_TRUE(sameFloat(c.max, y[0])) << c.a << " " << c.b;
        kernel.vMaxMag(&c.a, &c.b, y, 1);
        EXPECT_TRUE(sameFloat(c.maxMag, y[0])) << c.a << " " << c.b;
    }

    struct SplitCase
    {
        float x;
        bool magnitudes;
        float pos, neg;
    };
    // -0 counts as not negative and goes to the positive part with its sign, leaving +0 in the
    // other. For infinity the negative part must be 0; obtaining it by subtracting the positive
    // part from x would give NaN.
    const SplitCase splits[] = {{-2.0f, false, 0.0f, -2.0f}, {-2.0f, true, 0.0f, 2.0f}, {-0.0f, false, -0.0f, 0.0f},
                                {inf, false, inf, 0.0f},     {inf, true, inf, 0.0f}};
    for (const SplitCase& c : splits)
    {
        // Float blocks are 32 long here, so index 0 is a block element and index 32 the single
        // remaining one.
        const std::vector<float> x(33, c.x);
        std::vector<float> pos(33), neg(33);
        kernel.vSignSplit(x.data(), pos.data(), neg.data(), 33, c.magnitudes);
        for (unsigned at : {0u, 32u})
        {
            EXPECT_TRUE(sameFloat(c.pos, pos[at])) << c.x << " at " << at;
            EXPECT_TRUE(sameFloat(c.neg, neg[at])) << c.x << " at " << at;
        }
    }

    const float one = 1.0f;
    float mid = 0.0f, side = 0.0f;
    // The flag halves the results: (1 + 3) / 2 = 2 and (1 - 3) / 2 = -1. Without it the plain sum
    // 4 and difference -2 are stored.
    kernel.vMidSide(&one, &three, &mid, &side, 1, true);
    EXPECT_EQ(mid, 2.0f);
    EXPECT_EQ(side, -1.0f);
    kernel.vMidSide(&one, &three, &mid, &side, 1, false);
    EXPECT_EQ(mid, 4.0f);
    EXPECT_EQ(side, -2.0f);

    struct IntCase
    {
        const char* name;
        int x, s, sum, product;
    };
    // Integer arithmetic keeps the low 32 bits: INT_MAX + 1 wraps to INT_MIN, and 65536 * 65536 =
    // 2^32 leaves 0.
    const IntCase ints[] = {{"wrap", INT_MAX, 1, INT_MIN, INT_MAX}, {"low bits", 65536, 65536, 131072, 0}, {"signs", -7, 3, -4, -21}};
    for (const IntCase& c : ints)
    {
        const std::vector<int> x(33, c.x);
        std::vector<int> out(33);
        kernel.vsAdd(x.data(), c.s, out.data(), 33);
        EXPECT_EQ(out[0], c.sum) << c.name;
        EXPECT_EQ(out[32], c.sum) << c.name;
        kernel.vsMul(x.data(), c.s, out.data(), 33);
        EXPECT_EQ(out[0], c.product) << c.name;
        EXPECT_EQ(out[32], c.product) << c.name;
    }
    const int ia[] = {7, 16777217, 3};
    const float fb[] = {-0.5f, 1.0f, 1e9f};
    int iy[3];
    // The integer is converted to float before multiplying, so 16777217 = 2^24 + 1 becomes
    // 16777216. The product is truncated towards zero, -3.5 to -3. 3e9 exceeds the int range and
    // gives INT_MIN, the value x86 conversion instructions return in that case.
    kernel.vMul(ia, fb, iy, 3);
    EXPECT_EQ(iy[0], -3);
    EXPECT_EQ(iy[1], 16777216);
    EXPECT_EQ(iy[2], INT_MIN);
}

// The fused forms decide the last bits; each case differs from the unfused or otherwise fused alternative.
TEST_F(QRVAVX2FMATest, FusedFormsGiveTheirExactRoundings)
{
    const float e12 = 1.0f + std::ldexp(1.0f, -12);
    const std::vector<float> ones(9, 1.0f), minusOnes(9, -1.0f), c12(9, e12);
    std::vector<float> y(9);
    // The square of 1 + 2^-12 is 1 + 2^-11 + 2^-24, which rounds to 1 + 2^-11. Getting exactly
    // 2^-11 therefore shows that the second product is rounded first and the first product is
    // fused onto it; fusing the other way round would keep the extra 2^-24.
    kernel.vMulMulAdd(ones.data(), minusOnes.data(), c12.data(), c12.data(), y.data(), 9);
    EXPECT_EQ(y[0], std::ldexp(1.0f, -11));
    EXPECT_EQ(y[8], std::ldexp(1.0f, -11));
    kernel.vsMulsMulAdd(ones.data(), -1.0f, c12.data(), e12, y.data(), 9);
    EXPECT_EQ(y[0], std::ldexp(1.0f, -11));
    EXPECT_EQ(y[8], std::ldexp(1.0f, -11));

    const std::vector<float> a(9, 1.0f + std::ldexp(1.0f, -23)), b(9, 1.0f - std::ldexp(1.0f, -23));
    // The exact product is 1 - 2^-46. Rounded on its own it would be 1 and the sum 0; the single
    // rounding keeps -2^-46.
    kernel.vMulAdd(a.data(), b.data(), minusOnes.data(), y.data(), 9);
    EXPECT_EQ(y[0], -std::ldexp(1.0f, -46));
    EXPECT_EQ(y[8], -std::ldexp(1.0f, -46));

    // Fusing the product with −c leaves 2^-24 where rounding it first would give 0.
    const std::vector<float> c11(9, 1.0f + std::ldexp(1.0f, -11));
    kernel.vMulSub(c12.data(), c12.data(), c11.data(), y.data(), 9);
    EXPECT_EQ(y[4], std::ldexp(1.0f, -24));

    const std::vector<double> tenth(9, 0.1), half(9, 0.5);
    std::vector<double> yd(9);
    // Nine doubles make one block of 8 and one remaining element. Mixing two equal inputs need not
    // return that input: the block form lands one step above 0.1, and the remaining element gives
    // 0.1 itself.
    kernel.vCrossfade(tenth.data(), tenth.data(), half.data(), yd.data(), 9);
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ(yd[k], 0.10000000000000002) << k;
    EXPECT_EQ(yd[8], 0.1);

    // Float crossfade blocks are 16 long: with b = 2^24, a = m = 1 the block form gives 0, the remainder 1.
    const std::vector<float> big(17, 16777216.0f);
    std::vector<float> fade(17);
    // A 0 arises when m * a is added to b before m * b is taken off: 2^24 + 1 rounds back to 2^24,
    // and subtracting 2^24 leaves nothing. The temporary vectors live until the end of the full
    // expression, so their pointers stay valid during the call.
    kernel.vCrossfade(std::vector<float>(17, 1.0f).data(), big.data(), std::vector<float>(17, 1.0f).data(), fade.data(), 17);
    EXPECT_EQ(fade[15], 0.0f);
    EXPECT_EQ(fade[16], 1.0f);
    // In place, as the engine calls it.
    std::vector<float> ina(17, 1.0f);
    kernel.vCrossfade(ina.data(), big.data(), std::vector<float>(17, 1.0f).data(), ina.data(), 17);
    EXPECT_EQ(ina, fade);
}

TEST_F(QRVAVX2FMATest, ReductionsCombineInTheirFixedOrder)
{
    std::vector<float> x(33);
    for (unsigned k = 0; k < 33; ++k)
        x[k] = 1.0f + std::ldexp(static_cast<float>(k * 37 % 11), -9) * (k % 2 ? -1.0f : 1.0f);
    // Four accumulators of eight lanes over elements 0 to 31, then the tail chain of element 32.
    float lanes[8];
    // Lane l collects elements l, 8 + l, 16 + l and 24 + l, one from each accumulator, and the
    // accumulators are added from first to last.
    for (unsigned l = 0; l < 8; ++l)
    {
        float acc[4];
        for (unsigned m = 0; m < 4; ++m)
            acc[m] = std::fma(x[m * 8 + l], x[m * 8 + l], 0.0f);
        lanes[l] = ((acc[0] + acc[1]) + acc[2]) + acc[3];
    }
    // The eight lanes are then added in neighbouring pairs, pairs of pairs, and finally the two
    // halves.
    const float h8 = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    // The leftover element starts its own chain from zero, and the block sum joins at the end
    // rather than seeding that chain.
    const float expected = std::fma(x[32], x[32], 0.0f) + h8;
    float result = 0.0f;
    kernel.sumSq(x.data(), &result, 33);
    EXPECT_TRUE(sameFloat(expected, result));
    kernel.meanSq(x.data(), &result, 33);
    EXPECT_TRUE(sameFloat(expected / 33.0f, result));

    // Nine elements are one block of 8 plus one, so the block sum and x[8] are added before the
    // single division by 9.
    kernel.mean(x.data(), &result, 9);
    const float h = ((x[0] + x[1]) + (x[2] + x[3])) + ((x[4] + x[5]) + (x[6] + x[7]));
    EXPECT_TRUE(sameFloat((h + x[8]) / 9.0f, result));

    // With no elements the mean is 0 / 0 and so NaN, while the bare sum is still written as +0.
    kernel.meanSq(x.data(), &result, 0);
    EXPECT_TRUE(std::isnan(result));
    kernel.sumSq(x.data(), &result, 0);
    EXPECT_TRUE(sameFloat(0.0f, result));
    float r1 = 1.0f, r2 = 2.0f, r = 3.0f;
    // Both first inputs are x, so each result must equal the plain dot product with the shared
    // third array, bit for bit. Starting one element in, 31 elements end at x[31]; they fill one
    // block of 16 and leave 15 over.
    kernel.dotProduct2(x.data(), x.data(), x.data() + 1, &r1, &r2, 31);
    kernel.dotProduct(x.data(), x.data() + 1, &r, 31);
    EXPECT_TRUE(sameFloat(r, r1));
    EXPECT_TRUE(sameFloat(r, r2));
}

// a = b = (1 + 2^-12)(1 + i), y = 0: the blocks give the real part +2^-24, the remaining elements −2^-24.
TEST_F(QRVAVX2FMATest, ComplexAccumulationsChangeFormWhereTheBlocksEnd)
{
    // The square of e is 1 + 2^-11 + 2^-24 and rounds to 1 + 2^-11. The real part is the
    // difference of two such squares, one rounded and one exact inside the fused step, so its sign
    // tells which of the two was fused last. The imaginary part is twice the square and rounds to
    // 2 + 2^-10 in both forms.
    const float e = 1.0f + std::ldexp(1.0f, -12);
    const float plus = std::ldexp(1.0f, -24), imag = 2.0f + std::ldexp(1.0f, -10);
    // Nine elements give one block of 8 and one remaining element, index 8, where the expected
    // sign flips.
    const unsigned n = 9;
    const std::vector<float> v(n, e);
    std::vector<float> yRe(n, 0.0f), yIm(n, 0.0f), y2Re(n, 0.0f), y2Im(n, 0.0f);
    kernel.zvMulAdd(v.data(), v.data(), v.data(), v.data(), yRe.data(), yIm.data(), n);
    std::vector<float> zRe(n, 0.0f), zIm(n, 0.0f);
    kernel.zvMulAdd2(v.data(), v.data(), v.data(), v.data(), v.data(), v.data(), zRe.data(), zIm.data(), y2Re.data(),
                     y2Im.data(), n);
    const std::vector<QRVComplex<float>> c(n, QRVComplex<float>{e, e});
    std::vector<QRVComplex<float>> yc(n, QRVComplex<float>{0.0f, 0.0f});
    kernel.zvMulAdd(c.data(), c.data(), yc.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        const float want = k < 8 ? plus : -plus;
        EXPECT_EQ(yRe[k], want) << "split, element " << k;
        EXPECT_EQ(zRe[k], want) << "first accumulator, element " << k;
        EXPECT_EQ(y2Re[k], want) << "second accumulator, element " << k;
        EXPECT_EQ(yc[k].real, want) << "interleaved, element " << k;
        EXPECT_EQ(yIm[k], imag);
        EXPECT_EQ(yc[k].imag, imag);
    }

    // The products alone take the vector formula everywhere.
    std::vector<QRVComplex<float>> p(n);
    kernel.zvMul(c.data(), c.data(), p.data(), n);
    std::vector<float> pRe(n), pIm(n);
    // The casts are needed because the split structure takes mutable pointers. v is a const
    // vector, so the kernel may only read through sa.
    const QRVSplitComplex<float> sa{const_cast<float*>(v.data()), const_cast<float*>(v.data())}, sy{pRe.data(), pIm.data()};
    kernel.zvMul(&sa, &sa, &sy, n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ(p[k].real, plus) << k;
        EXPECT_EQ(pRe[k], plus) << k;
        EXPECT_EQ(pIm[k], imag) << k;
    }

    // Double: the split form works in blocks of 8 and zvMulAdd2 in blocks of 4, so n = 4 splits them.
    const double ed = 1.0 + std::ldexp(1.0, -27);
    const std::vector<double> w(4, ed);
    std::vector<double> dRe(4, 0.0), dIm(4, 0.0), d1Re(4, 0.0), d1Im(4, 0.0), d2Re(4, 0.0), d2Im(4, 0.0);
    kernel.zvMulAdd(w.data(), w.data(), w.data(), w.data(), dRe.data(), dIm.data(), 4);
    kernel.zvMulAdd2(w.data(), w.data(), w.data(), w.data(), w.data(), w.data(), d1Re.data(), d1Im.data(), d2Re.data(),
                     d2Im.data(), 4);
    for (unsigned k = 0; k < 4; ++k)
    {
        EXPECT_EQ(dRe[k], -std::ldexp(1.0, -54)) << k;
        EXPECT_EQ(d1Re[k], std::ldexp(1.0, -54)) << k;
        EXPECT_EQ(d2Re[k], std::ldexp(1.0, -54)) << k;
        EXPECT_EQ(dIm[k], 2.0 + std::ldexp(1.0, -25)) << k;
    }
}

TEST_F(QRVAVX2FMATest, TableLookupOfNaNDependsOnWhereTheBlocksEnd)
{
    const std::vector<float> table = {-1.0f, 0.5f, 2.0f, 7.0f};
    std::vector<float> x(40, 1.25f);
    // Blocks are 32 floats long, so index 5 lies in the block and index 35 among the eight
    // remaining elements. The x86 min and max instructions return their second operand when either
    // is NaN, so the order of operands in a clamp can decide which table end a NaN reads.
    x[5] = x[35] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> y(40);
    kernel.vTabi(x.data(), 1.0f, 0.0f, table.data(), 4, y.data(), 40);
    EXPECT_EQ(y[5], table[0]);
    EXPECT_EQ(y[35], table[3]);
}

TEST_F(QRVAVX2FMATest, FiltersFuseTheirSteps)
{
    // An impulse through one section: b0, then b1 − b0·a1 rounded once.
    const float coefficients[] = {0.3f, 0.7f, 0.2f, 1.0f, -0.9f, 0.4f};
    float delays[2] = {0.0f, 0.0f};
    float x[3] = {1.0f, 0.0f, 0.0f};
    // The samples are filtered in place. Judging by the results, coefficients 0 and 1 are b0 and
    // b1, and coefficient 4 is a1 = -0.9. The second output is therefore 0.7 + 0.3 * 0.9 with one
    // rounding.
    kernel.vBiquadProcess(x, 3, coefficients, delays, 1);
    EXPECT_EQ(x[0], 0.3f);
    EXPECT_EQ(x[1], std::fma(-0.3f, -0.9f, 0.7f));
    float untouched[2] = {5.0f, 6.0f};
    // Neither a zero sample count nor a zero section count may disturb the delay state.
    kernel.vBiquadProcess(x, 0, coefficients, untouched, 1);
    kernel.vBiquadProcess(x, 3, coefficients, untouched, 0);
    EXPECT_EQ(untouched[0], 5.0f);
    EXPECT_EQ(untouched[1], 6.0f);

    // Backward filters equal forward ones on the reversed copy; decimating by 1 equals the correlation.
    std::vector<float> input(60), filter(20);
    for (unsigned k = 0; k < input.size(); ++k)
        input[k] = std::sin(0.37f * static_cast<float>(k)) * 3.0f;
    for (unsigned k = 0; k < filter.size(); ++k)
        filter[k] = std::cos(0.11f * static_cast<float>(k * k));
    const std::vector<float> reversed(filter.rbegin(), filter.rend());
    std::vector<float> forward(41), backward(41), decimated(41), second(41);
    kernel.vConv(input.data(), 1, reversed.data(), 1, forward.data(), 1, 41, 20);
    // With stride -1 the pointer starts at the last tap, index 19, and walks down to index 0.
    // Exact equality also requires the products to be accumulated in the same order as for the
    // reversed copy.
    kernel.vConv(input.data(), 1, filter.data() + 19, -1, backward.data(), 1, 41, 20);
    EXPECT_EQ(forward, backward);
    kernel.vConv(input.data(), 1, filter.data(), 1, forward.data(), 1, 41, 20);
    kernel.vDownsample(input.data(), 1, filter.data(), 20, decimated.data(), 41);
    EXPECT_EQ(forward, decimated);
    // The second signal starts one sample later, so only 40 outputs fit: 1 + 40 + 19 = 60. This is
    // also why the comparison stops at 40 although the buffers hold 41.
    kernel.vDownsample2(input.data(), input.data() + 1, 1, filter.data(), 20, decimated.data(), second.data(), 40);
    kernel.vDownsample(input.data() + 1, 1, filter.data(), 20, forward.data(), 40);
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 40, forward.begin()));
}

TEST_F(QRVAVX2FMATest, SortIndexOrdersAPermutation)
{
    const float small[] = {3.0f, 1.0f, 2.0f};
    int idx[3] = {9, 9, 9};
    kernel.vSortIndex(small, idx, 3, true);
    // The result lists source indices in sorted order, not the rank of each element: the smallest
    // value sits at index 1, then index 2, then 0. Ranks would read 2, 0, 1.
    EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{1, 2, 0}));
    kernel.vSortIndex(small, idx, 3, false);
    EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{0, 2, 1}));
    kernel.vSortIndex(small, idx, 0, true);
    EXPECT_EQ(idx[0], 0) << "n = 0 writes nothing";

    for (unsigned n : {1u, 2u, 37u, 1000u})
        for (bool ascending : {true, false})
        {
            std::vector<double> values(n);
            for (unsigned k = 0; k < n; ++k)
                values[k] = static_cast<double>((k * 7919u) % 13u) - 6.0;  // many equal values
            std::vector<int> order(n, -1);
            kernel.vSortIndex(values.data(), order.data(), n, ascending);
            std::vector<int> seen(n, 0);
            // The range is tested before seen is indexed, and the count must have been 0, so no
            // index appears twice. A failure leaves the test before order is used to index values.
            for (int i : order)
                ASSERT_TRUE(i >= 0 && i < static_cast<int>(n) && seen[i]++ == 0) << "not a permutation, n = " << n;
            for (unsigned k = 1; k < n; ++k)
                EXPECT_TRUE(ascending ? values[order[k - 1]] <= values[order[k]] : values[order[k - 1]] >= values[order[k]])
                    << "n = " << n << " at " << k;
        }
}

TEST_F(QRVAVX2FMATest, WidthsAlignmentAndControlRegister)
{
    // The null pointers only select the float or double overload; 8 floats and 4 doubles each fill
    // a 32-byte register.
    EXPECT_EQ(kernel.getNumParallel(static_cast<const float*>(nullptr)), 8u);
    EXPECT_EQ(kernel.getNumParallel(static_cast<const double*>(nullptr)), 4u);
    EXPECT_EQ(kernel.getAlignment(), 32u);
    // The 64-byte alignment makes the offsets below certain: 8 floats on is a multiple of 32 but
    // not of 64, and 2 floats on is properly aligned for a double yet not for a vector.
    alignas(64) float buffer[24];
    EXPECT_TRUE(kernel.getIsAligned(buffer + 8)) << "32 bytes past a 64-byte boundary";
    EXPECT_FALSE(kernel.getIsAligned(buffer + 1));
    EXPECT_FALSE(kernel.getIsAligned(reinterpret_cast<const double*>(buffer + 2)));

    // The control register is processor state shared by everything on this thread, so its value is
    // saved here and put back at the end; otherwise later tests might run with subnormals flushed
    // to zero.
    const std::int64_t before = kernel.getCSR();
    kernel.setCSR(before);
    EXPECT_EQ(kernel.getCSR(), before);
    // Bits 0x8000 and 0x40 are the flush-to-zero and denormals-are-zero flags. They are cleared
    // first so that setting them is a visible change and clearing them must bring back exactly
    // this value.
    kernel.setCSR(before & ~std::int64_t{0x8040});
    kernel.setDAZFTZ(true);
    EXPECT_EQ(kernel.getCSR() & kernel.getDAZFTZMask(), 0x8040);
    kernel.setDAZFTZ(false);
    EXPECT_EQ(kernel.getCSR(), before & ~std::int64_t{0x8040}) << "rounding mode and masks kept";
    kernel.setCSR(before);
}

TEST(AVX2FMASelection, LevelEightAndNineWithFMA3MakeTheirClasses)
{
    // The caller owns the returned object. This part only creates kernels and inspects their
    // types, so it runs on any processor; without FMA3, level 8 falls back to the AVX class.
    const std::unique_ptr<QRVSIMD> withFma(GetSIMDFor(8, true));
    EXPECT_NE(dynamic_cast<const QRVAVX2FMA*>(withFma.get()), nullptr);
    const std::unique_ptr<QRVSIMD> withoutFma(GetSIMDFor(8, false));
    EXPECT_NE(dynamic_cast<const QRVAVX*>(withoutFma.get()), nullptr);
    const std::unique_ptr<QRVSIMD> avx512(GetSIMDFor(9, true));
    EXPECT_EQ(dynamic_cast<const QRVAVX2FMA*>(avx512.get()), nullptr);

    if (!processorRunsIt())
        GTEST_SKIP() << "processor without AVX2 and FMA3";
    // From here the process-wide kernel is replaced, hence the processor check above. The reset at
    // the end keeps later tests from inheriting this choice.
    ASSERT_TRUE(vQRV_vSSETestInit(8, true));
    EXPECT_NE(dynamic_cast<const QRVAVX2FMA*>(vQRV_simd.get()), nullptr);
    EXPECT_EQ(vQRV_alignment(), 32u);
    vQRV_wrapperReset();
}
} // namespace qrvavx2_fma_test
} // namespace
