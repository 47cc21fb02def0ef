#pragma once

#include "dsp/VerbAllpassChain.h"
#include "dsp/VerbArithmetic.h"
#include "dsp/VerbLoopDelay.h"
#include "dsp/VerbLoopPass.h"
#include "dsp/VerbPaddedPass.h"
#include "vector/QRVArray.h"

#include <vector>

// One reverb algorithm: a block stage that diffuses the channel buffer, and one step of the recirculating loop
// per sample, driven by VerbEngine.
class VerbPreset
{
public:
    VerbPreset(float gainBase, float weight1, float weight2)
        : loopGainBase(gainBase), tapWeight1(weight1), tapWeight2(weight2)
    {
    }
    virtual ~VerbPreset() = default;

    VerbPreset(const VerbPreset&) = delete;
    VerbPreset& operator=(const VerbPreset&) = delete;

    virtual void processChannelBlock(std::vector<QRVArray<int>>& channels, unsigned channel, unsigned numSamples) = 0;
    virtual void tick(int& sample, int& state, unsigned channel, unsigned index, float tickGain) = 0;
    virtual void addIntOutput(QRVArray<int>& channelBuffer, unsigned channel, unsigned numSamples);
    virtual void addFloatOutput(QRVArray<float>& output, unsigned channel, unsigned numSamples);
    // What addIntOutput and addFloatOutput would add, ready for the engine to add in its own output pass: an int
    // block added with wrapping, then a float block times a gain (y = gain * x + y).
    struct OutputTerms
    {
        const int* intTerm = nullptr;
        const float* floatTerm = nullptr;
        float floatGain = 0.0f;
    };
    virtual OutputTerms outputTerms(unsigned /*channel*/, unsigned /*numSamples*/) { return {}; }
    // The loop taken in one pass per run (see prepareLoopPass).
    using LoopPass = verb::PaddedPass<int, verb::LoopPiece::numWrites, verb::LoopPiece::numReads>;
    // The shared loop's parts of one channel.
    struct LoopParts
    {
        VerbAllpassChain<int>* chain1;
        VerbLoopDelay<int>* delay1;
        VerbAllpassChain<int>* chain2;
        VerbLoopDelay<int>* delay2;
        // Where prepareLoopPass made the parts' rings for it, the one-pass loop.
        const LoopPass* pass = nullptr;
    };
    // Makes the loop's rings for a pass that takes each sample through the whole loop at once, where both chains
    // have two stages dividing by 2 or -2: the stages' output rings (and the first stage's input ring) reach back
    // as far as the loop reads them, the delays' outputs read from the output rings they delay, and every ring
    // repeats its first values after its end, as many as the longest run. Returns the pass, not ready where the
    // loop stays as it is. The per-sample tick keeps working on the rings, but must not be mixed with runs on the
    // same parts.
    static LoopPass prepareLoopPass(const LoopParts& parts);
    virtual LoopParts getLoopParts(unsigned channel) = 0;
    // Per-sample work an algorithm does in its tick beside the shared loop, sharing no state with it, run for a
    // whole block at once.
    virtual void runBesideLoop(unsigned channel, unsigned numSamples);

    // Work arrays for runLoop, each of at least the longest run.
    struct LoopScratch
    {
        int* input;
        int* tap1;
        int* delayedIn;
        int* delayedOut;
        int* output;
    };
    // The longest run of samples the shared loop can take at once: every delayed value a sample of the run reads
    // was written before the run began.
    static unsigned longestLoopRun(const LoopParts& parts);
    // The m values the second loop delay returns over the next m samples, m <= longestLoopRun.
    static void peekLoopOutput(const LoopParts& parts, int* out, unsigned m);
    // m samples of loopStep at once, m <= longestLoopRun: states[j] is the loop state entering sample j, tap2 what
    // peekLoopOutput gave, x the samples the taps are mixed into.
    static void runLoop(const LoopParts& parts, int* x, const int* states, const int* tap2, const float* gain,
                        float tapWeight1, float tapWeight2, unsigned m, const LoopScratch& scratch);

    // 50 entries over the decay range 0.5 .. 25 s.
    virtual const float* getDecayTable() const = 0;
    virtual void reset() = 0;
    // Everything the algorithm holds is zero with all its bits: a silent block leaves it so and gives silence.
    virtual bool isSilent() const { return false; }

    static constexpr unsigned decayTableSize = 50;

    const float loopGainBase;
    const float tapWeight1;
    const float tapWeight2;

protected:
    static bool loopIsSilent(const VerbAllpassChain<int>& chain1, const VerbLoopDelay<int>& delay1,
                             const VerbAllpassChain<int>& chain2, const VerbLoopDelay<int>& delay2)
    {
        return chain1.allBitsZero() && delay1.ring->allBitsZero() && chain2.allBitsZero() &&
               delay2.ring->allBitsZero();
    }

    // The loop step every algorithm shares: two all-pass chains, each followed by a single-tap delay; the taps
    // after each delay are mixed into the sample, and the second one stays in the loop.
    static void loopStep(int& x, int& state, VerbAllpassChain<int>& chain1, VerbLoopDelay<int>& delay1,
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
};
