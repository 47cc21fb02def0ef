/*
 * Feeds a table of texts to readDecimal and checks three results for each: the value, its sign,
 * and the place where the moved pointer stops. decimalValue gets the same texts and must give the
 * same value. NaN texts go through decimalValue alone, in a loop of their own.
 */
#include "DecimalText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

TEST (DecimalText, ReadsTheNumberAtTheStartAndStopsAfterIt)
{
    struct Case
    {
        const char* text;
        double value;
        const char* rest; // what follows the number
    };
    const Case cases[] {
        {"0.45", 0.45, ""},
        {"  -1.5e3 ms", -1500.0, " ms"},
        {"+2", 2.0, ""},
        {"7.", 7.0, ""},
        {".25x", 0.25, "x"},
        {"1.5.6", 1.5, ".6"},
        {"3e", 3.0, "e"},
        {"3E-", 3.0, "E-"},
        {"4e+2k", 400.0, "k"},
        {"-0", -0.0, ""},
        {"00012", 12.0, ""},
        {"0.449999988079071044921875", 0.449999988079071044921875, ""},
        // Exponent digits beyond any integer: the value saturates, and reading goes on past all of them.
        {"5E5555555555555555555555555", inf, ""},
        {"0555555555555E555555555555555.2", inf, ".2"},
        {"-2e99999999999999999999 dB", -inf, " dB"},
        {"1e-99999999999999999999", 0.0, ""},
        {"2e+00000000000000000000000003", 2000.0, ""},
        {"1e400", inf, ""},
        {"INF", inf, ""},
        {"-inf", -inf, ""},
        // No number: zero, and nothing read.
        {"", 0.0, ""},
        {"abc", 0.0, "abc"},
        {"-", 0.0, "-"},
        {".", 0.0, "."},
        {"e5", 0.0, "e5"},
        {"0x7f", 0.0, "x7f"},
    };
    for (const auto& c : cases)
    {
        // p points into the storage of text, so text has to outlive every use of p; readDecimal
        // moves p past what it has read.
        const juce::String text (c.text);
        auto p = text.getCharPointer();
        const double value = readDecimal (p);
        EXPECT_EQ (value, c.value) << c.text;
        // -0.0 equals 0.0 in the check above, so only the sign bit tells "-0" from "0".
        EXPECT_EQ (std::signbit (value), std::signbit (c.value)) << c.text;
        EXPECT_EQ (juce::String (p), juce::String (c.rest)) << c.text;
        EXPECT_EQ (decimalValue (text), c.value) << c.text;
    }

    // NaN is unequal even to itself, so these texts can't be rows of the table.
    for (const char* text : {"nan", "-NaN", " nAn7"})
        EXPECT_TRUE (std::isnan (decimalValue (text))) << text;
}
} // namespace
