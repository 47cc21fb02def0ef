/*
 * Plain element-by-element float loops that give the vector kernel a baseline. They sit in
 * whatever namespace ORV_LOOPS_NS names at build time, so one source can yield several separately
 * compiled sets. An n of 0 leaves the output untouched.
 */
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

// A mix of 1 gives a, 0 gives b. With a = 0.5, b = -0.25 and mix = 0.5: (-0.25 + 0.25) + 0.125 =
// 0.125.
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
// Filters x in place, each section feeding the next. Coefficients lie six floats apart per
// section, and s keeps two floats per section between calls.
void biquad(float* x, unsigned n, const float* c, float* s, unsigned sections)
{
    for (unsigned k = 0; k < n; ++k)
    {
        float u = x[k];
        for (unsigned j = 0; j < sections; ++j)
        {
            const float* q = c + 6 * j;
            float* d = s + 2 * j;
            const float y = u * q[0] + d[0];
            // Needs the old d[1], so it must run before the next line overwrites it.
            d[0] = (u * q[1] + d[1]) - y * q[4];
            d[1] = q[2] * u - y * q[5];
            u = y;
        }
        x[k] = u;
    }
}

// Adds the complex products a*c to y1 and b*c to y2, so both outputs must hold values beforehand.
void zvMulAdd2(const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* cRe,
               const float* cIm, float* y1Re, float* y1Im, float* y2Re, float* y2Im, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
    {
        y1Re[k] = (aRe[k] * cRe[k] + y1Re[k]) - aIm[k] * cIm[k];
        y1Im[k] = (aRe[k] * cIm[k] + aIm[k] * cRe[k]) + y1Im[k];
        y2Re[k] = (bRe[k] * cRe[k] + y2Re[k]) - bIm[k] * cIm[k];
        y2Im[k] = (bRe[k] * cIm[k] + bIm[k] * cRe[k]) + y2Im[k];
    }
}
} // namespace ORV_LOOPS_NS
