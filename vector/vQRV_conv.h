#pragma once

// The kernel's vConv on float with unit strides and a forward filter: y[i] = the sum over j < filterLength of
// x[i + j] x filter[j], to the bit the running kernel's values. Where the kernel sums one output at a time
// across its lanes, the classes that can compute several outputs side by side in the same order do so; any
// other kernel gets the call as it is.
void vQRV_vConvForward(const float* x, const float* filter, float* y, unsigned n, unsigned filterLength);

// Whether vQRV_vConvForwardPairThenBiquadPair can run for cascades of this many sections on the running kernel.
bool vQRV_convForwardPairThenBiquadPairRuns(unsigned sections);
// vQRV_vConvForward of x0 into y0 and of x1 into y1, then vQRV_vBiquadProcessPair over y0 and y1 (6 coefficients
// and 2 states per section, one section count): the same values, the cascades filtering beside the convolution
// (each waits on its own last results, the convolution on the multiply-adds). Only where
// vQRV_convForwardPairThenBiquadPairRuns(sections).
void vQRV_vConvForwardPairThenBiquadPair(const float* x0, const float* x1, const float* filter, float* y0, float* y1,
                                         unsigned n, unsigned filterLength, const float* c0, float* d0,
                                         const float* c1, float* d1, unsigned sections);
