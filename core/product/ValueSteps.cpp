#include "ValueSteps.h"

#include "KDCheckedTables.h"
#include "ValueCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace
{
    const QRVParameterDescriptor& descriptorOf (unsigned index)
    {
        if (index >= parameterDescriptors.size())
            throw std::out_of_range (kArrayAtError);
        return parameterDescriptors[index];
    }

    QRVGranularity granularityOf (int granularity) noexcept
    {
        return granularity == 0 ? QRVGranularity::fine
             : granularity == 1 ? QRVGranularity::standard
                                : QRVGranularity::coarse;
    }

    // The control's bounds, which candidate values are held inside before they are snapped.
    float clampToRange (unsigned index, float value) noexcept
    {
        const auto& row = parameterDefinitions[index];
        return std::fmin (std::fmax (value, row.minValue), row.maxValue);
    }

    // A walk back over grid values ends long before this; it only guards against a grid that stops moving.
    constexpr int kMaxWalk = 1 << 16;
} // namespace

QRVStep stepFraction (unsigned index, int granularity, float value)
{
    return stepForValue (descriptorOf (index), granularityOf (granularity), value);
}

float stepSize (QRVStep step) noexcept
{
    return static_cast<float> (step.numerator) / static_cast<float> (step.denominator);
}

bool isSmallerStep (QRVStep a, QRVStep b) noexcept
{
    return static_cast<std::int64_t> (a.numerator) * b.denominator < static_cast<std::int64_t> (b.numerator) * a.denominator;
}

float snapToStep (float value, QRVStep step) noexcept
{
    const float q = static_cast<float> (step.denominator) * value / static_cast<float> (step.numerator);
    // NaN fails the comparison too: it must not reach the integer conversion.
    if (! (std::fabs (q) < 1.0e9f))
        return value;
    const auto k = static_cast<std::int64_t> (roundf (q));
    return static_cast<float> (step.numerator * k) / static_cast<float> (step.denominator);
}

float snapPlainValue (unsigned index, int granularity, float value)
{
    const auto& d = descriptorOf (index);
    float lo = d.minValue;
    float hi = d.maxValue;
    if (d.boundRatio > 0.0f)
    {
        lo = std::fmax (d.minValue, d.minValue / d.boundRatio);
        hi = std::fmin (d.maxValue, d.maxValue / d.boundRatio);
    }
    const float snapped = snapToStep (value, stepFraction (index, granularity, value));
    // The upper bound is applied last, so it wins should the range ever be reversed; fmax turns NaN into lo.
    return std::fmin (std::fmax (snapped, lo), hi);
}

std::pair<QRVStep, float> stepPlainValue (unsigned index, bool up, float value)
{
    const auto fineAt = [index] (float v) { return stepFraction (index, 0, v); };
    const auto snapFine = [index] (float v) { return snapPlainValue (index, 0, clampToRange (index, v)); };
    const float h = up ? 1.0f : -1.0f;

    const float b = snapPlainValue (index, 0, value);
    const QRVStep s0 = fineAt (b);
    const float c = b + h * stepSize (s0);

    const float o = snapFine (c);
    QRVStep s1 = fineAt (o);

    float candidate = c;
    if (isSmallerStep (s1, s0))
        candidate = b + h * stepSize (s1); // the grid gets finer across the boundary: do not jump over it
    else if (o != b)
        return { s0, o };
    else
        s1 = s0;

    const float w = snapFine (candidate);
    if (w != b && ! isSmallerStep (fineAt (w), s1))
        return { s1, w };

    // Nowhere new to go: find the step that leads back to b from beyond it.
    const auto beyond = [b, up] (float v) { return up ? v > b : v < b; };
    float m = snapFine (c);
    if (! beyond (m))
        return { s0, b };
    QRVStep last = s0;
    for (int i = 0; i < kMaxWalk && beyond (m); ++i)
    {
        last = fineAt (m);
        const float next = snapFine (m - h * stepSize (last));
        if (next == m)
            break;
        m = next;
    }
    return { last, b };
}

float quantiseNormalised (unsigned index, int granularity, float normalised)
{
    const auto& row = parameterDefinitions.at (index);
    float v = snapPlainValue (index, granularity, normalisedToValue (index, normalised));

    const auto& stops = row.coarseSteps;
    if (granularityOf (granularity) == QRVGranularity::coarse && ! stops.empty())
    {
        const auto above = std::upper_bound (stops.begin(), stops.end(), v);
        if (above == stops.end())
            v = stops.back();
        else if (above == stops.begin())
            v = *above;
        else
        {
            const float upper = *above;
            const float lower = *(above - 1);
            v = (upper - v) < (v - lower) ? upper : lower;
        }
    }

    if (v == 0.0f)
        v = 0.0f; // no negative zero
    return valueToNormalised (index, v);
}
