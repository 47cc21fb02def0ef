#pragma once

#include "dsp/VerbAllpassChain.h"
#include "dsp/VerbLoopDelay.h"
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
    // 50 entries over the decay range 0.5 .. 25 s.
    virtual const float* getDecayTable() const = 0;
    virtual void reset() = 0;

    static constexpr unsigned decayTableSize = 50;

    const float loopGainBase;
    const float tapWeight1;
    const float tapWeight2;

protected:
    // The loop step every algorithm shares: two all-pass chains, each followed by a single-tap delay; the taps
    // after each delay are mixed into the sample, and the second one stays in the loop.
    static void loopStep(int& x, int& state, VerbAllpassChain<int>& chain1, VerbLoopDelay<int>& delay1,
                         VerbAllpassChain<int>& chain2, VerbLoopDelay<int>& delay2, float tapWeight1,
                         float tapWeight2, float gain);
};
