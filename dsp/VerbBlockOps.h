#pragma once

#include "dsp/VerbArithmetic.h"

#include <cmath>
#include <limits>

// Block arithmetic of the algorithms' floating-point networks, all in single precision and in the order the
// networks are written (no fused multiply-add: the build forbids contraction).
namespace verb
{
inline void toIntRounded(const float* x, int* y, unsigned n)
{
    unsigned i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i), _mm_cvtps_epi32(_mm_loadu_ps(x + i)));
#endif
    for (; i < n; ++i)
        y[i] = roundToInt(x[i]);
}

// The truncating conversion instruction gives INT_MIN for what does not fit, as truncateToInt does.
inline void toIntTruncated(const float* x, int* y, unsigned n)
{
    unsigned i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i), _mm_cvttps_epi32(_mm_loadu_ps(x + i)));
#endif
    for (; i < n; ++i)
        y[i] = truncateToInt(x[i]);
}

// std::nearbyint in place (ties to even, the processor's default rounding), four at a time: below 2^23 in
// magnitude the rounded conversion, with the sign of a zero kept; everything else (larger values, infinities,
// NaN) is already integral and passes through.
inline void roundBlock(float* x, unsigned n)
{
    unsigned i = 0;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 limit = _mm_set1_ps(8388608.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, v), limit);
        __m128 t = _mm_cvtepi32_ps(_mm_cvtps_epi32(v));
        t = _mm_or_ps(t, _mm_and_ps(v, sign));
        _mm_storeu_ps(x + i, _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, v)));
    }
#endif
    for (; i < n; ++i)
        x[i] = std::nearbyint(x[i]);
}

// y = s * x + y
inline void mulAdd(const float* x, float s, float* y, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        y[i] = s * x[i] + y[i];
}

// The loop state of each filtered value: scaled by the loop gain, truncated, and passed through float as the
// state's trip through the bit depth's grid would (a value above 2^24 moves to a float's neighbour). The trip
// itself, x times the step over the step, only gives the value back or, through its rounding, one unit below it:
// a bias towards minus infinity that the loop would turn into a small offset, so it is not taken.
inline void toLoopGrid(const float* v, const float* gain, int* out, unsigned n)
{
    unsigned i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(v + i), _mm_loadu_ps(gain + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_cvttps_epi32(_mm_cvtepi32_ps(s)));
    }
#endif
    for (; i < n; ++i)
        out[i] = truncateToInt(static_cast<float>(truncateToInt(v[i] * gain[i])));
}
}
