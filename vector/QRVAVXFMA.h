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
};
