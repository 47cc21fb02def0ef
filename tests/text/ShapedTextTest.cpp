/*
 * Checks a single shaped line of text: its glyphs and advances, its bounds, where it lands when
 * drawn, and the path made from it. A KDJShapedText is filled by shape with a text, a style and an
 * origin; its bounds then run from the origin along the advance and up by the capital height. The
 * tests of drawing, glyph paths and transforms measure against those bounds, partly through the
 * ink left on a small surface. The fixture skips its tests when the Inter font is missing.
 */
#include "KDJShapedText.h"
#include "KDJTypefaces.h"
#include "TextTestSupport.h"

#include "gfx/Surface.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
namespace shaped_text_test
{

KDJTextStyle styleOf(int fontType, int alignment = 1, float size = 24.0f, uint32_t colour = 0xff000000,
                     int outlineWidth = 0)
{
    return KDJTextStyle(fontType, colour, alignment, KDJTextStyle::defaultOutlineColour, outlineWidth, size);
}

// Joins the advances of the runs into one list, so an index is a glyph position in the line. The
// record must have been shaped first, since getLine is null before that.
std::vector<float> advancesOf(const KDJShapedText& t)
{
    std::vector<float> a;
    for (const gfx::GlyphRun& r : t.getLine()->runs)
        a.insert(a.end(), r.advances.begin(), r.advances.end());
    return a;
}

std::vector<uint32_t> glyphsOf(const KDJShapedText& t)
{
    std::vector<uint32_t> g;
    for (const gfx::GlyphRun& r : t.getLine()->runs)
        g.insert(g.end(), r.glyphs.begin(), r.glyphs.end());
    return g;
}

KDJShapedText shaped(const std::string& text, const KDJTextStyle& style, gfx::Point origin = {})
{
    KDJShapedText t;
    t.shape(text, style, origin);
    return t;
}

class ShapedText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! texttest::haveInter())
            GTEST_SKIP() << "fonts-inter missing: run scripts/install-deps.sh";
    }
};

TEST_F(ShapedText, NewRecordHasTheLabelDefaults)
{
    const KDJShapedText t;
    EXPECT_TRUE(t.getText().empty());
    EXPECT_EQ(t.getLine(), nullptr);
    EXPECT_EQ(t.getBounds(), gfx::Rect {});
    EXPECT_EQ(t.getStyle().fontType, 0);
    EXPECT_EQ(t.getStyle().alignment, 1);
    EXPECT_EQ(t.getStyle().size, 24.0f);
    EXPECT_EQ(t.getStyle().colour, 0xff111111u);
    auto s = gfx::Surface::make(20, 20);
    // Without text the result is an empty rectangle at the box's centre plus the offset: 10 + 5 =
    // 15 and 10 + 6 = 16.
    EXPECT_EQ(t.draw(s->canvas(), { 5, 6 }, { 0, 0, 20, 20 }), (gfx::Rect { 15, 16, 15, 16 }));
    EXPECT_FALSE(texttest::inkOf(*s).any());
}

TEST_F(ShapedText, BoundsRunFromTheOriginByAdvanceAndCapHeight)
{
    const KDJTextStyle style = styleOf(0);
    const KDJShapedText t = shaped("Hall 2", style, { 7, 30 });
    const float capHeight = style.font.capHeight();
    ASSERT_GT(capHeight, 0.0f);
    // The origin is the left end of the baseline, so y = 30 is the bottom and the top lies one
    // capital height above it.
    EXPECT_EQ(t.getBounds(), (gfx::Rect { 7, 30 - capHeight, 7 + t.getLine()->advance, 30 }));
    EXPECT_EQ(t.getText(), "Hall 2");
    EXPECT_GT(t.getAdvance(), 0.0f);
    // The text ends at its first NUL.
    EXPECT_FLOAT_EQ(shaped(std::string("Hall\0 2", 7), style).getAdvance(), shaped("Hall", style).getAdvance());
}

TEST_F(ShapedText, TabularFiguresReachOnlyTheFirstHundredBytes)
{
    // A digit takes one byte, so glyph and byte indices agree: a[99] is the hundredth byte and the
    // last to get the tabular width.
    const KDJShapedText t = shaped(std::string(120, '1'), styleOf(0));
    const std::vector<float> a = advancesOf(t);
    ASSERT_EQ(a.size(), 120u);
    // In tabular figures a 1 is as wide as a 0, so a single 0 gives the width to expect.
    const float tabular = advancesOf(shaped("0", styleOf(0)))[0];
    EXPECT_FLOAT_EQ(a[0], tabular);
    EXPECT_FLOAT_EQ(a[99], tabular);
    EXPECT_LT(a[100], tabular) << "past byte 100 the figure is proportional";
}

TEST_F(ShapedText, NarrowNumbersUseTheirFigureSetWithoutTabularWidthsOrKerning)
{
    if (getTypeface(KDJNumbers) == nullptr)
        GTEST_SKIP() << "no embedded number face";
    const std::string digits = "0123456789";
    const KDJShapedText numbers = shaped(digits, styleOf(KDJNumbers)), narrow = shaped(digits, styleOf(KDJNumbersNarrow));
    EXPECT_NE(glyphsOf(numbers), glyphsOf(narrow)) << "ss01 changes a figure";

    // The figures one and zero: as wide as each other in tabular widths, the one narrower otherwise.
    const std::vector<float> tabular = advancesOf(numbers), proportional = advancesOf(narrow);
    EXPECT_FLOAT_EQ(tabular[1], tabular[0]);
    EXPECT_LT(proportional[1], proportional[0] * 0.9f);

    // A kerned pair sets closer than its letters apart, except in the narrow numbers.
    auto apart = [](int type) { return shaped("A", styleOf(type)).getAdvance() + shaped("V", styleOf(type)).getAdvance(); };
    // Shaping A and V on their own gives widths without kerning; the pair is narrower where
    // kerning applies and equal where it is off.
    EXPECT_LT(shaped("AV", styleOf(KDJNumbers)).getAdvance(), apart(KDJNumbers));
    EXPECT_FLOAT_EQ(shaped("AV", styleOf(KDJNumbersNarrow)).getAdvance(), apart(KDJNumbersNarrow));
}

TEST_F(ShapedText, DrawPlacesTheBoundsInANonEmptyBox)
{
    struct Case
    {
        const char* name;
        int alignment;
        gfx::Point offset;
        gfx::Rect box;
        float left; // where the text's bounds start; NAN for the box's centre
        bool centredVertically;
    };
    const KDJShapedText probe = shaped("Room", styleOf(0));
    // The probe was shaped at the origin (0, 0), so its top is minus the capital height.
    const float w = probe.getAdvance(), capHeight = -probe.getBounds().top;
    // Right alignment starts at 100 - w, and centring between 10 and 100 starts at 55 - w / 2. The
    // offset is added to that, as in 10 + 3 = 13. With a box that has no width or no height the
    // alignment is ignored too, and the offset itself is the start of the baseline: x = 4, bottom
    // 30.
    const Case cases[] = {
        { "right in a box 100 wide", 2, {}, { 0, 0, 100, 20 }, 100 - w, true },
        { "left", 0, {}, { 10, 0, 100, 20 }, 10, true },
        { "centred", 1, {}, { 10, 0, 100, 20 }, 55 - w / 2, true },
        { "any other code centres", 5, {}, { 10, 0, 100, 20 }, 55 - w / 2, true },
        { "the offset adds to the placement", 0, { 3, 4 }, { 10, 0, 100, 20 }, 13, true },
        { "a box of width 0 is ignored", 2, { 4, 30 }, { 50, 0, 50, 20 }, 4, false },
        { "a box of height 0 is ignored", 0, { 4, 30 }, { 50, 10, 90, 10 }, 4, false },
    };
    for (const Case& c : cases)
    {
        KDJShapedText t = shaped("Room", styleOf(0, c.alignment));
        auto s = gfx::Surface::make(120, 40);
        const gfx::Rect drawn = t.draw(s->canvas(), c.offset, c.box);
        EXPECT_FLOAT_EQ(drawn.left, c.left) << c.name;
        EXPECT_FLOAT_EQ(drawn.width(), w) << c.name;
        EXPECT_FLOAT_EQ(drawn.height(), capHeight) << c.name;
        if (c.centredVertically)
            EXPECT_NEAR(drawn.centerY() - c.offset.y, c.box.centerY(), 1e-4) << c.name;
        else
            EXPECT_FLOAT_EQ(drawn.bottom, c.offset.y) << c.name;
        // The ink lies where the bounds say, give or take side bearings and antialiasing.
        const texttest::Ink ink = texttest::inkOf(*s);
        ASSERT_TRUE(ink.any()) << c.name;
        EXPECT_NEAR(ink.left, drawn.left, 3) << c.name;
        EXPECT_NEAR(ink.right, drawn.right, 3) << c.name;
        EXPECT_NEAR(ink.top, drawn.top, 1.5) << c.name;
        EXPECT_NEAR(ink.bottom, drawn.bottom, 1.5) << c.name;
    }
}

TEST_F(ShapedText, DrawShapedTextCentresCapitalsUnlessAskedForTheBottom)
{
    const gfx::Rect box { 0, 0, 100, 50 };
    auto inkFor = [&box](int vertical, int alignment) {
        auto s = gfx::Surface::make(100, 50);
        drawShapedText(s->canvas(), "HH", styleOf(0, alignment, 20), vertical, box);
        return texttest::inkOf(*s);
    };
    // Code 7 centres like 0 and 1, while 2 puts the capitals on the bottom edge. H has flat ends
    // at the baseline and at capital height, so its ink can stand for the bounds.
    for (int vertical : { 0, 1, 7 })
    {
        const texttest::Ink ink = inkFor(vertical, 1);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 25.0, 1.0) << "vertical " << vertical;
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 50.0, 1.5) << "vertical " << vertical;
    }
    EXPECT_NEAR(inkFor(2, 1).bottom, 50, 1);
    EXPECT_NEAR(inkFor(2, 0).left, 0, 3);
    EXPECT_NEAR(inkFor(2, 2).right, 100, 3);

    auto s = gfx::Surface::make(100, 50);
    EXPECT_NO_THROW(drawShapedText(s->canvas(), nullptr, styleOf(0), 1, box));
    EXPECT_FALSE(texttest::inkOf(*s).any());
}

TEST_F(ShapedText, OutlineGoesUnderTheFill)
{
    // White capitals on nothing: an outline shows as dark pixels around the letters and never inside them.
    auto draw = [](int outlineWidth) {
        auto s = gfx::Surface::make(80, 40);
        const KDJShapedText t = shaped("II", styleOf(0, 1, 30, 0xffffffff, outlineWidth));
        t.draw(s->canvas(), {}, { 0, 0, 80, 40 });
        return s;
    };
    auto plain = draw(0), outlined = draw(2);
    const texttest::Ink fill = texttest::inkOf(*plain), withOutline = texttest::inkOf(*outlined);
    ASSERT_TRUE(fill.any());
    EXPECT_LT(withOutline.left, fill.left);
    EXPECT_GE(withOutline.left, fill.left - 2);
    EXPECT_GT(withOutline.right, fill.right);
    EXPECT_LE(withOutline.right, fill.right + 2);

    int dark = 0, darkInsideFill = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
        {
            const uint32_t p = outlined->pixel(x, y);
            // Alpha is the top byte and red the next. The white fill has red 255, so a mostly
            // opaque pixel with little red must come from the outline.
            const bool isDark = (p >> 24) >= 0x80 && ((p >> 16) & 0xff) < 0x40;
            dark += isDark ? 1 : 0;
            // Where the plain drawing is fully opaque, the outlined one must not be dark, as it
            // would be if the outline were painted over the fill.
            darkInsideFill += isDark && plain->alphaAt(x, y) == 255 ? 1 : 0;
        }
    EXPECT_GT(dark, 20);
    EXPECT_EQ(darkInsideFill, 0);
    int darkWithoutOutline = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            darkWithoutOutline += plain->alphaAt(x, y) > 0 && (plain->pixel(x, y) & 0xff) == 0 ? 1 : 0;
    EXPECT_EQ(darkWithoutOutline, 0) << "no outline at width 0";
}

TEST_F(ShapedText, MissingCharactersFallBackAtTheStylesWeight)
{
    const KDJShapedText t = shaped("\xD7\x90\xD7\x91", styleOf(KDJTextBold)); // alef, bet
    ASSERT_FALSE(t.getLine()->runs.empty());
    const gfx::GlyphRun& run = t.getLine()->runs[0];
    // The face must be another one than the style's, yet still bold, with a weight of 700 or more.
    // Glyph 0 stands for a missing character, so it must not turn up.
    EXPECT_NE(run.font.face(), getTypeface(KDJTextBold));
    EXPECT_GE(run.font.face()->weight(), 700);
    EXPECT_NE(run.glyphs[0], 0u);
}

TEST_F(ShapedText, AlignedTransformPlacesTheUnionOfTheLines)
{
    const std::vector<KDJShapedText> lines { shaped("Gate", styleOf(0), { 0, 0 }), shaped("Ducking", styleOf(0), { 5, 30 }) };
    const gfx::Rect u = lines[0].getBounds().joined(lines[1].getBounds());
    const gfx::Point position { 10, 20 };
    const float w = 200, h = 100, scale = 2;
    struct Case
    {
        int justification;
        float unionX, targetX; // this x of the union lands on this x of the area
    };
    // These codes differ from the alignment codes of draw: here 1 is left, 2 is right and 0 is
    // centred, while there 0 is left and 1 is centred. The area starts at x = 10 and is 200 wide,
    // so the targets are 10, 210 and 110.
    const Case cases[] = {
        { 1, u.left, position.x },
        { 2, u.right, position.x + w },
        { 0, u.centerX(), position.x + w / 2 },
        { 4, u.centerX(), position.x + w / 2 },
    };
    for (const Case& c : cases)
    {
        const gfx::Affine m = alignedTextTransform(lines, c.justification, position, w, h, scale);
        const gfx::Point p = m.map({ c.unionX, u.centerY() });
        EXPECT_NEAR(p.x, c.targetX, 1e-4) << "justification " << c.justification;
        // Vertically the union's centre goes to the middle of the area, 20 + 100 / 2 = 70, for
        // each of these codes.
        EXPECT_NEAR(p.y, position.y + h / 2, 1e-4) << "justification " << c.justification;
        EXPECT_FLOAT_EQ(m.mapVector({ 1, 1 }).x, scale);
        EXPECT_FLOAT_EQ(m.mapVector({ 1, 1 }).y, scale);
    }
    // Without lines there is no union to align, so the origin itself maps to the left edge at mid
    // height, (10, 70).
    const gfx::Affine none = alignedTextTransform({}, 1, position, w, h, scale);
    EXPECT_EQ(none.map({ 0, 0 }), (gfx::Point { position.x, position.y + h / 2 }));
}

TEST_F(ShapedText, GlyphPathFollowsTheDrawnPlacement)
{
    const KDJShapedText t = shaped("MIX", styleOf(0), { 4, 40 });
    gfx::Path path;
    appendGlyphPath(path, t, { 10, 5 });
    ASSERT_FALSE(path.isEmpty());
    const gfx::Rect pb = path.bounds(), drawn = t.getBounds().offset(10, 5);
    EXPECT_NEAR(pb.left, drawn.left, 3);
    EXPECT_NEAR(pb.right, drawn.right, 3);
    EXPECT_NEAR(pb.top, drawn.top, 0.5);
    EXPECT_NEAR(pb.bottom, drawn.bottom, 0.5);
    gfx::Path none;
    // A record that was never shaped has no line and must add nothing to the path.
    appendGlyphPath(none, KDJShapedText {});
    EXPECT_TRUE(none.isEmpty());
}


} // namespace shaped_text_test
} // namespace
