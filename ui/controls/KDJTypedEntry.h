#pragma once

#include "KDParameterDefinition.h"
#include "QRVChecked.h"

#include <juce_core/juce_core.h>

namespace juce
{
// What a control accepts as typed text.
enum KDJEntryKind : int
{
    noEntry = 0,
    numberEntry = 1,       // a number, "k" for thousands; note fractions where the parameter takes them
    choiceDigits = 2,      // the number of a choice, 1 for the first
    numberOrNoteName = 3,  // a number, or a note name with an optional octave ("A4", "D#5", "Bb-1")
    fractionEntry = 4      // "a/b"
};

// The most characters an entry holds: no value needs more, and a longer text is swallowed key by key.
constexpr int maximumTypedLength = 32;

// Whether a text may stand in the entry while it is being typed: a prefix of something the entry kind can
// read, at most maximumTypedLength characters. Kinds without text (none, choice digits) accept nothing.
bool fitsEntryPattern(int entryKind, bool acceptsNoteValues, const String& text);

// The plain value a typed text stands for on a parameter, or nothing for a text that does not read as a
// value. Rules in order: the row's value patterns (pattern i means value i); a note name (440 Hz at A4);
// a fraction (a note length of the host tempo where the parameter takes note values and a tempo is known,
// else a / b); a number with "k" for thousands; a plain number. A leading "-" before a digit negates a
// number. Where the row has a value list, the value becomes the index of the nearest entry. The value is
// not limited to the parameter's range: the caller snaps it.
QRVChecked<double> parseTypedEntry(const String& text, const KDParameterDefinition& row, bool acceptsNoteValues,
                                   const QRVChecked<double>& hostTempo);

// The number the decimal digits of text[start, end) spell, other characters skipped, read saturating at
// `ceiling`: a long run of digits is past it, never a number wrapped round to a small one.
int digitsValue(const String& text, int start, int end, int ceiling);

// The number of the highest choice that is not disabled, 0 when the row lists no choices.
int highestChoiceNumber(const KDParameterDefinition& row);

// Whether typed choice digits wait for a second digit before they are applied.
bool choiceDigitsWait(const KDParameterDefinition& row);
} // namespace juce
