// The editor's menus through the built VST3, with real clicks and keys from the X server: a right click opens
// the context menu, its first item puts the settings URL on the clipboard, and MIDI learn chosen from the
// banner's menu frames the window in pink. A picture of learn mode with the context menu open is written to
// the build folder (screenshots/) for people to look at.

#include "EditorHost.h"
#include "KDJUserPrefs.h"
#include "KDParameterDefinition.h"
#include "KDProductConstants.h"
#include "KDProductTables.h"
#include "RenderHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

namespace
{
namespace editor_menu_e2_e_test
{
class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        orv::host::prepareXlibLikeAHost();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // The clicks land where the window at 100 % has its parts, whatever scale an earlier test stored in the
        // shared preferences.
        juce::KDJUserPrefs prefs;
        prefs.uiScale.set(100);
        prefs.alwaysOpenAdvPane.set(juce::KDJUserPrefs::AlwaysOpenAdvPane::Closed);
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// The mapped top-level windows of the display.
std::set<unsigned long> topLevelWindows()
{
    std::set<unsigned long> windows;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return windows;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                windows.insert(children[i]);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return windows;
}

// Pumps the message loop until a window that was not there before shows; 0 when none does within maxMs.
unsigned long waitForNewWindow(const std::set<unsigned long>& before, int maxMs = 30000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < static_cast<juce::uint32>(maxMs))
    {
        pump(50);
        for (const auto window : topLevelWindows())
            if (before.count(window) == 0)
                return window;
    }
    return 0;
}

bool waitUntilGone(unsigned long window, int maxMs = 30000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < static_cast<juce::uint32>(maxMs))
    {
        pump(50);
        if (topLevelWindows().count(window) == 0)
            return true;
    }
    return false;
}

// The text of the CLIPBOARD selection, asked for on a connection of its own from another thread while this
// one pumps the message loop: the owner is the plug-in, which answers on this thread.
juce::String readClipboard()
{
    auto reader = std::async(std::launch::async, []() -> std::string {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return {};
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom property = XInternAtom(display, "ORV_CLIPBOARD", False);
        XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
        XFlush(display);
        std::string text;
        for (int tries = 0; tries < 3000; ++tries)
        {
            XEvent event {};
            if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
            {
                if (event.xselection.property != None)
                {
                    Atom type = 0;
                    int format = 0;
                    unsigned long items = 0, after = 0;
                    unsigned char* data = nullptr;
                    if (XGetWindowProperty(display, window, property, 0, 65536, False, AnyPropertyType, &type, &format,
                                           &items, &after, &data) == Success && data != nullptr)
                    {
                        text.assign(reinterpret_cast<const char*>(data), items);
                        XFree(data);
                    }
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        return text;
    });
    while (reader.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        pump(20);
    return juce::String::fromUTF8(reader.get().c_str());
}

// The clipboard's text once an owner gives some. A menu item acts after its menu has gone, in a callback the
// framework posts: until then the selection has no owner, and a loaded machine runs that callback late.
juce::String waitForClipboardText(int maxMs = 30000)
{
    juce::String text;
    orv::host::pumpUntil(
        [&] {
            text = readClipboard();
            return text.isNotEmpty();
        },
        maxMs);
    return text;
}

// Where a top-level window lies on the screen; empty when it cannot be asked.
juce::Rectangle<int> windowArea(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    XWindowAttributes attributes {};
    const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
    XCloseDisplay(display);
    return known ? juce::Rectangle<int>(attributes.x, attributes.y, attributes.width, attributes.height)
                 : juce::Rectangle<int>();
}

// A point of the basic window's main area that no control of the main area or the sidebar covers.
juce::Point<int> emptyPoint()
{
    for (int y = 10; y < 340; y += 4)
        for (int x = 10; x < 440; x += 4)
        {
            bool covered = false;
            for (const auto& row : parameterDefinitions)
                if (row.pane != 2 && row.pane != 3
                    && juce::Rectangle<float>(row.bounds.x, row.bounds.y, row.bounds.width, row.bounds.height)
                           .expanded(6.0f)
                           .contains(float(x), float(y)))
                    covered = true;
            if (!covered)
                return {x, y};
        }
    return {225, 10};
}

// How much pinker than before a pixel has become: red and blue up against green.
int pinkGain(juce::Colour before, juce::Colour after)
{
    const auto pinkness = [](juce::Colour c) { return int(c.getRed()) + int(c.getBlue()) / 2 - 2 * int(c.getGreen()); };
    return pinkness(after) - pinkness(before);
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

std::optional<juce::Image> captureScreenArea(juce::Rectangle<int> area)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const auto root = DefaultRootWindow(display);
    XCloseDisplay(display);
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    if (!orv::host::readWindowPixels(root, width, height, pixels))
        return {};
    area = area.getIntersection({0, 0, width, height});
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt(x, y, juce::Colour(pixels[std::size_t(y + area.getY()) * std::size_t(width)
                                                      + std::size_t(x + area.getX())]));
    return image;
}

TEST(EditorMenusE2E, ARightClickCopiesTheURLAndLearnFramesTheWindow)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = orv::host::loadPlugin(formats, juce::File(ORV_VST3_BUNDLE), 48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(orv::host::setPluginStateAttribute(*plugin, "AdvancedPaneOpen", "0"));
    // A value off its default, so that the URL has a query.
    plugin->getParameters()[1]->setValueNotifyingHost(0.25f);
    const auto expectedQuery = "vd=" + plugin->getParameters()[1]->getCurrentValueAsText();

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->setTopLeftPosition(40, 40);
    editor->addToDesktop(0);
    editor->setVisible(true);
    const auto before = orv::host::captureWhenSettled(*editor);
    ASSERT_TRUE(before.has_value());
    const auto origin = editor->getScreenPosition();

    // The context menu over empty space; its first item copies the settings URL.
    const auto empty = emptyPoint() + origin;
    auto windows = topLevelWindows();
    ASSERT_TRUE(orv::host::clickAt(empty.x, empty.y, 3));
    auto menu = waitForNewWindow(windows);
    ASSERT_NE(menu, 0u) << "no menu opened";
    ASSERT_TRUE(orv::host::pressKey(XK_Down));
    pump(100);
    ASSERT_TRUE(orv::host::pressKey(XK_Return));
    EXPECT_TRUE(waitUntilGone(menu));
    const auto copied = waitForClipboardText();
    EXPECT_TRUE(copied.startsWith(juce::String(productPageAddress) + "/" + productVersion + "?")) << copied;
    EXPECT_TRUE(copied.contains("vd=")) << copied << " " << expectedQuery;

    // MIDI learn from the banner's MIDI button: its menu's one choosable item.
    const auto& midiButton = toolbarButtons.at(19).bounds;
    windows = topLevelWindows();
    ASSERT_TRUE(orv::host::clickAt(origin.x + int(midiButton.x + midiButton.width / 2),
                                   origin.y + int(midiButton.y + midiButton.height / 2)));
    menu = waitForNewWindow(windows);
    ASSERT_NE(menu, 0u) << "no MIDI menu opened";
    ASSERT_TRUE(orv::host::pressKey(XK_Down));
    pump(100);
    ASSERT_TRUE(orv::host::pressKey(XK_Return));
    EXPECT_TRUE(waitUntilGone(menu));

    // Pink along every edge, nothing new in the middle. Learn mode starts in the menu's callback and shows
    // from a later frame, both of which a loaded machine runs late: the frame is waited for.
    const int w = before->getWidth(), h = before->getHeight();
    const std::pair<int, int> edges[] = {{2, h / 3}, {w - 3, h / 3}, {w / 3, 2}, {w / 3, h - 3}};
    const auto framed = [&](const juce::Image& now) {
        return std::all_of(std::begin(edges), std::end(edges), [&](const auto& point) {
            return pinkGain(before->getPixelAt(point.first, point.second), now.getPixelAt(point.first, point.second)) > 40;
        });
    };
    auto learning = orv::host::captureWhen([&] { return orv::host::captureWindow(*editor); }, framed);
    if (!learning.has_value())
        learning = orv::host::captureWindow(*editor);
    ASSERT_TRUE(learning.has_value());
    ASSERT_EQ(learning->getBounds(), before->getBounds());
    for (const auto& [x, y] : edges)
        EXPECT_GT(pinkGain(before->getPixelAt(x, y), learning->getPixelAt(x, y)), 40) << x << "," << y;
    EXPECT_LT(std::abs(pinkGain(before->getPixelAt(w / 2, h / 2), learning->getPixelAt(w / 2, h / 2))), 10);

    // For people to look at: learn on, the context menu open, once it has painted. Until then its window
    // shows what lies beneath it.
    const juce::Rectangle<int> shotArea {origin.x - 20, origin.y - 20, w + 40, h + 40};
    const auto unopened = captureScreenArea(shotArea);
    ASSERT_TRUE(unopened.has_value());
    windows = topLevelWindows();
    ASSERT_TRUE(orv::host::clickAt(empty.x, empty.y, 3));
    menu = waitForNewWindow(windows);
    ASSERT_NE(menu, 0u);
    const auto menuArea = windowArea(menu) - shotArea.getPosition();
    const auto shot = orv::host::captureWhen([&] { return captureScreenArea(shotArea); }, [&](const juce::Image& now) {
        return orv::host::changedShare(*unopened, now, menuArea) > 0.5;
    });
    ASSERT_TRUE(shot.has_value()) << "the menu did not paint";
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile("screenshots/editor-midi-learn-menu.png");
    EXPECT_TRUE(writePng(*shot, file));
    ASSERT_TRUE(orv::host::pressKey(XK_Escape));
    EXPECT_TRUE(waitUntilGone(menu));

    orv::host::closeEditor(editor);
    plugin.reset();
}
} // namespace editor_menu_e2_e_test
} // namespace
