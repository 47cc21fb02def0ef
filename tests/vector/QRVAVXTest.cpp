/*
 * Checks the AVX kernel QRVAVX in two ways: a run through the shared oracle, which receives a
 * table of block sizes by operation, and fixed expected results for edge cases such as NaN,
 * infinity, empty input and integer overflow. The fixture gives each test its own kernel and skips
 * the test when the processor check fails. Several inputs have 33 or 37 elements, so that one call
 * goes through full vector blocks and a leftover tail. The control register test saves the
 * register first and restores it last.
 */
#include "KernelOracle.h"

#include "vector/QRVAVX.h"
#include "vector/QRVCPUDetect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
namespace qrvavx_test
{
class QRVAVXTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so no operation below is called
        // on a processor that reports less than level 7.
        if (QRVCPUDetect::instrset_detect() < 7)
            GTEST_SKIP() << "processor without AVX";
    }
    QRVAVX kernel;
};

TEST_F(QRVAVXTest, OperationsMatchTheScalarOracleBitForBit)
{
    orv::test::OracleParams params;
    params.kernelName = "QRVAVX";
    params.make = [] { return new QRVAVX; };
    params.alsoFlushingDenormals = true;
    // {8, 4} equals the 8 floats and 4 doubles that getNumParallel reports below, and {32, 16}
    // equals four such vectors. Overloads have entries of their own, such as "vMul", "vMul(x,y)"
    // and "vMul(int)".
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
        {"vsAdd(int)", {16, 16}}, {"vsMul(int)", {16, 16}},
        {"mean", {8, 4}},        {"sumSq", {32, 16}},     {"dotProduct", {16, 16}},
        {"vBiquadProcess", {1, 1}}, {"vConv", {8, 4}},    {"vDownsample", {8, 4}},
        {"vPoly", {8, 4}},       {"vInterpQuad", {32, 16}}, {"vTabi", {32, 16}},
        {"vTabiExtrp", {32, 16}}, {"vTri", {8, 4}},       {"vTriNorm", {8, 4}},
        {"vComplexToReal", {1, 1}}, {"zvAdd", {8, 4}},    {"zvMul", {8, 4}},
        {"zvMulAdd", {8, 4}},    {"zvMulAdd(split)", {8, 8}}, {"zvMulAdd2", {8, 4}},
    };
    orv::test::runKernelOracle(params);
}

// Values the callers rely on, independent of the oracle's own formulas.
TEST_F(QRVAVXTest, KnownValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> y(40);

    // 37 is four groups of 8 plus 5, so element 0 comes from a block and element 36 from the tail.
    const std::vector<float> quarter(37, -1.25f);
    kernel.vFloor(quarter.data(), y.data(), 37);
    EXPECT_EQ(y[0], -2.0f);
    EXPECT_EQ(y[36], -2.0f);
    // The fraction is taken towards zero and keeps the sign: -1.25 gives -0.25, where x - floor(x)
    // would give 0.75.
    kernel.vFrac(quarter.data(), y.data(), 37);
    EXPECT_EQ(y[0], -0.25f);
    EXPECT_EQ(y[36], -0.25f);
    const float plusQuarter = 1.25f;
    kernel.vFrac(&plusQuarter, y.data(), 1);
    EXPECT_EQ(y[0], 0.25f);

    std::vector<float> mixed(37);
    for (unsigned k = 0; k < 37; ++k)
        mixed[k] = static_cast<float>(k) - 18.5f;
    // With reversed bounds the upper one wins: min(max(x, 1), 0) is 0 for every input from -18.5
    // to 17.5, while applying the lower bound last would give 1.
    kernel.vClip(mixed.data(), 1.0f, 0.0f, y.data(), 37);
    for (unsigned k = 0; k < 37; ++k)
        EXPECT_EQ(y[k], 0.0f) << k;
    // NaN must clip to the lower bound. The x86 min and max instructions return their second
    // operand when either is NaN, so operand order matters here.
    const std::vector<float> nans(37, nan);
    kernel.vClip(nans.data(), -1.0f, 1.0f, y.data(), 37);
    EXPECT_EQ(y[0], -1.0f);
    EXPECT_EQ(y[36], -1.0f);

    // NaN is treated like a value below the threshold and replaced by 0.5; 0.7 passes unchanged.
    const float x[] = {0.2f, nan, 0.7f};
    kernel.vThreshold(x, 0.5f, y.data(), 3);
    EXPECT_EQ(y[0], 0.5f);
    EXPECT_EQ(y[1], 0.5f);
    EXPECT_EQ(y[2], 0.7f);

    // An input equal to the threshold already gives +2, and NaN falls to the negative side.
    const float at[] = {0.5f, nan};
    kernel.vThreshSignedConst(at, 0.5f, 2.0f, y.data(), 2);
    EXPECT_EQ(y[0], 2.0f);
    EXPECT_EQ(y[1], -2.0f);

    // Small magnitudes are pushed out to the threshold with their sign kept, while -0.3 already
    // lies beyond it.
    const float small[] = {-0.05f, 0.05f, -0.3f};
    kernel.vSignedThreshold(small, 0.1f, y.data(), 3);
    EXPECT_EQ(y[0], -0.1f);
    EXPECT_EQ(y[1], 0.1f);
    EXPECT_EQ(y[2], -0.3f);

    const float one = 1.0f, three = 3.0f;
    float y1 = 0, y2 = 0;
    // 1 + 3 and 1 - 3 give 4 and -2; the flag set to true halves both.
    kernel.vMidSide(&one, &three, &y1, &y2, 1, false);
    EXPECT_EQ(y1, 4.0f);
    EXPECT_EQ(y2, -2.0f);
    kernel.vMidSide(&one, &three, &y1, &y2, 1, true);
    EXPECT_EQ(y1, 2.0f);
    EXPECT_EQ(y2, -1.0f);

    // The flag chooses how the negative part is stored: -3 stays -3 with false and becomes 3 with
    // true.
    const float split[] = {-3.0f, 2.0f};
    float pos[2], neg[2];
    kernel.vSignSplit(split, pos, neg, 2, false);
    EXPECT_EQ(pos[0], 0.0f);
    EXPECT_EQ(neg[0], -3.0f);
    EXPECT_EQ(pos[1], 2.0f);
    EXPECT_EQ(neg[1], 0.0f);
    kernel.vSignSplit(split, pos, neg, 2, true);
    EXPECT_EQ(neg[0], 3.0f);

    const float m5 = -5.0f;
    kernel.vMaxMag(&m5, &three, y.data(), 1);
    EXPECT_EQ(y[0], 5.0f);

    // Products are truncated towards zero, so -2.7 gives -2. NaN and 6e9 do not fit an int and
    // give INT_MIN, the x86 conversion's result for invalid input.
    const int ia[] = {3, 1, 2};
    const double db[] = {-0.9, std::nan(""), 3e9};
    int iy[3];
    kernel.vMul(ia, db, iy, 3);
    EXPECT_EQ(iy[0], -2);
    EXPECT_EQ(iy[1], INT_MIN);
    EXPECT_EQ(iy[2], INT_MIN);

    const int big = INT_MAX;
    int sum = 0;
    kernel.vsAdd(&big, 1, &sum, 1);
    EXPECT_EQ(sum, INT_MIN);

    // The pointer's type selects the answer. One pointer is null and the other really addresses an
    // int, so neither may be dereferenced.
    EXPECT_EQ(kernel.getNumParallel(static_cast<const float*>(nullptr)), 8u);
    EXPECT_EQ(kernel.getNumParallel(reinterpret_cast<const double*>(&big)), 4u);
    EXPECT_EQ(kernel.getAlignment(), 32u);
    alignas(32) float aligned[9];
    EXPECT_TRUE(kernel.getIsAligned(aligned));
    EXPECT_FALSE(kernel.getIsAligned(aligned + 1));
}

TEST_F(QRVAVXTest, KnownValuesOfReductionsTablesAndComplexOperations)
{
    float r = 0.0f;
    // The mean of no elements is NaN, while empty sums are zero. The sign bit is tested separately
    // because -0.0 compares equal to 0.0.
    kernel.mean(static_cast<const float*>(nullptr), &r, 0);
    EXPECT_TRUE(std::isnan(r));
    kernel.sumSq(static_cast<const float*>(nullptr), &r, 0);
    EXPECT_EQ(r, 0.0f);
    EXPECT_FALSE(std::signbit(r));
    // Starts at 1 so that the zero below proves the result was written.
    double d = 1.0;
    kernel.dotProduct(static_cast<const double*>(nullptr), static_cast<const double*>(nullptr), &d, 0);
    EXPECT_EQ(d, 0.0);

    const float table[] = {0.0f, 1.0f, 4.0f};
    const float at[] = {-1.0f, 3.0f};
    float y[2];
    // Outside the table the end segments are extended: below, 0 - 1 * 1 = -1; above, 4 + (3 - 2) *
    // 3 = 7.
    kernel.vTabiExtrp(at, 1.0f, 0.0f, table, 3, y, 2);
    EXPECT_EQ(y[0], -1.0f);
    EXPECT_EQ(y[1], 7.0f);

    // The highest power comes first: 2x + 3 at -2.5 is -2.
    const double coefficients[] = {2.0, 3.0};
    const double x[] = {0.0, 1.0, -2.5};
    double p[3];
    kernel.vPoly(x, coefficients, 2, p, 3);
    EXPECT_EQ(p[0], 3.0);
    EXPECT_EQ(p[1], 5.0);
    EXPECT_EQ(p[2], -2.0);
    const double nanIn = std::nan("");
    kernel.vPoly(&nanIn, coefficients, 1, p, 1);
    EXPECT_EQ(p[0], 2.0) << "one coefficient never reads x";

    const float tri[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    float t[5];
    kernel.vTri(tri, 1.0f, 1.0f, t, 5);
    EXPECT_EQ(std::vector<float>(t, t + 5), (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f, 0.0f}));
    // -0.5 and 1.5 both give the peak value 1, as a triangle of period one does at 0.5.
    const float norm[] = {-0.5f, 0.0f, 0.25f, 0.5f, 1.5f};
    kernel.vTriNorm(norm, t, 5);
    EXPECT_EQ(std::vector<float>(t, t + 5), (std::vector<float>{1.0f, 0.0f, 0.5f, 1.0f, 1.0f}));

    const QRVComplex<float> a{1.0f, 2.0f}, b{3.0f, 4.0f};
    QRVComplex<float> acc{1.0f, 1.0f};
    // (1 + 2i)(3 + 4i) = -5 + 10i, added to the 1 + 1i already in acc.
    kernel.zvMulAdd(&a, &b, &acc, 1);
    EXPECT_EQ(acc.real, -4.0f);
    EXPECT_EQ(acc.imag, 11.0f);
    float yr = 1.0f, yi = 2.0f;
    const float ar = 3.0f, ai = 4.0f;
    QRVSplitComplex<float> inPlace{&yr, &yi};
    const QRVSplitComplex<float> by{const_cast<float*>(&ar), const_cast<float*>(&ai)};
    // The product overwrites its first factor, so both old parts must be read before either is
    // stored: using the new real part -5 would give an imaginary part of -14.
    kernel.zvMul(&inPlace, &by, 1);
    EXPECT_EQ(yr, -5.0f);
    EXPECT_EQ(yi, 10.0f);

    const float interleaved[] = {1.0f, 2.0f, 3.0f, 4.0f};
    float re[2], im[2];
    kernel.vComplexToReal(interleaved, re, im, 2);
    EXPECT_EQ(re[1], 3.0f);
    EXPECT_EQ(im[0], 2.0f);
}

TEST_F(QRVAVXTest, SortIndexOrdersAPermutation)
{
    const float small[] = {3.0f, 1.0f, 2.0f};
    // The 9s are not valid indices, so the sort must not depend on what idx holds on entry.
    int idx[3] = {9, 9, 9};
    kernel.vSortIndex(small, idx, 3, true);
    EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{1, 2, 0}));
    kernel.vSortIndex(small, idx, 3, false);
    EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{0, 2, 1}));
    kernel.vSortIndex(small, idx, 0, true);
    EXPECT_EQ(idx[0], 0) << "n = 0 writes nothing";

    for (unsigned n : {1u, 2u, 37u, 1000u})
        for (bool ascending : {true, false})
        {
            std::vector<double> values(n);
            // Only 13 values from -6 to 6 occur, so n = 37 already repeats each one at least
            // twice.
            for (unsigned k = 0; k < n; ++k)
                values[k] = static_cast<double>((k * 7919u) % 13u) - 6.0;  // many equal values
            std::vector<int> order(n, -1);
            kernel.vSortIndex(values.data(), order.data(), n, ascending);
            std::vector<int> seen(n, 0);
            // The range test comes before seen[i] is touched, and a repeated index fails. The
            // assertion also stops the test before a bad index reaches values below.
            for (int i : order)
                ASSERT_TRUE(i >= 0 && i < static_cast<int>(n) && seen[i]++ == 0) << "not a permutation, n = " << n;
            // Equal neighbours pass in both directions, so the order among ties is left open.
            for (unsigned k = 1; k < n; ++k)
                EXPECT_TRUE(ascending ? values[order[k - 1]] <= values[order[k]] : values[order[k - 1]] >= values[order[k]])
                    << "n = " << n << " at " << k;
        }
}

// The tail of a crossfade groups differently from the blocks, and a signed split of +inf in a block gives NaN:
// a count that ends in a tail shows both forms.
TEST_F(QRVAVXTest, BlockAndTailFormsDifferWhereTheyShould)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Blocks of 32 leave one element over: indices 0 and 31 are the ends of the block, and 32 is
    // the tail.
    std::vector<float> x(33, inf), pos(33), neg(33);
    kernel.vSignSplit(x.data(), pos.data(), neg.data(), 33, false);
    EXPECT_TRUE(std::isnan(neg[0]));
    EXPECT_TRUE(std::isnan(neg[31]));
    EXPECT_EQ(neg[32], 0.0f);
    EXPECT_EQ(pos[32], inf);
}

TEST_F(QRVAVXTest, ControlRegisterOperations)
{
    const std::int64_t before = kernel.getCSR();
    // Both bits start cleared, so the next check can pass only if setDAZFTZ(true) sets them.
    kernel.setCSR(before & ~std::int64_t{0x8040});
    kernel.setDAZFTZ(true);
    EXPECT_EQ(kernel.getCSR() & 0x8040, 0x8040);
    kernel.setDAZFTZ(false);
    EXPECT_EQ(kernel.getCSR(), before & ~std::int64_t{0x8040}) << "rounding mode and masks kept";
    EXPECT_EQ(kernel.getDAZFTZMask(), 0x8040);
    // The control register belongs to the thread and outlives the test, so later tests would
    // inherit a changed value.
    kernel.setCSR(before);
}
} // namespace qrvavx_test
} // namespace
