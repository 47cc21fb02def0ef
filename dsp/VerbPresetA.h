#pragma once

#include "dsp/QRVDelay.h"
#include "dsp/QRVVector.h"
#include "dsp/VerbPreset.h"

#include <array>
#include <vector>

// "Quick, resonant": a float network of 18 fixed lines and seven one-stage all-passes produces the loop input and
// an early output that is added back after the loop.
class VerbPresetA final : public VerbPreset
{
public:
    VerbPresetA(unsigned blockSize, double sampleRate, unsigned numChannels);

    void processChannelBlock(std::vector<QRVArray<int>>& channels, unsigned channel, unsigned numSamples) override;
    void tick(int& sample, int& state, unsigned channel, unsigned, float tickGain) override
    {
        loopStep(sample, state, loopChain1[channel], loopDelay1[channel], loopChain2[channel], loopDelay2[channel],
                 tapWeight1, tapWeight2, tickGain);
    }
    void addIntOutput(QRVArray<int>& channelBuffer, unsigned channel, unsigned numSamples) override;
    LoopParts getLoopParts(unsigned channel) override
    {
        return {&loopChain1[channel], &loopDelay1[channel], &loopChain2[channel], &loopDelay2[channel]};
    }
    const float* getDecayTable() const override;
    void reset() override;

    static constexpr unsigned numLines = 18;
    static constexpr unsigned numDiffusers = 7;

    struct Diffusers
    {
        std::vector<VerbAllpassChain<float>> chain;
    };

    struct Lines
    {
        std::vector<QRVDelay<float>> line;
        std::array<unsigned, numLines> delay{};
    };

    std::vector<Diffusers> diffusers;
    std::array<float, numDiffusers> g;
    std::vector<Lines> lines;
    std::vector<VerbAllpassChain<int>> loopChain1, loopChain2;
    QRVVector<VerbLoopDelay<int>> loopDelay1, loopDelay2;
    float outGain1, outGain2;
    QRVArray<float> T, X, Y, U, W, V;
    std::vector<QRVArray<int>> earlyOut;

private:
    // Writes `in` into line k of channel c and reads the block delayed by that line's length into `out`.
    void line(unsigned c, unsigned k, const QRVArray<float>& in, QRVArray<float>& out, unsigned n);
};
