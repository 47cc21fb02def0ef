/*
 * Scans a number by hand, collecting its ASCII characters in a string that strtod_l then converts
 * under the "C" locale. The caller's pointer moves only once a number, "nan" or "inf" has been
 * recognised.
 */
#include "DecimalText.h"

#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace
{
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

bool isLetter (juce::juce_wchar c, char lower)
{
    return c == static_cast<juce::juce_wchar> (lower) || c == static_cast<juce::juce_wchar> (lower - 'a' + 'A');
}

// Whatever locale the host set, a point is the decimal separator.
double parseAscii (const std::string& ascii)
{
    // Created once on first use and kept for the life of the process, so later calls don't build a
    // locale.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    return strtod_l (ascii.c_str(), nullptr, cLocale);
}
} // namespace

double readDecimal (juce::CharPointer_UTF8& text)
{
    auto p = text.findEndOfWhitespace();
    std::string ascii;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ascii += static_cast<char> (*p);
        ++p;
    }

    // The && chain stops at the first mismatch, so a short text is not read past its terminator.
    if (isLetter (p[0], 'n') && isLetter (p[1], 'a') && isLetter (p[2], 'n'))
    {
        text = p + 3;
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (isLetter (p[0], 'i') && isLetter (p[1], 'n') && isLetter (p[2], 'f'))
    {
        text = p + 3;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }

    int digits = 0;
    bool point = false;
    for (;; ++p)
    {
        if (isDigit (*p))
            ++digits;
        else if (*p == '.' && ! point)
            point = true;
        else
            break;
        ascii += static_cast<char> (*p);
    }
    // Returns without touching `text`, so for " -." the caller's pointer still stands at the
    // blank.
    if (digits == 0)
        return 0.0;

    // An exponent counts only with at least one digit; "2e" and "2e-" are the number 2 and text after it.
    if (isLetter (*p, 'e'))
    {
        // `q` looks ahead while `p` stays on the "e"; both are joined only if a digit follows.
        // "2e-3x" leaves "x", "2e-x" leaves "e-x".
        auto q = p + 1;
        std::string exponent = "e";
        if (*q == '-' || *q == '+')
            exponent += static_cast<char> (*q++);
        const auto firstDigit = q;
        for (; isDigit (*q); ++q)
            exponent += static_cast<char> (*q);
        if (q != firstDigit)
        {
            ascii += exponent;
            p = q;
        }
    }

    text = p;
    return parseAscii (ascii);
}

double decimalValue (const juce::String& text)
{
    auto p = text.getCharPointer();
    return readDecimal (p);
}
