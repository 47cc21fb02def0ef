/*
 * Checks typed reads and writes of single preference keys against JSON files, one file per domain,
 * in a temporary folder. The fixture points the process-wide store at that folder before a test
 * and resets it afterwards. Tests either write the file first and read it through a PrefType, or
 * write through a PrefType, call syncPrefs and then inspect the file or a fresh record.
 */
#include "PrefStore.h"
#include "PrefType.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace
{
namespace pref_type_test
{

class PrefTypeTest : public ::testing::Test
{
protected:
    void SetUp() override { orv::prefs::PrefStore::shared().setFolder(folder.path()); }
    // Runs before the folder member is destroyed, so the shared store has let go of the path by
    // the time it is deleted.
    void TearDown() override { orv::prefs::PrefStore::shared().setFolder({}); }

    fs::path fileOf(const std::string& domain) const { return folder.path() / (domain + ".json"); }

    TestFolder folder;
};

TEST_F(PrefTypeTest, DomainsAreTheMakerIdentifierWithAnOptionalSuffix)
{
    EXPECT_EQ(prefsDomain(""), "com.tavrosine");
    EXPECT_EQ(prefsDomain("0417"), "com.tavrosine.0417");
}

TEST_F(PrefTypeTest, ReadsCheckKindAndExactnessAndLeaveStoredValuesAlone)
{
    // The numbers sit on both sides of the 32-bit limits: 2147483647 and -2147483648 fit an int,
    // -2147483649 misses by one, and 4294967296 is 2^32, which plain truncation would turn into 0.
    const json stored = {
        { "Text", "5" },           { "Int", 7 },         { "Fraction", 2.5 },
        { "TooBig", 4294967296LL }, { "Max", 2147483647 }, { "Min", -2147483648LL },
        { "BelowMin", -2147483649LL }, { "Whole", 3.0 }, { "Bool", true },
    };
    writeText(fileOf("com.tavrosine"), stored.dump());

    struct Case
    {
        const char* key;
        bool found;
        int value;
    };
    // 3.0 counts as an int because nothing is lost, while 2.5 does not. The text "5" is not parsed
    // and true is not taken as 1. The lowest int is spelt as a subtraction because 2147483648
    // itself does not fit an int.
    const Case intCases[] = {
        { "Int", true, 7 },       { "Max", true, 2147483647 }, { "Min", true, -2147483647 - 1 },
        { "Whole", true, 3 },     { "Text", false, 0 },        { "Fraction", false, 0 },
        { "TooBig", false, 0 },   { "BelowMin", false, 0 },    { "Bool", false, 0 },
        { "Missing", false, 0 },
    };
    for (const Case& c : intCases)
    {
        SCOPED_TRACE(c.key);
        PrefType record("com.tavrosine", c.key);
        const int value = record.getIntPref();
        EXPECT_EQ(record.found, c.found);
        // For keys that are not found, the 0 in the table is only a filler and is not compared.
        if (c.found)
        {
            EXPECT_EQ(value, c.value);
        }
    }

    for (const char* key : { "Int", "Bool", "Missing" })
    {
        SCOPED_TRACE(key);
        PrefType record("com.tavrosine", key);
        EXPECT_EQ(record.getStringPref(), "");
        EXPECT_FALSE(record.found);
    }
    PrefType text("com.tavrosine", "Text");
    EXPECT_EQ(text.getStringPref(), "5");
    EXPECT_TRUE(text.found);

    // Failed reads must not convert or drop anything, so even after a sync the file equals what
    // was put there.
    syncPrefs("com.tavrosine");
    EXPECT_EQ(readJson(fileOf("com.tavrosine")), stored);
}

TEST_F(PrefTypeTest, TextsComeBackUpTo8191Bytes)
{
    const std::string limit(8191, 'a');
    struct Case
    {
        const char* name;
        std::string stored;
        std::string expected;
    };
    // The two-byte character starts at byte 8191, so a plain cut would keep half of it; the
    // expected text drops it whole and ends at 8190. The embedded zero needs the explicit length
    // 5, as the constructor would otherwise stop at "ab" by itself.
    const Case cases[] = {
        { "at the limit", limit, limit },
        { "one byte over", limit + "b", limit },
        { "far over", std::string(20000, 'c'), std::string(8191, 'c') },
        { "character across the limit", std::string(8190, 'a') + "\xc3\xa9", std::string(8190, 'a') },
        { "embedded zero", std::string("ab\0cd", 5), "ab" },
        { "UTF-8", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrefType("com.tavrosine", "Text").setStringPref(c.stored);
        syncPrefs("com.tavrosine");
        // A new record, so that found comes from this read and not from the setter.
        PrefType record("com.tavrosine", "Text");
        EXPECT_EQ(record.getStringPref(), c.expected);
        EXPECT_TRUE(record.found);
    }
}

TEST_F(PrefTypeTest, WritesSetFoundAndReachTheFileOnSync)
{
    PrefType record(prefsDomain("0417"), "UIScale");
    // Reading the missing key first pins found to false, so the true after the setter is a real
    // change.
    record.getIntPref();
    EXPECT_FALSE(record.found);

    EXPECT_TRUE(record.setIntPref(150).found);
    EXPECT_FALSE(fs::exists(fileOf("com.tavrosine.0417"))) << "written before syncPrefs";
    // No file exists yet, so a second record can only get 150 from the store's memory.
    EXPECT_EQ(PrefType(prefsDomain("0417"), "UIScale").getIntPref(), 150);

    syncPrefs(prefsDomain("0417"));
    EXPECT_EQ(readJson(fileOf("com.tavrosine.0417")), json({ { "UIScale", 150 } }));

    // A text replaces a number of the same key.
    PrefType(prefsDomain("0417"), "UIScale").setStringPref("big");
    syncPrefs(prefsDomain("0417"));
    EXPECT_EQ(readJson(fileOf("com.tavrosine.0417")), json({ { "UIScale", "big" } }));
}
} // namespace pref_type_test
} // namespace
