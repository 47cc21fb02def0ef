/*
 * Checks the vector kernels' convenience forms, which take ranges, flags, modes or split-complex
 * descriptors, against small hand-worked results. Every test goes through one fixture that first
 * asks for the processor's instruction level and skips the test when it is too low. Inputs are
 * mostly small whole numbers and simple fractions, so results can be compared exactly; only the
 * degree conversions need a tolerance.
 */
#include "vector/QRVArray.h"
#include "vector/QRVCPUDetect.h"
#include "vector/vQRV_KernelForwards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
namespace kernel_forwards_test
{
class KernelForwards : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so no kernel is called
        // below level 7.
        if (QRVCPUDetect::instrset_detect() < 7)
            GTEST_SKIP() << "processor without AVX";
    }
};

TEST_F(KernelForwards, PackedSpectrumElementZeroTakesTwoRealProducts)
{
    // Element 0 packs DC and Nyquist; element 1 is an ordinary bin.
    const std::vector<float> aRe{2, 1}, aIm{3, 2}, bRe{5, 3}, bIm{7, 4};
    // The outputs start at 1, not 0, so a kernel that overwrote instead of accumulating would
    // fail.
    std::vector<float> yRe{1, 1}, yIm{1, 1};
    vQRV_zvMulAdd(aRe.data(), aIm.data(), bRe.data(), bIm.data(), yRe.data(), yIm.data(), 2, true);
    EXPECT_EQ(yRe[0], 1.0f + 2.0f * 5.0f);
    EXPECT_EQ(yIm[0], 1.0f + 3.0f * 7.0f);
    // Ordinary complex product: (1+2i)(3+4i) = -5+10i, added to 1+1i gives -4+11i.
    EXPECT_EQ(yRe[1], -4.0f);
    EXPECT_EQ(yIm[1], 11.0f);

    std::vector<float> plainRe{1, 1}, plainIm{1, 1};
    // With the flag off, element 0 is an ordinary bin too: its real part is 1 + 2*5 - 3*7 = -10,
    // against 11 when packed.
    vQRV_zvMulAdd(aRe.data(), aIm.data(), bRe.data(), bIm.data(), plainRe.data(), plainIm.data(), 2, false);
    EXPECT_EQ(plainRe[0], 1.0f + 10.0f - 21.0f);

    // Two outputs, one shared spectrum; the descriptor form matches the array form.
    std::vector<double> a1Re{2, 1}, a1Im{3, 2}, a2Re{-1, 0.5}, a2Im{4, 1}, cRe{5, 3}, cIm{7, 4};
    std::vector<double> y1Re{1, 1}, y1Im{1, 1}, y2Re{0, 0}, y2Im{0, 0};
    vQRV_zvMulAdd2(a1Re.data(), a1Im.data(), a2Re.data(), a2Im.data(), cRe.data(), cIm.data(), y1Re.data(),
                   y1Im.data(), y2Re.data(), y2Im.data(), 2, true);
    EXPECT_EQ(y1Re[0], 11.0);
    EXPECT_EQ(y1Im[0], 22.0);
    EXPECT_EQ(y2Re[0], -5.0);
    EXPECT_EQ(y2Im[0], 28.0);
    // Same starting values as y1, since the results are compared whole.
    std::vector<double> sRe{1, 1}, sIm{1, 1};
    const QRVSplitComplex<double> sa{a1Re.data(), a1Im.data()}, sc{cRe.data(), cIm.data()};
    QRVSplitComplex<double> sy{sRe.data(), sIm.data()};
    vQRV_zvMulAdd(&sa, &sc, &sy, 2, true);
    EXPECT_EQ(sRe, y1Re);
    EXPECT_EQ(sIm, y1Im);
}

TEST_F(KernelForwards, RangesBecomeScaleAndOffset)
{
    const std::vector<double> table{10, 20, 30, 40};
    const std::vector<double> x{0.0, 1.0, 0.5};
    std::vector<double> y(3);
    // Inputs 0..1 map onto table positions 0..3, so 0.5 lands at 1.5, halfway between 20 and 30.
    // Input 1.0 hits the last entry exactly.
    vQRV_vTabi(x.data(), QRVRange<double>{0, 1}, QRVRange<double>{0, 3}, table.data(), 4, y.data(), 3);
    EXPECT_EQ(y, (std::vector<double>{10, 40, 25}));

    const std::vector<float> ft{0, 1, 4};
    const std::vector<float> fx{-0.5f, 1.5f};
    std::vector<float> fy(2);
    // Positions are -1 and 3, both outside the table, so the end segments are extended: 0 - 1*1 =
    // -1 and 4 + 1*3 = 7.
    vQRV_vTabiExtrp(fx.data(), QRVRange<float>{0, 1}, QRVRange<float>{0, 2}, ft.data(), 3, fy.data(), 2);
    EXPECT_EQ(fy[0], -1.0f);
    EXPECT_EQ(fy[1], 7.0f);
}

TEST_F(KernelForwards, FlagsModesAndConstants)
{
    // The null pointers only select the overload by element type.
    EXPECT_EQ(vQRV_getNumParallel(static_cast<const float*>(nullptr)), 16u);
    EXPECT_EQ(vQRV_getNumParallel(static_cast<const double*>(nullptr)), 8u);
    const QRVArray<float> buffer(8, true);
    EXPECT_TRUE(vQRV_isAligned(buffer.data()));
    EXPECT_FALSE(vQRV_isAligned(buffer.data() + 1));

    const std::vector<float> left{1, 5}, right{3, -1};
    std::vector<float> mid(2), side(2), l(2), r(2);
    vQRV_vMidSide(left.data(), right.data(), mid.data(), side.data(), 2, vQRV_vMidSide_Encode);
    EXPECT_EQ(mid, (std::vector<float>{2, 2}));
    // Side is not compared directly; getting left and right back verifies it together with its
    // sign.
    vQRV_vMidSide(mid.data(), side.data(), l.data(), r.data(), 2, vQRV_vMidSide_Decode);
    EXPECT_EQ(l, left);
    EXPECT_EQ(r, right);

    const std::vector<double> values{3, 1, 2};
    std::vector<int> order(3);
    vQRV_vSortIndex(values.data(), order.data(), 3, vQRV_vSortIndex_Ascending);
    // The result lists positions, not values: the smallest value, 1, sits at index 1.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
    vQRV_vSortIndex(values.data(), order.data(), 3, vQRV_vSortIndex_Descending);
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1}));

    const double pi = std::numbers::pi;
    double degrees = 0;
    vQRV_vRad2Deg(&pi, &degrees, 1);
    // Pi is rounded and so is the conversion, hence a relative tolerance sized to each precision.
    EXPECT_NEAR(degrees, 180.0, 180.0 * 1e-15);
    const float fpi = std::numbers::pi_v<float>;
    float fdegrees = 0;
    vQRV_vRad2Deg(&fpi, &fdegrees, 1);
    EXPECT_NEAR(fdegrees, 180.0f, 180.0f * 2e-7f);

    const double aRe = 1, aIm = 2, bRe = 3, bIm = 4;
    double yRe = 0, yIm = 0;
    vQRV_zvMul(&aRe, &aIm, &bRe, &bIm, &yRe, &yIm, 1);
    EXPECT_EQ(yRe, -5.0);
    EXPECT_EQ(yIm, 10.0);
    EXPECT_TRUE(vQRV_vsMulsMulAdd<float>());
}
} // namespace kernel_forwards_test
} // namespace
