#include "KDParameterDefinition.h"
#include "ValueCurves.h"
#include "ValueSteps.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace
{
namespace value_steps_test
{
constexpr int fine = 0;
constexpr int standard = 1;
constexpr int coarse = 2;

std::string stepText (QRVStep s)
{
    return std::to_string (s.numerator) + "/" + std::to_string (s.denominator);
}

TEST (ValueSteps, StepDependsOnParameterValueAndGranularity)
{
    struct Case
    {
        unsigned index;
        int granularity;
        float value;
        float step;
    };
    const Case cases[] = {
        // filter range: three significant digits at every granularity
        { 7, fine, 5000.0f, 10.0f }, { 7, standard, 5000.0f, 10.0f }, { 7, coarse, 5000.0f, 10.0f },
        { 8, standard, 12000.0f, 100.0f }, { 8, standard, 999.0f, 1.0f },
        // pre-delay: the coarse step is a tenth of itself below it
        { 2, standard, 30.0f, 1.0f }, { 2, coarse, 30.0f, 5.0f }, { 2, coarse, 50.0f, 50.0f }, { 2, fine, 300.0f, 1.0f },
        // mix: a tenth below ten
        { 16, standard, 4.0f, 0.1f }, { 16, standard, 10.0f, 1.0f }, { 16, coarse, 4.0f, 1.0f },
        // decay: a tenth below one, but never finer than the fine step
        { 1, coarse, 0.7f, 0.1f }, { 1, coarse, 3.0f, 1.0f }, { 1, standard, 0.7f, 0.1f },
        { 17, standard, 0.0f, 0.5f }, { 17, coarse, -40.0f, 3.0f }, { 17, fine, 5.0f, 0.1f },
    };
    for (const auto& c : cases)
    {
        const auto s = stepFraction (c.index, c.granularity, c.value);
        EXPECT_FLOAT_EQ (stepSize (s), c.step) << "index " << c.index << " granularity " << c.granularity << " at "
                                                << c.value << " gave " << stepText (s);
    }
}

TEST (ValueSteps, SnapRoundsToTheGridAndKeepsTheUsableRange)
{
    struct Case
    {
        unsigned index;
        int granularity;
        float value;
        float expected;
    };
    const Case cases[] = {
        { 7, fine, 9000.0f, 6000.0f },   // low end of the filter range: at most half of the maximum
        { 7, fine, 10.0f, 20.0f },
        { 8, fine, 30.0f, 40.0f },       // high end: at least twice the minimum
        { 8, fine, 11940.0f, 11900.0f },
        { 8, fine, 12345.0f, 12000.0f },
        { 7, fine, 1234.0f, 1230.0f },
        { 7, fine, 1235.0f, 1240.0f },   // halves away from zero
        { 17, standard, -0.25f, -0.5f },
        { 17, standard, 0.25f, 0.5f },
        { 2, coarse, 30.0f, 30.0f },
        { 2, coarse, 33.0f, 35.0f },
        { 2, fine, -5.0f, 0.0f },
        { 16, fine, 9.94f, 9.9f },
        { 1, fine, std::numeric_limits<float>::quiet_NaN(), 0.5f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (snapPlainValue (c.index, c.granularity, c.value), c.expected)
            << "index " << c.index << " granularity " << c.granularity << " value " << c.value;
}

TEST (ValueSteps, FineStepDoesNotSkipWhereTheGridChanges)
{
    struct Case
    {
        unsigned index;
        bool up;
        float value;
        float step;
        float reached;
    };
    const Case cases[] = {
        { 16, true, 9.9f, 0.1f, 10.0f },
        { 16, false, 10.0f, 0.1f, 9.9f },     // 1 % below ten would jump over 9.1 to 9.9
        { 16, true, 50.0f, 1.0f, 51.0f },
        { 7, true, 999.0f, 1.0f, 1000.0f },
        { 7, false, 1000.0f, 1.0f, 999.0f },  // 10 Hz down from 1 kHz would skip 991 to 999
        { 7, true, 6000.0f, 10.0f, 6000.0f }, // the top of the usable range: nowhere to go
        { 2, false, 0.0f, 1.0f, 0.0f },
        { 17, true, 12.0f, 0.1f, 12.0f },
    };
    for (const auto& c : cases)
    {
        const auto [step, reached] = stepPlainValue (c.index, c.up, c.value);
        EXPECT_FLOAT_EQ (stepSize (step), c.step) << "index " << c.index << (c.up ? " up" : " down") << " from " << c.value;
        EXPECT_FLOAT_EQ (reached, c.reached) << "index " << c.index << (c.up ? " up" : " down") << " from " << c.value;
    }
}

TEST (ValueSteps, QuantiseGoesToTheNearestCoarseStop)
{
    struct Case
    {
        unsigned index;
        int granularity;
        float value;
        float expected;
    };
    const Case cases[] = {
        { 7, coarse, 45.0f, 40.0f },    // halfway between 40 and 50: the lower stop
        { 7, coarse, 46.0f, 50.0f },
        { 7, coarse, 20.0f, 20.0f },
        { 8, coarse, 11100.0f, 12000.0f },
        { 8, coarse, 11000.0f, 10000.0f }, // halfway between 10 and 12 kHz
        { 8, coarse, 1100.0f, 1000.0f },
        { 7, standard, 45.4f, 45.0f },  // no stops below coarse
        { 2, coarse, 33.0f, 35.0f },    // no stops at all: the coarse grid
    };
    for (const auto& c : cases)
    {
        const float n = quantiseNormalised (c.index, c.granularity, valueToNormalised (c.index, c.value));
        EXPECT_NEAR (normalisedToValue (c.index, n), c.expected, c.expected * 1.0e-5f)
            << "index " << c.index << " granularity " << c.granularity << " value " << c.value;
    }
}

TEST (ValueSteps, IndexAboveTheTableThrows)
{
    EXPECT_THROW (stepFraction (34, fine, 0.0f), std::out_of_range);
    EXPECT_THROW (snapPlainValue (34, fine, 0.0f), std::out_of_range);
    EXPECT_THROW (stepPlainValue (34, true, 0.0f), std::out_of_range);
    EXPECT_THROW (quantiseNormalised (34, fine, 0.0f), std::out_of_range);
}
} // namespace value_steps_test
} // namespace
