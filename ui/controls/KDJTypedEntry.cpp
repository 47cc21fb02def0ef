#include "KDJTypedEntry.h"

#include "DecimalText.h"
#include "ValueTexts.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <string_view>

namespace juce
{
namespace
{
// The texts an entry takes while it is being typed, read by hand in one pass: a regular-expression matcher
// recursed once per character and ran the window's thread out of stack on a few thousand typed digits. Above
// each reader, the form it takes in pattern notation.
class Scan
{
public:
    explicit Scan(std::string_view text) : rest(text) {}

    bool take(char c)
    {
        if (rest.empty() || rest.front() != c)
            return false;
        rest.remove_prefix(1);
        return true;
    }

    bool takeOneOf(std::string_view set)
    {
        if (rest.empty() || set.find(rest.front()) == std::string_view::npos)
            return false;
        rest.remove_prefix(1);
        return true;
    }

    std::size_t takeDigits()
    {
        std::size_t n = 0;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
            ++n;
        rest.remove_prefix(n);
        return n;
    }

    bool atEnd() const { return rest.empty(); }
    std::string_view remaining() const { return rest; }

private:
    std::string_view rest;
};

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// -?\d*\.?\d*[Kk]?  A number with "k" for thousands.
bool isPlainNumber(std::string_view text)
{
    Scan s(text);
    s.take('-');
    s.takeDigits();
    s.take('.');
    s.takeDigits();
    s.takeOneOf("Kk");
    return s.atEnd();
}

// -?(\d+\.?\d*|\.\d+) ?  and the beginning of any unit a value text shows. Units of another kind than the
// control's may be typed so that they can be refused as a whole on commit, rather than dropped letter by
// letter, which would leave a bare number read in the control's own unit.
bool isNumberWithUnit(std::string_view text)
{
    Scan s(text);
    s.take('-');
    if (s.takeDigits() > 0)
    {
        s.take('.');
        s.takeDigits();
    }
    else if (!s.take('.') || s.takeDigits() == 0)
        return false;
    s.take(' ');

    const auto unit = s.remaining();
    if (unit.empty())
        return true;
    for (const std::string_view known : {"khz", "hz", "ms", "s", "db", "%"})
    {
        if (unit.size() > known.size())
            continue;
        bool prefix = true;
        for (std::size_t i = 0; i < unit.size() && prefix; ++i)
            prefix = lowerAscii(unit[i]) == known[i];
        if (prefix)
            return true;
    }
    return false;
}

// -?\d*[./]?\d*[KkTtDd]?  A note length: a fraction, then triplet or dotted.
bool isNoteLength(std::string_view text)
{
    Scan s(text);
    s.take('-');
    s.takeDigits();
    s.takeOneOf("./");
    s.takeDigits();
    s.takeOneOf("KkTtDd");
    return s.atEnd();
}

// [A-Ga-g][#b]?-?\d*  A note name and its octave.
bool isNoteName(std::string_view text)
{
    Scan s(text);
    if (!s.takeOneOf("ABCDEFGabcdefg"))
        return false;
    s.takeOneOf("#b");
    s.take('-');
    s.takeDigits();
    return s.atEnd();
}

// \d*/?\d*
bool isFraction(std::string_view text)
{
    Scan s(text);
    s.takeDigits();
    s.take('/');
    s.takeDigits();
    return s.atEnd();
}

bool isDigit(juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// The note number of a letter at octave 4.
int letterNote(juce_wchar letter)
{
    switch (CharacterFunctions::toUpperCase(letter))
    {
        case 'C': return 60;
        case 'D': return 62;
        case 'E': return 64;
        case 'F': return 65;
        case 'G': return 67;
        case 'A': return 69;
        case 'B': return 71;
        default: return -1;
    }
}

QRVChecked<double> noteNameValue(const String& text)
{
    int note = letterNote(text[0]);
    if (text.length() > 1 && text[1] == '#')
        note += 1;
    else if (text.length() > 1 && text[1] == 'b')
        note -= 1;

    // The trailing run of digits is the octave, negative after a "-".
    int end = text.length();
    int start = end;
    while (start > 1 && isDigit(text[start - 1]))
        --start;
    if (start < end)
    {
        int octave = digitsValue(text, start, end, 100);
        if (text[start - 1] == '-')
            octave = -octave;
        if (octave >= -1 && octave <= 10)
            note = (note - 48) + 12 * octave;
    }
    if (note < 0 || note > 143)
        return {};
    constexpr double twelfthRootOfTwo = 1.0594630943592953;
    return 440.0 * std::pow(twelfthRootOfTwo, static_cast<double>(note - 69));
}

// A fraction's value, or nothing when it is not a finite number (a zero denominator).
QRVChecked<double> fractionValue(const String& text, const KDParameterDefinition& row, bool acceptsNoteValues,
                                 const QRVChecked<double>& hostTempo)
{
    StringArray parts;
    parts.addTokens(text, "/", "");
    if (parts.size() != 2)
        return decimalValue(text);

    const double a = decimalValue(parts[0]);
    const double b = decimalValue(parts[1]);
    double value = a / b;
    if (acceptsNoteValues && hostTempo.isValid() && hostTempo.value != 0.0)
    {
        double length = a / b;
        const auto last = parts[1].getLastCharacter();
        if (last == 'T' || last == 't')
            length *= 2.0 / 3.0;
        else if (last == 'D' || last == 'd')
            length *= 1.5;
        const double seconds = length * 240.0 / hostTempo.value;
        if (!std::isfinite(seconds))
            return {};
        if (row.unitKind == kUnitMilliseconds)
            value = seconds * 1000.0;
        else if (row.unitKind == kUnitHertz)
        {
            if (!(seconds > 0.0))
                return {};
            value = 1.0 / seconds;
        }
        else
            value = seconds;
    }
    if (!std::isfinite(value))
        return {};
    return value;
}

// Rules 4 and 5 on a text that starts with a digit: the number, then "k" for thousands or a unit of the
// control's kind read in that unit. Anything else after the number reads as nothing.
QRVChecked<double> numberValue(const String& text, const KDParameterDefinition& row)
{
    auto end = text.getCharPointer();
    const double number = readDecimal(end);
    const auto scale = KDParameterText::typedUnitScale(static_cast<unsigned>(row.index), String(end));
    if (!scale.has_value())
        return {};
    return number * *scale;
}

double nearestListIndex(double value, const std::vector<float>& list)
{
    const auto above = std::lower_bound(list.begin(), list.end(), static_cast<float>(value));
    if (above == list.begin())
        return 0.0;
    if (above == list.end())
        return static_cast<double>(list.size() - 1);
    const auto upper = static_cast<double>(above - list.begin());
    if (static_cast<double>(*above) == value)
        return upper;
    const double below = static_cast<double>(*(above - 1));
    return (static_cast<double>(*above) - value) < (value - below) ? upper : upper - 1.0;
}
} // namespace

int digitsValue(const String& text, int start, int end, int ceiling)
{
    int value = 0;
    for (int i = std::max(start, 0); i < std::min(end, text.length()); ++i)
        if (isDigit(text[i]))
            value = std::min(value * 10 + static_cast<int>(text[i] - '0'), ceiling);
    return value;
}

bool fitsEntryPattern(int entryKind, bool acceptsNoteValues, const String& text)
{
    if (text.length() > maximumTypedLength)
        return false;
    const auto utf8 = text.toStdString();
    const std::string_view typed(utf8);
    switch (entryKind)
    {
        case numberEntry:
            return (acceptsNoteValues && isNoteLength(typed)) || isPlainNumber(typed) || isNumberWithUnit(typed);
        case numberOrNoteName:
            return isPlainNumber(typed) || isNumberWithUnit(typed) || isNoteName(typed);
        case fractionEntry:
            return isFraction(typed);
        default:
            return false;
    }
}

QRVChecked<double> parseTypedEntry(const String& text, const KDParameterDefinition& row, bool acceptsNoteValues,
                                   const QRVChecked<double>& hostTempo)
{
    QRVChecked<double> value;
    const auto utf8 = text.toStdString();
    for (std::size_t i = 0; i < row.entryPatterns.size() && !value.isValid(); ++i)
        if (std::regex_match(utf8, row.entryPatterns[i]))
            value = static_cast<double>(i);

    const auto first = text[0];
    if (value.isValid())
    {
    }
    else if (letterNote(first) >= 0)
        value = noteNameValue(text);
    else if (isDigit(first) && text.containsChar('/'))
        value = fractionValue(text, row, acceptsNoteValues, hostTempo);
    else if (isDigit(first))
        value = numberValue(text, row);
    else if (first == '-' && isDigit(text[1]))
    {
        value = numberValue(text.substring(1), row);
        if (value.isValid())
            value = -value.value;
    }

    if (value.isValid() && !std::isfinite(value.value))
        value.clear();
    if (value.isValid() && !row.allowedValues.empty())
        value = std::min(nearestListIndex(value.value, row.allowedValues), static_cast<double>(row.maxValue));
    return value;
}

int highestChoiceNumber(const KDParameterDefinition& row)
{
    for (auto k = static_cast<int>(row.valueNames.size()); k >= 1; --k)
    {
        const auto i = static_cast<std::size_t>(k - 1);
        if (i >= row.disabledChoices.size() || !row.disabledChoices[i])
            return k;
    }
    return 0;
}

bool choiceDigitsWait(const KDParameterDefinition& row)
{
    if (!row.valueNames.empty())
        return highestChoiceNumber(row) >= 10;
    // Without a list of choices: the parameters whose values run past 9.
    switch (row.index)
    {
        case 1: case 2: case 5: case 7: case 8: case 10: case 11: case 13:
        case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 25:
        case 31: case 32: case 33:
            return true;
        default:
            return false;
    }
}
} // namespace juce
