#pragma once

#include "vector/QRVSIMD.h"

// The kernel for processors with AVX2 and FMA3: 256-bit vectors, 8 floats or 4 doubles, buffers aligned to 32
// bytes. Multiply-adds, reductions, filters, table lookups and complex products fuse exactly where their forms
// say so, so their last bits differ from the reference kernel's. The definitions live in a unit compiled for
// AVX2 and FMA: only call them once the processor is known to have both.
class QRVAVX2FMA : public QRVSIMD
{
public:
    // Out of line: an implicit one would be a shareable inline copy compiled for AVX2.
    ~QRVAVX2FMA() override;
#include "vector/QRVKernelOverrides.inc"

    // vConv on float with unit strides and a forward filter, the values of this class's vConv to the bit: the same
    // fused chain per lane of taps and the same pairwise lane sum per output, computed for eight outputs side by
    // side (one output per lane) instead of one output at a time. Not a slot of the interface: vQRV_vConvForward
    // picks it.
    static void convForward(const float* x, const float* filter, float* y, unsigned n, unsigned filterLength);
};
