/*
 * Runs the composite vector routines on short hand-worked inputs and compares the results with
 * values that follow from the formulas. The fixture skips a test before its body when the
 * processor lacks AVX. Most results pass through expectClose, which treats NaN and infinity as
 * expected outcomes of their own; exact comparison is kept for cases where two routines or two
 * ways of calling must agree. The last test covers routines that also write to their input array
 * or to a parameter passed by pointer, so there the inputs are checked after the call as well.
 */
#include "vector/QRVCPUDetect.h"
#include "vector/vQRV_Composites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{
namespace composites_test
{
using V = std::vector<float>;
using D = std::vector<double>;

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

class Composites : public ::testing::Test
{
protected:
    // A skip raised in SetUp keeps the test body from running, so no vector routine is reached on
    // a processor below level 7.
    void SetUp() override
    {
        if (QRVCPUDetect::instrset_detect() < 7)
            GTEST_SKIP() << "processor without AVX";
    }
};

// Relative tolerance, NaN matches NaN, infinities must match exactly.
template <typename T>
void expectClose(const std::vector<T>& got, const std::vector<T>& want, const std::string& what, double tol)
{
    // An ASSERT in a helper returns from the helper alone: it keeps the loop from indexing past a
    // shorter result, while the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k)
    {
        // NaN and infinity need their own branches, because NaN equals nothing and inf - inf is
        // NaN, which no tolerance accepts. Comparing infinities directly also checks the sign. The
        // last branch is absolute up to magnitude 1 and relative above: with tol 1e-6, a wanted
        // 0.5 may be off by 1e-6 and a wanted 1024 by about 1e-3.
        if (std::isnan(want[k]))
            EXPECT_TRUE(std::isnan(got[k])) << what << " [" << k << "]: " << got[k];
        else if (std::isinf(want[k]))
            EXPECT_EQ(got[k], want[k]) << what << " [" << k << "]";
        else
            EXPECT_NEAR(got[k], want[k], tol * std::max(1.0, std::fabs(double(want[k])))) << what << " [" << k << "]";
    }
}

TEST_F(Composites, UnaryFormulas)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so routines with an extra constant are wrapped in lambdas
        // without captures, which convert to it.
        void (*f)(const float*, float*, unsigned);
        V x;
        V want;
        double tol;
    };
    // Worked rows: -6.0206 dB is 10^(-6.0206/20) = 0.5. The remainder keeps the sign of the
    // dividend, so -7 mod 3 is -1, and modulo 0 gives NaN. Power 0 gives 1 even for NaN. A
    // negative wrap amount acts like its magnitude: 7 with -3 gives 1. Mirroring takes 1.2 to 2 -
    // 1.2 = 0.8, whereas wrapping takes 1.5 to 1.5 - 2 = -0.5. A tol of 0 demands exact values.
    const Case cases[] = {
        {"ampToDecibels", vQRV_vAmpToDecibels, {1, 10, 0, -1}, {0, 20, -inf, nan}, 1e-6},
        {"decibelsToAmp", vQRV_vDecibelsToAmp, {-6.0206f, 0, 20}, {0.5f, 1, 10}, 1e-5},
        {"log2", vQRV_vLog2, {8, 1, 0.25f}, {3, 0, -2}, 1e-6},
        {"exp2", vQRV_vExp2, {-1, 10}, {0.5f, 1024}, 1e-6},
        {"expConstBase 10", [](const float* x, float* y, unsigned n) { vQRV_vExpConstBase(10.0f, x, y, n); }, {2, -1},
         {100, 0.1f}, 1e-6},
        {"constantPow 0", [](const float* x, float* y, unsigned n) { vQRV_vConstantPow(x, 0.0f, y, n); }, {0, nan},
         {1, 1}, 0},
        {"constantPow 0.5", [](const float* x, float* y, unsigned n) { vQRV_vConstantPow(x, 0.5f, y, n); },
         {4, -4, 0}, {2, nan, 0}, 1e-6},
        {"constantPow -1", [](const float* x, float* y, unsigned n) { vQRV_vConstantPow(x, -1.0f, y, n); }, {0, 4},
         {inf, 0.25f}, 1e-6},
        {"constantMod 3", [](const float* x, float* y, unsigned n) { vQRV_vConstantMod(x, 3.0f, y, n); },
         {7, -7, 3, 1.5f}, {1, -1, 0, 1.5f}, 1e-6},
        {"constantMod 0", [](const float* x, float* y, unsigned n) { vQRV_vConstantMod(x, 0.0f, y, n); }, {1}, {nan},
         0},
        {"phaseWrap", [](const float* x, float* y, unsigned n) { vQRV_vPhaseWrap(x, -3.0f, y, n); }, {7, -7},
         {1, -1}, 1e-6},
        {"clipMirror", vQRV_vClipMirror, {0.3f, 1.2f, 2.5f, -1.2f, 1.5f}, {0.3f, 0.8f, 0.5f, -0.8f, 0.5f}, 1e-6},
        {"clipWrapII", vQRV_vClipWrapII, {1.5f, -1.2f, 0.25f}, {-0.5f, 0.8f, 0.25f}, 1e-6},
        {"sineNorm", vQRV_vSineNorm, {0, 0.25f, 0.5f, 1}, {0, 0.5f, 1, 0}, 1e-6},
        {"squareNorm", [](const float* x, float* y, unsigned n) { vQRV_vSquareNorm(const_cast<float*>(x), y, n); },
         {0.1f, 0.4f, 0.6f, 0.9f}, {0, 1, 1, 0}, 0},
    };
    for (const Case& c : cases)
    {
        // Prefilled with 99, a value no row expects, so an element left unwritten shows up.
        V y(c.x.size(), 99);
        c.f(c.x.data(), y.data(), unsigned(y.size()));
        expectClose(y, c.want, c.name, c.tol);
        // Every pass is element-wise, so the output may be the input.
        V inPlace(c.x);
        // The reference is now y, not the table, and the tolerance is 0: aliasing input and output
        // must not change a value. expectClose is used rather than == because some rows hold NaN.
        c.f(inPlace.data(), inPlace.data(), unsigned(y.size()));
        expectClose(inPlace, y, std::string(c.name) + " in place", 0);
    }

    // Exponent 1 is the identity and must be exact, both when source and destination are the same
    // array and when the values have to be copied to another one.
    V same{5, 6};
    vQRV_vConstantPow(same.data(), 1.0f, same.data(), 2);
    EXPECT_EQ(same, (V{5, 6}));
    V copy(2);
    vQRV_vConstantPow(same.data(), 1.0f, copy.data(), 2);
    EXPECT_EQ(copy, same);
}

// Butterworth gain is 1/sqrt(1 + q^(2·order)), with q = f/cutoff for low-pass and cutoff/f for
// high-pass. Order 0.5 at 3000 Hz gives 1/sqrt(1 + 3), and order 1 high-pass at 500 Hz gives
// 1/sqrt(1 + 2²).
TEST_F(Composites, FilterResponses)
{
    struct Case
    {
        const char* name;
        float order;
        bool highPass;
        V f;
        V want;
    };
    // Gain at the cutoff for any order, since q is 1 there. With order 0 the power is 1 at every
    // frequency, 0 Hz included, so the whole response is r.
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {"low-pass order 2", 2, false, {0, 1000, 10000}, {1, r, 1 / std::sqrt(1 + 1e4f)}},
        {"high-pass order 2", 2, true, {1000, 0, 10000}, {r, 0, 1}},
        {"order 0", 0, false, {0, 1000, 1e6f}, {r, r, r}},
        {"order 0.5", 0.5f, false, {3000}, {1 / std::sqrt(4.0f)}},
        {"order 1", 1, true, {500}, {1 / std::sqrt(5.0f)}},
    };
    for (const Case& c : cases)
    {
        V y(c.f.size());
        vQRV_vButterworthResp(1000.0f, c.order, c.highPass, c.f.data(), y.data(), unsigned(y.size()));
        // The tolerance has to cover the high-pass row that wants 1 at 10000 Hz: the formula gives
        // 1/sqrt(1 + 1e-4), about 0.99995.
        expectClose(y, c.want, c.name, 1e-4);
    }

    const D at{1000};
    D lr(1);
    // The Linkwitz-Riley gain is 1/(1 + q^order), so at the cutoff the order and the filter
    // direction drop out and 1/(1 + 1) = 0.5 remains.
    for (double order : {1.0, 2.0, 4.0, 8.0})
        for (bool hp : {false, true})
        {
            vQRV_vLinkwitzRileyResp(1000.0, order, hp, at.data(), lr.data(), 1);
            EXPECT_NEAR(lr[0], 0.5, 1e-12) << order << hp;
        }
    // One octave above the cutoff the order does count: 1/(1 + 2⁴) = 1/17.
    const D f{2000};
    vQRV_vLinkwitzRileyResp(1000.0, 4.0, false, f.data(), lr.data(), 1);
    EXPECT_NEAR(lr[0], 1 / 17.0, 1e-12);
}

TEST_F(Composites, WindowScalingPolar)
{
    // The window is periodic: 0.5 - 0.5·cos(2πk/4) divides by the length, not by length - 1, so
    // the peak falls on k = 2 and the closing zero is left out.
    V hann(4);
    vQRV_vHann(hann.data(), 4, vQRV_vHann_Standard);
    expectClose(hann, {0, 0.5f, 1, 0.5f}, "Hann standard", 1e-6);
    vQRV_vHann(hann.data(), 4, vQRV_vHann_Doubled);
    expectClose(hann, {0, 1, 2, 1}, "Hann doubled", 1e-6);
    // Type 3 must give the undoubled window.
    vQRV_vHann(hann.data(), 4, vQRV_vHann_Type(3));
    expectClose(hann, {0, 0.5f, 1, 0.5f}, "Hann other type", 1e-6);

    const D x{0, 0.5, 2};
    D y(3);
    // Maps [0, 1] to [-1, 1] as 2x - 1. The input 2 lies outside the source range and becomes 3:
    // the map extrapolates and does not clamp.
    vQRV_vScale(x.data(), QRVRange<double>{0, 1}, y.data(), QRVRange<double>{-1, 1}, 3);
    EXPECT_EQ(y, (D{-1, 0, 3}));

    {
        const V px{0, 3, -1, 0}, py{2, 4, 0, 0};
        V mag(4), phase(4);
        vQRV_vCartToPolar(px.data(), py.data(), mag.data(), phase.data(), 4);
        expectClose(mag, {2, 5, 1, 0}, "magnitude", 1e-6);
        expectClose(phase, {std::numbers::pi_v<float> / 2, std::atan2(4.0f, 3.0f), std::numbers::pi_v<float>, 0},
                    "phase", 1e-6);
        // The fast variant must match the other one exactly on these points, hence == and no
        // tolerance.
        V fastMag(4), fastPhase(4);
        vQRV_vCartToPolarFast(px.data(), py.data(), fastMag.data(), fastPhase.data(), 4);
        EXPECT_EQ(fastMag, mag);
        EXPECT_EQ(fastPhase, phase);

        // Magnitude written over x: the per-point path, whose zero point has phase 0 for either sign.
        V over{0, 3, -0.0f};
        const V oy{2, 4, 0};
        V ph(3, 99);
        // The phase has to come from x as it was before the magnitude replaced it: for (3, 4) a
        // late read would give atan2(4, 5). For (-0, 0), atan2 itself would return π, but 0 is
        // expected.
        vQRV_vCartToPolar(over.data(), oy.data(), over.data(), ph.data(), 3);
        expectClose(over, {2, 5, 0}, "magnitude over x", 1e-6);
        expectClose(ph, {std::numbers::pi_v<float> / 2, std::atan2(4.0f, 3.0f), 0}, "phase with magnitude over x",
                    1e-6);
        V overY{2, 0};
        const V ox{0, 0};
        V phaseY(2, 99);
        vQRV_vCartToPolar(ox.data(), overY.data(), overY.data(), phaseY.data(), 2);
        expectClose(overY, {2, 0}, "magnitude over y", 1e-6);
        expectClose(phaseY, {std::numbers::pi_v<float> / 2, 0}, "phase with magnitude over y", 1e-6);
    }

    const D mag{2, 1}, phase{std::numbers::pi / 2, std::numbers::pi};
    D cx(2), cy(2);
    vQRV_vPolarToCart(mag.data(), phase.data(), cx.data(), cy.data(), 2);
    // cos(π/2) and sin(π) are not exactly 0 for a double π, about 6e-17 and 1.2e-16, so a small
    // tolerance is needed here.
    expectClose(cx, {0, -1}, "x", 1e-15);
    expectClose(cy, {2, 0}, "y", 1e-15);
    D rx(2), ry(2);
    vQRV_vRect(mag.data(), phase.data(), rx.data(), ry.data(), 2);
    EXPECT_EQ(rx, cx);
    EXPECT_EQ(ry, cy);
    const V fm{2}, fp{0};
    V fx(1), fy(1);
    vQRV_vRectFast(fm.data(), fp.data(), fx.data(), fy.data(), 1);
    EXPECT_EQ(fx[0], 2.0f);
    EXPECT_EQ(fy[0], 0.0f);

    const D re{0, std::log(2.0)}, im{std::numbers::pi / 2, 0};
    D m(2), er(2), ei(2);
    // exp(iπ/2) is i and exp(ln 2) is 2. The magnitude e^re comes back in an array of its own
    // beside the real and imaginary parts.
    vQRV_vExpComplex(re.data(), im.data(), m.data(), er.data(), ei.data(), 2);
    expectClose(m, {1, 2}, "exp magnitude", 1e-15);
    expectClose(er, {0, 2}, "exp re", 1e-15);
    expectClose(ei, {1, 0}, "exp im", 1e-15);
}

TEST_F(Composites, InPlaceOddities)
{
    // vSincD leaves πx in x, with 1 where x was 0.
    D x{0, 0.5, 1, -0.0};
    D y(4);
    vQRV_vSincD(x.data(), y.data(), 4);
    expectClose(y, {1, 2 / std::numbers::pi, 0, 1}, "sinc", 1e-15);
    expectClose(x, {1, std::numbers::pi / 2, std::numbers::pi, 1}, "sinc input", 1e-15);

    // The amount is negated for the caller and the input array overwritten.
    V wx{0.5f, 2};
    V out(2);
    float t = 1, w = 4;
    // The numbers fit out = old x + w·(new x), with w already negated: 0.5 + (-4)(-0.5) = 2.5, and
    // 2 + (-4)·0 = 2. Since w stays negated, a second call with the same variable would start from
    // -4.
    vQRV_vWrapGreaterThan(wx.data(), &t, &w, out.data(), 2);
    expectClose(wx, {-0.5f, 0}, "wrap x", 1e-6);
    expectClose(out, {2.5f, 2}, "wrap out", 1e-6);
    EXPECT_EQ(w, -4.0f);
    EXPECT_EQ(t, 1.0f);

    // Duty cycle through the bias: 1 keeps the plain square, the triangle itself stays untouched.
    V phase{0.1f, 0.3f, 0.6f, 0.9f};
    const V before(phase);
    V bias(4, 1.0f), sq(4);
    vQRV_vSquareNormBiased(phase.data(), sq.data(), bias.data(), 4);
    EXPECT_EQ(phase, before);
    EXPECT_EQ(bias, V(4, 1.0f));
    V tri(4);
    vQRV_vTriNorm(phase.data(), tri.data(), 4);
    // The reference is the rounded triangle from vTriNorm at the same phases, so the two routines
    // are held to each other and not to fixed numbers.
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_EQ(sq[k], std::nearbyint(tri[k])) << k;

    // With limit 1 the values fit (2/π)·atan(πx/2): slope 1 near 0, so 0.001 passes almost
    // unchanged, and 1000 reaches 0.9995947, just below the limit.
    const D wsx{0.001, 1000, -1000, 0};
    D ws(4);
    vQRV_vWaveshapeAtan(wsx.data(), 1.0, ws.data(), 4);
    expectClose(ws, {0.001, 0.9995947, -0.9995947, 0}, "waveshape", 1e-5);
    vQRV_vWaveshapeAtan(wsx.data(), 0.0, ws.data(), 4);
    EXPECT_TRUE(std::isnan(ws[3])) << "limit 0 at x = 0";
}
} // namespace composites_test
} // namespace
