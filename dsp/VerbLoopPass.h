#pragma once

// The shared recirculating loop over a run of samples, in one pass: both chains' stages (each dividing by 2 or
// -2), the delay between them and the taps mixed into the samples, each sample through all of it at once. The
// rings are read where they lie, a run no longer than the shortest distance read back. Integer sums wrap and
// halving truncates towards zero as the stages' own arithmetic does; the taps' mix is the loop's own float
// arithmetic, in its order.
namespace verb
{
struct LoopPiece
{
    int* x;
    const int* states;
    const int* tap2;
    const float* gain;
    float w1, w2;
    // Written: the first stage's inputs, then each stage's outputs.
    enum Write : unsigned
    {
        wIn1,
        wOut1,
        wOut2,
        wOut3,
        wOut4,
        numWrites
    };
    // Read: the first stage's inputs and outputs D1 back, the first stage's outputs D2 back (the second stage's
    // inputs) and the second's, the second's outputs the first delay back (the delay's output, the third stage's
    // input) and the first delay and D3 back, and so on.
    enum Read : unsigned
    {
        rIn1D1,
        rOut1D1,
        rOut1D2,
        rOut2D2,
        rOut2Delay,
        rOut2DelayD3,
        rOut3D3,
        rOut3D4,
        rOut4D4,
        numReads
    };
    int* writes[numWrites];
    const int* reads[numReads];
    // -1 where a stage divides by -2, 0 where by 2.
    int negate[4];
};

void loopPiece(const LoopPiece& piece, unsigned m);
}
