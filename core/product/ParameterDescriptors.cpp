/*
 * Holds the range and stepping rules of every parameter as a compile-time table and works out from
 * them how far a value moves in one step. stepForValue() picks one of three base steps and scales
 * it by the size of the current value, while resolutionForValue() gives the finest grid at that
 * value. Steps are kept as integer fractions, so a tenth is exactly 1/10 and comparisons need no
 * rounding. The functions share no mutable state and may be called in any order.
 */
#include "QRVParameterDescriptor.h"

#include <cmath>
#include <cstdint>

// index, min, max, default, fine, coarse, standard, magnitude, magnitude not fine, finer below 10, bound ratio,
// id, small values A, octave, small values B
constexpr std::array<QRVParameterDescriptor, kNumParameters> parameterDescriptors { {
    {  0,     0,     1,    1, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "power",  false, false, false },
    {  1,  0.5f,    25,    4, { 1, 10 }, { 1, 1 }, { 1, 10 }, false, false, false,   -1, "vd",     false, false, true  },
    {  2,     0,   500,   15, { 1, 1 }, { 50, 1 }, { 1, 1 }, false, true, false,   -1, "vpd",    false, false, true  },
    {  3,     0,     6,    0, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "vpdb",   false, false, false },
    {  4,     0,     3,    0, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "vpdsyn", false, false, false },
    {  5,  -100,   100,    0, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false,   -1, "vdmp",   false, false, false },
    {  6,     0,     3,    2, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "vmo",    false, false, false },
    {  7,    20, 12000,  100, { 1, 1 }, { 1, 1 }, { 1, 1 }, true, false, false,    2, "frl",    true, false, false },
    {  8,    20, 12000, 2900, { 1, 1 }, { 1, 1 }, { 1, 1 }, true, false, false, 0.5f, "frh",    true, false, false },
    {  9,     0,     1,    1, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "lfoo",   false, false, false },
    { 10,     0,   100,   25, { 1, 1 }, { 25, 1 }, { 1, 1 }, false, false, false,   -1, "lfa",    false, false, false },
    { 11,     0,   100,   25, { 1, 1 }, { 25, 1 }, { 1, 1 }, false, false, false,   -1, "lfd",    false, false, false },
    { 12,     0,     1,    0, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "gtoo",   false, false, false },
    { 13,     1,  2000,  100, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, true, false,   -1, "gtt",    false, false, false },
    { 14,     0,     6,    2, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "gttb",   false, false, false },
    { 15,     0,     3,    0, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "gtsyn",  false, false, false },
    { 16,     0,   100,   50, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, true,   -1, "mix",    false, false, false },
    { 17,   -96,    12,    0, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false,   -1, "dg",     false, false, false },
    { 18,   -96,    12,    0, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false,   -1, "wg",     false, false, false },
    { 19,     0,   100,   50, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false,   -1, "sct",    false, false, false },
    { 20,  -100,   100,    0, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false,   -1, "sb",     false, false, false },
    { 21,     0,   200,  100, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false,   -1, "swb",    false, false, false },
    { 22,     0,   200,  100, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false,   -1, "swt",    false, false, false },
    { 23,     0,  2000,    2, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, true, false,   -1, "gtat",   false, false, false },
    { 24,     0,  2000,   25, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, true, false,   -1, "gtrt",   false, false, false },
    { 25,     0,   100,   50, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false,   -1, "gts",    false, false, false },
    { 26,     0,     1,    0, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "gtmo",   false, false, false },
    { 27,     0,     2,    0, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "gtst",   false, false, false },
    { 28,     0,     4,    0, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "gttg",   false, false, false },
    { 29,     0,     1,    0, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "gtscs",  false, false, false },
    { 30,     0,     1,    0, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false,   -1, "gtscl",  false, false, false },
    { 31,     0,    72,   72, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false,   -1, "gtrn",   false, false, false },
    { 32,   -30,    30,    0, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false,   -1, "ppig",   false, false, false },
    { 33,   -30,    30,    0, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false,   -1, "ppog",   false, false, false },
} };

namespace
{
    // Narrows the 64-bit working values back to the 32 bits of a step. With the table's numerators
    // of at most 50 and a factor of at most 1000000, the result stays at or below 50000000 and
    // fits.
    QRVStep makeStep (std::int64_t numerator, std::int64_t denominator) noexcept
    {
        return { static_cast<std::int32_t> (numerator), static_cast<std::int32_t> (denominator) };
    }

    // a/b <= c/d for positive denominators, without rounding
    bool notLarger (std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) noexcept
    {
        // Cross-multiplying keeps the direction of the comparison only because both denominators
        // are positive.
        return a * d <= c * b;
    }
} // namespace

// Capped far above any parameter's range so that the integer arithmetic cannot overflow.
std::int64_t magnitudeFactor (float x) noexcept
{
    // Written as a negation so that NaN is caught together with zero and negative values, before
    // the logarithm.
    if (! (x > 0.0f))
        return 1;
    // Keeps about three significant digits: 999 gives 2 - 2 = 0, 2900 gives 3 - 2 = 1 and 12000
    // gives 4 - 2 = 2, for factors of 1, 10 and 100. The lower clamp stops small values from
    // shrinking the step.
    const float exponent = std::fmin (std::fmax (floorf (log10f (x)) - 2.0f, 0.0f), 6.0f);
    // Rounds before the cast because the cast truncates: a power computed as 99.99999 would
    // otherwise become 99.
    return static_cast<std::int64_t> (roundf (exp10f (exponent)));
}

// The flags are tested in a fixed order and the first group that is set decides, so magnitude
// steps take precedence over the small-value rules in a row that has both. The returned fraction
// is not reduced: 50/10 stays 50/10.
QRVStep stepForValue (const QRVParameterDescriptor& descriptor, QRVGranularity granularity, float x) noexcept
{
    const QRVStep& base = granularity == QRVGranularity::fine       ? descriptor.fineStep
                          : granularity == QRVGranularity::standard ? descriptor.standardStep
                                                                    : descriptor.coarseStep;
    std::int64_t num = base.numerator;
    std::int64_t den = base.denominator;
    const std::int64_t fineNum = descriptor.fineStep.numerator;
    const std::int64_t fineDen = descriptor.fineStep.denominator;
    const float magnitude = std::fabs (x);
    // True for the standard step as well as the coarse one.
    const bool coarser = granularity != QRVGranularity::fine;

    if (descriptor.magnitudeSteps || descriptor.magnitudeStepsNotFine)
    {
        if (granularity == QRVGranularity::coarse)
        {
            // Verb Predelay has a coarse step of 50. At 30 it becomes 50/10 = 5, whereas at
            // exactly 50 the step is not larger than the value and stays 50.
            if (static_cast<float> (num) / static_cast<float> (den) > magnitude)
            {
                // Below the coarse step itself a tenth of it is the useful step, unless that would be finer
                // than the resolution.
                if (notLarger (fineNum, fineDen, num, 10 * den))
                    den *= 10;
            }
            else
            {
                num *= magnitudeFactor (x);
            }
        }
        else if (granularity == QRVGranularity::standard || ! descriptor.magnitudeStepsNotFine)
        {
            // Standard steps are scaled in both modes, fine steps only without
            // magnitudeStepsNotFine. At 2900 Hz a fine filter step is 10, while at 1500 ms a fine
            // Gate Time step remains 1 and the standard one is 10.
            num *= magnitudeFactor (x);
        }

        if (descriptor.finerBelowTen && descriptor.magnitudeStepsNotFine && magnitude < 10.0f)
            den *= 10;
    }
    else if (descriptor.finerBelowTen)
    {
        // Applies to all three granularities. At a mix of 4 the fine step is 1/10 and the coarse
        // one 10/10; at exactly 10 they are 1 and 10 again.
        if (magnitude < 10.0f)
            den *= 10;
    }
    else if (descriptor.smallValueStepsA || descriptor.smallValueStepsB)
    {
        // The step must not drop below the fine one. For Verb Decay at 0.7 the coarse step goes
        // from 1 to 1/10, equal to the fine step, but the standard step of 1/10 stays, since 1/100
        // would be too fine.
        if (coarser && magnitude < 1.0f && notLarger (fineNum, fineDen, num, 10 * den))
            den *= 10;
    }
    else if (descriptor.octaveSteps)
    {
        if (coarser && num == den && x > 0.0f && std::isfinite (x))
        {
            // Takes the power of two nearest on a logarithmic scale: 440 gives log2 = 8.78,
            // rounded to 9, so a step of 512. The clamp to 30 keeps the shifted value within 32
            // bits.
            const auto k = static_cast<int> (std::fmin (std::fmax (roundf (log2f (x)), -30.0f), 30.0f));
            return k >= 0 ? makeStep (std::int64_t { 1 } << k, 1) : makeStep (1, std::int64_t { 1 } << -k);
        }
    }

    return makeStep (num, den);
}

// Yields the same fraction as stepForValue() with fine granularity for every combination of flags.
// A change to the fine rules there has to be repeated here, or fine steps would no longer land on
// this grid.
QRVStep resolutionForValue (const QRVParameterDescriptor& descriptor, float x) noexcept
{
    std::int64_t num = descriptor.fineStep.numerator;
    std::int64_t den = descriptor.fineStep.denominator;

    // At 2900 Hz the filter grid is 10, and at a mix of 4 the grid is 1/10. The small-value and
    // octave flags are not consulted because they leave the fine step alone.
    if (descriptor.magnitudeSteps && ! descriptor.magnitudeStepsNotFine)
        num *= magnitudeFactor (x);
    else if (descriptor.finerBelowTen && std::fabs (x) < 10.0f)
        den *= 10;

    return makeStep (num, den);
}
