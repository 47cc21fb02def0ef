/*
 * Checks the 512-bit kernel QRVAVX512F from several sides: against a scalar oracle described by
 * block and lane sizes, against hand-computed values at rounding and selection edges, and against
 * the 256-bit FMA kernels. Many inputs are sized as whole blocks plus a few elements, because
 * block code and remainder code may use different formulas and both results are pinned. Fixtures
 * skip their tests on processors without the needed instructions, while the selection test needs
 * no such check. The templated helpers take a QRVSIMD reference, so one body serves float and
 * double. The tests at the end change the globally installed kernel and reset it afterwards.
 */
#include "KernelOracle.h"

#include "vector/QRVAVX.h"
#include "vector/QRVAVX2FMA.h"
#include "vector/QRVAVX512F.h"
#include "vector/QRVAVXFMA.h"
#include "vector/QRVCPUDetect.h"
#include "vector/QRVSSE41.h"
#include "vector/vQRV_simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
namespace qrvavx512_f_test
{
// Both conditions are needed: level 9 alone does not imply FMA3 here, and the selection test below
// expects GetSIMDFor to pass over QRVAVX512F when FMA is missing.
bool processorRunsAVX512F() { return QRVCPUDetect::instrset_detect() >= 9 && QRVCPUDetect::hasFMA3(); }

class QRVAVX512FTest : public ::testing::Test
{
protected:
    // A skip raised in SetUp keeps the test body from running, so no kernel operation executes on
    // an unsuitable processor. The kernel member is constructed before SetUp, so its constructor
    // runs there all the same.
    void SetUp() override
    {
        if (!processorRunsAVX512F())
            GTEST_SKIP() << "processor without AVX-512F and FMA3";
    }
    QRVAVX512F kernel;
};

// Storage with a chosen distance from a 64-byte boundary.
template <typename T>
class Placed
{
public:
    // The 128 spare bytes cover up to 63 bytes of skipping to the boundary plus the offset, so
    // offsets up to 65 bytes stay inside the storage. The tests use 0 and 32.
    Placed(std::size_t count, std::size_t offsetBytes) : storage(count * sizeof(T) + 128)
    {
        const auto addr = reinterpret_cast<std::uintptr_t>(storage.data());
        // With an address 16 bytes past a boundary, (64 - 16) % 64 skips 48 bytes. The outer
        // remainder matters when the address is already on a boundary: it turns 64 into 0.
        start = reinterpret_cast<T*>(storage.data() + (64 - addr % 64) % 64 + offsetBytes);
    }
    T* data() const { return start; }
    // Const but returning a mutable reference: constness covers the placement, not the elements,
    // which lets the tests fill Placed objects declared const.
    T& operator[](std::size_t k) const { return start[k]; }

private:
    std::vector<unsigned char> storage;
    // Points into storage and is computed once in the constructor, so these objects are built in
    // place and not copied; a copy would keep the address of the source's buffer.
    T* start;
};

// Values lie in [-2, 2) and depend only on the seed and the count, so a run can be repeated. T has
// to be a floating-point type, as the distribution requires.
template <typename T>
std::vector<T> randomValues(std::size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<T> d(T(-2), T(2));
    std::vector<T> v(count);
    for (T& e : v)
        e = d(rng);
    return v;
}

// Stricter than ==: +0 and -0 differ, and two NaNs match only with identical payloads. A count of
// 0 compares equal.
template <typename T>
bool sameBits(const T* a, const T* b, std::size_t count)
{
    return std::memcmp(a, b, count * sizeof(T)) == 0;
}

TEST_F(QRVAVX512FTest, OperationsMatchTheScalarOracleBitForBit)
{
    orv::test::OracleParams params;
    params.kernelName = "QRVAVX512F";
    params.make = [] { return new QRVAVX512F; };
    // Lane counts and the pairs below are given per precision, float first and double second.
    params.floatLanes = 16;
    params.doubleLanes = 8;
    params.fused = true;
    // Double blocks form the negative part by subtraction and float blocks do not.
    // SelectionEdgesPerPrecision shows the effect: an input of +infinity gives NaN in double
    // blocks and +0 in float.
    params.signSplitSubtracts = {false, true};
    // Concerns x equal to the threshold: double blocks count it as below and return -c, float
    // blocks return +c.
    params.threshSignedConstAtOrBelow = {false, true};
    params.signedThresholdXor = true;
    params.nanThresholds = {false, true};
    params.alsoFlushingDenormals = true;
    // Elements per whole block for each operation; what is left over goes through the remainder
    // code. With {32, 32} for vTabi, 33 doubles make one block and one remaining element; with
    // {32, 16} for vThreshSignedConst, 17 doubles do. A changed loop size in the kernel has to be
    // changed here too, since the block border decides which rounding an element gets.
    params.blocks = {
        {"svDiv", {16, 4}},       {"vAbs", {8, 4}},          {"vAdd(x,y)", {16, 8}},
        {"vAdd", {16, 8}},        {"vAddMul", {16, 8}},      {"vCopySign", {8, 4}},
        {"vCrossfade", {16, 8}},  {"vDiv", {8, 4}},          {"vClip", {32, 16}},
        {"vClr", {16, 8}},        {"vFill", {16, 8}},        {"vFloor", {8, 4}},
        {"vFrac", {8, 4}},        {"vMax", {8, 4}},          {"vMaxMag", {8, 4}},
        {"vMidSide", {32, 16}},   {"vMul(x,y)", {16, 8}},    {"vMul", {16, 8}},
        {"vMul(int)", {1, 1}},    {"vMulAdd", {8, 4}},       {"vMulMul", {16, 8}},
        {"vMulMulAdd", {8, 4}},   {"vMulMulSub", {1, 1}},    {"vMulSub", {1, 1}},
        {"vNeg", {8, 4}},         {"vRec", {16, 4}},         {"vsDiv", {16, 8}},
        {"vSignSplit", {32, 16}}, {"vSub", {16, 8}},         {"vsAdd", {32, 16}},
        {"vsMul", {32, 32}},      {"vsMulAdd", {16, 4}},     {"vsMulsAdd", {8, 4}},
        {"vsMulsMulAdd", {8, 4}}, {"vSubMul", {16, 8}},      {"vSubsMul", {8, 4}},
        {"vSq(y)", {16, 8}},      {"vSq", {16, 8}},          {"vSwap", {1, 1}},
        {"vThreshold", {8, 4}},   {"vThreshSignedConst", {32, 16}}, {"vSignedThreshold", {8, 4}},
        {"vsAdd(int)", {32, 32}}, {"vsMul(int)", {32, 32}},
        {"mean", {8, 4}},         {"sumSq", {32, 16}},       {"dotProduct", {32, 32}},
        {"vBiquadProcess", {1, 1}}, {"vConv", {8, 4}},       {"vDownsample", {16, 8}},
        {"vPoly", {16, 8}},       {"vInterpQuad", {32, 16}}, {"vTabi", {32, 32}},
        {"vTabiExtrp", {32, 32}}, {"vTri", {8, 4}},          {"vTriNorm", {8, 4}},
        {"vComplexToReal", {1, 1}}, {"zvAdd", {16, 8}},      {"zvMul", {8, 4}},
        {"zvMulAdd", {8, 4}},     {"zvMulAdd(split)", {16, 16}}, {"zvMulAdd2", {16, 8}},
    };
    // For operations that add up many terms, the number of parallel partial sums fixes the order
    // of the additions and so the rounded result. It is separate from the block size: double
    // dotProduct works in blocks of 32 but keeps 8 partial sums.
    params.lanes = {
        {"mean", {8, 4}}, {"sumSq", {8, 4}}, {"dotProduct", {16, 8}}, {"vConv", {8, 4}}, {"vDownsample", {16, 8}},
    };
    orv::test::runKernelOracle(params);
}

TEST_F(QRVAVX512FTest, LanesAndAlignment)
{
    // The null pointers serve only to choose the float or double overload.
    EXPECT_EQ(kernel.getNumParallel(static_cast<const float*>(nullptr)), 16u);
    EXPECT_EQ(kernel.getNumParallel(static_cast<const double*>(nullptr)), 8u);
    EXPECT_EQ(kernel.getAlignment(), 64u);
    const Placed<double> at64(8, 0), at32(8, 32);
    EXPECT_TRUE(kernel.getIsAligned(at64.data()));
    EXPECT_TRUE(kernel.getIsAligned(reinterpret_cast<const float*>(at64.data())));
    EXPECT_FALSE(kernel.getIsAligned(at32.data()));
    EXPECT_FALSE(kernel.getIsAligned(reinterpret_cast<const float*>(at32.data())));
    // A null pointer counts as aligned, since its address is a multiple of 64.
    EXPECT_TRUE(kernel.getIsAligned(static_cast<const float*>(nullptr)));
}

// Where the block decides which formula an element gets, the 512-bit blocks put it elsewhere than the
// 256-bit kernels do.
TEST_F(QRVAVX512FTest, FloatMultiplyAccumulateBlocks)
{
    // The exact square of e is 1 + 2^-11 + 2^-24, and as a float it rounds to 1 + 2^-11. A real
    // part e*e - e*e that rounds one product and fuses the other therefore leaves 2^-24, and the
    // sign tells which one was fused: negative when the subtracted product stayed exact. With both
    // products rounded the result would be 0.
    const float e = 1.0f + std::ldexp(1.0f, -12);
    const float tiny = std::ldexp(1.0f, -24), imag = 2.0f + std::ldexp(1.0f, -10);
    // Twelve is below the split form's float block of 16, so those elements all take the remainder
    // code, but it is one block of 8 plus 4 elements for the interleaved form.
    constexpr unsigned n = 12;
    std::vector<float> a(n, e), zero(n, 0.0f);
    std::vector<float> yr = zero, yi = zero, y2r = zero, y2i = zero;
    kernel.zvMulAdd(a.data(), a.data(), a.data(), a.data(), yr.data(), yi.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ(yr[k], -tiny) << "split zvMulAdd, element " << k;
        EXPECT_EQ(yi[k], imag) << k;
    }
    // The operation accumulates into its outputs, so they have to go back to zero before the next
    // call for the same expected values to hold.
    yr = zero;
    yi = zero;
    kernel.zvMulAdd2(a.data(), a.data(), a.data(), a.data(), a.data(), a.data(), yr.data(), yi.data(), y2r.data(),
                     y2i.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ(yr[k], -tiny) << "zvMulAdd2 first, element " << k;
        EXPECT_EQ(y2r[k], -tiny) << "zvMulAdd2 second, element " << k;
        EXPECT_EQ(y2i[k], imag) << k;
    }
    std::vector<QRVComplex<float>> ca(n, QRVComplex<float>{e, e}), cy(n, QRVComplex<float>{0.0f, 0.0f});
    kernel.zvMulAdd(ca.data(), ca.data(), cy.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        // The block of 8 fuses the added product and the remainder fuses the subtracted one, hence
        // the change of sign at element 8.
        EXPECT_EQ(cy[k].real, k < 8 ? tiny : -tiny) << "interleaved zvMulAdd, element " << k;
        EXPECT_EQ(cy[k].imag, imag) << k;
    }
    // Every product form rounds the same way in blocks and remainder.
    kernel.zvMul(ca.data(), ca.data(), cy.data(), n);
    // sy wraps yr and yi, which still hold the zvMulAdd2 results. Expecting +tiny where -tiny
    // stood also shows that zvMul overwrites its output instead of adding to it.
    const QRVSplitComplex<float> sa{a.data(), a.data()}, sy{yr.data(), yi.data()};
    kernel.zvMul(&sa, &sa, &sy, n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ(cy[k].real, tiny) << k;
        EXPECT_EQ(yr[k], tiny) << k;
        EXPECT_EQ(yi[k], imag) << k;
    }

    // The exact product is 1 - 2^-46, which rounds to 1 as a float. Only a fused operation keeps
    // the -2^-46 after adding -1; separate rounding would give 0. One element means the remainder
    // code alone is tested.
    const float fused[] = {1.0f + std::ldexp(1.0f, -23)}, other[] = {1.0f - std::ldexp(1.0f, -23)}, minusOne[] = {-1.0f};
    float r;
    kernel.vMulAdd(fused, other, minusOne, &r, 1);
    EXPECT_EQ(r, -std::ldexp(1.0f, -46));
}

TEST_F(QRVAVX512FTest, DoubleBlocksOfEight)
{
    const double tiny = std::ldexp(1.0, -52);
    // Each small square is 2^-54, a quarter of the spacing of doubles above 1, so adding them one
    // at a time to 1 changes nothing.
    std::vector<double> x(32, std::ldexp(1.0, -27));
    x[0] = 1.0;
    double r;
    kernel.dotProduct(x.data(), x.data(), &r, 16);
    EXPECT_EQ(r, 1.0) << "no whole block of 32: one chain";
    kernel.dotProduct(x.data(), x.data(), &r, 32);
    // With 8 partial sums of 4 terms each, the sum holding the 1 loses its small terms, while the
    // other seven each reach 4 * 2^-54 = 2^-52 exactly. That gives 1 + 7 * 2^-52.
    EXPECT_EQ(r, 1.0 + 7 * tiny);
    double r2;
    // Both results have to round as the single product does, so the same input is passed for each.
    kernel.dotProduct2(x.data(), x.data(), x.data(), &r, &r2, 32);
    EXPECT_EQ(r, 1.0 + 7 * tiny);
    EXPECT_EQ(r2, 1.0 + 7 * tiny);

    // Nine outputs with 8 taps and a step of 1 read exactly 16 inputs. A term of 2^-53 is half the
    // spacing above 1, so a single chain starting at 1 rounds back to 1 at every step, as output 8
    // shows. In the block one small term is lost to the 1 and the other six join up first, giving
    // 6 * 2^-53 = 3 * 2^-52.
    std::vector<double> filter(8, std::ldexp(1.0, -53)), ones(16, 1.0), y(9, -1.0);
    filter[0] = 1.0;
    kernel.vDownsample(ones.data(), 1, filter.data(), 8, y.data(), 9);
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ(y[k], 1.0 + 3 * tiny) << k;
    EXPECT_EQ(y[8], 1.0);
    kernel.vDownsample(ones.data(), 1, filter.data(), 4, y.data(), 5);
    for (unsigned k = 0; k < 5; ++k)
        EXPECT_EQ(y[k], 1.0) << "fewer outputs than a block: chains only, " << k;

    // The exact value is 1 + 2 * 2^-54 = 1 + 2^-53, halfway between two doubles. Rounded once it
    // ties to 1, as in the block. Weighting both entries gives a rounded 1 plus 3 * 2^-54, which
    // goes up to 1 + 2^-52, the value expected in the remainder.
    const double table[] = {1.0, 3.0};
    std::vector<double> at(33, std::ldexp(1.0, -54)), out(33);
    kernel.vTabi(at.data(), 1.0, 0.0, table, 2, out.data(), 33);
    for (unsigned k = 0; k < 32; ++k)
        EXPECT_EQ(out[k], 1.0) << k;
    EXPECT_EQ(out[32], 1.0 + tiny);
    const double steps[] = {10.0, 20.0, 30.0};
    // A NaN position picks the first entry in the block and the last one in the remainder, so a
    // change in how the index is limited shows up here.
    std::vector<double> nans(33, std::numeric_limits<double>::quiet_NaN());
    kernel.vTabi(nans.data(), 1.0, 0.0, steps, 3, out.data(), 33);
    EXPECT_EQ(out[0], 10.0);
    EXPECT_EQ(out[31], 10.0);
    EXPECT_EQ(out[32], 30.0);

    std::vector<double> tri(5, 0.25), triOut(5);
    // An odd integer this large has no room for a fraction: adding 0.5 rounds to 2^52 + 2. Twice
    // the distance to that integer is the 2 expected in the block, while the remainder finds the
    // true value 0. Swapping the ends of the array moves the same input from the remainder into
    // the block of 4.
    tri[4] = std::ldexp(1.0, 52) + 1.0;
    kernel.vTriNorm(tri.data(), triOut.data(), 5);
    EXPECT_EQ(triOut[4], 0.0);
    std::swap(tri[0], tri[4]);
    kernel.vTriNorm(tri.data(), triOut.data(), 5);
    EXPECT_EQ(triOut[0], 2.0);

    // A mix of 1 should select a, which is 1. Since 2^53 + 1 is not a double and rounds to 2^53,
    // adding a to b before taking b off again leaves 0, the value pinned for the block of 8.
    std::vector<double> a(9, 1.0), b(9, std::ldexp(1.0, 53)), mix(9, 1.0), fade(9);
    kernel.vCrossfade(a.data(), b.data(), mix.data(), fade.data(), 9);
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ(fade[k], 0.0) << k;
    EXPECT_EQ(fade[8], 1.0);
}

// The two halves follow their own rules at the edges where the blocks and the remainder select differently.
TEST_F(QRVAVX512FTest, SelectionEdgesPerPrecision)
{
    // Every element equals the threshold. Seventeen doubles are one block of 16, which gives -c,
    // and one remaining element, which gives +c; the call with 15 forms no block, so all give +c.
    std::vector<double> atT(17, 1.0), yd(17);
    kernel.vThreshSignedConst(atT.data(), 1.0, 2.0, yd.data(), 17);
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(yd[k], -2.0) << k;
    EXPECT_EQ(yd[16], 2.0);
    kernel.vThreshSignedConst(atT.data(), 1.0, 2.0, yd.data(), 15);
    for (unsigned k = 0; k < 15; ++k)
        EXPECT_EQ(yd[k], 2.0) << k;
    std::vector<float> atTf(33, 1.0f), yf(33);
    kernel.vThreshSignedConst(atTf.data(), 1.0f, 2.0f, yf.data(), 33);
    for (unsigned k = 0; k < 33; ++k)
        EXPECT_EQ(yf[k], 2.0f) << "float: x = t gives +c everywhere, " << k;

    // With a NaN threshold the block of 4 returns NaN whatever the input, while the fifth element
    // goes through unchanged.
    const double x5[] = {0.5, -0.25, 3.0, -0.0, 0.75};
    double y5[5];
    kernel.vSignedThreshold(x5, std::numeric_limits<double>::quiet_NaN(), y5, 5);
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_TRUE(std::isnan(y5[k])) << k;
    EXPECT_EQ(y5[4], 0.75);

    const double inf = std::numeric_limits<double>::infinity();
    // Taking the positive part from x computes infinity - infinity in the double block, hence NaN;
    // element 16 is the remainder and gets 0.
    std::vector<double> infs(17, inf), pos(17), neg(17);
    kernel.vSignSplit(infs.data(), pos.data(), neg.data(), 17, true);
    for (unsigned k = 0; k < 17; ++k)
        EXPECT_EQ(pos[k], inf) << k;
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_TRUE(std::isnan(neg[k])) << k;
    EXPECT_EQ(neg[16], 0.0);
    // negF starts at 1 so that a zero must have been written. The signbit check is needed because
    // EXPECT_EQ accepts -0 as equal to 0.
    std::vector<float> infsF(33, std::numeric_limits<float>::infinity()), posF(33), negF(33, 1.0f);
    kernel.vSignSplit(infsF.data(), posF.data(), negF.data(), 33, true);
    for (unsigned k = 0; k < 33; ++k)
    {
        EXPECT_EQ(negF[k], 0.0f) << "float: +inf splits to +0 everywhere, " << k;
        EXPECT_FALSE(std::signbit(negF[k])) << k;
    }

    // This is the float just below 0.5, that is 0.5 - 2^-25. In the block of 8, adding 0.5 rounds
    // up to 1 and the distance to 1 rounds to 0.5, giving 1. The remainder doubles the input
    // exactly to 1 - 2^-24.
    const float half = 0.49999997f;
    std::vector<float> triIn(9, half), triOut(9);
    kernel.vTriNorm(triIn.data(), triOut.data(), 9);
    EXPECT_EQ(triOut[0], 1.0f);
    EXPECT_EQ(triOut[8], 0.99999994f);

    // The float form of the double crossfade case: 2^24 + 1 is not a float, so a is lost in the
    // block of 16 and kept in element 16.
    std::vector<float> a(17, 1.0f), b(17, 16777216.0f), mix(17, 1.0f), fade(17);
    kernel.vCrossfade(a.data(), b.data(), mix.data(), fade.data(), 17);
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(fade[k], 0.0f) << k;
    EXPECT_EQ(fade[16], 1.0f);
}

// Known table values hold in the whole blocks and in the remainder alike: each position fills a whole array
// of 40 elements, 32 in a block and 8 after it.
template <typename T>
void checkTables(const QRVSIMD& kernel)
{
    // One operation at one position, with a result that both parts of the loop must reach exactly.
    struct Case
    {
        const char* op;
        std::vector<T> table;
        T position, expected;
    };
    const T inf = std::numeric_limits<T>::infinity();
    // vTabi holds the end entries outside the table, so -2 gives 0 and 7 gives 30. vTabiExtrp
    // continues the end segments: -1 gives 0 - 10 and 4 gives 40 + 20. The vInterpQuad table holds
    // (i + 1)^2, which a parabola reproduces, so 1.5 gives 2.5^2 = 6.25 and -1 gives 0. That
    // operation takes no table length, so its positions have to stay where entries exist.
    const Case cases[] = {
        {"vTabi", {0, 10, 20, 30}, T(1.5), T(15)},      {"vTabi", {0, 10, 20, 30}, T(2), T(20)},
        {"vTabi", {0, 10, 20, 30}, T(-2), T(0)},        {"vTabi", {0, 10, 20, 30}, T(7), T(30)},
        {"vTabi", {0, 10, 20, 30}, inf, T(30)},         {"vTabi", {0, 10, 20, 30}, -inf, T(0)},
        {"vTabi", {5}, T(0.5), T(5)},                   {"vTabiExtrp", {0, 10, 20, 40}, T(-1), T(-10)},
        {"vTabiExtrp", {0, 10, 20, 40}, T(3), T(40)},   {"vTabiExtrp", {0, 10, 20, 40}, T(4), T(60)},
        {"vTabiExtrp", {0, 10, 20, 40}, T(2.5), T(30)}, {"vInterpQuad", {1, 4, 9, 16, 25}, T(1.5), T(6.25)},
        {"vInterpQuad", {1, 4, 9, 16, 25}, T(0.5), T(2.25)}, {"vInterpQuad", {1, 4, 9, 16, 25}, T(0), T(1)},
        {"vInterpQuad", {1, 4, 9, 16, 25}, T(-1), T(0)},     {"vInterpQuad", {1, 4, 9, 16, 25}, T(3), T(16)},
    };
    for (const Case& c : cases)
    {
        const std::vector<T> x(40, c.position);
        // No case expects -99, so an element the kernel left unwritten fails the comparison.
        std::vector<T> y(40, T(-99));
        const std::string op = c.op;
        const unsigned length = static_cast<unsigned>(c.table.size());
        if (op == "vTabi")
            kernel.vTabi(x.data(), T(1), T(0), c.table.data(), length, y.data(), 40);
        else if (op == "vTabiExtrp")
            kernel.vTabiExtrp(x.data(), T(1), T(0), c.table.data(), length, y.data(), 40);
        else
            kernel.vInterpQuad(c.table.data(), x.data(), y.data(), 40);
        // First and last element of the block, then first and last of the remainder.
        for (unsigned k : {0u, 31u, 32u, 39u})
            EXPECT_EQ(y[k], c.expected) << sizeof(T) << "-byte " << op << " at " << c.position << ", element " << k;
    }
    // NaN positions: the first entry in the blocks, the last one after them.
    const T steps[] = {10, 20, 30};
    std::vector<T> nans(40, std::numeric_limits<T>::quiet_NaN()), y(40);
    kernel.vTabi(nans.data(), T(1), T(0), steps, 3, y.data(), 40);
    EXPECT_EQ(y[5], T(10));
    EXPECT_EQ(y[35], T(30));
    kernel.vTabiExtrp(nans.data(), T(1), T(0), steps, 3, y.data(), 40);
    EXPECT_TRUE(std::isnan(y[5]) && std::isnan(y[35]));
}

TEST_F(QRVAVX512FTest, KnownTableValuesInBlocksAndRemainder)
{
    checkTables<float>(kernel);
    checkTables<double>(kernel);
}

// Filters both channels in one call and in two, and wants identical bits. The sizes include an
// empty filter, a factor of 0, which keeps the window in place, and output counts on both sides of
// 16.
template <typename T>
void checkDownsample2(const QRVSIMD& kernel)
{
    for (unsigned taps : {0u, 3u, 16u, 37u})
        for (int factor : {0, 1, 3})
            for (unsigned n : {1u, 15u, 16u, 40u})
            {
                // The last window starts at factor * (n - 1), and the factor is at most 3, so 3n +
                // taps inputs cover every read.
                const std::size_t length = std::size_t{n} * 3 + taps;
                const std::vector<T> x1 = randomValues<T>(length, 1 + taps), x2 = randomValues<T>(length, 2 + n);
                const std::vector<T> filter = randomValues<T>(taps, 3);
                std::vector<T> y1(n), y2(n), one(n), two(n);
                kernel.vDownsample2(x1.data(), x2.data(), factor, filter.data(), taps, y1.data(), y2.data(), n);
                kernel.vDownsample(x1.data(), factor, filter.data(), taps, one.data(), n);
                kernel.vDownsample(x2.data(), factor, filter.data(), taps, two.data(), n);
                EXPECT_TRUE(sameBits(y1.data(), one.data(), n) && sameBits(y2.data(), two.data(), n))
                    << sizeof(T) << "-byte taps=" << taps << " factor=" << factor << " n=" << n;
            }
}

TEST_F(QRVAVX512FTest, TwoChannelDownsampleEqualsTwoCalls)
{
    checkDownsample2<float>(kernel);
    checkDownsample2<double>(kernel);
}

// Arrays 32 bytes past a 64-byte boundary take the 256-bit kernels' aligned path and the 512-bit kernels'
// unaligned one; the values stay those of 64-byte aligned arrays.
template <typename T>
void checkHalfAligned(const QRVSIMD& kernel)
{
    constexpr unsigned n = 100;
    const std::vector<T> values = randomValues<T>(n, 9);
    // Five entries suit the vTabiExtrp call below: an offset of 2 moves inputs from [-2, 2) to [0,
    // 4).
    const T table[] = {T(1), T(-2), T(0.5), T(4), T(3)};
    using Op = void (*)(const QRVSIMD&, const T*, const T*, T*, T*, const T*);
    // The lambdas capture nothing, which is what lets them convert to plain function pointers; n
    // can be used inside because it is a compile-time constant.
    const Op ops[] = {
        [](const QRVSIMD& k, const T* a, const T* b, T* y, T*, const T*) { k.vAdd(a, b, y, n); },
        [](const QRVSIMD& k, const T* a, const T* b, T* y, T*, const T*) { k.vDiv(a, b, y, n); },
        [](const QRVSIMD& k, const T* a, const T* b, T* y, T*, const T*) { k.dotProduct(a, b, y, n); },
        [](const QRVSIMD& k, const T* a, const T*, T* y, T*, const T*) { k.sumSq(a, y, n); },
        [](const QRVSIMD& k, const T* a, const T* b, T* y, T* z, const T*) { k.vMidSide(a, b, y, z, n, true); },
        [](const QRVSIMD& k, const T* a, const T*, T* y, T*, const T* t) { k.vTabiExtrp(a, T(1), T(2), t, 5, y, n); },
        [](const QRVSIMD& k, const T* a, const T* b, T* y, T* z, const T*) { k.zvMulAdd(a, b, a, b, y, z, n); },
        [](const QRVSIMD& k, const T* a, const T* b, T* y, T* z, const T*) {
            // Two adjacent scalars form one complex value, so n / 2 of them use up the n scalars
            // of each array.
            k.zvMulAdd(reinterpret_cast<const QRVComplex<T>*>(a), reinterpret_cast<const QRVComplex<T>*>(b),
                       reinterpret_cast<QRVComplex<T>*>(y), n / 2);
            (void)z;
        },
    };
    int index = 0;
    for (const Op op : ops)
    {
        std::vector<std::vector<T>> results;
        for (std::size_t offset : {std::size_t{0}, std::size_t{32}})
        {
            const Placed<T> a(n, offset), b(n, offset), y(n, offset), z(n, offset);
            for (unsigned k = 0; k < n; ++k)
            {
                // y and z need fixed starting values because some operations accumulate into them
                // and others leave elements untouched, yet both arrays are compared in full.
                a[k] = values[k];
                b[k] = values[n - 1 - k];
                y[k] = T(0.25);
                z[k] = T(-0.5);
            }
            op(kernel, a.data(), b.data(), y.data(), z.data(), table);
            std::vector<T> r(y.data(), y.data() + n);
            r.insert(r.end(), z.data(), z.data() + n);
            results.push_back(r);
        }
        EXPECT_TRUE(sameBits(results[0].data(), results[1].data(), 2 * n)) << sizeof(T) << "-byte operation " << index;
        ++index;
    }
}

TEST_F(QRVAVX512FTest, HalfAlignedArraysGiveTheAlignedResults)
{
    checkHalfAligned<float>(kernel);
    checkHalfAligned<double>(kernel);
}

TEST_F(QRVAVX512FTest, ControlRegisterOperations)
{
    // Saved first and put back at the end, because the register belongs to the thread and later
    // tests would otherwise run with changed denormal handling. EXPECT rather than ASSERT lets the
    // restore happen after a failed check.
    const std::int64_t saved = kernel.getCSR();
    EXPECT_EQ(kernel.getDAZFTZMask(), 0x8040);
    kernel.setDAZFTZ(true);
    EXPECT_EQ(kernel.getCSR() & 0x8040, 0x8040);
    // The remaining bits, such as rounding mode and exception masks, must not change.
    EXPECT_EQ(kernel.getCSR() & ~std::int64_t{0x8040}, saved & ~std::int64_t{0x8040});
    kernel.setDAZFTZ(false);
    EXPECT_EQ(kernel.getCSR() & 0x8040, 0);
    kernel.setCSR(saved);
    EXPECT_EQ(kernel.getCSR(), saved);
}

// ---- Selection

TEST(AVX512FSelection, LevelNineWithFMAGetsTheClass)
{
    // Level 10 checks that a higher level still yields this class instead of falling through. Only
    // the type is examined and no kernel operation is called, so the test has no processor check.
    for (int level : {9, 10})
    {
        const std::unique_ptr<QRVSIMD> k(GetSIMDFor(level, true));
        EXPECT_NE(dynamic_cast<const QRVAVX512F*>(k.get()), nullptr) << level;
    }
    const std::unique_ptr<QRVSIMD> withoutFMA(GetSIMDFor(9, false));
    EXPECT_EQ(dynamic_cast<const QRVAVX512F*>(withoutFMA.get()), nullptr);
}

class AVX512FInstalled : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!processorRunsAVX512F())
            GTEST_SKIP() << "processor without AVX-512F and FMA3";
    }
    // Runs after a failed ASSERT too, so the lower kernel installed by the test does not stay in
    // the global vQRV_simd for later tests.
    void TearDown() override { vQRV_wrapperReset(); }
};

TEST_F(AVX512FInstalled, ThisProcessorRunsTheClassAndCanStepDown)
{
    // The reset comes first so that the installed kernel reflects this processor and not an
    // earlier test's choice.
    ASSERT_TRUE(vQRV_wrapperReset());
    EXPECT_NE(dynamic_cast<const QRVAVX512F*>(vQRV_simd.get()), nullptr);
    EXPECT_EQ(vQRV_alignment(), 64u);

    // Asks for level 5 without FMA. The reported alignment has to follow the installed kernel,
    // going from 64 down to 16.
    ASSERT_TRUE(vQRV_vSSETestInit(5, false));
    EXPECT_NE(dynamic_cast<const QRVSSE41*>(vQRV_simd.get()), nullptr);
    EXPECT_EQ(vQRV_alignment(), 16u);
}

// ---- Against the 256-bit kernels with FMA, where the two classes must give the same bits.

// Random data with the values that tell operations apart; six arrays, long enough for interleaved forms.
template <typename T>
std::vector<std::vector<T>> comparisonData(unsigned n, unsigned seed)
{
    std::vector<std::vector<T>> arrays;
    const T specials[] = {T(0), T(-0.0), T(0.5), T(-1.5), T(2.5), std::numeric_limits<T>::infinity(),
                          std::numeric_limits<T>::quiet_NaN()};
    for (unsigned j = 0; j < 6; ++j)
    {
        // Interleaved complex operations use 2n scalars. The 16 extra elements cover filter reads
        // beyond n and leave room for state values even when n is 0.
        std::vector<T> v = randomValues<T>(2 * std::size_t{n} + 16, seed + j);
        // Every eleventh element becomes a special value, and adding j shifts the choice, so
        // arrays used together hold different specials at the same index: at index 0, array 0 has
        // +0 and array 1 has -0.
        for (std::size_t k = 0; k < v.size(); k += 11)
            v[k] = specials[(k / 11 + j) % 7];
        arrays.push_back(v);
    }
    return arrays;
}

template <typename T>
using Call = std::function<void(const QRVSIMD&, std::vector<std::vector<T>>&, unsigned)>;

// Gives both kernels identical copies of the data and compares all six arrays over their whole
// length, so a changed input or a write beyond n also counts as a difference. Two NaNs match
// whatever their sign or payload. It stops at the first difference, but the failure is not fatal,
// so the caller goes on to the next operation.
template <typename T>
void expectSameBits(const QRVSIMD& mine, const QRVSIMD& other, const char* name, const Call<T>& call,
                    bool finiteOnly = false)
{
    // The lengths lie on and around multiples of 8, 16 and 32, so that empty input, remainder
    // only, whole blocks and both together all occur.
    for (unsigned n : {0u, 1u, 3u, 5u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 128u})
    {
        std::vector<std::vector<T>> a = comparisonData<T>(n, 17 + n);
        // Replaces infinities and NaNs for operations that use the value as a table position
        // without limiting it.
        if (finiteOnly)
            for (auto& v : a)
                for (T& e : v)
                    e = std::isfinite(e) ? e : T(0.75);
        std::vector<std::vector<T>> b = a;
        call(mine, a, n);
        call(other, b, n);
        for (std::size_t j = 0; j < a.size(); ++j)
            for (std::size_t k = 0; k < a[j].size(); ++k)
                if (std::memcmp(&a[j][k], &b[j][k], sizeof(T)) != 0 && !(std::isnan(a[j][k]) && std::isnan(b[j][k])))
                {
                    ADD_FAILURE() << name << " n=" << n << " array " << j << " index " << k << ": " << a[j][k]
                                  << " against " << b[j][k];
                    return;
                }
    }
}

// Gives read-only access so that inputs stand out in the call lists; outputs are written through
// d[j].data().
template <typename T>
const T* at(std::vector<std::vector<T>>& d, int j)
{
    return d[j].data();
}

// Table operations read positions from array 0 mapped into a table of 12 entries.
template <typename T>
const T* table12()
{
    // Static, so both kernels read the same entries and the returned pointer stays valid after the
    // call.
    static const std::vector<T> t = randomValues<T>(12, 77);
    return t.data();
}

TEST_F(QRVAVX512FTest, FloatResultsOfTheAVX2FMAKernelWhereTheBlocksAgree)
{
    const QRVAVX2FMA other;
    // An address that is aligned for the 256-bit kernel but not for this one, which confirms that
    // the two classes apply different alignment rules.
    const Placed<float> at32(8, 32);
    EXPECT_TRUE(other.getIsAligned(at32.data()));
    EXPECT_FALSE(kernel.getIsAligned(at32.data()));

    using D = std::vector<std::vector<float>>;
    // Each entry wraps one operation with fixed roles for the arrays. The table calls use factor 3
    // and offset 5, which take values from [-2, 2) to [-1, 11), so positions below the first of
    // the 12 entries occur as well.
    const std::pair<const char*, Call<float>> calls[] = {
        {"mean", [](const QRVSIMD& k, D& d, unsigned n) { k.mean(at(d, 0), d[1].data(), n); }},
        {"meanSq", [](const QRVSIMD& k, D& d, unsigned n) { k.meanSq(at(d, 0), d[1].data(), n); }},
        {"sumSq", [](const QRVSIMD& k, D& d, unsigned n) { k.sumSq(at(d, 0), d[1].data(), n); }},
        {"vTabi", [](const QRVSIMD& k, D& d, unsigned n) { k.vTabi(at(d, 0), 3.0f, 5.0f, table12<float>(), 12, d[1].data(), n); }},
        {"vTabiExtrp",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vTabiExtrp(at(d, 0), 3.0f, 5.0f, table12<float>(), 12, d[1].data(), n); }},
        {"vInterpQuad", [](const QRVSIMD& k, D& d, unsigned n) { k.vInterpQuad(table12<float>(), at(d, 0), d[1].data(), n); }},
        {"vPoly", [](const QRVSIMD& k, D& d, unsigned n) { k.vPoly(at(d, 0), at(d, 2), 5, d[1].data(), n); }},
        {"vTri", [](const QRVSIMD& k, D& d, unsigned n) { k.vTri(at(d, 0), 1.5f, 3.0f, d[1].data(), n); }},
        {"vTriNorm", [](const QRVSIMD& k, D& d, unsigned n) { k.vTriNorm(at(d, 0), d[1].data(), n); }},
        {"zvMulAdd interleaved",
         [](const QRVSIMD& k, D& d, unsigned n) {
             // Array 2 is both addend and result, so its earlier contents take part in the
             // rounding that is compared.
             k.zvMulAdd(reinterpret_cast<const QRVComplex<float>*>(at(d, 0)),
                        reinterpret_cast<const QRVComplex<float>*>(at(d, 1)),
                        reinterpret_cast<QRVComplex<float>*>(d[2].data()), n);
         }},
        {"vBiquadProcess",
         [](const QRVSIMD& k, D& d, unsigned n) {
             // Two filter sections with six coefficients each and two state values each. The
             // signal is filtered in place in array 0.
             const float c[] = {0.2f, 0.4f, 0.2f, 1.0f, -0.6f, 0.25f, 0.9f, -1.7f, 0.85f, 1.0f, -1.8f, 0.9f};
             float s[4] = {0.1f, -0.2f, 0.3f, 0.0f};
             k.vBiquadProcess(d[0].data(), n, c, s, 2);
             // The state is a local array that expectSameBits cannot see, so two of its values are
             // copied into array 1 to be compared too.
             d[1][0] = s[0];
             d[1][1] = s[3];
         }},
        {"vConv", [](const QRVSIMD& k, D& d, unsigned n) { k.vConv(at(d, 0), 1, at(d, 2), 1, d[1].data(), 1, n, 11); }},
        {"vMax", [](const QRVSIMD& k, D& d, unsigned n) { k.vMax(at(d, 0), at(d, 2), d[1].data(), n); }},
        {"vClip", [](const QRVSIMD& k, D& d, unsigned n) { k.vClip(at(d, 0), -1.0f, 0.5f, d[1].data(), n); }},
        {"vThreshSignedConst",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vThreshSignedConst(at(d, 0), 0.5f, 2.0f, d[1].data(), n); }},
        {"vSignedThreshold", [](const QRVSIMD& k, D& d, unsigned n) { k.vSignedThreshold(at(d, 0), 0.5f, d[1].data(), n); }},
        {"vSignSplit", [](const QRVSIMD& k, D& d, unsigned n) { k.vSignSplit(at(d, 0), d[1].data(), d[2].data(), n, true); }},
        {"vMidSide",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vMidSide(at(d, 0), at(d, 3), d[1].data(), d[2].data(), n, true); }},
        {"vCrossfade",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vCrossfade(at(d, 0), at(d, 3), at(d, 4), d[1].data(), n); }},
    };
    // An infinite position has no entry to read.
    for (const auto& [name, call] : calls)
        expectSameBits<float>(kernel, other, name, call, std::string(name) == "vInterpQuad");
}

TEST_F(QRVAVX512FTest, DoubleResultsOfTheAVXFMAKernel)
{
    const QRVAVXFMA other;
    // Shows why dotProduct is not in the list below. For 16 elements the other kernel keeps 4
    // partial sums, three of which reach 2^-52, giving 1 + 3 * 2^-52; this kernel has no whole
    // block of 32 and returns 1.
    std::vector<double> x(16, std::ldexp(1.0, -27));
    x[0] = 1.0;
    double r;
    other.dotProduct(x.data(), x.data(), &r, 16);
    EXPECT_EQ(r, 1.0 + 3 * std::ldexp(1.0, -52)) << "blocks of 16 there, none here";

    using D = std::vector<std::vector<double>>;
    const std::pair<const char*, Call<double>> calls[] = {
        {"svDiv", [](const QRVSIMD& k, D& d, unsigned n) { k.svDiv(3.0, at(d, 0), d[1].data(), n); }},
        {"vAbs", [](const QRVSIMD& k, D& d, unsigned n) { k.vAbs(at(d, 0), d[1].data(), n); }},
        {"vAdd", [](const QRVSIMD& k, D& d, unsigned n) { k.vAdd(at(d, 0), at(d, 2), d[1].data(), n); }},
        {"vDiv", [](const QRVSIMD& k, D& d, unsigned n) { k.vDiv(at(d, 0), at(d, 2), d[1].data(), n); }},
        {"vRec", [](const QRVSIMD& k, D& d, unsigned n) { k.vRec(at(d, 0), d[1].data(), n); }},
        {"vsAdd", [](const QRVSIMD& k, D& d, unsigned n) { k.vsAdd(at(d, 0), 0.3, d[1].data(), n); }},
        {"vsMul", [](const QRVSIMD& k, D& d, unsigned n) { k.vsMul(at(d, 0), 0.3, d[1].data(), n); }},
        {"vSq", [](const QRVSIMD& k, D& d, unsigned n) { k.vSq(at(d, 0), d[1].data(), n); }},
        {"vAddMul", [](const QRVSIMD& k, D& d, unsigned n) { k.vAddMul(at(d, 0), at(d, 2), at(d, 3), d[1].data(), n); }},
        {"vCrossfade",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vCrossfade(at(d, 0), at(d, 2), at(d, 3), d[1].data(), n); }},
        {"vMulAdd", [](const QRVSIMD& k, D& d, unsigned n) { k.vMulAdd(at(d, 0), at(d, 2), at(d, 3), d[1].data(), n); }},
        {"vMulSub", [](const QRVSIMD& k, D& d, unsigned n) { k.vMulSub(at(d, 0), at(d, 2), at(d, 3), d[1].data(), n); }},
        {"vMulMulAdd",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vMulMulAdd(at(d, 0), at(d, 2), at(d, 3), at(d, 4), d[1].data(), n); }},
        {"vMulMulSub",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vMulMulSub(at(d, 0), at(d, 2), at(d, 3), at(d, 4), d[1].data(), n); }},
        {"vsMulAdd", [](const QRVSIMD& k, D& d, unsigned n) { k.vsMulAdd(at(d, 0), 0.7, at(d, 2), d[1].data(), n); }},
        {"vsMulsMulAdd",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vsMulsMulAdd(at(d, 0), 0.7, at(d, 2), -0.3, d[1].data(), n); }},
        {"mean", [](const QRVSIMD& k, D& d, unsigned n) { k.mean(at(d, 0), d[1].data(), n); }},
        {"meanSq", [](const QRVSIMD& k, D& d, unsigned n) { k.meanSq(at(d, 0), d[1].data(), n); }},
        {"sumSq", [](const QRVSIMD& k, D& d, unsigned n) { k.sumSq(at(d, 0), d[1].data(), n); }},
        {"vConv", [](const QRVSIMD& k, D& d, unsigned n) { k.vConv(at(d, 0), 1, at(d, 2), 1, d[1].data(), 1, n, 7); }},
        {"vBiquadProcess",
         [](const QRVSIMD& k, D& d, unsigned n) {
             // A single section here, so both of its state values can be copied out.
             const double c[] = {0.2, 0.4, 0.2, 1.0, -0.6, 0.25};
             double s[2] = {0.1, -0.2};
             k.vBiquadProcess(d[0].data(), n, c, s, 1);
             d[1][0] = s[0];
             d[1][1] = s[1];
         }},
        {"zvAdd",
         [](const QRVSIMD& k, D& d, unsigned n) { k.zvAdd(at(d, 0), at(d, 1), at(d, 2), at(d, 3), d[4].data(), d[5].data(), n); }},
        {"zvMul interleaved",
         [](const QRVSIMD& k, D& d, unsigned n) {
             k.zvMul(reinterpret_cast<const QRVComplex<double>*>(at(d, 0)),
                     reinterpret_cast<const QRVComplex<double>*>(at(d, 1)),
                     reinterpret_cast<QRVComplex<double>*>(d[2].data()), n);
         }},
        {"zvMul in place",
         [](const QRVSIMD& k, D& d, unsigned n) {
             // y is the first operand and the destination, so each element's inputs must be read
             // before its results are stored.
             QRVSplitComplex<double> y{d[0].data(), d[1].data()};
             const QRVSplitComplex<double> a{d[2].data(), d[3].data()};
             k.zvMul(&y, &a, n);
         }},
        {"zvMulAdd interleaved",
         [](const QRVSIMD& k, D& d, unsigned n) {
             k.zvMulAdd(reinterpret_cast<const QRVComplex<double>*>(at(d, 0)),
                        reinterpret_cast<const QRVComplex<double>*>(at(d, 1)),
                        reinterpret_cast<QRVComplex<double>*>(d[2].data()), n);
         }},
        {"vClip", [](const QRVSIMD& k, D& d, unsigned n) { k.vClip(at(d, 0), -1.0, 0.5, d[1].data(), n); }},
        {"vThreshold", [](const QRVSIMD& k, D& d, unsigned n) { k.vThreshold(at(d, 0), 0.5, d[1].data(), n); }},
        {"vThreshSignedConst",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vThreshSignedConst(at(d, 0), 0.5, 2.0, d[1].data(), n); }},
        {"vSignedThreshold", [](const QRVSIMD& k, D& d, unsigned n) { k.vSignedThreshold(at(d, 0), 0.5, d[1].data(), n); }},
        // The edge thresholds, where the two loop parts of these operations differ.
        {"vThreshSignedConst NaN",
         [](const QRVSIMD& k, D& d, unsigned n) {
             // Ordered comparisons with NaN are false, so "x < t" and "not x >= t" choose
             // differently; both kernels have to make the same choice in each part of the loop.
             k.vThreshSignedConst(at(d, 0), std::numeric_limits<double>::quiet_NaN(), 2.0, d[1].data(), n);
         }},
        {"vSignedThreshold NaN",
         [](const QRVSIMD& k, D& d, unsigned n) {
             k.vSignedThreshold(at(d, 0), std::numeric_limits<double>::quiet_NaN(), d[1].data(), n);
         }},
        {"vSignedThreshold -0", [](const QRVSIMD& k, D& d, unsigned n) { k.vSignedThreshold(at(d, 0), -0.0, d[1].data(), n); }},
        {"vSignedThreshold -1", [](const QRVSIMD& k, D& d, unsigned n) { k.vSignedThreshold(at(d, 0), -1.0, d[1].data(), n); }},
        {"vCopySign", [](const QRVSIMD& k, D& d, unsigned n) { k.vCopySign(at(d, 0), at(d, 2), d[1].data(), n); }},
        {"vSignSplit", [](const QRVSIMD& k, D& d, unsigned n) { k.vSignSplit(at(d, 0), d[1].data(), d[2].data(), n, true); }},
        {"vMidSide",
         [](const QRVSIMD& k, D& d, unsigned n) { k.vMidSide(at(d, 0), at(d, 3), d[1].data(), d[2].data(), n, false); }},
        {"vFloor", [](const QRVSIMD& k, D& d, unsigned n) { k.vFloor(at(d, 0), d[1].data(), n); }},
        {"vFrac", [](const QRVSIMD& k, D& d, unsigned n) { k.vFrac(at(d, 0), d[1].data(), n); }},
        {"vMaxMag", [](const QRVSIMD& k, D& d, unsigned n) { k.vMaxMag(at(d, 0), at(d, 2), d[1].data(), n); }},
        {"vPoly", [](const QRVSIMD& k, D& d, unsigned n) { k.vPoly(at(d, 0), at(d, 2), 6, d[1].data(), n); }},
        {"vTri", [](const QRVSIMD& k, D& d, unsigned n) { k.vTri(at(d, 0), 1.5, 3.0, d[1].data(), n); }},
        {"vTriNorm", [](const QRVSIMD& k, D& d, unsigned n) { k.vTriNorm(at(d, 0), d[1].data(), n); }},
    };
    for (const auto& [name, call] : calls)
        expectSameBits<double>(kernel, other, name, call);
}
} // namespace qrvavx512_f_test
} // namespace
