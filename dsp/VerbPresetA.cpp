#include "dsp/VerbPresetA.h"

#include "dsp/VerbBlockOps.h"
#include "dsp/VerbNetworkA.h"
#include "dsp/VerbPaddedPass.h"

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
      g{1.6129032f, 1.6129032f, 1.4184397f, 2.0f, 1.4705882f, 1.5873016f, 1.5873016f}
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
        for (unsigned k = 0; k < numLines; ++k)
            l.delay[k] = static_cast<unsigned>(lineTimesMs[parity][k] * msToSamples);
        // The network's pass reads its signals back from the rings that hold them: the input (as floats), the
        // early feed, the fourth diffuser's inputs and every diffuser's outputs; a signal that is a scaled copy
        // of another is recomputed from it, to the bit. Each ring reaches back as far as the pass reads.
        const auto& L = l.delay;
        unsigned dd[numDiffusers];
        for (unsigned k = 0; k < numDiffusers; ++k)
            dd[k] = static_cast<unsigned>(d.chain[k].stages[0].delay);
        // Every ring of the pass holds a piece's room more than it reaches, and a piece's room again after its end
        // that repeats its start: a run read from anywhere in it lies in one piece (see VerbPaddedPass.h).
        // Every distance the pass reads back is one of these delays or a sum with one (line 9 comes only after
        // line 8).
        const unsigned pad = verb::piecePad(blockSize, {dd[0], dd[1], dd[2], dd[3], dd[4], dd[5], dd[6], L[0], L[1],
                                                        L[2], L[3], L[4], L[5], L[6], L[7], L[8], L[10], L[11], L[12],
                                                        L[13], L[14], L[15], L[16], L[17]});
        ringPad.push_back(pad);
        std::array<unsigned, numFeeds> longest{};
        longest[feedEarly] = std::max({L[4], L[5], L[6], L[7], L[10], L[10] + dd[4]});
        longest[feedInput] = std::max({dd[0], L[8], L[8] + L[9], L[16], L[16] + dd[5]});
        l.feeds.reserve(numFeeds);
        for (unsigned f = 0; f < numFeeds; ++f)
            l.feeds.emplace_back(longest[f] + pad, pad);
        const unsigned outputReach[numDiffusers] = {std::max({dd[0], dd[1], L[3]}),
                                                    std::max({dd[1], L[0], L[0] + dd[2], L[1], L[2]}),
                                                    dd[2],
                                                    dd[3],
                                                    std::max({dd[4], L[11], L[12], L[13], L[14], L[15]}),
                                                    std::max(dd[5], dd[6]),
                                                    std::max(dd[6], L[17])};
        using Ring = VerbAllpass<float>::Ring;
        for (unsigned k = 0; k < numDiffusers; ++k)
        {
            auto& stage = d.chain[k].stages[0];
            stage.outputHistory = std::make_unique<Ring>(outputReach[k] + 2 * pad);
            // Only the fourth diffuser keeps its inputs; the others' are recomputed from the rings above.
            stage.inputHistory = std::make_unique<Ring>(k == 3 ? dd[3] + 2 * pad : 1u);
        }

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
        loopPasses.push_back(prepareLoopPass({&loopChain1[c], &loopDelay1[c], &loopChain2[c], &loopDelay2[c]}));

        earlyOut.emplace_back(blockSize, true);
    }

    outGain1 = outputGain(g[0] * g[1] * g[2] * g[3]);
    outGain2 = outputGain(g[0] * g[4] * g[5] * g[6]);
    networkPasses.reserve(numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
        networkPasses.push_back(makeNetworkPass(c));
}

// The network's pass for channel c: each signal a line or an all-pass reads back lies in a ring that the pass
// writes as it goes (see VerbNetworkA.h and VerbPaddedPass.h).
VerbPresetA::NetworkPass VerbPresetA::makeNetworkPass(unsigned c)
{
    using P = verb::NetworkAPiece;
    using Ring = verb::FloatRing;
    auto& chain = diffusers[c].chain;
    auto& feeds = lines[c].feeds;
    const auto& L = lines[c].delay;
    unsigned d[numDiffusers];
    Ring* out[numDiffusers];
    for (unsigned k = 0; k < numDiffusers; ++k)
    {
        d[k] = static_cast<unsigned>(chain[k].stages[0].delay);
        out[k] = chain[k].stages[0].outputHistory.get();
    }
    Ring* const input = &feeds[feedInput].ring;
    Ring* const early = &feeds[feedEarly].ring;
    Ring* const in3 = chain[3].stages[0].inputHistory.get();

    Ring* const written[P::numWrites] = {input, out[0], out[1], out[2], early, in3, out[3], out[4], out[5], out[6]};
    const verb::RingBack back[P::numReads] = {
        {input, d[0]},           {out[0], d[0]},          {out[0], d[1]},          {out[1], d[1]},
        {out[1], L[0]},          {out[1], L[0] + d[2]},   {out[2], d[2]},          {out[1], L[1]},
        {out[1], L[2]},          {out[0], L[3]},          {early, L[4]},           {early, L[5]},
        {early, L[6]},           {early, L[7]},           {input, L[8]},           {input, L[8] + L[9]},
        {in3, d[3]},             {out[3], d[3]},          {early, L[10]},          {early, L[10] + d[4]},
        {out[4], d[4]},          {out[4], L[11]},         {out[4], L[12]},         {out[4], L[13]},
        {out[4], L[14]},         {out[4], L[15]},         {input, L[16]},          {input, L[16] + d[5]},
        {out[5], d[5]},          {out[5], d[6]},          {out[6], d[6]},          {out[6], L[17]}};
    return {written, back, ringPad[c]};
}

// The whole network in one pass per piece of the block.
void VerbPresetA::processChannelBlock(std::vector<QRVArray<int>>& channels, unsigned c, unsigned n)
{
    verb::NetworkAPiece piece;
    for (unsigned k = 0; k < numDiffusers; ++k)
        piece.g[k] = g[k];
    piece.outGain1 = outGain1;
    piece.outGain2 = outGain2;
    int* const io = channels[c].data();
    int* const earlyOutput = earlyOut[c].data();
    networkPasses[c].run(n, piece.writes, piece.reads, [&](unsigned o, unsigned m) {
        piece.io = io + o;
        piece.early = earlyOutput + o;
        verb::networkAPiece(piece, m);
    });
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
}
