#include "seriesExp.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float epsilon = 1.1920929e-7f;
constexpr float e = 2.7182817f;

// The series for x in [0, 10]. Above 10 the terms (x^n and n!) overflow before they stop adding anything,
// and NaN never meets the stopping test: both would loop for ever.
float series(float x)
{
    float s = 1.0f + x;
    if (std::fabs(1.0f - s) <= epsilon)
        return 1.0f;
    float term = x;
    float n = 2.0f;
    float factorial = 1.0f;
    for (;;)
    {
        factorial = factorial * n;
        const float next = term * x / factorial + s;
        if (std::fabs(s - next) <= epsilon)
            return s;
        s = next;
        term = term * x;
        n = n + 1.0f;
    }
}
} // namespace

float seriesExp(float x)
{
    if (std::isnan(x))
        return x;
    // One step of recursion per unit below zero: the bound keeps the stack small, and e^-104 is below the
    // smallest float anyway.
    if (x < -104.0f)
        return 0.0f;
    if (x > 88.7f)
        return std::numeric_limits<float>::infinity();
    if (x < 0.0f)
        return seriesExp(x + 1.0f) / e;
    if (x > 10.0f)
    {
        const float half = seriesExp(x / 2.0f);
        return half * half;
    }
    return series(x);
}
