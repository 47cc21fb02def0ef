// AVX FFT data passes: 256-bit vectors. Compiled with -mavx and used only after the processor reported AVX.
// Loading and storing 128-bit halves keeps every shuffle inside a 128-bit lane.

#include "FftPasses.h"

#include <immintrin.h>

namespace orv::vecmath::detail
{
namespace
{
// Handles eight pairs per step and the rest singly: with count = 11, one vector step is followed
// by three scalar ones. Loads and stores are the unaligned kind, so the arrays need no particular
// alignment.
void splitFloat(const float* __restrict z, float* __restrict re, float* __restrict im, std::size_t count,
                float factor) noexcept
{
    const __m256 f = _mm256_set1_ps(factor);
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        // lo = pairs 0, 1 | 4, 5 and hi = pairs 2, 3 | 6, 7: one in-lane shuffle gives the eight reals in order.
        const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(z + 2 * k)),
                                               _mm_loadu_ps(z + 2 * k + 8), 1);
        const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(z + 2 * k + 4)),
                                               _mm_loadu_ps(z + 2 * k + 12), 1);
        // lo holds r0 i0 r1 i1 | r4 i4 r5 i5 and hi holds r2 i2 r3 i3 | r6 i6 r7 i7. Taking
        // elements 0 and 2 of each lane gives r0 to r7 in order, and elements 1 and 3 give the
        // imaginary parts.
        _mm256_storeu_ps(re + k, _mm256_mul_ps(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), f));
        _mm256_storeu_ps(im + k, _mm256_mul_ps(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)), f));
    }
    for (; k < count; ++k)
    {
        re[k] = z[2 * k] * factor;
        im[k] = z[2 * k + 1] * factor;
    }
}

void splitDouble(const double* __restrict z, double* __restrict re, double* __restrict im, std::size_t count,
                 double factor) noexcept
{
    const __m256d f = _mm256_set1_pd(factor);
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        // lo gets pairs 0 | 2 and hi gets pairs 1 | 3, so the unpacks below yield r0 r1 | r2 r3
        // and i0 i1 | i2 i3 without crossing lanes.
        const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(z + 2 * k)),
                                                _mm_loadu_pd(z + 2 * k + 4), 1);
        const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(z + 2 * k + 2)),
                                                _mm_loadu_pd(z + 2 * k + 6), 1);
        _mm256_storeu_pd(re + k, _mm256_mul_pd(_mm256_unpacklo_pd(lo, hi), f));
        _mm256_storeu_pd(im + k, _mm256_mul_pd(_mm256_unpackhi_pd(lo, hi), f));
    }
    for (; k < count; ++k)
    {
        re[k] = z[2 * k] * factor;
        im[k] = z[2 * k + 1] * factor;
    }
}

// Undoes splitFloat when the two factors multiply to 1, apart from rounding. The factor is applied
// before interleaving, so each input vector is multiplied once.
void joinFloat(const float* __restrict re, const float* __restrict im, float* __restrict z, std::size_t count,
               float factor) noexcept
{
    const __m256 f = _mm256_set1_ps(factor);
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256 r = _mm256_mul_ps(_mm256_loadu_ps(re + k), f);
        const __m256 i = _mm256_mul_ps(_mm256_loadu_ps(im + k), f);
        const __m256 lo = _mm256_unpacklo_ps(r, i); // pairs 0, 1 | 4, 5
        const __m256 hi = _mm256_unpackhi_ps(r, i); // pairs 2, 3 | 6, 7
        // The unpacks work within lanes and leave the pairs out of order. Selector 0x20 joins the
        // two low lanes into pairs 0 to 3, and 0x31 joins the two high lanes into pairs 4 to 7.
        _mm256_storeu_ps(z + 2 * k, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(z + 2 * k + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    for (; k < count; ++k)
    {
        z[2 * k] = re[k] * factor;
        z[2 * k + 1] = im[k] * factor;
    }
}

void joinDouble(const double* __restrict re, const double* __restrict im, double* __restrict z, std::size_t count,
                double factor) noexcept
{
    const __m256d f = _mm256_set1_pd(factor);
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m256d r = _mm256_mul_pd(_mm256_loadu_pd(re + k), f);
        const __m256d i = _mm256_mul_pd(_mm256_loadu_pd(im + k), f);
        const __m256d lo = _mm256_unpacklo_pd(r, i); // pairs 0 | 2
        const __m256d hi = _mm256_unpackhi_pd(r, i); // pairs 1 | 3
        // Here the low lanes hold pairs 0 and 1 and the high lanes pairs 2 and 3, so the same two
        // selectors put them in order.
        _mm256_storeu_pd(z + 2 * k, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(z + 2 * k + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
    for (; k < count; ++k)
    {
        z[2 * k] = re[k] * factor;
        z[2 * k + 1] = im[k] * factor;
    }
}
} // namespace

// floatPasses() calls this only when the processor reports AVX. The table is static, so the
// reference it keeps stays valid.
const PairPasses<float>& avxFloatPasses()
{
    static const PairPasses<float> p{splitFloat, joinFloat};
    return p;
}

const PairPasses<double>& avxDoublePasses()
{
    static const PairPasses<double> p{splitDouble, joinDouble};
    return p;
}
} // namespace orv::vecmath::detail
