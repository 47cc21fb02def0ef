#pragma once

#include <juce_core/juce_core.h>

// Decimal numbers in outside text (a host's state, typed or pasted values, command lines), read as the
// framework's String::getDoubleValue reads them: leading blanks, a sign, "nan" or "inf", digits with at most one
// point, an exponent. The framework's reader sums exponent digits in a plain int, which overflows on a long
// run of them; this one reads any length, and a value beyond double's range becomes an infinity or zero.

// Reads the number at `text` and leaves `text` just past it. Where no number starts, gives 0 and leaves
// `text` where it was.
double readDecimal (juce::CharPointer_UTF8& text);

// The number at the start of `text`, or 0 where none starts.
double decimalValue (const juce::String& text);
