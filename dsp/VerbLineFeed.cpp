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

void VerbLineFeed::writeFloats(const int* x, unsigned n)
{
    auto at = ring.cursor(0);
    qrvForRingPieces(
        n, n, [&](unsigned offset, unsigned count, float* to) { verb::toFloat(x + offset, to, count); }, at);
    ring.advanceWrite(n);
}
