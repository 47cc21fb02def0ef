#include "vector/vQRV_MathFunctions.h"

#include "orv/vecmath/Conversions.h"
#include "orv/vecmath/MathFunctions.h"
#include "orv/vecmath/VectorOps.h"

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
