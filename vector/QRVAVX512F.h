#pragma once

#include "vector/QRVSIMD.h"

// The kernel for processors with AVX-512 Foundation and FMA3: 16 floats or 8 doubles per 512-bit vector,
// buffers aligned to 64 bytes. Many operations stay on 256-bit vectors where that fixes their results; those
// use the AVX encoding only, so nothing here needs any AVX-512 subset beyond Foundation. The definitions live
// in a unit compiled for AVX-512F: only call them once the processor is known to have it.
class QRVAVX512F : public QRVSIMD
{
public:
    // Out of line: an implicit one would be a shareable inline copy compiled for AVX-512F.
    ~QRVAVX512F() override;
#include "vector/QRVKernelOverrides.inc"

    // vConv on float with unit strides and a forward filter, the values of this class's vConv to the bit: the same
    // fused chain per lane of taps and the same pairwise lane sum per output, computed for sixteen (or eight) outputs side by
    // side (one output per lane) instead of one output at a time. Not a slot of the interface: vQRV_vConvForward
    // picks it.
    static void convForward(const float* x, const float* filter, float* y, unsigned n, unsigned filterLength);
    // convForward of x0 into y0 and of x1 into y1, each output then through a cascade of 1 to 4 sections (c0 and
    // d0 on y0, c1 and d1 on y1, one section count) with the fused section QRVAVXFMA::biquadProcessPair runs:
    // the values of the two convolutions and that pair, with the cascades filtering beside the convolution.
    // QRVAVX2FMA::libmLog and libmExp eight at a time, the same steps on the same table entries (held in
    // registers instead of gathered), handing a group of eight to the library where those hand a group of four.
    static void libmLog(const float* x, float* y, unsigned n);
    static void libmExp(const float* x, float* y, unsigned n);
    static void convForwardPairThenBiquad(const float* x0, const float* x1, const float* filter, float* y0,
                                          float* y1, unsigned n, unsigned filterLength, const float* c0, float* d0,
                                          const float* c1, float* d1, unsigned sections);
};
