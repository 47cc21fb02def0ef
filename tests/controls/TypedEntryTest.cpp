/*
 * Checks typed entry without a control: which texts a pattern admits while typing, what value a
 * finished text reads as, and whether choice digits wait for more. Texts are read against rows of
 * parameterDefinitions picked by index, so reordering that table changes what a case tests. The
 * patterns are looser than the parser, because a half-typed text must pass: "-" is admitted but
 * reads as nothing. The patterns are tested twice, on chosen texts and against regular expressions
 * over many generated ones.
 */
#include "KDJTypedEntry.h"
#include "KDParameterDefinition.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

using juce::parseTypedEntry;

namespace
{
namespace typed_entry_test
{
// Whether the control of an index takes note values, as the control base decides it.
bool takesNoteValues(unsigned index)
{
    // Milliseconds and decay seconds are enough by themselves, while hertz counts only when the
    // row is not formatted as a frequency. The rule is written out again here, so a change in the
    // control base has to be made in both places.
    const auto& row = parameterDefinitions[index];
    return row.unitKind == kUnitMilliseconds || row.unitKind == kUnitDecaySeconds
        || (row.unitKind == kUnitHertz && row.formatKind != kFormatFrequency);
}

// NaN marks a tempo that is not known, which leaves 0 free to be tested as a tempo of its own.
constexpr double noTempo = std::numeric_limits<double>::quiet_NaN();

TEST(TypedEntry, TextsReadAsValues)
{
    struct Case
    {
        const char* text;
        unsigned index;
        double tempo;
        double expected;
    };
    // At 120 beats a minute a quarter lasts 500 ms and an eighth 250 ms; T takes two thirds of
    // that, 166.67, and d one and a half times, 375. Note names count from C-1 as 0 with A4 as 69
    // at 440 Hz, so D#5 is 75 and gives 440 * 2^(6/12) = 622.25.
    const Case cases[] = {
        {"1.5k", 13, noTempo, 1500.0},     // gate time
        {"1.5K", 13, noTempo, 1500.0},
        {"250", 13, noTempo, 250.0},
        {"A4", 7, noTempo, 440.0},         // note names on the filter range
        {"a4", 7, noTempo, 440.0},
        {"D#5", 7, noTempo, 622.2539674},
        {"Bb-1", 7, noTempo, 14.5676},
        {"C-1", 7, noTempo, 8.1757989},    // note 0
        {"A", 7, noTempo, 440.0},          // no octave: octave 4
        {"A11", 7, noTempo, 440.0},        // an octave out of range is ignored
        {"1/4", 2, 120.0, 500.0},          // pre-delay: note lengths of the host tempo
        {"1/8T", 2, 120.0, 166.6666667},
        {"1/8t", 2, 120.0, 166.6666667},
        {"1/8d", 2, 120.0, 375.0},
        {"1/8D", 2, 120.0, 375.0},
        {"1/4", 2, noTempo, 0.25},         // without a tempo, a plain fraction
        {"1/4", 2, 0.0, 0.25},
        {"1/4", 1, 120.0, 0.5},            // decay: seconds
        {"3/4", 16, 120.0, 0.75},          // mix takes no note values
        {"1/4", 3, noTempo, 5.0},          // the note parameter's patterns come first
        {"14", 3, noTempo, 5.0},
        {"3", 3, noTempo, 3.0},
        {"0", 3, noTempo, 0.0},
        {"1", 14, noTempo, 6.0},
        {"1/2", 14, noTempo, 5.0},
        {"-6", 17, noTempo, -6.0},         // a minus before a digit: a negative number
        {"-1.5k", 17, noTempo, -1500.0},
        {"12.", 16, noTempo, 12.0},
    };
    for (const auto& c : cases)
    {
        // Left unassigned, the tempo is invalid, which the parser takes as none known.
        QRVChecked<double> tempo;
        if (!std::isnan(c.tempo))
            tempo = c.tempo;
        const auto value = parseTypedEntry(c.text, parameterDefinitions[c.index], takesNoteValues(c.index), tempo);
        ASSERT_TRUE(value.isValid()) << '"' << c.text << "\" on index " << c.index;
        EXPECT_NEAR(value.value, c.expected, 1.0e-4) << '"' << c.text << "\" on index " << c.index;
    }
}

TEST(TypedEntry, TextsThatReadAsNothing)
{
    struct Case
    {
        const char* text;
        unsigned index;
    };
    const Case cases[] = {
        {"", 16},
        {"-", 17},
        {".5", 16},
        {"-.5", 17},
        {"/4", 16},
        {"k", 16},
        {"Cb-1", 7},   // note -1
        {"B#10", 7},   // note 144
        {"1/0", 16},   // no value, not the maximum
        {"0/0", 16},
        {"1/", 16},
        {"x", 16},
    };
    QRVChecked<double> tempo;
    // A tempo is set so that no text here fails merely for the lack of one.
    tempo = 120.0;
    for (const auto& c : cases)
    {
        EXPECT_FALSE(parseTypedEntry(c.text, parameterDefinitions[c.index], takesNoteValues(c.index), tempo).isValid())
            << '"' << c.text << "\" on index " << c.index;
    }
    // Index 16 takes no note values, so the zero denominator is tried again where a fraction is
    // read as a note length.
    EXPECT_FALSE(parseTypedEntry("1/0", parameterDefinitions[2], true, tempo).isValid());
}

TEST(TypedEntry, ValueListsSelectTheNearestEntry)
{
    // A copy, so that the list does not change the shared table for other tests.
    auto row = parameterDefinitions[16];
    row.allowedValues = {1.0f, 2.0f, 4.0f, 8.0f};
    const struct
    {
        const char* text;
        // The result is the position in the list, not the value. 3 is as near to 2 as to 4 and
        // takes the lower, position 1; 3.5 is nearer to 4, position 2; 50 is past the end and
        // takes the last, position 3.
        double index;
    } cases[] = {{"0", 0.0}, {"1", 0.0}, {"2", 1.0}, {"3", 1.0}, {"3.5", 2.0}, {"6", 2.0}, {"7", 3.0}, {"50", 3.0}};
    for (const auto& c : cases)
    {
        const auto value = parseTypedEntry(c.text, row, false, {});
        ASSERT_TRUE(value.isValid()) << c.text;
        EXPECT_EQ(value.value, c.index) << c.text;
    }
}

TEST(TypedEntry, PatternsAdmitWhatCanBeRead)
{
    using juce::fitsEntryPattern;
    struct Case
    {
        int kind;
        bool noteValues;
        const char* text;
        bool fits;
    };
    // Each text is judged as something that may still be typed on, so "Bb-" fits while its octave
    // is missing. Choice digits and noEntry admit not even "1" by this function.
    const Case cases[] = {
        {juce::numberEntry, false, "-", true},
        {juce::numberEntry, false, "-1.5k", true},
        {juce::numberEntry, false, "1.5k2", false},
        {juce::numberEntry, false, "1/4", false},
        {juce::numberEntry, true, "1/4", true},
        {juce::numberEntry, true, "1/8T", true},
        {juce::numberEntry, true, "1/8x", false},
        {juce::numberEntry, false, "x", false},
        {juce::numberEntry, false, "750 ms", true},
        {juce::numberEntry, false, "2.5kHz", true},
        {juce::numberEntry, false, "-6dB", true},
        {juce::numberEntry, false, "50%", true},
        {juce::numberEntry, false, "750  ms", false},
        {juce::numberEntry, false, "750ms2", false},
        {juce::numberEntry, false, "ms", false},         // a unit needs a number before it
        {juce::numberEntry, false, ".5 s", true},        // a prefix still: it reads as nothing
        {juce::numberEntry, true, "0.5s", true},
        {juce::numberOrNoteName, false, "2.5 kHz", true},
        {juce::numberEntry, false, " ", false},
        {juce::numberOrNoteName, false, "D#5", true},
        {juce::numberOrNoteName, false, "Bb-", true},
        {juce::numberOrNoteName, false, "H", false},
        {juce::numberOrNoteName, false, "12.5", true},
        {juce::fractionEntry, false, "1/64", true},
        {juce::fractionEntry, false, "-1", false},
        {juce::choiceDigits, false, "1", false},
        {juce::noEntry, false, "1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitsEntryPattern(c.kind, c.noteValues, c.text), c.fits) << "kind " << c.kind << " \"" << c.text << '"';
}

// The entry kinds' languages written as regular expressions, the matcher's reference. Every text over an
// alphabet of every character class the forms tell apart, up to three characters, and many longer ones.
TEST(TypedEntry, PatternsReadTheLanguagesOfTheirExpressions)
{
// A macro, because the pieces must be joined as adjacent string literals. It holds two
// alternatives, a number that may be unfinished and a number with a unit, and only the second
// begins with its own ^, so each use has to supply the first ^ and the last $.
#define NUMBER_WITH_UNIT                                                                                          \
    R"(\-?\d*\.?\d*[Kk]?$|^\-?(?:\d+\.?\d*|\.\d+) ?(?:[Kk](?:[Hh][Zz]?)?|[Hh][Zz]?|[Mm][Ss]?|[Ss]|[Dd][Bb]?|%)?)"
    struct Language
    {
        int kind;
        bool noteValues;
        std::regex expression;
    };
    const Language languages[] = {
        {juce::numberEntry, false, std::regex("^" NUMBER_WITH_UNIT "$")},
        {juce::numberEntry, true, std::regex(R"(^\-?\d*[\.\/]?\d*[KkTtDd]?$|^)" NUMBER_WITH_UNIT "$")},
        {juce::numberOrNoteName, false, std::regex("^" NUMBER_WITH_UNIT R"($|^[A-Ga-g][#b]?\-?\d*$)")},
        {juce::fractionEntry, false, std::regex(R"(^\d*\/?\d*$)")},
    };
#undef NUMBER_WITH_UNIT

    const std::vector<std::string> alphabet {"-", ".", "/", " ", "0", "7", "k", "K", "h", "H", "z", "Z", "m", "M",
                                             "s", "S", "d", "D", "b", "B", "%", "t", "T", "A", "g", "#", "x", "\u00E9"};
    std::vector<std::string> texts {""};
    for (std::size_t begin = 0, length = 1; length <= 3; ++length)
    {
        // The end is fixed before the loop because push_back makes the list grow. From begin to
        // end lie the texts one character shorter, and each is extended by all 28 symbols: 1 + 28
        // + 784 + 21952 = 22765 texts. Indices stay valid when the vector reallocates, iterators
        // would not.
        const std::size_t end = texts.size();
        for (std::size_t i = begin; i < end; ++i)
            for (const auto& symbol : alphabet)
                texts.push_back(texts[i] + symbol);
        begin = end;
    }
    // The fixed seed gives the same texts in every run, so a failure can be repeated. The plain
    // remainder is used below because the standard distributions may differ between libraries.
    std::mt19937 random(69);
    const std::vector<std::string> numberish {"-", ".", "0", "1", "5", "9", " ", "k", "H", "z", "m", "s", "d", "B", "%",
                                              "/", "t", "D"};
    for (int i = 0; i < 20000; ++i)
    {
        // Odd rounds draw from symbols common in numbers and units, since long texts from the full
        // alphabet would seldom match.
        const auto& symbols = i % 2 == 0 ? alphabet : numberish;
        std::string text;
        // The length runs from 4, where the complete list stops, to one below maximumTypedLength,
        // counted in symbols.
        for (auto length = 4 + random() % (juce::maximumTypedLength - 4); length > 0; --length)
            text += symbols[random() % symbols.size()];
        texts.push_back(text);
    }

    for (const auto& language : languages)
        for (const auto& text : texts)
            ASSERT_EQ(juce::fitsEntryPattern(language.kind, language.noteValues, juce::String::fromUTF8(text.c_str())),
                      std::regex_match(text, language.expression))
                << "kind " << language.kind << (language.noteValues ? " with note values" : "") << " \"" << text << '"';
}

TEST(TypedEntry, ChoiceNumbersAndTheirTimer)
{
    // Choice numbers count from 1, so disabling the fifth entry leaves 4 as the highest. A digit
    // has to wait only when the highest enabled number has two digits.
    auto row = parameterDefinitions[28]; // five choices
    EXPECT_EQ(juce::highestChoiceNumber(row), 5);
    EXPECT_FALSE(juce::choiceDigitsWait(row));
    row.disabledChoices = {false, false, false, false, true};
    EXPECT_EQ(juce::highestChoiceNumber(row), 4);

    row.valueNames.assign(12, "x");
    // The list from the five-choice case has to go before the row counts as twelve enabled
    // choices.
    row.disabledChoices.clear();
    EXPECT_TRUE(juce::choiceDigitsWait(row));
    row.disabledChoices.assign(12, false);
    // Positions 9 to 11 are the choices numbered 10 to 12.
    row.disabledChoices[11] = row.disabledChoices[10] = row.disabledChoices[9] = true;
    EXPECT_FALSE(juce::choiceDigitsWait(row)); // the highest enabled choice is 9

    // Without a list of choices, the parameters whose values run past 9 wait.
    EXPECT_TRUE(juce::choiceDigitsWait(parameterDefinitions[16]));
    EXPECT_FALSE(juce::choiceDigitsWait(parameterDefinitions[3]));
}
} // namespace typed_entry_test
} // namespace
