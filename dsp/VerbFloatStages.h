#pragma once

// Pieces of the float networks' all-pass stages, one to two stages in one pass over the samples, on the widest
// vectors the processor offers that keep the arithmetic: every operation is one IEEE single-precision operation
// (no fused multiply-add), so each instruction set gives the same bits.
namespace verb
{
// One stage's part of a piece: y = (x - yd) / divisor + xd, written to `out`; y x scale goes on to the next stage
// (or back to the block) and, where scaledOut is given, to scaledOut too. A divisor of 2 multiplies by a half,
// which is the same to the bit.
struct FloatStagePiece
{
    const float* xd;
    const float* yd;
    float* out;
    float* scaledOut;
    float divisor;
    float scale;
};

// b in place through `count` (1 or 2) stages over m samples; inRing, where given, takes b's values as they come
// in. No pointer's run may overlap another's.
void floatStagesPiece(float* b, float* inRing, const FloatStagePiece* stages, unsigned count, unsigned m);
}
