/*
 * Exercises PrefStore on real folders, files, links, processes and threads. A write stays pending
 * in the store that made it until synchronise merges it into the domain's JSON file, and a read
 * puts the store's own pending values over what the file holds. The tests follow that path and
 * then look at the file itself: that values of others survive, that unreadable content is moved
 * aside, and that a file which cannot be replaced whole stays untouched. Two stores on one folder
 * play the part of two programs.
 */
#include "NestingLimit.h"
#include "PrefStore.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using orv::prefs::PrefStore;
using orv::prefs::PrefValue;

namespace
{
namespace pref_store_test
{

// Names both the values' file, com.tavrosine.json, and its lock, .com.tavrosine.lock, in the
// store's folder.
constexpr const char* domain = "com.tavrosine";

// A valid document whose one member holds objects nested depth levels deep, counting the document itself.
std::string nestedDocument(int depth)
{
    std::string text;
    // Each turn opens one object, so a depth of 2 gives {"Key":{"Key":1}}.
    for (int i = 0; i < depth; ++i)
        text += "{\"Key\":";
    text += "1";
    text.append(static_cast<std::size_t>(depth), '}');
    return text;
}

TEST(PrefStore, WritesReachOtherStoresOnlyThroughSynchroniseAndMergeWithTheirs)
{
    TestFolder folder;
    const fs::path file = folder.path() / "com.tavrosine.json";
    // Values of other products, of kinds we never write, must come through every merge untouched.
    const json foreign = { { "Other", json::array({ 1, { { "a", true } } }) }, { "Fraction", 2.5 } };
    writeText(file, foreign.dump());

    // Each store has pending values of its own; the two share nothing but the folder.
    PrefStore first(folder.path());
    PrefStore second(folder.path());

    ASSERT_TRUE(first.write(domain, "Mine", PrefValue::fromInt(1)));
    EXPECT_EQ(first.read(domain, "Mine"), PrefValue::fromInt(1));
    EXPECT_FALSE(second.read(domain, "Mine")) << "visible to others before synchronising";

    ASSERT_TRUE(second.write(domain, "Theirs", PrefValue::fromText("x")));
    ASSERT_TRUE(second.synchronise(domain));
    // first has not synchronised, so its read has to notice the changed file and still keep its
    // own pending value, as the next check shows.
    EXPECT_EQ(first.read(domain, "Theirs"), PrefValue::fromText("x")) << "another store's synchronised write";
    EXPECT_EQ(first.read(domain, "Mine"), PrefValue::fromInt(1)) << "own pending write lost by a refresh";

    // The file now holds the other store's key as well. Writing back what first had seen at the
    // start would drop it.
    ASSERT_TRUE(first.synchronise(domain));
    EXPECT_EQ(second.read(domain, "Mine"), PrefValue::fromInt(1));

    // The whole file is compared, so a key that was lost or added anywhere fails the test.
    json expected = foreign;
    expected["Mine"] = 1;
    expected["Theirs"] = "x";
    EXPECT_EQ(readJson(file), expected);
    // An array is none of the kinds a value can be made from here, so it is reported as other, not
    // as missing.
    EXPECT_EQ(first.read(domain, "Other")->kind(), PrefValue::Kind::other);
    EXPECT_EQ(first.read(domain, "Fraction"), PrefValue::fromNumber(2.5));
}

TEST(PrefStore, MalformedFileReadsAsEmptyAndIsKeptAsideBeforeTheNextWrite)
{
    const std::vector<std::string> badContents = {
        "{\"Key\": 1",       // cut short
        "{\"Key\": 1,}",     // trailing comma
        "[{\"Key\": 1}]",    // not an object
        "\"Key\"",           //
        "",                  // empty
        "{\"Key\": \"\xff\"}", // not UTF-8
        nestedDocument(orv::nesting::maximumDepth + 1),
    };

    for (const std::string& bad : badContents)
    {
        SCOPED_TRACE(bad);
        TestFolder folder;
        const fs::path file = folder.path() / "com.tavrosine.json";
        writeText(file, bad);

        PrefStore store(folder.path());
        EXPECT_FALSE(store.read(domain, "Key"));
        // With nothing pending, synchronising succeeds and leaves even a malformed file alone; it
        // is moved aside only when there is something to write.
        EXPECT_TRUE(store.synchronise(domain));
        EXPECT_EQ(readText(file), bad) << "rewritten without a write";

        ASSERT_TRUE(store.write(domain, "New", PrefValue::fromInt(1)));
        ASSERT_TRUE(store.synchronise(domain));
        EXPECT_EQ(readText(folder.path() / "com.tavrosine.json.bad"), bad);
        // Nothing is salvaged from the bad text: the new file holds the written key alone.
        EXPECT_EQ(readJson(file), json({ { "New", 1 } }));

        // A second bad file must not replace the first one kept aside.
        writeText(file, bad);
        ASSERT_TRUE(store.write(domain, "New", PrefValue::fromInt(2)));
        ASSERT_TRUE(store.synchronise(domain));
        EXPECT_EQ(readText(folder.path() / "com.tavrosine.json.bad.2"), bad);
        EXPECT_TRUE(fs::exists(folder.path() / "com.tavrosine.json.bad"));
        // The 1 stored before was lost with the overwritten file, and only the new pending value
        // is written.
        EXPECT_EQ(readJson(file), json({ { "New", 2 } }));
    }
}

// The limit itself is still accepted; one level more is among the malformed contents above.
TEST(PrefStore, NestingUpToTheLimitReadsAndIsKeptThroughWrites)
{
    TestFolder folder;
    const fs::path file = folder.path() / "com.tavrosine.json";
    const std::string deepest = nestedDocument(orv::nesting::maximumDepth);
    writeText(file, deepest);

    PrefStore store(folder.path());
    ASSERT_TRUE(store.read(domain, "Key"));
    EXPECT_EQ(store.read(domain, "Key")->kind(), PrefValue::Kind::other);
    ASSERT_TRUE(store.write(domain, "New", PrefValue::fromInt(1)));
    ASSERT_TRUE(store.synchronise(domain));
    // Built from the original text, so the deep member has to come through the merge with all its
    // levels.
    json expected = json::parse(deepest);
    expected["New"] = 1;
    EXPECT_EQ(readJson(file), expected);
    EXPECT_FALSE(fs::exists(folder.path() / "com.tavrosine.json.bad"));
}

// What stands at a domain's path, or at its lock's: a link is written through to the file it leads to, and
// whatever cannot be written whole is left byte for byte as it was, with the reason, while the value stays
// pending; once the cause is gone the pending value is written.
TEST(PrefStore, LinksAreWrittenThroughAndFilesThatCannotBeWrittenWholeAreLeftAsTheyWere)
{
    using Failure = PrefStore::SyncFailure;
    struct Case
    {
        const char* name;
        // Makes what stands at the path (file) in a folder (root) that also holds a folder "dotfiles".
        std::function<void(const fs::path& root, const fs::path& file)> prepare;
        // none means that synchronising succeeds. Any other value is both the reason expected and
        // the sign that the target has to stay unchanged.
        Failure failure;
        // The file the domain's values live in: where its links lead.
        const char* target;
        // Removes the cause of a failure; null for a case without one or one that stays.
        std::function<void(const fs::path& root, const fs::path& file)> mend;
    };
    // Returns a prepare function that makes a link. It keeps its own copy of the text, because it
    // runs long after the argument is gone; a relative text is resolved from the folder the link
    // stands in.
    const auto link = [](const std::string& to) {
        return [to](const fs::path&, const fs::path& file) { fs::create_symlink(to, file); };
    };
    const std::string foreign = "{\"Other\": [1, 2]}";
    // The folders stay writable in the read-only rows, and replacing a file by a rename asks for
    // no permission on the file itself, so the store has to look at its mode. Rows with an empty
    // last member have no cause removed and end after the checks on the untouched file.
    const Case cases[] = {
        { "a link to a file in another folder", link("dotfiles/prefs.json"), Failure::none, "dotfiles/prefs.json", {} },
        { "a link to a link to a file",
          [](const fs::path& root, const fs::path& file) {
              // The first link is absolute and the second relative, so both ways of resolving a
              // link are passed through.
              fs::create_symlink(root / "dotfiles" / "prefs.json", root / "dotfiles" / "middle.json");
              fs::create_symlink("dotfiles/middle.json", file);
          },
          Failure::none, "dotfiles/prefs.json", {} },
        { "a link to nothing", link("dotfiles/missing.json"), Failure::danglingLink, "dotfiles/missing.json",
          [&foreign](const fs::path& root, const fs::path&) { writeText(root / "dotfiles" / "missing.json", foreign); } },
        { "links in a circle",
          [](const fs::path& root, const fs::path& file) {
              // Each link leads to the other, so following them never reaches a file.
              fs::create_symlink(file, root / "dotfiles" / "loop.json");
              fs::create_symlink("dotfiles/loop.json", file);
          },
          Failure::linkLoop, "com.tavrosine.json", {} },
        { "a read-only file",
          [&foreign](const fs::path&, const fs::path& file) {
              // The content has to be there before the permission to write is taken away.
              writeText(file, foreign);
              fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
          },
          Failure::readOnlyFile, "com.tavrosine.json",
          [](const fs::path&, const fs::path& file) {
              fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
          } },
        { "a link to a read-only file",
          [&foreign](const fs::path& root, const fs::path& file) {
              writeText(root / "dotfiles" / "prefs.json", foreign);
              fs::permissions(root / "dotfiles" / "prefs.json", fs::perms::owner_read);
              fs::create_symlink("dotfiles/prefs.json", file);
          },
          Failure::readOnlyFile, "dotfiles/prefs.json", {} },
        { "a key twice", [](const fs::path&, const fs::path& file) { writeText(file, "{\"Key\": 1, \"Key\": 2}"); },
          Failure::doubledKey, "com.tavrosine.json",
          [](const fs::path&, const fs::path& file) { writeText(file, "{\"Key\": 2}"); } },
        { "a key twice in a nested object",
          [](const fs::path&, const fs::path& file) {
              // The outer Key appears once and the doubled one lies two objects down, so checking
              // the top level alone would miss it.
              writeText(file, "{\"Key\": 2, \"Other\": {\"a\": {}, \"b\": {\"Key\": 1, \"Key\": 2}}}");
          },
          Failure::doubledKey, "com.tavrosine.json", {} },
        { "a lock file that is a link",
          [&foreign](const fs::path& root, const fs::path& file) {
              writeText(file, foreign);
              writeText(root / "dotfiles" / "lock", "mine");
              fs::create_symlink("dotfiles/lock", root / ".com.tavrosine.lock");
          },
          Failure::lockFileUnusable, "com.tavrosine.json", {} },
    };

    // Links in a circle make the throwing forms of these throw.
    const auto modeOf = [](const fs::path& path) {
        std::error_code error;
        const auto status = fs::status(path, error);
        return error ? fs::perms::none : status.permissions();
    };
    // Gives an empty path for anything that is not a link, so comparing before and after also
    // shows that a plain file did not become one.
    const auto linkAt = [](const fs::path& path) {
        std::error_code error;
        const auto to = fs::read_symlink(path, error);
        return error ? fs::path() : to;
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const fs::path root = folder.path();
        const fs::path file = root / "com.tavrosine.json";
        const fs::path target = root / c.target;
        fs::create_directories(root / "dotfiles");
        // Rows that fail make their own target or leave it out on purpose.
        if (c.failure == Failure::none)
            writeText(target, foreign);
        c.prepare(root, file);
        // These three are taken after prepare and before the stores exist, so they show exactly
        // what the store was given.
        const auto linkBefore = linkAt(file);
        const std::string before = readText(target);
        const auto modeBefore = modeOf(target);

        PrefStore first(root);
        PrefStore second(root);
        ASSERT_TRUE(first.write(domain, "First", PrefValue::fromInt(1)));
        ASSERT_TRUE(second.write(domain, "Second", PrefValue::fromText("two")));
        // Starts at a reason no row expects, so the check also fails if synchronise leaves the
        // variable alone. On success it has to be set to none.
        auto why = Failure::writeFailed;
        EXPECT_EQ(first.synchronise(domain, &why), c.failure == Failure::none);
        EXPECT_EQ(why, c.failure);
        EXPECT_EQ(second.synchronise(domain), c.failure == Failure::none);

        // The link stays a link to where it led; nothing beside it or beside its target is left or replaced.
        EXPECT_EQ(linkAt(file), linkBefore);
        // Looks for leftover temporary files beside the link and beside its target.
        EXPECT_FALSE(fs::exists(root / ".com.tavrosine.json.tmp"));
        EXPECT_FALSE(fs::exists(root / "dotfiles" / ".prefs.json.tmp"));
        // These files are not malformed, so they may not be moved aside like unreadable ones.
        EXPECT_FALSE(fs::exists(root / "com.tavrosine.json.bad"));
        if (fs::exists(root / "dotfiles" / "lock"))
        {
            // A lock link that was followed and written through would have changed this text.
            EXPECT_EQ(readText(root / "dotfiles" / "lock"), "mine");
        }

        if (c.failure == Failure::none)
        {
            // Both stores' values and the foreign key are in the file the links lead to, and its
            // permissions are those it had before.
            EXPECT_EQ(readJson(target), json({ { "Other", { 1, 2 } }, { "First", 1 }, { "Second", "two" } }));
            EXPECT_EQ(modeOf(target), modeBefore);
        }
        else
        {
            EXPECT_EQ(readText(target), before) << "the file was changed";
            EXPECT_EQ(modeOf(target), modeBefore);
            EXPECT_EQ(first.read(domain, "First"), PrefValue::fromInt(1)) << "the value no longer holds";
        }
        if (c.failure == Failure::doubledKey)
        {
            // When a key stands twice the JSON library keeps the last, so {"Key": 1, "Key": 2}
            // reads as 2. Reading is allowed although writing is refused.
            EXPECT_EQ(first.read(domain, "Key"), PrefValue::fromInt(2)) << "not read as the library reads it";
        }

        if (c.mend)
        {
            c.mend(root, file);
            // No new write is made here, so First can reach the file only from what the failed
            // attempt left pending.
            ASSERT_TRUE(first.synchronise(domain)) << "pending value not written once the cause was gone";
            EXPECT_EQ(readJson(target).value_or(json()).value("First", 0), 1);
            EXPECT_EQ(linkAt(file), linkBefore);
        }
    }
}

// Opening a FIFO for reading waits for a writer; the store must treat it as a file it cannot read. The read
// runs on its own thread so that a regression fails the test instead of hanging it.
TEST(PrefStore, AFifoAtTheFilePathReadsAsEmptyAtOnceAndIsKeptAside)
{
    TestFolder folder;
    const fs::path file = folder.path() / "com.tavrosine.json";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

    PrefStore store(folder.path());
    // The async policy forces a thread of its own. With the default policy the call could be put
    // off until get(), and wait_for would not report it ready.
    auto reading = std::async(std::launch::async, [&store] { return store.read(domain, "Key"); });
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        // Wake the blocked open (and the read after it) so the test can end.
        const int unblock = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
        ::close(unblock);
        reading.wait();
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_FALSE(reading.get());

    ASSERT_TRUE(store.write(domain, "New", PrefValue::fromInt(1)));
    ASSERT_TRUE(store.synchronise(domain));
    struct stat aside {};
    // lstat reads the entry's type without opening it, so this check cannot wait for a writer. It
    // shows that the FIFO itself was moved, not its content copied.
    ASSERT_EQ(::lstat((folder.path() / "com.tavrosine.json.bad").c_str(), &aside), 0);
    EXPECT_TRUE(S_ISFIFO(aside.st_mode));
    EXPECT_EQ(readJson(file), json({ { "New", 1 } }));
}

TEST(PrefStore, UnreadableDomainPathIsKeptAsideToo)
{
    TestFolder folder;
    const fs::path file = folder.path() / "com.tavrosine.json";
    // Makes the domain's path a folder with a file in it, so there is something to move aside that
    // cannot be read as a file.
    writeText(file / "inside", "kept");

    PrefStore store(folder.path());
    EXPECT_FALSE(store.read(domain, "inside"));
    ASSERT_TRUE(store.write(domain, "New", PrefValue::fromInt(1)));
    ASSERT_TRUE(store.synchronise(domain));
    // The folder was moved as a whole, with what it held.
    EXPECT_EQ(readText(folder.path() / "com.tavrosine.json.bad" / "inside"), "kept");
    EXPECT_EQ(readJson(file), json({ { "New", 1 } }));
}

TEST(PrefStore, RefusesNamesThatLeaveTheFolder)
{
    TestFolder folder;
    // One level below the test's folder and not created yet, so that a name like ../escape would
    // leave a trace in a place the test can see.
    const fs::path root = folder.path() / "store";
    PrefStore store(root);

    // Besides separators and parent steps, a leading dot, a backslash and two dots inside a name
    // are refused too. All three calls have to refuse, not just the one that writes.
    for (const char* badDomain : { "", ".", "..", "../escape", "a/b", "/abs", ".hidden", "x..y", "a\\b" })
    {
        SCOPED_TRACE(badDomain);
        EXPECT_FALSE(store.write(badDomain, "Key", PrefValue::fromInt(1)));
        EXPECT_FALSE(store.synchronise(badDomain));
        EXPECT_FALSE(store.read(badDomain, "Key"));
    }
    for (const char* badKey : { "", "a/b", "..", "../x" })
    {
        SCOPED_TRACE(badKey);
        EXPECT_FALSE(store.write(domain, badKey, PrefValue::fromInt(1)));
        EXPECT_FALSE(store.read(domain, badKey));
    }
    EXPECT_FALSE(store.write(domain, "Key", PrefValue {})) << "a value of no storable kind";

    // Refused calls do not even create the store's folder, and nothing was written beside it.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(PrefStore, DefaultFolderFollowsTheConfigurationVariables)
{
    struct Case
    {
        const char* configHome; // nullptr: unset
        const char* home;
        const char* expected;
    };
    // XDG_CONFIG_HOME counts only when it holds an absolute path; unset, empty or relative, it
    // gives way to .config under HOME.
    const Case cases[] = {
        { "/x/cfg", "/h", "/x/cfg/Tavrosine" },
        { nullptr, "/h", "/h/.config/Tavrosine" },
        { "", "/h", "/h/.config/Tavrosine" },
        { "relative/cfg", "/h", "/h/.config/Tavrosine" },
    };

    // Copied into strings because the pointer getenv returns may no longer be valid after a
    // setenv.
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.configHome ? c.configHome : "(unset)");
        if (c.configHome)
            ::setenv("XDG_CONFIG_HOME", c.configHome, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", c.home, 1);
        // The variables differ from row to row within one process, so the folder has to be worked
        // out anew at each call.
        EXPECT_EQ(PrefStore::defaultFolder(), fs::path(c.expected));
    }
    ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

// Each child writes its own key many times, synchronising after every write, while the other does the same.
TEST(PrefStore, TwoProcessesWritingDifferentKeysKeepBothLastValues)
{
    TestFolder folder;
    constexpr int writes = 100;

    // Forks a child that makes its own store, so the parent hands over no pending values or open
    // lock. The outcome comes back as the exit status, because test failures recorded in the child
    // would not reach the parent.
    auto startWriter = [&](const char* key) {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            int failures = 0;
            {
                // The inner block destroys the store before _exit, which runs no destructors.
                // Leaving by _exit also keeps the child from running the parent's cleanup, such as
                // that of folder.
                PrefStore store(folder.path());
                for (int i = 1; i <= writes; ++i)
                    if (! store.write(domain, key, PrefValue::fromInt(i)) || ! store.synchronise(domain))
                        ++failures;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        return pid;
    };

    const pid_t first = startWriter("First");
    const pid_t second = startWriter("Second");
    // Checked only after both forks; a failed fork gives -1.
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);

    for (const pid_t pid : { first, second })
    {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }

    // Both counters have to stand at 100. If reading, merging and replacing the file were not one
    // exclusive step, a writer could put back an older value of the other's key.
    EXPECT_EQ(readJson(folder.path() / "com.tavrosine.json"), json({ { "First", writes }, { "Second", writes } }));
}

// Threads of one process, on one store and on a second store of the same folder, exclude each other as
// processes do.
TEST(PrefStore, ThreadsWritingDifferentKeysKeepAllLastValues)
{
    TestFolder folder;
    PrefStore shared(folder.path());
    PrefStore separate(folder.path());
    constexpr int writes = 100;
    // Atomic because three threads may count failures at once.
    std::atomic<int> failures { 0 };

    auto writer = [&](PrefStore& store, const char* key) {
        for (int i = 1; i <= writes; ++i)
            if (! store.write(domain, key, PrefValue::fromInt(i)) || ! store.synchronise(domain))
                ++failures;
    };
    {
        // std::ref is needed because a thread copies its arguments. The threads join when the
        // block ends, so the checks after it see finished work.
        std::jthread a(writer, std::ref(shared), "A");
        std::jthread b(writer, std::ref(shared), "B");
        std::jthread c(writer, std::ref(separate), "C");
    }

    EXPECT_EQ(failures.load(), 0);
    // A and B share one store's pending values while C reaches the file from another store, so
    // this covers exclusion within a store and between two.
    EXPECT_EQ(readJson(folder.path() / "com.tavrosine.json"), json({ { "A", writes }, { "B", writes }, { "C", writes } }));
}
} // namespace pref_store_test
} // namespace
