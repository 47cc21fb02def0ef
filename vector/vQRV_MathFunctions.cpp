#include "vector/vQRV_MathFunctions.h"

#include "orv/vecmath/Conversions.h"
#include "orv/vecmath/MathFunctions.h"
#include "orv/vecmath/VectorOps.h"
#include "vector/QRVAVX2FMA.h"
#include "vector/QRVAVX512F.h"
#include "vector/QRVCPUDetect.h"
#include "vector/vQRV_simd.h"

#include <math.h>

#include <bit>
#include <cstdint>
#include <typeinfo>

namespace vm = orv::vecmath;

#define ORV_DEFINE_MATH_FUNCTIONS(T)                                                                               \
    void vQRV_vSqrt(const T* x, T* y, unsigned n) { vm::sqrt(x, y, n); }                                            \
    void vQRV_vInvSqrt(const T* x, T* y, unsigned n) { vm::reciprocalSqrt(x, y, n); }                               \
    void vQRV_vExp(const T* x, T* y, unsigned n) { vm::exp(x, y, n); }                                              \
    void vQRV_vLog(const T* x, T* y, unsigned n) { vm::log(x, y, n); }                                              \
    void vQRV_vSin(const T* x, T* y, unsigned n) { vm::sin(x, y, n); }                                              \
    void vQRV_vCos(const T* x, T* y, unsigned n) { vm::cos(x, y, n); }                                              \
    void vQRV_vAtan(const T* x, T* y, unsigned n) { vm::atan(x, y, n); }                                            \
    void vQRV_vFloor(const T* x, T* y, unsigned n) { vm::floor(x, y, n); }                                          \
    void vQRV_vRound(const T* x, T* y, unsigned n) { vm::roundToNearest(x, y, n); }                                 \
    void vQRV_vSinCos(const T* x, T* sine, T* cosine, unsigned n) { vm::sinCos(x, sine, cosine, n); }               \
    void vQRV_vAtan2(const T* a, const T* b, T* y, unsigned n) { vm::atan2(a, b, y, n); }                           \
    void vQRV_vPow(const T* a, const T* b, T* y, unsigned n) { vm::pow(a, b, y, n); }                               \
    void vQRV_vCopySign(const T* a, const T* b, T* y, unsigned n) { vm::copySign(a, b, y, n); }                     \
    void vQRV_vFrac(const T* x, T* y, unsigned n) { vm::fraction(x, y, n); }                                        \
    void vQRV_vClipWrapI(const T* x, T* y, unsigned n) { vm::fraction(x, y, n); }

ORV_DEFINE_MATH_FUNCTIONS(float)
ORV_DEFINE_MATH_FUNCTIONS(double)
#undef ORV_DEFINE_MATH_FUNCTIONS

void vQRV_vCopy(const int* x, float* y, unsigned n) { vm::convert(x, y, n); }
void vQRV_vCopy(const int* x, double* y, unsigned n) { vm::convert(x, y, n); }
void vQRV_vCopy(const int* x, int strideX, float* y, int strideY, unsigned n)
{
    vm::convert(x, strideX, y, strideY, n);
}
void vQRV_vCopy(const int* x, int strideX, double* y, int strideY, unsigned n)
{
    vm::convert(x, strideX, y, strideY, n);
}

void vQRV_vCopy(const float* x, int* y, unsigned n, vQRV_RoundingMode mode)
{
    if (mode == vQRV_Truncate)
        vm::truncateToInt32(x, y, n);
    else
        vm::roundToInt32(x, y, n);
}

void vQRV_vCopy(const double* x, int* y, unsigned n, vQRV_RoundingMode mode)
{
    if (mode == vQRV_Truncate)
        vm::truncateToInt32(x, y, n);
    else
        vm::roundToInt32(x, y, n);
}

void vQRV_vCopy(const float* x, short* y, unsigned n, vQRV_RoundingMode mode)
{
    if (mode == vQRV_Truncate)
        vm::truncateToInt16(x, y, n);
    else
        vm::roundToInt16(x, y, n);
}

void vQRV_vCopy(const double* x, short* y, unsigned n, vQRV_RoundingMode mode)
{
    if (mode == vQRV_Truncate)
        vm::truncateToInt16(x, y, n);
    else
        vm::roundToInt16(x, y, n);
}

void vQRV_vCopy(const float* x, int strideX, int* y, int strideY, unsigned n)
{
    vm::truncateToInt32(x, strideX, y, strideY, n);
}
void vQRV_vCopy(const double* x, int strideX, int* y, int strideY, unsigned n)
{
    vm::truncateToInt32(x, strideX, y, strideY, n);
}

void vQRV_vCopy(const double* x, float* y, unsigned n) { vm::convert(x, y, n); }
void vQRV_vCopy(const float* x, double* y, unsigned n) { vm::convert(x, y, n); }
void vQRV_vCopy(const short* x, float* y, unsigned n) { vm::convert(x, y, n); }
void vQRV_vCopy(const short* x, double* y, unsigned n) { vm::convert(x, y, n); }

// The strides are unsigned here; they pass on as the positive element steps they are.
void vQRV_vCopy(const float* x, unsigned strideX, float* y, unsigned strideY, unsigned n)
{
    vm::copyStrided(x, std::ptrdiff_t(strideX), y, std::ptrdiff_t(strideY), n);
}
void vQRV_vCopy(const double* x, unsigned strideX, double* y, unsigned strideY, unsigned n)
{
    vm::copyStrided(x, std::ptrdiff_t(strideX), y, std::ptrdiff_t(strideY), n);
}

namespace
{
// Whether the running kernel has what the reproduction needs (AVX2 and FMA3) and the C library in this process
// computes as it does: a different library, or a processor whose library takes its unfused forms, would give
// other last bits, and then the library is called for every value.
bool libmFormsAgree()
{
    if (vQRV_simd == nullptr)
        return false;
    const std::type_info& kind = typeid(*vQRV_simd);
    if (kind != typeid(QRVAVX2FMA) && kind != typeid(QRVAVX512F))
        return false;
    constexpr unsigned count = 4096;
    static float x[count], y[count];
    // log over every binade of the positive normal floats and around 1; exp over both signs up to the edge of its
    // own range and densely where a signal's levels lie.
    for (unsigned k = 0; k < count; ++k)
        x[k] = k < count / 2 ? std::bit_cast<float>(0x00800000u + k * 0xfdfe3u)
                             : 1.0f + static_cast<float>(static_cast<int>(k) - 3 * static_cast<int>(count) / 4) * 1.0e-4f;
    const bool wide = kind == typeid(QRVAVX512F);
    (wide ? QRVAVX512F::libmLog : QRVAVX2FMA::libmLog)(x, y, count);
    for (unsigned k = 0; k < count; ++k)
        if (std::bit_cast<std::uint32_t>(y[k]) != std::bit_cast<std::uint32_t>(logf(x[k])))
            return false;
    for (unsigned k = 0; k < count; ++k)
        x[k] = k < count / 2 ? std::bit_cast<float>((k % 2 != 0 ? 0x80000000u : 0u) + 0x30000000u + k * 0x29ff3u)
                             : static_cast<float>(static_cast<int>(k) - 3 * static_cast<int>(count) / 4) * 4.0e-3f;
    (wide ? QRVAVX512F::libmExp : QRVAVX2FMA::libmExp)(x, y, count);
    for (unsigned k = 0; k < count; ++k)
        if (std::bit_cast<std::uint32_t>(y[k]) != std::bit_cast<std::uint32_t>(expf(x[k])))
            return false;
    return true;
}

// Decided once while the program loads, after the kernel is chosen; until then (zero) the library is called.
const bool libmForms = libmFormsAgree();
// The AVX-512 kernel's forms take eight values at a time (checked above in its place).
const bool libmWide = libmForms && typeid(*vQRV_simd) == typeid(QRVAVX512F);
} // namespace

bool vQRV_libmFormsInUse()
{
    return libmForms;
}

void vQRV_vLogAsLibm(const float* x, float* y, unsigned n)
{
    if (libmWide)
        QRVAVX512F::libmLog(x, y, n);
    else if (libmForms)
        QRVAVX2FMA::libmLog(x, y, n);
    else
        for (unsigned k = 0; k < n; ++k)
            y[k] = logf(x[k]);
}

void vQRV_vExpAsLibm(const float* x, float* y, unsigned n)
{
    if (libmWide)
        QRVAVX512F::libmExp(x, y, n);
    else if (libmForms)
        QRVAVX2FMA::libmExp(x, y, n);
    else
        for (unsigned k = 0; k < n; ++k)
            y[k] = expf(x[k]);
}

namespace
{
// Integer results are the same on every kernel: the processor's instruction sets decide alone, once (a type
// comparison per call compares the classes' names whenever they differ).
const bool avx2Integers = QRVCPUDetect::instrset_detect() >= 8 && QRVCPUDetect::hasFMA3();
} // namespace

void vQRV_vAllpassHalving(const int* x, const int* yd, const int* xd, int* y, bool negative, unsigned n)
{
    if (avx2Integers)
    {
        QRVAVX2FMA::allpassHalving(x, yd, xd, y, negative, n);
        return;
    }
    for (unsigned k = 0; k < n; ++k)
    {
        const auto v = static_cast<int>(static_cast<std::uint32_t>(x[k]) - static_cast<std::uint32_t>(yd[k]));
        const int q = negative ? -(v / 2) : v / 2;
        y[k] = static_cast<int>(static_cast<std::uint32_t>(q) + static_cast<std::uint32_t>(xd[k]));
    }
}
