/*
 * Copies, clears, fills, tests and shifts arrays, and computes running maxima, without calling a
 * vector kernel. The templates in the unnamed namespace do most of the work, and the exported
 * overloads only fix the element type. The plain and magnitude running maxima share one loop and
 * differ in the function applied to each element before it is compared. No call leaves state
 * behind, so the functions can be called in any order, and only the circular shift throws.
 */
#include "vector/vQRV_PlainLoops.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <stdexcept>

namespace
{
constexpr const char* circShiftOverlapText = "Overlapping arrays in vQRV_vCircShift";

// The arrays must not overlap, since memcpy does not allow it; vQRV_vMove is the one to use there.
// The test for n lets an empty copy carry null pointers, which memcpy does not accept even for
// zero bytes.
template <typename T>
void copyElements(const T* x, T* y, unsigned n)
{
    if (n != 0)
        std::memcpy(y, x, std::size_t{n} * sizeof(T));
}

template <typename T>
void clearElements(T* y, unsigned n)
{
    if (n != 0)
        std::memset(y, 0, std::size_t{n} * sizeof(T));
}

template <typename T>
void fillPlain(T* y, T value, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = value;
}

template <typename T>
bool isZero(const T* x, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        if (!(x[k] == T(0)))
            return false;
    return true;
}

template <typename T>
bool equals(const T* a, const T* b, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        if (!(a[k] == b[k]))
            return false;
    return true;
}

// Only a NaN differs from itself. This depends on IEEE comparisons: under compiler options that
// assume finite values, the test may be folded to false.
template <typename T>
bool containsNaN(const T* x, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        if (x[k] != x[k])
            return true;
    return false;
}

// Each output is the larger of the current element and the output before it, so one pass is
// enough. For 3, -5, 4 with magnitudes the result is 3, 5, 5 from the start and 5, 5, 4 from the
// end. The element is read before its output is written, so y may be x.
template <typename T, typename Value>
void runningMax(const T* x, T* y, unsigned n, bool fromEnd, Value value)
{
    // An empty input has no starting element: nothing to read, nothing to write.
    if (n == 0)
        return;
    if (!fromEnd)
    {
        y[0] = value(x[0]);
        for (unsigned k = 1; k < n; ++k)
        {
            const T v = value(x[k]);
            y[k] = v > y[k - 1] ? v : y[k - 1];
        }
    }
    else
    {
        y[n - 1] = value(x[n - 1]);
        // The decrement sits in the condition because k is unsigned and could never fall below
        // zero. The body first sees n - 2 and last sees 0; for n = 1 it does not run.
        for (unsigned k = n - 1; k-- > 0;)
        {
            const T v = value(x[k]);
            y[k] = v > y[k + 1] ? v : y[k + 1];
        }
    }
}

template <typename T>
void undenormalize(const T* x, T* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
    {
        const T v = x[k];
        // The magnitude lets one comparison cover both signs, so negative subnormals and -0 also
        // become +0.
        const T m = v < T(0) ? -v : v;
        // NaN fails the comparison and passes through, as infinities and normal values do.
        y[k] = m < std::numeric_limits<T>::min() ? T(0) : v;
    }
}

// Equal values take s, which shows only with zeros: x = -0 and s = +0 gives +0.
template <typename T>
void sMin(const T* x, T s, T* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = x[k] < s ? x[k] : s;
}
} // namespace

void vQRV_vCopy(const float* x, float* y, unsigned n) { copyElements(x, y, n); }
void vQRV_vCopy(const double* x, double* y, unsigned n) { copyElements(x, y, n); }
void vQRV_vCopy(const int* x, int* y, unsigned n) { copyElements(x, y, n); }
void vQRV_vCopy(const unsigned int* x, unsigned int* y, unsigned n) { copyElements(x, y, n); }
void vQRV_vCopy(const unsigned long* x, unsigned long* y, unsigned n) { copyElements(x, y, n); }
void vQRV_vCopy(const short* x, short* y, unsigned n) { copyElements(x, y, n); }
void vQRV_vCopy(const char* x, char* y, unsigned n) { copyElements(x, y, n); }
void vQRV_vCopy(const bool* x, bool* y, unsigned n) { copyElements(x, y, n); }

void vQRV_vMove(const float* x, float* y, unsigned n)
{
    if (n != 0)
        std::memmove(y, x, std::size_t{n} * sizeof(float));
}

void vQRV_vMove(const double* x, double* y, unsigned n)
{
    if (n != 0)
        std::memmove(y, x, std::size_t{n} * sizeof(double));
}

void vQRV_vClr(int* y, unsigned n) { clearElements(y, n); }
void vQRV_vClr(unsigned int* y, unsigned n) { clearElements(y, n); }
void vQRV_vClr(short* y, unsigned n) { clearElements(y, n); }
void vQRV_vClr(char* y, unsigned n) { clearElements(y, n); }

void vQRV_vFill(unsigned int* y, unsigned int value, unsigned n) { fillPlain(y, value, n); }
void vQRV_vFill(short* y, short value, unsigned n) { fillPlain(y, value, n); }

void vQRV_vFill(char* y, char value, unsigned n)
{
    if (n != 0)
        std::memset(y, value, n);
}

bool vQRV_isZero(const float* x, unsigned n) { return isZero(x, n); }
bool vQRV_isZero(const double* x, unsigned n) { return isZero(x, n); }
bool vQRV_equals(const float* a, const float* b, unsigned n) { return equals(a, b, n); }
bool vQRV_equals(const double* a, const double* b, unsigned n) { return equals(a, b, n); }
bool vQRV_containsNaN(const float* x, unsigned n) { return containsNaN(x, n); }
bool vQRV_containsNaN(const double* x, unsigned n) { return containsNaN(x, n); }

template <typename T>
void vQRV_vCircShift(const T* x, unsigned shift, T* y, unsigned n)
{
    // This comes before the length test, so equal pointers throw even when n is 0 or the shift is
    // too large.
    if (x == y)
        throw std::runtime_error(circShiftOverlapText);
    // The shift is not reduced modulo n. Past this line n - shift is at least 1, so the
    // subtractions below cannot wrap.
    if (shift >= n)
        return;
    // The first n - shift elements move up, then the last shift elements fill the front. With n =
    // 5 and shift = 2, a b c d e becomes d e a b c: three elements go to y + 2 and two come from x
    // + 3.
    std::memcpy(y + shift, x, std::size_t{n - shift} * sizeof(T));
    if (shift != 0)
        std::memcpy(y, x + (n - shift), std::size_t{shift} * sizeof(T));
}

// The header only declares the template, so other units can link against just these two element
// types; a further type needs its own line here.
template void vQRV_vCircShift<float>(const float*, unsigned, float*, unsigned);
template void vQRV_vCircShift<double>(const double*, unsigned, double*, unsigned);

void vQRV_vRunningMax(const float* x, float* y, unsigned n, bool fromEnd)
{
    runningMax(x, y, n, fromEnd, [](float v) { return v; });
}

void vQRV_vRunningMax(const double* x, double* y, unsigned n, bool fromEnd)
{
    runningMax(x, y, n, fromEnd, [](double v) { return v; });
}

void vQRV_vRunningMaxMag(const float* x, float* y, unsigned n, bool fromEnd)
{
    runningMax(x, y, n, fromEnd, [](float v) { return std::fabs(v); });
}

void vQRV_vRunningMaxMag(const double* x, double* y, unsigned n, bool fromEnd)
{
    runningMax(x, y, n, fromEnd, [](double v) { return std::fabs(v); });
}

void vQRV_vUndenormalize(const float* x, float* y, unsigned n) { undenormalize(x, y, n); }
void vQRV_vUndenormalize(const double* x, double* y, unsigned n) { undenormalize(x, y, n); }

void vQRV_vsMin(const float* x, float s, float* y, unsigned n) { sMin(x, s, y, n); }
void vQRV_vsMin(const double* x, double s, double* y, unsigned n) { sMin(x, s, y, n); }

void vQRV_pause() { _mm_pause(); }
