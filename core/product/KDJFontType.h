#pragma once

// The UI foundation's font faces. The value-text styles of the parameter records name their face by this
// number, so the numbering is fixed: it is stored in the tables, not chosen by the compiler.
enum KDJFontType : int
{
    KDJTextRegular = 0,
    KDJTextItalic = 1,
    KDJTextBold = 2,
    KDJSymbols = 3,
    KDJNumbers = 4,
    KDJNumbersNarrow = 5,
    KDJPluginSymbols = 6,
    KDJTextBoldNarrow = 7,
    KDJTextBoldNumbers = 8,
    KDJTextNarrowest = 9,
    KDJTextTableNumbers = 10,
    KDJSwissNumbers = 11,
    KDJCustomEmbed = 12,
    KDJTextVariable = 13
};

// Private-use code points of the symbol faces. The unit glyphs come in three sets: the plain set and two
// alternates sized for the value boxes.
namespace KDJSymbolGlyphs
{
    inline constexpr char32_t plainSetFirst = 0xE800;
    inline constexpr char32_t plainSetLast = 0xE809;
    inline constexpr char32_t set1First = 0xEB00;
    inline constexpr char32_t set1Last = 0xEB06;
    inline constexpr char32_t set2First = 0xEC00;
    inline constexpr char32_t set2Last = 0xEC06;
    inline constexpr char32_t sharpSign = 0x266F;
    inline constexpr char32_t flatSign = 0x266D;
} // namespace KDJSymbolGlyphs
