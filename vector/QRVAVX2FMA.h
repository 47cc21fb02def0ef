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

    // logf and expf as the C library computes them on a processor with FMA3 (the table-driven forms of GNU libc
    // 2.28 and later), four values at a time and the same to the bit: the same table entries and the same fused
    // steps in double, rounded to float once. A group of four with a value the library takes a path of its own
    // for (log: 1, zero, negatives, subnormals, infinities and NaN; exp: magnitudes from 2^11 and NaN) is handed
    // to the library. Not slots of the interface: vQRV_vLogAsLibm and vQRV_vExpAsLibm pick them once they have
    // seen the library agree.
    static void libmLog(const float* x, float* y, unsigned n);
    static void libmExp(const float* x, float* y, unsigned n);

    // y = q + xd with q = (x - yd) / 2 truncated towards zero, negated for a negative sign, the sums wrapping in
    // two's complement: an integer all-pass step eight at a time. y may be x; nothing else overlaps.
    static void allpassHalving(const int* x, const int* yd, const int* xd, int* y, bool negative, unsigned n);
};
