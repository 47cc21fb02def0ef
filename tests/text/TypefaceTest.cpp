/*
 * Checks how a weight and slant, or a numeric text type, leads to a font file and then to a face,
 * and how styles and the font collection reuse that face. Faces are compared as handles, so
 * equality means one shared face and not just the same file. The loader tests build their own
 * folders under the temporary directory, while the tests that need the system's Inter files or the
 * generated variable font skip when those are absent. The last test asks for every type from
 * several threads at once.
 */
#include "KDJFontCollection.h"
#include "KDJTextStyle.h"
#include "KDJTypefaces.h"
#include "TextTestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <unistd.h>
#include <vector>

// fontconfig keeps the configuration it parses for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this hook by name and drops leak reports whose stack matches the
    // pattern. Default visibility keeps the symbol findable when the build hides symbols.
    return "leak:libfontconfig.so\n";
}

namespace
{
namespace typeface_test
{

std::string fileNameOf(const KDJTypeface& face)
{
    // A null face gives a readable name, so a wrong case fails with a message instead of crashing
    // the whole run.
    return face != nullptr ? std::filesystem::path(face->sourcePath()).filename().string() : "(none)";
}

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector, which the variable font test takes as its
    // reason to skip.
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

TEST(TextInstances, CssMatchingPicksTheNearestWeightAndItalicForBackwardSlant)
{
    struct Case
    {
        float weight, slant;
        const char* file;
    };
    // Weights between two instances follow the CSS search order: 450 goes up to Medium (500), 350
    // goes down to Light (300), and 550 and 650 go up to SemiBold (600) and Bold (700). Beyond the
    // ends, 50 gets Thin and 1000 gets Black. A slant of -1 is already enough for the italic,
    // while +10 stays upright. NaN compares false with everything, so it has its own row and must
    // give Regular.
    const Case cases[] = {
        { 550, 0, "Inter-SemiBold.otf" },   { 800, 0, "Inter-ExtraBold.otf" }, { 500, -10, "Inter-MediumItalic.otf" },
        { 400, -10, "Inter-Italic.otf" },   { 400, 0, "Inter-Regular.otf" },   { 450, 0, "Inter-Medium.otf" },
        { 350, 0, "Inter-Light.otf" },      { 50, 0, "Inter-Thin.otf" },       { 1000, 0, "Inter-Black.otf" },
        { 650, 10, "Inter-Bold.otf" },      { 700, -1, "Inter-BoldItalic.otf" },
        { std::numeric_limits<float>::quiet_NaN(), 0, "Inter-Regular.otf" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(textInstanceFileName(c.weight, c.slant), c.file) << "weight " << c.weight << " slant " << c.slant;
}

TEST(TextInstances, TheFirstFolderThatHasTheFileWins)
{
    if (! texttest::haveInter())
        GTEST_SKIP() << "fonts-inter missing: run scripts/install-deps.sh";
    // The process id keeps test runs at the same time out of each other's folder. A leftover
    // folder with the same id does no harm: the directories may exist already and the copy
    // overwrites.
    const auto root = std::filesystem::temp_directory_path() / ("orv-text-faces-" + std::to_string(::getpid()));
    const auto bundle = root / "bundle", empty = root / "empty";
    std::filesystem::create_directories(bundle);
    std::filesystem::create_directories(empty);
    // The bundle's copy of the semibold instance is really the regular one, so the two are told apart.
    std::filesystem::copy_file(std::filesystem::path(texttest::systemInterFolder) / "Inter-Regular.otf",
                               bundle / "Inter-SemiBold.otf", std::filesystem::copy_options::overwrite_existing);
    // Not an opentype file at all.
    std::ofstream(bundle / "Inter-Bold.otf") << "not a font";
    const std::filesystem::path system = texttest::systemInterFolder;

    const std::vector<std::filesystem::path> bundleFirst { bundle, system }, emptyFirst { empty, system },
        emptyOnly { empty }, bundleOnly { bundle };
    // The weight shows which file was read: 400 is the renamed Regular from the bundle, although
    // the system folder further down the list has a real semibold.
    const auto fromBundle = loadTextInstance("Inter-SemiBold.otf", bundleFirst);
    ASSERT_NE(fromBundle, nullptr);
    EXPECT_EQ(std::filesystem::path(fromBundle->sourcePath()).parent_path(), bundle);
    EXPECT_EQ(fromBundle->weight(), 400);
    EXPECT_EQ(loadTextInstance("Inter-SemiBold.otf", bundleFirst), fromBundle) << "each file is read once";

    // A folder without the file is passed over and the search goes on. The name was loaded before
    // from the bundle, so getting 600 here also shows that a cached face isn't handed out by file
    // name alone.
    const auto fromSystem = loadTextInstance("Inter-SemiBold.otf", emptyFirst);
    ASSERT_NE(fromSystem, nullptr);
    EXPECT_EQ(std::filesystem::path(fromSystem->sourcePath()).parent_path(), system);
    EXPECT_EQ(fromSystem->weight(), 600);

    // The system folder is left out of both lists, so no later folder can stand in: a missing file
    // and a file that doesn't parse must each give null, even though a semibold face was loaded
    // from other folders just before.
    EXPECT_EQ(loadTextInstance("Inter-SemiBold.otf", emptyOnly), nullptr);
    EXPECT_EQ(loadTextInstance("Inter-Bold.otf", bundleOnly), nullptr);
    std::filesystem::remove_all(root);
}

TEST(Typefaces, TextTypesUseTheInstanceOfTheirWeightAndSlant)
{
    if (! texttest::haveInter())
        GTEST_SKIP() << "fonts-inter missing: run scripts/install-deps.sh";
    struct Case
    {
        unsigned type;
        const char* file;
    };
    // Several types share an instance: 2, 7 and 8 all use ExtraBold, 1 and 9 MediumItalic. The
    // last two rows lie outside the known types; unsigned(-1) is the largest unsigned value, which
    // is what a type of -1 turns into when converted.
    const Case cases[] = {
        { 0, "Inter-SemiBold.otf" },     { 1, "Inter-MediumItalic.otf" }, { 2, "Inter-ExtraBold.otf" },
        { 7, "Inter-ExtraBold.otf" },    { 8, "Inter-ExtraBold.otf" },    { 9, "Inter-MediumItalic.otf" },
        { 10, "Inter-SemiBold.otf" },    { 11, "Inter-Bold.otf" },        { 13, "Inter-Regular.otf" },
        { 14, "Inter-SemiBold.otf" },    { unsigned(-1), "Inter-SemiBold.otf" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileNameOf(getTypeface(c.type)), c.file) << "type " << c.type;
    // An unknown type has to resolve to type 0's own face and family name, not to a second face
    // made from the same file.
    EXPECT_EQ(getTypeface(14), getTypeface(0));
    EXPECT_EQ(getTypeface(unsigned(-1)), getTypeface(0));
    EXPECT_EQ(getFontFamilyName(14), "KDJTextRegular");
    EXPECT_EQ(getFontFamilyName(unsigned(-1)), "KDJTextRegular");
    EXPECT_EQ(getFontFamilyName(13), "KDJTextVariable");
}

TEST(Typefaces, EmbeddedFacesAreSharedWhereTheTypesShareAFile)
{
    // Three types stand for one embedded file, so they must return one face. The plugin symbols
    // and the custom face are each compared with it and with one another, so that no two of them
    // can be mixed up.
    const KDJTypeface numbers = getTypeface(KDJSymbols);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(getTypeface(KDJNumbers), numbers);
    EXPECT_EQ(getTypeface(KDJNumbersNarrow), numbers);
    const KDJTypeface pluginSymbols = getTypeface(KDJPluginSymbols), custom = getTypeface(KDJCustomEmbed);
    ASSERT_NE(pluginSymbols, nullptr);
    ASSERT_NE(custom, nullptr);
    EXPECT_NE(pluginSymbols, numbers);
    EXPECT_NE(custom, numbers);
    EXPECT_NE(custom, pluginSymbols);
    // 0xE80C is in Unicode's private use area, where icon fonts keep their symbols. Finding it and
    // a plain digit in one face shows why symbol and number types can share it.
    EXPECT_TRUE(numbers->hasGlyph(0xE80C));
    EXPECT_TRUE(numbers->hasGlyph(U'7'));
}

TEST(Typefaces, AxisValuesReachAFaceThatHasTheAxes)
{
    const auto bytes = readFile(ORV_TEST_VARIABLE_FONT);
    if (bytes.empty())
        GTEST_SKIP() << "the variable test font was not generated (python3-fonttools missing)";
    const KDJTypeface plain = makeTypefaceFromData(bytes.data(), bytes.size());
    ASSERT_NE(plain, nullptr);
    // The glyph is looked up once and its id is used with the varied faces too, since axis values
    // change a glyph's shape and metrics but not its id.
    const uint32_t glyph = plain->glyphFor(U'I');

    const std::vector<gfx::VariationAxis> heavy { { gfx::makeTag("wght"), 900 }, { gfx::makeTag("slnt"), -10 } };
    const KDJTypeface varied = applyVariationAxes(plain, heavy);
    ASSERT_NE(varied, nullptr);
    // The wider advance shows that the weight reached the glyph metrics and not only the number
    // that weight() reports.
    EXPECT_FLOAT_EQ(varied->advance(glyph), plain->advance(glyph) + 200.0f);
    EXPECT_EQ(varied->weight(), 900);

    // The width axis is there but the weight is not asked for: the advance stays.
    const std::vector<gfx::VariationAxis> narrow { { gfx::makeTag("wdth"), 60 } };
    EXPECT_FLOAT_EQ(applyVariationAxes(plain, narrow)->advance(glyph), plain->advance(glyph));
    // With no axes asked for, the same face comes back rather than an equal copy.
    EXPECT_EQ(applyVariationAxes(plain, {}), plain);
}

TEST(Typefaces, AxisValuesOnAFaceWithoutAxesKeepTheCachedFace)
{
    if (! texttest::haveInter())
        GTEST_SKIP() << "fonts-inter missing: run scripts/install-deps.sh";
    const KDJTextStyle plain(2, 0xffffffff, 0, KDJTextStyle::defaultOutlineColour, 0, 14.0f);
    const KDJTextStyle withAxes(2, 0xffffffff, 0, KDJTextStyle::defaultOutlineColour, 0, 14.0f,
                                { { gfx::makeTag("wght"), 300 } });
    // Type 2 loads a static Inter file, so the requested weight of 300 has nothing to act on. The
    // style then has to keep the shared face of its type; a separate face for each such style
    // would defeat the cache.
    EXPECT_EQ(withAxes.font.face(), plain.font.face());
    EXPECT_EQ(withAxes.font.face(), getTypeface(2));
    EXPECT_EQ(withAxes.font.size(), 14.0f);
}

TEST(TextStyles, DefaultsAndOutOfRangeTypes)
{
    const KDJTextStyle label;
    EXPECT_EQ(label.fontType, 0);
    EXPECT_EQ(label.colour, 0xff111111u);
    EXPECT_EQ(label.alignment, 1);
    EXPECT_EQ(label.outlineColour, 0xff111111u);
    EXPECT_EQ(label.outlineWidth, 0);
    EXPECT_EQ(label.size, 24.0f);
    EXPECT_EQ(label.font.face(), getTypeface(0));

    // A style takes its type as a signed int, so it can be wrong at both ends. Too large and
    // negative types both get type 0's face, which leaves the style with something to draw.
    const KDJTextStyle beyond(14, 0xff000000, 0, KDJTextStyle::defaultOutlineColour, 0, 12.0f);
    EXPECT_EQ(beyond.font.face(), getTypeface(0));
    const KDJTextStyle negative(-1, 0xff000000, 0, KDJTextStyle::defaultOutlineColour, 0, 12.0f);
    EXPECT_EQ(negative.font.face(), getTypeface(0));
}

TEST(FontCollection, RegistersAllTypesButTableNumbersAndCustom)
{
    const auto collection = KDJFontCollection::shared();
    EXPECT_EQ(KDJFontCollection::shared(), collection) << "one collection per process";
    for (unsigned type = 0; type < unsigned(numFontTypes); ++type)
    {
        const std::string& family = getFontFamilyName(type);
        // These two types are left out of the collection on purpose, so their family names take
        // the fallback path below.
        const bool registered = type != KDJTextTableNumbers && type != KDJCustomEmbed;
        EXPECT_EQ(collection->isRegistered(family), registered) << family;
        const KDJTypeface face = collection->faceForFamily(family);
        // The lookup has to give a face for every family, registered or not, so callers can shape
        // text without a null check.
        ASSERT_NE(face, nullptr) << family;
        // A registered type may still have no face of its own, for instance when its font file
        // isn't installed. The comparison is skipped then, but the collection's answer must be
        // non-null all the same.
        if (registered && getTypeface(type) != nullptr)
        {
            EXPECT_EQ(face, getTypeface(type)) << family;
        }
        else if (! registered)
        {
            EXPECT_NE(face, getTypeface(type)) << family << " comes from the system's faces";
        }
    }
    EXPECT_NE(collection->faceForFamily("no such family"), nullptr);
}

TEST(Typefaces, FirstUseFromSeveralThreadsMakesEachFaceOnce)
{
    // The message thread builds styles while the render thread shapes: both may ask for a face first.
    constexpr int threads = 4;
    // Sized before the threads start, so the vector never reallocates under them. Each worker
    // writes only its own row, which needs no lock.
    std::vector<std::array<KDJTypeface, numFontTypes>> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&seen, t] {
            for (unsigned type = 0; type < unsigned(numFontTypes); ++type)
                seen[size_t(t)][type] = KDJTextStyle(int(type), 0xff000000, 0, 0xff111111, 0, 12.0f).font.face();
        });
    // The joins make the workers' writes visible here, so the rows may be read only after them.
    for (auto& w : workers)
        w.join();
    // The rows hold face handles, so a face that was made twice would show up as a difference
    // between two threads.
    for (int t = 1; t < threads; ++t)
        EXPECT_EQ(seen[size_t(t)], seen[0]) << "thread " << t;
}
} // namespace typeface_test
} // namespace
