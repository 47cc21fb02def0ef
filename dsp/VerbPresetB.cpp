/*
 * Diffuses each channel's block through a float network of all-pass chains and lines, whose
 * integer output feeds the shared loop, while a float comb with one all-pass runs beside that
 * loop. For a channel and block, processChannelBlock comes first and fills both the loop input and
 * combIn; runBesideLoop then filters combIn in place, and outputTerms hands it over with its gain.
 * The constructor fixes delays and ring sizes once, and each pass keeps pointers to those rings,
 * so a ring replaced later would leave its pass pointing at the old one.
 */
#include "dsp/VerbPresetB.h"

#include "dsp/QRVSilence.h"
#include "dsp/VerbBlockOps.h"
#include "dsp/VerbNetworkB.h"
#include "dsp/VerbPaddedPass.h"

#include <algorithm>
#include <cmath>

namespace
{
// Times are in milliseconds. A Max field is the longest time its chain is constructed for, so
// raising a stage time above it means raising the Max too.
struct ParityTimes
{
    float chain1[2], chain1Max;
    float chain2[2], chain2Max;
    float combDelay1, combDelay2;
    float chain3, chain3Max;
    float chain4[2], chain4Max;
    float chain5[2], chain5Max;
    float lines[VerbPresetB::numLines];
    // The one-pass loop needs two stages per chain and divisors of 2 or -2; with other values
    // prepareLoopPass returns a pass that is not ready. Both parities share the larger maximum:
    // odd channels use at most 65.54 ms of the 67.54 ms here.
    float loopChain1[2][2], loopChain1Max;
    float loopChain2[2][2], loopChain2Max;
};

// [0] even channels, [1] odd channels; loop chain stages are (ms, int divisor).
constexpr ParityTimes times[2] = {
    {{4.17f, 8.44f}, 8.44f,
     {15.59f, 53.348f}, 53.348f,
     0.7899f, 8.41f,
     4.17f, 4.17f,
     {15.6f, 53.39f}, 53.39f,
     {15.61f, 53.335f}, 53.335f,
     {67.508f, 61.85f, 87.838f, 114.21f, 94.71f},
     {{20.29f, -2.0f}, {67.54f, 2.0f}}, 67.54f,
     {{41.54f, 2.0f}, {77.33f, 2.0f}}, 79.33f},
    {{3.06f, 9.2f}, 9.2f,
     {14.17f, 54.148f}, 54.148f,
     1.2899f, 8.91f,
     4.67f, 4.67f,
     {13.6f, 55.39f}, 55.39f,
     {13.61f, 55.335f}, 55.335f,
     {69.508f, 59.85f, 89.838f, 116.21f, 92.71f},
     {{18.29f, -2.0f}, {65.54f, 2.0f}}, 67.54f,
     {{43.54f, 2.0f}, {79.33f, 2.0f}}, 79.33f}};

// Unlike the times above, these two delays are the same for even and odd channels.
constexpr float loopDelay1MsB = 145.0f;
constexpr float loopDelay2MsB = 129.3f;

// The values rise from entry to entry and stay below 1. The first is negative, so a user of the
// table must not take its logarithm or assume a positive gain.
constexpr float decayTableB[VerbPreset::decayTableSize] = {
    -0.10327381f, 0.26423174f, 0.5098851f,  0.7626127f,  0.78516275f, 0.80771285f, 0.8231665f,  0.83670765f,
    0.8502488f,   0.86379f,    0.87618333f, 0.8830571f,  0.8899309f,  0.8968047f,  0.9022786f,  0.90653646f,
    0.9107943f,   0.91505224f, 0.9193101f,  0.92356795f, 0.92782587f, 0.9320837f,  0.9363416f,  0.93911195f,
    0.94132644f,  0.9435409f,  0.9457553f,  0.94796973f, 0.95018417f, 0.9523986f,  0.9546131f,  0.9568275f,
    0.95904195f,  0.9612564f,  0.9634708f,  0.9656853f,  0.96789974f, 0.9701142f,  0.9723286f,  0.97454304f,
    0.97675747f,  0.97897196f, 0.9811864f,  0.9834008f,  0.98561525f, 0.9878297f,  0.9900442f,  0.9922586f,
    0.99447304f,  0.9966875f};
}

VerbPresetB::VerbPresetB(unsigned blockSize, double sampleRate, unsigned numChannels)
    : VerbPreset(0.2f, 0.15f, 0.1f), combState(numChannels, true),
      g{1.5873016f, 1.5873016f, 1.6129032f, 2.0f, 1.6129032f, 2.0f, 2.0f, 2.0f, 1.6666666f},
      P(blockSize, true), Q(blockSize, true), R(blockSize, true)
{
    // Room is reserved up front so that adding a channel does not move the ones already built,
    // whose addresses are passed to prepareLoopPass inside the loop below.
    for (auto* v : {&chain1, &chain2, &chain3, &chain4, &chain5})
        v->reserve(numChannels);
    loopChain1.reserve(numChannels);
    loopChain2.reserve(numChannels);
    feeds.reserve(numChannels);
    lineDelay.reserve(numChannels);
    combIn.reserve(numChannels);
    combDelay1.reserve(numChannels);
    combDelay2.reserve(numChannels);
    loopDelay1.reserve(numChannels);
    loopDelay2.reserve(numChannels);

    // Line delays are truncated to whole samples: at 48 kHz the factor is 48, and 67.508 ms gives
    // 3240.384, so 3240.
    const auto msToSamples = static_cast<float>(sampleRate * 0.001);

    for (unsigned c = 0; c < numChannels; ++c)
    {
        const ParityTimes& t = times[c & 1u];

        loopChain1.emplace_back(t.loopChain1Max, sampleRate, 1u, 2u);
        loopChain2.emplace_back(t.loopChain2Max, sampleRate, 1u, 2u);
        loopDelay1.add(loopDelay1MsB, sampleRate);
        loopDelay2.add(loopDelay2MsB, sampleRate);

        chain1.emplace_back(t.chain1Max, sampleRate, blockSize, 2u);
        chain2.emplace_back(t.chain2Max, sampleRate, blockSize, 2u);
        combDelay1.add(t.combDelay1, sampleRate);
        combDelay2.add(t.combDelay2, sampleRate);
        chain3.emplace_back(t.chain3Max, sampleRate, blockSize, 1u);
        chain4.emplace_back(t.chain4Max, sampleRate, blockSize, 2u);
        chain5.emplace_back(t.chain5Max, sampleRate, blockSize, 2u);

        chain1[c].configure({{t.chain1[0], g[0]}, {t.chain1[1], g[1]}});
        chain2[c].configure({{t.chain2[0], g[2]}, {t.chain2[1], g[3]}});
        combDelay1[c].setDelay(t.combDelay1);
        combDelay2[c].setDelay(t.combDelay2);
        chain3[c].configure({{t.chain3, g[4]}});

        auto& d = lineDelay.emplace_back();
        for (unsigned k = 0; k < numLines; ++k)
            d[k] = static_cast<unsigned>(t.lines[k] * msToSamples);
        chain4[c].configure({{t.chain4[0], g[5]}, {t.chain4[1], g[6]}});
        chain5[c].configure({{t.chain5[0], g[7]}, {t.chain5[1], g[8]}});

        // The network's pass reads its signals back from the rings that hold them (see processChannelBlock): the
        // first chain's inputs, every stage's outputs and the first chain's scaled outputs; the other chains'
        // inputs and the other lines' feeds are scaled copies of these, recomputed from them to the bit. Each ring
        // holds a piece's room more than it reaches and a piece's room again that repeats its start.
        using Ring = VerbAllpass<float>::Ring;
        // Reads a delay back from a configured stage, so the ring sizes below follow whatever
        // configure settled on. Calling it before configure would size the rings from the wrong
        // delay.
        const auto delayOf = [](const VerbAllpassChain<float>& chain, unsigned k) {
            return static_cast<unsigned>(chain.stages[k].delay);
        };
        const unsigned d10 = delayOf(chain1[c], 0), d11 = delayOf(chain1[c], 1);
        const unsigned d20 = delayOf(chain2[c], 0), d21 = delayOf(chain2[c], 1);
        const unsigned d40 = delayOf(chain4[c], 0), d41 = delayOf(chain4[c], 1);
        const unsigned d50 = delayOf(chain5[c], 0), d51 = delayOf(chain5[c], 1);
        // Lists the separate distances the network's pass reads back. Sums such as d[0] + d40 need
        // no entry, being longer than either of their terms. A new read in makeNetworkPass needs
        // its distance covered here and in the reach of the ring it reads.
        const unsigned pad =
            verb::piecePad(blockSize, {d10, d11, d20, d21, d40, d41, d50, d51, d[0], d[1], d[2], d[3], d[4]});
        ringPad.push_back(pad);
        const auto ring = [&](unsigned reach) { return std::make_unique<Ring>(reach + 2 * pad); };
        const auto none = [] { return std::make_unique<Ring>(1u); };
        chain1[c].stages[0].inputHistory = ring(d10);
        // A stage's output is read at its own delay, for its feedback, and at the next stage's
        // delay, as that stage's delayed input. The larger of the two sets the reach.
        chain1[c].stages[0].outputHistory = ring(std::max(d10, d11));
        // The second stage's past inputs are the first stage's outputs, already held in that ring,
        // so one value is enough here.
        chain1[c].stages[1].inputHistory = none();
        chain1[c].stages[1].outputHistory = ring(d11);
        chain2[c].stages[0].inputHistory = none();
        chain2[c].stages[0].outputHistory = ring(std::max(d20, d21));
        chain2[c].stages[1].inputHistory = none();
        chain2[c].stages[1].outputHistory = ring(d21);
        chain4[c].stages[0].inputHistory = none();
        chain4[c].stages[0].outputHistory = ring(std::max(d40, d41));
        chain4[c].stages[1].inputHistory = none();
        chain4[c].stages[1].outputHistory = ring(std::max(d41, d[1]));
        chain5[c].stages[0].inputHistory = none();
        chain5[c].stages[0].outputHistory = ring(std::max(d50, d51));
        chain5[c].stages[1].inputHistory = none();
        chain5[c].stages[1].outputHistory = ring(std::max(d51, d[3]));
        // The comb's rings and the all-pass after it, for their pass (see runBesideLoop); the per-sample comb
        // uses them as plain rings.
        const auto dc1 = static_cast<unsigned>(combDelay1[c].delay);
        // One more than the delay, because combState holds the value the delay gave at the
        // previous sample and the comb uses it one sample later. makeCombPass and runBesideLoop
        // add the same one; the three must agree.
        const auto dc2 = static_cast<unsigned>(combDelay2[c].delay) + 1;
        const unsigned d3 = delayOf(chain3[c], 0);
        // The comb has its own pad because its delays are much shorter: 0.7899 ms on even channels
        // is about 38 samples at 48 kHz, while the network's shortest delay is 3.06 ms.
        const unsigned combPad = verb::piecePad(blockSize, {dc1, dc2, d3});
        combRingPad.push_back(combPad);
        combDelay1[c].ring = std::make_unique<Ring>(dc1 + 2 * combPad);
        // This ring serves two readers: the comb's feedback at dc2 and the all-pass, which takes
        // its delayed input from the comb's output at d3.
        combDelay2[c].ring = std::make_unique<Ring>(std::max(dc2, d3) + 2 * combPad);
        chain3[c].stages[0].outputHistory = std::make_unique<Ring>(d3 + 2 * combPad);

        auto& f = feeds.emplace_back();
        f.reserve(numFeeds);
        // Only feedR is read back by the pass, so the other feeds get no length. Its reach is the
        // largest feedRing distance in makeNetworkPass: for even channels at 48 kHz, d[2] + d[4] =
        // 4216 + 4546 = 8762 samples. The room for the repeated start is the second argument,
        // hence one pad in the first where ring() adds two.
        for (unsigned k = 0; k < numFeeds; ++k)
            f.emplace_back(k == feedR ? std::max({d20, d[0], d[0] + d40, d[2], d[2] + d50, d[2] + d[4]}) + pad : 0u,
                           k == feedR ? pad : 1u);
        loopChain1[c].configure({{t.loopChain1[0][0], t.loopChain1[0][1]}, {t.loopChain1[1][0], t.loopChain1[1][1]}});
        loopChain2[c].configure({{t.loopChain2[0][0], t.loopChain2[0][1]}, {t.loopChain2[1][0], t.loopChain2[1][1]}});
        loopDelay1[c].setDelay(loopDelay1MsB);
        loopDelay2[c].setDelay(loopDelay2MsB);
        // Must follow configure and setDelay, since the pass is built from the delays and divisors
        // they set.
        loopPasses.push_back(prepareLoopPass({&loopChain1[c], &loopDelay1[c], &loopChain2[c], &loopDelay2[c]}));

        combIn.emplace_back(blockSize, true);
    }

    // The two constants multiply to almost exactly 1, so this is the reciprocal of the product:
    // the gains give about 8.1275, and loopInGain is about 0.12304. The logarithm requires a
    // positive product.
    loopInGain = std::exp(std::log(g[0] * g[1] * g[2] * g[3]) * -8.685889f * 0.115129255f);
    // The comb's path also passes the all-pass with gain g[4], giving about 0.12304 * 1.6129 =
    // 0.19845.
    combOutGain = loopInGain * g[4];
    networkPasses.reserve(numChannels);
    combPasses.reserve(numChannels);
    // A separate loop, run once the rings have their final sizes, because the passes store ring
    // pointers and the pads computed above.
    for (unsigned c = 0; c < numChannels; ++c)
    {
        networkPasses.push_back(makeNetworkPass(c));
        combPasses.push_back(makeCombPass(c));
    }
}

// The network's pass for channel c (see VerbNetworkB.h and VerbPaddedPass.h).
VerbPresetB::NetworkPass VerbPresetB::makeNetworkPass(unsigned c)
{
    using Piece = verb::NetworkBPiece;
    using Ring = verb::FloatRing;
    const auto stage = [](VerbAllpassChain<float>& chain, unsigned k) { return &chain.stages[k]; };
    auto* s10 = stage(chain1[c], 0);
    auto* s11 = stage(chain1[c], 1);
    auto* s20 = stage(chain2[c], 0);
    auto* s21 = stage(chain2[c], 1);
    auto* s40 = stage(chain4[c], 0);
    auto* s41 = stage(chain4[c], 1);
    auto* s50 = stage(chain5[c], 0);
    auto* s51 = stage(chain5[c], 1);
    const auto d = [](const VerbAllpass<float>* s) { return static_cast<unsigned>(s->delay); };
    const auto& L = lineDelay[c];
    Ring* const feedRing = &feeds[c][feedR].ring;
    Ring* const in10 = s10->inputHistory.get();
    Ring* const o10 = s10->outputHistory.get();
    Ring* const o11 = s11->outputHistory.get();
    Ring* const o20 = s20->outputHistory.get();
    Ring* const o21 = s21->outputHistory.get();
    Ring* const o40 = s40->outputHistory.get();
    Ring* const o41 = s41->outputHistory.get();
    Ring* const o50 = s50->outputHistory.get();
    Ring* const o51 = s51->outputHistory.get();

    // The order of both arrays is a contract with NetworkBPiece, which finds its signals by
    // position; reordering one here without the piece would swap signals silently.
    Ring* const written[Piece::numWrites] = {in10, o10, o11, feedRing, o20, o21, o40, o41, o50, o51};
    const verb::RingBack back[Piece::numReads] = {
        {in10, d(s10)},         {o10, d(s10)},          {o10, d(s11)},           {o11, d(s11)},
        {feedRing, d(s20)},     {o20, d(s20)},          {o20, d(s21)},           {o21, d(s21)},
        {feedRing, L[0]},       {feedRing, L[0] + d(s40)}, {o40, d(s40)},        {o40, d(s41)},
        {o41, d(s41)},          {o41, L[1]},            {feedRing, L[2]},        {feedRing, L[2] + d(s50)},
        {o50, d(s50)},          {o50, d(s51)},          {o51, d(s51)},           {o51, L[3]},
        {feedRing, L[2] + L[4]}};

    return {written, back, ringPad[c]};
}

// The comb's pass for channel c.
VerbPresetB::CombPass VerbPresetB::makeCombPass(unsigned c)
{
    using Piece = verb::CombBPiece;
    using Ring = verb::FloatRing;
    // combDelay1's ring holds the comb's input and combDelay2's its output, which is also the
    // input of the all-pass.
    Ring* const input = combDelay1[c].ring.get();
    Ring* const comb = combDelay2[c].ring.get();
    Ring* const out = chain3[c].stages[0].outputHistory.get();
    const auto d1 = static_cast<unsigned>(combDelay1[c].delay);
    const auto d2 = static_cast<unsigned>(combDelay2[c].delay) + 1;
    const auto d = static_cast<unsigned>(chain3[c].stages[0].delay);
    Ring* const written[Piece::numWrites] = {input, comb, out};
    const verb::RingBack back[Piece::numReads] = {{input, d1}, {comb, d2}, {comb, d}, {out, d}};
    return {written, back, combRingPad[c]};
}

// The whole network in one pass per piece of the block.
void VerbPresetB::processChannelBlock(std::vector<QRVArray<int>>& channels, unsigned c, unsigned n)
{
    verb::NetworkBPiece piece;
    for (unsigned k = 0; k < 9; ++k)
        piece.g[k] = g[k];
    // The products of the first and second chains' stage gains, used to recompute scaled signals
    // that have no ring.
    piece.scale1 = g[0] * g[1];
    piece.scale2 = g[2] * g[3];
    piece.loopInGain = loopInGain;
    int* const io = channels[c].data();
    float* const comb = combIn[c].data();
    // run splits the block and calls back with an offset o and a length m. The block pointers must
    // be moved by o each time, while the ring pointers in writes and reads are handled by run.
    networkPasses[c].run(n, piece.writes, piece.reads, [&](unsigned o, unsigned m) {
        piece.io = io + o;
        piece.combIn = comb + o;
        verb::networkBPiece(piece, m);
    });
}

// The comb and the all-pass after it in one pass (see VerbNetworkB.h and VerbPaddedPass.h); the block's float
// output is then ready for outputTerms.
void VerbPresetB::runBesideLoop(unsigned c, unsigned n)
{
    // combIn is both input and output here, so a second call for the same block would filter it
    // twice.
    verb::CombBPiece piece;
    piece.g = g[4];
    float* const io = combIn[c].data();
    combPasses[c].run(n, piece.writes, piece.reads, [&](unsigned o, unsigned m) {
        piece.io = io + o;
        verb::combBPiece(piece, m);
    });
    // What the per-sample comb keeps: its output the second delay back from here.
    const auto& comb = *combDelay2[c].ring;
    // The ring's end repeats its start over one pad, so the position wraps at the length without
    // that pad.
    const unsigned length = comb.length - combRingPad[c];
    const auto at = static_cast<unsigned>(comb.write - comb.first);
    const auto d2 = static_cast<unsigned>(combDelay2[c].delay) + 1;
    // Steps back d2 samples from the write position, wrapping below zero: with at = 10, d2 = 404
    // and length = 500 the index is 10 + 500 - 404 = 106. The ring was made longer than d2, so the
    // index stays inside it. This lets the per-sample comb carry on after a block.
    combState[c] = comb.first[at >= d2 ? at - d2 : at + length - d2];
}

// The alternative to runBesideLoop with outputTerms, for a combIn that already holds the
// per-sample comb's output. The all-pass is applied here, so using this after runBesideLoop on the
// same block would apply it twice.
void VerbPresetB::addFloatOutput(QRVArray<float>& output, unsigned c, unsigned n)
{
    chain3[c].processBlock(combIn[c], n);
    verb::mulAdd(combIn[c], combOutGain, output, n);
}

// Call after runBesideLoop. The pointer leads into combIn itself, so the data lasts until the
// channel's next block overwrites it; the null int term means there is no integer part to add.
VerbPreset::OutputTerms VerbPresetB::outputTerms(unsigned c, unsigned)
{
    return {nullptr, combIn[c].data(), combOutGain};
}

const float* VerbPresetB::getDecayTable() const
{
    return decayTableB;
}

// The float network and comb may hold zeros of either sign: their signs never reach a sample, since the network's
// output is rounded to an integer, the comb's is added to a converted integer, and a zero of either sign leaves any
// sum or product that is not zero unchanged.
bool VerbPresetB::isSilent() const
{
    // combState is tested apart from the rings because it is a copied value: it can still be
    // nonzero when the ring it came from is not.
    if (!qrvAllZero(combState.data(), combState.size()))
        return false;
    for (std::size_t c = 0; c < loopChain1.size(); ++c)
    {
        if (!loopIsSilent(loopChain1[c], loopDelay1[c], loopChain2[c], loopDelay2[c]) ||
            !combDelay1[c].ring->allZero() || !combDelay2[c].ring->allZero())
            return false;
        for (const auto* chains : {&chain1, &chain2, &chain3, &chain4, &chain5})
            if (!(*chains)[c].allZero())
                return false;
        for (const auto& feed : feeds[c])
            if (!feed.ring.allZero())
                return false;
    }
    return true;
}

// Clears signal history but keeps delays, gains and passes. The passes are not rebuilt, so this
// relies on clear leaving each ring object in place.
void VerbPresetB::reset()
{
    for (std::size_t c = 0; c < loopChain1.size(); ++c)
    {
        for (auto* v : {&chain1, &chain2, &chain3, &chain4, &chain5})
            (*v)[c].clear();
        loopChain1[c].clear();
        loopChain2[c].clear();
        combDelay1[c].clear();
        combDelay2[c].clear();
        loopDelay1[c].clear();
        loopDelay2[c].clear();
        for (auto& f : feeds[c])
            f.clear();
        combIn[c].clear();
        // Cleared together with combDelay2, or the comb would feed one old value into the first
        // sample after a reset.
        combState[c] = 0.0f;
    }
    P.clear();
    Q.clear();
    R.clear();
}
