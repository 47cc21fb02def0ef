#include "dsp/VerbPreset.h"

#include "dsp/VerbArithmetic.h"

void VerbPreset::addIntOutput(QRVArray<int>&, unsigned, unsigned)
{
}

void VerbPreset::addFloatOutput(QRVArray<float>&, unsigned, unsigned)
{
}

void VerbPreset::loopStep(int& x, int& state, VerbAllpassChain<int>& chain1, VerbLoopDelay<int>& delay1,
                          VerbAllpassChain<int>& chain2, VerbLoopDelay<int>& delay2, float w1, float w2, float gain)
{
    state = verb::wrapNeg(verb::wrapAdd(x, state));
    chain1.processSample(state);
    state = delay1.step(state);
    const int a = state;
    chain2.processSample(state);
    state = delay2.step(state);
    const int b = state;
    x = verb::wrapAdd(x, verb::truncateToInt((static_cast<float>(b) * w2 + w1 * static_cast<float>(a)) * gain));
}
