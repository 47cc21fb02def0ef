#pragma once

// Elementary functions over arrays (about one unit in the last place), y[k] = f(x[k]), and the vQRV_vCopy
// overloads that convert between element types or copy with strides. Outputs may be the very same arrays as
// inputs. Nothing allocates, locks or throws.

enum vQRV_RoundingMode : int
{
    vQRV_Truncate = 0, // toward zero
    vQRV_Round = 1     // to the nearest integer, halves to even; so is every other value
};

#define ORV_DECLARE_MATH_FUNCTIONS(T)                                                                              \
    void vQRV_vSqrt(const T* x, T* y, unsigned n);                                                                  \
    void vQRV_vInvSqrt(const T* x, T* y, unsigned n);                                                               \
    void vQRV_vExp(const T* x, T* y, unsigned n);                                                                   \
    void vQRV_vLog(const T* x, T* y, unsigned n);                                                                   \
    void vQRV_vSin(const T* x, T* y, unsigned n);                                                                   \
    void vQRV_vCos(const T* x, T* y, unsigned n);                                                                   \
    void vQRV_vAtan(const T* x, T* y, unsigned n);                                                                  \
    void vQRV_vFloor(const T* x, T* y, unsigned n);                                                                 \
    void vQRV_vRound(const T* x, T* y, unsigned n);                                                                 \
    void vQRV_vSinCos(const T* x, T* sine, T* cosine, unsigned n);                                                  \
    /* y = atan2(a, b): the angle of the point (b, a). */                                                           \
    void vQRV_vAtan2(const T* a, const T* b, T* y, unsigned n);                                                     \
    /* y = a to the power b. */                                                                                     \
    void vQRV_vPow(const T* a, const T* b, T* y, unsigned n);                                                       \
    /* y = |a| with the sign of b. */                                                                               \
    void vQRV_vCopySign(const T* a, const T* b, T* y, unsigned n);                                                  \
    /* x − truncate(x), with the sign of x. */                                                                      \
    void vQRV_vFrac(const T* x, T* y, unsigned n);                                                                  \
    void vQRV_vClipWrapI(const T* x, T* y, unsigned n);

ORV_DECLARE_MATH_FUNCTIONS(float)
ORV_DECLARE_MATH_FUNCTIONS(double)
#undef ORV_DECLARE_MATH_FUNCTIONS

// y[k] = std::log(x[k]) and y[k] = std::exp(x[k]) exactly as the C library's float functions give them, every
// value, special cases included: faster than a loop of calls where the running kernel reproduces the library
// (as checked against it when the program starts), else that very loop.
void vQRV_vLogAsLibm(const float* x, float* y, unsigned n);
void vQRV_vExpAsLibm(const float* x, float* y, unsigned n);
// Whether the two above run the kernel's reproduction (for tests and benchmarks).
bool vQRV_libmFormsInUse();

// The integer all-pass step by a divisor of 2 (or -2 with negative): y = wrap(q + xd) for q = wrap(x - yd) / 2
// truncated towards zero (negated). y may be x; nothing else may overlap.
void vQRV_vAllpassHalving(const int* x, const int* yd, const int* xd, int* y, bool negative, unsigned n);

// Conversions. Integer results out of the target's range saturate; 16-bit values are integers, never scaled.
void vQRV_vCopy(const int* x, float* y, unsigned n);
void vQRV_vCopy(const int* x, double* y, unsigned n);
void vQRV_vCopy(const int* x, int strideX, float* y, int strideY, unsigned n);
void vQRV_vCopy(const int* x, int strideX, double* y, int strideY, unsigned n);
void vQRV_vCopy(const float* x, int* y, unsigned n, vQRV_RoundingMode mode);
void vQRV_vCopy(const double* x, int* y, unsigned n, vQRV_RoundingMode mode);
void vQRV_vCopy(const float* x, short* y, unsigned n, vQRV_RoundingMode mode);
void vQRV_vCopy(const double* x, short* y, unsigned n, vQRV_RoundingMode mode);
// Truncates toward zero.
void vQRV_vCopy(const float* x, int strideX, int* y, int strideY, unsigned n);
void vQRV_vCopy(const double* x, int strideX, int* y, int strideY, unsigned n);
void vQRV_vCopy(const double* x, float* y, unsigned n);
void vQRV_vCopy(const float* x, double* y, unsigned n);
void vQRV_vCopy(const short* x, float* y, unsigned n);
void vQRV_vCopy(const short* x, double* y, unsigned n);
// y[k·strideY] = x[k·strideX]; the arrays must not overlap.
void vQRV_vCopy(const float* x, unsigned strideX, float* y, unsigned strideY, unsigned n);
void vQRV_vCopy(const double* x, unsigned strideX, double* y, unsigned strideY, unsigned n);
