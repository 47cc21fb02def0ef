#pragma once

#include "dsp/QRVFIRKernel.h"
#include "vector/QRVArray.h"

#include <vector>

// Direct FIR convolution of every channel with one kernel, with no latency and no block constraint.
class QRVDirectConvolver
{
public:
    QRVDirectConvolver(unsigned numChannels, unsigned maxBlock, unsigned taps);

    static constexpr unsigned pairFilterMinimum = 32;

    // The kernel must have the length the stage was built for; clears the history.
    void setKernel(const QRVFIRKernel& k);
    void clear();
    // The history the next block reads is zero with all its bits.
    bool historyIsSilent() const;
    // Filters n samples of one channel in place.
    void process(unsigned channel, float* x, unsigned n);
    // process of channels 0 and 1, their outputs then through two biquad cascades (vQRV_vBiquadProcessPair), in
    // step where the kernel allows it and the block has pairFilterMinimum samples or more; false, having done
    // nothing, where not.
    bool processPairThenBiquadPair(float* x0, float* x1, unsigned n, const float* c0, float* d0, const float* c1,
                                   float* d1, unsigned sections);
    // Takes n samples into the history without filtering them, for an owner that computed their output itself.
    void pushHistory(unsigned channel, const float* x, unsigned n);

    QRVFIRKernel kernel;
    unsigned numChannels;
    unsigned maxBlock;
    // Per channel: the last L inputs, then room for a block.
    std::vector<QRVArray<float>> history;
    QRVArray<float> scratch;
    // The effective taps backwards, for the kernel's correlation routine.
    QRVArray<float> reversed;

private:
    void updateReversed();
};
