/*
 * Checks the resource list and its look-ups against a hand-written table of four entries. The
 * table ties each name to its file name, data pointer and size, and the list test walks it by
 * index beside the generated lists. The other two tests probe the edges of the look-ups: names
 * whose hash collides with a real one, and names that match nothing.
 */
#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
namespace binary_data_test
{
struct Resource
{
    const char* name;
    const char* file;
    const char* data;
    int size;
};

// The order is part of the test: entry i is compared with namedResourceList[i] and
// originalFilenames[i].
const Resource resources[] = {
    {"KDDrawing_json_gz", "KDDrawing.json.gz", BinaryData::KDDrawing_json_gz, BinaryData::KDDrawing_json_gzSize},
    {"QrvNumbersCompressed_ttf", "QrvNumbersCompressed.ttf", BinaryData::QrvNumbersCompressed_ttf,
     BinaryData::QrvNumbersCompressed_ttfSize},
    {"PluginSymbols_otf", "PluginSymbols.otf", BinaryData::PluginSymbols_otf, BinaryData::PluginSymbols_otfSize},
    {"CustomEmbedFont_ttf", "CustomEmbedFont.ttf", BinaryData::CustomEmbedFont_ttf, BinaryData::CustomEmbedFont_ttfSize},
};

TEST(BinaryData, ListsTheFourResourcesInOrderWithTheirFiles)
{
    ASSERT_EQ(BinaryData::namedResourceListSize, 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto& r = resources[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(BinaryData::namedResourceList[i], r.name);
        EXPECT_STREQ(BinaryData::originalFilenames[i], r.file);
        EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename(r.name), r.file);
        // Starts at a value no resource can have, so a look-up that forgets to write the size is
        // noticed.
        int size = -1;
        EXPECT_EQ(BinaryData::getNamedResource(r.name, size), r.data);
        EXPECT_EQ(size, r.size);
        // Makes the four-byte signature comparisons below stay inside the data.
        ASSERT_GT(r.size, 4);
    }
    // The fonts' own signatures: TrueType outlines for the numbers, CFF for the other two.
    EXPECT_EQ(std::memcmp(BinaryData::QrvNumbersCompressed_ttf, "\0\1\0\0", 4), 0);
    EXPECT_EQ(std::memcmp(BinaryData::PluginSymbols_otf, "OTTO", 4), 0);
    EXPECT_EQ(std::memcmp(BinaryData::CustomEmbedFont_ttf, "OTTO", 4), 0);
    EXPECT_EQ(std::memcmp(BinaryData::KDDrawing_json_gz, "\x1f\x8b\x08", 3), 0);
}

// Replacing two adjacent bytes (a, b) by (a + 1, b - 31) keeps h * 31 + c: the look-up hashes and does not
// compare, so such a name finds the resource, while the file-name look-up compares and finds nothing.
TEST(BinaryData, ANameWithTheSameHashFindsTheResourceButNoFileName)
{
    for (const auto& r : resources)
    {
        std::string twin = r.name;
        std::size_t i = 0;
        // Finds the first pair whose second character stays printable after losing 31. For
        // "KDDrawing_json_gz" that is i = 0: K, D become L, %, and 75 * 31 + 68 equals 76 * 31 +
        // 37, both 2393.
        while (i + 1 < twin.size() && !(twin[i + 1] - 31 >= 33))
            ++i;
        ASSERT_LT(i + 1, twin.size()) << r.name;
        twin[i] = char(twin[i] + 1);
        twin[i + 1] = char(twin[i + 1] - 31);
        SCOPED_TRACE(twin);
        ASSERT_NE(twin, r.name);
        int size = -1;
        EXPECT_EQ(BinaryData::getNamedResource(twin.c_str(), size), r.data);
        EXPECT_EQ(size, r.size);
        EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(twin.c_str()), nullptr);
    }
}

TEST(BinaryData, UnknownNullAndEmptyNamesFindNothing)
{
    for (const char* name : {"KDDrawing.json.gz", "", "kddrawing_json_gz", static_cast<const char*>(nullptr)})
    {
        // A non-zero start shows that a failed look-up writes 0 itself.
        int size = 123;
        EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr);
        EXPECT_EQ(size, 0);
    }
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename("KDDrawing.json.gz"), nullptr);
}
} // namespace binary_data_test
} // namespace
