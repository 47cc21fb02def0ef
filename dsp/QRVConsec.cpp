#include "dsp/QRVConsec.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

namespace
{
// The direct scan for a window of W: eight outputs at a time in registers through every offset (std::max(m, v)
// keeps m unless m < v: maxps(v, m)), the even and the odd offsets in chains of their own: each chain is the
// largest of its magnitudes or zero, never a NaN, and the larger of the two is the largest of all, as the passes
// one offset at a time find it. Returns where the outputs it left begin.
template <unsigned W>
unsigned directMaxMag(const float* x, float* out, unsigned n)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const auto magnitude = [&](unsigned at) { return _mm_andnot_ps(sign, _mm_loadu_ps(x + at)); };
    unsigned i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m128 a0 = _mm_setzero_ps(), b0 = a0, a1 = a0, b1 = a0;
        for (unsigned j = 0; j + 2 <= W; j += 2)
        {
            a0 = _mm_max_ps(magnitude(i + j), a0);
            a1 = _mm_max_ps(magnitude(i + 4 + j), a1);
            b0 = _mm_max_ps(magnitude(i + j + 1), b0);
            b1 = _mm_max_ps(magnitude(i + 4 + j + 1), b1);
        }
        if constexpr (W % 2 != 0)
        {
            a0 = _mm_max_ps(magnitude(i + W - 1), a0);
            a1 = _mm_max_ps(magnitude(i + 4 + W - 1), a1);
        }
        _mm_storeu_ps(out + i, _mm_max_ps(a0, b0));
        _mm_storeu_ps(out + i + 4, _mm_max_ps(a1, b1));
    }
    return i;
}
} // namespace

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
        float* out = output.data();
        unsigned i = 0;
        switch (window)
        {
            case 1: i = directMaxMag<1>(x, out, n); break;
            case 2: i = directMaxMag<2>(x, out, n); break;
            case 3: i = directMaxMag<3>(x, out, n); break;
            case 4: i = directMaxMag<4>(x, out, n); break;
            case 5: i = directMaxMag<5>(x, out, n); break;
            case 6: i = directMaxMag<6>(x, out, n); break;
            case 7: i = directMaxMag<7>(x, out, n); break;
            case 8: i = directMaxMag<8>(x, out, n); break;
            case 9: i = directMaxMag<9>(x, out, n); break;
            case 10: i = directMaxMag<10>(x, out, n); break;
            case 11: i = directMaxMag<11>(x, out, n); break;
            case 12: i = directMaxMag<12>(x, out, n); break;
            case 13: i = directMaxMag<13>(x, out, n); break;
            case 14: i = directMaxMag<14>(x, out, n); break;
            case 15: i = directMaxMag<15>(x, out, n); break;
            default: i = directMaxMag<16>(x, out, n); break;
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
