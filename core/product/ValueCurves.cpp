#include "ValueCurves.h"

#include "QRVParameterDescriptor.h"

#include <cmath>
#include <cstdint>

// Every constant and every step is single precision, with the C library's single-precision functions: stored
// states and automation written by earlier builds must map to the very same real values, to the bit. The
// build keeps the compiler from fusing the multiply-adds below.

float valueToNormalised (unsigned index, float x) noexcept
{
    switch (index)
    {
        case 0: case 9: case 12: case 26: case 29: case 30:
            return x;
        case 1:
            return powf ((x + -0.5f) / 24.5f, 0.40903395f);
        case 2:
            return powf (x / 500.0f, 0.43067655f);
        case 3: case 14:
            return x / 6.0f;
        case 4: case 6: case 15:
            return x / 3.0f;
        case 5: case 20:
            return (x + 100.0f) / 200.0f;
        case 7: case 8:
            // 2.9957323 is ln 20; 0.156325 the reciprocal of ln 600
            return (logf (x) - 2.9957323f) * 0.156325f;
        case 10: case 11: case 16: case 19: case 25:
            return x / 100.0f;
        case 13:
            return logf ((x + 4.4419765f) / 5.4419765f) / 5.9089785f;
        case 17: case 18:
            // amplitude (10^(x/20)) relative to +12 dB, compressed by a power, stretched so -96 dB maps to 0
            return (powf (expf (x * 0.115129255f) / 3.9810717f, 0.25118864f) + -0.044013035f) / 0.955987f;
        case 21: case 22:
            return x / 200.0f;
        case 23: case 24:
            return logf ((x + 5.5555553f) / 5.5555553f) / 5.888878f;
        case 27:
            return x * 0.5f;
        case 28:
            return x * 0.25f;
        case 31:
            // The offset and the divisor are one float step apart on purpose (0x3F199999 and 0x3F19999A).
            return logf ((x + 0.59999996f) / 0.6f) / 4.7957907f;
        case 32: case 33:
            return (x + 30.0f) / 60.0f;
        default:
            return 0.0f;
    }
}

float normalisedToValue (unsigned index, float n) noexcept
{
    // "+ 0.0f" turns a negative zero into a positive one.
    switch (index)
    {
        case 0: case 9: case 12: case 26: case 29: case 30:
            return n + 0.0f;
        case 1:
            return powf (n, 2.4447849f) * 24.5f + 0.5f;
        case 2:
            return powf (n, 2.321928f) * 500.0f + 0.0f;
        case 3: case 14:
            return n * 6.0f + 0.0f;
        case 4: case 6: case 15:
            return n * 3.0f + 0.0f;
        case 5: case 20:
            return n * 200.0f - 100.0f;
        case 7: case 8:
            return expf (n * 6.3969297f + 2.9957323f);
        case 10: case 11: case 16: case 19: case 25:
            return n * 100.0f + 0.0f;
        case 13:
            return expf (n * 5.9089785f) * 5.4419765f - 4.4419765f;
        case 17: case 18:
            return logf (powf ((n + 0.046039365f) * 0.955987f, 3.9810717f) * 3.9810717f) * 8.685889f;
        case 21: case 22:
            return n * 200.0f + 0.0f;
        case 23: case 24:
            return expf (n * 5.888878f) * 5.5555553f - 5.5555553f;
        case 27:
            return (n + n) + 0.0f;
        case 28:
            return n * 4.0f + 0.0f;
        case 31:
            return expf (n * 4.7957907f) * 0.6f - 0.59999996f;
        case 32: case 33:
            return n * 60.0f - 30.0f;
        default:
            return 0.0f;
    }
}

float snapValue (unsigned index, float x) noexcept
{
    if (index >= parameterDescriptors.size())
        return 0.0f;

    const auto& d = parameterDescriptors[index];
    float lo = d.minValue;
    float hi = d.maxValue;

    if (d.boundRatio > 0.0f)
    {
        lo = std::fmax (d.minValue, d.minValue / d.boundRatio);
        hi = std::fmin (d.maxValue, d.maxValue / d.boundRatio);
    }

    if (std::isnan (x))
        return lo;

    const auto step = resolutionForValue (d, x);
    const float q = static_cast<float> (step.denominator) * x / static_cast<float> (step.numerator);

    float s = x;
    // Far outside every range the multiple would not fit an integer; such a value only gets clamped.
    if (std::fabs (q) < 1.0e9f)
    {
        const auto k = static_cast<std::int64_t> (roundf (q));
        s = static_cast<float> (step.numerator * k) / static_cast<float> (step.denominator);
    }

    if (hi >= lo)
        return std::fmin (std::fmax (s, lo), hi);
    return std::fmin (std::fmax (s, hi), lo);
}
