#include "Loops.h"

namespace ORV_LOOPS_NS
{
void vsMul(const float* x, float s, float* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = x[k] * s;
}

void vAdd(const float* a, const float* b, float* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = a[k] + b[k];
}

void vMul(const float* a, const float* b, float* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = a[k] * b[k];
}

void vMulAdd(const float* a, const float* b, const float* c, float* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = a[k] * b[k] + c[k];
}

void vCrossfade(const float* a, const float* b, const float* mix, float* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = (b[k] + mix[k] * a[k]) - mix[k] * b[k];
}

void vFill(float* y, float v, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = v;
}
} // namespace ORV_LOOPS_NS
