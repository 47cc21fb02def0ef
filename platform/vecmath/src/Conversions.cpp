/*
 * Converts arrays between floating-point numbers and integers, and copies arrays with a stride.
 * Float and double go to integers through SSE2 four values at a time, and out-of-range input
 * saturates instead of wrapping. The 32-bit path converts first and then repairs positive
 * overflow, while the 16-bit path clamps before converting. The opposite direction, and float to
 * double and back, uses plain loops. The public templates choose rounding or truncation through a
 * bool parameter and hand over to the shared loops.
 */
#include "orv/vecmath/Conversions.h"

#include <emmintrin.h>

#include <cstring>
#include <limits>

namespace orv::vecmath
{
namespace
{
constexpr float twoPow31f = 2147483648.0f;
constexpr double twoPow31 = 2147483648.0;

// The processor's conversions give the most negative integer for anything out of range (and for NaN);
// values too large on the positive side are turned into the most positive integer instead.
__m128i truncate4(__m128 v)
{
    // A value of 2^31 or more converts to 0x80000000, and XOR with the all-ones comparison mask
    // turns that into 0x7FFFFFFF. NaN compares false, so it keeps the most negative integer.
    const __m128i r = _mm_cvttps_epi32(v);
    return _mm_xor_si128(r, _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(twoPow31f))));
}

__m128i round4(__m128 v)
{
    // Rounding follows the processor's current mode, to nearest even by default, so 2.5 gives 2
    // and 3.5 gives 4. The limit can stay at 2^31 because the largest float below it is
    // 2147483520, already a whole number.
    const __m128i r = _mm_cvtps_epi32(v);
    return _mm_xor_si128(r, _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(twoPow31f))));
}

// Two doubles into the low two lanes.
__m128i truncate2(__m128d v)
{
    const __m128i r = _mm_cvttpd_epi32(v);
    // The comparison yields 64-bit masks but the results are 32 bits wide, so the shuffle takes
    // lanes 0 and 2 of the mask. The upper two lanes are zero in both operands and stay zero.
    const __m128 over = _mm_castpd_ps(_mm_cmpge_pd(v, _mm_set1_pd(twoPow31)));
    return _mm_xor_si128(r, _mm_castps_si128(_mm_shuffle_ps(over, _mm_setzero_ps(), _MM_SHUFFLE(0, 0, 2, 0))));
}

__m128i round2(__m128d v)
{
    const __m128i r = _mm_cvtpd_epi32(v);
    // The limit is half a unit lower than for truncation: 2147483647.5 rounds to the even
    // 2147483648, which no longer fits, while 2147483647.25 still rounds to 2147483647.
    const __m128 over = _mm_castpd_ps(_mm_cmpge_pd(v, _mm_set1_pd(twoPow31 - 0.5)));
    return _mm_xor_si128(r, _mm_castps_si128(_mm_shuffle_ps(over, _mm_setzero_ps(), _MM_SHUFFLE(0, 0, 2, 0))));
}

// Four values of either type to four 32-bit integers.
template <bool nearest>
__m128i toInt4(const float* p)
{
    const __m128 v = _mm_loadu_ps(p);
    return nearest ? round4(v) : truncate4(v);
}

template <bool nearest>
__m128i toInt4(const double* p)
{
    const __m128d lo = _mm_loadu_pd(p);
    const __m128d hi = _mm_loadu_pd(p + 2);
    const __m128i a = nearest ? round2(lo) : truncate2(lo);
    const __m128i b = nearest ? round2(hi) : truncate2(hi);
    // Each half carries its two integers in the low 64 bits, so joining the low halves restores
    // the order 0, 1, 2, 3.
    return _mm_unpacklo_epi64(a, b);
}

// Clamped first, so the 32-bit conversion never overflows and NaN lands on the lower bound.
template <bool nearest>
__m128i toInt4Clamped16(const float* p)
{
    // The operand order matters: the maximum returns its second operand when either one is NaN, so
    // the bound must come second.
    __m128 v = _mm_max_ps(_mm_loadu_ps(p), _mm_set1_ps(-32768.0f));
    v = _mm_min_ps(v, _mm_set1_ps(32767.0f));
    return nearest ? _mm_cvtps_epi32(v) : _mm_cvttps_epi32(v);
}

template <bool nearest>
__m128i toInt4Clamped16(const double* p)
{
    const __m128d lo = _mm_set1_pd(-32768.0);
    const __m128d hi = _mm_set1_pd(32767.0);
    const __m128d a = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(p), lo), hi);
    const __m128d b = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(p + 2), lo), hi);
    return _mm_unpacklo_epi64(nearest ? _mm_cvtpd_epi32(a) : _mm_cvttpd_epi32(a),
                              nearest ? _mm_cvtpd_epi32(b) : _mm_cvttpd_epi32(b));
}

template <bool nearest, typename T>
void toInt32(const T* x, std::int32_t* y, std::size_t n)
{
    // With n = 6 the loop converts four values and the tail two. The tail goes through local
    // arrays, so nothing beyond x[n - 1] is read and nothing beyond y[n - 1] is written.
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i), toInt4<nearest>(x + i));
    if (i < n)
    {
        T in[4] = {};
        std::int32_t out[4];
        std::memcpy(in, x + i, (n - i) * sizeof(T));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), toInt4<nearest>(in));
        std::memcpy(y + i, out, (n - i) * sizeof(std::int32_t));
    }
}

template <bool nearest, typename T>
void toInt16(const T* x, std::int16_t* y, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // The clamp already keeps each value in 16-bit range, so packing only narrows. The four
        // results occupy the low 64 bits, which is exactly what the next store writes.
        const __m128i v = _mm_packs_epi32(toInt4Clamped16<nearest>(x + i), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y + i), v);
    }
    if (i < n)
    {
        T in[4] = {};
        // Eight entries, because the full 128-bit store below needs the room although at most
        // three are copied out.
        std::int16_t out[8];
        std::memcpy(in, x + i, (n - i) * sizeof(T));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(toInt4Clamped16<nearest>(in), _mm_setzero_si128()));
        std::memcpy(y + i, out, (n - i) * sizeof(std::int16_t));
    }
}

// Uses lane 0 of the vector routine, so strided conversion saturates exactly as the contiguous one
// does.
std::int32_t truncateOne(float v)
{
    return _mm_cvtsi128_si32(truncate4(_mm_set_ss(v)));
}

std::int32_t truncateOne(double v)
{
    return _mm_cvtsi128_si32(truncate2(_mm_set_sd(v)));
}

template <typename From, typename To>
void convertLoop(const From* x, To* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = To(x[i]);
}

template <typename From, typename To>
void convertStrided(const From* x, std::ptrdiff_t strideX, To* y, std::ptrdiff_t strideY, std::size_t n)
{
    // The index is signed so that negative strides work. Strides count elements, and x and y point
    // at the first element handled: a stride of -1 visits x[0], x[-1], x[-2].
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n); ++k)
        y[k * strideY] = To(x[k * strideX]);
}
} // namespace

void convert(const std::int32_t* x, float* y, std::size_t n) { convertLoop(x, y, n); }
void convert(const std::int32_t* x, double* y, std::size_t n) { convertLoop(x, y, n); }
void convert(const std::int16_t* x, float* y, std::size_t n) { convertLoop(x, y, n); }
void convert(const std::int16_t* x, double* y, std::size_t n) { convertLoop(x, y, n); }
void convert(const double* x, float* y, std::size_t n) { convertLoop(x, y, n); }
void convert(const float* x, double* y, std::size_t n) { convertLoop(x, y, n); }

void convert(const std::int32_t* x, std::ptrdiff_t strideX, float* y, std::ptrdiff_t strideY, std::size_t n)
{
    convertStrided(x, strideX, y, strideY, n);
}

void convert(const std::int32_t* x, std::ptrdiff_t strideX, double* y, std::ptrdiff_t strideY, std::size_t n)
{
    convertStrided(x, strideX, y, strideY, n);
}

template <Real T>
void truncateToInt32(const T* x, std::int32_t* y, std::size_t n)
{
    toInt32<false>(x, y, n);
}

template <Real T>
void truncateToInt32(const T* x, std::ptrdiff_t strideX, std::int32_t* y, std::ptrdiff_t strideY, std::size_t n)
{
    if (strideX == 1 && strideY == 1)
    {
        toInt32<false>(x, y, n);
        return;
    }
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n); ++k)
        y[k * strideY] = truncateOne(x[k * strideX]);
}

template <Real T>
void roundToInt32(const T* x, std::int32_t* y, std::size_t n)
{
    toInt32<true>(x, y, n);
}

template <Real T>
void truncateToInt16(const T* x, std::int16_t* y, std::size_t n)
{
    toInt16<false>(x, y, n);
}

template <Real T>
void roundToInt16(const T* x, std::int16_t* y, std::size_t n)
{
    toInt16<true>(x, y, n);
}

template <Real T>
void copyStrided(const T* x, std::ptrdiff_t strideX, T* y, std::ptrdiff_t strideY, std::size_t n)
{
    if (strideX == 1 && strideY == 1)
    {
        // memcpy must not be given null pointers even for zero bytes, hence the check. On this
        // path the two ranges must not overlap.
        if (n > 0)
            std::memcpy(y, x, n * sizeof(T));
        return;
    }
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n); ++k)
        y[k * strideY] = x[k * strideX];
}

// The template bodies are in this source file, so other files can link only against the element
// types instantiated here.
#define ORV_VECMATH_INSTANTIATE(T)                                                                                \
    template void truncateToInt32<T>(const T*, std::int32_t*, std::size_t);                                      \
    template void truncateToInt32<T>(const T*, std::ptrdiff_t, std::int32_t*, std::ptrdiff_t, std::size_t);      \
    template void roundToInt32<T>(const T*, std::int32_t*, std::size_t);                                         \
    template void truncateToInt16<T>(const T*, std::int16_t*, std::size_t);                                      \
    template void roundToInt16<T>(const T*, std::int16_t*, std::size_t);                                         \
    template void copyStrided<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, std::size_t);

ORV_VECMATH_INSTANTIATE(float)
ORV_VECMATH_INSTANTIATE(double)
#undef ORV_VECMATH_INSTANTIATE
} // namespace orv::vecmath
