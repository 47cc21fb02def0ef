/*
 * Loads font faces, shapes text into runs of glyphs, lays out paragraphs and draws them, checking
 * each stage against the one below it. A Face holds the font, a Font adds a size, shapeText turns
 * a string into a ShapedLine, and a TextLayout breaks styled text into such lines once layout has
 * been called with a width. Two kinds of index occur: shaping works in UTF-8 bytes, while line
 * ranges and hit tests count characters, which are the same just for ASCII text. Most tests need
 * installed fonts and are skipped without them.
 */
#include "gfx/Canvas.h"
#include "gfx/FontFallback.h"
#include "gfx/Surface.h"
#include "gfx/Text.h"
#include "gfx/TextLayout.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

// fontconfig keeps the configuration it parses for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace
{
namespace text_test
{

using namespace gfx;

const char* const interPath = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
const char* const hebrewPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Each letter takes two bytes, so the letters start at bytes 0, 2 and 4, which is what the cluster
// values further down refer to.
const char* const hebrew = "\xD7\x90\xD7\x91\xD7\x92"; // alef, bet, gimel

// Opens the common face afresh for every test. A skip or a failed ASSERT in SetUp keeps the test
// body from running, so the bodies can use inter without a null check.
class Text : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(interPath) || !std::filesystem::exists(hebrewPath))
            GTEST_SKIP() << "test fonts missing: run scripts/install-deps.sh";
        inter = Face::fromFile(interPath);
        ASSERT_NE(inter, nullptr);
    }
    std::shared_ptr<const Face> inter;
};

// Adds the advances glyph by glyph over the runs, to hold against the total that the line itself
// reports.
float sumOfAdvances(const ShapedLine& line) {
    float s = 0;
    for (const GlyphRun& r : line.runs)
        for (float a : r.advances) s += a;
    return s;
}

TEST_F(Text, FacesFromFileAndCopiedMemory) {
    std::ifstream in(interPath, std::ios::binary);
    auto bytes = std::make_unique<std::vector<char>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto fromMemory = Face::fromMemory(bytes->data(), bytes->size());
    bytes.reset(); // the face keeps its own copy
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(fromMemory->familyName(), inter->familyName());
    // Glyph 0 stands for a missing character, so a number other than 0 means the face really maps
    // the W.
    const uint32_t g = inter->glyphFor('W');
    EXPECT_NE(g, 0u);
    EXPECT_EQ(fromMemory->glyphFor('W'), g);
    EXPECT_EQ(fromMemory->advance(g), inter->advance(g));
    EXPECT_FALSE(fromMemory->outline(g).isEmpty());

    // A file that is not there and bytes that are no font both give a null face, so callers have
    // to test for it.
    EXPECT_EQ(Face::fromFile("/nonexistent/font.otf"), nullptr);
    const char junk[] = "not a font";
    EXPECT_EQ(Face::fromMemory(junk, sizeof junk), nullptr);

    // A static face has no axes: variation values are ignored.
    const VariationAxis axes[] = {{makeTag("wght"), 800}, {makeTag("wdth"), 50}, {makeTag("slnt"), -10}};
    auto varied = inter->withVariations(axes);
    ASSERT_NE(varied, nullptr);
    // The call still returns a usable face; axes that did not apply are left out of variations().
    EXPECT_TRUE(varied->variations().empty());
    EXPECT_EQ(varied->advance(g), inter->advance(g));
}

TEST(VariableFace, AxesChangeAdvancesAndOutlines) {
    if (!std::filesystem::exists(ORV_TEST_VARIABLE_FONT)) GTEST_SKIP() << "variable test font not generated";
    const auto base = Face::fromFile(ORV_TEST_VARIABLE_FONT);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->axisTags(), (std::vector<uint32_t>{makeTag("wght"), makeTag("wdth")}));
    const uint32_t glyph = base->glyphFor('I');
    ASSERT_NE(glyph, 0u);

    // At wght 900 the glyph is 200 units wider; between the default (400) and 900 it moves linearly.
    const struct { const char* name; std::vector<VariationAxis> axes; float advance, right; size_t applied; } cases[] = {
        {"default", {}, 300, 200, 0},
        {"heaviest", {{makeTag("wght"), 900}}, 500, 400, 1},
        {"halfway", {{makeTag("wght"), 650}}, 400, 300, 1},
        {"clamped", {{makeTag("wght"), 2000}}, 500, 400, 1},
        {"lighter than default moves nothing here", {{makeTag("wght"), 100}}, 300, 200, 1},
        {"axis the font lacks", {{makeTag("slnt"), -10}}, 300, 200, 0},
        {"three axes as the text styles give them", {{makeTag("wght"), 900}, {makeTag("wdth"), 90}, {makeTag("slnt"), 0}}, 500, 400, 2},
    };
    for (const auto& c : cases) {
        const auto face = base->withVariations(c.axes);
        ASSERT_NE(face, nullptr) << c.name;
        EXPECT_EQ(face->variations().size(), c.applied) << c.name;
        EXPECT_NEAR(face->advance(glyph), c.advance, 0.5) << c.name << ": shaping advance";
        // The advance and the outline are asked for separately, so both have to follow the axes;
        // otherwise glyphs would be drawn wider than the room shaping gives them.
        EXPECT_NEAR(face->outline(glyph).bounds().right, c.right, 0.5) << c.name << ": outline";
        const ShapedLine line = shapeText("II", Font(face, 10));
        // Size 10 scales font units by 1 / 100, so two glyphs of 500 units take 2 * 500 / 100 =
        // 10.
        EXPECT_NEAR(line.advance, 2 * c.advance / 100, 1e-3) << c.name;
    }
    EXPECT_NEAR(base->capHeight(), 700, 1e-3);

    std::ifstream in(ORV_TEST_VARIABLE_FONT, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const VariationAxis heavy[] = {{makeTag("wght"), 900}};
    // The axis values can be given on loading as well, and must have the same effect as
    // withVariations.
    const auto fromMemory = Face::fromMemory(bytes.data(), bytes.size(), heavy);
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_NEAR(fromMemory->advance(glyph), 500, 0.5);
    EXPECT_EQ(fromMemory->weight(), 900) << "the weight of a variable face is its wght axis";
}

TEST_F(Text, AdvancesAndCapHeight) {
    const Font font(inter, 24);
    // A value of 0 turns the feature off; without a byte range it holds for the whole text.
    const FeatureRange noKerning[] = {{makeTag("kern"), 0}};
    const ShapedLine line = shapeText("Type AVA 1234", font, noKerning);
    ASSERT_FALSE(line.isEmpty());
    EXPECT_NEAR(line.advance, sumOfAdvances(line), 1e-3);
    float nominal = 0;
    for (const GlyphRun& r : line.runs)
        for (uint32_t g : r.glyphs) nominal += inter->advance(g) * font.scale();
    EXPECT_NEAR(line.advance, nominal, 1e-3) << "without kerning the advances are the font's own";
    const ShapedLine kerned = shapeText("Type AVA 1234", font);
    EXPECT_LT(kerned.advance, line.advance) << "kerning pulls A and V together";
    EXPECT_NEAR(kerned.advance, sumOfAdvances(kerned), 1e-3);

    // The cap height is read a second time straight through FreeType, as a reference that does not
    // pass through Face.
    FT_Library lib;
    FT_Face ft;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    ASSERT_EQ(FT_New_Face(lib, interPath, 0, &ft), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // The table gives the height in font units, so size 24 over the units per em turns it into the
    // font's own scale.
    EXPECT_NEAR(font.capHeight(), os2->sCapHeight * 24.0f / ft->units_per_EM, 1e-4);
    EXPECT_NEAR(line.capHeight, font.capHeight(), 1e-4);
    // The baseline is y = 0 and y grows downwards, so the box reaches up to minus the cap height.
    EXPECT_EQ(line.bounds(), (Rect{0, -line.capHeight, line.advance, 0}));
    // The OS/2 table belongs to the face, so it is read before this point. The face is released
    // ahead of its library, which would otherwise destroy it too.
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
}

TEST_F(Text, ControlCharactersShapeAsSpaces) {
    const ShapedLine line = shapeText("a\tb\n", Font(inter, 12));
    ASSERT_EQ(line.runs.size(), 1u);
    const GlyphRun& r = line.runs[0];
    // The tab and the line feed each keep a glyph of their own, so the clusters still match the
    // text byte by byte.
    ASSERT_EQ(r.glyphs.size(), 4u);
    EXPECT_EQ(r.glyphs[1], inter->glyphFor(' '));
    EXPECT_EQ(r.glyphs[3], inter->glyphFor(' '));
    EXPECT_EQ(r.utf8, "a\tb\n") << "the run keeps the caller's text";
    EXPECT_EQ(r.clusters, (std::vector<uint32_t>{0, 1, 2, 3}));

    // 0xFF cannot occur in UTF-8, and 0xC3 starts a two-byte character whose second byte is
    // absent.
    const std::string invalid = "a\xFF\xC3";
    const ShapedLine bad = shapeText(invalid, Font(inter, 12));
    size_t glyphs = 0;
    // The replacement characters may come from another face and so from another run, which is why
    // the glyphs are added over the runs.
    for (const GlyphRun& g : bad.runs) glyphs += g.glyphs.size();
    EXPECT_EQ(glyphs, 3u) << "each bad byte reads as one replacement character";
}

TEST_F(Text, FeatureAppliesOnlyInsideItsByteRange) {
    const Font font(inter, 20);
    // The last two numbers are the first byte and the byte after the last, so 0 to 2 covers the
    // first two digits. Equal digits in one text make the effect visible: glyphs 0 and 1 share the
    // tabular width, 2 and 3 the proportional one.
    const FeatureRange tabularFirstTwo[] = {{makeTag("tnum"), 1, 0, 2}};
    const ShapedLine line = shapeText("1111", font, tabularFirstTwo);
    ASSERT_EQ(line.runs.size(), 1u);
    const auto& a = line.runs[0].advances;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0], a[1]);
    EXPECT_EQ(a[2], a[3]);
    EXPECT_GT(a[0], a[3]) << "a tabular one is wider than the proportional one";
}

TEST_F(Text, RightToLeftInVisualOrderAndFallback) {
    const Font font(inter, 20);
    // The whole test rests on the face lacking alef; with it, no fallback would be needed.
    ASSERT_FALSE(inter->hasGlyph(0x05D0));
    const std::string mixed = std::string("ab ") + hebrew;
    const ShapedLine line = shapeText(mixed, font);
    // The split falls where both the direction and the face change, with the Latin letters and the
    // space in the first run.
    ASSERT_EQ(line.runs.size(), 2u);
    EXPECT_FALSE(line.runs[0].rightToLeft);
    EXPECT_EQ(line.runs[0].font.face(), inter);
    const GlyphRun& rtl = line.runs[1];
    EXPECT_TRUE(rtl.rightToLeft);
    EXPECT_NE(rtl.font.face(), inter) << "from a fallback face";
    ASSERT_NE(rtl.font.face(), nullptr);
    EXPECT_TRUE(rtl.font.face()->hasGlyph(0x05D0));
    ASSERT_EQ(rtl.glyphs.size(), 3u);
    for (uint32_t g : rtl.glyphs) EXPECT_NE(g, 0u) << "no missing-glyph boxes";
    // Visual order: the leftmost glyph is the last letter (gimel, 4 bytes into the run's text).
    EXPECT_EQ(rtl.clusters[0], 4u);
    // The first letter stands rightmost. Clusters count from the start of the run's own text, not
    // of the whole line, or they would begin at 3 here.
    EXPECT_EQ(rtl.clusters[2], 0u);
    EXPECT_EQ(rtl.utf8, hebrew);
    EXPECT_GT(rtl.positions[0].x, line.runs[0].positions.back().x);

    // A right-to-left first strong character turns the whole line: the Latin word then sits on the right.
    const ShapedLine turned = shapeText(std::string(hebrew) + " ab", font);
    // Runs are stored from left to right as seen, so the word that comes last in the text is now
    // run 0.
    ASSERT_EQ(turned.runs.size(), 2u);
    EXPECT_FALSE(turned.runs[0].rightToLeft);
    EXPECT_EQ(turned.runs[0].utf8, "ab");
    EXPECT_TRUE(turned.runs[1].rightToLeft);
}

TEST_F(Text, FallbackFacesByFamilyAndCharacter) {
    auto& fallback = FontFallback::instance();
    const auto dejavu = fallback.faceForFamily("DejaVu Sans");
    ASSERT_NE(dejavu, nullptr);
    EXPECT_EQ(dejavu->familyName(), "DejaVu Sans");
    // Comparing the pointers shows that the second request gives the very same face and not
    // another one opened from the file.
    EXPECT_EQ(fallback.faceForFamily("DejaVu Sans"), dejavu) << "each file is opened once";
    EXPECT_NE(fallback.faceForFamily("KDJTextTableNumbers"), nullptr) << "an unknown family still gives a face";
    const auto hebrewFace = fallback.faceFor(0x05D1);
    ASSERT_NE(hebrewFace, nullptr);
    EXPECT_TRUE(hebrewFace->hasGlyph(0x05D1));
    // A private-use character gives a face only where an installed font really has it.
    if (const auto pua = fallback.faceFor(0xE80C)) {
        EXPECT_TRUE(pua->hasGlyph(0xE80C));
    }
}

// A character the face lacks comes from a fallback face of the face's own weight: bold text stays bold.
TEST_F(Text, FallbackFollowsTheWeightOfTheFace) {
    const auto bold = Face::fromFile("/usr/share/fonts/opentype/inter/Inter-Bold.otf");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(inter->weight(), 400);
    EXPECT_EQ(bold->weight(), 700);
    struct Case {
        std::shared_ptr<const Face> face;
        bool heavy;
    };
    // The text is Hebrew throughout, which neither face has, so the single run must come from a
    // fallback face.
    for (const Case& c : {Case{inter, false}, Case{bold, true}}) {
        const ShapedLine line = shapeText(hebrew, Font(c.face, 20));
        ASSERT_EQ(line.runs.size(), 1u);
        const auto& fallback = line.runs[0].font.face();
        ASSERT_NE(fallback, nullptr);
        EXPECT_TRUE(fallback->hasGlyph(0x05D0));
        // 600 separates the two groups, so the fallback face for bold text need not be exactly
        // 700, and the one for regular text merely has to stay lighter than 600.
        EXPECT_EQ(fallback->weight() >= 600, c.heavy) << fallback->familyName() << " weight " << fallback->weight();
    }
}

TEST_F(Text, DrawsFilledAndStrokedGlyphs) {
    auto filled = Surface::make(80, 24), stroked = Surface::make(80, 24);
    const Font font(inter, 18);
    filled->canvas().drawText("Hg", 2, 18, font, Paint(0xFFFFFFFF, true));
    Paint outline(0xFFFFFFFF, true);
    outline.stroke(1);
    stroked->canvas().drawText("Hg", 2, 18, font, outline);
    int inkF = 0, inkS = 0, differ = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x) {
            // Counts pixels with any coverage at all, the faint edge pixels included.
            inkF += filled->alphaAt(x, y) > 0;
            inkS += stroked->alphaAt(x, y) > 0;
            differ += filled->pixel(x, y) != stroked->pixel(x, y);
        }
    EXPECT_GT(inkF, 40);
    EXPECT_GT(inkS, 40);
    // Ink in both pictures would not prove that the stroke was used, so some pixels have to differ
    // between them.
    EXPECT_GT(differ, 10);
    EXPECT_EQ(filled->alphaAt(4, 10), 255) << "inside the H's stem";
    EXPECT_EQ(filled->alphaAt(79, 2), 0);
}

TEST_F(Text, CachedGlyphCoverageMatchesTheOutlines) {
    // Plain fills come from cached per-glyph coverage placed to a quarter pixel; the outlines are the
    // reference. An eighth of a pixel off in x and in y moves an edge pixel by well under 48 levels.
    const ShapedLine line = shapeText("Rasterised 0123", Font(inter, 15));
    // The rows are a whole-pixel origin, one on quarter pixels, one between them, a doubled scale,
    // and lines running off the left, right and bottom of the surface. In the third row 3.1 is 0.1
    // away from the nearest quarter, within the eighth that rounding can cost. In the scaled row
    // 1.5 and 8 land on device 3 and 16 again.
    const struct { float x, y, scale; } cases[] = {
        {3, 16, 1}, {3.25f, 16.5f, 1}, {3.1f, 16.05f, 1}, {1.5f, 8, 2}, {-40, 16, 1}, {100, 16, 1}, {3, 45, 1}};
    for (const auto& c : cases) {
        auto cached = Surface::make(160, 40), outlined = Surface::make(160, 40);
        cached->canvas().scale(c.scale, c.scale);
        outlined->canvas().scale(c.scale, c.scale);
        cached->canvas().drawShapedLine(line, c.x, c.y, Paint(0xFFFFFFFF, true));
        Path p;
        // The glyph outlines of the line go into one path, which is then filled in a single call
        // as the reference picture.
        for (const GlyphRun& r : line.runs) appendGlyphOutlines(r, c.x, c.y, p);
        outlined->canvas().drawPath(p, Paint(0xFFFFFFFF, true));
        int worst = 0;
        double inkA = 0, inkB = 0, momentA = 0, momentB = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 160; ++x) {
                const int a = cached->alphaAt(x, y), b = outlined->alphaAt(x, y);
                worst = std::max(worst, std::abs(a - b));
                inkA += a;
                inkB += b;
                // Weights each pixel's alpha with its centre. Divided by the ink this gives the
                // mean x of what was drawn, so a shift shows up that the total would hide.
                momentA += double(a) * (x + 0.5);
                momentB += double(b) * (x + 0.5);
            }
        const std::string where = std::to_string(c.x) + ", " + std::to_string(c.y) + " scale " + std::to_string(c.scale);
        EXPECT_LE(worst, 48) << where;
        // Without ink in the reference the ratios below would divide by zero.
        if (inkB > 0) {
            // Partly outside the surface or not, the same ink lands in the same place.
            EXPECT_GT(inkB, 20 * 255.0) << where;
            EXPECT_NEAR(inkA / inkB, 1.0, 0.01) << where;
            EXPECT_NEAR(momentA / inkA, momentB / inkB, 0.1) << where;
        }
    }
}

TEST_F(Text, ParagraphAlignment) {
    const TextStyle style{Font(inter, 16), 0xFF000000, {}};
    const struct { TextAlign align; float factor; } cases[] = {
        {TextAlign::left, 0.0f}, {TextAlign::center, 0.5f}, {TextAlign::right, 1.0f}};
    for (const auto& c : cases) {
        TextLayout t;
        t.addText("Mix", style);
        t.setAlign(c.align);
        t.layout(100);
        ASSERT_EQ(t.lineCount(), 1u);
        // The free room is the width minus the line, and the alignment takes none, half or all of
        // it as the left offset.
        EXPECT_NEAR(t.lineLeft(0), (100 - t.longestLine()) * c.factor, 1e-4);
    }
    // A line 40 wide, right-aligned in 100, starts at 60: find the size that gives an advance of 40.
    const float base = shapeText("Mix", Font(inter, 16)).advance;
    TextLayout t;
    // Advances grow in proportion to the size, so 16 * 40 / base makes the same word 40 wide.
    t.addText("Mix", {Font(inter, 16 * 40 / base), 0xFF000000, {}});
    t.setAlign(TextAlign::right);
    t.layout(100);
    EXPECT_NEAR(t.lineLeft(0), 60, 1e-3);
}

TEST_F(Text, ParagraphWrapsAndLaysOutOncePerWidth) {
    TextLayout t;
    const TextStyle style{Font(inter, 14), 0xFF000000, {}};
    t.addText("The quick brown fox jumps over the lazy dog. ", style);
    t.addText("Pack my box with five dozen liquor jugs.\nNew line", TextStyle{Font(inter, 18), 0xFF0000FF, {}});
    // True means that lines were worked out. The second call finds the width unchanged, and the
    // counter confirms that nothing was done again.
    EXPECT_TRUE(t.layout(120));
    EXPECT_FALSE(t.layout(120)) << "same width: no work";
    EXPECT_EQ(t.layoutCount(), 1);
    ASSERT_GT(t.lineCount(), 4u);
    float sum = 0;
    size_t expectedBegin = 0;
    for (size_t i = 0; i < t.lineCount(); ++i) {
        const auto [b, e] = t.lineRange(i);
        EXPECT_GE(b, expectedBegin) << "line " << i;
        // The advance of a line includes the space at which it was broken, so it may exceed 120 by
        // that space, while longestLine further down leaves it out.
        EXPECT_LE(t.shapedLine(i).advance, 120 + 8) << "line " << i; // trailing space may hang over
        expectedBegin = e;
        // The last line has no following baseline and adds 0.
        sum += (i + 1 < t.lineCount() ? t.baseline(i + 1) - t.baseline(i) : 0);
    }
    EXPECT_LE(t.longestLine(), 120.001f);
    // The gaps between baselines leave out what lies above the first and below the last, so the
    // height must be greater.
    EXPECT_GT(t.height(), sum);
    // Lines break after spaces, never inside a word; the line feed forces a break.
    const std::string& s = t.text();
    for (size_t i = 0; i + 1 < t.lineCount(); ++i) {
        // The text is ASCII, so a character index from lineRange can be used directly as a byte
        // index into s.
        const size_t next = t.lineRange(i + 1).first;
        EXPECT_TRUE(s[next - 1] == ' ' || s[next - 1] == '\n') << "line " << i + 1;
    }
    EXPECT_EQ(s.substr(t.lineRange(t.lineCount() - 1).first), "New line");

    EXPECT_TRUE(t.layout(300));
    EXPECT_EQ(t.layoutCount(), 2);
    EXPECT_LT(t.lineCount(), 5u);

    TextLayout narrow;
    narrow.addText("Unbreakable", style);
    narrow.layout(20);
    EXPECT_GT(narrow.lineCount(), 1u) << "a word wider than the line is broken between characters";

    // Widths that make no sense are all treated as having no room. The lines are then "a", "b "
    // with its space, "c" and "d".
    for (float odd : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        TextLayout t2;
        t2.addText("ab cd", style);
        t2.layout(odd);
        EXPECT_EQ(t2.lineCount(), 4u) << odd << ": a character per line, the space hanging";
        // NaN is not equal to itself, so a plain comparison with the previous width would lay the
        // text out again on each call.
        EXPECT_FALSE(t2.layout(odd)) << odd;
        EXPECT_TRUE(std::isfinite(t2.lineLeft(0))) << odd;
    }

    TextLayout empty;
    EXPECT_TRUE(empty.isEmpty());
    // With no text there is no line, and the height and the hit position must still be defined.
    empty.layout(100);
    EXPECT_EQ(empty.height(), 0);
    EXPECT_EQ(empty.glyphPositionAt(10, 10), 0u);
}

TEST_F(Text, OneLineEllipsis) {
    const TextStyle style{Font(inter, 14), 0xFF000000, {}};
    // The flag asks for a single line, cut with an ellipsis where the text does not fit.
    TextLayout fits(true);
    fits.addText("Short", style);
    fits.layout(200);
    ASSERT_EQ(fits.lineCount(), 1u);
    // The range ends at 5, the length of the word, so nothing was cut.
    EXPECT_EQ(fits.lineRange(0).second, 5u);

    TextLayout cut(true);
    cut.addText("A preset name far too long to fit in the button", style);
    cut.layout(100);
    ASSERT_EQ(cut.lineCount(), 1u);
    EXPECT_LE(cut.longestLine(), 100.001f);
    // Both widths have to keep to the limit, so the ellipsis itself must be counted in when
    // choosing where to cut.
    EXPECT_LE(cut.shapedLine(0).advance, 100.001f);
    // The range covers the characters kept from the text, and the added ellipsis is not one of
    // them.
    EXPECT_LT(cut.lineRange(0).second, cut.characterCount());
    const GlyphRun& last = cut.shapedLine(0).runs.back();
    EXPECT_EQ(last.glyphs.back(), inter->glyphFor(0x2026)) << "ends in the ellipsis";
    EXPECT_NE(cut.text()[cut.lineRange(0).second - 1], ' ') << "no space before the ellipsis";

    TextLayout mixed(true);
    mixed.addText("Small ", {Font(inter, 10), 0xFF000000, {}});
    mixed.addText("and a much larger tail that cannot fit", {Font(inter, 20), 0xFF000000, {}});
    mixed.layout(120);
    ASSERT_EQ(mixed.lineCount(), 1u);
    EXPECT_LE(mixed.shapedLine(0).advance, 120.001f);
    // The cut falls in the second piece, so the dots are set at 20. Measured at the first size of
    // 10 they would seem narrower and the line could become too wide.
    EXPECT_EQ(mixed.shapedLine(0).runs.back().font.size(), 20) << "the ellipsis in the last kept style";

    TextLayout twoLines(true);
    twoLines.addText("one\ntwo", style);
    twoLines.layout(200);
    ASSERT_EQ(twoLines.lineCount(), 1u);
    // "one" fits easily into 200, so here it is the line feed at index 3 that ends the line.
    EXPECT_EQ(twoLines.lineRange(0).second, 3u) << "only the first line, cut with an ellipsis";
}

TEST_F(Text, TheEllipsisTakesTheColourOfTheTextItEnds) {
    // White text on nothing: every pixel drawn, the dots included, is white at some coverage.
    TextLayout cut(true);
    cut.addText("A preset name far too long to fit", {Font(inter, 14), 0xFFFFFFFF, {}});
    cut.layout(90);
    auto surface = Surface::make(100, 24);
    cut.paint(surface->canvas(), 0, 0);
    int drawn = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 70; x < 100; ++x) {
            const Color c = surface->pixel(x, y);
            if (alphaOf(c) == 0) continue;
            ++drawn;
            // In premultiplied white the red equals the alpha at any coverage, while dots in
            // another colour, black for instance, would give a smaller red.
            EXPECT_EQ(redOf(c), alphaOf(c)) << "at " << x << ", " << y;
        }
    // Without this the loop would also pass on an empty picture.
    EXPECT_GT(drawn, 0);
}

TEST_F(Text, HitTestsRangesAndWords) {
    TextLayout t;
    t.addText("hello world", {Font(inter, 20), 0xFF000000, {}});
    t.layout(500);
    const size_t n = t.characterCount();
    ASSERT_EQ(n, 11u);
    EXPECT_EQ(t.glyphPositionAt(0, 5), 0u);
    EXPECT_EQ(t.glyphPositionAt(-10, 5), 0u);
    EXPECT_EQ(t.glyphPositionAt(1000, 5), n) << "past the end";
    EXPECT_EQ(t.glyphPositionAt(1000, 1000), n) << "below the last line";

    float prevRight = 0;
    // Selects one more character each time. The left edge must stay at 0 and the right edge must
    // move on, up to the full width of the line.
    for (size_t k = 1; k <= n; ++k) {
        const auto rects = t.rectsForRange(0, k);
        ASSERT_EQ(rects.size(), 1u) << k;
        EXPECT_EQ(rects[0].left, 0);
        EXPECT_GT(rects[0].right, prevRight) << k;
        prevRight = rects[0].right;
        // A click just left of the end of character k - 1 lands before or at it.
        const size_t hit = t.glyphPositionAt(rects[0].right - 0.5f, 5);
        EXPECT_TRUE(hit == k || hit == k - 1) << k << " " << hit;
    }
    EXPECT_NEAR(prevRight, t.longestLine(), 1e-3);
    // An empty range has nothing to mark, so it gives no rectangles rather than one of zero width.
    EXPECT_TRUE(t.rectsForRange(4, 4).empty());

    // The space at 5 forms a stretch of its own, from 5 to 6. Index 11 is the end of the text and
    // gives an empty stretch, so it must not be taken as a position of a character.
    const struct { size_t index; size_t first, last; } words[] = {{0, 0, 5}, {2, 0, 5}, {5, 5, 6}, {8, 6, 11}, {11, 11, 11}};
    for (const auto& w : words) {
        const auto [a, b] = t.wordBoundary(w.index);
        EXPECT_EQ(a, w.first) << w.index;
        EXPECT_EQ(b, w.last) << w.index;
    }

    TextLayout two;
    two.addText("first line\nsecond", {Font(inter, 20), 0xFF000000, {}});
    two.layout(500);
    // The line feed is character 10, so the range 6 to 14 covers "line" on the first line and the
    // first three letters of "second", one rectangle for each line.
    const auto rects = two.rectsForRange(6, 14);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_LT(rects[0].bottom, rects[1].bottom);
    EXPECT_EQ(two.glyphPositionAt(0, two.baseline(1)), 11u) << "start of the second line";
}

// Empty when the lines are the same to the bit, else the first difference.
std::string difference(const ShapedLine& a, const ShapedLine& b) {
    // Compares the bits because == would take 0 and -0 for equal, and would call two identical
    // NaNs different.
    auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
    if (!same(a.advance, b.advance) || !same(a.capHeight, b.capHeight)) return "line advance or cap height";
    if (a.runs.size() != b.runs.size()) return "run count";
    for (size_t r = 0; r < a.runs.size(); ++r) {
        const GlyphRun &x = a.runs[r], &y = b.runs[r];
        const std::string run = "run " + std::to_string(r) + ": ";
        // Faces are compared by address, so both ways of shaping must have arrived at the same
        // shared face, fallback faces included.
        if (x.font.face() != y.font.face() || !same(x.font.size(), y.font.size())) return run + "font";
        if (x.utf8 != y.utf8 || x.textOffset != y.textOffset || x.rightToLeft != y.rightToLeft ||
            x.styleIndex != y.styleIndex)
            return run + "text, direction or style";
        if (x.glyphs != y.glyphs || x.clusters != y.clusters) return run + "glyphs or clusters";
        // The counts are compared first, so that the loop below does not index past the end of the
        // second run.
        if (!same(x.advance, y.advance) || x.advances.size() != y.advances.size() ||
            x.positions.size() != y.positions.size())
            return run + "advance";
        for (size_t g = 0; g < x.advances.size(); ++g) {
            if (!same(x.advances[g], y.advances[g]) || !same(x.positions[g].x, y.positions[g].x) ||
                !same(x.positions[g].y, y.positions[g].y))
                return run + "glyph " + std::to_string(g) + " placed differently";
        }
    }
    return {};
}

// Gives the byte at which each character starts, plus the end of the text as a last entry. A
// character index i from lineRange is thus byte starts[i], and the index after the last character
// is valid too. decodeUtf8 moves p on past the character it reads.
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t p = 0; p < text.size(); decodeUtf8(text, p)) starts.push_back(p);
    starts.push_back(text.size());
    return starts;
}

// A paragraph's lines are cut from the shaping that measured it wherever HarfBuzz says that is exact: every
// line, from every character to every later one, has to come out as shaping it alone does.
TEST_F(Text, LinesCutFromTheWholeShapingAreThoseShapedAlone) {
    const auto dejavu = Face::fromFile(hebrewPath);
    const auto serif = Face::fromFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    const auto semiBold = Face::fromFile("/usr/share/fonts/opentype/inter/Inter-SemiBold.otf");
    ASSERT_TRUE(dejavu && serif && semiBold);
    const std::vector<FeatureRange> tabular = {{makeTag("tnum"), 1}};
    // One piece of text with its own font and features; a case with several of them tests lines
    // that run across a change of style.
    struct Run {
        std::string text;
        Font font;
        std::vector<FeatureRange> features;
    };
    const struct {
        const char* name;
        std::vector<Run> runs;
    } cases[] = {
        {"kerning pairs", {{"AVATAR To Ty Wa, LT P. F; Yo V.", Font(inter, 17), {}}}},
        {"ligatures", {{"office affluent waffle fjord fi", Font(dejavu, 15), {}}}},
        {"contextual alternates", {{"a -> b 1x2 <= 3:45 -- A-Z", Font(inter, 15), tabular}}},
        {"ligatures off in part", {{"office affluent waffle", Font(serif, 15), {{makeTag("liga"), 0, 3, 9}}}}},
        {"bidi and scripts", {{"abc \xD7\x90\xD7\x91\xD7\x92 \xD7\x93\xD7\x94 12 (\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D) def",
                               Font(inter, 14), tabular}}},
        {"right to left first", {{"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D (abc) 3.5 dB \xD7\x90\xD7\x91", Font(dejavu, 14), {}}}},
        {"joining script", {{"\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 12 "
                             "\xD8\xA8\xD9\x83",
                             Font(inter, 14), {}}}},
        {"tabs and line feeds", {{"col\tumn\tAV\nnew line\r\n\tend", Font(inter, 14), tabular}}},
        {"marks and missing glyphs", {{"e\xCC\x81 n\xCC\x83 \xE4\xB8\xAD x\xFF\xC3 ok", Font(inter, 14), {}}}},
        {"styles", {{"Small ", Font(inter, 10), {}},
                    {"and LARGE AVAT", Font(semiBold, 22), tabular},
                    {" tail\tof it", Font(dejavu, 12), {}}}},
    };
    // Added up over the cases, since a single text may have no break that calls for shaping again.
    size_t shapedAgain = 0;
    for (const auto& c : cases) {
        std::string text;
        std::vector<StyleSpan> spans;
        for (const Run& r : c.runs) {
            // The spans count bytes in the joined text and follow one another without a gap, so
            // text.size() has to be read before the piece is appended.
            spans.push_back({text.size(), text.size() + r.text.size(), r.font, 0xFF000000, r.features});
            text += r.text;
        }
        const std::vector<size_t> starts = characterStarts(text);
        ShapedParagraph paragraph(text, spans);
        // The uncut line is checked first; the lines tested below are cut from this shaping, so an
        // error here would spoil them as well.
        EXPECT_EQ(difference(paragraph.whole(), shapeStyledLine(text, 0, text.size(), spans)), "") << c.name;
        for (size_t a = 0; a < starts.size(); ++a) {
            // Tries each start with each later end, which makes n * (n + 1) / 2 lines for n
            // characters, so 30 characters give 465.
            for (size_t b = a + 1; b < starts.size(); ++b) {
                const std::string d = difference(paragraph.line(starts[a], starts[b]),
                                                 shapeStyledLine(text, starts[a], starts[b], spans));
                // ASSERT stops at the first line that differs, as one wrong cut would otherwise
                // fill the output with its neighbours.
                ASSERT_EQ(d, "") << c.name << ", bytes " << starts[a] << " to " << starts[b];
            }
        }
        // Shaping everything again would also give equal lines, so the counter has to show that
        // cutting was really used.
        EXPECT_GT(paragraph.piecesCut(), 0u) << c.name;
        shapedAgain += paragraph.piecesShapedAgain();

        // And the paragraph's own lines, at widths that break them in many places.
        for (float width : {0.0f, 45.0f, 90.0f, 160.0f}) {
            TextLayout layout;
            for (const Run& r : c.runs) layout.addText(r.text, {r.font, 0xFF000000, r.features});
            layout.layout(width);
            for (size_t i = 0; i < layout.lineCount(); ++i) {
                const auto [first, last] = layout.lineRange(i);
                // The layout reports characters and the shaping wants bytes, so starts translates
                // between them. At width 0 the lines are single characters, with spaces hanging.
                EXPECT_EQ(difference(layout.shapedLine(i), shapeStyledLine(text, starts[first], starts[last], spans)), "")
                    << c.name << ", width " << width << ", line " << i;
            }
        }
    }
    EXPECT_GT(shapedAgain, 0u) << "the table has breaks HarfBuzz marks unsafe";

    // Prose broken after its spaces, as paragraphs wrap, needs no shaping again at all.
    const std::string prose = "The reverb keeps its decay and damping while the gate follows the sidechain.";
    // The one span covers the whole text, which std::span then hands over as a list of one without
    // copying it.
    const StyleSpan proseSpan{0, prose.size(), Font(inter, 14), 0xFF000000, tabular};
    ShapedParagraph paragraph(prose, std::span(&proseSpan, 1));
    std::vector<size_t> lineStarts = {0};
    for (size_t i = 0; i < prose.size(); ++i)
        if (prose[i] == ' ') lineStarts.push_back(i + 1);
    lineStarts.push_back(prose.size());
    for (size_t a = 0; a < lineStarts.size(); ++a)
        for (size_t b = a + 1; b < lineStarts.size(); ++b) paragraph.line(lineStarts[a], lineStarts[b]);
    EXPECT_EQ(paragraph.piecesShapedAgain(), 0u);
    EXPECT_GT(paragraph.piecesCut(), 0u);
}

TEST_F(Text, FacesAreSharedBetweenThreads) {
    const Font font(inter, 13);
    // Each thread has a surface and layouts of its own, and shares the face inside font with the
    // other thread. A new layout in each round makes both shape and paint the whole time, instead
    // of once.
    auto work = [&](std::string text) {
        auto s = Surface::make(200, 20);
        for (int i = 0; i < 20; ++i) {
            TextLayout t;
            t.addText(text, {font, 0xFF000000, {}});
            t.layout(150);
            t.paint(s->canvas(), 0, 0);
        }
    };
    std::thread a(work, "Threads share faces 0123"), b(work, "Render thread paints 4567");
    // Both threads use font by reference, so they have to end before this function does.
    a.join();
    b.join();
    // There is no value to compare: the test passes when both threads finish, and a race would
    // show as a crash or in a thread checker.
    SUCCEED();
}
} // namespace text_test
} // namespace
