#pragma once

#include "dsp/VerbArithmetic.h"

#include <cmath>
#include <limits>

// Block arithmetic of the algorithms' floating-point networks, all in single precision and in the order the
// networks are written (no fused multiply-add: the build forbids contraction).
namespace verb
{
inline void toFloat(const int* x, float* y, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        y[i] = static_cast<float>(x[i]);
}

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

// std::floor in place, open-coded four at a time (the baseline instruction set has no rounding instruction):
// below 2^23 in magnitude the truncated value, one lower where truncation rounded up, with the sign of a zero
// kept; everything else (larger values, infinities, NaN) is already integral and passes through.
inline void floorBlock(float* x, unsigned n)
{
    unsigned i = 0;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 limit = _mm_set1_ps(8388608.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, v), limit);
        __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
        t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), one));
        t = _mm_or_ps(t, _mm_and_ps(v, sign));
        _mm_storeu_ps(x + i, _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, v)));
    }
#endif
    for (; i < n; ++i)
        x[i] = std::floor(x[i]);
}

inline void negate(float* x, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        x[i] = -x[i];
}

// y = x * s
inline void scale(const float* x, float s, float* y, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        y[i] = x[i] * s;
}

inline void scale(float* x, float s, unsigned n)
{
    scale(x, s, x, n);
}

// y = s * x + y
inline void mulAdd(const float* x, float s, float* y, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        y[i] = s * x[i] + y[i];
}

// y += x
inline void add(const float* x, float* y, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        y[i] = x[i] + y[i];
}

inline void copy(const float* x, float* y, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        y[i] = x[i];
}

// The loop state of each filtered value: scaled by the loop gain, truncated, and put on the bit depth's grid.
// floor is open-coded (the baseline instruction set has no rounding instruction); with truncation it gives the
// same integers as truncating std::floor, INT_MIN included for what does not fit.
inline void toLoopGrid(const float* v, const float* gain, const float* step, bool stepVaries, bool exactGrid,
                       int* out, unsigned n)
{
    unsigned i = 0;
#if defined(__SSE2__)
    const __m128i intMin = _mm_set1_epi32(std::numeric_limits<int>::min());
    const __m128i one = _mm_set1_epi32(1);
    for (; i + 4 <= n; i += 4)
    {
        __m128i s = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(v + i), _mm_loadu_ps(gain + i)));
        if (exactGrid)
            s = _mm_cvttps_epi32(_mm_cvtepi32_ps(s));
        else
        {
            const __m128 q = stepVaries ? _mm_loadu_ps(step + i) : _mm_set1_ps(step[0]);
            const __m128 y = _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(s), q), q);
            s = _mm_cvttps_epi32(y);
            // Truncation rounded a negative fraction up: step down, unless the value did not fit.
            const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(s), y));
            const __m128i fits = _mm_xor_si128(_mm_cmpeq_epi32(s, intMin), _mm_set1_epi32(-1));
            s = _mm_sub_epi32(s, _mm_and_si128(_mm_and_si128(above, fits), one));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), s);
    }
#endif
    for (; i < n; ++i)
    {
        int state = truncateToInt(v[i] * gain[i]);
        if (exactGrid)
            state = truncateToInt(static_cast<float>(state));
        else
        {
            const float q = stepVaries ? step[i] : step[0];
            state = truncateToInt(std::floor(static_cast<float>(state) * q / q));
        }
        out[i] = state;
    }
}
}
