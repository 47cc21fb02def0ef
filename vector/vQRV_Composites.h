#pragma once

// Vector functions that chain whole-array passes to compute one formula: level conversions, bases and powers,
// modulo and wrapping, folding, normalised oscillator shapes, filter magnitude responses, a window, linear
// rescaling and polar conversions. The output array doubles as the work array; the order of the passes fixes
// the rounding. Nothing allocates, locks or throws.

#include "vector/vQRV_KernelForwards.h"

enum vQRV_vHann_Type
{
    vQRV_vHann_Doubled = 0, // 1 − cos(2πk/n): peak 2, mean 1
    vQRV_vHann_Standard = 1 // 0.5 · (1 − cos(2πk/n)); so is every other value
};

#define ORV_DECLARE_COMPOSITES(T)                                                                                  \
    void vQRV_vAmpToDecibels(const T* x, T* y, unsigned n);                                                         \
    void vQRV_vDecibelsToAmp(const T* x, T* y, unsigned n);                                                         \
    void vQRV_vLog2(const T* x, T* y, unsigned n);                                                                  \
    void vQRV_vExp2(const T* x, T* y, unsigned n);                                                                  \
    void vQRV_vExpConstBase(T base, const T* x, T* y, unsigned n);                                                  \
    void vQRV_vConstantPow(const T* x, T power, T* y, unsigned n);                                                  \
    /* y = m · frac(x / m): the sign of x, a magnitude below |m|. */                                                \
    void vQRV_vConstantMod(const T* x, T m, T* y, unsigned n);                                                      \
    void vQRV_vPhaseWrap(const T* x, T period, T* y, unsigned n);                                                   \
    /* Folds into [0, 1] (positive x) or [−1, 0] (negative x). */                                                   \
    void vQRV_vClipMirror(const T* x, T* y, unsigned n);                                                            \
    /* Wraps into [−1, 1] with period 2. */                                                                         \
    void vQRV_vClipWrapII(const T* x, T* y, unsigned n);                                                            \
    /* Leaves x = x − max(x, t) and out = x + w − 2·max(x, t) (up to rounding), and negates *amount. */             \
    void vQRV_vWrapGreaterThan(T* x, T* threshold, T* amount, T* out, unsigned n);                                  \
    /* y = sin(πx) / (πx), 1 at 0; x ends as πx (1 where it was 0); y must not be x. */                             \
    void vQRV_vSincD(T* x, T* y, unsigned n);                                                                       \
    void vQRV_vSineNorm(const T* x, T* y, unsigned n);                                                              \
    void vQRV_vSquareNorm(T* x, T* y, unsigned n);                                                                  \
    void vQRV_vSquareNormBiased(T* x, T* y, T* bias, unsigned n);                                                   \
    /* 1 / sqrt(1 + (f / cutoff)^(2·order)), or (cutoff / f) for a high-pass. */                                    \
    void vQRV_vButterworthResp(T cutoff, T order, bool highPass, const T* frequency, T* y, unsigned n);             \
    void vQRV_vLinkwitzRileyResp(T cutoff, T order, bool highPass, const T* frequency, T* y, unsigned n);           \
    /* The periodic Hann window of length n. */                                                                     \
    void vQRV_vHann(T* y, unsigned n, vQRV_vHann_Type type);                                                        \
    /* Maps in.low to out.low and in.high to out.high; extrapolates outside. */                                     \
    void vQRV_vScale(const T* x, QRVRange<T> in, T* y, QRVRange<T> out, unsigned n);                                \
    void vQRV_vCartToPolar(const T* x, const T* y, T* magnitude, T* phase, unsigned n);                             \
    /* The outputs must not overlap magnitude. */                                                                   \
    void vQRV_vPolarToCart(const T* magnitude, const T* phase, T* x, T* y, unsigned n);                             \
    void vQRV_vRect(const T* magnitude, const T* phase, T* x, T* y, unsigned n);                                    \
    /* magnitude = e^re, out = e^re · (cos im + i·sin im). */                                                       \
    void vQRV_vExpComplex(const T* re, const T* im, T* magnitude, T* outRe, T* outIm, unsigned n);

ORV_DECLARE_COMPOSITES(float)
ORV_DECLARE_COMPOSITES(double)
#undef ORV_DECLARE_COMPOSITES

void vQRV_vCartToPolarFast(const float* x, const float* y, float* magnitude, float* phase, unsigned n);
void vQRV_vRectFast(const float* magnitude, const float* phase, float* x, float* y, unsigned n);
// A soft clipper of slope 1 at 0 whose output approaches ±limit: y = k · atan(x / k), k = limit · 2/π.
void vQRV_vWaveshapeAtan(const double* x, double limit, double* y, unsigned n);
