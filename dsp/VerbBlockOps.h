#pragma once

#include "dsp/VerbArithmetic.h"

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

inline void toIntTruncated(const float* x, int* y, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        y[i] = truncateToInt(x[i]);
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
}
