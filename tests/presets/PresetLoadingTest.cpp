/*
 * Writes user and factory preset files into temporary locations, loads them through a preset store
 * and checks the resulting list, sections, favourite and selection. Most tests write the files
 * first and then call init. Later loadPresets calls show what a reload keeps: the recorded uuid in
 * the plug-in state decides which preset is current again. User presets are listed before factory
 * ones, and an error in the user file does not keep the factory file from being read.
 */
#include "PresetTestSupport.h"

#include "ValueCurves.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace
{
namespace preset_loading_test
{
class PresetLoading : public ::testing::Test
{
protected:
    // Gives the preset names in list order, so a comparison checks both which presets were kept
    // and where they stand.
    std::vector<std::string> names(const KDJPresetController& store) const
    {
        std::vector<std::string> result;
        for (const auto& p : store.presets)
            result.push_back(p.name.toStdString());
        return result;
    }

    TempLocations locations;
};

TEST_F(PresetLoading, NeitherFilePresentSelectsNothingAndOnlyReports)
{
    StoreUnderTest t;
    t.store->init();
    EXPECT_TRUE(t.store->presets.empty());
    EXPECT_TRUE(t.store->sections.empty());
    EXPECT_FALSE(t.store->loaded);
    // With an empty list this 0 is only a resting value and names no preset, which is why loaded
    // has to be looked at as well.
    EXPECT_EQ(t.store->favoriteIndex, 0u);
    EXPECT_EQ(t.log.entries, std::vector<std::string> { "presetsReloaded" });
    // Loading alone must not create a user file.
    EXPECT_FALSE(locations.userFile().exists());
}

TEST_F(PresetLoading, CurrentIsValidOnlyForAnAppliedPresetStillInTheList)
{
    StoreUnderTest t;
    // Before any load: the plain index is 0, but there is nothing it could name.
    EXPECT_FALSE(t.store->current().isValid());

    writeFile(locations.factoryFile(),
              json { { "OV3X", entryJson({ { "F", { presetJson("A", "a"), presetJson("B", "b") } } }, "b") } }.dump());
    t.store->init();
    ASSERT_TRUE(t.store->current().isValid());
    // The factory entry names b as its favourite, so the first load selects index 1 and not the
    // first preset.
    EXPECT_EQ(t.store->current().value, 1u);

    // A reload that finds fewer presets than the index: the store keeps its number but names nothing.
    writeFile(locations.factoryFile(), json { { "OV3X", entryJson({ { "F", { presetJson("A", "a") } } }) } }.dump());
    // Sets up by hand a list shorter than the index: one preset is left, but the index says 1.
    t.store->currentIndex = 1;
    t.store->presets.resize(1);
    EXPECT_FALSE(t.store->current().isValid());
    t.store->loadPresets();
    ASSERT_TRUE(t.store->current().isValid());
    // The recorded uuid b is no longer in the file and no favourite is named, so the selection
    // falls back to the only preset left.
    EXPECT_EQ(t.store->current().value, 0u);

    // Emptied files: nothing current.
    writeFile(locations.factoryFile(), "");
    t.store->loadPresets();
    EXPECT_FALSE(t.store->current().isValid());
}

TEST_F(PresetLoading, LegacyEntryIsMigratedOnceIntoTheUserFile)
{
    // The entry is stored under the older key 0417 alone, so a listed preset proves that this key
    // is read too.
    const json legacy = entryJson({ { "Mine", { presetJson("Old", "u-1", { { 1, 4 } }) } } });
    writeFile(locations.userFile(), json { { "0417", legacy } }.dump());

    StoreUnderTest t;
    t.store->init();
    ASSERT_EQ(t.store->presets.size(), 1u);
    EXPECT_EQ(t.store->presets[0].isUser, 1);

    const std::string migrated = readFile(locations.userFile());
    const json document = json::parse(migrated);
    // Migration copies the entry to the new key and leaves the old one in place.
    EXPECT_EQ(document["OV3X"], document["0417"]);
    // The exact layout counts: CRLF line ends, four spaces of indent and no newline at the end.
    // The json type sorts its keys, so 0417 comes before OV3X.
    EXPECT_NE(migrated.find("{\r\n    \"0417\": {\r\n        \"sections\""), std::string::npos) << migrated;
    EXPECT_NE(migrated.back(), '\n');

    t.store->loadPresets();
    // The second load finds the new key already there and must leave every byte of the file as it
    // was.
    EXPECT_EQ(readFile(locations.userFile()), migrated);
}

TEST_F(PresetLoading, LegacyFactoryEntryIsReadButTheBundleIsNeverWritten)
{
    const std::string text = json { { "0417", entryJson({ { "F", { presetJson("Factory", "f-1") } } }) } }.dump();
    writeFile(locations.factoryFile(), text);

    StoreUnderTest t;
    t.store->init();
    ASSERT_EQ(t.store->presets.size(), 1u);
    EXPECT_EQ(t.store->presets[0].isUser, 0);
    // The old key is honoured in the factory file as well, but here the migrated form is not
    // written to either file.
    EXPECT_EQ(readFile(locations.factoryFile()), text);
    EXPECT_FALSE(locations.userFile().exists());
}

TEST_F(PresetLoading, OnlyNumbersBecomeValues)
{
    json preset = presetJson("P", "u");
    // Only the first pair is usable. The others are a string, a boolean, an index past the last
    // one (33), and 05, which must not be taken for index 5.
    preset["values"] = { { "1", 4 }, { "2", "15" }, { "33", true }, { "40", 1 }, { "05", 3 } };
    writeFile(locations.userFile(), json { { "OV3X", entryJson({ { "S", { preset } } }) } }.dump());

    StoreUnderTest t;
    t.store->init();
    ASSERT_EQ(t.store->presets.size(), 1u);
    const auto& values = t.store->presets[0].values;
    // The array has one slot for each parameter whatever the file names, and slots without a
    // usable number stay invalid.
    ASSERT_EQ(values.size(), 34u);
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i == 1)
        {
            ASSERT_TRUE(values[i].valid);
            // The file holds the plain value 4, while the loaded preset holds it normalised.
            EXPECT_EQ(values[i].value, valueToNormalised(1, 4.0f));
        }
        else
        {
            EXPECT_FALSE(values[i].valid) << "index " << i;
        }
    }
}

// Each case is the user file's product entry; the factory file always holds one preset "F".
struct MalformedCase
{
    const char* label;
    json entry;
    std::vector<std::string> expected; // names listed afterwards, user presets first
};

// A value of the wrong kind ends the reading of the user file at that point: presets already read
// stay, later ones are lost even in other sections, and the factory preset F is still listed.
TEST_F(PresetLoading, MalformedUserEntriesKeepWhatWasReadBeforeTheError)
{
    const json good1 = presetJson("A", "a");
    const json good2 = presetJson("B", "b");
    json nullUuid = presetJson("N", "n");
    nullUuid["uuid"] = nullptr;
    json nullNote = presetJson("Q", "q");
    // Null is accepted for a note, whereas the null uuid above ends the reading.
    nullNote["note"] = nullptr;
    json numberNote = presetJson("M", "m");
    numberNote["note"] = 3;
    json badPair = presetJson("C", "c");
    badPair["channels"] = json::array({ json::array({ 2, "2" }) });
    json objectPair = presetJson("O", "o");
    objectPair["channels"] = json::array({ json { { "i", 2 }, { "o", 2 } } });
    json noName = presetJson("X", "x");
    noName.erase("name");

    // In the favourite case even the valid preset A is missing, so that field is read before the
    // sections. A section with no presets key is passed over and reading goes on to the next, but
    // a presets value that is a number stops it.
    const std::vector<MalformedCase> cases = {
        { "null uuid stops the file", entryJson({ { "S", { good1, nullUuid, good2 } } }), { "A", "F" } },
        { "null note is an empty note", entryJson({ { "S", { good1, nullNote, good2 } } }), { "A", "Q", "B", "F" } },
        { "number note stops the file", entryJson({ { "S", { good1, numberNote, good2 } } }), { "A", "F" } },
        { "string in a channel pair", entryJson({ { "S", { good1, badPair } }, { "T", { good2 } } }), { "A", "F" } },
        { "object channel pair", entryJson({ { "S", { objectPair, good1 } } }), { "F" } },
        { "preset without a name", entryJson({ { "S", { good1 } }, { "T", { noName, good2 } } }), { "A", "F" } },
        { "favourite of a wrong kind", [&] { json e = entryJson({ { "S", { good1 } } }); e["favorite"] = 5; return e; }(), { "F" } },
        { "sections a string", json { { "sections", "oops" } }, { "F" } },
        { "presets a number", json { { "sections", json::array({ json { { "section", "S" }, { "presets", 1 } } }) } }, { "F" } },
        { "section without presets is skipped",
          json { { "sections", json::array({ json { { "section", "S" } }, json { { "section", "T" }, { "presets", { good2 } } } }) } },
          { "B", "F" } },
        { "entry not an object", json::array({ 1, 2 }), { "F" } },
    };

    writeFile(locations.factoryFile(), json { { "OV3X", entryJson({ { "Factory", { presetJson("F", "f") } } }) } }.dump());
    for (const auto& c : cases)
    {
        writeFile(locations.userFile(), json { { "OV3X", c.entry } }.dump());
        // A new store with its own state for each case, so that no recorded uuid carries over from
        // the case before.
        StoreUnderTest t;
        t.store->init();
        EXPECT_EQ(names(*t.store), c.expected) << c.label;
        // Presets whose uuid could not be read must not slip into the list with an empty one.
        for (const auto& p : t.store->presets)
            EXPECT_TRUE(p.uuid.isNotEmpty() || p.name == "F") << c.label;
    }
}

TEST_F(PresetLoading, ChannelPairsFilterByTheMainBuses)
{
    json pairs = presetJson("Pairs", "p");
    // On two inputs and two outputs the pair 1, 2 does not fit, so Pairs is listed only because
    // 2.9 is cut to 2.
    pairs["channels"] = json::array({ json::array({ 1, 2 }), json::array({ 2.9, 2 }) });
    json empty = presetJson("Empty", "e");
    empty["channels"] = json::array();
    json onlyNumber = presetJson("Number", "n");
    // A bare number is not a pair. Like an empty array or null it sets no limit, so the preset is
    // listed for both layouts below.
    onlyNumber["channels"] = json::array({ 3 });
    json none = presetJson("Null", "z");
    none["channels"] = nullptr;
    writeFile(locations.userFile(),
              json { { "OV3X", entryJson({ { "Pairs", { pairs } }, { "Rest", { empty, onlyNumber, none } } }) } }.dump());

    StoreUnderTest stereo(2, 2);
    stereo.store->init();
    EXPECT_EQ(names(*stereo.store), (std::vector<std::string> { "Pairs", "Empty", "Number", "Null" }));

    StoreUnderTest mono(1, 1);
    mono.store->init();
    // Neither 1, 2 nor 2, 2 fits one input and one output, so Pairs is dropped.
    EXPECT_EQ(names(*mono.store), (std::vector<std::string> { "Empty", "Number", "Null" }));
    // The section whose presets were all dropped leaves no record behind.
    ASSERT_EQ(mono.store->sections.size(), 1u);
    // The remaining section starts at 0, as the dropped preset takes up no place in the list.
    EXPECT_EQ(mono.store->sections[0].first, 0);
}

struct FavouriteCase
{
    const char* label;
    std::string userFavourite;
    std::string factoryFavourite;
    std::string expected; // uuid of the favourite
};

// A user favourite wins outright only when it names a user preset. If it names a factory preset, a
// favourite in the factory file goes first: user f1 with factory f2 gives f2. With none named the
// choice is f1, the first factory preset, although u1 is the first in the list.
TEST_F(PresetLoading, FavouriteFromTheFiles)
{
    const std::vector<FavouriteCase> cases = {
        { "user names a user preset", "u2", "f2", "u2" },
        { "user names a factory preset, factory names another", "f1", "f2", "f2" },
        { "user names a factory preset alone", "f2", "", "f2" },
        { "user names nothing", "gone", "f2", "f2" },
        { "no favourite anywhere", "", "", "f1" },
    };
    for (const auto& c : cases)
    {
        writeFile(locations.userFile(),
                  json { { "OV3X", entryJson({ { "U", { presetJson("U1", "u1"), presetJson("U2", "u2") } } }, c.userFavourite) } }.dump());
        writeFile(locations.factoryFile(),
                  json { { "OV3X", entryJson({ { "F", { presetJson("F1", "f1"), presetJson("F2", "f2") } } }, c.factoryFavourite) } }.dump());
        StoreUnderTest t;
        t.store->init();
        // Stops the test before the index is used on a list that could be shorter.
        ASSERT_LT(t.store->favoriteIndex, t.store->presets.size()) << c.label;
        EXPECT_EQ(t.store->presets[t.store->favoriteIndex].uuid.toStdString(), c.expected) << c.label;
        // Nothing was recorded before, so the favourite is selected.
        EXPECT_TRUE(t.store->loaded) << c.label;
        EXPECT_EQ(t.store->currentIndex, t.store->favoriteIndex) << c.label;
    }
}

TEST_F(PresetLoading, SectionsObjectIsReadInKeyOrderAndOpenFlagsSurviveByName)
{
    // The sections are an object here, not an array. Key b is written first, but the parsed object
    // is ordered by key, so a and its preset A come first.
    const std::string text = R"({"OV3X": {"sections": {"b": {"section": "Second", "presets": [{"name": "B", "uuid": "b"}]},
                                                        "a": {"section": "First", "presets": [{"name": "A", "uuid": "a"}]}}}})";
    writeFile(locations.factoryFile(), text);
    StoreUnderTest t;
    t.store->init();
    EXPECT_EQ(names(*t.store), (std::vector<std::string> { "A", "B" }));
    ASSERT_EQ(t.store->sections.size(), 2u);
    // The favourite's section was opened by the selection.
    EXPECT_TRUE(t.store->sections[0].open);
    EXPECT_FALSE(t.store->sections[1].open);

    // Opened by hand, as the selection opens only the section it lands in. The reload must carry
    // this flag over.
    t.store->sections[1].open = true;
    t.store->loadPresets();
    EXPECT_TRUE(t.store->sections[0].open);
    EXPECT_TRUE(t.store->sections[1].open);
}

TEST_F(PresetLoading, ReloadRestoresTheRecordedPresetAndKeepsModified)
{
    writeFile(locations.factoryFile(),
              json { { "OV3X", entryJson({ { "F", { presetJson("F1", "f1", { { 1, 2 } }), presetJson("F2", "f2", { { 1, 3 } }) } } }) } }.dump());
    StoreUnderTest t;
    t.store->init();
    ASSERT_TRUE(t.store->applyPreset(1, 0, true));
    // F2 holds 3 for parameter 1, so 9 makes it modified. setReal does not tell the store, hence
    // the updateModified call.
    t.processor.parameter(1).setReal(9.0f);
    t.store->updateModified({}, {});
    ASSERT_TRUE(t.store->modified);

    t.log.entries.clear();
    t.store->loadPresets();
    EXPECT_EQ(t.store->currentIndex, 1u);
    EXPECT_TRUE(t.store->modified);
    // No presetWillChange or presetDidChange appears: the reload names the preset again but does
    // not apply it, so the edited value 9 is kept.
    EXPECT_EQ(t.log.entries, (std::vector<std::string> { "presetNameChanged(F2,true)", "presetRecorded(f2)",
                                                         "presetSelected(1)", "presetsReloaded" }));

    // A recorded preset that is gone falls back to the favourite, compared afresh.
    t.state.setLastPresetRecorded("gone");
    t.store->loadPresets();
    EXPECT_EQ(t.store->currentIndex, 0u);
    // Parameter 1 is still 9 while F1 holds 2, so the fallback preset counts as modified from the
    // start.
    EXPECT_TRUE(t.store->modified);
    EXPECT_EQ(t.state.getStateElement().getStringAttribute("LastPresetRecorded"), "f1");
}
// A recorded preset missing from a readable file gives way to the favourite, but an unreadable
// file says nothing about its presets. The store then has no current preset and keeps the recorded
// uuid, so the preset is found again once the file can be read.
TEST_F(PresetLoading, AUserFileThatTurnsUnreadableNamesNoOtherPreset)
{
    writeFile(locations.factoryFile(), json { { "OV3X", entryJson({ { "F", { presetJson("Starting Point", "f1", { { 1, 2 } }) } } }) } }.dump());
    const std::string user = json { { "OV3X", entryJson({ { "Mine", { presetJson("PadX", "u-pad", { { 1, 5 } }) } } }) } }.dump();
    writeFile(locations.userFile(), user);
    StoreUnderTest t;
    t.store->init();
    ASSERT_TRUE(t.store->applyPresetByUuid("u-pad"));

    // The first text is cut-off JSON and fails to parse. The second parses, but an array cannot
    // hold product entries.
    const std::vector<std::pair<std::string, std::string>> unreadable = {
        { "damaged", "{\"OV3X\": " },
        { "not an object", "[]" },
    };
    for (const auto& [label, text] : unreadable)
    {
        SCOPED_TRACE(label);
        writeFile(locations.userFile(), text);
        t.log.entries.clear();
        t.store->loadPresets();
        // What plays is still PadX: nothing else is named, and the state keeps naming it.
        EXPECT_FALSE(t.store->getLoadError().isEmpty());
        // The factory preset is still there to fall back on, so a missing presetSelected or
        // presetRecorded shows that it was not chosen.
        EXPECT_EQ(t.log.entries, (std::vector<std::string> { "presetsReloaded" }));
        EXPECT_FALSE(t.store->current().isValid());
        EXPECT_EQ(t.state.getStateElement().getStringAttribute("LastPresetRecorded"), "u-pad");

        // Restoring the file also sets up the next pass, which again needs PadX to be current
        // before the file is damaged.
        writeFile(locations.userFile(), user);
        t.store->loadPresets();
        ASSERT_TRUE(t.store->current().isValid());
        EXPECT_EQ(t.store->presets[t.store->current().get()].name, "PadX");
    }
}
} // namespace preset_loading_test
} // namespace
