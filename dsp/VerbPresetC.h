/*
 * Holds the processing that presets share when they differ only in numbers. A derived class passes
 * its Constants to the base constructor, which sizes all the per-channel state; each block then
 * goes through processChannelBlock before its samples go through tick.
 */
#pragma once

#include "dsp/QRVVector.h"
#include "dsp/VerbPreset.h"

#include <vector>

// The two all-integer algorithms: six all-pass stages diffuse the channel in place, then the shared loop runs.
// C and D are the same code with different constants.
class VerbDiffusedLoop : public VerbPreset
{
public:
    struct StageSetting
    {
        float ms;
        float divisor;
    };

    struct ParityConstants
    {
        float inputMs[6];
        StageSetting loopChain1[2];
        StageSetting loopChain2[2];
    };

    // Filled by position, so two neighbouring floats swapped in an initialiser still compile.
    struct Constants
    {
        float loopGainBase, tapWeight1, tapWeight2;
        ParityConstants parity[2];
        float loopChain1MaxMs, loopChain2MaxMs;
        float loopDelay1Ms, loopDelay2Ms;
        const float* decayTable;
    };

    // Shared by every preset built on this class; the longest input stage of preset C, 60.32 ms,
    // fits below it.
    static constexpr float inputChainMaxMs = 70.0f;

    VerbDiffusedLoop(const Constants& constants, unsigned blockSize, double sampleRate, unsigned numChannels);

    void processChannelBlock(std::vector<QRVArray<int>>& channels, unsigned channel, unsigned numSamples) override;
    // Leaves inputChain alone, so the sample must already be diffused. The sample index is not
    // needed.
    void tick(int& sample, int& state, unsigned channel, unsigned, float tickGain) override
    {
        loopStep(sample, state, loopChain1[channel], loopDelay1[channel], loopChain2[channel], loopDelay2[channel],
                 tapWeight1, tapWeight2, tickGain);
    }
    // The pointers lead into the member containers and hold only while those do not grow.
    LoopParts getLoopParts(unsigned channel) override
    {
        return {&loopChain1[channel], &loopDelay1[channel], &loopChain2[channel], &loopDelay2[channel]};
    }
    const float* getDecayTable() const override;
    void reset() override;
    bool isSilent() const override;

    std::vector<VerbAllpassChain<int>> inputChain;
    std::vector<VerbAllpassChain<int>> loopChain1;
    std::vector<VerbAllpassChain<int>> loopChain2;
    QRVVector<VerbLoopDelay<int>> loopDelay1, loopDelay2;

private:
    // Points at the table given in Constants without copying it, so the table must outlive the
    // preset.
    const float* decayTable;
};

// "Smooth, cavernous" (the default mode).
class VerbPresetC final : public VerbDiffusedLoop
{
public:
    // Static, so it can be handed to the base constructor before this object's own part exists.
    static const Constants constants;
    VerbPresetC(unsigned blockSize, double sampleRate, unsigned numChannels)
        : VerbDiffusedLoop(constants, blockSize, sampleRate, numChannels)
    {
    }
};
