#pragma once

#include "vector/QRVSIMD.h"

// The reference kernel: 256-bit AVX, 8 floats or 4 doubles per vector, buffers aligned to 32 bytes, no fused
// multiply-add. Its results are the ones the other kernels are measured against. The definitions live in a
// unit compiled with AVX enabled: only call them once the processor is known to have AVX.
class QRVAVX : public QRVSIMD
{
public:
    // Out of line: an implicit one would be a shareable inline copy compiled for AVX.
    ~QRVAVX() override;
#include "vector/QRVKernelOverrides.inc"
};
