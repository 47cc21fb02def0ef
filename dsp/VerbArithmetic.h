#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The reverb's integer arithmetic. The loop runs at a gain of exactly 1 at the top of the decay range, so nothing
// stops a value from growing past 32 bits: sums wrap in two's complement as the hardware does, and a float that
// does not fit converts to INT_MIN as the processor's truncating conversion gives it.
namespace verb
{
inline int wrapAdd(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline int wrapSub(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

inline int wrapNeg(int a)
{
    return static_cast<int>(0u - static_cast<std::uint32_t>(a));
}

// Truncates towards zero; INT_MIN / -1 is the one quotient that does not fit and wraps to itself.
inline int wrapDiv(int a, int b)
{
    if (b == -1)
        return wrapNeg(a);
    return a / b;
}

inline int truncateToInt(float x)
{
    if (x >= -2147483648.0f && x < 2147483648.0f)
        return static_cast<int>(x);
    return std::numeric_limits<int>::min();
}

// Every algorithm divides by 2 or -2; a division by a known 2 compiles to shifts instead of a divide
// instruction, which otherwise dominates the all-pass stages.
inline int allpassDivide(int a, int g)
{
    if (g == 2)
        return a / 2;
    if (g == -2)
        return -(a / 2);
    return wrapDiv(a, g);
}

// One Schroeder all-pass output from the input, the delayed output, the divisor and the delayed input.
inline int allpassStep(int x, int yd, int g, int xd)
{
    return wrapAdd(allpassDivide(wrapSub(x, yd), g), xd);
}

inline float allpassStep(float x, float yd, float g, float xd)
{
    return (x - yd) / g + xd;
}

// Nearest integer, ties to even (the processor's default rounding). The rounding conversion instruction gives
// exactly that, and INT_MIN for what does not fit, without a call to the library's nearbyint.
inline int roundToInt(float x)
{
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return truncateToInt(std::nearbyint(x));
#endif
}
}
