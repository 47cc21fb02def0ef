#pragma once

#include "vector/QRVSIMD.h"

// The kernel for processors with AVX and FMA3 but without AVX2: 256-bit vectors, 8 floats or 4 doubles,
// buffers aligned to 32 bytes; the products an operation pairs with an addition are fused into it. The
// definitions live in a unit compiled for AVX and FMA3: only call them once the processor is known to have both.
class QRVAVXFMA : public QRVSIMD
{
public:
    // Out of line: an implicit one would be a shareable inline copy compiled for this instruction set.
    ~QRVAVXFMA() override;
#include "vector/QRVKernelOverrides.inc"

    // Two float cascades of one to eight sections in step, one in each lane of a 128-bit vector, with the fused
    // section that every class with FMA3 runs (this one, QRVAVX2FMA and QRVAVX512F): the values of two
    // vBiquadProcess calls of those classes. Not a slot of the interface: vQRV_vBiquadProcessPair picks it.
    static void biquadProcessPair(float* x0, float* x1, unsigned n, const float* coefficients0, float* delays0,
                                  const float* coefficients1, float* delays1, unsigned numSections);
    // Four float cascades in step, one per lane: x[k] through sections[k] sections (1 to 4, the first two
    // cascades of one count, the last two of one count) of coefficients[k], states in delays[k].
    static void biquadProcessFour(float* const* x, unsigned n, const float* const* coefficients,
                                  float* const* delays, const unsigned* sections);
};
