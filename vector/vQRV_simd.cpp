#include "vector/vQRV_simd.h"

#include "vector/QRVAVX.h"
#include "vector/QRVAVX512F.h"
#include "vector/QRVCPUDetect.h"

#include <stdexcept>

namespace
{
constexpr const char* unsupportedCpuText = "vQRV: CPU does not support SSE3";
// Only while some kernel classes are not built: a processor without AVX has no kernel to run.
constexpr const char* noKernelText = "vQRV: no kernel built for this CPU";

QRVSIMD* newKernel(QRVKernelKind kind)
{
    switch (kind)
    {
        case QRVKernelKind::none:
            return nullptr;
        case QRVKernelKind::AVX:
            return new QRVAVX;
        case QRVKernelKind::AVX512F:
            return new QRVAVX512F;
        case QRVKernelKind::SSE41:
        case QRVKernelKind::AVXFMA:
        case QRVKernelKind::AVX2FMA:
            break;
    }
    // The class of this kind is not built yet: the reference kernel stands in where the processor runs it.
    return QRVCPUDetect::instrset_detect() >= 7 ? new QRVAVX : nullptr;
}

std::unique_ptr<QRVSIMD> createForProcessor()
{
    std::unique_ptr<QRVSIMD> simd;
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
    simd.reset(newKernel(kind));
    if (kind == QRVKernelKind::none)
        throw std::runtime_error(unsupportedCpuText);
    if (simd == nullptr)
        throw std::runtime_error(noKernelText);
}

QRVSIMD* GetSIMDFor(int level, bool fma) { return newKernel(QRVSelectKernel(level, fma)); }

bool vQRV_vSSETestInit(int level, bool fma)
{
    if (QRVCPUDetect::instrset_detect() < level)
        return false;
    if (fma && !QRVCPUDetect::hasFMA3())
        return false;
    vQRV_simd.reset();
    vQRV_simd.reset(GetSIMDFor(level, fma));
    return true;
}

bool vQRV_wrapperReset() { return vQRV_vSSETestInit(QRVCPUDetect::instrset_detect(), QRVCPUDetect::hasFMA3()); }

void vQRV_vInit() {}

unsigned vQRV_alignment() { return vQRV_simd->getAlignment(); }
