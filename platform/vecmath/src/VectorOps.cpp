/*
 * Implements array operations for audio-style processing as plain loops: reductions, arithmetic,
 * clipping, running sums, convolution, table interpolation, split-complex conversion, ramps and
 * windows. Functions keep no state between calls, and apart from a few early exits for empty input
 * they rely on the caller for valid lengths and positions. Reductions spread their work over
 * several partial results and merge them at the end. Functions that take strides have a separate
 * branch for contiguous data, which the compiler can vectorise. The templates are instantiated for
 * float and double at the end.
 */
#include "orv/vecmath/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::vecmath
{
namespace
{
// Independent partial sums let the compiler keep several additions in flight (and vectorise them).
constexpr std::size_t lanes = 8;

template <typename T>
T truncateExact(T x)
{
    // Adding and removing 2^(mantissa bits) rounds to an integer in the current (nearest) rounding mode;
    // stepping back where that rounded up gives truncation, for every finite value, with the sign of x.
    constexpr T big = T(1) / std::numeric_limits<T>::epsilon();
    // Works on the magnitude so that rounding only has to be corrected downwards. For x = -2.7, a
    // is 2.7, the addition rounds it to 3, the next step takes it back to 2, and copysign returns
    // -2. Compiler options that let floating-point additions be regrouped would cancel big and
    // break this.
    const T a = std::fabs(x);
    T r = (a + big) - big;
    r = r > a ? r - T(1) : r;
    // From big upwards (2^23 for float) a value has no fractional bits, so it is returned as it
    // is. Not-a-number also fails the comparison and passes through.
    r = a < big ? r : a;
    return std::copysign(r, x);
}
} // namespace

// ---- reductions --------------------------------------------------------------------------------------------

template <Real T>
T maxValue(const T* x, std::size_t n)
{
    T m[lanes];
    // Starting from minus infinity makes any larger element win. It is also the result for empty
    // input, or when every element is not-a-number, since such elements fail the comparison and
    // are skipped.
    std::fill(m, m + lanes, -std::numeric_limits<T>::infinity());
    std::size_t i = 0;
    // Handles whole blocks of eight and leaves the rest to the next loop: with n = 19, blocks
    // start at 0 and 8, and elements 16 to 18 go into m[0].
    for (; i + lanes <= n; i += lanes)
        for (std::size_t l = 0; l < lanes; ++l)
            m[l] = x[i + l] > m[l] ? x[i + l] : m[l];
    for (; i < n; ++i)
        m[0] = x[i] > m[0] ? x[i] : m[0];
    T r = m[0];
    for (std::size_t l = 1; l < lanes; ++l)
        r = m[l] > r ? m[l] : r;
    return r;
}

template <Real T>
T minValue(const T* x, std::size_t n)
{
    T m[lanes];
    // Mirrors maxValue: plus infinity is the result for empty input, and not-a-number elements are
    // skipped.
    std::fill(m, m + lanes, std::numeric_limits<T>::infinity());
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        for (std::size_t l = 0; l < lanes; ++l)
            m[l] = x[i + l] < m[l] ? x[i + l] : m[l];
    for (; i < n; ++i)
        m[0] = x[i] < m[0] ? x[i] : m[0];
    T r = m[0];
    for (std::size_t l = 1; l < lanes; ++l)
        r = m[l] < r ? m[l] : r;
    return r;
}

template <Real T>
T maxMagnitude(const T* x, std::size_t n)
{
    // Zero is a sufficient start because magnitudes are never negative; it is also the result for
    // empty input.
    T m[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        for (std::size_t l = 0; l < lanes; ++l)
        {
            const T a = std::fabs(x[i + l]);
            m[l] = a > m[l] ? a : m[l];
        }
    for (; i < n; ++i)
    {
        const T a = std::fabs(x[i]);
        m[0] = a > m[0] ? a : m[0];
    }
    T r = m[0];
    for (std::size_t l = 1; l < lanes; ++l)
        r = m[l] > r ? m[l] : r;
    return r;
}

template <Real T>
T sum(const T* x, std::size_t n)
{
    // Splitting the sum changes the order of additions, so the last bits can differ from a simple
    // left-to-right loop. Changing the number of lanes can change results in the same way.
    T s[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        for (std::size_t l = 0; l < lanes; ++l)
            s[l] += x[i + l];
    for (; i < n; ++i)
        s[0] += x[i];
    T r = 0;
    for (std::size_t l = 0; l < lanes; ++l)
        r += s[l];
    return r;
}

template <Real T>
T mean(const T* x, std::size_t n)
{
    // The test keeps empty input from becoming 0 / 0, which would be not-a-number.
    return n == 0 ? T(0) : sum(x, n) / T(n);
}

template <Real T>
T rootMeanSquare(const T* x, std::size_t n)
{
    if (n == 0)
        return T(0);
    // Squares are accumulated in T, so a float input with a magnitude above about 1.8e19 makes the
    // result infinite.
    T s[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        for (std::size_t l = 0; l < lanes; ++l)
            s[l] += x[i + l] * x[i + l];
    for (; i < n; ++i)
        s[0] += x[i] * x[i];
    T r = 0;
    for (std::size_t l = 0; l < lanes; ++l)
        r += s[l];
    return std::sqrt(r / T(n));
}

namespace
{
// Shared search behind the three index functions. key maps an element to the value compared,
// better decides whether a candidate replaces the current best, and none is the value reported
// when there is nothing to find. Because the callers pass strict comparisons, equal values keep
// whichever was visited first.
template <typename T, typename Key, typename Better>
ValueAndIndex<T> scanIndex(const T* x, std::size_t n, ScanFrom from, T none, Key key, Better better)
{
    ValueAndIndex<T> best{none, 0};
    // Returning here also keeps n - 1 below from wrapping round for an empty array.
    if (n == 0)
        return best;
    bool found = false;
    auto visit = [&](std::size_t k) {
        const T v = key(x[k]);
        // Until something is found, v == v accepts any value except not-a-number. This lets an
        // element equal to none still report its own index: for {NaN, -infinity}, the maximum
        // search returns -infinity at index 1, not the default index 0.
        if (!found ? v == v : better(v, best.value))
        {
            best = {v, k};
            found = true;
        }
    };
    // The direction settles ties: for {3, 5, 5}, a maximum search from the start reports index 1
    // and one from the end reports index 2.
    if (from == ScanFrom::start)
        for (std::size_t k = 0; k < n; ++k)
            visit(k);
    else
        for (std::size_t k = n; k-- > 0;)
            visit(k);
    // When every element is not-a-number, the index is that of the first element visited and the
    // value stays at none.
    if (!found)
        best.index = from == ScanFrom::start ? 0 : n - 1;
    return best;
}
} // namespace

template <Real T>
ValueAndIndex<T> maxValueIndex(const T* x, std::size_t n, ScanFrom from)
{
    return scanIndex(
        x, n, from, -std::numeric_limits<T>::infinity(), [](T v) { return v; }, [](T a, T b) { return a > b; });
}

template <Real T>
ValueAndIndex<T> maxMagnitudeIndex(const T* x, std::size_t n, ScanFrom from)
{
    // The value returned is the magnitude, not the signed element: {-4, 3} gives 4 at index 0.
    return scanIndex(
        x, n, from, T(0), [](T v) { return std::fabs(v); }, [](T a, T b) { return a > b; });
}

template <Real T>
ValueAndIndex<T> minValueIndex(const T* x, std::size_t n)
{
    // Scans from the start, so among equal minima the lowest index is reported.
    return scanIndex(
        x, n, ScanFrom::start, std::numeric_limits<T>::infinity(), [](T v) { return v; },
        [](T a, T b) { return a < b; });
}

// ---- element-wise arithmetic -------------------------------------------------------------------------------

void add(const std::int32_t* a, const std::int32_t* b, std::int32_t* y, std::size_t n)
{
    // Adding as unsigned makes overflow wrap, where signed overflow would be undefined: 2147483647
    // + 1 gives -2147483648.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = std::int32_t(std::uint32_t(a[i]) + std::uint32_t(b[i]));
}

template <Real T>
void add(const T* a, std::ptrdiff_t strideA, const T* b, std::ptrdiff_t strideB, T* y, std::ptrdiff_t strideY,
         std::size_t n)
{
    if (strideA == 1 && strideB == 1 && strideY == 1)
    {
        for (std::size_t i = 0; i < n; ++i)
            y[i] = a[i] + b[i];
        return;
    }
    // The signed index lets negative strides walk backwards from the given pointer; a stride of -1
    // reads a[0], a[-1], a[-2] and so on.
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n); ++k)
        y[k * strideY] = a[k * strideA] + b[k * strideB];
}

template <Real T>
void divide(const T* a, const T* b, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = a[i] / b[i];
}

template <Real T>
void divideScalar(const T* x, Scalar<T> s, T* y, std::size_t n)
{
    // Divides every element instead of multiplying by 1 / s, because the rounded reciprocal could
    // change the last bit of the result.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = x[i] / s;
}

template <Real T>
void addThenScale(const T* a, const T* b, Scalar<T> s, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = (a[i] + b[i]) * s;
}

template <Real T>
void scaleOffset(const T* x, Scalar<T> s, Scalar<T> t, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = x[i] * s + t;
}

template <Real T>
void multiplySubtract(const T* a, const T* b, const T* c, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = a[i] * b[i] - c[i];
}

template <Real T>
void negate(const T* x, T* y, std::size_t n)
{
    // Negation flips the sign bit, so 0 becomes -0, which 0 - x would not give.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = -x[i];
}

template <Real T>
void absolute(const T* x, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = std::fabs(x[i]);
}

template <Real T>
void maximum(const T* a, const T* b, T* y, std::size_t n)
{
    // A comparison with not-a-number is false and selects b, so the operands are not
    // interchangeable: (NaN, 1) gives 1 but (1, NaN) gives NaN. minimum and maximumMagnitude
    // behave the same way.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = a[i] >= b[i] ? a[i] : b[i];
}

template <Real T>
void minimum(const T* a, const T* b, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = a[i] <= b[i] ? a[i] : b[i];
}

template <Real T>
void maximumMagnitude(const T* a, const T* b, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const T p = std::fabs(a[i]);
        const T q = std::fabs(b[i]);
        y[i] = p >= q ? p : q;
    }
}

template <Real T>
void distance(const T* a, const T* b, T* y, std::size_t n)
{
    // Squares directly, without the scaling of std::hypot, so large components can overflow to
    // infinity although the true length would fit.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = std::sqrt(a[i] * a[i] + b[i] * b[i]);
}

template <Real T>
void lerp(const T* from, const T* to, Scalar<T> t, T* y, std::size_t n)
{
    // With from = 2, to = 6 and t = 0.25 the result is 3. t is not limited, so values outside 0 to
    // 1 extrapolate.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = from[i] + t * (to[i] - from[i]);
}

// ---- thresholds and clipping -------------------------------------------------------------------------------

template <Real T>
void thresholdToLimit(const T* x, Scalar<T> limit, T* y, std::size_t n)
{
    // Written so that not-a-number fails the test and is replaced by the limit.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = x[i] >= limit ? x[i] : limit;
}

template <Real T>
void thresholdToZero(const T* x, Scalar<T> t, T* y, std::size_t n)
{
    // An element equal to t is kept; anything below it, and not-a-number, becomes zero.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = x[i] >= t ? x[i] : T(0);
}

template <Real T>
void thresholdSigned(const T* x, Scalar<T> t, Scalar<T> v, T* y, std::size_t n)
{
    const T negative = -v;
    // An element equal to t counts as above and gives v; not-a-number gives the negative value.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = x[i] >= t ? v : negative;
}

template <Real T>
void clip(const T* x, Scalar<T> low, Scalar<T> high, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        // Not-a-number fails both comparisons and passes through unchanged. The upper bound is
        // applied last, so if low exceeds high every number comes out as high.
        const T v = x[i] < low ? low : x[i];
        y[i] = v > high ? high : v;
    }
}

// ---- running sums, convolution, order ----------------------------------------------------------------------

template <Real T>
void runningSum(const T* x, Scalar<T> s, T* y, std::size_t n)
{
    if (n == 0)
        return;
    T acc = 0;
    // The first output is zero and x[0] is never added: x = {5, 1, 2} with s = 2 gives {0, 2, 6}.
    // The accumulator holds the history and x[i] is read before y[i] is written, so y may be the
    // same array as x.
    y[0] = 0;
    for (std::size_t i = 1; i < n; ++i)
    {
        acc += s * x[i];
        y[i] = acc;
    }
}

template <Real T>
void slidingWindowSum(const T* x, T* y, std::size_t n, std::size_t window)
{
    if (n == 0)
        return;
    // The window slides by adding the newest and removing the oldest sample; a double accumulator keeps the
    // drift of that update far below the result's precision for float data.
    double acc = 0;
    // The input must hold n + window - 1 samples. For x = {1, 2, 3, 4}, n = 3 and window = 2, the
    // output is {3, 5, 7}.
    for (std::size_t j = 0; j < window; ++j)
        acc += double(x[j]);
    y[0] = T(acc);
    for (std::size_t k = 1; k < n; ++k)
    {
        // x[k - 1] is needed after y[k - 1] has been written, so the output must not share storage
        // with the input.
        acc += double(x[k + window - 1]) - double(x[k - 1]);
        y[k] = T(acc);
    }
}

// Computes y[k] as the sum of x[k + j] * filter[j], without flipping the filter; a caller wanting
// the flipped form can point at the last tap and pass a negative strideFilter. It reads n +
// filterLength - 1 input elements. For x = {1, 2, 3}, filter = {10, 1} and n = 2 the output is
// {12, 23}.
template <Real T>
void convolve(const T* x, std::ptrdiff_t strideX, const T* filter, std::ptrdiff_t strideFilter, T* y,
              std::ptrdiff_t strideY, std::size_t n, std::size_t filterLength)
{
    // strideFilter is left out of the test because each tap is read once, outside the inner loop.
    // This branch clears y before reading, so y must not overlap x or the filter.
    if (strideX == 1 && strideY == 1)
    {
        // Tap by tap over the whole output: the inner loop is a plain multiply-add along contiguous arrays.
        std::fill(y, y + n, T(0));
        for (std::size_t j = 0; j < filterLength; ++j)
        {
            const T f = filter[std::ptrdiff_t(j) * strideFilter];
            const T* xj = x + j;
            for (std::size_t k = 0; k < n; ++k)
                y[k] += xj[k] * f;
        }
        return;
    }
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n); ++k)
    {
        // Here each output is finished in a local before it is stored. A filter length of zero
        // gives zeros, as in the contiguous branch.
        T acc = 0;
        for (std::ptrdiff_t j = 0; j < std::ptrdiff_t(filterLength); ++j)
            acc += x[(k + j) * strideX] * filter[j * strideFilter];
        y[k * strideY] = acc;
    }
}

template <Real T>
void reverse(T* x, std::size_t n)
{
    std::reverse(x, x + n);
}

// ---- table look-ups and interpolation ----------------------------------------------------------------------

template <Real T>
void tableIndex(const T* table, const T* positions, T* y, std::size_t n)
{
    // The conversion drops the fraction, so position 2.9 reads entry 2. Nothing is range-checked;
    // positions must fall inside the table.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = table[std::ptrdiff_t(positions[i])];
}

template <Real T>
void interpolateLinear(const T* table, const T* positions, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const T p = positions[i];
        // Entry b + 1 is read even when the fraction is zero, so the table needs one entry past
        // the largest whole position. Position 2.25 between entries 10 and 14 gives 10 + 0.25 * 4
        // = 11.
        const auto b = std::ptrdiff_t(p);
        const T a = p - T(b);
        y[i] = table[b] + a * (table[b + 1] - table[b]);
    }
}

template <Real T>
void interpolateQuadratic(const T* table, const T* positions, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const T p = positions[i];
        auto b = std::ptrdiff_t(p);
        // The parabola needs a neighbour on each side, so the centre is at least entry 1. Position
        // 0.25 then uses entries 0 to 2 with a = -0.75, which still lies on the same curve.
        b = b < 1 ? 1 : b;
        const T a = p - T(b);
        const T a2 = a * a;
        // Weights of the parabola through three neighbouring entries. At a = 0 only table[b]
        // counts and at a = 1 only table[b + 1]; at a = 0.5 the weights for b - 1, b and b + 1 are
        // -0.125, 0.75 and 0.375, which sum to 1.
        y[i] = table[b] * (T(1) - a2) + ((a2 - a) * table[b - 1] + (a2 + a) * table[b + 1]) * T(0.5);
    }
}

template <Real T>
void tableLookupClamped(const T* x, Scalar<T> scale, Scalar<T> offset, const T* table, std::size_t tableLength,
                        T* y, std::size_t n)
{
    // With no entries there is nothing to return, so y is left unwritten.
    if (tableLength == 0)
        return;
    const T last = T(tableLength - 1);
    for (std::size_t i = 0; i < n; ++i)
    {
        const T index = scale * x[i] + offset;
        if (!(index >= T(0))) // not-a-number lands on the first entry too
            y[i] = table[0];
        else if (index >= last)
            y[i] = table[tableLength - 1];
        else
        {
            // Here the index is at least 0 and below the last entry, so q + 1 stays inside the
            // table. A single-entry table never gets this far. An index of 1.25 blends 0.75 of
            // entry 1 with 0.25 of entry 2.
            const auto q = std::size_t(index);
            const T r = index - T(q);
            y[i] = (T(1) - r) * table[q] + r * table[q + 1];
        }
    }
}

// ---- split complex -----------------------------------------------------------------------------------------

template <Real T>
void interleave(const T* re, const T* im, std::ptrdiff_t strideSplit, T* z, std::ptrdiff_t strideComplex,
                std::size_t n)
{
    if (strideSplit == 1 && strideComplex == 1)
    {
        for (std::size_t k = 0; k < n; ++k)
        {
            z[2 * k] = re[k];
            z[2 * k + 1] = im[k];
        }
        return;
    }
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n); ++k)
    {
        // strideComplex counts whole complex pairs, hence the factor 2: with a stride of 3, pair 1
        // goes to z[6] and z[7].
        z[2 * k * strideComplex] = re[k * strideSplit];
        z[2 * k * strideComplex + 1] = im[k * strideSplit];
    }
}

template <Real T>
void deinterleave(const T* z, std::ptrdiff_t strideComplex, T* re, T* im, std::ptrdiff_t strideSplit, std::size_t n)
{
    // The exact inverse of interleave, with strides counted in the same units: pairs for z, single
    // elements for re and im.
    if (strideSplit == 1 && strideComplex == 1)
    {
        for (std::size_t k = 0; k < n; ++k)
        {
            re[k] = z[2 * k];
            im[k] = z[2 * k + 1];
        }
        return;
    }
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n); ++k)
    {
        re[k * strideSplit] = z[2 * k * strideComplex];
        im[k * strideSplit] = z[2 * k * strideComplex + 1];
    }
}

template <Real T>
void complexMagnitude(const T* re, const T* im, T* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

template <Real T>
void complexMultiply(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, std::size_t n,
                     bool conjugateA)
{
    if (conjugateA)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            // All four parts are copied before anything is written, so the outputs may be the same
            // arrays as the inputs. For a = 1 + 2i and b = 3 + 4i this branch gives 11 - 2i, and
            // the plain product below gives -5 + 10i.
            const T ar = aRe[i], ai = aIm[i], br = bRe[i], bi = bIm[i];
            yRe[i] = ar * br + ai * bi;
            yIm[i] = ar * bi - ai * br;
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const T ar = aRe[i], ai = aIm[i], br = bRe[i], bi = bIm[i];
        yRe[i] = ar * br - ai * bi;
        yIm[i] = ar * bi + ai * br;
    }
}

// ---- fills, ramps, windows ---------------------------------------------------------------------------------

void fill(std::int32_t* y, std::int32_t value, std::size_t n)
{
    std::fill(y, y + n, value);
}

template <Real T>
void clear(T* y, std::ptrdiff_t stride, std::size_t n)
{
    if (stride == 1)
    {
        std::fill(y, y + n, T(0));
        return;
    }
    // Elements between the strided positions keep their values.
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n); ++k)
        y[k * stride] = T(0);
}

template <Real T>
void ramp(Scalar<T> start, Scalar<T> step, T* y, std::size_t n)
{
    // Multiplying by k, instead of adding step repeatedly, keeps rounding errors from building up
    // along the ramp.
    for (std::size_t k = 0; k < n; ++k)
        y[k] = start + T(k) * step;
}

template <Real T>
void fraction(const T* x, T* y, std::size_t n)
{
    // The result keeps the sign of x: -2.75 gives -0.75. An infinite input gives not-a-number,
    // since it subtracts infinity from itself.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = x[i] - truncateExact(x[i]);
}

template <Real T>
void hannWindow(T* y, std::size_t n)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    // Dividing by n and not n - 1 makes the window periodic: n = 4 gives 0, 0.5, 1, 0.5, and the
    // closing zero belongs to the next period. The arithmetic is done in double and narrowed once
    // at the end.
    for (std::size_t k = 0; k < n; ++k)
        y[k] = T(0.5 * (1.0 - std::cos(twoPi * double(k) / double(n))));
}

// ---- instantiations ----------------------------------------------------------------------------------------

#define ORV_VECMATH_INSTANTIATE(T)                                                                                \
    template T maxValue<T>(const T*, std::size_t);                                                               \
    template T minValue<T>(const T*, std::size_t);                                                               \
    template T maxMagnitude<T>(const T*, std::size_t);                                                           \
    template T sum<T>(const T*, std::size_t);                                                                    \
    template T mean<T>(const T*, std::size_t);                                                                   \
    template T rootMeanSquare<T>(const T*, std::size_t);                                                         \
    template ValueAndIndex<T> maxValueIndex<T>(const T*, std::size_t, ScanFrom);                                 \
    template ValueAndIndex<T> maxMagnitudeIndex<T>(const T*, std::size_t, ScanFrom);                             \
    template ValueAndIndex<T> minValueIndex<T>(const T*, std::size_t);                                           \
    template void add<T>(const T*, std::ptrdiff_t, const T*, std::ptrdiff_t, T*, std::ptrdiff_t, std::size_t);   \
    template void divide<T>(const T*, const T*, T*, std::size_t);                                                \
    template void divideScalar<T>(const T*, T, T*, std::size_t);                                                 \
    template void addThenScale<T>(const T*, const T*, T, T*, std::size_t);                                       \
    template void scaleOffset<T>(const T*, T, T, T*, std::size_t);                                               \
    template void multiplySubtract<T>(const T*, const T*, const T*, T*, std::size_t);                            \
    template void negate<T>(const T*, T*, std::size_t);                                                          \
    template void absolute<T>(const T*, T*, std::size_t);                                                        \
    template void maximum<T>(const T*, const T*, T*, std::size_t);                                               \
    template void minimum<T>(const T*, const T*, T*, std::size_t);                                               \
    template void maximumMagnitude<T>(const T*, const T*, T*, std::size_t);                                      \
    template void distance<T>(const T*, const T*, T*, std::size_t);                                              \
    template void lerp<T>(const T*, const T*, T, T*, std::size_t);                                               \
    template void thresholdToLimit<T>(const T*, T, T*, std::size_t);                                             \
    template void thresholdToZero<T>(const T*, T, T*, std::size_t);                                              \
    template void thresholdSigned<T>(const T*, T, T, T*, std::size_t);                                           \
    template void clip<T>(const T*, T, T, T*, std::size_t);                                                      \
    template void runningSum<T>(const T*, T, T*, std::size_t);                                                   \
    template void slidingWindowSum<T>(const T*, T*, std::size_t, std::size_t);                                   \
    template void convolve<T>(const T*, std::ptrdiff_t, const T*, std::ptrdiff_t, T*, std::ptrdiff_t, std::size_t, \
                              std::size_t);                                                                      \
    template void reverse<T>(T*, std::size_t);                                                                   \
    template void tableIndex<T>(const T*, const T*, T*, std::size_t);                                            \
    template void interpolateLinear<T>(const T*, const T*, T*, std::size_t);                                     \
    template void interpolateQuadratic<T>(const T*, const T*, T*, std::size_t);                                  \
    template void tableLookupClamped<T>(const T*, T, T, const T*, std::size_t, T*, std::size_t);                 \
    template void interleave<T>(const T*, const T*, std::ptrdiff_t, T*, std::ptrdiff_t, std::size_t);            \
    template void deinterleave<T>(const T*, std::ptrdiff_t, T*, T*, std::ptrdiff_t, std::size_t);                \
    template void complexMagnitude<T>(const T*, const T*, T*, std::size_t);                                      \
    template void complexMultiply<T>(const T*, const T*, const T*, const T*, T*, T*, std::size_t, bool);         \
    template void clear<T>(T*, std::ptrdiff_t, std::size_t);                                                     \
    template void ramp<T>(T, T, T*, std::size_t);                                                                \
    template void fraction<T>(const T*, T*, std::size_t);                                                        \
    template void hannWindow<T>(T*, std::size_t);

// Only these two element types can be linked against. The std::int32_t versions of add and fill
// are ordinary functions and need no entry.
ORV_VECMATH_INSTANTIATE(float)
ORV_VECMATH_INSTANTIATE(double)
#undef ORV_VECMATH_INSTANTIATE
} // namespace orv::vecmath
