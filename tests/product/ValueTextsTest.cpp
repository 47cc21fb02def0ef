/*
 * Checks both directions between a parameter's value and the text shown for it: value to text and
 * unit, and typed or host text back to a value. Parameters are given as indices into
 * parameterDefinitions. Two scales meet here: valueToText, unitText, getTextWithUnit and
 * valueForText deal in the parameter's own values, while getText and getValueForText deal in
 * positions from 0 to 1. valueToNormalised leads from the first scale to the second, so a new case
 * must use the scale its function takes.
 */
#include "DisplayScale.h"
#include "KDParameterDefinition.h"
#include "ValueCurves.h"
#include "ValueTexts.h"
#include "../support/SmallStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
namespace value_texts_test
{
std::string utf8 (const juce::String& s) { return s.toStdString(); }

// Tells whether a text, trimmed and without regard to case, is one of the parameter's special
// words. The garbage test passes over such texts, because they do name a value.
bool namesSpecialText (unsigned index, const juce::String& text)
{
    // The garbage test asks for two indices past kNumParameters, and operator[] on the table would
    // not check them.
    if (index >= parameterDefinitions.size())
        return false;
    for (const auto& special : parameterDefinitions[index].specialTexts)
        if (text.trim().equalsIgnoreCase (special.text))
            return true;
    return false;
}

TEST (ValueTexts, TextAndUnitOfValues)
{
    struct Case
    {
        unsigned index;
        float value;
        const char* text;
        const char* unit;
        // True for a special text, false for a value name: "Off" is special on parameter 7 but is
        // the plain name of value 0 on parameter 0.
        bool special;
    };
    // Close values pin where a text changes: on parameter 7, 20.005 still counts as the open end
    // and reads "Off", while 20.02 reads "20"; on parameter 1, 0.65 reads "Min" and 0.66 rounds to
    // "0.7". A small negative such as -0.01 must round to "0.0" without a minus sign.
    const Case cases[] = {
        // the filter pair: "Off" at the open ends, kilohertz from 1000 Hz
        { 7, 20.0f, "Off", "", true },
        { 7, 20.005f, "Off", "", true },
        { 7, 20.02f, "20", "Hz", false },
        { 7, 999.0f, "999", "Hz", false },
        { 7, 1000.0f, "1.00", "kHz", false },
        { 8, 2900.0f, "2.90", "kHz", false },
        { 8, 12345.0f, "12.3", "kHz", false },
        { 8, 12000.0f, "Off", "", true },
        // milliseconds, seconds from 1000 ms
        { 13, 1500.0f, "1.500", "s", false },
        { 13, 250.0f, "250", "ms", false },
        { 2, 15.0f, "15", "ms", false },
        // decay
        { 1, 25.0f, "Inf", "", true },
        { 1, 0.65f, "Min", "", true },
        { 1, 0.66f, "0.7", "s", false },
        { 1, 4.0f, "4.0", "s", false },
        // the process gains carry their sign in the format and have no unit
        { 32, 3.0f, "+3.0", "", false },
        { 32, 0.1f, "+0.1", "", false },
        { 32, 0.0f, "0.0", "", false },
        { 32, -3.0f, "-3.0", "", false },
        // the mix shows a tenth below 10 %
        { 16, 5.55f, "5.6", "%", false },
        { 16, 0.0f, "0", "%", false },
        { 16, 50.0f, "50", "%", false },
        // gains and bias
        { 17, -96.0f, "-Inf", "", true },
        { 18, -95.9f, "-95.9", "dB", false },
        { 17, -0.0f, "0.0", "dB", false },
        { 17, -0.01f, "0.0", "dB", false },
        { 31, 72.0f, "Inf", "", true },
        { 20, -100.0f, "L", "", true },
        { 20, 100.0f, "R", "", true },
        { 20, 0.0f, "0", "%", false },
        // value names
        { 0, 0.0f, "Off", "", false },
        { 0, 1.0f, "On", "", false },
        { 3, 2.0f, "1/32", "", false },
        { 14, 6.0f, "1", "", false },
        { 26, 1.0f, "Duck", "", false },
        { 27, 2.9f, "Dynamic", "", false },
        { 28, 3.0f, "Dry + Wet", "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("parameter " + std::to_string (c.index) + " at " + std::to_string (c.value));
        const auto result = valueToText (c.index, false, KDJLanguage::English, true, c.value);
        EXPECT_EQ (utf8 (result.text), c.text);
        EXPECT_EQ (result.isSpecial, c.special);
        EXPECT_EQ (utf8 (unitText (c.index, true, c.value)), c.unit);
    }
}

TEST (ValueTexts, HostTexts)
{
    using KDParameterText::getText;
    using KDParameterText::getTextWithUnit;

    // getText takes a position, so 1.0 is the top of the range: "Inf" for parameter 1 and "Off"
    // for parameter 8, but "6.00 kHz" for parameter 7, whose "Off" lies at the bottom.
    EXPECT_EQ (utf8 (getText (1, 1.0f)), "Inf");
    EXPECT_EQ (utf8 (getText (8, valueToNormalised (8, 2900.0f))), "2.90 kHz");
    EXPECT_EQ (utf8 (getText (8, 1.0f)), "Off");
    EXPECT_EQ (utf8 (getText (7, 1.0f)), "6.00 kHz");
    EXPECT_EQ (utf8 (getText (13, valueToNormalised (13, 1500.0f))), "1.500 s");
    EXPECT_EQ (utf8 (getText (0, 0.0f)), "Off");
    EXPECT_EQ (utf8 (getText (33, 0.5f)), "0.0");
    EXPECT_EQ (utf8 (getText (17, valueToNormalised (17, 0.0f))), "0.0 dB");

    // A disabled choice shows in parentheses; the others do not.
    const std::vector<bool> disabled { false, true };
    EXPECT_EQ (utf8 (getText (26, 1.0f, disabled)), "(Duck)");
    EXPECT_EQ (utf8 (getText (26, 0.0f, disabled)), "Gate");

    // The value displays always add the blank.
    EXPECT_EQ (utf8 (getTextWithUnit (26, KDJLanguage::English, 0.0f)), "Gate ");
    // getTextWithUnit takes the value itself, not a position. Negative zero must lose its sign.
    EXPECT_EQ (utf8 (getTextWithUnit (32, KDJLanguage::English, -0.0f)), "0.0 ");
    EXPECT_EQ (utf8 (getTextWithUnit (7, KDJLanguage::Korean, 1250.0f)), "1.25 kHz");
}

TEST (ValueTexts, BadIndicesAndPositionsThrow)
{
    EXPECT_THROW (valueToText (34, false, KDJLanguage::English, true, 0.0f), std::out_of_range);
    EXPECT_THROW (unitText (34, true, 0.0f), std::out_of_range);
    // Pins the message as well as the type. This block alone would pass if nothing were thrown;
    // the first EXPECT_THROW covers that.
    try
    {
        valueToText (34, false, KDJLanguage::English, true, 0.0f);
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "array::at");
    }

    EXPECT_THROW (valueToText (6, false, KDJLanguage::English, true, 4.0f), std::out_of_range);
    EXPECT_THROW (valueToText (6, false, KDJLanguage::English, true, -1.0f), std::out_of_range);
    // NaN needs its own case: it compares false with both limits, so a check for too small or too
    // large would let it through.
    EXPECT_THROW (valueToText (6, false, KDJLanguage::English, true, std::numeric_limits<float>::quiet_NaN()),
                  std::out_of_range);
}

// What the host shows must read back as the same value.
TEST (ValueTexts, TypedTextReadsBack)
{
    using KDParameterText::getText;
    using KDParameterText::getValueForText;

    for (unsigned i = 0; i < static_cast<unsigned> (kNumParameters); ++i)
    {
        const auto& d = parameterDefinitions[i];
        // The ends may show as words: 25 on parameter 1 appears as "Inf" and must come back as 25.
        // A value between them can lose digits, as 12345 on parameter 8 shows as "12.3 kHz".
        for (const float v : { d.minValue, d.defaultValue, d.maxValue })
        {
            const auto shown = getText (i, valueToNormalised (i, v));
            const float read = getValueForText (i, shown);
            // Both sides are snapped, since the trip through a position may leave a small rounding
            // error.
            EXPECT_EQ (snapValue (i, normalisedToValue (i, read)), snapValue (i, v))
                << "parameter " << i << " at " << v << " shown as \"" << shown << "\"";
        }
    }
}

TEST (ValueTexts, TypedTextForms)
{
    using KDParameterText::getValueForText;
    using KDParameterText::valueForText;

    struct Case
    {
        unsigned index;
        const char* typed;
        float value;
    };
    // A unit is converted first and the result then snapped: "750ms" on parameter 1 is 0.75 s and
    // becomes 0.8. A value name wins over the number it looks like: "1" on parameter 14 gives 6,
    // the value shown as "1". A bare k multiplies by 1000 on a time parameter too.
    const Case cases[] = {
        { 8, "2900 Hz", 2900.0f },
        { 8, "2900", 2900.0f },
        { 8, "1.5 kHz", 1500.0f },
        { 8, "2k", 2000.0f },
        { 7, "off", 20.0f },
        { 13, "1.5 s", 1500.0f },
        { 13, "250 ms", 250.0f },
        { 13, "  42  ", 42.0f },
        { 13, "2k", 2000.0f },
        { 2, "0.5s", 500.0f },
        { 1, "750ms", 0.8f },
        { 1, "2.5 S", 2.5f },
        { 8, "2.5KHZ", 2500.0f },
        { 16, "40 %", 40.0f },
        { 1, "inf", 25.0f },
        { 17, "-Inf", -96.0f },
        { 17, "-6.04 dB", -6.0f },
        { 20, "L", -100.0f },
        { 32, "+3", 3.0f },
        { 26, "Duck", 1.0f },
        { 28, "dry + wet pre", 4.0f },
        { 29, "Ext.", 1.0f },
        { 3, "1/16", 3.0f },
        { 3, "116", 3.0f },
        { 14, "1", 6.0f },
        { 6, "3", 3.0f },
        // out of range numbers are brought into range
        { 8, "99999", 12000.0f },
        { 7, "10", 20.0f },
    };
    for (const auto& c : cases)
    {
        const auto value = valueForText (c.index, c.typed);
        ASSERT_TRUE (value.has_value()) << c.index << " \"" << c.typed << "\"";
        EXPECT_EQ (*value, c.value) << c.index << " \"" << c.typed << "\"";
        EXPECT_EQ (getValueForText (c.index, c.typed), valueToNormalised (c.index, c.value));
    }

    EXPECT_EQ (getValueForText (8, "2900 Hz"), valueToNormalised (8, 2900.0f));
}

TEST (ValueTexts, GarbageIsRejectedWithoutThrowing)
{
    using KDParameterText::getValueForText;
    using KDParameterText::valueForText;

    // Includes texts a number reader might half accept: a lone sign or point, an exponent with
    // nothing before it, spellings of NaN, and a unit ahead of its number.
    const char* garbage[] = { "", "   ", "abc", "-", "+", ".", "e5", "nan", "-nan", "NaN Hz",
                              "\xFF\xFE", "Hz 100", "\xE2\x80\x94" };
    // Goes two indices past the parameters, because text for an unknown index must yield no value,
    // whereas valueToText throws there.
    for (unsigned i = 0; i < static_cast<unsigned> (kNumParameters) + 2; ++i)
    {
        for (const char* g : garbage)
        {
            const auto text = juce::String (juce::CharPointer_UTF8 (g));
            if (namesSpecialText (i, text))
                continue; // "Inf" and "-Inf" are words of some parameters
            EXPECT_NO_THROW (EXPECT_FALSE (valueForText (i, text).has_value()) << i << " \"" << g << "\"");
            // Starts outside the range, so a call that throws before assigning also fails the
            // check below, as NaN would.
            float n = -1.0f;
            EXPECT_NO_THROW (n = getValueForText (i, text));
            EXPECT_TRUE (n >= 0.0f && n <= 1.0f) << i << " \"" << g << "\" gave " << n;
        }
    }

    // A unit of another kind than the parameter's texts show names no value.
    const std::pair<unsigned, const char*> foreignUnits[] = {
        { 1, "750 Hz" }, { 2, "2 kHz" }, { 8, "5 ms" }, { 16, "3 dB" }, { 17, "-6 %" }, { 13, "1.5 sec" }, { 6, "2 s" }
    };
    // The number must not be taken with its unit ignored: "750 Hz" gives nothing on parameter 1,
    // although "750ms" is accepted there.
    for (const auto& [index, text] : foreignUnits)
        EXPECT_FALSE (valueForText (index, text).has_value()) << index << " \"" << text << '"';

    // Text that names no value gives the value 0, brought into the range.
    EXPECT_EQ (getValueForText (7, "abc"), 0.0f);
    // On parameter 5 the value 0 lies in the middle of the range; on parameter 7 it is below 20
    // and lands on the lowest position.
    EXPECT_EQ (getValueForText (5, "abc"), 0.5f);
}

// A number too large to hold reads as the end of the range on its side, as a number beyond the range does:
// the framework's reader makes infinity of it. On every parameter, on a thread with a host's small stack.
TEST (ValueTexts, HostTextsTooLargeToHold)
{
    using KDParameterText::getValueForText;
    using KDParameterText::valueForText;

    // On a stack of 1 MiB this leaves about ten bytes a digit, so a reader that makes one nested
    // call a character would overflow it.
    const std::string digits (100'000, '9');
    // The numbers overflow at different points: 1e309 exceeds a double, 1e39 and -3.5e38 fit a
    // double but not a float, and "1e308 k" exceeds a double once multiplied by 1000.
    const struct
    {
        std::string text;
        bool largest;
    } cases[] = {
        { "1e309", true }, { "-1e309", false }, { "1e308", true }, { "-1e308", false },
        { "1e39", true },  { "-3.5e38", false }, { "1e99999999999", true }, { "+1E400", true },
        { "inf", true },   { "-inf", false },  { "+INF", true },  { "1e308 k", true },
        { digits, true },  { "-" + digits, false }, { digits + ".5", true },
    };

    // Capturing by reference works because runOnSmallStack joins the thread before it returns. The
    // ASSERT inside leaves the lambda, not the test function, and so skips the remaining
    // parameters.
    testsupport::runOnSmallStack ([&] {
        for (unsigned i = 0; i < static_cast<unsigned> (kNumParameters); ++i)
        {
            const auto& d = parameterDefinitions[i];
            for (const auto& c : cases)
            {
                const auto text = juce::String (c.text);
                const auto name = std::to_string (i) + " \"" + c.text.substr (0, 24) + '"';
                const float end = snapValue (i, c.largest ? d.maxValue : d.minValue);
                const auto value = valueForText (i, text);
                ASSERT_TRUE (value.has_value()) << name;
                EXPECT_EQ (*value, end) << name;
                EXPECT_EQ (getValueForText (i, text), std::clamp (valueToNormalised (i, end), 0.0f, 1.0f)) << name;
            }
        }
    });
}

TEST (ValueTexts, UnitSymbolsAndQuotes)
{
    struct Case
    {
        const char* unit;
        int symbolSet;
        juce::juce_wchar expected; // 0: the unit comes back unchanged
    };
    // Sets 1 and 2 have their own symbols for units such as "ms", while sets 7 and -1 give codes
    // from the 0xE8 group of set 0. "BPM" and "x" stay in that group even for set 1. The match is
    // exact, so "Hz " with a trailing blank and "hz" come back unchanged.
    const Case cases[] = {
        { "ms", 2, 0xEC06 }, { "ms", 1, 0xEB06 }, { "ms", 0, 0xE806 }, { "dB/Oct", 1, 0xEB00 },
        { "kHz", 2, 0xEC01 }, { "Hz", 7, 0xE802 }, { "%", 1, 0xEB04 }, { "s", 2, 0xEC05 },
        { "BPM", 1, 0xE808 }, { "x", 1, 0xE809 }, { "b", 0, 0x266D }, { "#", 2, 0x266F },
        { "Hz ", 1, 0 }, { "hz", 1, 0 }, { "", 1, 0 }, { "dB", -1, 0xE803 },
    };
    for (const auto& c : cases)
    {
        const auto result = unitSymbol (c.unit, c.symbolSet);
        const auto expected = c.expected != 0 ? juce::String::charToString (c.expected) : juce::String (c.unit);
        EXPECT_EQ (result, expected) << "\"" << c.unit << "\" set " << c.symbolSet;
    }

    EXPECT_EQ (utf8 (curlyQuoted ("Init")), "\xE2\x80\x9CInit\xE2\x80\x9D");
    EXPECT_EQ (getDisplayScale (nullptr), 0.0f);
}
} // namespace value_texts_test
} // namespace
