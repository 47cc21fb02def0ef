/*
 * Turns a language value into its short code or its name by looking up one fixed table behind a
 * shared bounds check.
 */
#include "KDJLanguage.h"

#include <array>

namespace KDJLanguage
{

namespace
{

struct LanguageTexts
{
    const char* code;
    const char* name;
};

// A row's position is its enumerator's value, so Hebrew (11) needs "he" at index 11; inserting or
// reordering rows shifts the answers.
constexpr std::array<LanguageTexts, 13> languageTexts { {
    { "en", "English" },
    { "ko", "Korean" },
    { "ja", "Japanese" },
    { "pt", "Portuguese" },
    { "fr", "French" },
    { "it", "Italian" },
    { "es", "Spanish" },
    { "ar", "Arabic" },
    { "zh-Hans", "ChineseSimplified" },
    { "zh-Hant", "ChineseTraditional" },
    { "zxx", "Asemic" },
    { "he", "Hebrew" },
    { "none", "None" },
} };

const LanguageTexts* textsOf(Language language)
{
    // A negative value becomes a huge unsigned one, so a single comparison rejects both ends.
    const auto index = static_cast<unsigned>(language);
    return index < languageTexts.size() ? &languageTexts[index] : nullptr;
}

} // namespace

std::string languageCode(Language language)
{
    const LanguageTexts* texts = textsOf(language);
    return texts != nullptr ? texts->code : "";
}

std::string languageName(Language language)
{
    const LanguageTexts* texts = textsOf(language);
    return texts != nullptr ? texts->name : "";
}

} // namespace KDJLanguage
