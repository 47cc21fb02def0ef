#pragma once

// Array routines: reductions, element-wise arithmetic, thresholds, running sums, convolution, table look-ups,
// split complex helpers, fills and windows, for float and double.
//
// Rules shared by every routine here:
//  - n counts elements; nothing is checked; n = 0 writes nothing.
//  - Strides count elements (not bytes) and may be negative: element k of a strided array is p[k * stride],
//    so a negative stride walks backwards from p.
//  - An output may be the very same array as an input (in-place use); partly overlapping arrays are not
//    allowed unless a routine says so.
//  - Nothing allocates, locks or throws: every routine may run on the audio thread.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace orv::vecmath
{
template <typename T>
concept Real = std::same_as<T, float> || std::same_as<T, double>;

// Scalars never take part in deducing T: float arrays with double literals call the float routine.
template <typename T>
using Scalar = std::type_identity_t<T>;

// ---- reductions (stride 1) -------------------------------------------------------------------------------
// Sums may be accumulated in any order (partial sums run side by side).

template <Real T> T maxValue(const T* x, std::size_t n);     // -inf for n = 0
template <Real T> T minValue(const T* x, std::size_t n);     // +inf for n = 0
template <Real T> T maxMagnitude(const T* x, std::size_t n); // largest |x|; 0 for n = 0
template <Real T> T sum(const T* x, std::size_t n);
template <Real T> T mean(const T* x, std::size_t n);            // 0 for n = 0
template <Real T> T rootMeanSquare(const T* x, std::size_t n);  // sqrt(sum of squares / n); 0 for n = 0

enum class ScanFrom
{
    start, // a repeated extreme reports its lowest index
    end    // a repeated extreme reports its highest index
};

template <Real T>
struct ValueAndIndex
{
    T value;
    std::size_t index;
};

// Elements that are not a number never win; n = 0 gives {-inf (or +inf for the minimum, 0 for magnitudes), 0}.
template <Real T> ValueAndIndex<T> maxValueIndex(const T* x, std::size_t n, ScanFrom from);
template <Real T> ValueAndIndex<T> maxMagnitudeIndex(const T* x, std::size_t n, ScanFrom from);
template <Real T> ValueAndIndex<T> minValueIndex(const T* x, std::size_t n); // lowest index of a repeated minimum

// ---- element-wise arithmetic -----------------------------------------------------------------------------

// y = a + b with two's-complement wrapping.
void add(const std::int32_t* a, const std::int32_t* b, std::int32_t* y, std::size_t n);
// y[k*sy] = a[k*sa] + b[k*sb].
template <Real T>
void add(const T* a, std::ptrdiff_t strideA, const T* b, std::ptrdiff_t strideB, T* y, std::ptrdiff_t strideY,
         std::size_t n);
template <Real T> void divide(const T* a, const T* b, T* y, std::size_t n);                    // y = a / b
template <Real T> void divideScalar(const T* x, Scalar<T> s, T* y, std::size_t n);             // y = x / s
template <Real T> void addThenScale(const T* a, const T* b, Scalar<T> s, T* y, std::size_t n); // y = (a + b) * s
template <Real T> void scaleOffset(const T* x, Scalar<T> s, Scalar<T> t, T* y, std::size_t n); // y = x * s + t
template <Real T> void multiplySubtract(const T* a, const T* b, const T* c, T* y, std::size_t n); // y = a*b - c
template <Real T> void negate(const T* x, T* y, std::size_t n);
template <Real T> void absolute(const T* x, T* y, std::size_t n);
template <Real T> void maximum(const T* a, const T* b, T* y, std::size_t n);          // y = a >= b ? a : b
template <Real T> void minimum(const T* a, const T* b, T* y, std::size_t n);          // y = a <= b ? a : b
template <Real T> void maximumMagnitude(const T* a, const T* b, T* y, std::size_t n); // y = max(|a|, |b|)
template <Real T> void distance(const T* a, const T* b, T* y, std::size_t n);         // y = sqrt(a² + b²)
// y = from + t * (to - from).
template <Real T> void lerp(const T* from, const T* to, Scalar<T> t, T* y, std::size_t n);

// ---- thresholds and clipping -----------------------------------------------------------------------------

template <Real T> void thresholdToLimit(const T* x, Scalar<T> limit, T* y, std::size_t n); // x >= limit ? x : limit
template <Real T> void thresholdToZero(const T* x, Scalar<T> t, T* y, std::size_t n);     // x >= t ? x : 0
template <Real T>
void thresholdSigned(const T* x, Scalar<T> t, Scalar<T> v, T* y, std::size_t n);            // x >= t ? v : -v
template <Real T> void clip(const T* x, Scalar<T> low, Scalar<T> high, T* y, std::size_t n); // low <= y <= high

// ---- running sums, convolution, order --------------------------------------------------------------------

// y[0] = 0; y[k] = y[k-1] + s * x[k] (x[0] is not read). y may be x.
template <Real T> void runningSum(const T* x, Scalar<T> s, T* y, std::size_t n);
// y[k] = x[k] + ... + x[k + window - 1]; x holds n + window - 1 elements.
template <Real T> void slidingWindowSum(const T* x, T* y, std::size_t n, std::size_t window);
// y[k*sy] = sum over j < filterLength of x[(k+j)*sx] * filter[j*sf]; x holds n + filterLength - 1 samples.
// A positive filter stride correlates; pointing filter at its last tap with stride -1 convolves.
// y must not overlap x or filter.
template <Real T>
void convolve(const T* x, std::ptrdiff_t strideX, const T* filter, std::ptrdiff_t strideFilter, T* y,
              std::ptrdiff_t strideY, std::size_t n, std::size_t filterLength);
template <Real T> void reverse(T* x, std::size_t n);

// ---- table look-ups and interpolation ---------------------------------------------------------------------
// Positions must lie inside the table: nothing is clamped unless stated.

// y = table[truncate(position)].
template <Real T> void tableIndex(const T* table, const T* positions, T* y, std::size_t n);
// b = truncate(p), a = p - b: y = table[b] + a * (table[b+1] - table[b]).
template <Real T> void interpolateLinear(const T* table, const T* positions, T* y, std::size_t n);
// b = truncate(p) raised to 1 when below 1, a = p - b:
// y = table[b] * (1 - a²) + ((a² - a) * table[b-1] + (a² + a) * table[b+1]) * 0.5.
template <Real T> void interpolateQuadratic(const T* table, const T* positions, T* y, std::size_t n);
// i = scale * x + offset, clamped to [0, tableLength - 1], then linear interpolation between neighbours.
template <Real T>
void tableLookupClamped(const T* x, Scalar<T> scale, Scalar<T> offset, const T* table, std::size_t tableLength,
                        T* y, std::size_t n);

// ---- split complex -----------------------------------------------------------------------------------------
// Interleaved complex arrays hold (re, im) pairs; their strides count complex values (1 = contiguous).

// z[k*sz] = (re[k*s], im[k*s]).
template <Real T>
void interleave(const T* re, const T* im, std::ptrdiff_t strideSplit, T* z, std::ptrdiff_t strideComplex,
                std::size_t n);
// re[k*s] = z[k*sz].re, im[k*s] = z[k*sz].im.
template <Real T>
void deinterleave(const T* z, std::ptrdiff_t strideComplex, T* re, T* im, std::ptrdiff_t strideSplit, std::size_t n);
template <Real T> void complexMagnitude(const T* re, const T* im, T* y, std::size_t n); // sqrt(re² + im²)
// y = a * b, or conj(a) * b when conjugateA is set. Outputs may be any of the inputs.
template <Real T>
void complexMultiply(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, std::size_t n,
                     bool conjugateA = false);

// ---- fills, ramps, windows ---------------------------------------------------------------------------------

void fill(std::int32_t* y, std::int32_t value, std::size_t n);
template <Real T> void clear(T* y, std::ptrdiff_t stride, std::size_t n);
template <Real T> void ramp(Scalar<T> start, Scalar<T> step, T* y, std::size_t n); // y[k] = start + k * step
// x - truncate(x): the fractional part with the sign of x.
template <Real T> void fraction(const T* x, T* y, std::size_t n);
// Periodic Hann window without normalisation: y[k] = 0.5 * (1 - cos(2πk / n)), k < n.
template <Real T> void hannWindow(T* y, std::size_t n);
} // namespace orv::vecmath
