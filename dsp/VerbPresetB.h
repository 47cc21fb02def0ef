#pragma once

#include "dsp/VerbLineFeed.h"
#include "dsp/VerbNetworkB.h"
#include "dsp/VerbPaddedPass.h"
#include "dsp/QRVVector.h"
#include "dsp/VerbPreset.h"

#include <array>
#include <vector>

// "Weird, nonlinear": a float network of five lines and four two-stage all-pass chains makes the loop input, and a
// float comb on the block's own input, passed through one more all-pass, joins the output in floating point.
class VerbPresetB final : public VerbPreset
{
public:
    VerbPresetB(unsigned blockSize, double sampleRate, unsigned numChannels);

    void processChannelBlock(std::vector<QRVArray<int>>& channels, unsigned channel, unsigned numSamples) override;
    void tick(int& sample, int& state, unsigned channel, unsigned index, float tickGain) override
    {
        combStep(channel, index);
        loopStep(sample, state, loopChain1[channel], loopDelay1[channel], loopChain2[channel], loopDelay2[channel],
                 tapWeight1, tapWeight2, tickGain);
    }
    void addFloatOutput(QRVArray<float>& output, unsigned channel, unsigned numSamples) override;
    OutputTerms outputTerms(unsigned channel, unsigned numSamples) override;
    LoopParts getLoopParts(unsigned channel) override
    {
        return {&loopChain1[channel], &loopDelay1[channel], &loopChain2[channel], &loopDelay2[channel],
                loopPasses[channel].ready() ? &loopPasses[channel] : nullptr};
    }
    // The comb of the tick a block at a time, and the all-pass after it that addFloatOutput runs: each value
    // feeds back only after the second comb delay. outputTerms then gives the block's float output.
    void runBesideLoop(unsigned channel, unsigned numSamples) override;
    const float* getDecayTable() const override;
    void reset() override;
    bool isSilent() const override;

    static constexpr unsigned numLines = 5;

    std::vector<VerbAllpassChain<float>> chain1, chain2;
    QRVVector<VerbLoopDelay<float>> combDelay1, combDelay2;
    std::vector<VerbAllpassChain<float>> chain3;
    std::vector<VerbAllpassChain<float>> chain4, chain5;
    // line0 .. line4 of each channel, and their lengths in samples.
    // The signals that feed line0 .. line4 of each channel (line0 and line2 share one), each line a tap on its
    // signal's ring.
    enum Feed : unsigned
    {
        feedR,
        feedP1,
        feedS,
        feedP3,
        numFeeds
    };
    static constexpr Feed lineFeeds[numLines] = {feedR, feedP1, feedR, feedP3, feedS};
    std::vector<std::vector<VerbLineFeed>> feeds;
    std::vector<std::array<unsigned, numLines>> lineDelay;
    QRVArray<float> combState;
    std::array<float, 9> g;
    std::vector<VerbAllpassChain<int>> loopChain1, loopChain2;
    QRVVector<VerbLoopDelay<int>> loopDelay1, loopDelay2;
    // Each channel's loop runs in one pass (see VerbPreset::prepareLoopPass).
    std::vector<LoopPass> loopPasses;
    float loopInGain, combOutGain;
    QRVArray<float> P, Q, R;
    std::vector<QRVArray<float>> combIn;

private:
    // Per channel, the network's and the comb's pieces' length and their passes (see VerbPaddedPass.h).
    using NetworkPass = verb::PaddedPass<float, verb::NetworkBPiece::numWrites, verb::NetworkBPiece::numReads>;
    using CombPass = verb::PaddedPass<float, verb::CombBPiece::numWrites, verb::CombBPiece::numReads>;
    NetworkPass makeNetworkPass(unsigned c);
    CombPass makeCombPass(unsigned c);
    std::vector<unsigned> ringPad;
    std::vector<unsigned> combRingPad;
    std::vector<NetworkPass> networkPasses;
    std::vector<CombPass> combPasses;

    void combStep(unsigned c, unsigned i)
    {
        float v = combDelay1[c].step(combIn[c][i]);
        v = v + -0.6f * combState[c];
        combIn[c][i] = v;
        combState[c] = combDelay2[c].step(v);
    }
};
