#pragma once

#include <string_view>

namespace KDJLanguage
{
    // The user-interface language. The numbers are stored in preferences and in the product's language
    // lists, so they never change.
    enum Language : int
    {
        English = 0,
        Korean = 1,
        Japanese = 2,
        Portuguese = 3,
        French = 4,
        Italian = 5,
        Spanish = 6,
        Arabic = 7,
        ChineseSimplified = 8,
        ChineseTraditional = 9,
        Asemic = 10,
        Hebrew = 11,
        NoLanguage = 12 // not "None": the X11 headers define that as a macro
    };

    // The language's code ("en", "zh-Hans", ...); empty for a value outside the enumeration.
    std::string_view languageCode (Language language) noexcept;

    // The language's name, also its display text and stored form ("English", "ChineseSimplified", ...);
    // empty for a value outside the enumeration.
    std::string_view languageName (Language language) noexcept;
} // namespace KDJLanguage
