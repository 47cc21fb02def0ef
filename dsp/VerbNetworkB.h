#pragma once

// Algorithm B's float network for one channel (the loop input from the channel's block), every signal of it in
// one pass over a piece of the block, as VerbNetworkA.h does A's.
namespace verb
{
struct NetworkBPiece
{
    // The channel's block: its inputs, replaced by the loop input.
    int* io;
    // The comb's input: the block as floats.
    float* combIn;
    // Written: the first chain's inputs, then the outputs of each chain's two stages with the first chain's
    // scaled outputs (the feed of lines 0 and 2) after its own.
    enum Write : unsigned
    {
        wIn10,
        wOut10,
        wOut11,
        wFeedR,
        wOut20,
        wOut21,
        wOut40,
        wOut41,
        wOut50,
        wOut51,
        numWrites
    };
    enum Read : unsigned
    {
        rIn10D10,
        rOut10D10,
        rOut10D11,
        rOut11D11,
        rFeedRD20,
        rOut20D20,
        rOut20D21,
        rOut21D21,
        rFeedRL0,
        rFeedRL0D40,
        rOut40D40,
        rOut40D41,
        rOut41D41,
        rOut41L1,
        rFeedRL2,
        rFeedRL2D50,
        rOut50D50,
        rOut50D51,
        rOut51D51,
        rOut51L3,
        rFeedRL2L4,
        numReads
    };
    float* writes[numWrites];
    const float* reads[numReads];
    // The nine divisors (g[4] belongs to the comb's all-pass, outside the pass), the chains' output scales and
    // the loop input gain.
    float g[9];
    float scale1, scale2;
    float loopInGain;
};

void networkBPiece(const NetworkBPiece& piece, unsigned m);

// B's comb on the block's input and the all-pass after it, in one pass: v = x[i - D1] + -0.6 v[i - 1 - D2], then
// y = (v - y[i - D]) / g + v[i - D]; io holds x and takes y.
struct CombBPiece
{
    float* io;
    enum Write : unsigned
    {
        wInput,
        wComb,
        wOut,
        numWrites
    };
    enum Read : unsigned
    {
        rInputD1,
        rCombD2,
        rCombD,
        rOutD,
        numReads
    };
    float* writes[numWrites];
    const float* reads[numReads];
    float g;
};

void combBPiece(const CombBPiece& piece, unsigned m);
}
