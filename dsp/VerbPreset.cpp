#include "dsp/VerbPreset.h"

#include "vector/vQRV_MathFunctions.h"

#include <algorithm>

void VerbPreset::addIntOutput(QRVArray<int>&, unsigned, unsigned)
{
}

void VerbPreset::addFloatOutput(QRVArray<float>&, unsigned, unsigned)
{
}

void VerbPreset::runBesideLoop(unsigned, unsigned)
{
}

namespace
{
using IntRing = VerbAllpass<int>::Ring;

// y = m samples of a per-sample stage over s (m <= its delay): the delayed values come from before the run and are
// read where they lie in the rings, then the run's inputs and outputs are written after them.
void allpassRun(VerbAllpass<int>& stage, const int* s, int* y, unsigned m)
{
    auto& in = *stage.inputHistory;
    auto& out = *stage.outputHistory;
    const auto d = static_cast<unsigned>(stage.delay);
    IntRing::forRuns(in, d, out, d, m, [&](const int* xd, const int* yd, unsigned offset, unsigned count) {
        // The kernel's integer vectors where it has wider ones than this unit is built for.
        if (stage.gain == 2 || stage.gain == -2)
            vQRV_vAllpassHalving(s + offset, yd, xd, y + offset, stage.gain == -2, count);
        else
            for (unsigned j = 0; j < count; ++j)
                y[offset + j] = verb::allpassStep(s[offset + j], yd[j], stage.gain, xd[j]);
    });
    in.writeRun(s, m);
    out.writeRun(y, m);
}

// The chain over m samples of `in`, which stays as it is; each stage writes into the other of two work arrays, and
// the last one written is returned.
const int* chainRun(VerbAllpassChain<int>& chain, const int* in, int* workA, int* workB, unsigned m)
{
    const int* x = in;
    int* y = workA;
    for (auto& stage : chain.stages)
    {
        allpassRun(stage, x, y, m);
        x = y;
        y = y == workA ? workB : workA;
    }
    return x;
}

// A loop delay returns the value pushed `delay` samples before.
void delayPeek(VerbLoopDelay<int>& delay, int* out, unsigned m)
{
    delay.ring->readRun(static_cast<unsigned>(delay.delay), out, m);
}
}

unsigned VerbPreset::longestLoopRun(const LoopParts& parts)
{
    auto longest = static_cast<unsigned>(std::min(parts.delay1->delay, parts.delay2->delay));
    for (const auto* chain : {parts.chain1, parts.chain2})
        for (const auto& stage : chain->stages)
            longest = std::min(longest, static_cast<unsigned>(stage.delay));
    return std::max(longest, 1u);
}

void VerbPreset::peekLoopOutput(const LoopParts& parts, int* out, unsigned m)
{
    delayPeek(*parts.delay2, out, m);
}

void VerbPreset::runLoop(const LoopParts& parts, int* x, const int* states, const int* tap2, const float* gain,
                         float w1, float w2, unsigned m, const LoopScratch& scratch)
{
    int* s = scratch.input;
    for (unsigned j = 0; j < m; ++j)
        s[j] = verb::wrapNeg(verb::wrapAdd(x[j], states[j]));
    const int* looped = chainRun(*parts.chain1, s, scratch.output, s, m);

    // The tap is read before the run goes into the delay: a ring only one longer than its delay would otherwise
    // lose the oldest of them.
    int* a = scratch.tap1;
    delayPeek(*parts.delay1, a, m);
    parts.delay1->ring->writeRun(looped, m);

    looped = chainRun(*parts.chain2, a, scratch.delayedIn, scratch.delayedOut, m);
    parts.delay2->ring->writeRun(looped, m);

    for (unsigned j = 0; j < m; ++j)
        x[j] = verb::wrapAdd(
            x[j], verb::truncateToInt((static_cast<float>(tap2[j]) * w2 + w1 * static_cast<float>(a[j])) * gain[j]));
}
