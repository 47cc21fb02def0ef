#pragma once

#include "dsp/VerbLineFeed.h"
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
    bool isSilent() const override;

    static constexpr unsigned numLines = 18;
    static constexpr unsigned numDiffusers = 7;

    struct Diffusers
    {
        std::vector<VerbAllpassChain<float>> chain;
    };

    // The signals that feed lines; each line is a tap on the ring of its signal.
    enum Feed : unsigned
    {
        feedX,
        feedW,
        feedEarly,
        feedInput,
        feedU,
        feedDiffused,
        feedT,
        numFeeds
    };
    static constexpr Feed lineFeeds[numLines] = {feedX,        feedX,        feedX,        feedW,       feedEarly,
                                                 feedEarly,    feedEarly,    feedEarly,    feedInput,   feedU,
                                                 feedEarly,    feedDiffused, feedDiffused, feedDiffused, feedDiffused,
                                                 feedDiffused, feedInput,    feedT};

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
    float outGain1, outGain2;
    QRVArray<float> T, X, Y, U, W, V;
    std::vector<QRVArray<int>> earlyOut;

private:
    // out = s x line k of channel c; out = s x line k + out.
    void tapScaled(unsigned c, unsigned k, float s, float* out, unsigned n) const;
    void tapMulAdd(unsigned c, unsigned k, float s, float* out, unsigned n) const;
};
