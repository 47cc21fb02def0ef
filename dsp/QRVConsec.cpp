#include "dsp/QRVConsec.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

QRVConsecMaxMag<float>::QRVConsecMaxMag(unsigned maxBlock, unsigned maxWindow)
    : QRVConsec(maxBlock), forward(maxWindow + maxBlock, true), backward(maxWindow + maxBlock, true)
{
}

void QRVConsecMaxMag<float>::process(const float* x, unsigned window, unsigned n)
{
    if (n == 0 || window == 0)
        return;
    // A short window is scanned directly, one pass per offset, which vectorises; the pieces below would run
    // a dependent chain per piece. The largest of the magnitudes (NaNs passed over) is the same in any order.
    if (window <= directWindow)
    {
        // Eight outputs at a time in registers through every offset (std::max(m, v) keeps m unless m < v:
        // maxps(v, m)), the even and the odd offsets in chains of their own: each chain is the largest of its
        // magnitudes or zero, never a NaN, and the larger of the two is the largest of all, as the passes below
        // find it.
        float* out = output.data();
        const __m128 sign = _mm_set1_ps(-0.0f);
        const auto magnitude = [&](unsigned at) { return _mm_andnot_ps(sign, _mm_loadu_ps(x + at)); };
        unsigned i = 0;
        for (; i + 8 <= n; i += 8)
        {
            __m128 a0 = _mm_setzero_ps(), b0 = a0, a1 = a0, b1 = a0;
            unsigned j = 0;
            for (; j + 2 <= window; j += 2)
            {
                a0 = _mm_max_ps(magnitude(i + j), a0);
                a1 = _mm_max_ps(magnitude(i + 4 + j), a1);
                b0 = _mm_max_ps(magnitude(i + j + 1), b0);
                b1 = _mm_max_ps(magnitude(i + 4 + j + 1), b1);
            }
            if (j < window)
            {
                a0 = _mm_max_ps(magnitude(i + j), a0);
                a1 = _mm_max_ps(magnitude(i + 4 + j), a1);
            }
            _mm_storeu_ps(out + i, _mm_max_ps(a0, b0));
            _mm_storeu_ps(out + i + 4, _mm_max_ps(a1, b1));
        }
        std::fill(out + i, out + n, 0.0f);
        for (unsigned j = 0; j < window; ++j)
        {
            const float* p = x + j;
            for (unsigned k = i; k < n; ++k)
                out[k] = std::max(out[k], std::fabs(p[k]));
        }
        return;
    }
    const unsigned count = window + n - 1;
    for (unsigned start = 0; start < count; start += window)
    {
        const unsigned end = std::min(start + window, count);
        float m = 0.0f;
        for (unsigned i = start; i < end; ++i)
            forward[i] = m = std::max(m, std::fabs(x[i]));
        m = 0.0f;
        for (unsigned i = end; i-- > start;)
            backward[i] = m = std::max(m, std::fabs(x[i]));
    }
    for (unsigned i = 0; i < n; ++i)
        output[i] = std::max(backward[i], forward[i + window - 1]);
}

QRVConsecRms<float>::QRVConsecRms(unsigned maxBlock, unsigned maxWindow, bool scale)
    : QRVConsec(maxBlock), squares(maxWindow + maxBlock, true), scaleForSine(scale)
{
}

void QRVConsecRms<float>::process(const float* x, unsigned window, unsigned n)
{
    if (n == 0 || window == 0)
        return;
    // The slide reads only the squares that leave the window (the first n - 1) and those that enter it (the
    // last n); the window's first sum squares on the fly.
    const unsigned count = window + n - 1;
    for (unsigned i = 0; i + 1 < n; ++i)
        squares[i] = x[i] * x[i];
    for (unsigned i = window - 1; i < count; ++i)
        squares[i] = x[i] * x[i];
    // The sliding sum runs in double: a long float running sum drifts, and can go below zero after loud
    // passages, which the square root would turn into NaN. The window's first sum is spread over eight
    // independent accumulators: a single chain of several thousand dependent additions per block would wait
    // on the adder's latency at every step.
    double partial[8] = {};
    const float* const headEnd = x + (window & ~7u);
    for (const float* p = x; p != headEnd; p += 8)
        for (unsigned j = 0; j < 8; ++j)
        {
            const float square = p[j] * p[j];
            partial[j] += static_cast<double>(square);
        }
    double sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
                 ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    for (unsigned i = window & ~7u; i < window; ++i)
    {
        const float square = x[i] * x[i];
        sum += static_cast<double>(square);
    }
    const double k = (scaleForSine ? 2.0 : 1.0) / static_cast<double>(window);
    for (unsigned i = 0; i < n; ++i)
    {
        if (i > 0)
            sum += static_cast<double>(squares[i + window - 1]) - static_cast<double>(squares[i - 1]);
        output[i] = static_cast<float>(std::sqrt(std::max(sum * k, 0.0)));
    }
}
