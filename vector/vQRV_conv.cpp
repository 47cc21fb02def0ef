/*
 * Chooses by the running kernel's exact type how a forward convolution is done, and joins two
 * convolutions with a pair of biquad cascades on the AVX-512 kernel.
 */
#include "vector/vQRV_conv.h"

#include "vector/QRVAVX2FMA.h"
#include "vector/QRVAVX512F.h"
#include "vector/vQRV_simd.h"

#include <typeinfo>

// The filter is read forwards with stride 1 and not reversed, so the general path correlates.
void vQRV_vConvForward(const float* x, const float* filter, float* y, unsigned n, unsigned filterLength)
{
    const QRVSIMD& kernel = *vQRV_simd;
    const std::type_info& kind = typeid(kernel);
    if (kind == typeid(QRVAVX512F))
        QRVAVX512F::convForward(x, filter, y, n, filterLength);
    else if (kind == typeid(QRVAVX2FMA))
        QRVAVX2FMA::convForward(x, filter, y, n, filterLength);
    else
        kernel.vConv(x, 1, filter, 1, y, 1, n, filterLength);
}

bool vQRV_convForwardPairThenBiquadPairRuns(unsigned sections)
{
    // The AVX-512 kernel's convolution and the fused section that vQRV_vBiquadProcessPair runs on it.
    return vQRV_simd != nullptr && typeid(*vQRV_simd) == typeid(QRVAVX512F) && sections >= 1 && sections <= 4;
}

// Neither the kernel nor the section count is tested here, so call it only after
// vQRV_convForwardPairThenBiquadPairRuns has returned true for the same count.
void vQRV_vConvForwardPairThenBiquadPair(const float* x0, const float* x1, const float* filter, float* y0, float* y1,
                                         unsigned n, unsigned filterLength, const float* c0, float* d0,
                                         const float* c1, float* d1, unsigned sections)
{
    if (n != 0)
        QRVAVX512F::convForwardPairThenBiquad(x0, x1, filter, y0, y1, n, filterLength, c0, d0, c1, d1, sections);
}
