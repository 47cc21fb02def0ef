#pragma once

#include "vector/QRVSIMD.h"

#include <memory>

// The process-wide kernel object. It is created before any other static object of the program and destroyed
// after all of them, so static objects may use the vector library in their constructors and destructors.
extern std::unique_ptr<QRVSIMD> vQRV_simd;

enum class QRVKernelKind
{
    none,
    SSE41,
    AVX,
    AVXFMA,
    AVX2FMA,
    AVX512F
};

// The kernel class for an instruction-set level (see QRVCPUDetect) and the presence of FMA3.
QRVKernelKind QRVSelectKernel(int level, bool fma);

// Stores a new kernel for the running processor; below SSE4.1 stores null and throws std::runtime_error.
void CreateSIMD(std::unique_ptr<QRVSIMD>& simd);

// A new kernel object for a level and flag, owned by the caller; null below level 5.
QRVSIMD* GetSIMDFor(int level, bool fma);

// Installs the kernel for a level and flag the processor supports (false, and no change, otherwise). Not
// thread-safe: no other thread may use the library meanwhile.
bool vQRV_vSSETestInit(int level, bool fma);
// Reinstalls the kernel chosen for the running processor.
bool vQRV_wrapperReset();
void vQRV_vInit();
// The alignment in bytes of every buffer handed to the kernel.
unsigned vQRV_alignment();
