#include "dsp/VerbPresetA.h"

#include "dsp/VerbBlockOps.h"

#include <algorithm>
#include <cmath>

namespace
{
// Per parity: [0] even channels, [1] odd channels.
constexpr float lineTimesMs[2][VerbPresetA::numLines] = {
    {1.693f, 7.752f, 39.566f, 47.366f, 2.45f, 4.93f, 12.705f, 44.34f, 54.73f, 0.41f, 19.302f, 3.23f, 7.78f, 10.98f,
     15.53f, 18.78f, 93.700005f, 18.16f},
    {1.193f, 8.752f, 38.566f, 48.366f, 2.05f, 5.93f, 11.705f, 45.34f, 53.68f, 0.91f, 20.302f, 3.93f, 6.78f, 11.98f,
     14.53f, 19.78f, 94.700005f, 17.16f}};

constexpr float diffuserTimesMs[2][VerbPresetA::numDiffusers] = {
    {3.781f, 2.466f, 7.783f, 3.81f, 2.4588f, 2.47f, 7.81f},
    {4.181f, 2.966f, 7.183f, 4.51f, 2.5588f, 2.57f, 8.61f}};

constexpr float loopChain1MaxMs = 14.5f;
constexpr float loopChain2MaxMs = 26.79f;
constexpr float loopDelay1Ms = 70.356f;
constexpr float loopDelay2Ms = 12.65f;

constexpr float decayTable[VerbPreset::decayTableSize] = {
    0.32563794f, 0.76247257f, 0.82071793f, 0.8550372f,  0.88261634f, 0.9004424f,  0.91022736f, 0.9200123f,
    0.9297972f,  0.9386464f,  0.9440339f,  0.9494214f,  0.95120025f, 0.95254487f, 0.9538895f,  0.95523405f,
    0.9565787f,  0.9579233f,  0.9592679f,  0.96061254f, 0.96195716f, 0.9633018f,  0.9646464f,  0.965991f,
    0.96733564f, 0.96868026f, 0.9700249f,  0.9713695f,  0.9727141f,  0.97405875f, 0.97540337f, 0.976748f,
    0.9780926f,  0.97943723f, 0.98078185f, 0.9821265f,  0.9834711f,  0.9848157f,  0.98616034f, 0.98750496f,
    0.9888496f,  0.9901942f,  0.9915388f,  0.99288344f, 0.99422807f, 0.9955727f,  0.9969173f,  0.9982619f,
    0.99960655f, 1.0009512f};

// 0.37583745 is -8.5 dB; the product's gain is removed through the level domain.
float outputGain(float product)
{
    return std::exp(-8.685889f * std::log(product) * 0.115129255f) * 0.37583745f;
}
}

VerbPresetA::VerbPresetA(unsigned blockSize, double sampleRate, unsigned numChannels)
    : VerbPreset(0.35f, 0.35f, 0.31f),
      g{1.6129032f, 1.6129032f, 1.4184397f, 2.0f, 1.4705882f, 1.5873016f, 1.5873016f},
      T(blockSize, true), X(blockSize, true), Y(blockSize, true), U(blockSize, true), W(blockSize, true),
      V(blockSize, true)
{
    loopDelay1.reserve(numChannels);
    loopDelay2.reserve(numChannels);
    loopChain1.reserve(numChannels);
    loopChain2.reserve(numChannels);
    diffusers.reserve(numChannels);
    lines.reserve(numChannels);
    earlyOut.reserve(numChannels);
    const auto msToSamples = static_cast<float>(sampleRate * 0.001);

    for (unsigned c = 0; c < numChannels; ++c)
    {
        const unsigned parity = c & 1u;

        loopChain1.emplace_back(loopChain1MaxMs, sampleRate, 1u, 2u);
        loopChain2.emplace_back(loopChain2MaxMs, sampleRate, 1u, 2u);
        loopDelay1.add(loopDelay1Ms, sampleRate);
        loopDelay2.add(loopDelay2Ms, sampleRate);

        auto& d = diffusers.emplace_back();
        d.chain.reserve(numDiffusers);
        for (unsigned k = 0; k < numDiffusers; ++k)
        {
            const float t = diffuserTimesMs[parity][k];
            d.chain.emplace_back(t, sampleRate, blockSize, 1u);
            d.chain[k].configureStage(0, t, g[k]);
        }

        auto& l = lines.emplace_back();
        std::array<unsigned, numFeeds> longest{};
        for (unsigned k = 0; k < numLines; ++k)
        {
            l.delay[k] = static_cast<unsigned>(lineTimesMs[parity][k] * msToSamples);
            longest[lineFeeds[k]] = std::max(longest[lineFeeds[k]], l.delay[k]);
        }
        l.feeds.reserve(numFeeds);
        for (unsigned f = 0; f < numFeeds; ++f)
            l.feeds.emplace_back(longest[f], blockSize);

        if (parity == 0)
        {
            loopChain1[c].configure({{5.6f, -2.0f}, {14.5f, 2.0f}});
            loopChain2[c].configure({{25.79f, 2.0f}, {25.002f, 2.0f}});
        }
        else
        {
            loopChain1[c].configure({{5.1f, -2.0f}, {13.5f, 2.0f}});
            loopChain2[c].configure({{26.79f, 2.0f}, {26.002f, 2.0f}});
        }
        loopDelay1[c].setDelay(loopDelay1Ms);
        loopDelay2[c].setDelay(loopDelay2Ms);

        earlyOut.emplace_back(blockSize, true);
    }

    outGain1 = outputGain(g[0] * g[1] * g[2] * g[3]);
    outGain2 = outputGain(g[0] * g[4] * g[5] * g[6]);
}

void VerbPresetA::tapScaled(unsigned c, unsigned k, float s, float* out, unsigned n) const
{
    lines[c].feeds[lineFeeds[k]].tapScaled(lines[c].delay[k], s, out, n);
}

void VerbPresetA::tapMulAdd(unsigned c, unsigned k, float s, float* out, unsigned n) const
{
    lines[c].feeds[lineFeeds[k]].tapMulAdd(lines[c].delay[k], s, out, n);
}

// Each line's delayed block is read where it lies and scaled or added on the way, the taps of one signal in one
// pass; a chain's scaling and the feed ring of its result are written as the chain's last stage finishes each
// sample. The products and sums are the network's own, in its order.
void VerbPresetA::processChannelBlock(std::vector<QRVArray<int>>& channels, unsigned c, unsigned n)
{
    using namespace verb;
    int* in = channels[c].data();
    auto& chain = diffusers[c].chain;
    auto& feeds = lines[c].feeds;
    const auto& delay = lines[c].delay;
    float* const pT = T;
    float* const pV = V;
    float* const pW = W;
    float* const pX = X;
    float* const pY = Y;

    // Loop input network.
    toFloatNegated(in, X, n);
    chain[0].processBlock(X, n, g[0], &feeds[feedW].ring);
    chain[1].processBlock(X, n, g[1], &feeds[feedX].ring);

    tapScaled(c, 0, -3.6699f, V, n);
    chain[2].processBlock(V, n, g[2]);
    // The two taps on V and V added to X, in one pass.
    VerbLineFeed::throughTaps<2>(
        {{&feeds[feedX], delay[1], -0.6f}, {&feeds[feedX], delay[2], 1.2779f}}, n,
        [=](std::size_t i, float p) { return p + pV[i]; }, [=](std::size_t i, float v) { pX[i] = v + pX[i]; });

    VerbLineFeed::throughTaps<1>(
        {{&feeds[feedW], delay[3], 0.7012f}}, n, [](std::size_t, float p) { return p; },
        [=](std::size_t i, float v) {
            pW[i] = v;
            pX[i] = v + pX[i];
        });

    // Early output network, fed from the scaled line 3 tap.
    feeds[feedEarly].write(W, n);
    VerbLineFeed::throughTaps<4>({{&feeds[feedEarly], delay[4], 2.6395f},
                                  {&feeds[feedEarly], delay[5], 0.5931f},
                                  {&feeds[feedEarly], delay[6], 1.5594f},
                                  {&feeds[feedEarly], delay[7], -1.288f}},
                                 n, [](std::size_t, float p) { return p; },
                                 [=](std::size_t i, float v) { pY[i] = v; });

    feeds[feedInput].writeFloats(in, n);
    tapScaled(c, 8, 0.4662f, U, n);
    feeds[feedU].write(U, n);
    tapMulAdd(c, 9, 0.8782f, U, n);
    chain[3].processBlock(U, n);
    mulAdd(U, g[3], X, n);

    tapScaled(c, 10, 2.5365f, W, n);
    chain[4].processBlock(W, n, g[4], &feeds[feedDiffused].ring);
    // W added to Y and the five diffused taps, in one pass.
    VerbLineFeed::throughTaps<5>({{&feeds[feedDiffused], delay[11], 0.99f},
                                  {&feeds[feedDiffused], delay[12], 0.5316f},
                                  {&feeds[feedDiffused], delay[13], 0.6714f},
                                  {&feeds[feedDiffused], delay[14], -0.4042f},
                                  {&feeds[feedDiffused], delay[15], -0.4267f}},
                                 n, [=](std::size_t i, float p) { return p + (pW[i] + pY[i]); },
                                 [=](std::size_t i, float v) { pY[i] = v; });

    tapScaled(c, 16, 1.1979f, T, n);
    chain[5].processBlock(T, n, g[5]);
    chain[6].processBlock(T, n, g[6], &feeds[feedT].ring);
    VerbLineFeed::throughTaps<1>({{&feeds[feedT], delay[17], 0.48f}}, n,
                                 [=](std::size_t i, float p) { return p + (pT[i] + pY[i]); },
                                 [=](std::size_t i, float v) { pY[i] = v; });

    scaleToIntRounded(Y, outGain2, earlyOut[c], n);
    scaleToIntRounded(X, outGain1, in, n);
}

void VerbPresetA::addIntOutput(QRVArray<int>& channelBuffer, unsigned c, unsigned n)
{
    const int* early = earlyOut[c].data();
    int* out = channelBuffer.data();
    for (unsigned i = 0; i < n; ++i)
        out[i] = verb::wrapAdd(out[i], early[i]);
}

const float* VerbPresetA::getDecayTable() const
{
    return decayTable;
}

// The float network may hold zeros of either sign: their signs never reach a sample, since the network's outputs
// are rounded to integers and a zero of either sign leaves any sum or product that is not zero unchanged.
bool VerbPresetA::isSilent() const
{
    for (std::size_t c = 0; c < loopChain1.size(); ++c)
    {
        if (!loopIsSilent(loopChain1[c], loopDelay1[c], loopChain2[c], loopDelay2[c]))
            return false;
        for (const auto& chain : diffusers[c].chain)
            if (!chain.allZero())
                return false;
        for (const auto& feed : lines[c].feeds)
            if (!feed.ring.allZero())
                return false;
    }
    return true;
}

void VerbPresetA::reset()
{
    for (std::size_t c = 0; c < loopChain1.size(); ++c)
    {
        loopChain1[c].clear();
        loopChain2[c].clear();
        for (auto& chain : diffusers[c].chain)
            chain.clear();
        loopDelay1[c].clear();
        loopDelay2[c].clear();
        for (auto& feed : lines[c].feeds)
            feed.clear();
        earlyOut[c].clear();
    }
    X.clear();
    Y.clear();
    U.clear();
    W.clear();
    V.clear();
}
