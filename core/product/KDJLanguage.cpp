/*
 * Maps a language number to its code and name through one constant table. Both public functions go
 * through find(), which yields null for a number outside the table, and they turn that into an
 * empty view.
 */
#include "KDJLanguage.h"

#include <array>

namespace KDJLanguage
{
namespace
{
    struct LanguageEntry
    {
        std::string_view code;
        std::string_view name;
    };

    // A row's position is its language number, so the rows must stay in enum order: "zh-Hans" is
    // at index 8, as ChineseSimplified is.
    constexpr std::array<LanguageEntry, 13> languages { {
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

    const LanguageEntry* find (Language language) noexcept
    {
        // The unsigned cast lets one comparison reject both ends: -1 becomes the largest unsigned
        // value and fails the size check.
        const auto i = static_cast<unsigned> (language);
        return i < languages.size() ? &languages[i] : nullptr;
    }
} // namespace

std::string_view languageCode (Language language) noexcept
{
    const auto* entry = find (language);
    return entry != nullptr ? entry->code : std::string_view {};
}

std::string_view languageName (Language language) noexcept
{
    const auto* entry = find (language);
    return entry != nullptr ? entry->name : std::string_view {};
}
} // namespace KDJLanguage
