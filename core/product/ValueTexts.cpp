/*
 * Turns a parameter's real value into the text and unit people read, and turns typed text back
 * into a value. Display runs from normalised value through the curve and the snapping to a word, a
 * special text or a formatted number, with the unit chosen separately. Reading tries words first,
 * then a number scaled by its unit, and ends in the same snapping. The text and the unit are
 * computed independently from the same x, so the 1000 thresholds that switch to kHz or seconds
 * must stay identical in numberText and unitText. The functions share only constant tables and
 * keep no state between calls.
 */
#include "ValueTexts.h"

#include "DecimalText.h"
#include "KDJFontType.h"
#include "KDParameterDefinition.h"
#include "QRVParameterDescriptor.h"
#include "ValueCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>

namespace
{
    // Value names are indexed by the value truncated toward zero. A negative or non-finite value names no
    // position, so it reaches the list's own range check instead of an undefined conversion.
    std::size_t namePosition (float x) noexcept
    {
        // NaN fails both comparisons and falls through. 2.9 gives position 2; the largest position
        // makes the caller's at() throw.
        if (x >= 0.0f && x < 1.0e18f)
            return static_cast<std::size_t> (x);
        return std::numeric_limits<std::size_t>::max();
    }

    // The first entry close enough wins, even if it has no text, so callers also check hasText
    // before using it. The pointer refers into the record itself; null means no match, which is
    // also the result for NaN.
    const KDSpecialText* matchingSpecialText (const KDParameterDefinition& d, float x) noexcept
    {
        for (const auto& special : d.specialTexts)
        {
            const float distance = std::fabs (x - special.value);
            // Compared in double: a distance equal to 0.01 rounded to float is about 0.0099999998
            // and still matches, which a float comparison would reject.
            if (static_cast<double> (distance) < 0.01)
                return &special;
        }
        return nullptr;
    }

    bool hasText (const char* text) noexcept { return text != nullptr && *text != '\0'; }

    juce::String format (const juce::String& pattern, float x)
    {
        // The pattern must hold exactly one floating-point conversion, since a single double is
        // passed. With one decimal, -0.04 prints as "-0.0" and loses its sign below, while -0.06
        // stays "-0.1".
        auto text = juce::String::formatted (pattern, static_cast<double> (x));
        // A value just below zero rounds to "-0.0"; a gain at its default must not read as a cut.
        if (text.startsWithChar ('-') && text.substring (1).containsOnly ("0.") && text.containsChar ('0'))
            text = text.substring (1);
        return text;
    }

    juce::String fixedDecimals (int decimals)
    {
        return "%0." + juce::String::formatted ("%i", decimals) + "f";
    }

    // The order of the cases decides the result: kilohertz first, then a fixed count of decimals,
    // then the extra decimals below ten, then milliseconds, and the record's own pattern last.
    juce::String numberText (unsigned index, const KDParameterDefinition& d, bool formatZero, float x)
    {
        juce::String pattern = juce::CharPointer_UTF8 (d.format != nullptr ? d.format : "");
        // A sign is shown only for positive values: 3 is "+3.0", but 0 is "0.0".
        if (x <= 0.0f && pattern.startsWithChar ('+'))
            pattern = pattern.substring (1);

        // 1234 Hz reads "1.23" and 12345 Hz reads "12.3"; unitText supplies the matching "kHz".
        if (x >= 1000.0f && d.formatKind == kFormatFrequency && d.unitKind == kUnitHertz)
            return format (x < 10000.0f ? "%0.2f" : "%0.1f", x / 1000.0f);

        const auto& descriptor = parameterDescriptors[index];

        if (d.formatKind == kFormatDecimalsFromResolution)
        {
            // The count of decimals comes from the descriptor alone, not from x, so the text keeps
            // its decimals as the value moves. A denominator of 10 gives one decimal; with the
            // finer rule below ten it becomes 100 and gives two, even for a value of 25.
            auto den = static_cast<float> (descriptor.fineStep.denominator);
            const bool magnitudeRule = descriptor.magnitudeSteps && ! descriptor.magnitudeStepsNotFine;
            if (! magnitudeRule && descriptor.finerBelowTen && std::fabs (d.minValue) < 10.0f)
                den *= 10.0f;
            const auto decimals = static_cast<int> (roundf (std::fmax (log10f (den), 0.0f)));
            return format (fixedDecimals (decimals), x);
        }

        const auto step = resolutionForValue (descriptor, x);
        const float logStep = log10f (static_cast<float> (step.numerator) / static_cast<float> (step.denominator));
        // Rounded up so that the step stays visible: a step of 1/20 has a logarithm of about -1.3
        // and needs two decimals. Steps of 1 or more need none.
        const int decimals = logStep < 0.0f ? static_cast<int> (ceilf (-logStep)) : 0;

        if (x != 0.0f && d.extraDecimalBelowTen && std::fabs (x) < 10.0f)
        {
            static const std::regex decimalsInFormat (R"(\.(\d+)f)");
            // Only the digits between the point and the "f" change, so a leading plus survives:
            // "+%0.1f" at a step of 1/100 becomes "+%0.2f", and 3.25 reads "+3.25".
            const auto widened = std::regex_replace (pattern.toStdString(), decimalsInFormat,
                                                     "." + std::to_string (decimals) + "f");
            return format (juce::String (widened), x);
        }

        if (d.unitKind == kUnitMilliseconds)
        {
            // Dividing by 1000 moves the point three places, so three more decimals keep the same
            // resolution: 1234 ms at a step of 1 reads "1.234".
            if (x >= 1000.0f)
                return format (fixedDecimals (decimals + 3), x / 1000.0f);
            return format (fixedDecimals (decimals), x);
        }

        if (x == 0.0f && ! formatZero && d.controlStyle == 10)
            return format ("%0.0f", x);

        return format (pattern, x);
    }

    float positiveZero (float x) noexcept { return x == 0.0f ? 0.0f : x; }
} // namespace

KDValueText valueToText (unsigned index, bool rawSingleName, KDJLanguage::Language language, bool formatZero,
                         float x)
{
    const auto& d = parameterDefinitions.at (index);

    if (! d.localizedValueNames.empty())
    {
        // A language without an entry falls through to the plain value names below.
        const auto found = d.localizedValueNames.find (std::string (KDJLanguage::languageCode (language)));
        if (found != d.localizedValueNames.end())
            return { juce::String (juce::CharPointer_UTF8 (found->second.at (namePosition (x)).c_str())), false };
    }

    if (d.valueNames.size() == 1)
    {
        // A lone name has no position to look up; for this control kind the value acts as a switch
        // that is on above zero.
        if (d.controlKind == 1 && ! rawSingleName)
            return { x > 0.0f ? "On" : "Off", false };
        return { juce::CharPointer_UTF8 (d.valueNames.front()), false };
    }

    if (d.valueNames.size() >= 2)
        return { juce::CharPointer_UTF8 (d.valueNames.at (namePosition (x))), false };

    if (const auto* special = matchingSpecialText (d, x); special != nullptr && hasText (special->text))
        return { juce::CharPointer_UTF8 (special->text), true };

    return { numberText (index, d, formatZero, x), false };
}

juce::String unitText (unsigned index, bool alwaysUnit, float x)
{
    const auto& d = parameterDefinitions.at (index);

    // A special text replaces number and unit together, so the test must match the one in
    // valueToText.
    if (const auto* special = matchingSpecialText (d, x); special != nullptr && hasText (special->text))
        return {};

    // Both scaled units return before the style check below, so a scaled number keeps its unit
    // even in style 10.
    if (x >= 1000.0f && d.formatKind == kFormatFrequency && d.unitKind == kUnitHertz)
        return "kHz";

    if (x >= 1000.0f && d.unitKind == kUnitMilliseconds)
        return "s";

    // This style has no room for a unit beside a value text of more than one character.
    if (! alwaysUnit && d.controlStyle == 10
        && valueToText (index, true, KDJLanguage::English, false, x).text.length() >= 2)
        return {};

    // In style 10 without alwaysUnit, only a text of at most one character gets here, such as a
    // zero shortened to "0".
    return d.unit != nullptr ? juce::String (juce::CharPointer_UTF8 (d.unit)) : juce::String();
}

namespace KDParameterText
{
juce::String getText (unsigned index, float normalised, const std::vector<bool>& disabledChoices)
{
    // Snapping comes before formatting, so the text shows the value the parameter really takes. A
    // NaN has become the low bound by this point.
    const float x = positiveZero (snapValue (index, normalisedToValue (index, normalised)));

    auto text = valueToText (index, false, KDJLanguage::English, true, x).text;
    if (const auto unit = unitText (index, true, x); unit.isNotEmpty())
        text += " " + unit;

    // The bounds are tested before the cast and the lookup; an empty set therefore marks nothing.
    const float choice = roundf (x);
    if (choice >= 0.0f && choice < static_cast<float> (disabledChoices.size())
        && disabledChoices[static_cast<std::size_t> (choice)])
        text = "(" + text + ")";

    return text;
}

juce::String getTextWithUnit (unsigned index, KDJLanguage::Language language, float value)
{
    // Unlike getText, this shows the value as given, without snapping it.
    const float x = positiveZero (value);
    return valueToText (index, false, language, true, x).text + " " + unitText (index, true, x);
}

std::optional<float> valueForText (unsigned index, const juce::String& typed)
{
    if (index >= parameterDefinitions.size())
        return std::nullopt;

    const auto& d = parameterDefinitions[index];
    const auto text = typed.trim();
    if (text.isEmpty())
        return std::nullopt;

    // Names are tried before numbers, so a name that starts with digits is not cut down to its
    // number. The position in the list is the value, the reverse of namePosition.
    for (std::size_t i = 0; i < d.valueNames.size(); ++i)
        if (text.equalsIgnoreCase (juce::String (juce::CharPointer_UTF8 (d.valueNames[i]))))
            return snapValue (index, static_cast<float> (i));

    for (const auto& special : d.specialTexts)
        if (hasText (special.text) && text.equalsIgnoreCase (juce::String (juce::CharPointer_UTF8 (special.text))))
            return snapValue (index, special.value);

    const auto utf8 = text.toStdString();
    // A pattern may match anywhere in the text, and the first match wins, so the order of the
    // patterns matters.
    for (std::size_t i = 0; i < d.entryPatterns.size(); ++i)
        if (std::regex_search (utf8, d.entryPatterns[i]))
            return snapValue (index, static_cast<float> (i));

    const auto start = text.getCharPointer();
    auto end = start;
    // Moves end past the number; whatever follows is treated as the unit.
    const double number = readDecimal (end);

    // The number alone cannot tell a typed "0" from text that holds no number, so a digit must be
    // among the characters consumed.
    bool sawDigit = false;
    for (auto p = start; p != end; ++p)
        sawDigit = sawDigit || juce::CharacterFunctions::isDigit (*p);

    // "inf" is a number as the framework reads it; "nan" is none.
    if (std::isnan (number) || ! (sawDigit || std::isinf (number)))
        return std::nullopt;

    const auto scale = typedUnitScale (index, juce::String (end));
    if (! scale.has_value())
        return std::nullopt;
    // Kept in double so that an overflow shows before the narrowing: "1e36k" becomes 1e39, beyond
    // what a float holds, and selects the maximum.
    const double scaled = number * *scale;

    // A number too large to hold is the end of the range on its side, as any number beyond the range is.
    if (std::fabs (scaled) > static_cast<double> (std::numeric_limits<float>::max()))
        return snapValue (index, scaled > 0.0 ? d.maxValue : d.minValue);

    return snapValue (index, static_cast<float> (scaled));
}

std::optional<double> typedUnitScale (unsigned index, const juce::String& typedUnit)
{
    if (index >= parameterDefinitions.size())
        return std::nullopt;

    const auto unit = typedUnit.trim();
    if (unit.isEmpty())
        return 1.0;
    // Accepted before the unit kind is looked at, so it multiplies by 1000 for every parameter.
    if (unit.equalsIgnoreCase ("k"))
        return 1000.0;

    struct UnitScale
    {
        const char* unit;
        double scale;
    };
    // Scales are relative to the parameter's own unit: 250 ms on a parameter in seconds is 0.25.
    static constexpr UnitScale seconds[] = { { "s", 1.0 }, { "ms", 0.001 } };
    static constexpr UnitScale milliseconds[] = { { "ms", 1.0 }, { "s", 1000.0 } };
    static constexpr UnitScale hertz[] = { { "Hz", 1.0 }, { "kHz", 1000.0 } };
    static constexpr UnitScale decibels[] = { { "dB", 1.0 } };
    static constexpr UnitScale percent[] = { { "%", 1.0 } };

    const auto lookUp = [&unit] (const auto& table) -> std::optional<double> {
        for (const auto& entry : table)
            if (unit.equalsIgnoreCase (entry.unit))
                return entry.scale;
        return std::nullopt;
    };

    switch (parameterDefinitions[index].unitKind)
    {
        case kUnitDecaySeconds: return lookUp (seconds);
        case kUnitMilliseconds: return lookUp (milliseconds);
        case kUnitHertz:
        case kUnitFrequencyLike: return lookUp (hertz);
        case kUnitDecibels: return lookUp (decibels);
        case kUnitPercent: return lookUp (percent);
        default: return std::nullopt;
    }
}

float getValueForText (unsigned index, const juce::String& text)
{
    // Zero is snapped too, so a range starting at 20 falls back to 20. An index above 33 ends as 0
    // here instead of throwing.
    const float value = valueForText (index, text).value_or (snapValue (index, 0.0f));
    // The curve does not clamp, and single-precision rounding at a range end could land just
    // outside 0 to 1.
    return std::clamp (valueToNormalised (index, value), 0.0f, 1.0f);
}
} // namespace KDParameterText

juce::String unitSymbol (const juce::String& unit, int symbolSet)
{
    struct Glyphs
    {
        const char* unit;
        juce::juce_wchar set1; // 0: no glyph of its own in the alternate sets
        juce::juce_wchar set2;
        juce::juce_wchar plain;
    };

    static constexpr Glyphs glyphs[] = {
        { "dB/Oct", 0xEB00, 0xEC00, 0xE800 },
        { "kHz", 0xEB01, 0xEC01, 0xE801 },
        { "Hz", 0xEB02, 0xEC02, 0xE802 },
        { "dB", 0xEB03, 0xEC03, 0xE803 },
        { "%", 0xEB04, 0xEC04, 0xE804 },
        { "BPM", 0, 0, 0xE808 },
        { "s", 0xEB05, 0xEC05, 0xE805 },
        { "ms", 0xEB06, 0xEC06, 0xE806 },
        { "x", 0, 0, 0xE809 },
        { "#", 0, 0, KDJSymbolGlyphs::sharpSign },
        { "b", 0, 0, KDJSymbolGlyphs::flatSign },
    };

    for (const auto& g : glyphs)
    {
        // The whole unit must match, including letter case: "hz" finds no glyph.
        if (unit != g.unit)
            continue;
        // A zero entry, or any other symbol set, falls back to the plain glyph: "BPM" in set 1
        // still gives 0xE808.
        const juce::juce_wchar alternate = symbolSet == 1 ? g.set1 : symbolSet == 2 ? g.set2 : 0;
        return juce::String::charToString (alternate != 0 ? alternate : g.plain);
    }

    return unit;
}

juce::String curlyQuoted (const juce::String& text)
{
    return juce::String::charToString (0x201C) + text + juce::String::charToString (0x201D);
}
