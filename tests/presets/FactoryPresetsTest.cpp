/*
 * Validates the factory preset file in two ways. The first test walks the raw JSON and checks its
 * structure, identifiers, value ranges and spread over the algorithms. The second copies the file
 * to the place where the store looks for it, then checks that the store loads as many presets as
 * the JSON holds and starts on the favourite.
 */
#include "PresetTestSupport.h"

#include "KDParameterDefinition.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using nlohmann::json;

namespace
{
namespace factory_presets_test
{
// Our own factory presets: a checked, musically sensible set that loads as a whole.
TEST(FactoryPresets, FileIsCompleteAndConsistent)
{
    const json document = readJson(juce::File(ORV_FACTORY_PRESETS_FILE));
    // Must stop the test here: operator[] on a const json has undefined behaviour for a missing
    // key.
    ASSERT_TRUE(document.contains("OV3X"));
    const json& entry = document["OV3X"];
    ASSERT_TRUE(entry["sections"].is_array());
    EXPECT_GE(entry["sections"].size(), 5u);

    // Lower-case UUIDs only, with the version digit 4 and a variant digit of 8, 9, a or b.
    const std::regex version4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> uuids;
    std::set<std::string> names;
    std::map<int, int> perAlgorithm;
    std::string defaultsUuid;
    for (const auto& section : entry["sections"])
    {
        ASSERT_TRUE(section["section"].is_string());
        ASSERT_FALSE(section["presets"].empty());
        for (const auto& preset : section["presets"])
        {
            const std::string name = preset["name"].get<std::string>();
            const std::string uuid = preset["uuid"].get<std::string>();
            EXPECT_TRUE(std::regex_match(uuid, version4)) << name;
            // insert reports false in second when the value is already there, which exposes
            // duplicates across all sections.
            EXPECT_TRUE(uuids.insert(uuid).second) << "duplicate uuid in " << name;
            EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
            EXPECT_FALSE(preset.contains("channels")) << name;
            EXPECT_TRUE(preset["note"].is_string()) << name;

            const json& values = preset["values"];
            // Together with the lookups below, the count fixes the keys as exactly "0" to "33": an
            // extra key fails here, and a missing one makes at() throw.
            ASSERT_EQ(values.size(), 34u) << name;
            bool allDefaults = true;
            for (int i = 0; i < 34; ++i)
            {
                const auto& definition = parameterDefinitions[static_cast<size_t>(i)];
                const json& value = values.at(std::to_string(i));
                ASSERT_TRUE(value.is_number()) << name << " " << i;
                const double v = value.get<double>();
                EXPECT_GE(v, definition.minValue) << name << " " << definition.name;
                EXPECT_LE(v, definition.maxValue) << name << " " << definition.name;
                // The JSON number is narrowed to float before comparing, since a default such as
                // 0.1f differs from the double 0.1.
                allDefaults = allDefaults && static_cast<float>(v) == definition.defaultValue;
            }
            if (allDefaults)
            {
                EXPECT_TRUE(defaultsUuid.empty()) << "two presets hold the defaults";
                defaultsUuid = uuid;
            }
            // Value 6 selects the algorithm, 0 to 3 in the check at the end.
            ++perAlgorithm[values["6"].get<int>()];
        }
    }
    // The favourite has to be the one preset whose values all equal the defaults.
    EXPECT_EQ(entry["favorite"], defaultsUuid);
    for (int mode = 0; mode < 4; ++mode)
        EXPECT_GE(perAlgorithm[mode], 3) << "algorithm " << mode;
}

TEST(FactoryPresets, LoadWholeAndSelectTheFavourite)
{
    TempLocations locations;
    // The file must be in place before init, which loads it.
    writeFile(locations.factoryFile(), readFile(juce::File(ORV_FACTORY_PRESETS_FILE)));
    StoreUnderTest t;
    t.store->init();

    size_t expected = 0;
    const json document = readJson(locations.factoryFile());
    for (const auto& section : document["OV3X"]["sections"])
        expected += section["presets"].size();
    EXPECT_EQ(t.store->presets.size(), expected);
    ASSERT_TRUE(t.store->loaded);
    EXPECT_EQ(t.store->currentIndex, t.store->favoriteIndex);
    EXPECT_FALSE(t.store->modified);
}
} // namespace factory_presets_test
} // namespace
