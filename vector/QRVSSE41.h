#pragma once

#include "vector/QRVSIMD.h"

// The kernel for processors with SSE4.1 but without AVX: 128-bit vectors, 4 floats or 2 doubles, buffers
// aligned to 16 bytes; every product is rounded before it is added. The definitions live in a unit compiled
// for SSE4.1 in the legacy encoding.
class QRVSSE41 : public QRVSIMD
{
public:
    // Out of line: an implicit one would be a shareable inline copy compiled for this instruction set.
    ~QRVSSE41() override;
#include "vector/QRVKernelOverrides.inc"
};
