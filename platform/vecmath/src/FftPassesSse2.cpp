// Baseline FFT data passes: SSE2, which every x86-64 processor has.

#include "Cpu.h"
#include "FftPasses.h"

#include <emmintrin.h>

namespace orv::vecmath::detail
{
namespace
{
// The unnamed namespace lets these functions share their names with the AVX versions without
// clashing at link time. Both sets must give the same layout, since either may serve the same
// caller.
void splitFloat(const float* __restrict z, float* __restrict re, float* __restrict im, std::size_t count,
                float factor) noexcept
{
    const __m128 f = _mm_set1_ps(factor);
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128 a = _mm_loadu_ps(z + 2 * k);
        const __m128 b = _mm_loadu_ps(z + 2 * k + 4);
        // a holds r0 i0 r1 i1 and b holds r2 i2 r3 i3. Elements 0 and 2 of each give r0 r1 r2 r3,
        // and elements 1 and 3 give i0 i1 i2 i3.
        _mm_storeu_ps(re + k, _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), f));
        _mm_storeu_ps(im + k, _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), f));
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
    const __m128d f = _mm_set1_pd(factor);
    std::size_t k = 0;
    for (; k + 2 <= count; k += 2)
    {
        const __m128d a = _mm_loadu_pd(z + 2 * k);
        const __m128d b = _mm_loadu_pd(z + 2 * k + 2);
        _mm_storeu_pd(re + k, _mm_mul_pd(_mm_unpacklo_pd(a, b), f));
        _mm_storeu_pd(im + k, _mm_mul_pd(_mm_unpackhi_pd(a, b), f));
    }
    // At most one pair is left here, when count is odd.
    for (; k < count; ++k)
    {
        re[k] = z[2 * k] * factor;
        im[k] = z[2 * k + 1] * factor;
    }
}

void joinFloat(const float* __restrict re, const float* __restrict im, float* __restrict z, std::size_t count,
               float factor) noexcept
{
    const __m128 f = _mm_set1_ps(factor);
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128 r = _mm_mul_ps(_mm_loadu_ps(re + k), f);
        const __m128 i = _mm_mul_ps(_mm_loadu_ps(im + k), f);
        // Unpacking r0 r1 r2 r3 with i0 i1 i2 i3 gives r0 i0 r1 i1 from the low half and r2 i2 r3
        // i3 from the high half. A 128-bit vector is a single lane, so no reordering step is
        // needed.
        _mm_storeu_ps(z + 2 * k, _mm_unpacklo_ps(r, i));
        _mm_storeu_ps(z + 2 * k + 4, _mm_unpackhi_ps(r, i));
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
    const __m128d f = _mm_set1_pd(factor);
    std::size_t k = 0;
    for (; k + 2 <= count; k += 2)
    {
        const __m128d r = _mm_mul_pd(_mm_loadu_pd(re + k), f);
        const __m128d i = _mm_mul_pd(_mm_loadu_pd(im + k), f);
        // The low elements form pair k and the high elements pair k + 1.
        _mm_storeu_pd(z + 2 * k, _mm_unpacklo_pd(r, i));
        _mm_storeu_pd(z + 2 * k + 2, _mm_unpackhi_pd(r, i));
    }
    for (; k < count; ++k)
    {
        z[2 * k] = re[k] * factor;
        z[2 * k + 1] = im[k] * factor;
    }
}
} // namespace

const PairPasses<float>& baselineFloatPasses()
{
    static const PairPasses<float> p{splitFloat, joinFloat};
    return p;
}

const PairPasses<double>& baselineDoublePasses()
{
    static const PairPasses<double> p{splitDouble, joinDouble};
    return p;
}

const PairPasses<float>& floatPasses()
{
    static const PairPasses<float>& p = processorHasAvx() ? avxFloatPasses() : baselineFloatPasses();
    return p;
}

// Has its own static, so double precision needs a first call of its own.
const PairPasses<double>& doublePasses()
{
    static const PairPasses<double>& p = processorHasAvx() ? avxDoublePasses() : baselineDoublePasses();
    return p;
}
} // namespace orv::vecmath::detail
