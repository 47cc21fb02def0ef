#pragma once

// Algorithm A's float network for one channel, every signal of it in one pass over a piece of the block. The
// lines and all-passes read only values written before the piece (a piece is no longer than the shortest
// distance read back), so each sample goes through the network at once, on the widest vectors the processor
// offers; every operation is the network's own single-precision operation in its order, so every instruction
// set gives the same bits.
namespace verb
{
struct NetworkAPiece
{
    // The channel's block: its inputs, replaced by the loop input.
    int* io;
    int* early;
    // Written: the input (as floats), the seven diffusers' outputs, the early feed, the fourth diffuser's inputs.
    enum Write : unsigned
    {
        wInput,
        wOut0,
        wOut1,
        wOut2,
        wEarly,
        wIn3,
        wOut3,
        wOut4,
        wOut5,
        wOut6,
        numWrites
    };
    // Read: each at its distance behind the sample (see VerbPresetA::processChannelBlock).
    enum Read : unsigned
    {
        rInputD0,
        rOut0D0,
        rOut0D1,
        rOut1D1,
        rOut1L0,
        rOut1L0D2,
        rOut2D2,
        rOut1L1,
        rOut1L2,
        rOut0L3,
        rEarlyL4,
        rEarlyL5,
        rEarlyL6,
        rEarlyL7,
        rInputL8,
        rInputL8L9,
        rIn3D3,
        rOut3D3,
        rEarlyL10,
        rEarlyL10D4,
        rOut4D4,
        rOut4L11,
        rOut4L12,
        rOut4L13,
        rOut4L14,
        rOut4L15,
        rInputL16,
        rInputL16D5,
        rOut5D5,
        rOut5D6,
        rOut6D6,
        rOut6L17,
        numReads
    };
    float* writes[numWrites];
    const float* reads[numReads];
    // The diffusers' divisors, which scale their outputs as well, and the two output gains.
    float g[7];
    float outGain1, outGain2;
};

void networkAPiece(const NetworkAPiece& piece, unsigned m);
}
