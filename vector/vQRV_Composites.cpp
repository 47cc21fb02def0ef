/*
 * Computes whole-array formulas by chaining simpler array passes, most of them through the kernel
 * object vQRV_simd or the vQRV_v wrappers, with the output array holding the intermediate values.
 * The templates in the unnamed namespace carry the arithmetic once for both precisions, and a
 * macro near the end wraps them in plain float and double overloads. The order of the passes
 * matters twice: it fixes the rounding, and it decides which inputs may share memory with an
 * output. An input that a later pass reads again must not have been overwritten by an earlier one.
 */
#include "vector/vQRV_Composites.h"

#include "vector/vQRV_MathFunctions.h"
#include "vector/vQRV_PlatformWrappers.h"
#include "vector/vQRV_simd.h"

#include "orv/vecmath/VectorOps.h"

#include <cmath>
#include <cstring>

namespace
{
// The primary template has no definition, so using a type other than float or double stops the
// build instead of picking a constant of the wrong precision.
template <typename T>
struct Constants;

// Each decimal is the shortest one that reads back as the stored value; the two double level constants are
// one unit in the last place off the correctly rounded quotient, and stay so that results match elsewhere.
template <>
struct Constants<float>
{
    // This is 20 / ln 10, which turns a natural logarithm into decibels; the next constant is its
    // reciprocal, ln 10 / 20.
    static constexpr float ampToDecibels = 8.685889f;
    static constexpr float decibelsToAmp = 0.115129255f;
    static constexpr float ln2 = 0.6931472f;
    static constexpr float pi = 3.1415927f;
    static constexpr float twoPi = 6.2831855f;
};

template <>
struct Constants<double>
{
    static constexpr double ampToDecibels = 8.685889638065037;
    static constexpr double decibelsToAmp = 0.11512925464970228;
    static constexpr double ln2 = 0.6931471805599453;
    static constexpr double pi = 3.141592653589793;
    static constexpr double twoPi = 6.283185307179586;
};

constexpr double twoOverPi = 0.6366197723675814;

// Uses dB = 20 · log10(x) = ln(x) · 20 / ln 10. For x = 10: 2.302585 · 8.685889 = 20 dB.
template <typename T>
void ampToDecibels(const T* x, T* y, unsigned n)
{
    vQRV_vLog(x, y, n);
    vQRV_simd->vsMul(y, Constants<T>::ampToDecibels, y, n);
}

// The inverse of ampToDecibels, with the scaling done before the exponential: 20 dB · 0.1151293 =
// 2.302585, and e to that power is 10.
template <typename T>
void decibelsToAmp(const T* x, T* y, unsigned n)
{
    vQRV_simd->vsMul(x, Constants<T>::decibelsToAmp, y, n);
    vQRV_vExp(y, y, n);
}

template <typename T>
void log2(const T* x, T* y, unsigned n)
{
    vQRV_vLog(x, y, n);
    // Divides by ln 2 where a multiplication by its reciprocal would round differently. For x = 8:
    // 2.0794415 / 0.6931472 = 3.
    vQRV_vsDiv(y, Constants<T>::ln2, y, n);
}

template <typename T>
void exp2(const T* x, T* y, unsigned n)
{
    vQRV_simd->vsMul(x, Constants<T>::ln2, y, n);
    vQRV_vExp(y, y, n);
}

template <typename T>
void expConstBase(T base, const T* x, T* y, unsigned n)
{
    // The logarithm of the base is taken once, outside the passes, as base^x = e^(x · ln base).
    // The base must be positive: std::log gives NaN for a negative one. With base 10 and x = 2,
    // 4.60517 goes into the exponential and 100 comes out.
    const T c = std::log(base);
    vQRV_simd->vsMul(x, c, y, n);
    vQRV_vExp(y, y, n);
}

// Powers 0 and 1 avoid the logarithm, so they give exact results and also work for zero or
// negative x. Any other power is computed as e^(power · ln x), which needs positive x even for a
// whole power such as 2, since a negative number has no real logarithm.
template <typename T>
void constantPow(const T* x, T power, T* y, unsigned n)
{
    if (power == T(0))
        vQRV_simd->vFill(y, T(1), n);
    else if (power == T(1))
    {
        // In place there is nothing to move, and memcpy must not be given overlapping ranges. x
        // and y therefore have to be either the same array or fully separate.
        if (x != y && n > 0)
            std::memcpy(y, x, std::size_t(n) * sizeof(T));
    }
    else
    {
        vQRV_vLog(x, y, n);
        vQRV_simd->vsMul(y, power, y, n);
        vQRV_vExp(y, y, n);
    }
}

template <typename T>
void constantMod(const T* x, T m, T* y, unsigned n)
{
    // One division serves the whole array, and m must not be 0. For x = 7 and m = 4: 1.75,
    // fraction 0.75, result 3. For x = −3.5 and m = 2: −1.75, −0.75, −1.5.
    const T r = T(1) / m;
    vQRV_simd->vsMul(x, r, y, n);
    vQRV_vFrac(y, y, n);
    vQRV_simd->vsMul(y, m, y, n);
}

// The last passes read x again, so in place each element runs the same steps on its own (same results).
template <typename T>
void clipMirror(const T* x, T* y, unsigned n)
{
    // Only identical pointers take the scalar loop; arrays that overlap at an offset would reach
    // the passes below, which overwrite y before they read x for the last time.
    if (x == y)
    {
        for (unsigned k = 0; k < n; ++k)
        {
            const T v = x[k];
            // The distance from v to the nearest even integer, given the sign of v. For 1.3: 0.65
            // rounds to 1, 2 − 1.3 = 0.7. For 2.5: 1.25 rounds to 1, |2 − 2.5| = 0.5. For −1.3 the
            // result is −0.7.
            y[k] = std::copysign(std::fabs(std::nearbyint(v * T(0.5)) * T(2) - v), v);
        }
        return;
    }
    vQRV_simd->vsMul(x, T(0.5), y, n);
    vQRV_vRound(y, y, n);
    vQRV_simd->vsMul(y, T(2), y, n);
    vQRV_simd->vSub(y, x, y, n);
    vQRV_vAbs(y, y, n);
    vQRV_vCopySign(y, x, y, n);
}

// Subtracts the nearest even integer from x, so 1.3 becomes 1.3 − 2 = −0.7. With nearbyint in its
// default mode, halves round to even, so odd integers land on either end: 1 stays 1 (0.5 rounds to
// 0), while 3 becomes −1 (1.5 rounds to 2).
template <typename T>
void clipWrapII(const T* x, T* y, unsigned n)
{
    if (x == y)
    {
        for (unsigned k = 0; k < n; ++k)
            y[k] = std::nearbyint(x[k] * T(0.5)) * T(-2) + x[k];
        return;
    }
    vQRV_simd->vsMul(x, T(0.5), y, n);
    vQRV_vRound(y, y, n);
    vQRV_simd->vsMul(y, T(-2), y, n);
    vQRV_simd->vAdd(y, x, y, n);
}

template <typename T>
void wrapGreaterThan(T* x, T* threshold, T* amount, T* out, unsigned n)
{
    // Both scalars are copied first, because *amount is negated halfway through while the passes
    // still need the old value. A second call with the same pointer therefore starts from the
    // opposite sign.
    const T t = *threshold;
    const T w = *amount;
    vQRV_vsMax(x, t, out, n);
    vQRV_vNeg(out, out, n);
    vQRV_simd->vsAdd(out, w, out, n);
    // Needs the original x after out has been written, so out must be a separate array. With t =
    // 1, w = 2 and x = 1.5, out is 0.5 here and x becomes 2; the later passes leave x = 0 and out
    // = 0.5.
    vQRV_simd->vAdd(x, out, x, n);
    *amount = -w;
    vQRV_simd->vsAdd(x, -w, x, n);
    vQRV_simd->vAdd(x, out, out, n);
}

template <typename T>
void sincD(T* x, T* y, unsigned n)
{
    vQRV_simd->vsMul(x, Constants<T>::pi, x, n);
    vQRV_vSin(x, y, n);
    // Zeros are replaced in both arrays so that the division below computes 1 / 1 instead of 0 /
    // 0. The test reads the scaled x, which is why the sine has to go to another array.
    for (unsigned k = 0; k < n; ++k)
        if (x[k] == T(0))
        {
            y[k] = T(1);
            x[k] = T(1);
        }
    vQRV_vDiv(y, x, y, n);
}

template <typename T>
void sineNorm(const T* x, T* y, unsigned n)
{
    vQRV_simd->vsMul(x, Constants<T>::twoPi, y, n);
    vQRV_vCos(y, y, n);
    vQRV_vsMulsAdd(y, T(-0.5), T(0.5), y, n);
}

template <typename T>
void squareNorm(const T* x, T* y, unsigned n)
{
    // The quarter-cycle shift centres the high half on phase 0.5: 0.3 becomes 0.55 and rounds to
    // 1, 0.8 becomes 1.05, then 0.05, and rounds to 0. Phases should not be negative, since the
    // fraction keeps its sign: −1 gives −0.75, which rounds to −1.
    vQRV_simd->vsAdd(x, T(0.25), y, n);
    vQRV_vFrac(y, y, n);
    vQRV_vRound(y, y, n);
}

template <typename T>
void squareNormBiased(const T* x, T* y, const T* bias, unsigned n)
{
    vQRV_simd->vTriNorm(x, y, n);
    // Raising the triangle to the bias moves the point where rounding flips to 1. For triangle
    // values in 0 to 1 that point is 0.5^(1 / bias): 0.5 for bias 1, about 0.707 for bias 2, so a
    // larger bias narrows the pulse. bias is read after y is written and must not be y.
    vQRV_vPow(y, bias, y, n);
    vQRV_vRound(y, y, n);
}

// Builds the frequency ratio r, raises it to twice the order through logarithm and exponential,
// then takes 1 / sqrt(1 + r^e). For order 2 at twice the cutoff of a low-pass: 2^4 = 16, and 1 /
// sqrt(17) is about 0.243. At the cutoff the result is 0.707 for any order.
template <typename T>
void butterworthResp(T cutoff, T order, bool highPass, const T* frequency, T* y, unsigned n)
{
    if (highPass)
        vQRV_simd->svDiv(cutoff, frequency, y, n);
    else
        vQRV_simd->vsMul(frequency, T(1) / cutoff, y, n);
    const T e = T(2) * order;
    // Order 0 makes the power 1 everywhere, a flat 0.707; order 0.5 gives exponent 1, where y
    // already holds the power and the logarithm can be skipped.
    if (e == T(0))
        vQRV_simd->vFill(y, T(1), n);
    else if (e != T(1))
    {
        vQRV_vLog(y, y, n);
        vQRV_simd->vsMul(y, e, y, n);
        vQRV_vExp(y, y, n);
    }
    vQRV_simd->vsAdd(y, T(1), y, n);
    vQRV_vInvSqrt(y, y, n);
}

template <typename T>
void linkwitzRileyResp(T cutoff, T order, bool highPass, const T* frequency, T* y, unsigned n)
{
    // Squaring a Butterworth response of half the order gives 1 / (1 + r^order). Order 4 yields
    // 0.5 at the cutoff and 1 / 17 at twice the cutoff of a low-pass.
    butterworthResp(cutoff, order * T(0.5), highPass, frequency, y, n);
    vQRV_simd->vSq(y, n);
}

template <typename T>
void hann(T* y, unsigned n, vQRV_vHann_Type type)
{
    orv::vecmath::hannWindow(y, n);
    if (type == vQRV_vHann_Doubled)
        vQRV_simd->vsMul(y, T(2), y, n);
}

template <typename T>
void scale(const T* x, QRVRange<T> in, T* y, QRVRange<T> out, unsigned n)
{
    vQRV_simd->vsAdd(x, -in.low, y, n);
    // The input range must not be empty, as its width is the divisor. Mapping 2…6 to 10…30 gives k
    // = 5, so x = 3 becomes 1 · 5 + 10 = 15. A reversed range just makes k negative.
    const T k = (out.high - out.low) / (in.high - in.low);
    vQRV_vsMulsAdd(y, k, out.low, y, n);
}

template <typename T>
void cartToPolar(const T* x, const T* y, T* magnitude, T* phase, unsigned n)
{
    // The magnitude is written first and the phase pass then reads x and y again, so only a
    // magnitude array distinct from both can use the passes.
    if (magnitude != x && magnitude != y)
    {
        vQRV_vDist(x, y, magnitude, n);
        vQRV_vAtan2(y, x, phase, n);
        return;
    }
    // The magnitude overwrites an input, so each point is read before either result is written.
    for (unsigned k = 0; k < n; ++k)
    {
        const T a = x[k];
        const T b = y[k];
        // The origin is given phase 0 explicitly, because atan2 returns ±π when the x coordinate
        // is negative zero.
        phase[k] = (a == T(0) && b == T(0)) ? T(0) : std::atan2(b, a);
        magnitude[k] = std::sqrt(b * b + a * a);
    }
}

template <typename T>
void polarToCart(const T* magnitude, const T* phase, T* x, T* y, unsigned n)
{
    // The sine goes to y and the cosine to x. phase is read in this pass alone, whereas magnitude
    // is read by both multiplications that follow.
    vQRV_vSinCos(phase, y, x, n);
    vQRV_simd->vMul(x, magnitude, x, n);
    vQRV_simd->vMul(y, magnitude, y, n);
}

template <typename T>
void expComplex(const T* re, const T* im, T* magnitude, T* outRe, T* outIm, unsigned n)
{
    // magnitude is filled before im is read and is used again as a factor after outRe and outIm
    // are written, so it must be separate from all three. For re = 0 and im = π: magnitude 1,
    // result about −1 + 0i.
    vQRV_vExp(re, magnitude, n);
    vQRV_vSinCos(im, outIm, outRe, n);
    vQRV_simd->vMul(outRe, magnitude, outRe, n);
    vQRV_simd->vMul(outIm, magnitude, outIm, n);
}
} // namespace

// Each wrapper forwards to the template of matching name, except that vQRV_vPhaseWrap shares
// constantMod and vQRV_vRect shares polarToCart; a change to either template changes both entry
// points.
#define ORV_DEFINE_COMPOSITES(T)                                                                                   \
    void vQRV_vAmpToDecibels(const T* x, T* y, unsigned n) { ampToDecibels(x, y, n); }                              \
    void vQRV_vDecibelsToAmp(const T* x, T* y, unsigned n) { decibelsToAmp(x, y, n); }                              \
    void vQRV_vLog2(const T* x, T* y, unsigned n) { log2(x, y, n); }                                                \
    void vQRV_vExp2(const T* x, T* y, unsigned n) { exp2(x, y, n); }                                                \
    void vQRV_vExpConstBase(T base, const T* x, T* y, unsigned n) { expConstBase(base, x, y, n); }                  \
    void vQRV_vConstantPow(const T* x, T power, T* y, unsigned n) { constantPow(x, power, y, n); }                  \
    void vQRV_vConstantMod(const T* x, T m, T* y, unsigned n) { constantMod(x, m, y, n); }                          \
    void vQRV_vPhaseWrap(const T* x, T period, T* y, unsigned n) { constantMod(x, period, y, n); }                  \
    void vQRV_vClipMirror(const T* x, T* y, unsigned n) { clipMirror(x, y, n); }                                    \
    void vQRV_vClipWrapII(const T* x, T* y, unsigned n) { clipWrapII(x, y, n); }                                    \
    void vQRV_vWrapGreaterThan(T* x, T* threshold, T* amount, T* out, unsigned n)                                   \
    {                                                                                                               \
        wrapGreaterThan(x, threshold, amount, out, n);                                                              \
    }                                                                                                               \
    void vQRV_vSincD(T* x, T* y, unsigned n) { sincD(x, y, n); }                                                    \
    void vQRV_vSineNorm(const T* x, T* y, unsigned n) { sineNorm(x, y, n); }                                        \
    void vQRV_vSquareNorm(T* x, T* y, unsigned n) { squareNorm(x, y, n); }                                          \
    void vQRV_vSquareNormBiased(T* x, T* y, T* bias, unsigned n) { squareNormBiased(x, y, bias, n); }               \
    void vQRV_vButterworthResp(T cutoff, T order, bool highPass, const T* frequency, T* y, unsigned n)              \
    {                                                                                                               \
        butterworthResp(cutoff, order, highPass, frequency, y, n);                                                  \
    }                                                                                                               \
    void vQRV_vLinkwitzRileyResp(T cutoff, T order, bool highPass, const T* frequency, T* y, unsigned n)            \
    {                                                                                                               \
        linkwitzRileyResp(cutoff, order, highPass, frequency, y, n);                                                \
    }                                                                                                               \
    void vQRV_vHann(T* y, unsigned n, vQRV_vHann_Type type) { hann(y, n, type); }                                   \
    void vQRV_vScale(const T* x, QRVRange<T> in, T* y, QRVRange<T> out, unsigned n) { scale(x, in, y, out, n); }    \
    void vQRV_vCartToPolar(const T* x, const T* y, T* magnitude, T* phase, unsigned n)                              \
    {                                                                                                               \
        cartToPolar(x, y, magnitude, phase, n);                                                                     \
    }                                                                                                               \
    void vQRV_vPolarToCart(const T* magnitude, const T* phase, T* x, T* y, unsigned n)                              \
    {                                                                                                               \
        polarToCart(magnitude, phase, x, y, n);                                                                     \
    }                                                                                                               \
    void vQRV_vRect(const T* magnitude, const T* phase, T* x, T* y, unsigned n)                                     \
    {                                                                                                               \
        polarToCart(magnitude, phase, x, y, n);                                                                     \
    }                                                                                                               \
    void vQRV_vExpComplex(const T* re, const T* im, T* magnitude, T* outRe, T* outIm, unsigned n)                   \
    {                                                                                                               \
        expComplex(re, im, magnitude, outRe, outIm, n);                                                             \
    }

ORV_DEFINE_COMPOSITES(float)
ORV_DEFINE_COMPOSITES(double)
#undef ORV_DEFINE_COMPOSITES

void vQRV_vCartToPolarFast(const float* x, const float* y, float* magnitude, float* phase, unsigned n)
{
    // Runs the same template as vQRV_vCartToPolar, so results and aliasing rules are identical.
    cartToPolar(x, y, magnitude, phase, n);
}

void vQRV_vRectFast(const float* magnitude, const float* phase, float* x, float* y, unsigned n)
{
    polarToCart(magnitude, phase, x, y, n);
}

void vQRV_vWaveshapeAtan(const double* x, double limit, double* y, unsigned n)
{
    // atan tends to π/2, and k · π/2 = limit, which sets the ceiling; dividing by the same k
    // beforehand keeps the slope 1 near 0. limit must not be 0. For limit 1 and x = 1: k = 0.6366,
    // x / k = 1.5708, atan gives 1.0039 and the output is 0.639.
    const double k = limit * twoOverPi;
    vQRV_vsDiv(x, k, y, n);
    vQRV_vAtan(y, y, n);
    vQRV_simd->vsMul(y, k, y, n);
}
