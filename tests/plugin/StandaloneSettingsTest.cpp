// The Standalone program's settings file as two programs on one home share it, and as a user may have laid it out.

#include "StandaloneSettings.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using orv::plugin::StandaloneSettings;

namespace
{
namespace standalone_settings_test
{
using Values = std::map<std::string, std::string>;

// The file as the framework's reader finds it; nothing when it is not the framework's XML.
std::optional<Values> valuesIn(const fs::path& file)
{
    const auto root = juce::parseXMLIfTagMatches(juce::String(readText(file)), "PROPERTIES");
    if (root == nullptr)
        return std::nullopt;
    Values values;
    for (auto* value : root->getChildWithTagNameIterator("VALUE"))
    {
        const auto* inner = value->getFirstChildElement();
        values[value->getStringAttribute("name").toStdString()] =
            (inner != nullptr ? inner->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : value->getStringAttribute("val"))
                .toStdString();
    }
    return values;
}

// The file's text as the framework's writer makes it.
std::string settingsText(const Values& values)
{
    juce::XmlElement root("PROPERTIES");
    for (const auto& [key, value] : values)
    {
        auto* element = root.createNewChildElement("VALUE");
        element->setAttribute("name", juce::String(key));
        if (auto inner = juce::parseXML(juce::String(value)))
            element->addChildElement(inner.release());
        else
            element->setAttribute("val", juce::String(value));
    }
    return root.toString().toStdString();
}

// States are texts here; "bad" is one the processor would not restore.
bool acceptState(std::string_view state)
{
    return state != "bad";
}

const Values saved = {
    {"audioSetup", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:0"/>)"},
    {"shouldMuteInput", "1"},
    {"windowX", "10"},
    {"windowY", "20"},
    {"filterState", "12.state-saved"},
};

// A program started on the file: it restores what it holds, then writes what it would write back unchanged, as
// the program does at its start.
std::unique_ptr<StandaloneSettings> start(const fs::path& file, const Values& own)
{
    auto program = std::make_unique<StandaloneSettings>(file, acceptState);
    for (const auto& [key, value] : own)
        program->setValue(juce::String(key), juce::String(value));
    program->takeAsUnchanged();
    return program;
}

struct Change
{
    const char* key;
    const char* value; // null: removed (the state, by "Reset to default state")
};

void apply(StandaloneSettings& program, const std::vector<Change>& changes)
{
    for (const auto& change : changes)
    {
        if (change.value != nullptr)
            program.setValue(change.key, change.value);
        else
            program.removeValue(change.key);
    }
}

// Programs A and B run on one file at once; each changes what it changes and quits, in either order. What A
// changed survives B's quit and the other way round; only a value both changed is the last one's.
TEST(StandaloneSettings, TwoProgramsOnOneFileKeepEachOthersChanges)
{
    struct Case
    {
        const char* name;
        std::vector<Change> a;
        std::vector<Change> b;
        bool aQuitsFirst;
        Values changedInFile; // over the saved values; an empty value: the key is gone
    };
    const Case cases[] = {
        {"A mutes its input and quits first", {{"shouldMuteInput", "0"}}, {}, true, {{"shouldMuteInput", "0"}}},
        {"A mutes its input and quits last", {{"shouldMuteInput", "0"}}, {}, false, {{"shouldMuteInput", "0"}}},
        {"A changes the state, B quits last", {{"filterState", "7.state-a"}}, {}, true, {{"filterState", "7.state-a"}}},
        {"both change the state, B quits last", {{"filterState", "7.state-a"}}, {{"filterState", "7.state-b"}}, true,
         {{"filterState", "7.state-b"}}},
        {"both change the state, A quits last", {{"filterState", "7.state-a"}}, {{"filterState", "7.state-b"}}, false,
         {{"filterState", "7.state-a"}}},
        {"A moves its window, B picks another device",
         {{"windowX", "300"}, {"windowY", "200"}},
         {{"audioSetup", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:1"/>)"}},
         true,
         {{"windowX", "300"}, {"windowY", "200"}, {"audioSetup", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:1"/>)"}}},
        {"A resets its state, B quits last", {{"filterState", nullptr}}, {}, true, {{"filterState", ""}}},
        {"A sets a value back as it was", {{"shouldMuteInput", "0"}, {"shouldMuteInput", "1"}}, {{"windowX", "5"}},
         false, {{"windowX", "5"}}},
        {"B chooses a state file", {}, {{"lastStateFile", "/home/me/a state"}}, false,
         {{"lastStateFile", "/home/me/a state"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const fs::path file = folder.path() / ".config" / "Orvalume.settings";
        writeText(file, settingsText(saved));

        auto a = start(file, saved);
        auto b = start(file, saved);
        apply(*a, c.a);
        apply(*b, c.b);
        for (auto* program : c.aQuitsFirst ? std::vector {a.get(), b.get()} : std::vector {b.get(), a.get()})
        {
            EXPECT_TRUE(program->save()) << program->failure();
            EXPECT_EQ(program->failure(), "");
        }

        Values expected = saved;
        for (const auto& [key, value] : c.changedInFile)
        {
            if (value.empty())
                expected.erase(key);
            else
                expected[key] = value;
        }
        EXPECT_EQ(valuesIn(file), expected);
        EXPECT_FALSE(fs::exists(file.string() + ".bad"));
    }
}

// A first start writes a whole file; a second program that started on no file and changed nothing then leaves
// it as the first wrote it, and a program whose own values differ from the file's without any change by its user
// (another device, its state written back in another form) writes none of them.
TEST(StandaloneSettings, ValuesAProgramDidNotChangeAreNotWritten)
{
    TestFolder folder;
    const fs::path file = folder.path() / ".config" / "Orvalume.settings";
    auto first = start(file, saved);
    Values other = saved;
    other["windowX"] = "99";
    other["filterState"] = "12.state-other";
    auto second = start(file, other);
    ASSERT_TRUE(first->save());
    EXPECT_EQ(valuesIn(file), saved);
    const std::string written = readText(file);
    ASSERT_TRUE(second->save());
    EXPECT_EQ(readText(file), written);

    auto third = start(file, other);
    third->setValue("shouldMuteInput", false);
    ASSERT_TRUE(third->save());
    Values expected = saved;
    expected["shouldMuteInput"] = "0";
    EXPECT_EQ(valuesIn(file), expected);
}

// What stands at the settings path, or at its lock's: a link is written through to the file it leads to, and what
// cannot be written is left byte for byte as it was, with the reason; a file that is not the program's settings is
// kept aside and read as empty.
TEST(StandaloneSettings, LinksAreWrittenThroughAndWhatCannotBeWrittenIsLeftAlone)
{
    struct Case
    {
        const char* name;
        // Lays out the path (file) in its folder, which also holds a folder "dotfiles".
        std::function<void(const fs::path& folder, const fs::path& file)> prepare;
        const char* failure; // null: saved
        const char* target;  // the file the settings live in, relative to the folder
        bool readable;       // the program starts with the values the file holds
        bool keptAside;
    };
    const auto link = [](const char* to) {
        return [to](const fs::path&, const fs::path& file) { fs::create_symlink(to, file); };
    };
    const auto readOnly = [](const fs::path& file) { fs::permissions(file, fs::perms::owner_read); };
    const Case cases[] = {
        {"a regular file", [](const fs::path&, const fs::path&) {}, nullptr, "Orvalume.settings", true, false},
        {"a link to a file in another folder", link("dotfiles/settings.xml"), nullptr, "dotfiles/settings.xml", true,
         false},
        {"a link to nothing",
         [](const fs::path& folder, const fs::path& file) {
             fs::remove(folder / "dotfiles" / "settings.xml");
             fs::create_symlink("dotfiles/settings.xml", file);
         },
         orv::plugin::settingsDanglingLink, "dotfiles/settings.xml", false, false},
        {"links in a circle",
         [](const fs::path& folder, const fs::path& file) {
             fs::remove(file);
             fs::create_symlink(file, folder / "dotfiles" / "loop");
             fs::create_symlink("dotfiles/loop", file);
         },
         orv::plugin::settingsLinkLoop, "Orvalume.settings", false, false},
        {"a read-only file", [&](const fs::path&, const fs::path& file) { readOnly(file); },
         orv::plugin::settingsReadOnly, "Orvalume.settings", true, false},
        {"a link to a read-only file",
         [&](const fs::path& folder, const fs::path& file) {
             readOnly(folder / "dotfiles" / "settings.xml");
             fs::create_symlink("dotfiles/settings.xml", file);
         },
         orv::plugin::settingsReadOnly, "dotfiles/settings.xml", true, false},
        {"a lock file that is a link",
         [](const fs::path& folder, const fs::path&) {
             writeText(folder / "dotfiles" / "lock", "mine");
             fs::create_symlink("dotfiles/lock", folder / ".Orvalume.settings.lock");
         },
         orv::plugin::settingsWriteFailed, "Orvalume.settings", true, false},
        {"a file cut short",
         [](const fs::path&, const fs::path& file) {
             const auto text = settingsText(saved);
             writeText(file, text.substr(0, text.size() / 2));
         },
         nullptr, "Orvalume.settings", false, true},
        {"a state the processor would not restore",
         [](const fs::path&, const fs::path& file) {
             Values values = saved;
             values["filterState"] = "bad";
             writeText(file, settingsText(values));
         },
         nullptr, "Orvalume.settings", false, true},
        {"a link to a file in the framework's binary form",
         [](const fs::path& folder, const fs::path& file) {
             writeText(folder / "dotfiles" / "settings.xml", "PROP\x01\x00\x00\x00");
             fs::create_symlink("dotfiles/settings.xml", file);
         },
         nullptr, "dotfiles/settings.xml", false, true},
    };
    const auto linkAt = [](const fs::path& path) {
        std::error_code error;
        const auto to = fs::read_symlink(path, error);
        return error ? fs::path() : to;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const fs::path file = folder.path() / "Orvalume.settings";
        const fs::path target = folder.path() / c.target;
        fs::create_directories(folder.path() / "dotfiles");
        writeText(target, settingsText(saved));
        c.prepare(folder.path(), file);
        const auto linkBefore = linkAt(file);
        const std::string before = readText(target);

        StandaloneSettings program(file, acceptState);
        EXPECT_EQ(program.getValue("windowX"), c.readable ? "10" : "");
        program.setValue("shouldMuteInput", false);
        EXPECT_EQ(program.save(), c.failure == nullptr);
        EXPECT_EQ(program.failure(), c.failure == nullptr ? "" : c.failure + file.string());

        EXPECT_EQ(linkAt(file), linkBefore);
        EXPECT_FALSE(fs::exists(folder.path() / ".Orvalume.settings.tmp"));
        EXPECT_FALSE(fs::exists(folder.path() / "dotfiles" / ".settings.xml.tmp"));
        if (fs::exists(folder.path() / "dotfiles" / "lock"))
        {
            EXPECT_EQ(readText(folder.path() / "dotfiles" / "lock"), "mine");
        }
        EXPECT_EQ(readText(target.string() + ".bad"), c.keptAside ? before : "");
        if (c.failure != nullptr)
        {
            EXPECT_EQ(readText(target), before) << "the file was changed";
            continue;
        }
        Values expected = c.keptAside ? Values {} : saved;
        expected["shouldMuteInput"] = "0";
        EXPECT_EQ(valuesIn(target), expected);
    }
}
} // namespace standalone_settings_test
} // namespace
