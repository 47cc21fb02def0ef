/*
 * Checks the conversion between plain and normalised parameter values, the rounding of plain
 * values to the parameter's grid, and the step sizes of the controls. Some tests compare chosen
 * inputs with literal results, down to single bits; another sweeps each curve and sends values
 * through both directions and the rounding. The curves alone neither round nor hit their end
 * points exactly, so a plain value is final only after snapValue.
 */
#include "KDParameterDefinition.h"
#include "QRVParameterDescriptor.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
namespace value_curves_test
{
// Compares the stored pattern instead of the number, which also tells 0.0 from -0.0.
std::uint32_t bits (float x) { return std::bit_cast<std::uint32_t> (x); }

float fromBits (std::uint32_t b) { return std::bit_cast<float> (b); }

// Stored states and automation depend on these values to the bit.
TEST (ValueCurves, ExactValues)
{
    EXPECT_EQ (bits (valueToNormalised (7, 20.0f)), bits (0.0f));
    // This is one float step above 12000, whose pattern ends in 8000: about 12000.001. The curve
    // overshoots its maximum, and snapValue brings that value back to 12000, as a case in
    // SnapValue checks.
    EXPECT_EQ (bits (normalisedToValue (8, 1.0f)), 0x463B8001u);
    // 0 dB lies at 96 / 108 = 0.89 of the range from -96 to 12, so this result shows that the
    // curve isn't linear.
    EXPECT_EQ (valueToNormalised (17, 0.0f), 0.69328475f);
    EXPECT_EQ (valueToNormalised (1, 0.5f), 0.0f);
    EXPECT_EQ (valueToNormalised (1, 25.0f), 1.0f);
    EXPECT_EQ (normalisedToValue (1, 1.0f), 25.0f);

    // The gate-range offset and divisor are one float step apart.
    const float nearZero = normalisedToValue (31, 0.0f);
    // The two patterns are neighbouring floats around 0.6, 2^-24 or about 6e-8 apart. That
    // difference is what the curve gives at 0 instead of a true zero.
    EXPECT_EQ (nearZero, fromBits (0x3F19999Au) - fromBits (0x3F199999u));
    EXPECT_GT (nearZero, 0.0f);
    EXPECT_EQ (snapValue (31, nearZero), 0.0f);
    // The result can lie a little below 0, so code that needs the range 0 to 1 has to clamp it.
    EXPECT_LT (valueToNormalised (31, 0.0f), 0.0f);
    EXPECT_GT (valueToNormalised (31, 0.0f), -1.0e-7f);

    EXPECT_FALSE (std::signbit (normalisedToValue (0, -0.0f)));
    EXPECT_TRUE (std::signbit (valueToNormalised (0, -0.0f)));
}

TEST (ValueCurves, IndicesBeyondTheTableGiveZero)
{
    // 34 is the first index after the table, and ~0u is what -1 becomes as an unsigned. The step
    // functions differ: they throw for index 34.
    for (const unsigned index : { 34u, 35u, 1000u, ~0u })
    {
        EXPECT_EQ (valueToNormalised (index, 5.0f), 0.0f);
        EXPECT_EQ (normalisedToValue (index, 0.5f), 0.0f);
        EXPECT_EQ (snapValue (index, 5.0f), 0.0f);
    }
}

// Every curve runs from its minimum at 0 to its maximum at 1, rises in between and comes back to the same
// snapped value.
TEST (ValueCurves, EveryCurveSpansItsRangeAndRoundTrips)
{
    for (unsigned i = 0; i < static_cast<unsigned> (kNumParameters); ++i)
    {
        SCOPED_TRACE ("parameter " + std::to_string (i));
        const auto& d = parameterDefinitions[i];

        EXPECT_NEAR (valueToNormalised (i, d.minValue), 0.0f, 1.0e-6f);
        EXPECT_NEAR (valueToNormalised (i, d.maxValue), 1.0f, 1.0e-6f);
        // The tolerance grows with the range: about 1.2 Hz for the filter parameters, 0.0001 for
        // an on/off parameter.
        EXPECT_NEAR (normalisedToValue (i, 0.0f), d.minValue, 1.0e-4f * (d.maxValue - d.minValue));
        EXPECT_NEAR (normalisedToValue (i, 1.0f), d.maxValue, 1.0e-4f * (d.maxValue - d.minValue));

        float previous = -std::numeric_limits<float>::infinity();
        for (int k = 0; k <= 1000; ++k)
        {
            const float n = static_cast<float> (k) / 1000.0f;
            const float x = normalisedToValue (i, n);
            // Strictly greater, even for parameters with two values: the curve passes through
            // everything in between, and rounding is left to snapValue. A NaN would fail too.
            EXPECT_GT (x, previous) << "n = " << n;
            previous = x;
        }

        for (const float v : { d.minValue, d.defaultValue, d.maxValue })
        {
            // The limits are snapped first because a usable range can be narrower than the
            // table's: the maximum of parameter 7 is 12000, but it snaps to 6000.
            const float snapped = snapValue (i, v);
            EXPECT_EQ (snapValue (i, normalisedToValue (i, valueToNormalised (i, snapped))), snapped) << v;
        }
    }
}

TEST (ValueCurves, SnapValue)
{
    struct Case
    {
        unsigned index;
        float value;
        float expected;
    };
    // The limits win over the grid: 0.44 in tenths would be 0.4, but the decay starts at 0.5. NaN
    // ends at the lower usable limit, which is 40 for parameter 8 and not the 20 of its table
    // range.
    const Case cases[] = {
        // the filter pair's usable ranges: 20..6000 and 40..12000 Hz
        { 7, 8000.0f, 6000.0f },
        { 7, 7000.0f, 6000.0f },
        { 8, 25.0f, 40.0f },
        { 8, 30.0f, 40.0f },
        { 8, 12345.0f, 12000.0f },
        { 8, 12000.001f, 12000.0f },
        { 7, 12000.001f, 6000.0f },
        // three significant digits
        { 8, 1234.0f, 1230.0f },
        { 8, 1234.5f, 1230.0f },
        { 8, 999.6f, 1000.0f },
        { 8, 999.4f, 999.0f },
        { 7, 5555.0f, 5560.0f },
        // a tenth below 10 %, halves away from zero
        { 16, 5.55f, 5.6f },
        { 16, 55.5f, 56.0f },
        { 16, 9.96f, 10.0f },
        { 5, -2.5f, -3.0f },
        { 5, 2.5f, 3.0f },
        { 17, -96.04f, -96.0f },
        { 17, -100.0f, -96.0f },
        { 17, 0.25f, 0.3f },
        { 1, 0.44f, 0.5f },
        { 1, 4.04f, 4.0f },
        // the millisecond parameters keep 1 ms above 1000 ms
        { 13, 1234.4f, 1234.0f },
        { 13, 0.5f, 1.0f },
        { 2, 250.5f, 251.0f },
        // choices
        { 6, 2.4f, 2.0f },
        { 28, 7.0f, 4.0f },
        // outside every range
        { 8, std::numeric_limits<float>::infinity(), 12000.0f },
        { 8, -std::numeric_limits<float>::infinity(), 40.0f },
        { 8, 1.0e30f, 12000.0f },
        { 5, -1.0e30f, -100.0f },
        { 8, std::numeric_limits<float>::quiet_NaN(), 40.0f },
        { 17, std::numeric_limits<float>::quiet_NaN(), -96.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (snapValue (c.index, c.value), c.expected) << "snapValue (" << c.index << ", " << c.value << ")";
}

TEST (ParameterDescriptors, StepsOfTheControls)
{
    struct Case
    {
        unsigned index;
        QRVGranularity granularity;
        float value;
        // The fraction is compared part by part and is not reduced: a coarse step of 1 ms at 5 ms
        // is expected as 10/10, and 1/1 would fail.
        std::int32_t numerator, denominator;
    };
    using G = QRVGranularity;
    const Case cases[] = {
        // the filter pair: every step keeps three significant digits
        { 8, G::fine, 500.0f, 1, 1 },
        { 8, G::fine, 5000.0f, 10, 1 },
        { 8, G::standard, 11000.0f, 100, 1 },
        { 8, G::coarse, 0.5f, 1, 1 },
        // the millisecond parameters: the resolution stays 1 ms, standard and coarse grow per decade
        { 13, G::fine, 1500.0f, 1, 1 },
        { 13, G::standard, 1500.0f, 10, 1 },
        { 13, G::coarse, 500.0f, 10, 1 },
        { 13, G::coarse, 1500.0f, 100, 1 },
        { 13, G::coarse, 5.0f, 10, 10 },
        { 2, G::coarse, 30.0f, 50, 10 },
        { 2, G::coarse, 300.0f, 50, 1 },
        // the mix: a tenth below 10 %
        { 16, G::fine, 5.0f, 1, 10 },
        { 16, G::coarse, 50.0f, 10, 1 },
        // the decay: a tenth of a second below 1 s
        { 1, G::coarse, 0.8f, 1, 10 },
        { 1, G::coarse, 1.5f, 1, 1 },
        { 1, G::standard, 0.8f, 1, 10 },
        // no rule
        { 17, G::standard, 0.0f, 1, 2 },
        { 17, G::coarse, -50.0f, 3, 1 },
    };
    for (const auto& c : cases)
    {
        const auto step = stepForValue (parameterDescriptors[c.index], c.granularity, c.value);
        EXPECT_EQ (step.numerator, c.numerator) << c.index << " at " << c.value;
        EXPECT_EQ (step.denominator, c.denominator) << c.index << " at " << c.value;
    }

    // Only octaveSteps is set; the other members keep the defaults of the type.
    QRVParameterDescriptor octave;
    octave.octaveSteps = true;
    // Both coarse results fit the nearest power of two by exponent: log2 of 6 is about 2.58,
    // rounded to 3, so 8; log2 of 0.3 is about -1.74, rounded to -2, so 1/4.
    EXPECT_EQ (stepForValue (octave, G::coarse, 6.0f).numerator, 8);
    EXPECT_EQ (stepForValue (octave, G::coarse, 0.3f).denominator, 4);
    EXPECT_EQ (stepForValue (octave, G::fine, 6.0f).numerator, 1);
}
} // namespace value_curves_test
} // namespace
