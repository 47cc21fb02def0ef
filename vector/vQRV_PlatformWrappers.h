#pragma once

// Vector functions done by one routine (in a few cases two) of the platform vector layer: reductions and index
// searches, element-wise arithmetic, thresholds, running sums, convolution, table look-ups, split complex
// helpers, fills and ramps. Strides are signed and count elements. Nothing here allocates, locks or throws,
// except vQRV_vInterp for an unknown type.

#include "vector/QRVSIMD.h"
#include "vector/vQRV_KernelForwards.h"

enum vQRV_Index_Location
{
    vQRV_Index_First = 0,
    vQRV_Index_Last = 1 // so is every other value
};

extern const char* const vQRV_vInterpUnsupportedTypeMessage;

#define ORV_DECLARE_PLATFORM_WRAPPERS(T)                                                                           \
    void vQRV_max(const T* x, T* result, unsigned n);                                                               \
    void vQRV_min(const T* x, T* result, unsigned n);                                                               \
    void vQRV_maxMag(const T* x, T* result, unsigned n);                                                            \
    void vQRV_mean(const T* x, T* result, unsigned n);                                                              \
    void vQRV_rms(const T* x, T* result, unsigned n);                                                               \
    void vQRV_sum(const T* x, T* result, unsigned n);                                                               \
    void vQRV_maxIndex(const T* x, T* result, int* index, vQRV_Index_Location where, unsigned n);                   \
    void vQRV_maxMagIndex(const T* x, T* result, int* index, vQRV_Index_Location where, unsigned n);                \
    void vQRV_minIndex(const T* x, T* result, int* index, unsigned n);                                              \
    void vQRV_vAdd(const T* a, int strideA, const T* b, int strideB, T* y, int strideY, unsigned n);                \
    void vQRV_vDiv(const T* a, const T* b, T* y, unsigned n);                                                       \
    void vQRV_vsDiv(const T* x, T s, T* y, unsigned n);                                                             \
    void vQRV_vAddsMul(const T* a, const T* b, T s, T* y, unsigned n);                                              \
    void vQRV_vsMulsAdd(const T* x, T s, T t, T* y, unsigned n);                                                    \
    void vQRV_vOneMinus(const T* x, T* y, unsigned n);                                                              \
    void vQRV_vMulOneMinus(const T* a, const T* b, T* y, unsigned n);                                               \
    void vQRV_vNeg(const T* x, T* y, unsigned n);                                                                   \
    void vQRV_vAbs(const T* x, T* y, unsigned n);                                                                   \
    void vQRV_vMax(const T* a, const T* b, T* y, unsigned n);                                                       \
    void vQRV_vMin(const T* a, const T* b, T* y, unsigned n);                                                       \
    void vQRV_vMaxMag(const T* a, const T* b, T* y, unsigned n);                                                    \
    void vQRV_vDist(const T* a, const T* b, T* y, unsigned n);                                                      \
    /* y = b + mix · (a − b): mix 1 gives a, mix 0 gives b. */                                                      \
    void vQRV_vsCrossfade(const T* a, const T* b, T mix, T* y, unsigned n);                                         \
    void vQRV_vsMax(const T* x, T s, T* y, unsigned n);                                                             \
    void vQRV_vThreshold(const T* x, T threshold, T* y, unsigned n, bool zeroBelow);                                \
    void vQRV_vClip(const T* x, T* y, unsigned n);                                                                  \
    void vQRV_vClip(const T* x, T low, T high, T* y, unsigned n);                                                   \
    /* y[0] = 0, y[k] = y[k−1] + s · x[k]. */                                                                       \
    void vQRV_vRunningSum(const T* x, T s, T* y, unsigned n);                                                       \
    /* Inclusive running sum in place. */                                                                           \
    void vQRV_vrsumMod(T* x, unsigned n);                                                                           \
    /* x holds n + window − 1 elements. */                                                                          \
    void vQRV_vSlideWinSum(const T* x, T* y, unsigned n, unsigned window);                                          \
    /* A negative filter stride with filter at its last tap convolves, a positive one correlates. */                \
    void vQRV_vConv(const T* x, int xStride, const T* filter, int filterStride, T* y, int yStride, unsigned n,      \
                    unsigned filterLength);                                                                         \
    void vQRV_vReverse(T* x, unsigned n);                                                                           \
    void vQRV_vIndex(const T* table, const T* position, T* y, unsigned n);                                          \
    /* type 0 linear, 1 quadratic; any other type throws std::runtime_error before writing anything. */             \
    void vQRV_vInterp(const T* table, const T* positions, T* y, unsigned n, int type);                              \
    void vQRV_vRealToComplex(const T* re, const T* im, QRVComplex<T>* z, unsigned n);                               \
    void vQRV_zvAbs(const T* re, const T* im, T* y, unsigned n);                                                    \
    void vQRV_vClr(T* y, int stride, unsigned n);                                                                   \
    void vQRV_vRamp(T start, T step, T* y, unsigned n);                                                             \
    /* n = 1 writes range.low. */                                                                                   \
    void vQRV_vLinSpace(T* y, QRVRange<T> range, unsigned n);

ORV_DECLARE_PLATFORM_WRAPPERS(float)
ORV_DECLARE_PLATFORM_WRAPPERS(double)
#undef ORV_DECLARE_PLATFORM_WRAPPERS

void vQRV_vAdd(const int* a, const int* b, int* y, unsigned n);
void vQRV_vFill(int* y, int value, unsigned n);

// The float twins of kernel forwards (the double forms are in vQRV_KernelForwards.h).
void vQRV_vThreshSignedConst(const float* x, float t, float v, float* y, unsigned n);
// Clamped linear look-up at index scale · x + offset.
void vQRV_vTabi(const float* x, float scale, float offset, const float* table, unsigned tableLength, float* y,
                unsigned n);
void vQRV_vTabi(const float* x, QRVRange<float> in, QRVRange<float> out, const float* table, unsigned tableLength,
                float* y, unsigned n);
void vQRV_zvMul(const QRVSplitComplex<float>* a, const QRVSplitComplex<float>* b, const QRVSplitComplex<float>* y,
                unsigned n);
void vQRV_zvMul(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* yRe, float* yIm,
                unsigned n);
