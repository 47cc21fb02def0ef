#pragma once

#include "KDJLanguage.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The words and numbers shown for a parameter's real value, and the reading of a typed text back into a
// value. These copy strings and allocate: not for the audio thread.

struct KDValueText
{
    juce::String text;
    bool isSpecial = false; // the text is one of the record's special texts ("Off", "Inf", ...)
};

// The value text without unit. `rawSingleName` shows a lone value name as it is instead of as "On"/"Off";
// `formatZero` formats a zero with the record's format even where the control style would shorten it.
// Throws std::out_of_range "array::at" for an index above 33, and std::out_of_range for a value-name
// position beyond the record's list.
KDValueText valueToText (unsigned index, bool rawSingleName, KDJLanguage::Language language, bool formatZero,
                         float value);

// The unit label that goes with the value text (possibly empty). `alwaysUnit` keeps the unit even where the
// control style leaves it out. Throws std::out_of_range "array::at" for an index above 33.
juce::String unitText (unsigned index, bool alwaysUnit, float value);

// The texts of one parameter as the host and the value displays show them, and the reading of typed text.
namespace KDParameterText
{
    // The host's text of a normalised value: snapped value, text and unit, in parentheses when the
    // disabled-choices set marks the value's choice.
    juce::String getText (unsigned index, float normalised, const std::vector<bool>& disabledChoices = {});

    // Text, one blank and the unit (the blank stays when the unit is empty).
    juce::String getTextWithUnit (unsigned index, KDJLanguage::Language language, float value);

    // The snapped real value a typed text stands for, or nothing when the text names no value. Accepts what
    // getText shows (value names, special texts, numbers with their unit) and plain numbers; a number's unit
    // is read as typedUnitScale reads it. A number too large to hold ("1e309", "inf") stands for the end of the
    // range on its side; "nan" names no value.
    std::optional<float> valueForText (unsigned index, const juce::String& text);

    // The factor that brings a number typed with this unit into the parameter's own unit: 1 without a unit,
    // 1000 for "k", and the unit's own scale for a unit of the kind the parameter's texts show (a time shown
    // in seconds also takes "ms", one shown in milliseconds also "s"; a frequency "Hz" and "kHz"). Nothing
    // for any other unit, so that "750 Hz" on a time is never read as 750 of its own unit. Letter case and
    // blanks around the unit do not count.
    std::optional<double> typedUnitScale (unsigned index, const juce::String& unit);

    // The normalised value (0 to 1) for a typed text; a text that names no value gives the value 0 brought
    // into the parameter's range.
    float getValueForText (unsigned index, const juce::String& text);
} // namespace KDParameterText

// A unit as the one-character glyph of the plug-in's symbol font; symbol sets 1 and 2 are the alternate
// glyph sets. A unit no set knows comes back unchanged.
juce::String unitSymbol (const juce::String& unit, int symbolSet);

// The text between typographic double quotes.
juce::String curlyQuoted (const juce::String& text);
