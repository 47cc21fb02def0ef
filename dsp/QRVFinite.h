#pragma once

#include <cmath>

#include <emmintrin.h>

// Whether n floats are all finite numbers: x - x is 0 for those and NaN for an infinity or a NaN, and the NaNs
// survive the OR of the differences. It only reads, since almost every block is clean; four accumulators, so
// that the ORs do not wait on each other and the loads set the pace.
inline bool qrvAllFinite(const float* x, unsigned n)
{
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    unsigned k = 0;
    for (; k + 16 <= n; k += 16)
    {
        const __m128 v0 = _mm_loadu_ps(x + k);
        const __m128 v1 = _mm_loadu_ps(x + k + 4);
        const __m128 v2 = _mm_loadu_ps(x + k + 8);
        const __m128 v3 = _mm_loadu_ps(x + k + 12);
        a0 = _mm_or_ps(a0, _mm_sub_ps(v0, v0));
        a1 = _mm_or_ps(a1, _mm_sub_ps(v1, v1));
        a2 = _mm_or_ps(a2, _mm_sub_ps(v2, v2));
        a3 = _mm_or_ps(a3, _mm_sub_ps(v3, v3));
    }
    for (; k + 4 <= n; k += 4)
    {
        const __m128 v = _mm_loadu_ps(x + k);
        a0 = _mm_or_ps(a0, _mm_sub_ps(v, v));
    }
    const __m128 any = _mm_or_ps(_mm_or_ps(a0, a1), _mm_or_ps(a2, a3));
    if (_mm_movemask_ps(_mm_cmpunord_ps(any, any)) != 0)
        return false;
    for (; k < n; ++k)
        if (!std::isfinite(x[k]))
            return false;
    return true;
}
