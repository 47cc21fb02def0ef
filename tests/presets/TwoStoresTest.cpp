// Two plug-in instances on one user presets file, the second still showing the list it loaded before the first
// changed the file: whatever the second does either is refused, leaving the file as the first left it, or (when
// it does not depend on what the first changed) is written with nothing of the first's change lost.
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using nlohmann::json;

namespace
{
namespace two_stores_test
{
using ListedPreset = KDJPresetController::ListedPreset;

std::unique_ptr<StoreUnderTest> openStore()
{
    auto t = std::make_unique<StoreUnderTest>();
    t->store->init();
    return t;
}

ListedPreset listedNamed(const KDJPresetController& store, const std::string& name)
{
    for (unsigned int i = 0; i < store.presets.size(); ++i)
        if (store.presets[i].name == juce::String(name))
            return store.listedAt(i).get();
    throw std::runtime_error("no preset " + name);
}

// The user file's presets, in order.
std::vector<json> presetsIn(const json& document)
{
    return document["OV3X"]["sections"][0]["presets"].get<std::vector<json>>();
}

// The user file's preset whose member has that text; null when there is none.
json presetWith(const json& document, const char* member, const std::string& text)
{
    for (const auto& p : presetsIn(document))
        if (p.value(member, "") == text)
            return p;
    return nullptr;
}

TEST(PresetTwoStores, AnOldListWritesOnlyWhatDoesNotDependOnWhatChanged)
{
    TempLocations locations;
    writeFile(locations.factoryFile(), json {{"OV3X", entryJson({{"Factory", {presetJson("F1", "f1")}}})}}.dump());
    auto pee = presetJson("Pee", "p", {{1, 3.0}});
    pee["note"] = "old note";
    const auto fixture = json {{"OV3X", entryJson({{"User", {presetJson("Alpha", "a", {{1, 2.0}}), pee,
                                                             presetJson("Gamma", "g", {{1, 4.0}}),
                                                             presetJson("Zed", "z", {{1, 5.0}})}}},
                                                  "g")}}
                             .dump();

    struct Change
    {
        const char* name;
        std::function<void(KDJPresetController&)> make;
        // Whether a preset the second acts on, as it listed it, is still in the file.
        bool changesPee;
        // What must still hold after the second wrote.
        std::function<void(const json&)> kept;
    };
    const std::vector<Change> changes {
        {"Pee renamed", [](KDJPresetController& s) { ASSERT_TRUE(s.editUserPreset(listedNamed(s, "Pee"), "Queue", "old note")); }, true,
         [](const json& d) { EXPECT_EQ(presetWith(d, "name", "Queue")["uuid"], "p"); }},
        {"Pee's note changed", [](KDJPresetController& s) { ASSERT_TRUE(s.editUserPreset(listedNamed(s, "Pee"), "Pee", "new note")); }, true,
         [](const json& d) { EXPECT_EQ(presetWith(d, "name", "Pee")["note"], "new note"); }},
        {"Pee deleted", [](KDJPresetController& s) { ASSERT_TRUE(s.deleteUserPreset(listedNamed(s, "Pee"))); }, true,
         [](const json& d) { EXPECT_TRUE(presetWith(d, "uuid", "p").is_null()); }},
        {"Alpha made the default", [](KDJPresetController& s) { ASSERT_TRUE(s.setFavorite(listedNamed(s, "Alpha"))); }, false,
         [](const json&) {}},
    };

    struct Action
    {
        const char* name;
        std::function<bool(KDJPresetController&, const ListedPreset&)> act;
        // What the action leaves in the file when it is written, about the preset it acted on (by uuid).
        std::function<void(const json&, const std::string& uuid)> effect;
    };
    auto values = defaultValues();
    values[1] = 9.0f;
    const std::vector<Action> actions {
        {"edit", [](KDJPresetController& s, const ListedPreset& l) { return s.editUserPreset(l, "Arr", l.note()); },
         [](const json& d, const std::string& uuid) { EXPECT_EQ(presetWith(d, "uuid", uuid)["name"], "Arr"); }},
        {"make default", [](KDJPresetController& s, const ListedPreset& l) { return s.setFavorite(l); },
         [](const json& d, const std::string& uuid) { EXPECT_EQ(d["OV3X"]["favorite"], uuid); }},
        {"update", [&](KDJPresetController& s, const ListedPreset& l) { return s.updateUserPreset(l, "", values); },
         [](const json& d, const std::string& uuid) { EXPECT_EQ(presetWith(d, "uuid", uuid)["values"]["1"], 9.0); }},
        {"delete", [](KDJPresetController& s, const ListedPreset& l) { return s.deleteUserPreset(l); },
         [](const json& d, const std::string& uuid) { EXPECT_TRUE(presetWith(d, "uuid", uuid).is_null()); }},
        {"move to the top", [](KDJPresetController& s, const ListedPreset& l) { return s.moveUserPreset(l, 0); },
         [](const json& d, const std::string& uuid) { EXPECT_EQ(presetsIn(d).front()["uuid"], uuid); }},
    };

    for (const auto& change : changes)
        for (const auto& action : actions)
            for (const std::string target : {"Pee", "Gamma"})
            {
                SCOPED_TRACE(std::string(change.name) + ", then " + action.name + " of " + target);
                writeFile(locations.userFile(), fixture);
                auto first = openStore();
                auto second = openStore();
                const auto listed = listedNamed(*second->store, target);
                change.make(*first->store);
                const auto afterFirst = readFile(locations.userFile());

                const bool written = action.act(*second->store, listed);
                const auto document = readJson(locations.userFile());
                if (target == "Pee" && change.changesPee)
                {
                    EXPECT_FALSE(written);
                    EXPECT_EQ(second->store->getLastError(), juce::String(PresetFiles::errorPresetChanged));
                    EXPECT_EQ(readFile(locations.userFile()), afterFirst);
                    continue;
                }
                // The file named Gamma the default already: nothing to write.
                const bool nothingToDo = std::string(action.name) == "make default" && target == "Gamma"
                                         && std::string(change.name) != "Alpha made the default";
                EXPECT_EQ(written, ! nothingToDo);
                EXPECT_EQ(second->store->getLastError(), juce::String());
                action.effect(document, target == "Pee" ? "p" : "g");
                change.kept(document);
                if (std::string(action.name) != "make default")
                {
                    EXPECT_EQ(document["OV3X"]["favorite"], change.changesPee ? "g" : "a");
                }
            }
}
} // namespace two_stores_test
} // namespace
