#include "dsp/VerbPreset.h"

#include "dsp/VerbLoopPass.h"
#include "dsp/VerbPaddedPass.h"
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

VerbPreset::LoopPass VerbPreset::prepareLoopPass(const LoopParts& parts)
{
    for (const auto* chain : {parts.chain1, parts.chain2})
    {
        if (chain->stages.size() != 2)
            return {};
        for (const auto& stage : chain->stages)
            if (stage.gain != 2 && stage.gain != -2)
                return {};
    }
    const unsigned pad = longestLoopRun(parts);
    auto& s = parts.chain1->stages;
    auto& t = parts.chain2->stages;
    const auto d = [](const VerbAllpass<int>& stage) { return static_cast<unsigned>(stage.delay); };
    const auto d1 = static_cast<unsigned>(parts.delay1->delay);
    const auto d2 = static_cast<unsigned>(parts.delay2->delay);
    // A run of up to `pad` values writes where a read `pad` behind may still be due: each ring holds that more.
    const auto ring = [pad](unsigned reach) { return std::make_unique<IntRing>(reach + 2 * pad); };
    s[0].inputHistory = ring(d(s[0]));
    s[0].outputHistory = ring(std::max(d(s[0]), d(s[1])));
    s[1].outputHistory = ring(std::max({d(s[1]), d1, d1 + d(t[0])}));
    t[0].outputHistory = ring(std::max(d(t[0]), d(t[1])));
    t[1].outputHistory = ring(std::max(d(t[1]), d2));

    using P = verb::LoopPiece;
    IntRing* const in1 = s[0].inputHistory.get();
    IntRing* const out1 = s[0].outputHistory.get();
    IntRing* const out2 = s[1].outputHistory.get();
    IntRing* const out3 = t[0].outputHistory.get();
    IntRing* const out4 = t[1].outputHistory.get();
    IntRing* const written[P::numWrites] = {in1, out1, out2, out3, out4};
    const verb::RingBackOf<int> back[P::numReads] = {
        {in1, d(s[0])},        {out1, d(s[0])}, {out1, d(s[1])}, {out2, d(s[1])}, {out2, d1},
        {out2, d1 + d(t[0])}, {out3, d(t[0])}, {out3, d(t[1])}, {out4, d(t[1])}};
    return {written, back, pad};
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
    if (parts.pass == nullptr)
    {
        delayPeek(*parts.delay2, out, m);
        return;
    }
    // The second delay's output is the last stage's output the delay back.
    const IntRing& ring = *parts.chain2->stages[1].outputHistory;
    const unsigned length = ring.length - parts.pass->repeat();
    const auto at = static_cast<unsigned>(ring.write - ring.first);
    const auto d = static_cast<unsigned>(parts.delay2->delay);
    unsigned from = at >= d ? at - d : at + length - d;
    while (m > 0)
    {
        const unsigned piece = std::min(m, length - from);
        std::copy(ring.first + from, ring.first + from + piece, out);
        out += piece;
        m -= piece;
        from = 0;
    }
}

void VerbPreset::runLoop(const LoopParts& parts, int* x, const int* states, const int* tap2, const float* gain,
                         float w1, float w2, unsigned m, const LoopScratch& scratch)
{
    if (parts.pass != nullptr)
    {
        verb::LoopPiece piece;
        piece.w1 = w1;
        piece.w2 = w2;
        const VerbAllpass<int>* stages[4] = {&parts.chain1->stages[0], &parts.chain1->stages[1],
                                             &parts.chain2->stages[0], &parts.chain2->stages[1]};
        for (unsigned k = 0; k < 4; ++k)
            piece.negate[k] = stages[k]->gain == -2 ? -1 : 0;
        parts.pass->run(m, piece.writes, piece.reads, [&](unsigned o, unsigned count) {
            piece.x = x + o;
            piece.states = states + o;
            piece.tap2 = tap2 + o;
            piece.gain = gain + o;
            verb::loopPiece(piece, count);
        });
        return;
    }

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
