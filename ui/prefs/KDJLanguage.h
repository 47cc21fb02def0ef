#pragma once

#include <string>

namespace KDJLanguage
{

// The user-interface language. NoLanguage means the user has chosen none and the editor follows the system's
// language (not "None": X11's headers define that as a macro).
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
    NoLanguage = 12,
};

// Both give the empty text for a value outside the enumeration.
std::string languageCode(Language language);
std::string languageName(Language language);

} // namespace KDJLanguage
