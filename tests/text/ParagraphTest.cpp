/*
 * Checks how a KDJParagraph gets from text runs to drawn pixels, and how layoutStyledLines splits
 * runs into paragraphs. The working order is reset, addText, layout, then draw; text added after a
 * layout makes that layout stale, and nothing is drawn until the next one. Positions and colours
 * are judged from pixels on small surfaces, the rest from the layout's heights, widths and text.
 * The fixture skips its tests when the Inter font is missing.
 */
#include "KDJParagraph.h"
#include "KDJTypefaces.h"
#include "TextTestSupport.h"

#include "gfx/Surface.h"

#include <limits>
#include <string>
#include <vector>

namespace
{
namespace paragraph_test
{

constexpr uint32_t black = 0xff000000;

// Takes the alignment first, while the KDJTextStyle constructor takes the font type first. Both
// are plain ints, so a swap compiles without complaint.
KDJTextStyle styleOf(int alignment, int fontType = 0, uint32_t colour = black, float size = 14.0f)
{
    return KDJTextStyle(fontType, colour, alignment, KDJTextStyle::defaultOutlineColour, 0, size);
}

class Paragraph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! texttest::haveInter())
            GTEST_SKIP() << "fonts-inter missing: run scripts/install-deps.sh";
    }
};

TEST_F(Paragraph, LaysOutOncePerWidth)
{
    KDJParagraph p;
    p.layout(100);
    EXPECT_EQ(p.getBuildCount(), 0) << "nothing to lay out before a reset";
    p.reset(false);
    p.layout(100);
    EXPECT_EQ(p.getBuildCount(), 0) << "nothing to lay out while empty";

    p.addText("Decay time", styleOf(0));
    p.layout(100);
    p.layout(100);
    EXPECT_EQ(p.getBuildCount(), 1);
    EXPECT_TRUE(p.isLaidOut());
    const float oneLine = p.getHeight();
    EXPECT_GT(oneLine, 0.0f);

    p.layout(30);
    EXPECT_EQ(p.getBuildCount(), 2);
    EXPECT_GT(p.getHeight(), oneLine) << "the narrower width wraps the words";
    // Just the last width is remembered, so going back to 100 builds again and has to give the
    // first height.
    p.layout(100);
    EXPECT_EQ(p.getBuildCount(), 3) << "the builder keeps the runs for another width";
    EXPECT_FLOAT_EQ(p.getHeight(), oneLine);

    p.addText(" and size", styleOf(2));
    EXPECT_FALSE(p.isLaidOut());
    p.layout(100);
    EXPECT_EQ(p.getBuildCount(), 4) << "added text needs a new layout at the same width";
    EXPECT_EQ(p.getAlignment(), 2) << "the last run's alignment";
    EXPECT_EQ(p.getLayout()->text(), "Decay time and size");
}

TEST_F(Paragraph, PlacesTheLayoutWidthInTheBox)
{
    // Left-aligned text whose lines are far shorter than the width: only the layout width counts.
    KDJParagraph p;
    p.reset(false);
    p.addText("Hall\nRoom", styleOf(0));
    p.layout(80);
    const float h = p.getHeight();
    const gfx::Rect box { 10, 5, 110, 65 };
    struct Case
    {
        int horizontal, vertical;
        float x, y;
    };
    // The box is 100 wide and 60 high, and x and y are where the layout's top left corner goes.
    // Centring gives x = 10 + (100 - 80) / 2 = 20 and y = 5 + 60 / 2 - h / 2; the bottom gives 65
    // - h. Code 7 centres as 1 does.
    const Case cases[] = {
        { 0, 0, 10, 5 },
        { 2, 0, 30, 5 }, // x1 + 20: a box 100 wide, a layout 80 wide
        { 1, 0, 20, 5 },
        { 7, 1, 20, 35 - h / 2 },
        { 0, 2, 10, 65 - h },
    };
    for (const Case& c : cases)
    {
        auto drawn = gfx::Surface::make(160, 100);
        p.draw(drawn->canvas(), c.horizontal, c.vertical, box);
        auto expected = gfx::Surface::make(160, 100);
        p.getLayout()->paint(expected->canvas(), c.x, c.y);
        // Two blank surfaces would also be equal, so the drawing must first be shown to have left
        // ink.
        EXPECT_TRUE(texttest::inkOf(*drawn).any());
        EXPECT_TRUE(texttest::samePixels(*drawn, *expected)) << "h " << c.horizontal << " v " << c.vertical;
    }

    p.setDrawOffset(3, 4);
    auto moved = gfx::Surface::make(160, 100);
    p.draw(moved->canvas(), 0, 0, box);
    auto expected = gfx::Surface::make(160, 100);
    p.getLayout()->paint(expected->canvas(), 13, 9);
    EXPECT_TRUE(texttest::samePixels(*moved, *expected)) << "the draw offset adds to the position";
}

TEST_F(Paragraph, DrawsNothingUnlessLaidOutSinceTheLastText)
{
    const gfx::Rect box { 0, 0, 120, 40 };
    // Prepares a fresh paragraph, draws it and tells whether it left ink, so no state passes from
    // one case to the next.
    auto inkAfter = [&box](auto&& prepare, int horizontal = 0) {
        KDJParagraph p;
        prepare(p);
        auto s = gfx::Surface::make(120, 40);
        EXPECT_NO_THROW(p.draw(s->canvas(), horizontal, 0, box));
        return texttest::inkOf(*s).any();
    };
    EXPECT_FALSE(inkAfter([](KDJParagraph&) {}));
    EXPECT_FALSE(inkAfter([](KDJParagraph& p) { p.addText("never reset", styleOf(0)); }));
    EXPECT_FALSE(inkAfter([](KDJParagraph& p) { p.reset(false); }));
    EXPECT_FALSE(inkAfter([](KDJParagraph& p) {
        p.reset(false);
        p.addText("not laid out", styleOf(0));
    }));
    // Shows that the complete order does draw; without this the blank results around it would
    // prove nothing.
    EXPECT_TRUE(inkAfter([](KDJParagraph& p) {
        p.reset(false);
        p.addText("laid out", styleOf(0));
        p.layout(120);
    }));
    EXPECT_FALSE(inkAfter([](KDJParagraph& p) {
        p.reset(false);
        p.addText("laid out", styleOf(0));
        p.layout(120);
        p.addText(" then more", styleOf(0));
    }));
    EXPECT_FALSE(inkAfter([](KDJParagraph& p) {
        p.reset(false);
        p.addText("laid out", styleOf(0));
        p.layout(120);
        p.reset(false);
        p.addText("then reset", styleOf(0));
    }));
    // Centring on a width that is not a number has no position to draw at.
    EXPECT_FALSE(inkAfter(
        [](KDJParagraph& p) {
            p.reset(false);
            p.addText("at an unusable width", styleOf(0));
            // The NaN width makes the centred position (120 - NaN) / 2, which is NaN. The 1 passed
            // below asks for centring; at the left, code 0, the position would not depend on the
            // width.
            p.layout(std::numeric_limits<float>::quiet_NaN());
        },
        1));
}

TEST_F(Paragraph, FiguresAreTabular)
{
    auto widthOf = [](const std::string& text, int fontType) {
        KDJParagraph p;
        p.reset(false);
        p.addText(text, styleOf(0, fontType));
        p.layout(1000);
        return p.getLongestLine();
    };
    for (int type : { 0, 1, 2, 13 })
    {
        // Guards the comparison below against two widths of 0.
        EXPECT_GT(widthOf("1111", type), 0.0f);
        EXPECT_FLOAT_EQ(widthOf("1111", type), widthOf("0000", type)) << "type " << type;
    }
}

TEST_F(Paragraph, EllipsisKeepsOneLine)
{
    const std::string text = "A long preset name that does not fit its button";
    KDJParagraph p;
    p.reset(true);
    p.addText(text, styleOf(1));
    p.layout(90);
    const gfx::TextLayout* layout = p.getLayout();
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->lineCount(), 1u);
    EXPECT_LE(layout->longestLine(), 90.0f);
    const gfx::ShapedLine& line = layout->shapedLine(0);
    ASSERT_FALSE(line.runs.empty());
    const gfx::GlyphRun& last = line.runs.back();
    // Glyph numbers belong to one face, so the ellipsis, U+2026, is looked up in the face of the
    // last run itself.
    EXPECT_EQ(last.glyphs.back(), last.font.face()->glyphFor(0x2026));
}

// Lays the paragraphs out as a side effect, which is why it takes them by non-const reference. A
// paragraph without a layout counts as an empty string.
std::vector<std::string> textsOf(std::vector<KDJParagraph>& paragraphs)
{
    std::vector<std::string> texts;
    for (KDJParagraph& p : paragraphs)
    {
        p.layout(400);
        texts.push_back(p.getLayout() != nullptr ? p.getLayout()->text() : "");
    }
    return texts;
}

TEST_F(Paragraph, StyledRunsGroupByAlignment)
{
    struct Case
    {
        const char* name;
        std::vector<KDJStyledRun> runs;
        std::vector<std::string> texts;
        std::vector<int> alignments;
    };
    // In the first case "A\n" and "B\n" share an alignment and join as "A\nB", the final line feed
    // dropped. In the second, "body\nmore" keeps its break because "tail" follows, whereas
    // "Heading\nsecond" is the last run of its paragraph and is cut to "Heading". A run cut to
    // nothing leaves no alignment behind either: the empty paragraph at the end reports 1, not the
    // 2 of its run.
    const Case cases[] = {
        { "a change of alignment starts a paragraph; each paragraph's last run loses its line feed",
          { { "A\n", styleOf(0) }, { "B\n", styleOf(0) }, { "C\n", styleOf(1) } },
          { "A\nB", "C" },
          { 0, 1 } },
        { "only the first line feed of a paragraph's last run ends it",
          { { "Heading\nsecond", styleOf(1) }, { "body\nmore", styleOf(0) }, { "tail", styleOf(0) } },
          { "Heading", "body\nmoretail" },
          { 1, 0 } },
        { "an empty chosen text opens a paragraph that the next run fills",
          { { "A", styleOf(0) }, { "\ncut", styleOf(1) }, { "B", styleOf(0) } },
          { "A", "B" },
          { 0, 0 } },
        { "an empty chosen text at the end leaves an empty paragraph",
          { { "A", styleOf(0) }, { "\ncut", styleOf(2) } },
          { "A", "" },
          { 0, 1 } },
        { "no runs, no paragraphs", {}, {}, {} },
    };
    for (const Case& c : cases)
    {
        auto paragraphs = layoutStyledLines(c.runs, black);
        EXPECT_EQ(textsOf(paragraphs), c.texts) << c.name;
        std::vector<int> alignments;
        for (const KDJParagraph& p : paragraphs)
            alignments.push_back(p.getAlignment());
        EXPECT_EQ(alignments, c.alignments) << c.name;
    }
}

TEST_F(Paragraph, StyledRunsAppendInOneColour)
{
    std::vector<KDJParagraph> paragraphs;
    paragraphs.emplace_back().reset(false);
    paragraphs.back().addText("kept", styleOf(0));
    paragraphs.emplace_back(); // empty and never reset: filled, not skipped
    const std::vector<KDJStyledRun> runs { { "Gate", styleOf(0, 2, 0xffff0000, 20) },
                                           { "Decay", styleOf(0, 0, 0xff0000ff, 20) } };
    layoutStyledLines(runs, paragraphs, 0xff00ff00);
    ASSERT_EQ(paragraphs.size(), 2u);
    // This call also lays out both paragraphs; without it the draw below would leave nothing.
    EXPECT_EQ(textsOf(paragraphs), (std::vector<std::string> { "kept", "GateDecay" }));

    auto s = gfx::Surface::make(200, 40);
    paragraphs[1].draw(s->canvas(), 0, 0, { 0, 0, 200, 40 });
    // Counts fully opaque pixels, since blended edges have other values. The runs' own red and
    // blue must both give way to the green passed in.
    int green = 0, other = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (s->alphaAt(x, y) == 255)
                (s->pixel(x, y) == 0xff00ff00 ? green : other) += 1;
    EXPECT_GT(green, 20);
    EXPECT_EQ(other, 0);
}
} // namespace paragraph_test
} // namespace
