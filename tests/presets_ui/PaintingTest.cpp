/*
 * Paints the preset list through its component tree and checks the result by reading single
 * pixels. Each painting test installs a theme, builds a browser, chooses the current preset where
 * that matters, and only then paints, since the surface shows the state at that moment. Positions
 * come from the laid out headers and rows, so the probes follow the layout instead of repeating
 * it. Nothing lies behind the list, so untouched pixels stay 0 and an alpha can be read directly.
 * The last test paints nothing and sends presses to the header and its button.
 */
#include "BrowserFixture.h"

#include <gfx/TextLayout.h>
#include <gtest/gtest.h>

using presetsuitest::Browser;
using presetsuitest::json;
using presetsuitest::near;
using presetsuitest::preset;
using presetsuitest::unpremultiplied;

namespace
{
namespace painting_test
{
using namespace juce;

constexpr int listWidth = 300;

// Header 0 is User, open because it holds the favourite; headers 1 and 2 are Halls and Rooms, both
// closed. The tests address the user rows by number: 0 has no note, 1 a short note, 2 a wrapping
// note, 3 is the favourite.
Browser paintedStore()
{
    return Browser(entryJson({{"User",
                               {preset("Plain", "u-plain"), preset("Noted", "u-noted", {}, "warm"),
                                preset("Long", "u-long", {},
                                       "a note long enough to wrap over more than one line of this list"),
                                preset("Both", "u-both")}}},
                             "u-both"),
                   entryJson({{"Halls", {preset("Hall", "f-hall")}}, {"Rooms", {preset("Room", "f-room")}}}),
                   listWidth);
}

// The highest alpha of the surface within the rectangle (points, at scale 1).
int maxAlpha(const gfx::Surface& surface, Rectangle<int> area)
{
    int best = 0;
    // The loops are clamped to the surface, so an area reaching past an edge is measured only
    // where pixels exist. An area wholly outside gives 0, the same as no ink.
    for (int y = std::max(area.getY(), 0); y < std::min(area.getBottom(), surface.height()); ++y)
        for (int x = std::max(area.getX(), 0); x < std::min(area.getRight(), surface.width()); ++x)
            best = std::max(best, static_cast<int>(surface.alphaAt(x, y)));
    return best;
}

// The characters [start, end) of the row's text as drawn in the list, in list coordinates.
Rectangle<int> textArea(KDJPresetElement& row, std::size_t start, std::size_t end)
{
    const auto paragraph = row.getPainter()->paragraph.load();
    Rectangle<float> joined;
    // A range that wraps comes back as several boxes, one or more for each line; joining them
    // gives one area that holds all its glyphs.
    for (const auto& r : paragraph->getRectsForRange(start, end))
    {
        const Rectangle<float> box(r.left, r.top, r.width(), r.height());
        joined = joined.isEmpty() ? box : joined.getUnion(box);
    }
    // The boxes are relative to the paragraph, so three offsets are added: the row within its
    // header, the header within the list, and the text within the row.
    const auto origin = row.getBoundsInParent().getPosition().toFloat() + row.getParentComponent()->getPosition().toFloat()
                      + Point<float>(KDJPresetElement::textLeft, KDJPresetElement::textTop);
    // Rounding outwards keeps the partly covered pixels at the glyph edges inside the area.
    return (joined + origin).getSmallestIntegerContainer();
}

TEST(PresetRowPainting, NameNoteAndTheirAlphasWrappedToTheRow)
{
    for (const int theme : {0, 1})
    {
        SCOPED_TRACE(theme);
        const auto lookAndFeel = presetsuitest::installTheme(theme);
        auto b = paintedStore();
        // Making a factory preset current keeps the highlight off the user rows. Under the text it
        // would raise the measured alpha: 217 over 140 gives about 238, far outside the tolerance
        // of 3.
        b.store().applyPresetByUuid("f-hall");
        const auto surface = presetsuitest::paintTree(b.root);
        const auto textAlpha = 0xD9;

        auto& plain = b.row(0, 0);
        const auto plainText = plain.getPainter()->paragraph.load();
        ASSERT_NE(plainText, nullptr);
        EXPECT_EQ(plainText->getLayout()->characterCount(), 5u);
        // Antialiased edges are fainter than the text colour, so the highest alpha is compared: it
        // is reached where a glyph covers a whole pixel.
        EXPECT_NEAR(maxAlpha(*surface, textArea(plain, 0, 5)), textAlpha, 3);

        auto& noted = b.row(0, 1);
        const auto notedText = noted.getPainter()->paragraph.load();
        // Five characters of name, three of separator and four of note. The ranges below, 0 to 5,
        // 5 to 8 and 8 to 12, rest on this split, so a wrong count stops the test here.
        ASSERT_EQ(notedText->getLayout()->characterCount(), 5u + 3u + 4u);
        EXPECT_NEAR(maxAlpha(*surface, textArea(noted, 0, 5)), textAlpha, 3);
        // A thin en dash: its ink never exceeds its alpha and shows at all.
        const auto dash = maxAlpha(*surface, textArea(noted, 5, 8));
        EXPECT_LE(dash, 0x40 + 2);
        EXPECT_GE(dash, 0x20);
        EXPECT_NEAR(maxAlpha(*surface, textArea(noted, 8, 12)), 0x80, 3);

        // Wrapped at the row's width less the gutter and the scroll bar; the row 3 px taller than its text.
        for (size_t i = 0; i < 4; ++i)
        {
            auto& row = b.row(0, i);
            const auto text = row.getPainter()->paragraph.load();
            EXPECT_EQ(text->getWidth().value, static_cast<float>(listWidth - 36));
            // The text height is cut to whole pixels before the 3 are added: 18.6 would give a row
            // of 21, not 22.
            EXPECT_EQ(row.getHeight(), static_cast<int>(text->getHeight()) + 3);
            EXPECT_LE(text->getLongestLine(), static_cast<float>(listWidth - 36));
        }
        EXPECT_EQ(b.row(0, 0).getPainter()->paragraph.load()->getLayout()->lineCount(), 1u);
        EXPECT_GE(b.row(0, 2).getPainter()->paragraph.load()->getLayout()->lineCount(), 2u);
        EXPECT_GT(b.row(0, 2).getHeight(), b.row(0, 0).getHeight() + 10);
    }
}

TEST(PresetRowPainting, HighlightBarAndFavouriteMark)
{
    for (const int theme : {0, 1})
    {
        SCOPED_TRACE(theme);
        const auto lookAndFeel = presetsuitest::installTheme(theme);
        const auto highlight = theme == 1 ? 0x8C42D3FFu : 0x8C99E7FFu;
        // The bar is opaque and each colour channel drops to about 83 % of the highlight's: 0xFF,
        // 255, becomes 0xD4, 212, in both themes.
        const auto bar = KDJPresetElement::Painter::barColour(highlight);
        EXPECT_EQ(bar, theme == 1 ? 0xFF37AFD4u : 0xFF7FC0D4u);

        struct Case
        {
            const char* name;
            const char* current;
            size_t row;
            bool highlighted;
            bool marked;
        };
        // The favourite stays in row 3 throughout while the current preset changes, so the
        // highlight and the mark are seen apart, together and both missing.
        const Case cases[] {
            {"current only", "u-plain", 0, true, false},
            {"favourite only", "u-plain", 3, false, true},
            {"neither", "u-plain", 1, false, false},
            {"both", "u-both", 3, true, true},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto b = paintedStore();
            b.store().applyPresetByUuid(c.current);
            const auto surface = presetsuitest::paintTree(b.root);
            const auto& row = b.row(0, c.row);
            // Rows are placed within their header, so the header's own position is added to get a
            // row on the surface.
            const auto top = row.getY() + b.header(0).getY();
            const auto bottom = top + row.getHeight() - 1;
            if (c.highlighted)
            {
                // Opaque pixels are stored unchanged, so the bar must match exactly, near its left
                // edge and down to the row's last line.
                EXPECT_PRED3(near, surface->pixel(1, top + 1), bar, 0);
                EXPECT_PRED3(near, surface->pixel(3, bottom), bar, 0);
                // The highlight has alpha 140 and is stored premultiplied. One stored step is 255
                // / 140, about 1.8, after dividing the alpha out again, hence the tolerance of 2.
                EXPECT_PRED3(near, unpremultiplied(surface->pixel(5, bottom)), highlight, 2);
                EXPECT_PRED3(near, unpremultiplied(surface->pixel(listWidth - 2, top)), highlight, 2);
            }
            else
            {
                EXPECT_EQ(surface->pixel(1, top + 1), 0u);
                EXPECT_EQ(surface->pixel(listWidth - 2, top), 0u);
            }
            // The mark in the gutter, in the text colour over whatever lies below.
            const auto mark = maxAlpha(*surface, {4, top, 24, 20});
            // The probe starts at x = 4 because the opaque bar to its left would read as 0xFF.
            // Without a mark only the highlight's 0x8C or nothing remains; a mark over the
            // highlight adds to its alpha, so just a lower bound is asked.
            if (c.marked)
                EXPECT_GE(mark, 0xD8);
            else
                EXPECT_EQ(mark, c.highlighted ? 0x8C : 0);
        }
    }
}

TEST(PresetHeaderPainting, StripGradientAndLines)
{
    for (const int theme : {0, 1})
    {
        SCOPED_TRACE(theme);
        const auto lookAndFeel = presetsuitest::installTheme(theme);
        const bool dark = theme == 1;
        const auto base = dark ? 0xFF393939u : 0xFFF2F2F2u;
        const auto shade = [base, dark](float k) { return KDJHeaderElement::Painter::shade(base, k, dark); };
        const auto top = shade(0.9090909f);
        const auto bottom = shade(0.86956525f);
        const auto line = shade(0.8f);
        // Light scales the channel itself: 0.8 x 242 = 193.6, cut to 0xC1. Dark scales its
        // distance from white: 255 - 0.8 x 198 = 96.6, cut to 0x60.
        EXPECT_EQ(line, dark ? 0xFF606060u : 0xFFC1C1C1u);

        auto b = paintedStore();
        ASSERT_TRUE(b.header(0).isOpen());
        ASSERT_FALSE(b.header(1).isOpen());
        const auto surface = presetsuitest::paintTree(b.root);
        // Close to the right edge, clear of the button and the title, so that only the strip and
        // its lines are read.
        const auto x = listWidth - 3;
        // Blends the two colours channel by channel, t = 0 giving the first and t = 1 the second,
        // and rounds to the nearest value. The result is opaque.
        const auto mix = [](std::uint32_t a, std::uint32_t c, float t) {
            std::uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
            {
                const auto from = static_cast<float>((a >> shift) & 0xFF);
                const auto to = static_cast<float>((c >> shift) & 0xFF);
                out |= static_cast<std::uint32_t>(std::lround(from + (to - from) * t)) << shift;
            }
            return out;
        };

        for (size_t section = 0; section < 3; ++section)
        {
            SCOPED_TRACE(section);
            const auto& header = b.header(section);
            const auto y = header.getY();
            // The gradient from its top colour to its bottom one, sampled at pixel centres.
            EXPECT_PRED3(near, surface->pixel(x, y), mix(top, bottom, 0.5f / 20.0f), 1);
            EXPECT_PRED3(near, surface->pixel(x, y + 10), mix(top, bottom, 10.5f / 20.0f), 1);
            EXPECT_PRED3(near, surface->pixel(x, y + 19), mix(top, bottom, 19.5f / 20.0f), 1);
            const bool last = section == 2;
            // For a closed header, 21 px high, this is row 20. An open one is 22 px plus its rows,
            // so the line lies below its last row.
            const auto bottomLine = surface->pixel(x, header.getBottom() - 1);
            if (header.isOpen())
            {
                EXPECT_EQ(surface->pixel(x, y + 20), line);
            }
            EXPECT_EQ(bottomLine, last ? 0u : line);
        }
        // The open section has its line under the strip, the closed one none (its row 20 is its bottom
        // line; the last header has neither).
        EXPECT_EQ(surface->pixel(x, b.header(2).getY() + 20), 0u);
        // The title starts 20 px in, right of the button's glyph.
        const auto titleInk = maxAlpha(*surface, {20, b.header(0).getY() + 3, 40, 14});
        EXPECT_GT(titleInk, 0);
    }
}

TEST(PresetHeaderPainting, AClickAnywhereOnTheStripTogglesTheSection)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = paintedStore();
    auto& header = b.header(1);
    auto& button = header.getOpenButton();
    struct Case
    {
        const char* name;
        Component* target;
        Point<float> at;
        ModifierKeys mods;
    };
    const Case cases[] {
        {"on the strip", &header, {150.0f, 10.0f}, ModifierKeys::leftButtonModifier},
        {"on the strip, right button", &header, {150.0f, 10.0f}, ModifierKeys::rightButtonModifier},
        {"on the button", &button, {10.0f, 10.0f}, ModifierKeys::leftButtonModifier},
        {"on the button, right button", &button, {10.0f, 10.0f}, ModifierKeys::rightButtonModifier},
    };
    // The cases share one header and each press flips what the one before left: closed, open,
    // closed, open, closed.
    bool open = header.isOpen();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The press goes straight to the target and no release follows, so the section has to
        // toggle on the press itself, with either mouse button.
        c.target->mouseDown(presetsuitest::mouseAt(*c.target, c.at, c.mods));
        open = !open;
        EXPECT_EQ(header.isOpen(), open);
        EXPECT_EQ(b.store().sections[1].open, open);
        EXPECT_EQ(button.getState(), open ? 1u : 0u);
        // The Halls section has a single preset, so its first row's height is the height of all
        // its rows.
        EXPECT_EQ(header.getHeight(), open ? 22 + header.getRows().front()->getHeight() : 21);
    }
}
} // namespace painting_test
} // namespace
