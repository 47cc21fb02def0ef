#include "dsp/VerbLineFeed.h"

#include "dsp/VerbBlockOps.h"

#include <algorithm>

VerbLineFeed::VerbLineFeed(unsigned maxDelay, unsigned blockSize) : ring(maxDelay + blockSize)
{
}

void VerbLineFeed::tapScaled(unsigned d, float s, float* y, unsigned n) const
{
    ring.forRun(n + d, n, [&](const float* x, unsigned offset, unsigned count) { verb::scale(x, s, y + offset, count); });
}

void VerbLineFeed::tapMulAdd(unsigned d, float s, float* y, unsigned n) const
{
    ring.forRun(n + d, n, [&](const float* x, unsigned offset, unsigned count) { verb::mulAdd(x, s, y + offset, count); });
}

namespace
{
template <unsigned K>
void mulAddTaps(const float* const (&t)[K], const float (&s)[K], float* __restrict y, unsigned m)
{
    for (unsigned i = 0; i < m; ++i)
    {
        float v = y[i];
        for (unsigned k = 0; k < K; ++k)
            v = s[k] * t[k][i] + v;
        y[i] = v;
    }
}
}

template <unsigned K>
void VerbLineFeed::tapsMulAdd(const unsigned (&d)[K], const float (&s)[K], float* y, unsigned n) const
{
    QRVRingCursor<const float> taps[K];
    for (unsigned k = 0; k < K; ++k)
        taps[k] = ring.cursor(-static_cast<long>(n + d[k]));
    for (unsigned offset = 0; offset < n;)
    {
        unsigned piece = n - offset;
        const float* t[K];
        for (unsigned k = 0; k < K; ++k)
        {
            piece = std::min(piece, taps[k].room());
            t[k] = taps[k].p;
        }
        mulAddTaps<K>(t, s, y + offset, piece);
        for (auto& tap : taps)
            tap.advance(piece);
        offset += piece;
    }
}

template void VerbLineFeed::tapsMulAdd<2>(const unsigned (&)[2], const float (&)[2], float*, unsigned) const;
template void VerbLineFeed::tapsMulAdd<3>(const unsigned (&)[3], const float (&)[3], float*, unsigned) const;
template void VerbLineFeed::tapsMulAdd<5>(const unsigned (&)[5], const float (&)[5], float*, unsigned) const;

void VerbLineFeed::writeFloats(const int* x, unsigned n)
{
    auto at = ring.cursor(0);
    qrvForRingPieces(
        n, n, [&](unsigned offset, unsigned count, float* to) { verb::toFloat(x + offset, to, count); }, at);
    ring.advanceWrite(n);
}
