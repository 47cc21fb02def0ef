/*
 * Checks how KDJUserPrefs loads, corrects, names and stores preferences by comparing its members
 * with the JSON files on disk. The values are split over two files, one shared by the maker's
 * products and one for this product, and both are reached through the process-wide PrefStore.
 * Constructing a KDJUserPrefs already reads and writes those files, so a test first points the
 * store at a temporary folder, then puts any starting file there, and only then constructs. Most
 * tests are tables whose rows run through one loop, with a fresh folder per row where files
 * matter.
 */
#include "KDJUserPrefs.h"
#include "NestingLimit.h"
#include "PrefStore.h"
#include "PrefType.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using juce::KDJUserPrefs;
using nlohmann::json;
using Prefs = KDJUserPrefs::Prefs;

namespace
{
namespace kdj_user_prefs_test
{

// Gives each test an empty folder of its own. The folder is a member, so it is still there when
// TearDown takes the store off it.
class KDJUserPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override { orv::prefs::PrefStore::shared().setFolder(folder.path()); }
    // The shared store outlives the fixture, so without this the next user of it would still be
    // pointed at this test's folder, or at the last folder a loop has set.
    void TearDown() override { orv::prefs::PrefStore::shared().setFolder({}); }

    fs::path makerWideFile() const { return folder.path() / "com.tavrosine.json"; }
    fs::path productFile() const { return folder.path() / "com.tavrosine.0417.json"; }

    // A file that is missing or does not parse becomes a null json, which equals none of the
    // expected objects, so the comparison fails and shows what was there.
    json makerWide() const { return readJson(makerWideFile()).value_or(json()); }
    json product() const { return readJson(productFile()).value_or(json()); }

    TestFolder folder;
};

// Brings preferences of different types down to int so that one table column can hold the expected
// value of any of them. An id without a case gives -1, which no table here expects.
int currentValue(const KDJUserPrefs& prefs, Prefs id)
{
    // Without a default label, compilers that warn about unhandled enumerators can point here when
    // a preference is added.
    switch (id)
    {
        case Prefs::AlwaysOpenAdvPane: return static_cast<int>(prefs.alwaysOpenAdvPane.value);
        case Prefs::DarkMode: return static_cast<int>(prefs.darkMode.value);
        case Prefs::Metering: return static_cast<int>(prefs.metering.value);
        case Prefs::DoubleClickKeyEntry: return static_cast<int>(prefs.doubleClickKeyEntry.value);
        case Prefs::Scrolling: return static_cast<int>(prefs.scrolling.value);
        case Prefs::Tooltips: return static_cast<int>(prefs.tooltips.value);
        case Prefs::UIScale: return prefs.uiScale.value;
        case Prefs::Language: return static_cast<int>(prefs.language.value);
        case Prefs::HoverMarkers: return static_cast<int>(prefs.hoverMarkers.value);
        case Prefs::Granularity: return static_cast<int>(prefs.granularity.value);
        case Prefs::GPUAcceleration: return static_cast<int>(prefs.gpuAcceleration.value);
    }
    return -1;
}

// The defaults as they stand in the file, not as the members hold them: the language is stored by
// name, the rest as numbers. A preference added to the class needs an entry here or in
// productDefaults, since the files are compared whole.
const json makerWideDefaults = {
    { "DarkMode", 2 },  { "Metering", 1 },     { "DoubleClickKeyEntry", 0 }, { "Scrolling", 1 },
    { "Tooltips", 1 },  { "Language", "None" }, { "HoverMarkers", 1 },       { "Granularity", 0 },
    { "GPUAcceleration", 1 },
};
const json productDefaults = { { "AlwaysOpenAdvPane", 0 }, { "UIScale", 100 } };

TEST_F(KDJUserPrefsTest, FirstConstructionWritesEveryDefaultToItsDomain)
{
    // Nothing is set in this test: the constructor alone has to create both files.
    const KDJUserPrefs prefs;

    EXPECT_EQ(makerWide(), makerWideDefaults);
    EXPECT_EQ(product(), productDefaults);

    // Nine maker-wide keys and two for the product. A count that differs means a preference was
    // added or removed without the tables above following.
    ASSERT_EQ(prefs.registry.size(), 11u);
    for (const auto& [id, pref] : prefs.registry)
    {
        // The key decides which table applies; at() on the next line throws if neither table has
        // it.
        const json& defaults = makerWideDefaults.contains(pref->getKey()) ? makerWideDefaults : productDefaults;
        const json& stored = defaults.at(pref->getKey());
        // The language is stored as text, so it cannot be compared as a number here and is checked
        // after the loop.
        if (stored.is_number())
        {
            EXPECT_EQ(currentValue(prefs, id), stored.get<int>()) << pref->getKey();
        }
    }
    EXPECT_EQ(prefs.language.value, KDJLanguage::NoLanguage);
}

// Each row stores one raw value, constructs once, and then checks both the member and the file,
// because a correction has to reach both.
TEST_F(KDJUserPrefsTest, StoredValuesAreNormalisedAndCorrectionsWrittenBack)
{
    struct Case
    {
        Prefs id;
        const char* key;
        // Chooses the file the value is planted in, the product's or the maker-wide one.
        bool perProduct;
        json stored;
        // The value in memory and the value in the file get separate columns because a language is
        // a number in the first and a name in the second.
        int expectedValue;
        json expectedStored;
    };
    // Two kinds of correction show here. A choice outside its range goes back to its default, so
    // DarkMode 3 becomes 2, while a UIScale number is clamped to 80 to 200, so 79 becomes 80 and
    // 100000 becomes 200. A value of the wrong type gets the default and is not converted: the
    // text "150" gives 100. Scrolling 256 would turn into 0 if it were cut to a byte, so a result
    // of 1 shows the whole number is checked. Language names have to match in case, as "english"
    // shows.
    const Case cases[] = {
        { Prefs::DarkMode, "DarkMode", false, 3, 2, 2 },
        { Prefs::DarkMode, "DarkMode", false, -1, 2, 2 },
        { Prefs::DarkMode, "DarkMode", false, 0, 0, 0 },
        { Prefs::Metering, "Metering", false, 7, 1, 1 },
        { Prefs::Metering, "Metering", false, 0, 0, 0 },
        { Prefs::Scrolling, "Scrolling", false, 256, 1, 1 },
        { Prefs::Granularity, "Granularity", false, 1, 1, 1 },
        { Prefs::GPUAcceleration, "GPUAcceleration", false, 2.5, 1, 1 },
        { Prefs::DoubleClickKeyEntry, "DoubleClickKeyEntry", false, "1", 0, 0 },
        { Prefs::Language, "Language", false, "english", KDJLanguage::NoLanguage, "None" },
        { Prefs::Language, "Language", false, 5, KDJLanguage::NoLanguage, "None" },
        { Prefs::Language, "Language", false, "Hebrew", KDJLanguage::Hebrew, "Hebrew" },
        { Prefs::Language, "Language", false, "ChineseTraditional", KDJLanguage::ChineseTraditional,
          "ChineseTraditional" },
        { Prefs::UIScale, "UIScale", true, 0, 80, 80 },
        { Prefs::UIScale, "UIScale", true, -100, 80, 80 },
        { Prefs::UIScale, "UIScale", true, 79, 80, 80 },
        { Prefs::UIScale, "UIScale", true, 80, 80, 80 },
        { Prefs::UIScale, "UIScale", true, 110, 110, 110 },
        { Prefs::UIScale, "UIScale", true, 200, 200, 200 },
        { Prefs::UIScale, "UIScale", true, 201, 200, 200 },
        { Prefs::UIScale, "UIScale", true, 100000, 200, 200 },
        { Prefs::UIScale, "UIScale", true, "150", 100, 100 },
        { Prefs::AlwaysOpenAdvPane, "AlwaysOpenAdvPane", true, 4, 0, 0 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " stored as " + c.stored.dump());
        // A new folder per row keeps the defaults and corrections written for one row from being
        // read by the next.
        TestFolder caseFolder;
        orv::prefs::PrefStore::shared().setFolder(caseFolder.path());
        const fs::path file = caseFolder.path() / (c.perProduct ? "com.tavrosine.0417.json" : "com.tavrosine.json");
        // This has to come before the construction below, which is what reads the file.
        writeText(file, json({ { c.key, c.stored } }).dump());

        const KDJUserPrefs prefs;
        EXPECT_EQ(currentValue(prefs, c.id), c.expectedValue);
        // A key that was not written back reads as null, which differs from every expected value.
        EXPECT_EQ(readJson(file).value_or(json()).value(c.key, json()), c.expectedStored);
    }
}

TEST_F(KDJUserPrefsTest, FilesNestedPastTheLimitAreKeptAsideAndDefaultsWritten)
{
    // The value the file held would be kept if the nesting were read: it must not be.
    std::string deep = "{\"UIScale\": 150, \"DarkMode\": 0, \"Deep\": ";
    // The enclosing object is a level too, so maximumDepth arrays inside it reach maximumDepth +
    // 1, the smallest depth that is refused.
    deep += std::string(orv::nesting::maximumDepth, '[') + std::string(orv::nesting::maximumDepth, ']') + "}";
    writeText(makerWideFile(), deep);
    writeText(productFile(), deep);

    const KDJUserPrefs prefs;
    EXPECT_EQ(prefs.uiScale.value, 100);
    EXPECT_EQ(prefs.darkMode.value, KDJUserPrefs::DarkMode::Auto);
    EXPECT_EQ(makerWide(), makerWideDefaults);
    EXPECT_EQ(product(), productDefaults);
    // The refused text is still there byte for byte under the .bad name, so replacing the files
    // with defaults loses nothing the user had.
    EXPECT_EQ(readText(folder.path() / "com.tavrosine.json.bad"), deep);
    EXPECT_EQ(readText(folder.path() / "com.tavrosine.0417.json.bad"), deep);
}

// The product's own key wins whenever it is present, even with a bad value: 4 is corrected to 0
// although the maker-wide file offers a valid 1. Only when the key is absent is the maker-wide
// value looked at. A valid one is used without being copied into the product's file, while a bad
// or missing one leads to 0 being written there. The maker-wide key stays as it was in all rows,
// even when it holds 7 or a text.
TEST_F(KDJUserPrefsTest, AdvancedPaneFallsBackToTheMakerWideDomainOnce)
{
    struct Case
    {
        const char* name;
        // nullopt means the key is nowhere to be found: no file is written before the
        // construction, or the key is absent after it.
        std::optional<json> product;
        std::optional<json> makerWide;
        int expectedValue;
        std::optional<json> productAfter;
        std::optional<json> makerWideAfter;
    };
    const Case cases[] = {
        { "own value", 1, 0, 1, 1, 0 },
        { "own value out of range", 4, 1, 0, 0, 1 },
        { "maker-wide value", std::nullopt, 1, 1, std::nullopt, 1 },
        { "maker-wide value out of range", std::nullopt, 7, 0, 0, 7 },
        { "maker-wide value not a number", std::nullopt, "1", 0, 0, "1" },
        { "nowhere", std::nullopt, std::nullopt, 0, 0, std::nullopt },
    };

    // Keeps an absent key apart from a stored value, which the rows with nullopt depend on. A
    // missing file counts as an empty object.
    auto keyIn = [](const fs::path& file) -> std::optional<json> {
        const json contents = readJson(file).value_or(json::object());
        if (! contents.contains("AlwaysOpenAdvPane"))
            return std::nullopt;
        return contents.at("AlwaysOpenAdvPane");
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder caseFolder;
        orv::prefs::PrefStore::shared().setFolder(caseFolder.path());
        const fs::path productPath = caseFolder.path() / "com.tavrosine.0417.json";
        const fs::path makerWidePath = caseFolder.path() / "com.tavrosine.json";
        if (c.product)
            writeText(productPath, json({ { "AlwaysOpenAdvPane", *c.product } }).dump());
        if (c.makerWide)
            writeText(makerWidePath, json({ { "AlwaysOpenAdvPane", *c.makerWide } }).dump());

        const KDJUserPrefs prefs;
        EXPECT_EQ(static_cast<int>(prefs.alwaysOpenAdvPane.value), c.expectedValue);
        EXPECT_EQ(keyIn(productPath), c.productAfter);
        EXPECT_EQ(keyIn(makerWidePath), c.makerWideAfter);
    }
}

// Goes through the registry, where preferences of different types are reached by id through one
// set of methods. The strings compared here are literal, so a changed title or value name has to
// be changed in these tables as well.
TEST_F(KDJUserPrefsTest, RegistryGivesKeysTitlesAndValueNames)
{
    const KDJUserPrefs prefs;

    struct Row
    {
        Prefs id;
        const char* key;
        const char* title;
    };
    const Row rows[] = {
        { Prefs::AlwaysOpenAdvPane, "AlwaysOpenAdvPane", "Advanced Pane" },
        { Prefs::DarkMode, "DarkMode", "Dark Mode" },
        { Prefs::Metering, "Metering", "Enable Metering" },
        { Prefs::DoubleClickKeyEntry, "DoubleClickKeyEntry", "Keyboard Focus" },
        { Prefs::Scrolling, "Scrolling", "Enable Scroll Input" },
        { Prefs::Tooltips, "Tooltips", "Enable Tooltips" },
        { Prefs::UIScale, "UIScale", "Window Size" },
        { Prefs::Language, "Language", "Language" },
        { Prefs::HoverMarkers, "HoverMarkers", "Enable Hover Markers" },
        { Prefs::Granularity, "Granularity", "Control Granularity" },
        { Prefs::GPUAcceleration, "GPUAcceleration", "GPU Acceleration" },
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(prefs.registry.at(row.id)->getKey(), row.key);
        EXPECT_EQ(prefs.registry.at(row.id)->getTitle(), row.title);
    }

    struct Name
    {
        Prefs id;
        int value;
        const char* name;
    };
    // getValueName is given values the preference does not hold, some of them outside its range.
    // Each preference then has its own fallback: DarkMode 5 is "On", GPUAcceleration 5 is
    // "Reduced", and a language past either end has an empty name. UIScale has names for 80, 100,
    // 120, 140 and 200; others become "Custom" with the hundredth part shown to one decimal. The
    // halves do not all round upwards: 125 shows 1.3 but 105 shows 1.0.
    const Name names[] = {
        { Prefs::UIScale, 80, "Small (0.8x)" },         { Prefs::UIScale, 100, "Standard (1.0x)" },
        { Prefs::UIScale, 120, "Large (1.2x)" },        { Prefs::UIScale, 140, "Extra Large (1.4x)" },
        { Prefs::UIScale, 200, "XXL (2.0x)" },          { Prefs::UIScale, 150, "Custom (1.5x)" },
        { Prefs::UIScale, 125, "Custom (1.3x)" },       { Prefs::UIScale, 105, "Custom (1.0x)" },
        { Prefs::UIScale, -125, "Custom (-1.3x)" },
        { Prefs::DarkMode, 0, "Off" },                  { Prefs::DarkMode, 2, "Auto" },
        { Prefs::DarkMode, 5, "On" },                   { Prefs::Language, 0, "English" },
        { Prefs::Language, 12, "None" },                { Prefs::Language, 13, "" },
        { Prefs::Language, -1, "" },                    { Prefs::Metering, 5, "Enabled" },
        { Prefs::Tooltips, 0, "Disabled" },             { Prefs::AlwaysOpenAdvPane, 2, "Open in New Instances" },
        { Prefs::AlwaysOpenAdvPane, 0, "Closed in New Instances" },
        { Prefs::DoubleClickKeyEntry, 1, "Double-Click" }, { Prefs::DoubleClickKeyEntry, 7, "Single-Click" },
        { Prefs::Granularity, 1, "Coarse" },            { Prefs::Granularity, 2, "Standard" },
        { Prefs::GPUAcceleration, 1, "Enabled" },       { Prefs::GPUAcceleration, 5, "Reduced" },
    };
    for (const Name& n : names)
        EXPECT_EQ(prefs.registry.at(n.id)->getValueName(n.value), n.name)
            << prefs.registry.at(n.id)->getKey() << " " << n.value;

    // The folder was empty at construction, so the current values are the defaults.
    EXPECT_EQ(prefs.registry.at(Prefs::DarkMode)->getCurrentValueName(), "Auto");
    EXPECT_EQ(prefs.registry.at(Prefs::Language)->getCurrentValueName(), "None");
}

TEST_F(KDJUserPrefsTest, SetStoresInItsOwnDomainOnlyAndOtherWindowsKeepTheirValues)
{
    KDJUserPrefs window;
    // Constructed before any set, so it holds its own copies of the defaults for the rest of the
    // test.
    const KDJUserPrefs otherWindow;
    // Taken after both constructions, so any later difference comes from a set.
    const json makerWideBefore = makerWide();
    const json productBefore = product();

    window.uiScale.set(150);
    EXPECT_EQ(window.uiScale.value, 150);
    EXPECT_EQ(product().at("UIScale"), 150) << "not synchronised before set returned";
    EXPECT_EQ(makerWide(), makerWideBefore);

    window.darkMode.set(KDJUserPrefs::DarkMode::Off);
    EXPECT_EQ(makerWide().at("DarkMode"), 0);
    // Setting a maker-wide preference leaves the product's other key as it was.
    EXPECT_EQ(product().at("AlwaysOpenAdvPane"), productBefore.at("AlwaysOpenAdvPane"));

    window.language.set(KDJLanguage::Japanese);
    EXPECT_EQ(makerWide().at("Language"), "Japanese");

    // A change made through one instance does not travel to another that already exists; its
    // members still hold what it loaded.
    EXPECT_EQ(otherWindow.uiScale.value, 100);
    EXPECT_EQ(otherWindow.darkMode.value, KDJUserPrefs::DarkMode::Auto);

    // Reads the files again, so unlike otherWindow it starts with the three stored changes.
    const KDJUserPrefs newWindow;
    EXPECT_EQ(newWindow.uiScale.value, 150);
    EXPECT_EQ(newWindow.darkMode.value, KDJUserPrefs::DarkMode::Off);
    EXPECT_EQ(newWindow.language.value, KDJLanguage::Japanese);

    // set stores what it is given; the next construction puts it right.
    window.darkMode.set(static_cast<KDJUserPrefs::DarkMode>(9));
    EXPECT_EQ(makerWide().at("DarkMode"), 9);
    const KDJUserPrefs correctedWindow;
    EXPECT_EQ(correctedWindow.darkMode.value, KDJUserPrefs::DarkMode::Auto);
    EXPECT_EQ(makerWide().at("DarkMode"), 2);
}

// A change the store could not write is told to the window, with why and where; the value holds in the window,
// and the file stays as the user left it.
TEST_F(KDJUserPrefsTest, SetTellsWhyAChangeCouldNotBeStored)
{
    struct Case
    {
        const char* name;
        // Runs between the construction and the set, so the constructor meets a writable folder
        // and only set meets the obstacle.
        std::function<void(const fs::path& file)> prepare;
        const char* reason; // null: stored
    };
    const Case cases[] = {
        { "a writable file", [](const fs::path&) {}, nullptr },
        { "a read-only file", [](const fs::path& file) { fs::permissions(file, fs::perms::owner_read); },
          prefsReadOnlyFile },
        { "a key twice", [](const fs::path& file) { writeText(file, R"({"DarkMode": 1, "DarkMode": 0})"); },
          prefsDoubledKey },
        { "a link to nothing",
          [](const fs::path& file) {
              // The constructor has already created the file, and a link cannot be made while the
              // name is taken.
              fs::remove(file);
              fs::create_symlink("gone.json", file);
          },
          prefsDanglingLink },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder caseFolder;
        orv::prefs::PrefStore::shared().setFolder(caseFolder.path());
        const fs::path file = caseFolder.path() / "com.tavrosine.json";
        KDJUserPrefs window;
        std::vector<std::string> told;
        // Called once per set, whether or not the change was stored; success is told with two
        // empty strings, which the join below turns into "|".
        window.storeProblem = [&told](const std::string& problem, const std::string& where) {
            told.push_back(problem + "|" + where);
        };
        // Has to follow the construction, and before is read after it, so that the later
        // comparison is with the file as the obstacle left it.
        c.prepare(file);
        const std::string before = readText(file);

        window.darkMode.set(KDJUserPrefs::DarkMode::On);
        EXPECT_EQ(window.darkMode.value, KDJUserPrefs::DarkMode::On);
        ASSERT_EQ(told.size(), 1u);
        if (c.reason == nullptr)
        {
            EXPECT_EQ(told[0], "|");
            // -1 stands for an absent key, so a change that was not stored cannot pass for the
            // expected 1.
            EXPECT_EQ(readJson(file).value_or(json()).value("DarkMode", -1), 1);
            continue;
        }
        // The place told is the domain's own path, also when a link stands there and leads
        // elsewhere.
        EXPECT_EQ(told[0], std::string(c.reason) + " " + prefsChangeKept + "|" + file.string());
        EXPECT_EQ(readText(file), before) << "the file was changed";
        EXPECT_FALSE(fs::exists(caseFolder.path() / "gone.json")) << "a link to nothing was followed";
        // The file does not hold the new value, so a second instance can get On only from what the
        // shared store still keeps in memory. In the row with the doubled key the file by itself
        // would give 0, the last of the two.
        EXPECT_EQ(KDJUserPrefs().darkMode.value, KDJUserPrefs::DarkMode::On) << "not kept for this process";
    }
}

// Fixes the number, code and name of each language together. The names are also what the
// preference file stores, so renaming one would make an already stored value unknown. 13 and -1
// lie just outside the table on either side and give empty strings.
TEST(KDJLanguage, CodesAndNames)
{
    struct Row
    {
        int value;
        const char* code;
        const char* name;
    };
    const Row rows[] = {
        { 0, "en", "English" },    { 1, "ko", "Korean" },  { 2, "ja", "Japanese" },
        { 3, "pt", "Portuguese" }, { 4, "fr", "French" },  { 5, "it", "Italian" },
        { 6, "es", "Spanish" },    { 7, "ar", "Arabic" },  { 8, "zh-Hans", "ChineseSimplified" },
        { 9, "zh-Hant", "ChineseTraditional" },            { 10, "zxx", "Asemic" },
        { 11, "he", "Hebrew" },    { 12, "none", "None" }, { 13, "", "" },
        { -1, "", "" },
    };
    for (const Row& row : rows)
    {
        const auto language = static_cast<KDJLanguage::Language>(row.value);
        EXPECT_EQ(KDJLanguage::languageCode(language), row.code) << row.value;
        EXPECT_EQ(KDJLanguage::languageName(language), row.name) << row.value;
    }
}
} // namespace kdj_user_prefs_test
} // namespace
