// The editor as hosts see it: the built VST3 and LV2 loaded through the framework's own hosting, their
// windows on a virtual display, clicked through the X server; the Standalone program; the screenshot host.

#include "EditorHost.h"
#include "KDJUserPrefs.h"
#include "PrefStore.h"
#include "RenderHost.h"
#include "ScreenshotRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace editor_e2_e_test
{
struct Bundle
{
    const char* name;
    const char* path;
};

void PrintTo(const Bundle& bundle, std::ostream* os)
{
    *os << bundle.name;
}

void writePreferences(int uiScale, int darkMode, int gpuAcceleration = 1)
{
    juce::KDJUserPrefs prefs;
    prefs.gpuAcceleration.set(static_cast<juce::KDJUserPrefs::GPUAcceleration>(gpuAcceleration));
    prefs.uiScale.set(uiScale);
    prefs.darkMode.set(static_cast<juce::KDJUserPrefs::DarkMode>(darkMode));
    prefs.alwaysOpenAdvPane.set(juce::KDJUserPrefs::AlwaysOpenAdvPane::Closed);
}

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Pumps until the host's window has the size, with a generous bound.
bool waitForSize(const juce::Component& window, int width, int height)
{
    return orv::host::pumpUntil([&] { return window.getWidth() == width && window.getHeight() == height; });
}

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Bytes the process's allocator has handed out and not had back, over every thread's arena.
std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

juce::String pluginStateAttribute(juce::AudioPluginInstance& plugin, const char* name)
{
    juce::String value;
    orv::host::editProductState(plugin, [&](juce::XmlElement& root) {
        if (const auto* state = root.getChildByName("PluginState"))
            value = state->getStringAttribute(name);
    });
    return value;
}

class EditorE2E : public ::testing::TestWithParam<Bundle>
{
protected:
    EditorE2E() { formats.addDefaultFormats(); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        return orv::host::loadPlugin(formats, juce::File(GetParam().path), 48000.0, 256);
    }

    // The window as a host shows it: on the desktop at the top-left corner of the screen.
    static std::unique_ptr<juce::AudioProcessorEditor> open(juce::AudioPluginInstance& plugin)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->setTopLeftPosition(0, 0);
            editor->addToDesktop(0);
            editor->setVisible(true);
        }
        return editor;
    }

    // Closed as hosts close a plug-in's window: hidden, then gone, once the framework's embedding has nothing
    // pending (a host that destroys its window first takes the plug-in's OpenGL window along, often under a
    // frame; the editor's own tests cover what the plug-in does then).
    static void close(std::unique_ptr<juce::AudioProcessorEditor>& editor) { orv::host::closeEditor(editor); }

    juce::AudioPluginFormatManager formats;
};

TEST_P(EditorE2E, OpensResizesRescalesOpensThePaneAndCloses)
{
    writePreferences(100, 0);
    auto plugin = load();
    ASSERT_TRUE(plugin->hasEditor());
    auto editor = open(*plugin);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitForSize(*editor, 512, 396));
    const auto first = orv::host::captureWhenSettled(*editor);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->getWidth(), 512);

    // A host that resizes the window although the plug-in offers no resizing: the window keeps working.
    editor->setSize(600, 450);
    pump(100);
    EXPECT_TRUE(orv::host::captureWindow(*editor).has_value());
    editor->setSize(512, 396);
    pump(100);

    // The host's display scale doubles the window. The framework's LV2 hosting builds the plug-in's view
    // again for a new scale: click only once the window shows a settled picture.
    editor->setScaleFactor(2.0f);
    ASSERT_TRUE(waitForSize(*editor, 1024, 792)) << editor->getWidth();
    ASSERT_TRUE(orv::host::captureWhenSettled(*editor).has_value());

    // The advanced-pane button, clicked as a person clicks it: the window widens, and narrows again.
    const auto clickPaneButton = [] { ASSERT_TRUE(orv::host::clickAt((461 + 20) * 2, (274 + 20) * 2)); };
    clickPaneButton();
    EXPECT_TRUE(waitForSize(*editor, 866 * 2, 396 * 2)) << editor->getWidth();
    EXPECT_EQ(pluginStateAttribute(*plugin, "AdvancedPaneOpen"), "1");
    ASSERT_TRUE(orv::host::captureWhenSettled(*editor).has_value());
    clickPaneButton();
    EXPECT_TRUE(waitForSize(*editor, 512 * 2, 396 * 2)) << editor->getWidth();

    close(editor);
    EXPECT_EQ(pluginStateAttribute(*plugin, "AdvancedPaneOpen"), "0");
    EXPECT_EQ(plugin->getActiveEditor(), nullptr);
}

// Opening and closing the window many times leaves nothing behind: no threads, no memory growth.
// A host that sets the window's size from outside. The LV2 view passes the size on: the editor takes the
// nearest window scale, its aspect kept, and asks the host for that size. The VST3 view tells its host that
// it cannot be resized, so the host keeps the view at its own size inside whatever it makes of the window.
TEST_P(EditorE2E, ASizeFromOutsideBecomesTheNearestWindowScale)
{
    writePreferences(100, 0);
    auto plugin = load();
    auto editor = open(*plugin);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitForSize(*editor, 512, 396));
    ASSERT_TRUE(orv::host::captureWhenSettled(*editor).has_value());

    editor->setSize(800, 650);
    if (std::string(GetParam().name) == "LV2")
    {
        EXPECT_TRUE(waitForSize(*editor, 716, 553)) << editor->getWidth() << " x " << editor->getHeight();
        editor->setSize(400, 300);
        EXPECT_TRUE(waitForSize(*editor, 409, 316)) << editor->getWidth() << " x " << editor->getHeight();
    }
    EXPECT_TRUE(orv::host::captureWhenSettled(*editor).has_value());
    close(editor);
}

TEST_P(EditorE2E, AHundredOpenAndCloseCyclesLeaveNothingBehind)
{
    writePreferences(100, 0);
    auto plugin = load();
    int threadsBefore = 0;
    [[maybe_unused]] long residentAtTen = 0;
    [[maybe_unused]] std::size_t heapAtTen = 0;
    for (int cycle = 1; cycle <= 100; ++cycle)
    {
        auto editor = open(*plugin);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(waitForSize(*editor, 512, 396));
        close(editor);
        // The first windows start threads that live as long as the process and the module (the frameworks'
        // timer threads, the rasteriser's pool), some of them late on a loaded machine: count from the tenth.
        if (cycle == 10)
        {
            threadsBefore = threadCount();
            residentAtTen = residentBytes();
            heapAtTen = heapInUse();
        }
    }
    pump(50);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back (a quarantine of 256 MB): there its leak checker, which runs
    // at the end of this program, guards the memory instead.
    // What the windows allocated and did not give back. The resident size says less: the allocator keeps
    // much of what the OpenGL contexts' threads freed (buffers of megabytes) in their arenas, which grow in
    // steps of megabytes for a while; memory taken past the allocator (mappings) shows there only.
    const auto heapGrowth = static_cast<long>(heapInUse()) - static_cast<long>(heapAtTen);
    EXPECT_LT(heapGrowth, 1L * 1024 * 1024) << "the heap grew by " << heapGrowth << " bytes from cycle 10 to 100";
    const long growth = residentBytes() - residentAtTen;
    EXPECT_LT(growth, 16L * 1024 * 1024) << "resident memory grew by " << growth << " bytes from cycle 10 to 100";
#endif
    // Threads end a little after their windows (a loaded machine runs them late): waited for, with a bound.
    // Ninety windows that each left one behind would show far above the count at the tenth.
    orv::host::pumpUntil([&] { return threadCount() <= threadsBefore; });
    EXPECT_LE(threadCount(), threadsBefore);
}

// The window keeps the sizes of its scale steps: the LV2 bundle tells hosts that a person cannot resize it
// (a VST3 host hears the same from the view, which answers that it cannot be resized).
TEST(EditorSizeE2E, TheLV2BundleTellsHostsTheWindowIsNotResizable)
{
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(ORV_LV2_BUNDLE))
    {
        if (entry.path().extension() != ".ttl")
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("ui:parent") == std::string::npos)
            continue;
        found = true;
        EXPECT_NE(text.find("lv2:optionalFeature\n\t\tui:noUserResize"), std::string::npos) << entry.path();
    }
    EXPECT_TRUE(found) << "no UI description in " << ORV_LV2_BUNDLE;
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorE2E,
                         ::testing::Values(Bundle {"VST3", ORV_VST3_BUNDLE}, Bundle {"LV2", ORV_LV2_BUNDLE}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Standalone, OpensAtTheWindowSizeAndClosesWhenAskedTo)
{
    for (const int scale : {100, 200})
    {
        writePreferences(scale, 0);
        juce::ChildProcess program;
        ASSERT_TRUE(program.start(juce::String(ORV_STANDALONE_PROGRAM), 0)) << scale;
        // A program that failed to close must not stay on the display, over the windows of later tests.
        const std::unique_ptr<juce::ChildProcess, void (*)(juce::ChildProcess*)> killer(&program, [](juce::ChildProcess* p) {
            if (p->isRunning())
                p->kill();
        });

        unsigned long window = 0;
        int x = 0, y = 0, width = 0, height = 0;
        const auto started = std::chrono::steady_clock::now();
        while (!orv::host::findTopLevelWindow("Orvalume", window, x, y, width, height)
               && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(window, 0u) << "no window at " << scale << " %";
        // The program's window frames the editor with a one-point border and a title bar above it.
        EXPECT_EQ(width, 512 * scale / 100 + 2) << scale << " %";
        EXPECT_GE(height, 396 * scale / 100) << scale << " %";
        EXPECT_LE(height, 396 * scale / 100 + 80) << scale << " %";

        ASSERT_TRUE(orv::host::sendDeleteWindow(window));
        ASSERT_TRUE(program.waitForProcessToFinish(60000)) << "still running a minute after the close at " << scale << " %";
        EXPECT_EQ(program.getExitCode(), 0u) << scale << " %";
    }
}

// Files a careless user or a hostile one leaves behind: the program still opens its window at a size it offers,
// and every file it could not read is kept aside for the user rather than read or destroyed.
TEST(Standalone, OpensPastHostileSettingsAndKeepsThemAside)
{
    namespace fs = std::filesystem;
    const fs::path prefsFolder = orv::prefs::PrefStore::shared().folder();
    const fs::path makerWide = prefsFolder / "com.tavrosine.json";
    const fs::path product = prefsFolder / "com.tavrosine.0417.json";
    const fs::path settings = fs::path(juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                           .getChildFile(".config/Orvalume.settings")
                                           .getFullPathName()
                                           .toStdString());
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    const auto repeated = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const auto fifo = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
    };

    // The settings the program wrote when it last closed, and the same with their plug-in state replaced.
    std::string written;
    const auto withState = [&written](const std::string& state) {
        const std::string key = "name=\"filterState\" val=\"";
        const auto start = written.find(key);
        EXPECT_NE(start, std::string::npos) << "no state in " << written;
        if (start == std::string::npos)
            return written;
        const auto from = start + key.size();
        return written.substr(0, from) + state + written.substr(written.find('"', from));
    };
    const auto ownState = [&written] {
        const std::string key = "name=\"filterState\" val=\"";
        const auto from = written.find(key) + key.size();
        return written.substr(from, written.find('"', from) - from);
    };

    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        fs::path keptAside; // empty when nothing is to be kept aside
        int scale;
    };
    const Case cases[] = {
        {"preferences nested a million levels deep",
         [&] { write(makerWide, repeated("{\"a\":", 1000000) + "1" + std::string(1000000, '}')); }, makerWide, 100},
        {"a FIFO at the preference path", [&] { fifo(makerWide); }, makerWide, 100},
        {"a window scale of 100000",
         [&] { write(product, R"({"AlwaysOpenAdvPane": 0, "UIScale": 100000})"); }, {}, 200},
        {"settings nested 300000 elements deep",
         [&] { write(settings, "<?xml version=\"1.0\"?>\n<PROPERTIES>" + repeated("<a>", 300000) + "</PROPERTIES>"); },
         settings, 100},
        {"a FIFO at the settings path", [&] { fifo(settings); }, settings, 100},
        // The plug-in state the program keeps in its settings, which the framework decodes before any of ours runs.
        {"its own settings and state", [&] { write(settings, written); }, {}, 100},
        {"a state naming 2 GiB", [&] { write(settings, withState("2147483647.")); }, settings, 100},
        {"a state cut short", [&] { write(settings, withState(ownState().substr(0, ownState().size() / 2))); }, settings, 100},
        {"garbage for a state", [&] { write(settings, withState("hello")); }, settings, 100},
        // The framework's reader takes a file cut short for a whole one.
        {"settings cut short", [&] { write(settings, written.substr(0, written.size() * 2 / 3)); }, settings, 100},
        {"settings in the framework's compressed form", [&] { write(settings, "CPRP" + repeated("x", 100)); }, settings, 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writePreferences(100, 0);
        fs::remove(settings);
        c.prepare();

        juce::ChildProcess program;
        ASSERT_TRUE(program.start(juce::String(ORV_STANDALONE_PROGRAM), 0));
        const std::unique_ptr<juce::ChildProcess, void (*)(juce::ChildProcess*)> killer(&program, [](juce::ChildProcess* p) {
            if (p->isRunning())
                p->kill();
        });
        unsigned long window = 0;
        int x = 0, y = 0, width = 0, height = 0;
        for (int i = 0; i < 500 && !orv::host::findTopLevelWindow("Orvalume", window, x, y, width, height); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(window, 0u) << "no window";
        EXPECT_EQ(width, 512 * c.scale / 100 + 2);
        ASSERT_TRUE(orv::host::sendDeleteWindow(window));
        ASSERT_TRUE(program.waitForProcessToFinish(10000));
        EXPECT_EQ(program.getExitCode(), 0u);

        if (!c.keptAside.empty())
        {
            struct stat aside {};
            EXPECT_EQ(::lstat((c.keptAside.string() + ".bad").c_str(), &aside), 0) << "not kept aside";
            fs::remove(c.keptAside.string() + ".bad");
        }
        else
        {
            EXPECT_FALSE(fs::exists(settings.string() + ".bad")) << "kept aside";
            std::ifstream file(settings, std::ios::binary);
            written.assign(std::istreambuf_iterator<char>(file), {});
        }
    }
    writePreferences(100, 0);
    fs::remove(settings);
}

// The Standalone's settings as the framework's reader finds them: each VALUE's name and value.
std::map<std::string, std::string> standaloneSettings(const std::filesystem::path& file)
{
    std::map<std::string, std::string> values;
    if (const auto root = juce::parseXMLIfTagMatches(juce::File(file.string()), "PROPERTIES"))
        for (auto* value : root->getChildWithTagNameIterator("VALUE"))
            values[value->getStringAttribute("name").toStdString()] = value->getStringAttribute("val").toStdString();
    return values;
}

// Two programs on one home folder, each with the whole settings file read at its start: A's input is unmuted in its
// Audio/MIDI settings, B is dragged to another place on the screen, and they quit in either order. Each writes only
// what it changed, over what the file holds when it writes: A's unmuted input and B's place both survive, and the
// plug-in state neither changed stays as it was.
TEST(Standalone, TwoProgramsOnOneHomeKeepEachOthersSettings)
{
    namespace fs = std::filesystem;
    const fs::path settings = fs::path(juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                           .getChildFile(".config/Orvalume.settings")
                                           .getFullPathName()
                                           .toStdString());
    using Program = std::unique_ptr<juce::ChildProcess, void (*)(juce::ChildProcess*)>;
    struct Window
    {
        unsigned long id = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Waits, boundedly, for a window of that title other than `other` for which `wanted` holds.
    const auto waitForWindow = [](const char* title, unsigned long other, const std::function<bool(const Window&)>& wanted) {
        Window window;
        const auto started = std::chrono::steady_clock::now();
        while (!(orv::host::findTopLevelWindow(title, window.id, window.x, window.y, window.width, window.height, other)
                 && wanted(window)))
        {
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(60))
                return Window {};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return window;
    };
    // A program that failed to close must not stay on the display, over the windows of later tests.
    const auto start = [&](unsigned long otherWindow, Window& window) {
        Program program(new juce::ChildProcess(), [](juce::ChildProcess* p) {
            if (p->isRunning())
                p->kill();
            delete p;
        });
        if (program->start(juce::String(ORV_STANDALONE_PROGRAM), 0))
            window = waitForWindow("Orvalume", otherWindow, [](const Window&) { return true; });
        return program;
    };
    const auto quit = [](Program& program, const Window& window) {
        EXPECT_TRUE(orv::host::sendDeleteWindow(window.id));
        EXPECT_TRUE(program->waitForProcessToFinish(60000)) << "still running a minute after the close";
        EXPECT_EQ(program->getExitCode(), 0u);
    };

    // The file a first start leaves.
    writePreferences(100, 0);
    fs::remove(settings);
    {
        Window window;
        auto program = start(0, window);
        ASSERT_NE(window.id, 0u) << "no window";
        quit(program, window);
    }
    const auto started = standaloneSettings(settings);
    ASSERT_EQ(started.count("filterState"), 1u) << "no plug-in state written at the first start";
    ASSERT_EQ(started.count("shouldMuteInput") ? started.at("shouldMuteInput") : "", "1");
    std::string startText;
    {
        std::ifstream file(settings, std::ios::binary);
        startText.assign(std::istreambuf_iterator<char>(file), {});
    }

    for (const bool aQuitsFirst : {true, false})
    {
        SCOPED_TRACE(aQuitsFirst ? "A quits first" : "B quits first");
        {
            std::ofstream(settings, std::ios::binary | std::ios::trunc) << startText;
        }
        Window a, b;
        auto programA = start(0, a);
        ASSERT_NE(a.id, 0u) << "no window for A";
        auto programB = start(a.id, b);
        ASSERT_NE(b.id, 0u) << "no window for B";

        // B is dragged by its title bar off A, and so uncovers A's window.
        ASSERT_TRUE(orv::host::dragFromTo(b.x + 200, b.y + 12, b.x + 500, b.y + 212));
        const Window from = b;
        b = waitForWindow("Orvalume", a.id, [&](const Window& w) { return w.x == from.x + 300 && w.y == from.y + 200; });
        ASSERT_NE(b.id, 0u) << "B was not moved";

        // The bar under A's title bar says its input is muted; its "Settings..." button, at the bar's right end,
        // opens the framework's Audio/MIDI settings, whose first row is the "Mute audio input" box (its tick at the
        // left, 35 % of the way across). Unticked, the bar goes and A's window is 30 points shorter.
        ASSERT_TRUE(orv::host::clickAt(a.x + a.width - 40, a.y + 26 + 15));
        const auto dialog = waitForWindow("Audio/MIDI Settings", 0, [](const Window&) { return true; });
        ASSERT_NE(dialog.id, 0u) << "no Audio/MIDI settings";
        ASSERT_TRUE(orv::host::clickAt(dialog.x + dialog.width * 35 / 100 + 12, dialog.y + 24));
        const Window muted = a;
        a = waitForWindow("Orvalume", b.id, [&](const Window& w) { return w.height == muted.height - 30; });
        ASSERT_NE(a.id, 0u) << "A's input was not unmuted";
        ASSERT_TRUE(orv::host::sendDeleteWindow(dialog.id));

        if (aQuitsFirst)
        {
            quit(programA, a);
            quit(programB, b);
        }
        else
        {
            quit(programB, b);
            quit(programA, a);
        }
        const auto values = standaloneSettings(settings);
        const auto value = [&values](const char* key) { return values.count(key) ? values.at(key) : "(none)"; };
        EXPECT_EQ(value("shouldMuteInput"), "0") << "A's unmuted input undone";
        EXPECT_EQ(value("windowX"), std::to_string(b.x)) << "B's place undone";
        EXPECT_EQ(value("windowY"), std::to_string(b.y)) << "B's place undone";
        EXPECT_EQ(value("filterState"), started.at("filterState"));
        EXPECT_FALSE(fs::exists(settings.string() + ".bad"));
    }
    writePreferences(100, 0);
    fs::remove(settings);
}

// The pictures people look at: the right sizes, the themes told apart in both panes, no pane when closed,
// the browser open and the failed Save form showing its message.
TEST(Screenshots, PicturesAtTheRightSizesInBothThemes)
{
    const auto folder = juce::File::createTempFile("orv-screenshots");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(orv::test::runScreenshotHost({ORV_SCREENSHOT_PROGRAM, "--out", folder.getFullPathName(), "--views",
                                              "editor-basic,editor-advanced,preset-browser,preset-save-error"},
                                             folder));

    const auto picture = [&](const char* pane, const char* theme, int scale) {
        const auto file = folder.getChildFile(juce::String("editor-") + pane + "-" + theme + "-" + juce::String(scale) + ".png");
        return juce::ImageFileFormat::loadFrom(file);
    };
    // Design points: the mix panel of the main area, and the stereo panel of the advanced pane.
    const juce::Point<int> mainArea {30, 320};
    const juce::Point<int> advancedArea {700, 232};
    for (const int scale : {100, 200})
    {
        const auto s = scale / 100;
        for (const char* theme : {"light", "dark"})
        {
            const auto basic = picture("basic", theme, scale);
            const auto advanced = picture("advanced", theme, scale);
            ASSERT_TRUE(basic.isValid() && advanced.isValid()) << theme << " " << scale;
            EXPECT_EQ(basic.getBounds(), juce::Rectangle<int>(0, 0, 512 * s, 396 * s)) << theme << " " << scale;
            EXPECT_EQ(advanced.getBounds(), juce::Rectangle<int>(0, 0, 866 * s, 396 * s)) << theme << " " << scale;
        }
        for (const char* pane : {"basic", "advanced"})
        {
            const auto light = picture(pane, "light", scale);
            const auto dark = picture(pane, "dark", scale);
            EXPECT_NE(light.getPixelAt(mainArea.x * s, mainArea.y * s), dark.getPixelAt(mainArea.x * s, mainArea.y * s))
                << pane << " " << scale;
        }
        const auto light = picture("advanced", "light", scale);
        const auto dark = picture("advanced", "dark", scale);
        EXPECT_NE(light.getPixelAt(advancedArea.x * s, advancedArea.y * s),
                  dark.getPixelAt(advancedArea.x * s, advancedArea.y * s))
            << scale;

        // The browser over the main area, and the Save form whose write failed: its veil, and the store's
        // message on the line above the buttons, wider than they are.
        for (const char* theme : {"light", "dark"})
        {
            const auto load = [&](const char* view) {
                return juce::ImageFileFormat::loadFrom(
                    folder.getChildFile(juce::String(view) + "-" + theme + "-" + juce::String(scale) + ".png"));
            };
            const auto basic = picture("basic", theme, scale);
            const auto browser = load("preset-browser");
            const auto failed = load("preset-save-error");
            ASSERT_EQ(browser.getBounds(), basic.getBounds()) << theme << " " << scale;
            ASSERT_EQ(failed.getBounds(), basic.getBounds()) << theme << " " << scale;
            EXPECT_NE(browser.getPixelAt(mainArea.x * s, mainArea.y * s), basic.getPixelAt(mainArea.x * s, mainArea.y * s))
                << theme << " " << scale;
            const auto veil = failed.getPixelAt(100 * s, 230 * s);
            EXPECT_GT(int(veil.getRed()) + int(veil.getBlue()), 2 * int(veil.getGreen()) + 60) << theme << " " << scale;
            const auto brightIn = [&](int fromX, int toX, int fromY, int toY) {
                int count = 0;
                for (int y = fromY * s; y < toY * s; ++y)
                    for (int x = fromX * s; x < toX * s; ++x)
                        if (const auto c = failed.getPixelAt(x, y); c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200)
                            ++count;
                return count;
            };
            // The message stands in two balanced lines under the fields: each line has text at both its ends.
            for (const auto& [fromY, toY] : {std::pair {224, 241}, std::pair {241, 258}})
            {
                EXPECT_GT(brightIn(186, 206, fromY, toY), 4 * s * s) << theme << " " << scale << " line at " << fromY;
                EXPECT_GT(brightIn(304, 326, fromY, toY), 4 * s * s) << theme << " " << scale << " line at " << fromY;
            }
        }
    }
    folder.deleteRecursively();
}
// The pictures of the window in other states: every control at each end of its range, the Save form being
// filled in, and what opens over or beside the window (the diagnostics menu, the notice of a page that could
// not be opened), which the screen holds around the window.
TEST(Screenshots, PicturesOfTheRangeEndsTheFormTheMenuAndTheNotice)
{
    const auto folder = juce::File::createTempFile("orv-screenshots");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(orv::test::runScreenshotHost({ORV_SCREENSHOT_PROGRAM, "--out", folder.getFullPathName(), "--views",
                                              "editor-basic,editor-advanced-minimum,editor-advanced-maximum,"
                                              "preset-save-form,diagnostics,page-not-opened,preferences-not-saved"},
                                             folder));

    for (const int scale : {100, 200})
        for (const char* theme : {"light", "dark"})
        {
            const auto load = [&](const char* view) {
                return juce::ImageFileFormat::loadFrom(
                    folder.getChildFile(juce::String(view) + "-" + theme + "-" + juce::String(scale) + ".png"));
            };
            const auto s = scale / 100;
            const auto where = std::string(theme) + " " + std::to_string(scale);
            const auto basic = load("editor-basic");
            const auto minimum = load("editor-advanced-minimum");
            const auto maximum = load("editor-advanced-maximum");
            ASSERT_TRUE(basic.isValid() && minimum.isValid() && maximum.isValid()) << where;
            EXPECT_EQ(minimum.getBounds(), juce::Rectangle<int>(0, 0, 866 * s, 396 * s)) << where;
            EXPECT_EQ(maximum.getBounds(), minimum.getBounds()) << where;
            // The mix's handle moved from one end of its track to the other.
            int moved = 0;
            for (int y = 300 * s; y < 335 * s; ++y)
                for (int x = 80 * s; x < 440 * s; ++x)
                    moved += minimum.getPixelAt(x, y) != maximum.getPixelAt(x, y);
            EXPECT_GT(moved, 2 * 30 * 30 * s * s) << where;

            const auto form = load("preset-save-form");
            ASSERT_EQ(form.getBounds(), basic.getBounds()) << where;
            const auto veil = form.getPixelAt(100 * s, 230 * s);
            EXPECT_GT(int(veil.getRed()) + int(veil.getBlue()), 2 * int(veil.getGreen()) + 60) << where;

            // The window at the top left of the picture, and something open that it does not show alone.
            for (const char* view : {"diagnostics", "page-not-opened", "preferences-not-saved"})
            {
                const auto shown = load(view);
                ASSERT_TRUE(shown.isValid()) << view << " " << where;
                EXPECT_TRUE(shown.getBounds().contains(basic.getBounds())) << view << " " << where;
                int changed = 0;
                for (int y = 0; y < shown.getHeight(); y += 4)
                    for (int x = 0; x < shown.getWidth(); x += 4)
                        changed += !basic.getBounds().contains(x, y) || shown.getPixelAt(x, y) != basic.getPixelAt(x, y);
                EXPECT_GT(changed, 100 * 60 * s * s / 16) << view << " " << where;
            }
        }
    folder.deleteRecursively();
}
} // namespace editor_e2_e_test
} // namespace
