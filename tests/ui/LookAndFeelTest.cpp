/*
 * Pins the colour table, the theme switch, the control colours and button font, and the first-in
 * first-out cache of laid-out paragraphs behind the menu texts. Expected colours come from one
 * table of light and dark values; expectColours compares it both with the palette and with JUCE's
 * own colour lookup, so a value that reaches just one of the two fails. A theme is applied through
 * setTheme, and the checks then read both sides again on the same object. The cache tests build
 * their keys with menuStyle and hold on to paragraphs across evictions. No look and feel is shared
 * between tests, so neither theme, scale nor cached text carries over from one to the next.
 */
#include "KDJLookAndFeel.h"
#include "KDJLookAndFeelWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace
{
namespace look_and_feel_test
{
using namespace juce;

struct TableRow
{
    std::int32_t id;
    // Both values are ARGB with the alpha in the top byte: 0xD9000000 is black at alpha 217, not
    // an opaque colour. The dark value is expected under theme 1 and the light value under the
    // other themes tried here.
    std::uint32_t light;
    std::uint32_t dark;
    bool fixed;
};

// The colour table as the design gives it, HSB entries and greys worked out by hand (greys round half to
// even: 0.95 gives 242, 0.05 gives 13).
constexpr TableRow table[] = {
    {0x3000001, 0xFF2D8FAD, 0xFF2D8FAD, true},
    {0x3000002, 0xFF6F4580, 0xFF6F4580, true},
    {0x3000003, 0xF2FFFFFF, 0xF2FFFFFF, true},
    {0x3000004, 0xBFFFFFFF, 0xBFFFFFFF, true},
    {0x1006502, 0xFFFFFFFF, 0xFFFFFFFF, true},
    {0x1000205, 0xFF57A5BD, 0xFF57A5BD, true},
    {0x1000206, 0xFFFFFFFF, 0xFFFFFFFF, true},
    {0x1000201, 0xFFFFFFFF, 0xFFFFFFFF, true},
    {0x1000202, 0x6642A1C7, 0x6642A1C7, true},
    {0x3000005, 0xD9000000, 0xD9FFFFFF, false},
    {0x3000006, 0xFFF2F2F2, 0xFF0D0D0D, false},
    {0x300000B, 0xFFF7F7F7, 0xFF1A1A1A, false},
    {0x3000007, 0x8C99E7FF, 0x8C42D3FF, false},
    {0x3000008, 0xFFF2F2F2, 0xFF393939, false},
    {0x3000009, 0xFFF2F2F2, 0xFF2A2A2A, false},
    {0x1000600, 0xD9000000, 0xD9FFFFFF, false},
    {0x1000800, 0xD9000000, 0xD9FFFFFF, false},
    {0x1000900, 0x4C3388FF, 0xA6408FFF, false},
    {0x1000700, 0xFFF2F2F2, 0xFF2A2A2A, false},
    {0x1001B00, 0xFFF2F2F2, 0xFF383838, false},
    {0x1001C00, 0xD9000000, 0xD9FFFFFF, false},
    {0x1000401, 0x26000000, 0x26FFFFFF, false},
    {0x1000400, 0xFF737373, 0xFFA6A6A6, false},
};

void expectColours(const KDJLookAndFeel& lookAndFeel, bool dark)
{
    // Equal sizes, together with a lookup of each row below, mean the palette holds the table's
    // ids and no others. A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(lookAndFeel.palette.size(), std::size(table));
    for (const auto& row : table)
    {
        SCOPED_TRACE(testing::Message() << "colour id 0x" << std::hex << row.id);
        const auto expected = dark ? row.dark : row.light;
        EXPECT_EQ(lookAndFeel.palette.find(row.id), expected);
        // Asked separately because findColour also returns a colour for an id that was never set.
        EXPECT_TRUE(lookAndFeel.isColourSpecified(row.id));
        EXPECT_EQ(lookAndFeel.findColour(row.id).getARGB(), expected);
    }
}

TEST(LookAndFeel, StartsLightWithEveryColourInBothSets)
{
    KDJLookAndFeel lookAndFeel;
    // Theme 2 is the starting value and shows the light set, so code must not take any non-zero
    // theme for dark.
    EXPECT_EQ(lookAndFeel.theme.load(), 2);
    EXPECT_EQ(lookAndFeel.scalePercent.load(), 100);
    expectColours(lookAndFeel, false);
}

TEST(LookAndFeel, ThemeRecoloursOnlyTheThemeEntries)
{
    struct Case
    {
        int theme;
        bool dark;
    };
    // From dark back to light too: a theme that recoloured once must recolour again.
    const Case cases[] = {{1, true}, {0, false}, {1, true}, {2, false}, {1, true}, {7, false}, {-1, false}};
    // One object goes through all the cases, so each theme has to undo what the one before it left
    // behind. The values 7 and -1 follow theme 1, or a light theme after it, and must show light
    // colours while being stored as given.
    KDJLookAndFeel lookAndFeel;
    const auto* const paletteBefore = &lookAndFeel.palette;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "theme " << c.theme);
        lookAndFeel.setTheme(c.theme);
        EXPECT_EQ(lookAndFeel.theme.load(), c.theme);
        expectColours(lookAndFeel, c.dark);
    }
    EXPECT_EQ(&lookAndFeel.palette, paletteBefore);
}

TEST(LookAndFeel, ThemeNeverAddsColoursToAPaletteOfOtherIds)
{
    // 0x1000600 is an entry that changes with the theme, 42 is an id the table doesn't know. Theme
    // 1 must recolour the first and leave the second alone, without bringing in the table's other
    // rows.
    KDJLookAndFeel lookAndFeel({{0x1000600, 0xFF123456u}, {42, 0xFF654321u}});
    lookAndFeel.setTheme(1);
    // The entries come back in ascending id order, 42 first, although the constructor received
    // them the other way round.
    EXPECT_EQ(lookAndFeel.palette.getEntries(),
              (std::vector<KDJColorPalette::Entry> {{42, 0xFF654321u}, {0x1000600, 0xD9FFFFFFu}}));
    EXPECT_EQ(lookAndFeel.findColour(0x1000600).getARGB(), 0xD9FFFFFFu);
}

TEST(LookAndFeel, ALaterInstanceStartsLightAtScale100)
{
    KDJLookAndFeelWrapper::Holder holder;
    auto first = KDJLookAndFeelWrapper::getInstance(holder);
    first->lookAndFeel.setTheme(1);
    first->lookAndFeel.scalePercent.store(200);
    // The handle returned here is a temporary that ends with the statement, so first remains the
    // one handle this test holds.
    EXPECT_EQ(&KDJLookAndFeelWrapper::getInstance(holder)->lookAndFeel, &first->lookAndFeel);
    // Letting go of the handle is what makes the next call a later instance; without this line,
    // theme 1 and scale 200 would still be in force below.
    first.reset();

    auto second = KDJLookAndFeelWrapper::getInstance(holder);
    EXPECT_EQ(second->lookAndFeel.theme.load(), 2);
    EXPECT_EQ(second->lookAndFeel.scalePercent.load(), 100);
    expectColours(second->lookAndFeel, false);
}

// Defaults give the style of a plain light menu text. The parameters are ordered by how often the
// tests vary them, which is not the order of the KDJTextStyle constructor, so positional arguments
// can't be copied from one to the other.
KDJTextStyle menuStyle(std::uint32_t colour = 0xD9000000u, int fontType = 0, float size = 14.0f, int alignment = 0,
                       std::uint32_t outline = KDJTextStyle::defaultOutlineColour)
{
    return KDJTextStyle(fontType, colour, alignment, outline, 0, size);
}

TEST(ParagraphCache, EvictsFirstInFirstOutWhateverWasReadSince)
{
    KDJLookAndFeel lookAndFeel;
    auto& cache = lookAndFeel.menuTexts;
    ASSERT_EQ(cache.getCapacity(), 20);
    ASSERT_EQ(lookAndFeel.tooltipTexts.getCapacity(), 2);

    const auto first = cache.get("Item 1", menuStyle());
    // Nineteen more texts join the first and fill the cache to its capacity of 20 without evicting
    // anything.
    for (int i = 2; i <= 20; ++i)
        cache.get("Item " + std::to_string(i), menuStyle());
    EXPECT_EQ(cache.size(), 20u);
    EXPECT_EQ(cache.get("Item 1", menuStyle()), first) << "a hit returns the cached paragraph";
    // Twenty texts were laid out and the repeated read of the first added no miss.
    EXPECT_EQ(cache.getMisses(), 20u);

    cache.get("Item 21", menuStyle());
    EXPECT_EQ(cache.size(), 20u);
    EXPECT_FALSE(cache.contains("Item 1", menuStyle())) << "the oldest goes, although it was just read";
    EXPECT_TRUE(cache.contains("Item 2", menuStyle()));
    EXPECT_TRUE(first->isLaidOut()) << "a paragraph a caller holds outlives its eviction";
    EXPECT_EQ(first->getLayout()->text(), "Item 1");

    // Laying the text out again needs room, so the next oldest entry, Item 2, goes. The old
    // paragraph is still held in first, so the new one can't reuse its address and the pointer
    // comparison is meaningful.
    const auto again = cache.get("Item 1", menuStyle());
    EXPECT_NE(again, first);
    EXPECT_FALSE(cache.contains("Item 2", menuStyle()));
}

TEST(ParagraphCache, KeysByTextTypeSizeColourAndAlignmentOnly)
{
    struct Case
    {
        const char* name;
        std::string text;
        KDJTextStyle style;
        bool sameEntry;
    };
    // Two styles that differ in the outline colour alone share one paragraph, so whoever draws an
    // outline can't rely on the cached paragraph to carry that colour.
    const Case cases[] = {
        {"same text and style", "Preferences", menuStyle(), true},
        {"another outline colour", "Preferences", menuStyle(0xD9000000u, 0, 14.0f, 0, 0xFF00FF00u), true},
        {"another colour", "Preferences", menuStyle(0x80000000u), false},
        {"another font type", "Preferences", menuStyle(0xD9000000u, 2), false},
        {"another size", "Preferences", menuStyle(0xD9000000u, 0, 15.0f), false},
        {"another alignment", "Preferences", menuStyle(0xD9000000u, 0, 14.0f, 2), false},
        {"a longer text with the same beginning", "Preferences…", menuStyle(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A cache per case keeps the size at the end to the reference and at most one other entry.
        KDJLookAndFeel::ParagraphCache cache(20);
        const auto reference = cache.get("Preferences", menuStyle());
        const auto other = cache.get(c.text, c.style);
        EXPECT_EQ(other == reference, c.sameEntry);
        EXPECT_EQ(cache.size(), c.sameEntry ? 1u : 2u);
    }
}

TEST(ParagraphCache, OrdersKeysByBytesThenStyle)
{
    using Key = KDJLookAndFeel::ParagraphCache::Key;
    const Key a {"Ab", menuStyle()};
    const Key b {"Abc", menuStyle()};
    // Compared as signed char, 0xC3 would be negative and sort before 'A' (0x41), so the byte
    // comparison has to be unsigned.
    const Key c {"\xC3\xA9", menuStyle()}; // "é": its lead byte is above every ASCII byte
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b < c);
    // The colours are chosen to pull the other way: by colour first, 0xFFFFFFFF would put the left
    // key last.
    EXPECT_TRUE((Key {"x", menuStyle(0xFFFFFFFFu, 0)} < Key {"x", menuStyle(0x00000000u, 1)}))
        << "font type before colour";
    EXPECT_TRUE((Key {"x", menuStyle(0x00000001u)} < Key {"x", menuStyle(0xFF000000u)})) << "colour unsigned";
    // The outline colour takes no part in the ordering either; if it did, lookups would miss on
    // keys meant to be the same.
    EXPECT_FALSE((Key {"x", menuStyle()} < Key {"x", menuStyle(0xD9000000u, 0, 14.0f, 0, 0u)}));
}

TEST(ParagraphCache, LaysTextsOutAt300Points)
{
    KDJLookAndFeel lookAndFeel;
    const auto shortText = KDJLookAndFeel::getCachedParagraph(lookAndFeel.menuTexts, "Reset Meters", 0xD9000000u);
    const auto longText = KDJLookAndFeel::getCachedParagraph(
        lookAndFeel.menuTexts,
        "Copy as URL the settings of every parameter, with the locks and the MIDI assignments, for pasting into "
        "another session",
        0xD9000000u);
    ASSERT_TRUE(shortText->isLaidOut());
    ASSERT_TRUE(longText->isLaidOut());
    // The width is the layout width of 300, not the extent of the short text; the longest line
    // gives that extent.
    EXPECT_EQ(shortText->getWidth().value, 300.0f);
    EXPECT_EQ(shortText->getLayout()->lineCount(), 1u);
    EXPECT_GT(longText->getLayout()->lineCount(), 1u);
    EXPECT_LE(longText->getLongestLine(), 300.0f);
    // The long text has at least two lines, so its height is about twice that of one line or more;
    // the one point is slack for rounding.
    EXPECT_GT(longText->getHeight(), 2.0f * shortText->getHeight() - 1.0f);

    const auto style = longText->getLayout()->shapedLine(0).runs.at(0).font;
    EXPECT_EQ(style.size(), 14.0f) << "menu texts are set at 14 points";
}

TEST(LookAndFeel, ControlColourChannelsClampAndRoundHalfToEven)
{
    struct Case
    {
        KDColour channels;
        std::uint32_t argb;
    };
    // Each channel is clamped to 0..1, scaled by 255 and rounded: 1.2 gives FF, -0.1 gives 00 and
    // 0.2 gives 51, or 33 in hex. NaN has to end as 0 and infinity as 255, since converting either
    // to an integer unclamped is undefined. The alpha is FF throughout.
    const Case cases[] = {
        {{0.5f, 1.2f, -0.1f}, 0xFF80FF00u}, // 127.5 rounds to 128
        {{0.0f, 1.0f, 0.2f}, 0xFF00FF33u},
        {{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f}, 0xFF00FF00u},
        {{45 / 255.0f, 143 / 255.0f, 173 / 255.0f}, 0xFF2D8FADu},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels.red << ", " << c.channels.green << ", " << c.channels.blue);
        EXPECT_EQ(controlColourFromChannels(c.channels).getARGB(), c.argb);
    }
}

TEST(LookAndFeel, ControlColourFollowsTheThemeAndRejectsUnknownParameters)
{
    KDJLookAndFeel lookAndFeel;
    // Works out the expected value independently of the code under test. lround takes halves away
    // from zero rather than to even, so the two agree as long as no channel lands exactly on a
    // half.
    const auto bytes = [](const KDColour& c) {
        return 0xFF000000u | std::uint32_t(std::lround(c.red * 255)) << 16
               | std::uint32_t(std::lround(c.green * 255)) << 8 | std::uint32_t(std::lround(c.blue * 255));
    };
    // Counts parameters whose two colours differ; were there none, the loop would pass even if the
    // theme were ignored.
    int differing = 0;
    for (unsigned index = 0; index < 34; ++index)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << index);
        const auto& definition = parameterDefinitions[index];
        lookAndFeel.setTheme(1);
        EXPECT_EQ(lookAndFeel.getControlColour(index).getARGB(), bytes(definition.darkColour));
        lookAndFeel.setTheme(2);
        EXPECT_EQ(lookAndFeel.getControlColour(index).getARGB(), bytes(definition.colour));
        differing += definition.colour != definition.darkColour ? 1 : 0;
    }
    EXPECT_GT(differing, 0) << "some controls change colour with the theme";

    // The valid indexes are 0 to 33, so 34 is the first one past the end.
    for (unsigned index : {34u, 1000u, std::numeric_limits<unsigned>::max()})
    {
        // Caught by hand because the message is compared as well as the type. An exception of
        // another type escapes and fails the test.
        try
        {
            lookAndFeel.getControlColour(index);
            ADD_FAILURE() << "index " << index << " did not throw";
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_STREQ(error.what(), "array::at");
        }
    }
}

// The framework's buttons (the page notice's OK) read like the preset forms' buttons: the product's face, at
// the forms' label size for their height and in proportion at other heights.
TEST(LookAndFeel, TextButtonFontIsThePresetFormsButtonLabel)
{
    KDJLookAndFeel lookAndFeel;
    TextButton button;
    const auto atFormHeight = lookAndFeel.getTextButtonFont(button, KDJLookAndFeel::formButtonHeight);
    EXPECT_NEAR(atFormHeight.getHeightInPoints(), KDJLookAndFeel::formButtonTextSize, 0.01f);
    // Twice the height must give twice the text size, so the size is a fixed share of the height
    // and not a constant.
    EXPECT_NEAR(lookAndFeel.getTextButtonFont(button, 2 * KDJLookAndFeel::formButtonHeight).getHeightInPoints(),
                2.0f * KDJLookAndFeel::formButtonTextSize, 0.01f);
    // Only the beginning of the face name is compared, so a name with a style or variant after it
    // passes too.
    EXPECT_TRUE(atFormHeight.getTypefacePtr()->getName().startsWith("Inter")) << atFormHeight.getTypefacePtr()->getName();
}
} // namespace look_and_feel_test
} // namespace
