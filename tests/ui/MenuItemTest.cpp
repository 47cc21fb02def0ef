// Menu items, glyphs and tooltips of the shared look and feel, drawn headless into surfaces.
#include "KDJDrawableCustomComponent.h"
#include "KDJLookAndFeel.h"
#include "drawSymbolText.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

namespace
{
namespace menu_item_test
{
using namespace juce;

// Black at alpha 217, the text colour of a look and feel that has not been given a theme. It is
// part of the paragraph cache key, so lookups with any other colour miss the entries that
// measuring creates.
constexpr std::uint32_t lightText = 0xD9000000u;

// Where a surface has ink (alpha above threshold) inside a column range, and how strong it is at most.
struct Ink
{
    // The box starts inside out, so the first pixel found sets all four edges through min and max.
    // Right and bottom are exclusive: ink in columns 4 and 5 gives left 4, right 6 and a centre of
    // 5.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    int maxAlpha = 0;
    // False while the box is still inside out. The edges and centres mean nothing then, so callers
    // check this first where ink has to be present.
    bool any() const { return right > left; }
    float centreX() const { return 0.5f * float(left + right); }
    float centreY() const { return 0.5f * float(top + bottom); }
};

// The column range is half open and cut to the surface, so the defaults scan everything. With a
// threshold of 0 even the faintest antialiased pixel counts, which is why positions are compared
// with a tolerance where glyphs are concerned.
Ink inkIn(const gfx::Surface& s, int fromX = 0, int toX = INT_MAX, int threshold = 0)
{
    Ink ink;
    for (int y = 0; y < s.height(); ++y)
        for (int x = std::max(fromX, 0); x < std::min(toX, s.width()); ++x)
            if (const int a = s.alphaAt(x, y); a > threshold)
            {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
                ink.maxAlpha = std::max(ink.maxAlpha, a);
            }
    return ink;
}

// The id matters beyond selection: with id 0 an item shows its sub-menu arrow even when the
// sub-menu holds only separators.
PopupMenu::Item makeItem(const std::string& text, int id = 1)
{
    PopupMenu::Item item(text);
    item.itemID = id;
    return item;
}

// Each call draws on a surface of its own that the item fills exactly, so pixel coordinates are
// item coordinates and two drawings can't mix.
std::unique_ptr<gfx::Surface> drawItem(KDJLookAndFeel& lookAndFeel, const PopupMenu::Item& item, int width,
                                       int height, bool highlighted = false, bool header = false)
{
    auto surface = gfx::Surface::make(width, height);
    lookAndFeel.drawPopupItem(&surface->canvas(), {0, 0, width, height}, highlighted, item, PopupMenu::Options(),
                              header);
    return surface;
}

TEST(MenuItem, IconsByTextInTableOrder)
{
    struct Case
    {
        const char* text;
        bool header;
        char32_t glyph; // 0: none
    };
    // The near misses fix how texts match. A trailing space or a lower-case first letter loses the
    // icon, while "Copy as URL (all settings)" keeps it and "Copy as UR" does not. The same text
    // that has an icon as an item has none as a header.
    const Case cases[] = {
        {"Language", false, 0xE11C},
        {"Language", true, 0},
        {"MIDI Learn", false, 0xE120},
        {"MIDI Learn", true, 0},
        {"Diagnostics", false, 0xE11E},
        {"Preferences", false, 0xE104},
        {"Reset Meters", false, 0xE11F},
        {"Orvalume 3 Manual", false, 0xE11B},
        {"Manual", false, 0xE11B},
        {"Manual ", false, 0},
        {"manual", false, 0},
        {"Copy as URL", false, 0xE11D},
        {"Copy as URL (all settings)", false, 0xE11D},
        {"Copy as UR", false, 0},
        {"Preferences ", false, 0},
        {"MIDI", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" header " << c.header);
        EXPECT_EQ(getMenuItemIcon(c.text, c.header), c.glyph != 0 ? utf8Of(c.glyph) : std::string());
    }
    // Three-byte UTF-8: 0x2714 splits into 2, 0x1C and 0x14, which under the marker bits E0, 80
    // and 80 become E2 9C 94.
    EXPECT_EQ(utf8Of(0x2714), "\xE2\x9C\x94");
    EXPECT_EQ(utf8Of(0xE238), "\xEE\x88\xB8");
}

TEST(MenuItem, MeasuresTextPlusRoomForTickArrowAndIcon)
{
    struct Case
    {
        const char* text;
        bool header;
        int minimumWidth;
        int extraWidth;
        int extraHeight;
    };
    // The minimum width is added to the text width rather than used as a floor, and not where
    // there is an icon: "Decay" at 120 gets 40 + 120 beyond its text, but "Preferences" at 120
    // gets 40 + 30, as "MIDI Learn" does at 0. A header has no icon, so "Language" takes the
    // minimum.
    const Case cases[] = {
        {"Decay", false, 0, 40, 4},
        {"Decay", false, 120, 40 + 120, 4},
        {"MIDI Learn", false, 0, 40 + 30, 4},
        {"Preferences", false, 120, 40 + 30, 4},
        {"Language", true, 0, 40, 7},
        {"Language", true, 120, 40 + 120, 7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " header " << c.header << " minimum " << c.minimumWidth);
        // A look and feel per case starts with an empty cache, so the entry looked for below can
        // only come from this measurement.
        KDJLookAndFeel lookAndFeel;
        int width = -1, height = -1;
        // The 999 is the standard height the framework passes in; no expected size contains it, so
        // the text alone decides the height.
        lookAndFeel.getPopupItemSize(c.text, false, 999, width, height,
                                     PopupMenu::Options().withMinimumWidth(c.minimumWidth), c.header);
        // Font type 2 is the bold header face and 0 the regular one. Measuring and drawing must
        // agree on this style, or the width is taken from a different layout than the one that is
        // shown.
        const auto style = KDJTextStyle(c.header ? 2 : 0, lightText, 0, KDJTextStyle::defaultOutlineColour, 0, 14);
        ASSERT_TRUE(lookAndFeel.menuTexts.contains(c.text, style)) << "measured in the text colour";
        const auto paragraph = lookAndFeel.menuTexts.get(c.text, style);
        // Both sizes are cut to whole points before the extra room is added, so a text 31.8 wide
        // counts as 31.
        EXPECT_EQ(width, int(paragraph->getLongestLine()) + c.extraWidth);
        EXPECT_EQ(height, int(paragraph->getHeight()) + c.extraHeight);
        EXPECT_GT(height, 14);
    }

    KDJLookAndFeel lookAndFeel;
    // Starting at -1 shows up a size that was never written.
    int width = -1, height = -1;
    lookAndFeel.getIdealPopupMenuItemSizeWithOptions("anything", true, 24, width, height, PopupMenu::Options());
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(lookAndFeel.menuTexts.size(), 0u) << "a separator lays nothing out";

    lookAndFeel.getPopupItemSize("Language", false, 24, width, height, PopupMenu::Options(), true);
    const int headerWidth = width;
    lookAndFeel.getPopupItemSize("Language", false, 24, width, height, PopupMenu::Options(), false);
    // The 30 taken off is the icon's column, which the plain item has and the header lacks; what
    // is left compares the two text widths alone.
    EXPECT_EQ(width - 30, int(KDJLookAndFeel::getCachedParagraph(lookAndFeel.menuTexts, "Language", lightText)
                                  ->getLongestLine())
                              + 40);
    EXPECT_GT(headerWidth, width - 30) << "the bold header text is wider than the regular item text";
}

TEST(MenuItem, SeparatorIsOneFaintLineFiveDown)
{
    struct Case
    {
        const char* name;
        std::vector<KDJColorPalette::Entry> palette;
        std::uint32_t opaqueRed; // red channel of the line, premultiplied by the 0x26 alpha
    };
    // The line takes only the colour's red, green and blue: 0x80FF0000 is drawn at alpha 0x26, not
    // 0x80. With an empty palette the colour falls back to black and drawing still works.
    const Case cases[] = {
        {"text colour with its alpha replaced", {{PopupMenu::textColourId, 0x80FF0000u}}, 0xFF},
        {"no text colour: black", {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KDJLookAndFeel lookAndFeel(c.palette);
        auto item = makeItem("ignored");
        item.isSeparator = true;
        // A tick and the highlight are both asked for and must leave no ink: the box below stays
        // at 10 to 90, with nothing in the tick column and no fill.
        item.isTicked = true;
        const auto surface = drawItem(lookAndFeel, item, 100, 8, true);
        const auto ink = inkIn(*surface);
        ASSERT_TRUE(ink.any());
        EXPECT_EQ(ink.left, 10);
        EXPECT_EQ(ink.right, 90);
        // One point centred on y = 5 covers 4.5 to 5.5, half of row 4 and half of row 5, so the
        // exclusive bottom is 6.
        EXPECT_EQ(ink.top, 4) << "a one-point line centred on y = 5";
        EXPECT_EQ(ink.bottom, 6);
        const std::uint32_t middle = surface->pixel(50, 5);
        const int alpha = int(middle >> 24);
        // About 19 in each row adds up to 38, or 0x26; each half is rounded on its own, hence the
        // tolerance of one.
        EXPECT_NEAR(alpha + int(surface->alphaAt(50, 4)), 0x26, 1) << "alpha 0x26 split over two rows";
        // Pixels are premultiplied, so full red at alpha 19 is stored as red 19, equal to the
        // alpha.
        EXPECT_EQ((middle >> 16) & 0xFF, c.opaqueRed ? std::uint32_t(alpha) : 0u);
    }
}

TEST(MenuItem, HighlightsOnlyEnabledItemsAndHalvesDisabledText)
{
    // Highlighted text in another colour than plain text, so the probes tell them apart.
    KDJLookAndFeel lookAndFeel;
    lookAndFeel.palette.store(PopupMenu::highlightedTextColourId, 0xFF0000FFu);
    const std::uint32_t highlight = lookAndFeel.paletteColour(PopupMenu::highlightedBackgroundColourId);
    // 76 is the 0x4C of the light highlight colour; the fill checks below rely on it.
    ASSERT_EQ(highlight >> 24, 76u);

    struct Case
    {
        const char* name;
        bool enabled;
        bool highlighted;
        bool filled;
        int textAlpha;
        bool blueText;
    };
    // Half of 0xD9 is 108.5, which rounds to the even 108. A disabled item gets that whether
    // highlighted or not, because the highlight is ignored along with its text colour.
    const Case cases[] = {
        {"enabled", true, false, false, 0xD9, false},
        {"disabled: half alpha (108.5 rounds to even)", false, false, false, 108, false},
        {"highlighted: filled, highlighted text colour", true, true, true, 0xFF, true},
        {"highlighted but disabled: no fill, half alpha", false, true, false, 108, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto item = makeItem("Width");
        item.isEnabled = c.enabled;
        const auto surface = drawItem(lookAndFeel, item, 120, 22, c.highlighted);
        EXPECT_EQ(surface->pixel(0, 0), 0u) << "the highlight leaves a one-point border";
        EXPECT_EQ(surface->pixel(119, 21), 0u);
        if (c.filled)
        {
            // Worked out from 0x3388FF at alpha 76: red is 51 * 76 / 255 = 15.2, taken as 16 here,
            // and the comparison allows one either way. The shift binds tighter than the mask, so
            // each side is the red channel alone.
            const std::uint32_t premultiplied = gfx::argb(76, 0x33 * 76 / 255 + 1, 0x88 * 76 / 255, 76);
            EXPECT_NEAR(double(surface->pixel(1, 1) >> 16 & 0xFF), double(premultiplied >> 16 & 0xFF), 1);
            EXPECT_EQ(surface->alphaAt(1, 1), 76);
            EXPECT_EQ(surface->alphaAt(118, 20), 76);
            EXPECT_EQ(surface->alphaAt(100, 10), 76) << "right of the text";
            // The fill inks the whole inside of the item, so a search for text ink would find the
            // fill instead. The highlighted text is looked for by colour after the loop.
            continue;
        }
        const auto text = inkIn(*surface);
        ASSERT_TRUE(text.any());
        EXPECT_EQ(text.maxAlpha, c.textAlpha);
        // One point of border, a margin of min(120 / 20, 5) = 5 and the tick column of 20 put the
        // text at 26, whether or not there is a tick.
        EXPECT_EQ(text.left, 26) << "after the margin and the tick column";
        EXPECT_EQ(surface->alphaAt(1, 1), 0);
    }

    auto item = makeItem("Width");
    const auto surface = drawItem(lookAndFeel, item, 120, 22, true);
    bool sawBlue = false;
    for (int x = 26; x < 66 && !sawBlue; ++x)
        for (int y = 2; y < 20 && !sawBlue; ++y)
        {
            const auto p = surface->pixel(x, y);
            // The fill has alpha 76, so the alpha limit already excludes it; only a pixel well
            // covered by a blue glyph passes all three limits.
            sawBlue = (p >> 24) > 200 && (p & 0xFF) > 200 && (p >> 16 & 0xFF) < 40;
        }
    EXPECT_TRUE(sawBlue) << "highlighted text is drawn in the highlighted text colour";
}

TEST(MenuItem, TickArrowAndIconColumns)
{
    KDJLookAndFeel lookAndFeel;
    const auto singleItem = [] {
        PopupMenu menu;
        menu.addItem(7, "Seven");
        return menu;
    };
    // Separators are not counted as items, so this sub-menu has entries but nothing to choose
    // from.
    const auto separatorsOnly = [] {
        PopupMenu menu;
        menu.addSeparator();
        menu.addSeparator();
        return menu;
    };
    const auto ticked = [](const char* text) {
        auto i = makeItem(text);
        i.isTicked = true;
        return i;
    };
    // The item owns its own copy of the menu, and copying an item copies the sub-menu too, which
    // lets the items sit by value in the case table.
    const auto withSubMenu = [](const char* text, int id, const PopupMenu& menu) {
        auto i = makeItem(text, id);
        i.subMenu = std::make_unique<PopupMenu>(menu);
        return i;
    };

    // Items drawn at x 20 of a wider surface, so nothing is cut off at the surface's edge. The columns: a
    // margin of min(width / 20, 5), the tick column (20, its tick 14 wide from 1 to the left), the text, the icon (30, or
    // 16 beside an arrow) and the arrow (16) at the right margin.
    constexpr int x0 = 20;
    struct Case
    {
        const char* name;
        int width;
        PopupMenu::Item item;
        // Zero can stand for none because each item begins at x 20, so no real centre lies there.
        float tickCentre; // 0: no tick
        bool arrow;
        float iconCentre; // 0: no icon
    };
    // For the 200 wide item the margin is 5, so the tick starts at 20 + 1 + 5 - 1 = 25 and its
    // centre is 32. At 39 wide the integer division gives a margin of 1 and a centre of 28. The
    // right margin of a 200 wide item begins at 214; an icon alone is centred 15 before it, and
    // beside an arrow it moves to 16 + 8 before it. A sub-menu without choosable items shows its
    // arrow only for id 0.
    const Case cases[] = {
        {"ticked, 200 wide: margin 5", 200, ticked("Width"), x0 + 1 + 5 - 1 + 7, false, 0},
        {"ticked, 10 wide: margin 0, the tick column as wide as there is room", 10, ticked(""), x0 + 1 - 1 + 4,
         false, 0},
        {"ticked, 39 wide: margin 1", 39, ticked(""), x0 + 1 + 1 - 1 + 7, false, 0},
        {"sub-menu with an item", 200, withSubMenu("Algorithm", 3, singleItem()), 0, true, 0},
        {"sub-menu of separators only", 200, withSubMenu("Algorithm", 3, separatorsOnly()), 0, false, 0},
        {"sub-menu of separators only, id 0", 200, withSubMenu("Algorithm", 0, separatorsOnly()), 0, true, 0},
        {"icon: 30 wide at the right", 200, makeItem("Preferences"), 0, false, x0 + 194 - 15},
        {"icon beside an arrow: 16 wide", 200, withSubMenu("Language", 0, singleItem()), 0, true, x0 + 194 - 16 - 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto surface = gfx::Surface::make(x0 + c.width + 20, 22);
        lookAndFeel.drawPopupItem(&surface->canvas(), {x0, 0, c.width, 22}, false, c.item, PopupMenu::Options(),
                                  false);
        // The same margin rule as in the drawing: it shrinks on narrow items and stops at 5 from
        // 100 wide on.
        const int margin = std::min(c.width / 20, 5);
        const int right = x0 + c.width - 1 - margin;

        // The scan starts at the surface's edge rather than the item's, so a tick spilling out to
        // the left widens the box and fails. It ends before the text, which begins 26 into the 200
        // wide item.
        const auto tick = inkIn(*surface, 0, x0 + std::min(c.width, 21));
        EXPECT_EQ(tick.any(), c.tickCentre != 0);
        if (c.tickCentre != 0)
        {
            EXPECT_NEAR(tick.centreX(), c.tickCentre, 1.0f);
            EXPECT_NEAR(tick.centreY(), 11.0f, 2.0f);
            EXPECT_EQ(tick.maxAlpha, 0xD9);
            const auto text = inkIn(*surface, x0 + std::min(c.width, 21), x0 + c.width);
            if (text.any())
            {
                EXPECT_GE(text.left - tick.right, 4) << "the tick keeps clear of the text";
            }
        }
        // On the narrow items the right-hand columns run into the tick's, so only the tick is
        // measured there.
        if (c.width < 40)
            continue;
        // The strip starts 9 before the right margin. An icon without an arrow is centred 15
        // before it and must end short of the strip, or it would be taken for an arrow.
        const auto arrow = inkIn(*surface, right - 9, x0 + c.width);
        EXPECT_EQ(arrow.any(), c.arrow);
        if (c.arrow)
        {
            EXPECT_NEAR(arrow.centreX(), float(right - 8), 1.5f);
            // Below 0xD9 = 217 because the strokes of so small an arrow need not cover any pixel
            // completely.
            EXPECT_GE(arrow.maxAlpha, 200);
        }
        EXPECT_FALSE(inkIn(*surface, right + 1).any()) << "nothing in the right margin";
        if (c.iconCentre != 0)
        {
            // The 8 to the right of the centre reach exactly to the arrow's column when the icon
            // is 16 wide, so arrow ink can't pull the icon's centre over.
            const auto icon = inkIn(*surface, int(c.iconCentre) - 13, int(c.iconCentre) + 8);
            ASSERT_TRUE(icon.any());
            EXPECT_NEAR(icon.centreX(), c.iconCentre, 1.5f);
            // 0.75 * 217 = 162.75, which rounds to 163.
            EXPECT_EQ(icon.maxAlpha, 163) << "three quarters of 0xD9, rounded";
        }
    }
}

TEST(MenuItem, HeaderIsBoldAndTighterWithoutIcon)
{
    KDJLookAndFeel lookAndFeel;
    // One ticked item is drawn both as a header and as a plain item, so every difference below
    // comes from the header flag alone.
    auto item = makeItem("Language", 0);
    item.isTicked = true;
    const auto header = drawItem(lookAndFeel, item, 200, 24, false, true);
    const auto plain = drawItem(lookAndFeel, item, 200, 24, false, false);
    // Header: the tick column is 4 wide, so the text starts at 10 and the tick sits at [4, 8).
    const auto headerText = inkIn(*header, 9, 150);
    ASSERT_TRUE(headerText.any());
    // Border 1, margin 5 and a tick column of 4 give 10, where a plain item has 26.
    EXPECT_NEAR(headerText.left, 10, 1);
    EXPECT_GE(headerText.top, 6) << "set 4 down instead of 2";
    // The plain tick covers 5 to 19, so the scan starts right behind it. The icon, centred near
    // 179, lies past the 150.
    const auto plainText = inkIn(*plain, 19, 150);
    EXPECT_GT(headerText.right - headerText.left, plainText.right - plainText.left) << "bold is wider";
    EXPECT_FALSE(inkIn(*header, 150, 200).any()) << "no icon on a header";
    EXPECT_TRUE(inkIn(*plain, 150, 200).any());
}

TEST(SymbolText, CentresTheAdvanceAndTheCapitals)
{
    struct Case
    {
        char32_t glyph;
        gfx::Point topLeft, bottomRight;
        float size;
    };
    // The boxes differ in origin, shape and size: the one from (10, 4) to (30, 24) would fail if
    // the glyph were centred on the surface or the top left corner ignored, and the 60 by 30 one
    // if width and height were swapped.
    const Case cases[] = {
        {0x2714, {0, 0}, {40, 40}, 16},
        {0xE238, {10, 4}, {30, 24}, 16},
        {0xE104, {0, 0}, {60, 30}, 28},
        {0xE906, {0, 0}, {28, 28}, 21},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << std::uint32_t(c.glyph));
        auto surface = gfx::Surface::make(64, 48);
        drawSymbolText(&surface->canvas(), utf8Of(c.glyph), 0xFF000000u, c.topLeft, c.bottomRight, c.size);
        const auto ink = inkIn(*surface);
        ASSERT_TRUE(ink.any()) << "the symbols face has the glyph";
        // The tolerances allow for glyphs whose ink is not in the middle of their advance or of
        // the height they are centred by; the placement does not look at the ink itself.
        EXPECT_NEAR(ink.centreX(), 0.5f * (c.topLeft.x + c.bottomRight.x), 1.5f);
        EXPECT_NEAR(ink.centreY(), 0.5f * (c.topLeft.y + c.bottomRight.y), 2.0f);
        EXPECT_EQ(ink.maxAlpha, 255);
    }
    auto surface = gfx::Surface::make(8, 8);
    // Without a canvas the call has to return quietly. The empty text and the NaN corner must
    // leave the surface untouched, so a box that is not finite is turned away before it can reach
    // the text placement.
    drawSymbolText(nullptr, "x", 0xFF000000u, {0, 0}, {8, 8}, 10);
    drawSymbolText(&surface->canvas(), "", 0xFF000000u, {0, 0}, {8, 8}, 10);
    drawSymbolText(&surface->canvas(), utf8Of(0x2714), 0xFF000000u, {0, 0}, {NAN, 8}, 10);
    EXPECT_FALSE(inkIn(*surface).any());
}

TEST(Tooltip, BoxBelowRightOrFlippedAwayFromTheEdges)
{
    KDJLookAndFeel lookAndFeel;
    // Laid out in colour 0 because measuring doesn't need the text colour. The colour is part of
    // the cache key, so this is a different entry from the one drawing uses.
    const auto tip = KDJLookAndFeel::getCachedParagraph(lookAndFeel.tooltipTexts, "Decay time", 0u);
    // Rounded up, unlike the menu item sizes, so that the last fraction of a point of the text
    // still fits between the paddings.
    const int w = int(std::ceil(tip->getLongestLine())) + 2 * KDJLookAndFeel::tooltipPaddingX;
    const int h = int(std::ceil(tip->getHeight())) + 2 * KDJLookAndFeel::tooltipPaddingY;
    ASSERT_GT(w, 40);
    ASSERT_GT(h, 14);

    struct Case
    {
        const char* name;
        int scale;
        Rectangle<int> area;
        Point<int> position;
        Rectangle<int> expected;
    };
    const Rectangle<int> area(0, 0, 400, 300);
    // The box goes 8 right of and 18 below the position, and flips to 8 left or above where it
    // would cross an edge: at (390, 100) its right end would lie past 400, so x becomes 390 - w -
    // 8. A position outside is moved in first, (-50, 500) to (0, 300). At 200 % the area from 1 to
    // 400 becomes 0.5 to 200 and rounds out to 0 to 200, so (-5, -5) is clamped to 0 and x is 8;
    // rounded inwards it would be 9.
    const Case cases[] = {
        {"below right", 100, area, {100, 100}, {108, 118, w, h}},
        {"near the right edge: left of the position", 100, area, {390, 100}, {390 - w - 8, 118, w, h}},
        {"near the bottom: above", 100, area, {100, 290}, {108, 290 - h - 8, w, h}},
        {"outside: clamped into the area first", 100, area, {-50, 500}, {8, 300 - h - 8, w, h}},
        {"at 200 % the area is halved: right edge at 200", 200, area, {190, 100}, {190 - w - 8, 118, w, h}},
        {"at 200 % the bottom is at 150", 200, area, {100, 140}, {108, 140 - h - 8, w, h}},
        {"at 200 % the position itself is not divided", 200, area, {10, 10}, {18, 28, w, h}},
        {"an odd area rounds outwards", 200, {1, 1, 399, 299}, {-5, -5}, {8, 18, w, h}},
        {"scale 0 counts as 100", 0, area, {190, 140}, {198, 158, w, h}},
        {"a negative scale counts as 100", -50, area, {390, 100}, {390 - w - 8, 118, w, h}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The scale lives in the look and feel and is read at the call, so it has to be stored
        // before the bounds are asked for.
        lookAndFeel.scalePercent.store(c.scale);
        EXPECT_EQ(lookAndFeel.getTooltipBounds("Decay time", c.position, c.area), c.expected);
    }

    // The last case left -50 behind.
    lookAndFeel.scalePercent.store(100);
    EXPECT_EQ(lookAndFeel.getTooltipBounds("", {0, 0}, area),
              Rectangle<int>(8, 18, 2 * KDJLookAndFeel::tooltipPaddingX, 2 * KDJLookAndFeel::tooltipPaddingY))
        << "nothing to lay out measures its padding";
    // The area's right and bottom edges are INT_MAX - 1 and the position is INT_MAX, so adding the
    // offset of 8 in plain int would overflow. Only the width is compared; where the box lands is
    // left open.
    const auto far = lookAndFeel.getTooltipBounds("Decay time", {INT_MAX, INT_MAX},
                                                   {INT_MAX / 2, INT_MAX / 2, INT_MAX / 2, INT_MAX / 2});
    EXPECT_EQ(far.getWidth(), w) << "huge areas and positions neither overflow nor lose the size";
}

// Draws through the framework's graphics as the framework's windows do, at a pixel scale.
Image paintWithGraphics(int width, int height, float scale, const std::function<void(Graphics&)>& paint)
{
    // The image is cleared on creation, so a pixel with alpha 0 is one that nothing was painted
    // on. Its size is in pixels, while paint works in points.
    Image image(Image::ARGB, int(width * scale), int(height * scale), true, SoftwareImageType());
    Graphics g(image);
    // Has to come before the painting: everything drawn, and any clip set inside paint, is then
    // given in points and lands scaled in the image.
    g.addTransform(AffineTransform::scale(scale));
    paint(g);
    return image;
}

TEST(Tooltip, FillsItsBoxAndKeepsItsTextOffTheEdges)
{
    for (const int theme : {0, 1})
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE(testing::Message() << "theme " << theme << " scale " << scale);
            KDJLookAndFeel lookAndFeel;
            lookAndFeel.setTheme(theme);
            // Only the size of these bounds is used; the tooltip is drawn at the origin of an
            // image as large as its box.
            const auto bounds = lookAndFeel.getTooltipBounds("Pre-delay", {0, 0}, {0, 0, 400, 300});
            const auto image = paintWithGraphics(bounds.getWidth(), bounds.getHeight(), scale, [&](Graphics& g) {
                lookAndFeel.drawTooltip(g, "Pre-delay", bounds.getWidth(), bounds.getHeight());
            });
            const auto background = Colour(lookAndFeel.paletteColour(TooltipWindow::backgroundColourId));
            const auto text = lookAndFeel.paletteColour(TooltipWindow::textColourId);
            // From points to image pixels, so the same expectations hold at both scales.
            const auto s = [&](int v) { return int(float(v) * scale); };
            // Two points in from a corner is past the hairline and still within the padding, where
            // no text can be.
            EXPECT_EQ(image.getPixelAt(s(2), s(2)), background);
            EXPECT_EQ(image.getPixelAt(s(bounds.getWidth() - 2), s(bounds.getHeight() - 2)), background);
            // The edge is the text colour at alpha 0x33, a fifth, laid over the background. It is
            // therefore darker than the background in the light theme and lighter in the dark one.
            // Comparing brightness within 0.01 leaves a little over two steps of 255 for rounding.
            const auto edge = background.overlaidWith(Colour((text & 0x00FFFFFFu) | 0x33000000u));
            for (const auto& corner : {Point<int>(0, 0), Point<int>(image.getWidth() - 1, image.getHeight() - 1)})
                EXPECT_LE(std::abs(image.getPixelAt(corner.x, corner.y).getBrightness() - edge.getBrightness()), 0.01f)
                    << "a hairline edge in the text's hue";
            // Text ink: pixels far from the background's brightness, inside the hairline edge. The text
            // starts at the padding and keeps at least half of it from every side of the box.
            Rectangle<int> ink;
            // The outermost ring of pixels is the hairline and is left out. The limit of 100
            // brightness steps also drops the faint rims of the letters, so the box found is
            // slightly tighter than the text.
            for (int y = 1; y < image.getHeight() - 1; ++y)
                for (int x = 1; x < image.getWidth() - 1; ++x)
                    if (std::abs(int(image.getPixelAt(x, y).getBrightness() * 255)
                                 - int(background.getBrightness() * 255))
                        > 100)
                        ink = ink.isEmpty() ? Rectangle<int>(x, y, 1, 1) : ink.getUnion({x, y, 1, 1});
            ASSERT_FALSE(ink.isEmpty());
            const int padX = KDJLookAndFeel::tooltipPaddingX, padY = KDJLookAndFeel::tooltipPaddingY;
            EXPECT_GE(ink.getX(), s(padX));
            // Up to two points for the space a first letter may have on its left.
            EXPECT_LE(ink.getX(), s(padX + 2));
            EXPECT_GE(image.getWidth() - ink.getRight(), s(padX / 2)) << "room right of the text";
            EXPECT_GE(ink.getY(), s(padY)) << "room above the text";
            EXPECT_GE(image.getHeight() - ink.getBottom(), s(padY)) << "room below the text";
            // Colour belongs to the key, so one text takes two entries. That just fills this
            // cache, whose capacity is two, and the next showing of the same tooltip finds both.
            EXPECT_EQ(lookAndFeel.tooltipTexts.size(), 2u) << "measured in colour 0, drawn in the text colour";
        }
}

TEST(MenuItem, APartialRepaintLandsWhereItsClipIs)
{
    KDJLookAndFeel lookAndFeel;
    // Tick, text, icon and highlight together put ink in all the columns, so a shift of any of
    // them can show up.
    auto item = makeItem("Reset Meters");
    item.isTicked = true;
    const auto paint = [&](Graphics& g) {
        lookAndFeel.drawPopupMenuItemWithOptions(g, {0, 0, 160, 22}, true, item, PopupMenu::Options());
    };
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const auto whole = paintWithGraphics(160, 22, scale, paint);
        const auto part = paintWithGraphics(160, 22, scale, [&](Graphics& g) {
            // Set after the scale, so it is in points: columns 100 to 160 and rows 8 to 22. It
            // cuts through the item in both directions, which catches drawing that starts from the
            // clip's corner instead of the item's.
            g.reduceClipRegion(100, 8, 60, 14);
            paint(g);
        });
        int differing = 0, inked = 0;
        for (int y = int(8 * scale); y < int(22 * scale); ++y)
            for (int x = int(100 * scale); x < int(160 * scale); ++x)
            {
                // Compared pixel by pixel within the clip alone; there a partial repaint must
                // equal the full one exactly.
                differing += whole.getPixelAt(x, y) != part.getPixelAt(x, y) ? 1 : 0;
                inked += part.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        // Guards the comparison above, which two blank images would pass.
        EXPECT_GT(inked, 0);
        EXPECT_EQ(part.getPixelAt(0, 0).getAlpha(), 0) << "nothing outside the clip";
    }
}

// Artwork elements: an outline with its bounds (empty bounds leave the outline's own to stand in).
KDDrawingElement element(KDDrawingElement::Bounds bounds, gfx::Rect outline, gfx::Color fill = 0xFF000000u)
{
    // The bounds are a position and a size, the outline four edges: the bounds {0, 4, 20, 10} and
    // the outline {0, 4, 20, 14} are the same rectangle.
    KDDrawingElement e;
    e.bounds = bounds;
    if (!outline.isEmpty())
        e.path.addRect(outline);
    e.fillColour = fill;
    return e;
}

TEST(DrawableCustomComponent, IdealSizeJoinsTheElements)
{
    struct Case
    {
        const char* name;
        std::vector<KDDrawingElement> elements;
        int width, height;
    };
    // The size is the joined right edge rounded up plus 16, by the joined bottom edge rounded up.
    // In the second case the first element counts by its bounds, 40 by 10, not by its 1 by 1
    // outline. The second has no width, so its outline stands in: 60.2 gives 61 + 16 and 15.5
    // gives 16. In the third the edges 30 and 10 count, not the element's own 10 by 4.
    const Case cases[] = {
        {"nothing", {}, 16, 0},
        {"bounds first, the outline where the bounds are empty",
         {element({0, 0, 40, 10}, {0, 0, 1, 1}), element({0, 0, 0, 5}, {5, 2, 60.2f, 15.5f})},
         61 + 16,
         16},
        {"empty elements are skipped, not joined at the origin",
         {element({}, {}), element({20, 6, 10, 4}, {})},
         30 + 16,
         10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KDDrawingLayer layer;
        layer.elements = c.elements;
        // Both states get the same layer, so the result doesn't depend on which of them is
        // measured.
        KDJDrawableCustomComponent component(makeItem("x"), layer, layer);
        int width = -1, height = -1;
        component.getIdealSize(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST(DrawableCustomComponent, DrawsTheItemAndItsArtworkSixteenIn)
{
    KDJLookAndFeel lookAndFeel;
    KDDrawingLayer normal, highlighted;
    // The two layers differ only in colour, black and white, which tells which one was painted.
    normal.elements = {element({0, 4, 20, 10}, {0, 4, 20, 14}, 0xFF000000u)};
    highlighted.elements = {element({0, 4, 20, 10}, {0, 4, 20, 14}, 0xFFFFFFFFu)};
    auto item = makeItem("Preferences");
    item.customComponent = new KDJDrawableCustomComponent(item, normal, highlighted);
    // The item's reference-counted pointer owns the component, so this reference is good only as
    // long as the item keeps it.
    auto& component = *static_cast<KDJDrawableCustomComponent*>(item.customComponent.get());
    // With such a reference the component would own itself through its copy of the item, and its
    // count would never reach zero.
    EXPECT_EQ(component.item.customComponent, nullptr) << "the copy holds no reference back to itself";
    component.setLookAndFeel(&lookAndFeel);
    component.setSize(120, 18);

    for (const bool isHighlighted : {false, true})
    {
        SCOPED_TRACE(isHighlighted ? "highlighted" : "normal");
        component.setHighlighted(isHighlighted);
        const auto image = paintWithGraphics(120, 18, 1.0f, [&](Graphics& g) { component.paint(g); });
        // The artwork is shifted 16 right and covers 16 to 36 by 4 to 14; (26, 9) is its middle.
        EXPECT_EQ(image.getPixelAt(26, 9), Colour(isHighlighted ? 0xFFFFFFFFu : 0xFF000000u)) << "artwork";
        // Column 14 is before the artwork, and the two below lie where the item's text and icon
        // would be. Alpha 76 is the highlight fill by itself, so the item's background is still
        // drawn while its text and icon are not.
        EXPECT_EQ(image.getPixelAt(14, 9).getAlpha(), isHighlighted ? 76 : 0) << "left of the artwork";
        EXPECT_EQ(image.getPixelAt(60, 9).getAlpha(), isHighlighted ? 76 : 0) << "the artwork replaces the text";
        EXPECT_EQ(image.getPixelAt(100, 9).getAlpha(), isHighlighted ? 76 : 0) << "and its icon";
    }

    // A stock JUCE look and feel lacks the drawing calls the component needs, so the component has
    // to check the type before using them. The item is still highlighted from the loop, so not
    // even the fill may appear.
    LookAndFeel_V4 other;
    component.setLookAndFeel(&other);
    const auto image = paintWithGraphics(120, 18, 1.0f, [&](Graphics& g) { component.paint(g); });
    EXPECT_EQ(image.getPixelAt(26, 9).getAlpha(), 0) << "another look and feel: nothing drawn, nothing thrown";
    // The local look and feel is destroyed before the item that holds the component, and JUCE
    // asserts when a look and feel goes while a component still uses it.
    component.setLookAndFeel(nullptr);
}

TEST(MenuItem, SubMenuOpensLevelWithItsRow)
{
    // A 1000 by 800 display, the menu border 2; the framework put each sub-menu bottom-aligned with its row.
    const Rectangle<int> display(0, 0, 1000, 800);
    struct Case
    {
        const char* name;
        Rectangle<int> row;
        Rectangle<int> window;
        Rectangle<int> expected;
    };
    // A window is recognised as the row's sub-menu when it touches the row's side and its bottom
    // is the row's plus the border: 524 + 100 = 622 + 2. It then moves to the row's top less the
    // border, 600 - 2 = 598. Moved to 692 the window ends at 792 and fits, but moved to 698 it
    // would end at 798, too close to the display's 800, and stays. The window at 400 ends at 500,
    // which is not this row's bottom, so it keeps its place.
    const Case cases[] = {
        {"right of a row in the lower half: moved up to the row", {100, 600, 200, 22}, {300, 524, 150, 100},
         {300, 598, 150, 100}},
        {"left of its row", {500, 600, 200, 22}, {350, 524, 150, 100}, {350, 598, 150, 100}},
        {"no room below the row: left where it was", {100, 700, 200, 22}, {300, 624, 150, 100}, {300, 624, 150, 100}},
        {"just room, 6 clear of the bottom", {100, 694, 200, 22}, {300, 618, 150, 100}, {300, 692, 150, 100}},
        {"over the row rather than beside it: not its sub-menu", {100, 600, 200, 22}, {200, 524, 150, 100},
         {200, 524, 150, 100}},
        {"already level", {100, 100, 200, 22}, {300, 98, 150, 60}, {300, 98, 150, 60}},
        {"opened by the keys from another row: not lined up with this one", {100, 600, 200, 22},
         {300, 400, 150, 100}, {300, 400, 150, 100}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The row, the window and the display are all in the same coordinates; the result changes
        // the position alone, never the size, in these cases.
        EXPECT_EQ(KDJLookAndFeel::subMenuBesideRow(c.window, c.row, display, 2), c.expected);
    }
}
} // namespace menu_item_test
} // namespace
