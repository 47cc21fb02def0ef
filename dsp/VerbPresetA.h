#pragma once

#include "dsp/VerbLineFeed.h"
#include "dsp/VerbNetworkA.h"
#include "dsp/VerbPaddedPass.h"
#include "dsp/QRVVector.h"
#include "dsp/VerbPreset.h"

#include <array>
#include <vector>

// "Quick, resonant": a float network of 18 fixed lines and seven one-stage all-passes produces the loop input and
// an early output that is added back after the loop. The network runs a piece of the block at a time through
// all its lines and stages (see VerbNetworkA.h).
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
    OutputTerms outputTerms(unsigned channel, unsigned) override { return {earlyOut[channel].data(), nullptr, 0.0f}; }
    LoopParts getLoopParts(unsigned channel) override
    {
        return {&loopChain1[channel], &loopDelay1[channel], &loopChain2[channel], &loopDelay2[channel],
                loopPasses[channel].ready() ? &loopPasses[channel] : nullptr};
    }
    const float* getDecayTable() const override;
    void reset() override;
    bool isSilent() const override;

    static constexpr unsigned numLines = 18;
    static constexpr unsigned numDiffusers = 7;

    struct Diffusers
    {
        std::vector<VerbAllpassChain<float>> chain;
    };

    // The signals whose rings the lines tap, beside the diffusers' output rings: the other lines tap scaled
    // copies of diffuser outputs, recomputed from those rings.
    enum Feed : unsigned
    {
        feedEarly,
        feedInput,
        numFeeds
    };

    struct Lines
    {
        std::vector<VerbLineFeed> feeds;
        std::array<unsigned, numLines> delay{};
    };

    std::vector<Diffusers> diffusers;
    std::array<float, numDiffusers> g;
    std::vector<Lines> lines;
    std::vector<VerbAllpassChain<int>> loopChain1, loopChain2;
    QRVVector<VerbLoopDelay<int>> loopDelay1, loopDelay2;
    // Each channel's loop runs in one pass (see VerbPreset::prepareLoopPass).
    std::vector<LoopPass> loopPasses;
    float outGain1, outGain2;
    std::vector<QRVArray<int>> earlyOut;

private:
    // Per channel, the network's pieces' length and its pass (see VerbPaddedPass.h).
    using NetworkPass = verb::PaddedPass<float, verb::NetworkAPiece::numWrites, verb::NetworkAPiece::numReads>;
    NetworkPass makeNetworkPass(unsigned c);
    std::vector<unsigned> ringPad;
    std::vector<NetworkPass> networkPasses;
};
