/*
 * Turns an instruction-set level and an FMA flag into a kernel kind, the kind into a new object,
 * and holds that object in the global vQRV_simd. CreateSIMD serves start-up with the detected
 * values, while vQRV_vSSETestInit swaps the global later for a level the caller names. Both go
 * through QRVSelectKernel and newKernel, so they pick alike for equal input.
 */
#include "vector/vQRV_simd.h"

#include "vector/QRVAVX.h"
#include "vector/QRVAVX2FMA.h"
#include "vector/QRVAVXFMA.h"
#include "vector/QRVAVX512F.h"
#include "vector/QRVCPUDetect.h"
#include "vector/QRVSSE41.h"

#include <stdexcept>

namespace
{
constexpr const char* unsupportedCpuText = "vQRV: CPU does not support SSE3";

QRVSIMD* newKernel(QRVKernelKind kind)
{
    switch (kind)
    {
        case QRVKernelKind::none:
            return nullptr;
        case QRVKernelKind::AVX:
            return new QRVAVX;
        case QRVKernelKind::AVX2FMA:
            return new QRVAVX2FMA;
        case QRVKernelKind::SSE41:
            return new QRVSSE41;
        case QRVKernelKind::AVXFMA:
            return new QRVAVXFMA;
        case QRVKernelKind::AVX512F:
            return new QRVAVX512F;
    }
    return nullptr;
}

std::unique_ptr<QRVSIMD> createForProcessor()
{
    std::unique_ptr<QRVSIMD> simd;
    // If this throws, it does so during static initialisation, where nothing can catch it, so the
    // program terminates.
    CreateSIMD(simd);
    return simd;
}
} // namespace

// Constructed first and destroyed last among the program's static objects: the priority runs it ahead of
// every initialiser without one, in whatever order the linker places the object files, and its exit-time
// destruction is registered first and therefore runs last.
std::unique_ptr<QRVSIMD> vQRV_simd __attribute__((init_priority(101))) = createForProcessor();

QRVKernelKind QRVSelectKernel(int level, bool fma)
{
    // Level 9 without FMA fails this test and drops to the next one, which gives AVX.
    if (level >= 9 && fma)
        return QRVKernelKind::AVX512F;
    if (level >= 8)
        return fma ? QRVKernelKind::AVX2FMA : QRVKernelKind::AVX;
    if (level == 7)
        return fma ? QRVKernelKind::AVXFMA : QRVKernelKind::AVX;
    if (level >= 5)
        return QRVKernelKind::SSE41;
    return QRVKernelKind::none;
}

void CreateSIMD(std::unique_ptr<QRVSIMD>& simd)
{
    const int level = QRVCPUDetect::instrset_detect();
    const QRVKernelKind kind = QRVSelectKernel(level, QRVCPUDetect::hasFMA3());
    // Stored before the throw, so the caller's pointer is null and not an older kernel when the
    // exception leaves.
    simd.reset(newKernel(kind));
    if (kind == QRVKernelKind::none)
        throw std::runtime_error(unsupportedCpuText);
}

QRVSIMD* GetSIMDFor(int level, bool fma) { return newKernel(QRVSelectKernel(level, fma)); }

bool vQRV_vSSETestInit(int level, bool fma)
{
    if (QRVCPUDetect::instrset_detect() < level)
        return false;
    if (fma && !QRVCPUDetect::hasFMA3())
        return false;
    // The old kernel is destroyed before its successor is built, so the global is null in between.
    vQRV_simd.reset();
    vQRV_simd.reset(GetSIMDFor(level, fma));
    return true;
}

bool vQRV_wrapperReset() { return vQRV_vSSETestInit(QRVCPUDetect::instrset_detect(), QRVCPUDetect::hasFMA3()); }

void vQRV_vInit() {}

unsigned vQRV_alignment() { return vQRV_simd->getAlignment(); }
