#include "dsp/VerbPreset.h"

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
template <typename T>
QRVRealtimeCircBufferSingle<T>& single(QRVRealtimeCircBuffer<T>& ring)
{
    return static_cast<QRVRealtimeCircBufferSingle<T>&>(ring);
}

// The divisor is 2 or -2 in every algorithm; spelled out so that the compiler vectorises the run.
template <int G>
void allpassRunFixed(const int* __restrict x, const int* __restrict yd, const int* __restrict xd, int* __restrict y,
                    unsigned m)
{
    for (unsigned j = 0; j < m; ++j)
        y[j] = verb::allpassStep(x[j], yd[j], G, xd[j]);
}

// m samples of a per-sample stage (m <= its delay): the delayed values come from before the run, so they are
// read first, and the run's inputs and outputs are written after.
void allpassRun(VerbAllpass<int>& stage, int* s, unsigned m, int* xd, int* yd, int* y)
{
    auto& in = single(*stage.inputHistory);
    auto& out = single(*stage.outputHistory);
    const auto d = static_cast<unsigned>(stage.delay);
    in.readRun(d, xd, m);
    out.readRun(d, yd, m);
    if (stage.gain == 2)
        allpassRunFixed<2>(s, yd, xd, y, m);
    else if (stage.gain == -2)
        allpassRunFixed<-2>(s, yd, xd, y, m);
    else
        for (unsigned j = 0; j < m; ++j)
            y[j] = verb::allpassStep(s[j], yd[j], stage.gain, xd[j]);
    in.writeRun(s, m);
    out.writeRun(y, m);
    std::copy(y, y + m, s);
}

void chainRun(VerbAllpassChain<int>& chain, int* s, unsigned m, const VerbPreset::LoopScratch& scratch)
{
    for (auto& stage : chain.stages)
        allpassRun(stage, s, m, scratch.delayedIn, scratch.delayedOut, scratch.output);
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
    chainRun(*parts.chain1, s, m, scratch);

    int* a = scratch.tap1;
    delayPeek(*parts.delay1, a, m);
    parts.delay1->ring->writeRun(s, m);

    std::copy(a, a + m, s);
    chainRun(*parts.chain2, s, m, scratch);
    parts.delay2->ring->writeRun(s, m);

    for (unsigned j = 0; j < m; ++j)
        x[j] = verb::wrapAdd(
            x[j], verb::truncateToInt((static_cast<float>(tap2[j]) * w2 + w1 * static_cast<float>(a[j])) * gain[j]));
}
