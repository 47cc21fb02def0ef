/*
 * Runs a preset store's writers (save, update, edit, move, delete, set favourite) against real
 * files in temporary locations. The fixture writes a factory file with two presets; a test then
 * prepares a user file or leaves it absent, opens a store, calls a writer and compares the
 * returned value, the last error, the store's list and what is on disk. User presets are listed
 * before factory ones, so row numbers count through the user file first. A refused write must
 * leave the file as it was. The later tests apply this to threads, a held lock, a second process
 * and random damage.
 */
#include "NestingLimit.h"
#include "PresetTestSupport.h"
#include "SharedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using nlohmann::json;

namespace
{
namespace preset_writing_test
{
class PresetWriting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // F1 and F2 are the whole list while there is no user file, at rows 0 and 1. Each user
        // preset pushes them down: with one, the list has three rows and F1 is at row 1.
        writeFile(locations.factoryFile(),
                  json { { "OV3X", entryJson({ { "Factory", { presetJson("F1", "f1", { { 1, 2 } }), presetJson("F2", "f2") } } }) } }.dump());
    }

    // init() loads the list, so a file meant to be loaded has to be on disk before this call. A
    // store that is already open keeps the list it read when a test rewrites the file behind it.
    std::unique_ptr<StoreUnderTest> openStore()
    {
        auto t = std::make_unique<StoreUnderTest>();
        t->store->init();
        return t;
    }

    // Returns names in file order, which is what the move and replace tests compare. The section
    // must exist, because indexing a const JSON value cannot create a missing one.
    std::vector<std::string> userNames(const json& document, size_t section = 0)
    {
        std::vector<std::string> result;
        for (const auto& p : document["OV3X"]["sections"][section]["presets"])
            result.push_back(p["name"].get<std::string>());
        return result;
    }

    TempLocations locations;
};

TEST_F(PresetWriting, SavingWithoutAUserFileCreatesItFromTheTemplate)
{
    auto t = openStore();
    auto values = defaultValues();
    values[1] = 4.0f;
    values[2] = 0.3f;
    // The uuid is made by the store and returned; an empty string means the save failed. Its 36
    // characters are 32 hex digits and 4 hyphens.
    const juce::String uuid = t->store->saveNewPreset("Mine", "a note", "url", values);
    ASSERT_EQ(uuid.length(), 36);
    EXPECT_TRUE(t->store->getLastError().isEmpty());

    const std::string text = readFile(locations.userFile());
    // Values go out as doubles: 4.0f is exact and prints as 4.0, while 0.3f widens to
    // 0.30000001192092896. The searched text includes the comma and \r\n, so a change of line
    // endings or layout fails here too.
    EXPECT_NE(text.find("\"1\": 4.0,\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"2\": 0.30000001192092896,\r\n"), std::string::npos);
    const json document = json::parse(text);
    const json& section = document["OV3X"]["sections"][0];
    EXPECT_EQ(section["section"], "User");
    EXPECT_EQ(section["about"], "User presets. Hooray!\n");
    ASSERT_EQ(section["presets"].size(), 1u);
    // Two values were changed above, yet 34 are stored: a preset holds the full set and not just
    // the differences from the defaults.
    EXPECT_EQ(section["presets"][0]["values"].size(), 34u);
    EXPECT_EQ(section["presets"][0]["uuid"], uuid.toStdString());

    // The new preset is listed first, selected and applied.
    ASSERT_EQ(t->store->presets.size(), 3u);
    EXPECT_EQ(t->store->presets[0].uuid, uuid);
    EXPECT_EQ(t->store->currentIndex, 0u);
    EXPECT_FLOAT_EQ(t->processor.parameter(1).real(), 4.0f);
    // The last signal of the save reports an unmodified state, since the parameters now match the
    // preset just stored.
    EXPECT_EQ(t->log.entries.back(), "modifiedChanged(false)");
}

TEST_F(PresetWriting, OtherProductsAndMembersSurviveEveryWriter)
{
    json other = { { "XYZW", { { "anything", json::array({ 1, 2.5, "x" }) } } } };
    other["OV3X"] = entryJson({ { "Mine", { presetJson("A", "a"), presetJson("B", "b"), presetJson("C", "c") } } });
    other["OV3X"]["extra"] = "kept";
    writeFile(locations.userFile(), other.dump());

    auto t = openStore();
    // The writers run in this order on one file, each starting from what the one before left.
    // After the save the section holds four presets, so the move's target of 5 lies past its end
    // and must still succeed. Setting the favourite returns true only for a row that is not the
    // favourite already.
    const std::vector<std::pair<const char*, std::function<bool()>>> writers = {
        { "save", [&] { return t->store->saveNewPreset("D", "", "", defaultValues()).isNotEmpty(); } },
        { "update", [&] { return t->store->updateUserPreset("a", "u", defaultValues()); } },
        { "edit", [&] { return t->store->editUserPreset("b", "B2", "n"); } },
        { "move", [&] { return t->store->moveUserPreset(0, 5); } },
        { "favourite", [&] { return t->store->setFavorite(1); } },
        { "delete", [&] { return t->store->deleteUserPreset(0); } },
    };
    for (const auto& [label, write] : writers)
    {
        EXPECT_TRUE(write()) << label << ": " << t->store->getLastError();
        const json document = readJson(locations.userFile());
        // The comparison is with the document built in memory, so a loss caused by an earlier
        // writer could not pass unnoticed in a later round.
        EXPECT_EQ(document["XYZW"], other["XYZW"]) << label;
        EXPECT_EQ(document["OV3X"]["extra"], "kept") << label;
    }
}

TEST_F(PresetWriting, SavingAnExistingNameReplacesItInPlace)
{
    json withChannels = presetJson("B", "b");
    // This extra member exists only in the old B. It shows whether a save under the same name
    // replaces the whole entry or merges into it.
    withChannels["channels"] = json::array({ json::array({ 2, 2 }) });
    writeFile(locations.userFile(),
              json { { "OV3X", entryJson({ { "Mine", { presetJson("A", "a"), withChannels, presetJson("C", "c") } } }) } }.dump());
    auto t = openStore();
    const juce::String uuid = t->store->saveNewPreset("B", "", "", defaultValues());

    const json document = readJson(locations.userFile());
    EXPECT_EQ(userNames(document), (std::vector<std::string> { "A", "B", "C" }));
    const json& replaced = document["OV3X"]["sections"][0]["presets"][1];
    // The entry takes the new uuid that the save returned and not the old "b", so a reference to
    // the old uuid no longer finds it. Its place between A and C stays.
    EXPECT_EQ(replaced["uuid"], uuid.toStdString());
    EXPECT_FALSE(replaced.contains("channels"));
}

TEST_F(PresetWriting, UpdateLeavesFactoryAndUnknownPresetsAlone)
{
    auto t = openStore();
    // The uuid "f1" is listed but belongs to a factory preset, and "nobody" is not listed at all.
    // Both are refused before a user file gets created.
    EXPECT_FALSE(t->store->updateUserPreset("f1", "u", defaultValues()));
    EXPECT_FALSE(t->store->updateUserPreset("nobody", "u", defaultValues()));
    EXPECT_FALSE(locations.userFile().exists());
}

TEST_F(PresetWriting, DeleteAndMoveActOnTheOnePresetChosen)
{
    // Rows 0 to 3 are A, B, C, D from S1 and rows 4 to 6 are E, F, G from S2. B, C and E share the
    // uuid "dup", across both sections, so a writer that looked its target up by uuid alone could
    // hit the wrong one.
    writeFile(locations.userFile(),
              json { { "OV3X", entryJson({ { "S1", { presetJson("A", "a"), presetJson("B", "dup"), presetJson("C", "dup"), presetJson("D", "d") } },
                                           { "S2", { presetJson("E", "dup"), presetJson("F", "f"), presetJson("G", "g") } } }) } }
                  .dump());
    auto t = openStore();

    // Index 5 is "F": the first of S2 moves to the end of its own section only.
    ASSERT_TRUE(t->store->moveUserPreset(5, 2));
    // The target counts within the section after the preset is taken out: E, F, G without F is E,
    // G, and inserting at 2 gives E, G, F.
    json document = readJson(locations.userFile());
    EXPECT_EQ(userNames(document, 1), (std::vector<std::string> { "E", "G", "F" }));
    ASSERT_TRUE(t->store->moveUserPreset(t->store->indexOfUuid("d").get(), 0));
    document = readJson(locations.userFile());
    EXPECT_EQ(userNames(document, 0), (std::vector<std::string> { "D", "A", "B", "C" }));

    // Presets an older release left sharing a uuid are still other presets: each row deletes its own.
    const auto indexOfName = [&](const char* name) {
        const auto& presets = t->store->presets;
        return static_cast<unsigned int>(std::find_if(presets.begin(), presets.end(),
                                                      [&](const auto& p) { return p.name == name; }) - presets.begin());
    };
    ASSERT_TRUE(t->store->deleteUserPreset(indexOfName("C")));
    document = readJson(locations.userFile());
    EXPECT_EQ(userNames(document, 0), (std::vector<std::string> { "D", "A", "B" }));
    EXPECT_EQ(userNames(document, 1), (std::vector<std::string> { "E", "G", "F" }));
    // E is now at row 3, after D, A and B. Its target 2 is again counted inside S2, so G, F, E is
    // the result and S1 is untouched.
    ASSERT_TRUE(t->store->moveUserPreset(indexOfName("E"), 2));
    ASSERT_TRUE(t->store->deleteUserPreset(indexOfName("B")));
    document = readJson(locations.userFile());
    EXPECT_EQ(userNames(document, 0), (std::vector<std::string> { "D", "A" }));
    EXPECT_EQ(userNames(document, 1), (std::vector<std::string> { "G", "F", "E" }));
}

TEST_F(PresetWriting, DeleteAndMoveNeedAnExistingFile)
{
    auto t = openStore();
    // With no user file, row 0 is the factory preset F1. Refusing it must not leave an empty user
    // file behind either.
    EXPECT_FALSE(t->store->deleteUserPreset(0));
    EXPECT_FALSE(t->store->moveUserPreset(0, 1));
    EXPECT_FALSE(locations.userFile().exists());

    // Listed before the file was emptied elsewhere: the preset chosen is not there, and the list says so.
    writeFile(locations.userFile(), json { { "OV3X", entryJson({ { "S", { presetJson("A", "a") } } }) } }.dump());
    t = openStore();
    writeFile(locations.userFile(), "");
    EXPECT_FALSE(t->store->deleteUserPreset(0));
    // The store had listed A, but the emptied file no longer holds it, so the error is the one for
    // a changed preset. The list drops from three rows to the two factory ones, and the file stays
    // empty without a template being written into it.
    EXPECT_EQ(t->store->getLastError(), juce::String(PresetFiles::errorPresetChanged));
    EXPECT_EQ(readFile(locations.userFile()), "");
    EXPECT_EQ(t->store->presets.size(), 2u);
}

TEST_F(PresetWriting, BadIndicesAreRefused)
{
    // One user and two factory presets occupy rows 0 to 2, which makes 3 the first row out of
    // range.
    writeFile(locations.userFile(), json { { "OV3X", entryJson({ { "S", { presetJson("A", "a") } } }) } }.dump());
    const std::string before = readFile(locations.userFile());
    auto t = openStore();
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        { "delete", [&] { return t->store->deleteUserPreset(3); } },
        { "move", [&] { return t->store->moveUserPreset(3, 0); } },
        { "favourite", [&] { return t->store->setFavorite(3); } },
        { "favourite by uuid", [&] { return t->store->setFavoriteByUuid("nobody"); } },
        { "edit", [&] { return t->store->editUserPreset("nobody", "x", "y"); } },
    };
    for (const auto& [label, call] : calls)
    {
        EXPECT_FALSE(call()) << label;
        // A false result alone could also mean that there was nothing to change. The error text is
        // what marks these calls as refused.
        EXPECT_FALSE(t->store->getLastError().isEmpty()) << label;
        EXPECT_EQ(readFile(locations.userFile()), before) << label;
    }
}

TEST_F(PresetWriting, AFileThatDoesNotReadBackCompletelyIsNeverWritten)
{
    json nullUuid = presetJson("N", "n");
    nullUuid["uuid"] = nullptr;
    // The cases fail at different depths. The first two do not parse, as the JSON parser takes
    // comments for errors by default; the root array parses but is no object; the others are
    // objects with one member of the wrong type. None may be "repaired" by a save, since that
    // would drop what could not be read.
    const std::vector<std::pair<const char*, std::string>> files = {
        { "not JSON", "{\"OV3X\": {\"sections\": [" },
        { "comment", "// mine\n{}" },
        { "root array", "[1, 2, 3]" },
        { "null uuid", json { { "OV3X", entryJson({ { "S", { presetJson("A", "a"), nullUuid } } }) } }.dump() },
        { "sections a string", R"({"OV3X": {"sections": "x"}, "XYZW": {}})" },
        { "favourite a number", R"({"OV3X": {"favorite": 3}})" },
    };
    for (const auto& [label, text] : files)
    {
        writeFile(locations.userFile(), text);
        auto t = openStore();
        // A damaged user file must not cost the factory presets: the store still has to open with
        // a list.
        ASSERT_FALSE(t->store->presets.empty()) << label;
        const std::vector<std::pair<const char*, std::function<bool()>>> writers = {
            { "save", [&] { return t->store->saveNewPreset("D", "", "", defaultValues()).isNotEmpty(); } },
            { "replace", [&] { return t->store->replaceUserPreset("f1", "D", "", "", defaultValues()); } },
            { "favourite", [&] { return t->store->setFavorite(t->store->presets.size() - 1); } },
            { "delete", [&] { return t->store->deleteUserPreset(0); } },
            { "move", [&] { return t->store->moveUserPreset(0, 1); } },
        };
        for (const auto& [writer, write] : writers)
        {
            EXPECT_FALSE(write()) << label << " / " << writer;
            EXPECT_FALSE(t->store->getLastError().isEmpty()) << label << " / " << writer;
            EXPECT_EQ(readFile(locations.userFile()), text) << label << " / " << writer;
        }
    }
}

TEST_F(PresetWriting, NestingUpToTheLimitIsKeptAndDeeperIsRefusedLikeDamage)
{
    for (const int depth : {orv::nesting::maximumDepth, orv::nesting::maximumDepth + 1})
    {
        SCOPED_TRACE(depth);
        // Another product's member, nested so that the whole document reaches the depth.
        const auto arrays = static_cast<std::size_t>(depth - 1);
        std::string text = json { { "OV3X", entryJson({ { "Mine", { presetJson("U1", "u1") } } }) } }.dump();
        // Takes off the root's closing brace so that another member can be appended as text; the
        // brace is put back at the end of the next line.
        text.pop_back();
        text += ",\"XYZW\":" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
        writeFile(locations.userFile(), text);

        auto t = openStore();
        const bool within = depth <= orv::nesting::maximumDepth;
        // Within the limit the list is U1, F1 and F2. One level deeper the whole user file is
        // rejected, although its own entry is well formed, and just the two factory presets
        // remain.
        EXPECT_EQ(t->store->presets.size(), within ? 3u : 2u) << "the user preset is read only within the limit";
        EXPECT_EQ(t->store->saveNewPreset("D", "", "", defaultValues()).isNotEmpty(), within);
        if (within)
        {
            EXPECT_EQ(readJson(locations.userFile())["XYZW"], json::parse(text)["XYZW"]);
        }
        else
        {
            EXPECT_EQ(t->store->getLastError(), juce::String(PresetFiles::errorNotJson));
            EXPECT_EQ(readFile(locations.userFile()), text);
        }
    }
}

TEST_F(PresetWriting, EmptySectionsGetTheTemplateSection)
{
    writeFile(locations.userFile(), R"({"OV3X": {"favorite": "f2", "sections": []}})");
    auto t = openStore();
    ASSERT_TRUE(t->store->saveNewPreset("Mine", "", "", defaultValues()).isNotEmpty());
    const json document = readJson(locations.userFile());
    // An empty array has no section to put the preset in, so one named as in the template is
    // added. The rest of the entry stays, as the favourite shows.
    EXPECT_EQ(document["OV3X"]["sections"][0]["section"], "User");
    EXPECT_EQ(document["OV3X"]["favorite"], "f2");
    EXPECT_EQ(t->store->presets[0].name, "Mine");
}

TEST_F(PresetWriting, EditRenamesInAnySectionAndReportsTheName)
{
    writeFile(locations.userFile(), json { { "OV3X", entryJson({ { "S", { presetJson("A", "a") } }, { "T", { presetJson("B", "b") } } }) } }.dump());
    auto t = openStore();
    // Makes A the current preset, so that renaming it is reported. The log is cleared afterwards
    // to leave out the signals of applying it.
    ASSERT_TRUE(t->store->applyPresetByUuid("a"));
    t->log.entries.clear();

    // Giving A the name it already has changes nothing and returns false. It must not signal a
    // rename either, because front() below expects the real one as the first entry.
    EXPECT_FALSE(t->store->editUserPreset("a", "A", ""));
    ASSERT_TRUE(t->store->editUserPreset("a", "Renamed", "note"));
    EXPECT_EQ(t->log.entries.front(), "presetNameChanged(Renamed,false)");
    EXPECT_EQ(t->store->presets[0].name, "Renamed");
    EXPECT_EQ(t->store->presets[0].note, "note");

    ASSERT_TRUE(t->store->editUserPreset("b", "Other", ""));
    EXPECT_EQ(userNames(readJson(locations.userFile()), 1), (std::vector<std::string> { "Other" }));
}

TEST_F(PresetWriting, FavouriteIsStoredInTheUserFile)
{
    auto t = openStore();
    t->log.entries.clear();
    // Choosing the current favourite again is no change: it returns false and sends no signal.
    EXPECT_FALSE(t->store->setFavorite(t->store->favoriteIndex));
    EXPECT_TRUE(t->log.entries.empty());

    ASSERT_TRUE(t->store->setFavorite(1));
    // Row 1 is the factory preset F2. Its uuid goes into the user file, which did not exist before
    // this call.
    EXPECT_EQ(readJson(locations.userFile())["OV3X"]["favorite"], "f2");
    EXPECT_EQ(t->store->favoriteIndex, 1u);
    EXPECT_EQ(t->log.entries.back(), "favoriteChanged");
}

TEST_F(PresetWriting, TwoWritersSavingConcurrentlyLoseNothing)
{
    constexpr int perWriter = 100;
    auto writer = [&](const std::string& prefix) {
        // Each thread has a store of its own, so the two share nothing but the file. The prefixes
        // keep the names distinct ("a0" and "b0"); equal names would replace each other and lower
        // the count.
        StoreUnderTest t;
        t.store->init();
        for (int i = 0; i < perWriter; ++i)
            EXPECT_TRUE(t.store->saveNewPreset(prefix + std::to_string(i), "", "", defaultValues()).isNotEmpty())
                << t.store->getLastError();
    };
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();

    const json document = readJson(locations.userFile());
    // 2 times 100 gives 200. A store that read the file before taking the lock would overwrite the
    // other's latest preset and end with fewer.
    EXPECT_EQ(document["OV3X"]["sections"][0]["presets"].size(), 2u * perWriter);
}

TEST_F(PresetWriting, ALockHeldElsewhereIsWaitedForABoundedTimeOnly)
{
    StoreUnderTest t;
    t.store->init();
    ASSERT_TRUE(t.store->saveNewPreset("first", "", "", defaultValues()).isNotEmpty());
    const auto before = readFile(locations.userFile());

    // Another writer holds the lock and never lets go while the save runs: the save gives up and says so.
    const auto lockFile = locations.userFile().getSiblingFile(".QrvUserPresets.json.lock");
    // This second lock object lives in the same process as the store, so the lock has to exclude
    // other holders within a process as well as other processes. It is held until the test ends,
    // which the last check relies on.
    orv::fileio::ExclusiveFileLock other(lockFile.getFullPathName().toStdString());
    ASSERT_TRUE(other.isHeld());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.store->saveNewPreset("second", "", "", defaultValues()).isEmpty());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(t.store->getLastError(), juce::String(PresetFiles::errorLock));
    EXPECT_EQ(readFile(locations.userFile()), before);
    // The lower bound shows that the save really waited its full patience; the upper one allows
    // two seconds for a slow machine.
    EXPECT_GE(waited, orv::fileio::ExclusiveFileLock::defaultPatience);
    EXPECT_LT(waited, orv::fileio::ExclusiveFileLock::defaultPatience + std::chrono::seconds(2));

    // Without patience a held lock is refused at once.
    orv::fileio::ExclusiveFileLock quick(lockFile.getFullPathName().toStdString(), std::chrono::milliseconds(0));
    EXPECT_FALSE(quick.isHeld());
}

TEST_F(PresetWriting, TwoProcessesSavingConcurrentlyLoseNothing)
{
    constexpr int perWriter = 100;
    // Failures are counted and returned rather than reported with EXPECT, because a failure
    // recorded in the child's memory would not reach the parent's test run. The store is created
    // inside, after the fork, so the processes do not share one.
    auto save = [&](const std::string& prefix) {
        StoreUnderTest t;
        t.store->init();
        int failures = 0;
        for (int i = 0; i < perWriter; ++i)
            failures += t.store->saveNewPreset(prefix + std::to_string(i), "", "", defaultValues()).isEmpty() ? 1 : 0;
        return failures;
    };

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // _exit ends the child at once. Returning would let it carry on through the fixture's clean-up
    // and the remaining tests as a second runner.
    if (child == 0)
        ::_exit(save("child") == 0 ? 0 : 1);

    EXPECT_EQ(save("parent"), 0);
    int status = 0;
    // Waiting comes before the file is read, so the child's saves are complete by then. The exit
    // status has a meaning only if the child ended normally, which is why WIFEXITED is tested
    // first.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const json document = readJson(locations.userFile());
    EXPECT_EQ(document["OV3X"]["sections"][0]["presets"].size(), 2u * perWriter);
}

// Random damage to a user file: whatever the loader makes of it, a save either refuses and leaves every byte
// in place, or starts from a document that parsed and keeps everything else in it.
TEST_F(PresetWriting, RandomlyDamagedFilesAreNeverMadeWorse)
{
    json document = { { "XYZW", { { "keep", json::array({ 1, "two", nullptr }) } } } };
    json channels = presetJson("C", "c", { { 1, 3.5 } });
    channels["channels"] = json::array({ json::array({ 2, 2 }) });
    document["OV3X"] = entryJson({ { "S", { presetJson("A", "a", { { 1, 2 }, { 7, 300 } }), channels } },
                                   { "T", { presetJson("B", "b") } } }, "b");
    const std::string original = document.dump(2);

    // The fixed seed repeats the same 300 damaged files on every run, so a round number in a
    // failure message can be reproduced.
    juce::Random random(20261216);
    // Mostly JSON punctuation, digits and the letters of true, false and null, so that an edit
    // often changes the structure and not just a name.
    const std::string tokens = "{}[]\",:0-.9aeflnrstu \\";
    int refused = 0;
    int written = 0;
    for (int round = 0; round < 300; ++round)
    {
        std::string text = original;
        const int edits = 1 + random.nextInt(3);
        // Each round makes one to three edits. The emptiness test guards nextInt, which needs a
        // positive bound.
        for (int e = 0; e < edits && ! text.empty(); ++e)
        {
            const auto at = static_cast<size_t>(random.nextInt(static_cast<int>(text.size())));
            const char token = tokens[static_cast<size_t>(random.nextInt(static_cast<int>(tokens.size())))];
            switch (random.nextInt(3))
            {
                case 0: text.erase(at, 1); break;
                case 1: text.insert(at, 1, token); break;
                default: text[at] = token; break;
            }
        }

        writeFile(locations.userFile(), text);
        auto t = openStore();
        if (! t->store->saveNewPreset("New", "", "", defaultValues()).isNotEmpty())
        {
            ++refused;
            EXPECT_EQ(readFile(locations.userFile()), text) << "round " << round;
            continue;
        }

        ++written;
        // Throws, and so fails the test, if the store accepted a text that does not parse.
        const json before = json::parse(text);
        const json after = readJson(locations.userFile());
        for (const auto& [key, value] : before.items())
        {
            // The save changes this entry, so only the members beside it can be compared as they
            // were.
            if (key == "OV3X")
                continue;
            EXPECT_EQ(after[key], value) << "round " << round << " key " << key;
        }
    }
    // Both outcomes must occur, or one half of the checks above would never have run.
    EXPECT_GT(refused, 0);
    EXPECT_GT(written, 0);
}
} // namespace preset_writing_test
} // namespace
