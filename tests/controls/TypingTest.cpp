#include "ControlTestSupport.h"
#include "KDJControlPainter.h"
#include "KDJTextEditor.h"
#include "../support/SmallStack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using controltest::Bench;
using controltest::GestureRecorder;
using juce::KDJControl;

namespace
{
namespace typing_test
{
KDJControl::Options entry(int kind)
{
    KDJControl::Options options;
    options.entryKind = kind;
    return options;
}

// Records every text the base hands to typedTextChanged.
struct TextWatcher : juce::KDJBlankControl
{
    using KDJBlankControl::KDJBlankControl;
    void typedTextChanged(const juce::String& text) override { texts.push_back(text.toStdString()); }
    std::vector<std::string> texts;
};

TEST(Typing, CharactersThePatternTakesOrSwallows)
{
    struct Case
    {
        unsigned index;
        int kind;
        const char* typed;   // typed one by one
        bool lastHandled;    // what the last character answered
        const char* text;    // the typed text afterwards
    };
    const Case cases[] = {
        {16, juce::numberEntry, "x", false, ""},      // nothing typed: a stray key goes on to the host
        {16, juce::numberEntry, " ", false, ""},
        {16, juce::numberEntry, "12", true, "12"},
        {16, juce::numberEntry, "12x", true, "12"},   // while typing it is swallowed
        {16, juce::numberEntry, "1/", true, "1"},     // no fractions on the mix
        {2, juce::numberEntry, "1/8T", true, "1/8T"}, // the pre-delay takes note values
        {16, juce::numberEntry, "-1.5k", true, "-1.5k"},
        {7, juce::numberOrNoteName, "D#5", true, "D#5"},
        {7, juce::numberOrNoteName, "H", false, ""},
        {3, juce::fractionEntry, "1/4", true, "1/4"},
        {16, juce::noEntry, "1", false, ""},
        {16, juce::numberEntry, "1 ", true, "1 "},    // a blank may stand before a unit
        {16, juce::numberEntry, "1  ", true, "1 "},   // but only one
        {1, juce::numberEntry, "750ms", true, "750ms"},
        {1, juce::numberEntry, "750Hz", true, "750Hz"}, // kept, so that it can be refused whole
        {1, juce::numberEntry, "750mx", true, "750m"},
        {7, juce::numberOrNoteName, "2.5 kHz", true, "2.5 kHz"},
    };
    for (const auto& c : cases)
    {
        Bench bench(c.index, entry(c.kind));
        EXPECT_EQ(bench.type(c.typed), c.lastHandled) << '"' << c.typed << "\" on index " << c.index;
        EXPECT_EQ(bench.control->typedText.text.toStdString(), c.text) << '"' << c.typed << "\" on index " << c.index;
    }
}

TEST(Typing, CommitsSetTheValueInOneGesture)
{
    struct Case
    {
        unsigned index;
        int kind;
        double tempo;      // 0: none known
        const char* typed;
        float expected;    // the parameter's real value afterwards
    };
    const Case cases[] = {
        {13, juce::numberEntry, 0, "1.5k", 1500.0f},
        {7, juce::numberOrNoteName, 0, "A4", 440.0f},
        {7, juce::numberOrNoteName, 0, "D#5", 622.0f},   // 622.25 on the 1 Hz grid
        {7, juce::numberOrNoteName, 0, "Bb-1", 20.0f},   // 14.57 Hz, below the range
        {2, juce::numberEntry, 120, "1/4", 500.0f},
        {2, juce::numberEntry, 120, "1/8T", 167.0f},
        {2, juce::numberEntry, 120, "1/8d", 375.0f},
        {2, juce::numberEntry, 0, "1/4", 0.0f},           // 0.25 ms without a tempo
        {3, juce::fractionEntry, 0, "1/4", 5.0f},
        {3, juce::fractionEntry, 0, "14", 5.0f},
        {3, juce::fractionEntry, 0, "3", 3.0f},
        {17, juce::numberEntry, 0, "-6", -6.0f},
        {17, juce::numberEntry, 0, "99", 12.0f},
        // A unit the control's texts show, or one of the same kind, reads the number in that unit.
        {1, juce::numberEntry, 0, "750ms", 0.8f},          // the decay's 0.1 s grid
        {1, juce::numberEntry, 0, "2.5 S", 2.5f},
        {2, juce::numberEntry, 0, "0.5s", 500.0f},
        {2, juce::numberEntry, 120, "120 ms", 120.0f},
        {13, juce::numberEntry, 0, "1.2s", 1200.0f},
        {8, juce::numberOrNoteName, 0, "2.5kHz", 2500.0f},
        {7, juce::numberOrNoteName, 0, "440 hz", 440.0f},
        {8, juce::numberOrNoteName, 0, "2.5k", 2500.0f},
        {17, juce::numberEntry, 0, "-6.5dB", -6.5f},
        {16, juce::numberEntry, 0, "40%", 40.0f},
    };
    for (const auto& c : cases)
    {
        Bench bench(c.index, entry(c.kind));
        if (c.tempo > 0)
            bench.control->hostTempo = c.tempo;
        GestureRecorder host(*bench.parameter);
        bench.type(c.typed);
        EXPECT_TRUE(bench.control->commitTypedEntry()) << c.typed;
        EXPECT_FLOAT_EQ(bench.real(), c.expected) << '"' << c.typed << "\" on index " << c.index;
        EXPECT_EQ(host.begins, 1) << c.typed;
        EXPECT_EQ(host.ends, 1) << c.typed;
        EXPECT_TRUE(bench.control->typedText.text.isEmpty());
        EXPECT_EQ(bench.parameter->openGestureCount(1), 0);
    }
}

TEST(Typing, TextsThatReadAsNothingSetNothing)
{
    struct Case
    {
        unsigned index;
        int kind;
        const char* typed;
    };
    const Case cases[] = {
        {17, juce::numberEntry, "-"},
        {17, juce::numberEntry, "-."},
        {2, juce::numberEntry, "1/"},
        {2, juce::numberEntry, "1/0"},
        {7, juce::numberOrNoteName, "Cb-1"},
        {7, juce::numberOrNoteName, "B#10"},
        // A unit of another kind than the control's texts show.
        {1, juce::numberEntry, "750Hz"},
        {2, juce::numberEntry, "2kHz"},
        {8, juce::numberOrNoteName, "5ms"},
        {16, juce::numberEntry, "3dB"},
        {17, juce::numberEntry, "-6%"},
        {2, juce::numberEntry, "5 d"},
    };
    for (const auto& [index, kind, typed] : cases)
    {
        Bench bench(index, entry(kind));
        GestureRecorder host(*bench.parameter);
        const float before = bench.real();
        bench.type(typed);
        EXPECT_FALSE(bench.control->typedText.text.isEmpty()) << typed;
        EXPECT_TRUE(bench.control->commitTypedEntry()) << typed;
        EXPECT_EQ(bench.real(), before) << typed;
        EXPECT_EQ(host.begins, 0) << typed;
        EXPECT_TRUE(bench.control->typedText.text.isEmpty()) << typed;
    }
    Bench idle(16, entry(juce::numberEntry));
    EXPECT_FALSE(idle.control->commitTypedEntry());
}

TEST(Typing, ChoiceDigitsCommitAtOnceOrAfterTheirTimer)
{
    // Gate Target: five choices, "3" is the third at once.
    Bench five(28, entry(juce::choiceDigits));
    GestureRecorder host(*five.parameter);
    EXPECT_TRUE(five.control->typeCharacter('3'));
    EXPECT_EQ(five.real(), 2.0f);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_TRUE(five.control->typedText.text.isEmpty());
    EXPECT_TRUE(five.control->getPainter()->layer(KDJControl::digitCommitLayer).running.load());
    five.control->typeCharacter('0'); // 0 and 1 both pick the first
    EXPECT_EQ(five.real(), 0.0f);
    five.control->typeCharacter('9'); // past the last: the last
    EXPECT_EQ(five.real(), 4.0f);

    // Twelve choices wait 250 ms for a second digit.
    auto row = parameterDefinitions[16];
    row.valueNames.assign(12, "choice");
    Bench twelve(16, entry(juce::choiceDigits), row);
    auto& control = *twelve.control;
    control.typeCharacter('1');
    EXPECT_EQ(control.typedText.text, "1");
    twelve.steadyMs += 250;
    control.tick(true);
    EXPECT_EQ(twelve.real(), 50.0f);
    twelve.steadyMs += 1;
    control.tick(true);
    EXPECT_EQ(twelve.real(), 0.0f);
    EXPECT_TRUE(control.typedText.text.isEmpty());

    control.typeCharacter('1');
    twelve.steadyMs += 200;
    control.typeCharacter('2'); // within the wait: the timer starts again
    twelve.steadyMs += 200;
    control.tick(true);
    EXPECT_EQ(control.typedText.text, "12");
    twelve.steadyMs += 100;
    control.tick(true);
    EXPECT_EQ(twelve.real(), 11.0f);
}

TEST(Typing, ADisabledChoicePicksTheNearestValidOne)
{
    struct Case
    {
        std::vector<float> excluded;
        juce::juce_wchar digit;
        float expected;
    };
    const Case cases[] = {
        {{2.0f}, '3', 3.0f},             // 1 and 3 are as near: the upper
        {{2.0f, 3.0f}, '3', 1.0f},       // 1 is nearer than 4
        {{3.0f, 4.0f}, '5', 2.0f},       // only below
        {{0.0f, 1.0f}, '1', 2.0f},       // only above
        {{0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, '2', 1.0f}, // nothing valid: nothing is set
    };
    for (const auto& c : cases)
    {
        Bench bench(28, entry(juce::choiceDigits));
        bench.setReal(1.0f);
        bench.parameter->setExcludedValues(c.excluded);
        GestureRecorder host(*bench.parameter);
        bench.control->typeCharacter(c.digit);
        EXPECT_EQ(bench.real(), c.expected) << "digit " << static_cast<char>(c.digit) << " with " << c.excluded.size() << " left out";
        EXPECT_EQ(host.begins, c.excluded.size() == 5 ? 0 : 1);
    }
}

TEST(Typing, DeleteRemovesWholeCharactersAndCancelClears)
{
    KDJAudioParameter parameter(16, 50.0f);
    TextWatcher control(&parameter, 16, entry(juce::numberEntry));
    control.typeCharacter('1');
    control.typeCharacter('2');
    control.caretPhase.store(0.5f);
    EXPECT_TRUE(control.deleteTypedCharacter());
    EXPECT_EQ(control.typedText.text, "1");
    EXPECT_EQ(control.caretPhase.load(), 0.0f);

    control.typedText.set(juce::String::fromUTF8("1\xc3\xa9")); // a character of two bytes last
    EXPECT_TRUE(control.deleteTypedCharacter());
    EXPECT_EQ(control.typedText.text, "1");
    EXPECT_TRUE(control.deleteTypedCharacter());
    EXPECT_FALSE(control.deleteTypedCharacter());
    EXPECT_EQ(control.texts, (std::vector<std::string> {"1", "12", "1", "1\xc3\xa9", "1", ""}));

    control.typeCharacter('5');
    control.textDirty.store(false);
    control.cancelTypedEntry();
    EXPECT_TRUE(control.typedText.text.isEmpty());
    EXPECT_TRUE(control.textDirty.load());
    EXPECT_EQ(parameter.getRealValue(), 50.0f);

    // Choice digits are not edited character by character.
    Bench digits(28, entry(juce::choiceDigits));
    digits.control->typedText.set("1");
    EXPECT_FALSE(digits.control->deleteTypedCharacter());
}
// What an entry holds after the text was typed and the key repeated up to the entry's longest.
std::string filled(const std::string& start, char repeated)
{
    return start + std::string(juce::maximumTypedLength - start.size(), repeated);
}

constexpr int manyKeys = 100'000;

// Runs work as the window's message thread on a thread with the stack a host may give its window thread.
double secondsOnAWindowThread(const std::function<void()>& work)
{
    auto* const messages = juce::MessageManager::getInstance();
    double seconds = 0.0;
    testsupport::runOnSmallStack([&] {
        messages->setCurrentThreadAsMessageThread();
        const auto begin = std::chrono::steady_clock::now();
        work();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    });
    messages->setCurrentThreadAsMessageThread();
    return seconds;
}

// 100,000 characters typed into each kind of entry (a paste reaches an entry as keys too): no crash, no
// stall, and the entry holds what a value needs.
TEST(Typing, AnyLengthTypedIntoEveryKindOfEntry)
{
    auto twelveChoices = parameterDefinitions[16];
    twelveChoices.valueNames.assign(12, "choice");
    auto tapping = entry(juce::numberEntry);
    tapping.tapTempo = true;
    struct Case
    {
        const char* name;
        unsigned index;
        KDJControl::Options options;
        std::string start; // typed first, then the repeated key
        char repeated;
        std::string held;
        float committed;   // the value the whole entry sets
        const KDParameterDefinition* row = nullptr;
    };
    const Case cases[] = {
        {"digits on the mix", 16, entry(juce::numberEntry), "", '9', filled("", '9'), 100.0f},
        {"digits after a minus on a gain", 17, entry(juce::numberEntry), "-", '9', filled("-", '9'), -96.0f},
        {"decimals on the pre-delay, which takes note lengths", 2, entry(juce::numberEntry), "0.", '0',
         filled("0.", '0'), 0.0f},
        {"an octave after a note name", 7, entry(juce::numberOrNoteName), "A", '4', filled("A", '4'), 440.0f},
        {"a fraction's denominator", 3, entry(juce::fractionEntry), "1/", '6', filled("1/", '6'), 0.0f},
        // Past the last choice: the top of the range.
        {"choice numbers that wait for more", 16, entry(juce::choiceDigits), "", '9', filled("", '9'), 100.0f,
         &twelveChoices},
        {"taps a millisecond apart on a tap-tempo control", 2, tapping, "", 't', "", 1.0f},
    };
    for (const auto& c : cases)
    {
        Bench bench(c.index, c.options, c.row != nullptr ? *c.row : parameterDefinitions[c.index]);
        std::string held;
        const double seconds = secondsOnAWindowThread([&] {
            bench.type(c.start);
            for (auto n = c.start.size(); n < manyKeys; ++n)
            {
                bench.control->typeCharacter(static_cast<juce::juce_wchar>(c.repeated));
                ++bench.wallMs;
            }
            held = bench.control->typedText.text.toStdString();
            bench.control->commitTypedEntry();
        });
        EXPECT_LT(seconds, 10.0) << c.name;
        EXPECT_EQ(held, c.held) << c.name;
        EXPECT_EQ(bench.real(), c.committed) << c.name;
    }
}

// The preset forms' name and notes fields: 100,000 characters typed or pasted, in one go or onto a full
// field, leave the field's longest text, quickly.
TEST(Typing, AnyLengthTypedOrPastedIntoAField)
{
    using juce::KDJTextEditor;
    const auto many = juce::String::repeatedString("w", manyKeys);
    const auto longest = juce::String::repeatedString("w", KDJTextEditor::maximumLength);
    const auto typeEach = [](KDJTextEditor& field, const juce::String& text) {
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
            field.keyPressed(juce::KeyPress(static_cast<int>(*p), {}, *p));
    };
    const auto paste = [](KDJTextEditor& field, const juce::String& text) {
        field.clipboard.paste = [text] { return text; };
        field.keyPressed(juce::KeyPress('v', juce::ModifierKeys::commandModifier, 0));
    };
    struct Case
    {
        const char* name;
        juce::String before;
        std::function<void(KDJTextEditor&, const juce::String&)> enter;
        juce::String held;
    };
    const Case cases[] = {
        {"typed", "", typeEach, longest},
        {"pasted", "", paste, longest},
        {"pasted after a name", "Hall", paste, "Hall" + longest.dropLastCharacters(4)},
        {"typed into a longer text set before", longest + "xyz", typeEach, longest + "xyz"},
    };
    for (const auto& c : cases)
    {
        KDJTextEditor field;
        field.setSize(192, 26);
        field.setText(c.before);
        field.placeCaret(c.before.length(), false);
        const double seconds = secondsOnAWindowThread([&] { c.enter(field, many); });
        EXPECT_LT(seconds, 10.0) << c.name;
        EXPECT_EQ(field.getText(), c.held) << c.name;
        EXPECT_EQ(field.getCaretPosition(), c.held.length()) << c.name;
    }
}
} // namespace typing_test
} // namespace
