#include "vector/vQRV_conv.h"

#include "vector/QRVAVX2FMA.h"
#include "vector/QRVAVX512F.h"
#include "vector/vQRV_simd.h"

#include <typeinfo>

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
