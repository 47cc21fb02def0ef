/*
 * Checks the array wrapper functions for float, double and int against results small enough to
 * work out by hand. Most tests share a few short inputs across many calls and compare through
 * expectNear, while exact equality is used where the arithmetic leaves no rounding. Besides
 * values, the cases fix the argument order, the meaning of strides, how ties are resolved,
 * clamping, in-place use and what happens for very short or empty arrays. Output buffers are often
 * prefilled so that a missing or excess write shows.
 */
#include "vector/vQRV_PlatformWrappers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace platform_wrappers_test
{
using V = std::vector<float>;
using D = std::vector<double>;

// The tolerance is absolute, so it suits values near 1. It does not separate -0 from 0, and a NaN
// on either side fails.
void expectNear(const V& got, const V& want, const std::string& what, float tol = 1e-6f)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_NEAR(got[k], want[k], tol) << what << " [" << k << "]";
}

TEST(PlatformWrappers, ReductionsAndIndexSearches)
{
    // The maximum 5 occurs at indices 1 and 3, so the answer depends on the direction of the
    // search.
    const V x{1, 5, 2, 5, 0};
    float r = 0;
    int i = -1;
    vQRV_maxIndex(x.data(), &r, &i, vQRV_Index_First, 5);
    EXPECT_EQ(r, 5.0f);
    EXPECT_EQ(i, 1);
    vQRV_maxIndex(x.data(), &r, &i, vQRV_Index_Last, 5);
    EXPECT_EQ(i, 3);
    vQRV_maxIndex(x.data(), &r, &i, vQRV_Index_Location(7), 5);
    EXPECT_EQ(i, 3) << "any location other than 0 searches from the end";

    // -4 and 4 tie in magnitude. The value returned is the magnitude 4, not the signed element,
    // even when index 0 is chosen.
    const D m{-4, 4};
    double rd = 0;
    vQRV_maxMagIndex(m.data(), &rd, &i, vQRV_Index_First, 2);
    EXPECT_EQ(rd, 4.0);
    EXPECT_EQ(i, 0);
    vQRV_maxMagIndex(m.data(), &rd, &i, vQRV_Index_Last, 2);
    EXPECT_EQ(i, 1);

    // No search direction is passed here; of the two equal minima the first, index 1, is reported.
    const V z{2, 0, 0};
    vQRV_minIndex(z.data(), &r, &i, 3);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(i, 1);

    const V y{3, -4, 1, 0};
    struct Case
    {
        const char* name;
        void (*f)(const float*, float*, unsigned);
        float want;
    };
    // The rms case is sqrt((9 + 16 + 1 + 0) / 4) = sqrt(6.5); the sum 3 - 4 + 1 + 0 is 0, and so
    // is the mean.
    const Case cases[] = {{"max", vQRV_max, 3},           {"min", vQRV_min, -4},      {"maxMag", vQRV_maxMag, 4},
                          {"mean", vQRV_mean, 0},         {"sum", vQRV_sum, 0},       {"rms", vQRV_rms, std::sqrt(6.5f)}};
    for (const Case& c : cases)
    {
        c.f(y.data(), &r, 4);
        EXPECT_NEAR(r, c.want, 1e-6f) << c.name;
    }
}

TEST(PlatformWrappers, ElementWise)
{
    const V a{2, -3, 0.5f}, b{0.25f, 2, -1};
    struct Case
    {
        const char* name;
        std::function<void(float*)> run;
        V want;
    };
    // The first elements 2 and 0.25 show the formulas: vAddsMul is (2 + 0.25) * 2 = 4.5,
    // vMulOneMinus is 2 * (1 - 0.25) = 1.5, and vDist is sqrt(4 + 0.0625). In the crossfade the
    // mix weights the first input, so 1 returns a and 0 returns b.
    const Case cases[] = {
        {"vDiv a/b", [&](float* y) { vQRV_vDiv(a.data(), b.data(), y, 3); }, {8, -1.5f, -0.5f}},
        {"vsDiv", [&](float* y) { vQRV_vsDiv(a.data(), 4.0f, y, 3); }, {0.5f, -0.75f, 0.125f}},
        {"vAddsMul", [&](float* y) { vQRV_vAddsMul(a.data(), b.data(), 2.0f, y, 3); }, {4.5f, -2, -1}},
        {"vsMulsAdd", [&](float* y) { vQRV_vsMulsAdd(a.data(), 2.0f, 1.0f, y, 3); }, {5, -5, 2}},
        {"vOneMinus", [&](float* y) { vQRV_vOneMinus(a.data(), y, 3); }, {-1, 4, 0.5f}},
        {"vMulOneMinus", [&](float* y) { vQRV_vMulOneMinus(a.data(), b.data(), y, 3); }, {1.5f, 3, 1}},
        {"vNeg", [&](float* y) { vQRV_vNeg(a.data(), y, 3); }, {-2, 3, -0.5f}},
        {"vAbs", [&](float* y) { vQRV_vAbs(a.data(), y, 3); }, {2, 3, 0.5f}},
        {"vMax", [&](float* y) { vQRV_vMax(a.data(), b.data(), y, 3); }, {2, 2, 0.5f}},
        {"vMin", [&](float* y) { vQRV_vMin(a.data(), b.data(), y, 3); }, {0.25f, -3, -1}},
        {"vMaxMag", [&](float* y) { vQRV_vMaxMag(a.data(), b.data(), y, 3); }, {2, 3, 1}},
        {"vDist", [&](float* y) { vQRV_vDist(a.data(), b.data(), y, 3); },
         {std::sqrt(4.0625f), std::sqrt(13.0f), std::sqrt(1.25f)}},
        {"vsCrossfade mix 1", [&](float* y) { vQRV_vsCrossfade(a.data(), b.data(), 1.0f, y, 3); }, a},
        {"vsCrossfade mix 0", [&](float* y) { vQRV_vsCrossfade(a.data(), b.data(), 0.0f, y, 3); }, b},
        {"vsMax", [&](float* y) { vQRV_vsMax(a.data(), 0.0f, y, 3); }, {2, 0, 0.5f}},
        {"vClip unit", [&](float* y) { vQRV_vClip(a.data(), y, 3); }, {1, -1, 0.5f}},
        {"vClip range", [&](float* y) { vQRV_vClip(a.data(), -2.0f, 0.25f, y, 3); }, {0.25f, -2, 0.25f}},
    };
    for (const Case& c : cases)
    {
        V y(3, 99);
        c.run(y.data());
        expectNear(y, c.want, c.name);
    }

    // In place on the first input.
    V inPlace(a);
    vQRV_vMulOneMinus(inPlace.data(), b.data(), inPlace.data(), 3);
    expectNear(inPlace, {1.5f, 3, 1}, "vMulOneMinus in place");

    const V t{-1, 0.5f, 2};
    V y(3);
    // The flag picks what replaces an element below the threshold: 0 when true, the threshold when
    // false. An element equal to it, here 0.5, is kept, and vThreshSignedConst counts it as above,
    // giving +3.
    vQRV_vThreshold(t.data(), 0.5f, y.data(), 3, true);
    expectNear(y, {0, 0.5f, 2}, "vThreshold to zero");
    vQRV_vThreshold(t.data(), 0.5f, y.data(), 3, false);
    expectNear(y, {0.5f, 0.5f, 2}, "vThreshold to threshold");
    vQRV_vThreshSignedConst(t.data(), 0.5f, 3.0f, y.data(), 3);
    expectNear(y, {-3, 3, 3}, "vThreshSignedConst");

    const int ia[] = {1, 2147483647}, ib[] = {2, 1};
    int iy[2];
    vQRV_vAdd(ia, ib, iy, 2);
    EXPECT_EQ(iy[0], 3);
    // The minimum is written as a difference because 2147483648 does not fit an int, so negating
    // that literal would not have type int.
    EXPECT_EQ(iy[1], -2147483647 - 1) << "integer sums wrap";

    const D sa{1, 9, 2, 9, 3}, sb{10, 20, 30};
    D sy(6, 0);
    // Each array has its own stride: sa is read at 0, 2 and 4, sb without gaps, and sy is written
    // at 0, 2 and 4, leaving the zeros between.
    vQRV_vAdd(sa.data(), 2, sb.data(), 1, sy.data(), 2, 3);
    EXPECT_EQ(sy, (D{11, 0, 22, 0, 33, 0}));
}

TEST(PlatformWrappers, RunningSumsConvolutionOrder)
{
    const V x{5, 1, 2};
    V y(3);
    // The first output is 0 and x[0] = 5 is never added; then 0 + 1 * 2 = 2 and 2 + 2 * 2 = 6.
    vQRV_vRunningSum(x.data(), 2.0f, y.data(), 3);
    expectNear(y, {0, 2, 6}, "vRunningSum");

    struct Case
    {
        V x;
        unsigned n;
        V want;
    };
    // Arrays shorter than two elements are their own inclusive sum and nothing past them is touched.
    const Case sums[] = {{{5, 1, 2}, 3, {5, 6, 8}}, {{4, -1}, 2, {4, 3}}, {{7, 99}, 1, {7, 99}}, {{99}, 0, {99}}};
    for (const Case& c : sums)
    {
        V v = c.x;
        vQRV_vrsumMod(v.data(), c.n);
        expectNear(v, c.want, "vrsumMod n " + std::to_string(c.n));
    }

    const V w{1, 2, 3, 4};
    // Three sums over a window of two need 3 + 2 - 1 = 4 inputs, exactly the length of w.
    vQRV_vSlideWinSum(w.data(), y.data(), 3, 2);
    expectNear(y, {3, 5, 7}, "vSlideWinSum");

    const D signal{1, 2, 3, 4}, filter{1, 10};
    D out(3);
    // The first output is 1 * 1 + 2 * 10 = 21. With stride -1 the filter pointer must start at the
    // last coefficient, which gives 1 * 10 + 2 * 1 = 12.
    vQRV_vConv(signal.data(), 1, filter.data(), 1, out.data(), 1, 3, 2);
    EXPECT_EQ(out, (D{21, 32, 43})) << "positive filter stride correlates";
    vQRV_vConv(signal.data(), 1, filter.data() + 1, -1, out.data(), 1, 3, 2);
    EXPECT_EQ(out, (D{12, 23, 34})) << "negative filter stride convolves";

    D r{1, 2, 3};
    vQRV_vReverse(r.data(), 3);
    EXPECT_EQ(r, (D{3, 2, 1}));
}

TEST(PlatformWrappers, TablesAndInterpolation)
{
    const V table{0, 4, 8};
    V y(1, 99);
    const float linearAt = 1.25f, quadAt = 0.5f;
    // Type 0 is linear: position 1.25 gives 4 + 0.25 * 4 = 5. Type 1 fits a parabola, so 0.5 on
    // the squares table gives 0.25, where a straight line would give 0.5.
    vQRV_vInterp(table.data(), &linearAt, y.data(), 1, 0);
    EXPECT_FLOAT_EQ(y[0], 5);
    const V square{0, 1, 4};
    vQRV_vInterp(square.data(), &quadAt, y.data(), 1, 1);
    EXPECT_FLOAT_EQ(y[0], 0.25f);

    for (int type : {2, -1})
    {
        y[0] = 99;
        try
        {
            vQRV_vInterp(table.data(), &linearAt, y.data(), 1, type);
            ADD_FAILURE() << "type " << type << " accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), "vQRV_vInterp: Unsupported Type");
        }
        EXPECT_EQ(y[0], 99) << "nothing written for type " << type;
    }

    const V positions{0.9f, 2.7f};
    V idx(2);
    // Truncation matters at 2.7: rounding would ask for entry 3 of a three-entry table.
    vQRV_vIndex(table.data(), positions.data(), idx.data(), 2);
    expectNear(idx, {0, 8}, "vIndex truncates");

    // Clamped at both ends; float and double agree through the range form.
    const V t4{10, 20, 30, 40};
    const V x{-1, 0, 0.5f, 1, 2};
    V tf(5);
    // The table position is x * 3 + 0, so 0.5 lands at 1.5, halfway between 20 and 30. The range
    // form has to derive the same scale and offset from mapping 0..1 onto 0..3.
    vQRV_vTabi(x.data(), 3.0f, 0.0f, t4.data(), 4, tf.data(), 5);
    expectNear(tf, {10, 10, 25, 40, 40}, "vTabi");
    vQRV_vTabi(x.data(), QRVRange<float>{0, 1}, QRVRange<float>{0, 3}, t4.data(), 4, tf.data(), 5);
    expectNear(tf, {10, 10, 25, 40, 40}, "vTabi range");
    const D t4d{10, 20, 30, 40}, xd{-1, 0, 0.5, 1, 2};
    D td(5);
    vQRV_vTabi(xd.data(), QRVRange<double>{0, 1}, QRVRange<double>{0, 3}, t4d.data(), 4, td.data(), 5);
    for (unsigned k = 0; k < 5; ++k)
        EXPECT_EQ(float(td[k]), tf[k]) << k;
}

TEST(PlatformWrappers, SplitComplexFillsRamps)
{
    const V aRe{1, 2}, aIm{2, -1}, bRe{3, 0}, bIm{-1, 1};
    V yRe(2), yIm(2);
    // (1 + 2i)(3 - i) = 5 + 5i and (2 - i)(i) = 1 + 2i.
    vQRV_zvMul(aRe.data(), aIm.data(), bRe.data(), bIm.data(), yRe.data(), yIm.data(), 2);
    expectNear(yRe, {5, 1}, "zvMul re");
    expectNear(yIm, {5, 2}, "zvMul im");
    V dRe(2), dIm(2);
    V a2Re(aRe), a2Im(aIm), b2Re(bRe), b2Im(bIm);
    const QRVSplitComplex<float> sa{a2Re.data(), a2Im.data()}, sb{b2Re.data(), b2Im.data()}, sy{dRe.data(), dIm.data()};
    vQRV_zvMul(&sa, &sb, &sy, 2);
    EXPECT_EQ(dRe, yRe);
    EXPECT_EQ(dIm, yIm);
    // The float and double forms compute the same product.
    const D daRe{1, 2}, daIm{2, -1}, dbRe{3, 0}, dbIm{-1, 1};
    D ddRe(2), ddIm(2);
    vQRV_zvMul(daRe.data(), daIm.data(), dbRe.data(), dbIm.data(), ddRe.data(), ddIm.data(), 2);
    EXPECT_EQ(ddRe, (D{5, 1}));
    EXPECT_EQ(ddIm, (D{5, 2}));

    V mag(2);
    // The real parts come from aRe and the imaginary parts from bRe, so the first magnitude is
    // sqrt(1 + 9).
    vQRV_zvAbs(aRe.data(), bRe.data(), mag.data(), 2);
    expectNear(mag, {std::sqrt(10.0f), 2}, "zvAbs");

    QRVComplex<double> z[2];
    vQRV_vRealToComplex(daRe.data(), daIm.data(), z, 2);
    EXPECT_EQ(z[1].real, 2.0);
    EXPECT_EQ(z[1].imag, -1.0);

    int fill[3];
    vQRV_vFill(fill, -7, 3);
    EXPECT_EQ(fill[2], -7);

    D strided{1, 1, 1, 1, 1};
    vQRV_vClr(strided.data(), 2, 3);
    EXPECT_EQ(strided, (D{0, 1, 0, 1, 0}));

    V ramp(3);
    vQRV_vRamp(1.0f, -0.5f, ramp.data(), 3);
    expectNear(ramp, {1, 0.5f, 0}, "vRamp");

    V lin(5, 99);
    // Both ends are included, so the step is 1 / (5 - 1) = 0.25. One point has no step to compute,
    // as n - 1 would be 0, and takes the low end.
    vQRV_vLinSpace(lin.data(), QRVRange<float>{0, 1}, 5);
    expectNear(lin, {0, 0.25f, 0.5f, 0.75f, 1}, "vLinSpace");
    V one{99, 98};
    vQRV_vLinSpace(one.data(), QRVRange<float>{3, 4}, 1);
    EXPECT_EQ(one, (V{3, 98})) << "a single point is the low end";
    vQRV_vLinSpace(one.data(), QRVRange<float>{5, 6}, 0);
    EXPECT_EQ(one, (V{3, 98})) << "no points write nothing";
}
} // namespace platform_wrappers_test
} // namespace
