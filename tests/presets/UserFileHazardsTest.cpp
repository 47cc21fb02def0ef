// The user presets file where it is not simply a file of the process's own: links (to a device, a folder,
// nowhere, round in a circle, or to a synced file), a file beyond the reader's limit, read-only files and
// folders, the older entry that cannot be converted on disk, another instance saving the same name, and names
// a preset file cannot hold. Whatever it is, the user is told, and nothing at the path is lost or replaced.
#include "PresetTestSupport.h"
#include "SharedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace
{
namespace user_file_hazards_test
{
// Fixture for cases that put something awkward at the user file's path, open one or two stores on
// it and check both the reported error and the bytes on disk. The factory file is written once per
// test, while each case prepares the user file itself and must do so before openStore, since the
// load happens there. The helpers below describe paths without following links, and run work in a
// child process where ownership or permissions have to differ.
class UserFileHazards : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The two factory presets are part of nearly every count and index below. User presets are
        // listed first, so with one user preset the list has three entries and "F2" is at index 2.
        writeFile(locations.factoryFile(),
                  json { { "OV3X", entryJson({ { "Factory", { presetJson("F1", "f1"), presetJson("F2", "f2") } } }) } }.dump());
    }

    // Loads at once, so the user file has to be in its final state before the call. Each call
    // gives an independent store with its own list, and calling it twice stands for two running
    // instances that share one file.
    std::unique_ptr<StoreUnderTest> openStore()
    {
        auto t = std::make_unique<StoreUnderTest>();
        t->store->init();
        return t;
    }

    // Read from the locations rather than spelled out, so the tests use the very path that the
    // store opens.
    fs::path userPath() const { return locations.userFile().getFullPathName().toStdString(); }
    // The temporary folder that holds the home folder and the bundle.
    fs::path root() const { return userPath().parent_path().parent_path().parent_path().parent_path(); }

    // Everything but the bundle goes: the next case starts from an empty home folder.
    void clearAllButTheBundle() const
    {
        // The bundle has to survive because SetUp writes the factory file only once per test, not
        // once per case. A link is removed as a link, so remove_all does not reach through it to
        // its target.
        for (const auto& entry : fs::directory_iterator(root()))
            if (entry.path().filename() != "bundle")
                fs::remove_all(entry.path());
        // The folder went with the home folder, and the cases create links straight inside it,
        // which fails if the parent is missing.
        fs::create_directories(userPath().parent_path());
    }

    // The text of a user file with one section, "Mine", under the product's key. An empty list
    // gives a valid file with an empty section, not a missing file.
    static std::string userText(const std::vector<json>& presets)
    {
        return json { { "OV3X", entryJson({ { "Mine", presets } }) } }.dump();
    }

    // The test framework builds a new fixture for each test, so tests do not share a folder. The
    // cases inside one test do share it, and so have to clear or rewrite what they use.
    TempLocations locations;
};

// What is at a path, without following a link there: its kind, a link's text, a file's size and mode.
std::string describePath(const fs::path& path)
{
    // lstat looks at the link itself. With stat, a link replaced by a copy of its target would
    // look unchanged, and a link loop would be reported as an error.
    struct stat info {};
    // Any failure counts as "nothing", not just a missing entry.
    if (::lstat(path.c_str(), &info) != 0)
        return "nothing";
    // Tested first, and with the link's text in the result, so a link that was redirected differs
    // from the one that was made.
    if (S_ISLNK(info.st_mode))
        return "link to " + fs::read_symlink(path).string();
    if (S_ISDIR(info.st_mode))
        return "folder";
    // The mask keeps the permission, set-id and sticky bits and drops the file type. The number is
    // printed in decimal, so mode 0644 reads as 420 in a failure message. Anything that is neither
    // a link nor a folder ends up here.
    return "file of " + std::to_string(info.st_size) + " bytes, mode " + std::to_string(info.st_mode & 07777);
}

// Names only, without descending into subfolders; links are listed under their own name.
std::vector<std::string> folderListing(const fs::path& folder)
{
    std::vector<std::string> names;
    // With the error code a missing folder gives an empty list instead of an exception. The check
    // of "Sync" below relies on this, as only one case creates that folder.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so two listings can only be compared once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// One thing to find at the user path, with the error expected both from the load and from every
// write tried afterwards.
struct HostilePath
{
    std::string label;
    // Called with the user path still free and its folder present. Anything else the case needs
    // goes under root, where the next clearing removes it.
    std::function<void(const fs::path& path, const fs::path& root)> make;
    const char* error;
};

// For each obstacle the state on disk is recorded, a store is opened and two kinds of write are
// tried, then the state is compared again. Factory presets must still be listed, so a bad user
// file does not leave the user with an empty list.
TEST_F(UserFileHazards, APathThatIsNoReadableFileIsNamedAtLoadAndNeverWrittenOver)
{
    const std::vector<HostilePath> cases = {
        { "a link to /dev/zero", [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/zero", p); },
          PresetFiles::errorNotAFile },
        { "a link to a folder",
          [](const fs::path& p, const fs::path& root) {
              // The target really exists, so the refusal comes from its kind and not from a
              // dangling link.
              fs::create_directories(root / "folder");
              fs::create_symlink(root / "folder", p);
          },
          PresetFiles::errorNotAFile },
        { "a folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }, PresetFiles::errorNotAFile },
        { "a link to itself", [](const fs::path& p, const fs::path&) { fs::create_symlink(p.filename(), p); },
          PresetFiles::errorLinkLoop },
        { "two links in a circle",
          [](const fs::path& p, const fs::path& root) {
              // The first link is made while its target does not exist yet, which symlinks allow;
              // the second one closes the circle.
              fs::create_symlink(p, root / "other.json");
              fs::create_symlink(root / "other.json", p);
          },
          PresetFiles::errorLinkLoop },
        { "a link into a share that is not mounted",
          [](const fs::path& p, const fs::path& root) { fs::create_symlink(root / "share/presets.json", p); },
          PresetFiles::errorDanglingLink },
        // The mount point of an unmounted share is an empty folder: nothing may be written into it.
        { "a link into an empty mount point",
          [](const fs::path& p, const fs::path& root) {
              // Unlike the case before, the folder exists and only the file in it is missing.
              // Writing through this link would succeed, so the store has to refuse by itself.
              fs::create_directories(root / "Sync");
              fs::create_symlink(root / "Sync/presets.json", p);
          },
          PresetFiles::errorDanglingLink },
        { "a valid file larger than 64 MiB",
          [](const fs::path& p, const fs::path&) {
              writeFile(juce::File(p.string()), json { { "OV3X", entryJson({ { "Mine", { presetJson("A", "a") } } }) } }.dump());
              // 64 * 1024 * 1024 + 1 is 67108865 bytes, one more than 64 MiB. Growing the file
              // fills it with zero bytes, so no large text has to be built in memory.
              fs::resize_file(p, 64 * 1024 * 1024 + 1);
          },
          PresetFiles::errorTooLarge },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        clearAllButTheBundle();
        const fs::path path = userPath();
        c.make(path, root());
        // Taken after the obstacle is made and before any store exists, so any difference later is
        // the store's doing.
        const auto before = describePath(path);
        // Also catches a file written beside the obstacle's own helpers, such as "other.json" or
        // "folder".
        const auto rootBefore = folderListing(root());

        auto t = openStore();
        EXPECT_EQ(t->store->getLoadError(), juce::String(c.error));
        EXPECT_EQ(t->store->presets.size(), 2u) << "the factory presets only";

        // saveNewPreset returns the new preset's uuid, so an empty string means that nothing was
        // saved.
        EXPECT_TRUE(t->store->saveNewPreset("New", "", "", defaultValues()).isEmpty());
        EXPECT_EQ(t->store->getLastError(), juce::String(c.error));
        // With only factory presets listed, index 1 is "F2". Marking a factory preset as favourite
        // still means writing the user file, so it meets the same refusal.
        EXPECT_FALSE(t->store->setFavorite(1));
        EXPECT_EQ(t->store->getLastError(), juce::String(c.error));

        EXPECT_EQ(describePath(path), before);
        EXPECT_EQ(folderListing(root()), rootBefore);
        // Holds for every case: the folder is either the empty mount point or absent, and both
        // give an empty list.
        EXPECT_EQ(folderListing(root() / "Sync"), std::vector<std::string> {});
    }
}

// Saving puts a new file in place of the old one, which would turn a link into a plain file if it
// were done at the user path itself. The test saves twice through a link, then checks the link,
// the target's content and mode, and both folders for leftovers.
TEST_F(UserFileHazards, SavingThroughALinkReplacesTheFileItLeadsTo)
{
    struct LinkCase
    {
        std::string label;
        // Makes the link at the user path to the synced file; returns the link's text.
        std::function<fs::path(const fs::path& path, const fs::path& synced)> link;
    };
    const std::vector<LinkCase> cases = {
        { "an absolute link",
          [](const fs::path& p, const fs::path& synced) {
              fs::create_symlink(synced, p);
              return synced;
          } },
        { "a relative link to another link",
          [](const fs::path& p, const fs::path& synced) {
              // The relative text "via.json" is resolved against the folder that holds the link,
              // not against the working directory, so both links have to lie in the same folder.
              fs::create_symlink(synced, p.parent_path() / "via.json");
              fs::create_symlink("via.json", p);
              return fs::path("via.json");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        clearAllButTheBundle();
        const fs::path path = userPath();
        const fs::path synced = root() / "Sync/presets.json";
        writeFile(juce::File(synced.string()), userText({ presetJson("A", "a") }));
        // Set explicitly to 0640, so the check does not depend on the umask and a new file made
        // with default permissions is likely to show.
        const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
        fs::permissions(synced, mode);
        const auto linkText = c.link(path, synced);
        // Read after the links are made, so it already contains "via.json" in the second case.
        const auto ownFolder = folderListing(path.parent_path());

        auto t = openStore();
        // One user preset and the two factory ones, which proves that the link was followed when
        // loading.
        ASSERT_EQ(t->store->presets.size(), 3u);
        ASSERT_TRUE(t->store->saveNewPreset("New", "", "", defaultValues()).isNotEmpty()) << t->store->getLastError();
        // The new preset was added at index 1, behind "A", and moves to the front. This is a
        // second write through the link, so a first save that broke the link would show in the
        // synced file: it would lack the move.
        ASSERT_TRUE(t->store->moveUserPreset(1, 0)) << t->store->getLastError();

        EXPECT_EQ(describePath(path), "link to " + linkText.string());
        const json document = readJson(juce::File(synced.string()));
        ASSERT_EQ(document["OV3X"]["sections"][0]["presets"].size(), 2u);
        EXPECT_EQ(document["OV3X"]["sections"][0]["presets"][0]["name"], "New");
        EXPECT_EQ(fs::status(synced).permissions(), mode);
        // Nothing left behind: the lock stays beside the path every instance locks, the new file was made
        // beside the one it replaced.
        auto expectedOwn = ownFolder;
        // The lock file is the only entry that saving may add to the link's folder.
        expectedOwn.push_back(".QrvUserPresets.json.lock");
        std::sort(expectedOwn.begin(), expectedOwn.end());
        EXPECT_EQ(folderListing(path.parent_path()), expectedOwn);
        // Neither a temporary file nor a second lock file may stay in the folder that is being
        // synced.
        EXPECT_EQ(folderListing(synced.parent_path()), std::vector<std::string> { "presets.json" });
    }
}

// Each mode is tried with a load and a save. A read-only file must load without complaint and
// refuse only the write, and the mode has to be the same afterwards whether or not the save went
// through. Ownership is checked last because only an administrator can set it up.
TEST_F(UserFileHazards, SavingKeepsTheFilesModeAndOwnerAndRefusesAReadOnlyFile)
{
    struct ModeCase
    {
        fs::perms mode;
        // Whether the save is expected to succeed.
        bool written;
    };
    const std::vector<ModeCase> cases = {
        { fs::perms::owner_read | fs::perms::owner_write, true },
        { fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true },
        { fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_all | fs::perms::others_read, true },
        // Made read-only by its owner: so it stays, even for an administrator, and the user is told.
        { fs::perms::owner_read, false },
        { fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        writeFile(locations.userFile(), userText({ presetJson("A", "a") }));
        fs::permissions(userPath(), c.mode);
        // Read back from disk after the mode is set; all the modes listed let the owner read.
        const auto before = readFile(locations.userFile());

        auto t = openStore();
        EXPECT_TRUE(t->store->getLoadError().isEmpty());
        EXPECT_EQ(t->store->saveNewPreset("New", "", "", defaultValues()).isNotEmpty(), c.written);
        EXPECT_EQ(t->store->getLastError(), juce::String(c.written ? "" : PresetFiles::errorReadOnlyFile));
        EXPECT_EQ(fs::status(userPath()).permissions(), c.mode);
        if (! c.written)
        {
            EXPECT_EQ(readFile(locations.userFile()), before);
        }
        // The next round writes the same file again without clearing the folder, which a mode left
        // read-only would prevent.
        fs::permissions(userPath(), fs::perms::owner_all);
    }

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the file to another owner takes an administrator";
    // The same id that asAnotherUser switches to. The loop has just made the file writable again,
    // so only the owner differs from a normal save.
    ASSERT_EQ(::chown(userPath().c_str(), 65534, 65534), 0);
    auto t = openStore();
    ASSERT_TRUE(t->store->saveNewPreset("Again", "", "", defaultValues()).isNotEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(userPath().c_str(), &info), 0);
    // A replacement file would belong to the administrator who created it, so the old owner and
    // group have to be carried over to it.
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// Runs the work in a child process, as the unprivileged user when this process is an administrator, and
// returns what the work returned.
std::string asAnotherUser(const std::function<std::string()>& work)
{
    // The only way back from the child: fork gives it a copy of the memory, so whatever the work
    // changes in captured variables is lost to the parent. Files on disk are shared.
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    // Test assertions that fail inside the child do not fail the parent's test. The work therefore
    // returns a text, which the parent compares.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        bool dropped = true;
        // The order matters: once setuid has given up the administrator's rights, the groups can
        // no longer be changed. The short circuit stops at the first failure, and the work then
        // does not run at all.
        if (::geteuid() == 0)
            dropped = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        const std::string result = dropped ? work() : "could not drop privileges";
        // A short write counts as failure. The child leaves with _exit so that it runs neither
        // destructors nor exit handlers on its copy of the fixture and the test framework.
        const bool sent = ::write(channel[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[512];
    // The loop ends when read returns 0, which happens only after every writing end is closed;
    // that is why the parent closed its own copy first. Reading before waitpid also keeps a child
    // with a long result from blocking on a full pipe.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof(buffer))) > 0;)
        result.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

// Runs the work in a child process that may not write the folder: as the unprivileged user when this process
// is an administrator (for whom no mode is read-only), else with the folder's write permission taken away.
// Returns what the work returned.
std::string withoutWriteAccessTo(const fs::path& folder, const std::function<std::string()>& work)
{
    // Decides which of the two means is used. Taking the write bits away would not stop an
    // administrator, while a change of user alone does nothing for an ordinary process, which
    // stays the same user.
    const bool administrator = ::geteuid() == 0;
    const auto mode = fs::status(folder).permissions();
    if (! administrator)
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    const std::string result = asAnotherUser(work);
    // Put back in either case, since the caller goes on to write into this folder or clear it.
    fs::permissions(folder, mode);
    return result;
}

// The file itself is writable here and only its folder is not, which is enough to stop a save that
// needs a lock file and a replacement file beside it.
TEST_F(UserFileHazards, AReadOnlyFolderIsNamedAsSuch)
{
    writeFile(locations.userFile(), userText({ presetJson("A", "a") }));
    const auto before = readFile(locations.userFile());
    // The number of presets travels in the same text as the error, because the child's store
    // cannot be inspected from here.
    const auto result = withoutWriteAccessTo(userPath().parent_path(), [this] {
        auto t = openStore();
        t->store->saveNewPreset("New", "", "", defaultValues());
        return std::to_string(t->store->presets.size()) + " presets; " + t->store->getLastError().toStdString();
    });
    // One user preset and two factory ones: loading has to work without write access.
    EXPECT_EQ(result, "3 presets; " + std::string(PresetFiles::errorReadOnlyLocation));
    EXPECT_EQ(readFile(locations.userFile()), before);
}

// A file with only the older key is loaded while something prevents writing. The presets must be
// listed as if converted, without a load error and with the file untouched. After the obstacle is
// gone, one write has to leave both the old and the new entry in the file.
TEST_F(UserFileHazards, TheOlderEntryShowsWhenItsConversionCannotBeWrittenAndIsConvertedByTheNextWrite)
{
    const json legacy = entryJson({ { "Mine", { presetJson("Old", "u-1", { { 1, 4 } }) } } });
    const std::string text = json { { "0417", legacy } }.dump();
    // What the store lists, and what it said, while the conversion cannot be written.
    const auto listing = [](StoreUnderTest& t) {
        std::string names;
        for (const auto& p : t.store->presets)
            names += p.name.toStdString() + (p.isUser == 1 ? "(user) " : " ");
        return names + "/" + t.store->getLoadError().toStdString();
    };
    // Each name is followed by a space, and nothing follows the slash because the load error is
    // expected to be empty.
    const std::string expected = "Old(user) F1 F2 /";

    struct Obstacle
    {
        std::string label;
        // Sets up the obstacle, loads, and removes the obstacle again before returning, so the
        // checks after it can write the file.
        std::function<std::string()> load;
    };
    const std::vector<Obstacle> obstacles = {
        { "a read-only file",
          [&] {
              // The mode alone has to be enough, also for an administrator, whom the system would
              // let write.
              fs::permissions(userPath(), fs::perms::owner_read);
              auto t = openStore();
              const auto result = listing(*t);
              fs::permissions(userPath(), fs::perms::owner_read | fs::perms::owner_write);
              return result;
          } },
        { "a read-only folder",
          [&] {
              return withoutWriteAccessTo(userPath().parent_path(), [&] {
                  auto t = openStore();
                  return listing(*t);
              });
          } },
        { "a lock held elsewhere",
          [&] {
              // Held until the lambda returns, so the whole load runs against a taken lock and the
              // store opened afterwards finds it free.
              orv::fileio::ExclusiveFileLock other(
                  locations.userFile().getSiblingFile(".QrvUserPresets.json.lock").getFullPathName().toStdString());
              auto t = openStore();
              return listing(*t);
          } },
    };
    for (const auto& obstacle : obstacles)
    {
        SCOPED_TRACE(obstacle.label);
        // Made anew, readable by everyone.
        fs::remove(userPath());
        // Written anew for every obstacle, because the previous round ended with a converted file.
        writeFile(locations.userFile(), text);
        EXPECT_EQ(obstacle.load(), expected);
        EXPECT_EQ(readFile(locations.userFile()), text);

        // Once a write goes through, it carries the conversion with it.
        auto t = openStore();
        // Index 2 is "F2", behind "Old" and "F1". Choosing a factory preset leaves the user
        // presets as they were, so the sections can be compared with the older entry below.
        ASSERT_TRUE(t->store->setFavorite(2)) << t->store->getLastError();
        const json document = readJson(locations.userFile());
        // The older entry stays in the file unchanged; conversion adds the new entry and does not
        // move the old one.
        EXPECT_EQ(document["0417"], legacy);
        EXPECT_EQ(document["OV3X"]["sections"], legacy["sections"]);
        EXPECT_EQ(t->store->presets.front().name, "Old");
    }
}

// Two stores load the same file, the other one writes, then this one writes from a list that is
// now out of date. The write must be refused, name the preset in the way and refresh the list; a
// second, deliberate replacement then goes through.
TEST_F(UserFileHazards, APresetAnotherInstanceSavedUnderTheNameIsNeverReplacedUnseen)
{
    struct Race
    {
        std::string label;
        std::vector<json> userPresets;
        // What the other instance does after both loaded.
        std::function<void(KDJPresetController& other)> meanwhile;
        // This instance's write, from its list as it was.
        std::function<bool(KDJPresetController& self)> write;
    };
    const std::vector<Race> races = {
        { "save a name nobody had", {},
          [](KDJPresetController& other) { other.saveNewPreset("Pad", "theirs", "", defaultValues()); },
          [](KDJPresetController& self) { return self.saveNewPreset("Pad", "mine", "", defaultValues()).isNotEmpty(); } },
        { "save under a factory preset's name", {},
          [](KDJPresetController& other) { other.saveNewPreset("F1", "theirs", "", defaultValues()); },
          [](KDJPresetController& self) { return self.saveNewPreset("F1", "mine", "", defaultValues()).isNotEmpty(); } },
        { "update a preset deleted and saved anew", { presetJson("Pad", "u-pad") },
          [](KDJPresetController& other) {
              // Saving under the old name after the delete gives the preset a new uuid. The update
              // below still asks for "u-pad", which is gone, while the name belongs to somebody
              // else's preset.
              other.deleteUserPreset(0);
              other.saveNewPreset("Pad", "theirs", "", defaultValues());
          },
          [](KDJPresetController& self) { return self.updateUserPreset("u-pad", "", defaultValues()); } },
    };

    for (const auto& race : races)
    {
        SCOPED_TRACE(race.label);
        writeFile(locations.userFile(), userText(race.userPresets));
        // Both are opened before anything changes, otherwise this store would already know about
        // the other's preset.
        auto self = openStore();
        auto other = openStore();
        race.meanwhile(*other->store);
        // User presets come first, and the other instance's new preset is the only one, so it is
        // at the front.
        const auto theirs = other->store->presets.front();
        ASSERT_EQ(theirs.note, "theirs");
        const auto before = readFile(locations.userFile());

        EXPECT_FALSE(race.write(*self->store));
        EXPECT_EQ(self->store->getLastError(), juce::String(PresetFiles::errorNameTaken));
        ASSERT_TRUE(self->store->getNameTakenBy().isValid());
        EXPECT_EQ(self->store->getNameTakenBy().value.uuid(), theirs.uuid);
        // Compared byte by byte, so even a rewrite with equal content but other formatting would
        // be noticed.
        EXPECT_EQ(readFile(locations.userFile()), before);
        // Listed now, so the user can be asked about it; once asked, it is replaced in place.
        EXPECT_TRUE(self->store->indexOfUuid(theirs.uuid).isValid());
        // Uses the other preset's uuid, which this store knows only because the refused write
        // refreshed its list.
        ASSERT_TRUE(self->store->replaceUserPreset(theirs.uuid, theirs.name, "mine", "", defaultValues()));
        EXPECT_FALSE(self->store->getNameTakenBy().isValid());
        const json presets = readJson(locations.userFile())["OV3X"]["sections"][0]["presets"];
        // One preset, not two: the replacement took the place of theirs and kept its uuid, as the
        // checks below confirm.
        ASSERT_EQ(presets.size(), 1u);
        EXPECT_EQ(presets[0]["note"], "mine");
        EXPECT_EQ(presets[0]["uuid"], theirs.uuid.toStdString());
    }
}

// Every uuid of the user file, in file order.
std::vector<std::string> fileUuids(const json& document)
{
    std::vector<std::string> uuids;
    for (const auto& section : document["OV3X"]["sections"])
        for (const auto& preset : section["presets"])
            uuids.push_back(preset.value("uuid", ""));
    return uuids;
}

// Takes a copy because it sorts. After sorting, equal uuids are neighbours, so one pass finds
// them. Two presets without a uuid count as equal, and an empty list counts as distinct.
bool allDistinct(std::vector<std::string> uuids)
{
    std::sort(uuids.begin(), uuids.end());
    return std::adjacent_find(uuids.begin(), uuids.end()) == uuids.end();
}

// Covers what can happen to a listed preset between load and write: renamed, replaced under its
// name, changed or deleted. After the refusal the same request is answered from the refreshed
// list, and the file is then emptied one preset at a time to prove that no two share a uuid.
TEST_F(UserFileHazards, AStaleListNeverGivesTwoPresetsOneIdentity)
{
    // Both instances list "PadX"; the other changes it; this one then answers a question put from its old list.
    struct Stale
    {
        std::string label;
        std::function<void(KDJPresetController& other)> meanwhile;
        std::function<bool(KDJPresetController& self)> write;
        const char* error;
        // The question now stands for the preset the other instance lists under this name; "" for none.
        std::string askedAbout;
    };
    // The request as the old list would put it: the uuid and the name still belong together there,
    // though perhaps no longer in the file.
    const auto replacePad = [](KDJPresetController& self) {
        return self.replaceUserPreset("u-pad", "PadX", "mine", "", defaultValues());
    };
    // An ASSERT inside a lambda leaves only the lambda, so a failed rename would not end the test
    // here but fail it and go on.
    const auto renamePad = [](KDJPresetController& other) { ASSERT_TRUE(other.editUserPreset("u-pad", "KeysX", "")); };
    const std::vector<Stale> cases = {
        { "renamed, then replaced from the old list", renamePad, replacePad, PresetFiles::errorPresetChanged, "" },
        { "renamed, then updated from the old list", renamePad,
          [](KDJPresetController& self) { return self.updateUserPreset("u-pad", "", defaultValues()); },
          PresetFiles::errorPresetChanged, "" },
        { "renamed and the name saved anew",
          [&](KDJPresetController& other) {
              // The file then holds "KeysX" with the uuid "u-pad" and a different preset called
              // "PadX". Replacing by uuid alone would give two presets the same name or overwrite
              // the wrong one.
              renamePad(other);
              other.saveNewPreset("PadX", "theirs", "", defaultValues());
          },
          replacePad, PresetFiles::errorNameTaken, "PadX" },
        { "given other values",
          [](KDJPresetController& other) {
              auto values = defaultValues();
              // The file starts with 2 for this value. Uuid and name stay the same, so only a
              // comparison of the contents can tell that the preset is not the one this store
              // listed.
              values[1] = 7.0f;
              ASSERT_TRUE(other.updateUserPreset("u-pad", "theirs", values));
          },
          replacePad, PresetFiles::errorPresetChanged, "PadX" },
        { "deleted", [](KDJPresetController& other) { ASSERT_TRUE(other.deleteUserPreset(0)); }, replacePad,
          PresetFiles::errorPresetChanged, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        writeFile(locations.userFile(), userText({ presetJson("PadX", "u-pad", { { 1, 2 } }), presetJson("Other", "u-other") }));
        auto self = openStore();
        auto other = openStore();
        c.meanwhile(*other->store);
        const auto before = readFile(locations.userFile());

        EXPECT_FALSE(c.write(*self->store));
        EXPECT_EQ(self->store->getLastError(), juce::String(c.error));
        EXPECT_EQ(readFile(locations.userFile()), before);
        // A copy, because the writes further down change what the store reports.
        const auto asked = self->store->getNameTakenBy();
        if (c.askedAbout.empty())
        {
            EXPECT_FALSE(asked.isValid());
        }
        else
        {
            const auto& theirs = other->store->presets;
            const auto named = std::find_if(theirs.begin(), theirs.end(),
                                            [&](const auto& p) { return p.name == juce::String(c.askedAbout); });
            ASSERT_NE(named, theirs.end());
            // In the case of changed values this is "u-pad" itself; in the case of the name saved
            // anew it is the newcomer's uuid.
            EXPECT_EQ(asked.value.uuid(), named->uuid);
        }
        // The list now shows the file as it is; asked again, the answer acts on what is there now.
        EXPECT_EQ(self->store->presets.size(), other->store->presets.size());
        // Passes on the whole answer that the store gave, not just a uuid, so the replacement
        // refers to the preset as it was when the question arose. Without such a preset the name
        // is free and a plain save has to work.
        if (asked.isValid())
            EXPECT_TRUE(self->store->replaceUserPreset(asked.value, "PadX", "mine", "", defaultValues()));
        else
            EXPECT_TRUE(self->store->saveNewPreset("PadX", "mine", "", defaultValues()).isNotEmpty());

        json document = readJson(locations.userFile());
        EXPECT_TRUE(allDistinct(fileUuids(document))) << document.dump();
        // Each delete takes exactly one preset.
        while (! self->store->presets.empty() && self->store->presets.front().isUser == 1)
        {
            // Counted from the file before each delete. In the case of the name saved anew it goes
            // 3, 2, 1, 0; two presets with one uuid would make it drop by two at once. The ASSERT
            // on the delete also keeps a refused one from looping forever.
            const auto count = fileUuids(readJson(locations.userFile())).size();
            ASSERT_TRUE(self->store->deleteUserPreset(0)) << self->store->getLastError();
            EXPECT_EQ(fileUuids(readJson(locations.userFile())).size(), count - 1);
        }
    }
}

// A uuid can be taken by something the user cannot see or may not change: a preset for another
// channel layout, or a factory preset. Each write that names such a uuid has to fail and leave the
// file as it was.
TEST_F(UserFileHazards, NoWriteTakesTheIdentityOfAFactoryOrUnlistedPreset)
{
    // Meant for mono buses: in the file, but not listed here.
    json mono = presetJson("Mono", "u-mono");
    mono["channels"] = json::array({ json::array({ 1, 1 }) });
    writeFile(locations.userFile(), userText({ mono }));
    auto t = openStore();
    // Makes sure the premise holds, as the refusal below means nothing if the preset is listed
    // after all.
    ASSERT_FALSE(t->store->indexOfUuid("u-mono").isValid());
    const auto withMono = readFile(locations.userFile());
    EXPECT_FALSE(t->store->writeUserPreset("Stereo", "", "", "u-mono", defaultValues()));
    EXPECT_EQ(t->store->getLastError(), juce::String(PresetFiles::errorPresetChanged));
    EXPECT_EQ(readFile(locations.userFile()), withMono);

    // Saved under a factory preset's name: a user preset beside it, with an identity of its own.
    const juce::String mine = t->store->saveNewPreset("F1", "mine", "", defaultValues());
    ASSERT_TRUE(mine.isNotEmpty()) << t->store->getLastError();
    // A shared uuid would make it impossible to tell the two presets called "F1" apart when
    // applying or deleting one.
    EXPECT_NE(mine, "f1");
    // The new preset and the two factory ones; the mono preset is in the file but still not
    // counted.
    ASSERT_EQ(t->store->presets.size(), 3u);
    EXPECT_EQ(t->store->presets[t->store->indexOfUuid("f1").get()].isUser, 0);

    // Nothing takes a factory uuid over.
    const auto before = readFile(locations.userFile());
    // One entry for each way of addressing an existing preset. The delete is given by index, so
    // the factory preset's position is looked up, as the user preset has shifted it.
    const std::vector<std::pair<std::string, std::function<bool()>>> writes = {
        { "replace", [&] { return t->store->replaceUserPreset("f1", "F1", "", "", defaultValues()); } },
        { "write", [&] { return t->store->writeUserPreset("Other", "", "", "f2", defaultValues()); } },
        { "edit", [&] { return t->store->editUserPreset("f2", "Renamed", ""); } },
        { "delete", [&] { return t->store->deleteUserPreset(t->store->indexOfUuid("f2").get()); } },
    };
    for (const auto& [label, write] : writes)
    {
        EXPECT_FALSE(write()) << label;
        EXPECT_EQ(t->store->getLastError(), juce::String(PresetFiles::errorFactoryPreset)) << label;
        EXPECT_EQ(readFile(locations.userFile()), before) << label;
    }
    // The user preset called "F1" stands earlier in the list, so a lookup by name would pick the
    // wrong one.
    EXPECT_TRUE(t->store->applyPresetByUuid("f1"));
    EXPECT_EQ(t->store->presets[t->store->current().get()].isUser, 0);
}

// Renaming has to apply the same rules as saving. The refused calls all run on one store and
// compare with the same bytes, so a call that changed something would also show in the ones after
// it.
TEST_F(UserFileHazards, NamesAreCheckedAsSaveChecksThem)
{
    writeFile(locations.userFile(), userText({ presetJson("A", "a"), presetJson("B", "b") }));
    const auto before = readFile(locations.userFile());
    auto t = openStore();
    const std::vector<std::tuple<std::string, std::function<bool()>, const char*>> refused = {
        { "rename to a user preset's name", [&] { return t->store->editUserPreset("b", "A", ""); }, PresetFiles::errorNameInUse },
        { "rename to blanks", [&] { return t->store->editUserPreset("b", "  \t", ""); }, PresetFiles::errorBlankName },
        { "save under blanks", [&] { return t->store->saveNewPreset("   ", "", "", defaultValues()).isNotEmpty(); },
          PresetFiles::errorBlankName },
        { "save under an empty name", [&] { return t->store->saveNewPreset("", "", "", defaultValues()).isNotEmpty(); },
          PresetFiles::errorBlankName },
    };
    for (const auto& [label, write, error] : refused)
    {
        EXPECT_FALSE(write()) << label;
        EXPECT_EQ(t->store->getLastError(), juce::String(error)) << label;
        EXPECT_EQ(readFile(locations.userFile()), before) << label;
    }
    // A factory preset's name, and the preset's own name in another letter case, are free.
    EXPECT_TRUE(t->store->editUserPreset("b", "F1", ""));
    // By now this preset is called "F1" and the other one is still "A". That "a" is accepted
    // beside "A" shows that names are compared with regard to letter case.
    EXPECT_TRUE(t->store->editUserPreset("b", "a", ""));
}

// The reader keeps the last of two equal keys, so writing the parsed document back would silently
// drop the first one. The store therefore shows what was kept and refuses all writes, wherever in
// the file the repeated key is.
TEST_F(UserFileHazards, AKeyWrittenTwiceIsShownButTheFileIsNeverWrittenOver)
{
    const std::string preset = R"({"name": "A", "uuid": "a", "values": {"1": 2.0}})";
    // Written as raw text because a json object cannot hold a key twice. Presets called "Lost" are
    // the ones the reader drops; in each file "A" is what remains.
    const std::vector<std::pair<std::string, std::string>> files = {
        { "the product's entry", R"({"OV3X": {"sections": [{"section": "S", "presets": [{"name": "Lost", "uuid": "lost"}]}]},
                                    "OV3X": {"sections": [{"section": "S", "presets": [)" + preset + "]}]}}" },
        { "a member of the entry", R"({"OV3X": {"favorite": "a", "favorite": "f2", "sections": [{"section": "S", "presets": [)" + preset + "]}]}}" },
        { "a member of a section", R"({"OV3X": {"sections": [{"section": "S", "presets": [{"name": "Lost", "uuid": "lost"}], "presets": [)" + preset + "]}]}}" },
        { "a member of a preset", R"({"OV3X": {"sections": [{"section": "S", "presets": [{"name": "Lost", "name": "A", "uuid": "a"}]}]}})" },
        { "a value", R"({"OV3X": {"sections": [{"section": "S", "presets": [{"name": "A", "uuid": "a", "values": {"1": 3.0, "1": 2.0}}]}]}})" },
        { "another product's entry", R"({"XYZW": {"k": 1, "k": 2}, "OV3X": {"sections": [{"section": "S", "presets": [)" + preset + "]}]}}" },
    };
    for (const auto& [label, text] : files)
    {
        SCOPED_TRACE(label);
        writeFile(locations.userFile(), text);
        auto t = openStore();
        // What the reader kept is shown, and why nothing can be written; at load nothing was tried yet.
        ASSERT_EQ(t->store->presets.size(), 3u);
        EXPECT_EQ(t->store->presets.front().name, "A");
        // The load has its own message, different from the one that a refused write gives below.
        EXPECT_EQ(t->store->getLoadError(), juce::String(PresetFiles::errorDoubledKeyAtLoad));
        // Every write has to be refused, even the move from 0 to 0, which would change nothing.
        // The favourite is set to an index other than the present one, so the call asks for a real
        // change: where "f2" at index 2 is the favourite, it asks for 1.
        const std::vector<std::pair<std::string, std::function<bool()>>> writers = {
            { "save", [&] { return t->store->saveNewPreset("New", "", "", defaultValues()).isNotEmpty(); } },
            { "update", [&] { return t->store->updateUserPreset("a", "", defaultValues()); } },
            { "edit", [&] { return t->store->editUserPreset("a", "B", ""); } },
            { "favourite", [&] { return t->store->setFavorite(t->store->favoriteIndex == 1 ? 2 : 1); } },
            { "move", [&] { return t->store->moveUserPreset(0, 0); } },
            { "delete", [&] { return t->store->deleteUserPreset(0); } },
        };
        for (const auto& [writer, write] : writers)
        {
            EXPECT_FALSE(write()) << writer;
            EXPECT_EQ(t->store->getLastError(), juce::String(PresetFiles::errorDoubledKey)) << writer;
            EXPECT_EQ(readFile(locations.userFile()), text) << writer;
        }
    }
}

// The folder and the preset file are not the problem here, only the lock file that saving has to
// open first. The error must say so instead of blaming the folder.
TEST_F(UserFileHazards, ALockFileOfAnotherUserIsNamedAsSuch)
{
    writeFile(locations.userFile(), userText({ presetJson("A", "a") }));
    const auto before = readFile(locations.userFile());
    const fs::path lock = locations.userFile().getSiblingFile(".QrvUserPresets.json.lock").getFullPathName().toStdString();
    // Created in advance by this process, so that it has an owner and a mode of its own before the
    // child tries to lock it.
    writeFile(locations.userFile().getSiblingFile(".QrvUserPresets.json.lock"), "");
    const bool administrator = ::geteuid() == 0;
    // The folder may be written by everyone; only the lock file is out of reach (another user's, or read-only).
    fs::permissions(userPath().parent_path(), fs::perms::all);
    // For an administrator the child is another user, so it is enough that others may only read.
    // Otherwise the child has the same user as the owner, and the owner's write permission has to
    // go as well.
    fs::permissions(lock, administrator ? fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read
                                        : fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const auto result = asAnotherUser([this] {
        auto t = openStore();
        t->store->saveNewPreset("New", "", "", defaultValues());
        return t->store->getLastError().toStdString();
    });
    EXPECT_EQ(result, PresetFiles::errorLockFileDenied);
    EXPECT_EQ(readFile(locations.userFile()), before);
}

// Text that is not valid UTF-8 must be refused in a name as well as in a note, before anything
// reaches the file. The second half covers a NUL that is already in the file, which has to be
// shown and must not cut the name short.
TEST_F(UserFileHazards, TextsAPresetFileCannotHoldAreRefusedAndANulShows)
{
    const auto raw = [](const std::string& bytes) {
        // The length is passed on so that the bytes arrive complete, without relying on a
        // terminator.
        return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
    };
    const std::vector<std::pair<std::string, std::string>> unstorable = {
        { "a surrogate half, as CESU-8 writes it", "Pad \xED\xA0\xBD\xED\xB8\x80" },
        { "a code point beyond Unicode", "Pad \xF4\x90\x80\x80" },
        { "an overlong encoding", "Pad \xC0\xAF" },
        { "a sequence cut short", "Pad \xE2\x82" },
        { "a lone continuation byte", "Pad \x80" },
    };
    writeFile(locations.userFile(), userText({ presetJson("A", "a") }));
    const auto before = readFile(locations.userFile());
    auto t = openStore();
    for (const auto& [label, bytes] : unstorable)
    {
        SCOPED_TRACE(label);
        EXPECT_TRUE(t->store->saveNewPreset(raw(bytes), "", "", defaultValues()).isEmpty());
        EXPECT_EQ(t->store->getLastError(), juce::String(PresetFiles::errorUnstorableText));
        // Here the name is fine and the note is not, so checking the name alone would not be
        // enough.
        EXPECT_TRUE(t->store->saveNewPreset("Fine", raw(bytes), "", defaultValues()).isEmpty());
        EXPECT_FALSE(t->store->editUserPreset("a", raw(bytes), ""));
        EXPECT_EQ(t->store->getLastError(), juce::String(PresetFiles::errorUnstorableText));
        EXPECT_EQ(readFile(locations.userFile()), before);
    }

    // A NUL in the file (another program wrote "\u0000") shows as U+FFFD rather than ending the name unseen,
    // and the preset is still the one its name and uuid find.
    writeFile(locations.userFile(), userText({ presetJson(std::string("A\0B", 3), "a") }));
    // The file was changed behind the old store's back, so a new one is opened to read it. The old
    // store is destroyed only after the new one has loaded.
    t = openStore();
    // The literal is split because a hex escape takes in every hex digit that follows, and "B" is
    // one.
    ASSERT_EQ(t->store->presets.front().name, juce::String::fromUTF8("A\xEF\xBF\xBD" "B"));
    ASSERT_TRUE(t->store->updateUserPreset("a", "url", defaultValues()));
    const json presets = readJson(locations.userFile())["OV3X"]["sections"][0]["presets"];
    ASSERT_EQ(presets.size(), 1u);
    // After the update the file holds the replacement character too, so the name shown and the
    // name stored agree from then on.
    EXPECT_EQ(presets[0]["name"], "A\xEF\xBF\xBD" "B");
    EXPECT_EQ(presets[0]["url"], "url");
}
} // namespace user_file_hazards_test
} // namespace
