#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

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

// Nearest integer, ties to even (the processor's default rounding).
inline int roundToInt(float x)
{
    return truncateToInt(std::nearbyint(x));
}
}
