/*
 * Adapts the array routines of orv::vecmath to the vQRV calling convention, where results return
 * through pointers and options arrive as enums, type numbers or ranges. Many functions are a
 * single forwarding call; the helpers in the unnamed namespace handle those that must first choose
 * a routine, derive coefficients or prepare the data. One macro generates the float and double
 * overloads, so both follow the same path. All data stays in the caller's arrays and nothing is
 * kept between calls.
 */
#include "vector/vQRV_PlatformWrappers.h"

#include "orv/vecmath/VectorOps.h"

#include <cmath>
#include <stdexcept>

namespace vm = orv::vecmath;

// Text of the exception that interp throws for a type other than 0 or 1; code that compares the
// message depends on this exact wording.
const char* const vQRV_vInterpUnsupportedTypeMessage = "vQRV_vInterp: Unsupported Type";

namespace
{
// Every value other than vQRV_Index_First scans from the end, including values outside the enum.
vm::ScanFrom scanFrom(vQRV_Index_Location where)
{
    return where == vQRV_Index_First ? vm::ScanFrom::start : vm::ScanFrom::end;
}

// Splits the library's combined result into the two outputs. Both are written unconditionally, so
// neither pointer may be null, and the index has to fit an int.
template <typename T>
void writeFound(vm::ValueAndIndex<T> found, T* result, int* index)
{
    *result = found.value;
    *index = int(found.index);
}

// The same mapping as the kernel forwards' ranges, so float and double look-ups agree.
template <typename T>
void scaleAndOffsetOf(QRVRange<T> in, QRVRange<T> out, T& scale, T& offset)
{
    // The line x * scale + offset takes in.low to out.low and in.high to out.high. For in = -60..0
    // and out = 0..120 the scale is 120 / 60 = 2 and the offset 60 * 2 + 0 = 120, so x = -45 maps
    // to 30. The input range must not be empty, as its width is the divisor.
    scale = (out.high - out.low) / (in.high - in.low);
    // The fused form rounds once; a separate product and sum could give a different last bit.
    offset = std::fma(-in.low, scale, out.low);
}

// The type is checked whatever n is, so an unknown one throws even for an empty output, and before
// y is touched.
template <typename T>
void interp(const T* table, const T* positions, T* y, unsigned n, int type)
{
    if (type == 0)
        vm::interpolateLinear(table, positions, y, n);
    else if (type == 1)
        vm::interpolateQuadratic(table, positions, y, n);
    else
        throw std::runtime_error(vQRV_vInterpUnsupportedTypeMessage);
}

template <typename T>
void runningSumInclusive(T* x, unsigned n)
{
    // Shorter arrays are their own inclusive sum; the routine below would touch x[1].
    if (n < 2)
        return;
    // The first element is saved because the call below works in place and may overwrite it.
    // Adding it to x[1] carries it into every later sum when the summation starts at x[1]. For 1,
    // 2, 3 the array is 1, 3, 3 before the call; the sums from x[1] on are 3 and 6, and with the
    // saved 1 put back the result is 1, 3, 6.
    const T first = x[0];
    x[1] = x[1] + x[0];
    vm::runningSum(x, T(1), x, n);
    x[0] = first;
}

template <typename T>
void linSpace(T* y, QRVRange<T> range, unsigned n)
{
    // A single point has no gap to the next one, and the step below would divide by zero.
    if (n == 1)
    {
        y[0] = range.low;
        return;
    }
    // n points have n - 1 gaps: 0 to 1 with n = 5 gives a step of 0.25. The end point results from
    // the ramp and is not assigned, so rounding can leave it slightly off range.high. For n = 0
    // the unsigned difference wraps to a large value, so the divisor is still not zero, and the
    // ramp gets a length of 0.
    const T step = (range.high - range.low) / T(n - 1u);
    vm::ramp(range.low, step, y, n);
}
} // namespace

// Some bodies do more than forward. vQRV_vMulOneMinus forms a * b - a and then negates it in
// place, so the order matters: a = 3, b = 0.25 gives -2.25, then 2.25 = 3 * (1 - 0.25).
// vQRV_vsCrossfade passes b before a, which decides the end that mix moves towards. vQRV_vsMax and
// vQRV_vThreshold without zeroBelow use the same routine and so agree. vQRV_vRealToComplex views z
// as a plain array of T, so QRVComplex<T> must be exactly two adjacent values, real part first. A
// comment inside the macro has to use the block form, since a line comment would swallow the
// continued lines.
#define ORV_DEFINE_PLATFORM_WRAPPERS(T)                                                                            \
    void vQRV_max(const T* x, T* result, unsigned n) { *result = vm::maxValue(x, n); }                              \
    void vQRV_min(const T* x, T* result, unsigned n) { *result = vm::minValue(x, n); }                              \
    void vQRV_maxMag(const T* x, T* result, unsigned n) { *result = vm::maxMagnitude(x, n); }                       \
    void vQRV_mean(const T* x, T* result, unsigned n) { *result = vm::mean(x, n); }                                 \
    void vQRV_rms(const T* x, T* result, unsigned n) { *result = vm::rootMeanSquare(x, n); }                        \
    void vQRV_sum(const T* x, T* result, unsigned n) { *result = vm::sum(x, n); }                                   \
    void vQRV_maxIndex(const T* x, T* result, int* index, vQRV_Index_Location where, unsigned n)                    \
    {                                                                                                               \
        writeFound(vm::maxValueIndex(x, n, scanFrom(where)), result, index);                                        \
    }                                                                                                               \
    void vQRV_maxMagIndex(const T* x, T* result, int* index, vQRV_Index_Location where, unsigned n)                 \
    {                                                                                                               \
        writeFound(vm::maxMagnitudeIndex(x, n, scanFrom(where)), result, index);                                    \
    }                                                                                                               \
    void vQRV_minIndex(const T* x, T* result, int* index, unsigned n)                                               \
    {                                                                                                               \
        writeFound(vm::minValueIndex(x, n), result, index);                                                         \
    }                                                                                                               \
    void vQRV_vAdd(const T* a, int strideA, const T* b, int strideB, T* y, int strideY, unsigned n)                 \
    {                                                                                                               \
        vm::add(a, strideA, b, strideB, y, strideY, n);                                                             \
    }                                                                                                               \
    void vQRV_vDiv(const T* a, const T* b, T* y, unsigned n) { vm::divide(a, b, y, n); }                            \
    void vQRV_vsDiv(const T* x, T s, T* y, unsigned n) { vm::divideScalar(x, s, y, n); }                            \
    void vQRV_vAddsMul(const T* a, const T* b, T s, T* y, unsigned n) { vm::addThenScale(a, b, s, y, n); }          \
    void vQRV_vsMulsAdd(const T* x, T s, T t, T* y, unsigned n) { vm::scaleOffset(x, s, t, y, n); }                 \
    void vQRV_vOneMinus(const T* x, T* y, unsigned n) { vm::scaleOffset(x, T(-1), T(1), y, n); }                    \
    void vQRV_vMulOneMinus(const T* a, const T* b, T* y, unsigned n)                                                \
    {                                                                                                               \
        vm::multiplySubtract(a, b, a, y, n);                                                                        \
        vm::negate(y, y, n);                                                                                        \
    }                                                                                                               \
    void vQRV_vNeg(const T* x, T* y, unsigned n) { vm::negate(x, y, n); }                                           \
    void vQRV_vAbs(const T* x, T* y, unsigned n) { vm::absolute(x, y, n); }                                         \
    void vQRV_vMax(const T* a, const T* b, T* y, unsigned n) { vm::maximum(a, b, y, n); }                           \
    void vQRV_vMin(const T* a, const T* b, T* y, unsigned n) { vm::minimum(a, b, y, n); }                           \
    void vQRV_vMaxMag(const T* a, const T* b, T* y, unsigned n) { vm::maximumMagnitude(a, b, y, n); }               \
    void vQRV_vDist(const T* a, const T* b, T* y, unsigned n) { vm::distance(a, b, y, n); }                         \
    void vQRV_vsCrossfade(const T* a, const T* b, T mix, T* y, unsigned n) { vm::lerp(b, a, mix, y, n); }           \
    void vQRV_vsMax(const T* x, T s, T* y, unsigned n) { vm::thresholdToLimit(x, s, y, n); }                        \
    void vQRV_vThreshold(const T* x, T threshold, T* y, unsigned n, bool zeroBelow)                                 \
    {                                                                                                               \
        if (zeroBelow)                                                                                              \
            vm::thresholdToZero(x, threshold, y, n);                                                                \
        else                                                                                                        \
            vm::thresholdToLimit(x, threshold, y, n);                                                               \
    }                                                                                                               \
    void vQRV_vClip(const T* x, T* y, unsigned n) { vm::clip(x, T(-1), T(1), y, n); }                               \
    void vQRV_vClip(const T* x, T low, T high, T* y, unsigned n) { vm::clip(x, low, high, y, n); }                  \
    void vQRV_vRunningSum(const T* x, T s, T* y, unsigned n) { vm::runningSum(x, s, y, n); }                        \
    void vQRV_vrsumMod(T* x, unsigned n) { runningSumInclusive(x, n); }                                             \
    void vQRV_vSlideWinSum(const T* x, T* y, unsigned n, unsigned window) { vm::slidingWindowSum(x, y, n, window); } \
    void vQRV_vConv(const T* x, int xStride, const T* filter, int filterStride, T* y, int yStride, unsigned n,      \
                    unsigned filterLength)                                                                          \
    {                                                                                                               \
        vm::convolve(x, xStride, filter, filterStride, y, yStride, n, filterLength);                                \
    }                                                                                                               \
    void vQRV_vReverse(T* x, unsigned n) { vm::reverse(x, n); }                                                     \
    void vQRV_vIndex(const T* table, const T* position, T* y, unsigned n) { vm::tableIndex(table, position, y, n); } \
    void vQRV_vInterp(const T* table, const T* positions, T* y, unsigned n, int type)                               \
    {                                                                                                               \
        interp(table, positions, y, n, type);                                                                       \
    }                                                                                                               \
    void vQRV_vRealToComplex(const T* re, const T* im, QRVComplex<T>* z, unsigned n)                                \
    {                                                                                                               \
        vm::interleave(re, im, 1, reinterpret_cast<T*>(z), 1, n);                                                   \
    }                                                                                                               \
    void vQRV_zvAbs(const T* re, const T* im, T* y, unsigned n) { vm::complexMagnitude(re, im, y, n); }             \
    void vQRV_vClr(T* y, int stride, unsigned n) { vm::clear(y, stride, n); }                                       \
    void vQRV_vRamp(T start, T step, T* y, unsigned n) { vm::ramp(start, step, y, n); }                             \
    void vQRV_vLinSpace(T* y, QRVRange<T> range, unsigned n) { linSpace(y, range, n); }

// Both expansions come from the same text, so a change to a body reaches float and double alike,
// and an overload needed for one type only belongs outside the macro. Compiler messages and
// debugger steps for these functions point at the lines below.
ORV_DEFINE_PLATFORM_WRAPPERS(float)
ORV_DEFINE_PLATFORM_WRAPPERS(double)
#undef ORV_DEFINE_PLATFORM_WRAPPERS

void vQRV_vAdd(const int* a, const int* b, int* y, unsigned n) { vm::add(a, b, y, n); }
void vQRV_vFill(int* y, int value, unsigned n) { vm::fill(y, value, n); }

void vQRV_vThreshSignedConst(const float* x, float t, float v, float* y, unsigned n)
{
    vm::thresholdSigned(x, t, v, y, n);
}

// Takes the coefficients as given; the overload below derives them from two ranges and ends in the
// same lookup.
void vQRV_vTabi(const float* x, float scale, float offset, const float* table, unsigned tableLength, float* y,
                unsigned n)
{
    vm::tableLookupClamped(x, scale, offset, table, tableLength, y, n);
}

// The out range is in table positions, not table values: to span a whole table of 121 entries it
// runs from 0 to 120.
void vQRV_vTabi(const float* x, QRVRange<float> in, QRVRange<float> out, const float* table, unsigned tableLength,
                float* y, unsigned n)
{
    float scale, offset;
    scaleAndOffsetOf(in, out, scale, offset);
    vm::tableLookupClamped(x, scale, offset, table, tableLength, y, n);
}

// The const on y protects only the structure with its two pointers; the arrays they point to
// receive the product. All three structures are read even when n is 0, so none may be null.
void vQRV_zvMul(const QRVSplitComplex<float>* a, const QRVSplitComplex<float>* b, const QRVSplitComplex<float>* y,
                unsigned n)
{
    vm::complexMultiply(a->realp, a->imagp, b->realp, b->imagp, y->realp, y->imagp, n);
}

// Uses the same routine as the overload for split structures, for callers that hold the real and
// imaginary parts as separate pointers.
void vQRV_zvMul(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* yRe, float* yIm,
                unsigned n)
{
    vm::complexMultiply(aRe, aIm, bRe, bIm, yRe, yIm, n);
}
