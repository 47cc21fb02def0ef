// Opens the built plug-in's editor the way a host does and writes what the window shows as PNG files: the
// basic and the advanced window, the advanced window with every continuous control at the bottom and at the
// top of its range, the preset browser, a Save form being filled in and one that could not write, the
// diagnostics menu, the notice of a page that could not be opened and the notice of a preference that could not
// be saved, light and dark, at 100 % and 200 %.
// The browser, the forms, the menu and the notice are reached as a person reaches them, by clicks and keys
// sent through the X server, and each picture waits until the window shows what it is of: a picture that
// does not come fails, it is never taken of whatever the window shows after some time.
//
//   orv-screenshot [--plugin PATH(.vst3|.lv2)] [--out FOLDER] [--gpu-acceleration 0|1] [--views NAME,...]
//                  [--language CODE]
//
// With --language the editor shows that language ("fr", "zh-Hans", ...: the codes of the languages the
// product offers), and unless --views says otherwise only the basic and the advanced window are written, their
// names carrying the code.
//
// With --gpu-acceleration 0 the editor draws in software, as with the preference "Reduced". --views takes
// only the pictures whose names begin with these views ("editor-basic", "preset-browser", ...).
//
// Run it on a virtual display large enough for 200 % (scripts/screenshots.sh does). The preferences and the
// user presets live in a fresh temporary home folder, so the person's own are never read or changed.

#include "EditorHost.h"
#include "KDJLanguage.h"
#include "KDJUserPrefs.h"
#include "KDProductTables.h"
#include "PrefType.h"
#include "PresetFiles.h"
#include "RenderHost.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// What a picture shows.
enum class View
{
    basic,
    advanced,
    minimum,
    maximum,
    browser,
    saveForm,
    saveError,
    diagnostics,
    pageNotOpened,
    prefsNotSaved,
};

constexpr View allViews[] = {View::basic,    View::advanced,  View::minimum,     View::maximum,
                             View::browser,  View::saveForm,  View::saveError,   View::diagnostics,
                             View::pageNotOpened, View::prefsNotSaved};

struct Shot
{
    View view;
    bool dark;
    int scale;
};

juce::String viewName(View view)
{
    switch (view)
    {
        case View::basic: return "editor-basic";
        case View::advanced: return "editor-advanced";
        case View::minimum: return "editor-advanced-minimum";
        case View::maximum: return "editor-advanced-maximum";
        case View::browser: return "preset-browser";
        case View::saveForm: return "preset-save-form";
        case View::saveError: return "preset-save-error";
        case View::diagnostics: return "diagnostics";
        case View::pageNotOpened: return "page-not-opened";
        case View::prefsNotSaved: return "preferences-not-saved";
    }
    return {};
}

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

void press(unsigned long keysym)
{
    if (!orv::host::pressKey(keysym))
        throw std::runtime_error("the X server takes no key presses (XTest)");
    pump(30);
}

bool opensAdvancedPane(View view)
{
    return view == View::advanced || view == View::minimum || view == View::maximum;
}

bool showsBrowser(View view)
{
    return view == View::browser || view == View::saveForm || view == View::saveError;
}

// A rectangle of the design space (the 866 x 396 units the tables use) in window pixels.
juce::Rectangle<int> scaled(float x, float y, float width, float height, int scale)
{
    const float s = float(scale) / 100.0f;
    return juce::Rectangle<float>(x * s, y * s, width * s, height * s).getSmallestIntegerContainer();
}

// A click at the centre of a toolbar button.
void clickButton(const juce::Component& window, int id, int scale)
{
    const auto& button = toolbarButtons.at(id).bounds;
    const auto centre = scaled(button.x, button.y, button.width, button.height, scale).getCentre()
                      + window.getScreenPosition();
    if (!orv::host::clickAt(centre.x, centre.y))
        throw std::runtime_error("the X server takes no clicks (XTest)");
    // The pointer left over the window would show a hover in the picture.
    orv::host::movePointerTo(1919, 1079);
}

// Every continuous parameter at one end of its range, as a host's automation puts it there.
void setContinuousParameters(juce::AudioPluginInstance& plugin, float normalised)
{
    int set = 0;
    for (auto* parameter : plugin.getParameters())
        for (const auto& row : parameterDefinitions)
            if (row.valueKind == kValueContinuous && parameter->getName(100) == juce::String(row.name))
            {
                parameter->setValueNotifyingHost(normalised);
                ++set;
            }
    if (set == 0)
        throw std::runtime_error("the plug-in shows none of the product's continuous parameters");
}

std::optional<juce::Image> captureOf(const juce::Component& window)
{
    return orv::host::captureWindow(window);
}

// Waits for the window to show what `shows` looks for; fails with `what` when it does not come.
juce::Image waitFor(const juce::Component& window, const char* what, const std::function<bool(const juce::Image&)>& shows)
{
    auto image = orv::host::captureWhen([&window] { return captureOf(window); }, shows);
    if (!image.has_value())
        throw std::runtime_error(std::string("the window did not show ") + what);
    return *image;
}

// The editor draws its artwork in its first frame and its visual (the mode's letter in the sidebar's badge, the
// reverb's envelope, the meters) from a later frame on, which a loaded machine holds back for seconds: a
// picture of the window waits for the visual, seen by the letter's white in the badge.
bool showsVisual(const juce::Image& image, int scale)
{
    const auto& badge = sectionDefinitions.at(2).bounds;
    const auto area = scaled(badge.x, badge.y, badge.width, badge.height, scale).getIntersection(image.getBounds());
    int white = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt(x, y); c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240)
                ++white;
    // A letter at 100 % has about 200 such pixels; the badge without it has none.
    return white >= 40 * scale * scale / (100 * 100);
}

// The part of the screen that holds the window and what opened beside or over it (a menu, a notice), once
// something has opened that changes at least a 100 x 60 pixel area of the screen.
juce::Image waitForScreen(const juce::Component& window, const juce::Image& before, const char* what)
{
    const auto opened = [&before](const juce::Image& now) {
        const auto area = orv::host::changedArea(before, now);
        return area.getWidth() >= 100 && area.getHeight() >= 60;
    };
    const auto screen = orv::host::captureWhen([] { return orv::host::captureScreen(); }, opened);
    if (!screen.has_value())
        throw std::runtime_error(std::string("the screen did not show ") + what);
    const auto area = orv::host::changedArea(before, *screen).getUnion(window.getScreenBounds());
    return screen->getClippedImage(area).createCopy();
}

// The browser, opened by a click on the toolbar's preset name: its list covers most of the controls.
juce::Image openBrowser(const juce::Component& window, const juce::Image& main, int scale)
{
    clickButton(window, 7, scale);
    const auto browserArea = scaled(0.0f, 0.0f, 450.0f, 340.0f, scale);
    return waitFor(window, "the preset browser", [&](const juce::Image& now) {
        return orv::host::changedShare(main, now, browserArea) > 0.3;
    });
}

// The Save form, opened from the browser with its key and filled in: it covers the whole window.
juce::Image fillSaveForm(const juce::Component& window, const juce::Image& browser)
{
    press('n');
    const auto form = waitFor(window, "the Save form", [&](const juce::Image& now) {
        return orv::host::changedShare(browser, now, now.getBounds()) > 0.5;
    });
    for (const char c : std::string("warm hall"))
        press(static_cast<unsigned long>(c));
    press(XK_Tab);
    for (const char c : std::string("for the choir"))
        press(static_cast<unsigned long>(c));
    const auto& bounds = form.getBounds();
    return waitFor(window, "the filled-in Save form", [&](const juce::Image& now) {
        // The two fields hold their text (the caret's blinking alone is too small to count).
        return orv::host::changedShare(form, now, bounds.withTrimmedBottom(bounds.getHeight() / 2)) > 0.01;
    });
}

// The form submitted while the user presets file cannot be replaced (a folder where the write's temporary
// file goes, as on a full disk): it stays open with the store's message under the fields.
juce::Image submitFailingSave(const juce::Component& window, const juce::Image& filled,
                              const std::filesystem::path& home, int scale)
{
    const auto userFile = juce::File(home.string())
                              .getChildFile(juce::String(PresetFiles::userPresetsPath).fromFirstOccurrenceOf("~/", false, false));
    if (!userFile.getSiblingFile("." + userFile.getFileName() + ".tmp").createDirectory())
        throw std::runtime_error("cannot make the folder that stops the write");
    press(XK_Return);
    const auto messageArea = scaled(100.0f, 222.0f, 312.0f, 40.0f, scale);
    return waitFor(window, "the Save form's message", [&](const juce::Image& now) {
        return orv::host::changedShare(filled, now, messageArea) > 0.02;
    });
}

// A click on the manual button while no program can open a web page.
juce::Image showPageNotOpened(const juce::Component& window, int scale)
{
    const auto before = orv::host::captureScreen();
    if (!before.has_value())
        throw std::runtime_error("the screen could not be read back");
    // The click reaches the editor while the notice is waited for: the search path stays empty until then.
    const auto path = juce::SystemStats::getEnvironmentVariable("PATH", {});
    ::setenv("PATH", "/nonexistent", 1);
    const auto restore = [&path] { ::setenv("PATH", path.toRawUTF8(), 1); };
    try
    {
        clickButton(window, 14, scale);
        auto image = waitForScreen(window, *before, "the notice of a page that could not be opened");
        restore();
        return image;
    }
    catch (...)
    {
        restore();
        throw;
    }
}

juce::Image showDiagnostics(const juce::Component& window, int scale)
{
    const auto before = orv::host::captureScreen();
    if (!before.has_value())
        throw std::runtime_error("the screen could not be read back");
    clickButton(window, 13, scale);
    return waitForScreen(window, *before, "the diagnostics menu");
}

// The maker-wide preferences file, which the language is kept in.
std::filesystem::path makerWidePreferences(const std::filesystem::path& home)
{
    return home / ".config" / "Tavrosine" / "com.tavrosine.json";
}

// A language chosen from the toolbar's menu while the preferences file is read-only: the notice over the window,
// a window of its own.
juce::Image showPreferencesNotSaved(const juce::Component& window, const std::filesystem::path& home, int scale)
{
    namespace fs = std::filesystem;
    // Made writable again by removeFailureCauses, also when the notice does not come.
    fs::permissions(makerWidePreferences(home), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = orv::host::captureScreen();
    if (!before.has_value())
        throw std::runtime_error("the screen could not be read back");
    clickButton(window, 15, scale);
    const auto opened = [&before](const juce::Image& now) {
        const auto area = orv::host::changedArea(*before, now);
        return area.getWidth() >= 100 && area.getHeight() >= 60;
    };
    const auto menu = orv::host::captureWhen([] { return orv::host::captureScreen(); }, opened);
    if (!menu.has_value())
        throw std::runtime_error("the screen did not show the language menu");
    // The first of the menu's languages, in the first tenth of its height.
    const auto items = orv::host::changedArea(*before, *menu);
    if (!orv::host::clickAt(items.getCentreX(), items.getY() + items.getHeight() / 20))
        throw std::runtime_error("the X server takes no clicks (XTest)");
    orv::host::movePointerTo(1919, 1079);
    juce::Rectangle<int> area;
    const auto screen = orv::host::captureWhen([] { return orv::host::captureScreen(); }, [&](const juce::Image&) {
        unsigned long notice = 0;
        int x = 0, y = 0, width = 0, height = 0;
        if (!orv::host::findTopLevelWindow(prefsNotSavedTitle, notice, x, y, width, height))
            return false;
        area = juce::Rectangle<int>(x, y, width, height).getUnion(window.getScreenBounds());
        return true;
    });
    if (!screen.has_value())
        throw std::runtime_error("the screen did not show the notice that the preferences were not saved");
    return screen->getClippedImage(area).createCopy();
}

// What a picture of a failure set up is undone: the user presets' write stopped, the preferences read-only.
void removeFailureCauses(const std::filesystem::path& home)
{
    std::error_code ignored;
    std::filesystem::remove_all(home / "Music", ignored);
    if (std::filesystem::exists(makerWidePreferences(home), ignored))
        std::filesystem::permissions(makerWidePreferences(home),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                                         | std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                     ignored);
}

int usage()
{
    std::cerr << "usage: orv-screenshot [--plugin PATH(.vst3|.lv2)] [--out FOLDER] [--gpu-acceleration 0|1]"
                 " [--views NAME,...] [--language CODE]\n";
    return 2;
}

// A home of its own, set before anything reads the environment: the plug-in reads its preferences from it.
std::filesystem::path makeHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-screenshot-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    const std::filesystem::path home(pattern);
    std::filesystem::create_directories(home / ".config");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    return home;
}

std::optional<KDJLanguage::Language> offeredLanguage(const std::string& code)
{
    for (const auto language : productLanguages)
        if (KDJLanguage::languageCode(static_cast<KDJLanguage::Language>(language)) == code)
            return static_cast<KDJLanguage::Language>(language);
    return std::nullopt;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}
} // namespace

int main(int argc, char* argv[])
{
    const auto home = makeHome();
    if (home.empty())
    {
        std::cerr << "orv-screenshot: cannot make a temporary home folder\n";
        return 1;
    }

    orv::host::prepareXlibLikeAHost();
    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
#ifdef ORV_DEFAULT_PLUGIN
        juce::File pluginFile(ORV_DEFAULT_PLUGIN);
#else
        juce::File pluginFile;
#endif
        auto outFolder = juce::File::getCurrentWorkingDirectory().getChildFile("screenshots");
        int gpuAcceleration = 1;
        // Without --language the preference is left alone: the editor shows the host's language.
        std::optional<KDJLanguage::Language> language;
        std::vector<View> views(std::begin(allViews), std::end(allViews));
        bool viewsChosen = false;
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg(argv[i]);
            if (arg == "--plugin" && i + 1 < argc)
                pluginFile = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
            else if (arg == "--out" && i + 1 < argc)
                outFolder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
            else if (arg == "--gpu-acceleration" && i + 1 < argc && (juce::String(argv[i + 1]) == "0" || juce::String(argv[i + 1]) == "1"))
                gpuAcceleration = juce::String(argv[++i]).getIntValue();
            else if (arg == "--language" && i + 1 < argc && offeredLanguage(argv[i + 1]))
                language = offeredLanguage(argv[++i]);
            else if (arg == "--views" && i + 1 < argc)
            {
                views.clear();
                viewsChosen = true;
                for (const auto& wanted : juce::StringArray::fromTokens(argv[++i], ",", ""))
                {
                    const auto* found = std::find_if(std::begin(allViews), std::end(allViews),
                                                     [&](View v) { return viewName(v) == wanted; });
                    if (found == std::end(allViews))
                        return usage();
                    views.push_back(*found);
                }
            }
            else
                return usage();
        }
        if (!outFolder.createDirectory())
        {
            std::cerr << "orv-screenshot: cannot create " << outFolder.getFullPathName() << "\n";
            return 1;
        }

        if (language && !viewsChosen)
            views = {View::basic, View::advanced};

        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        for (const auto view : views)
            for (const auto dark : {false, true})
                for (const auto scale : {100, 200})
                {
                    const Shot shot {view, dark, scale};
                    const auto code = language ? "-" + juce::String(std::string(KDJLanguage::languageCode(*language)))
                                               : juce::String();
                    const auto name = viewName(shot.view) + code + "-" + (shot.dark ? "dark" : "light") + "-"
                                    + juce::String(shot.scale) + ".png";
                    {
                        juce::KDJUserPrefs prefs;
                        if (language)
                            prefs.language.set(*language);
                        prefs.darkMode.set(shot.dark ? juce::KDJUserPrefs::DarkMode::On : juce::KDJUserPrefs::DarkMode::Off);
                        prefs.uiScale.set(shot.scale);
                        prefs.gpuAcceleration.set(static_cast<juce::KDJUserPrefs::GPUAcceleration>(gpuAcceleration));
                    }
                    try
                    {
                        removeFailureCauses(home);
                        auto plugin = orv::host::loadPlugin(formats, pluginFile, 48000.0, 256);
                        // As a host does before it shows a window: the visual then has its configuration at once.
                        plugin->prepareToPlay(48000.0, 256);
                        if (!orv::host::setPluginStateAttribute(*plugin, "AdvancedPaneOpen",
                                                                opensAdvancedPane(shot.view) ? "1" : "0"))
                            throw std::runtime_error("the plug-in's state has no PluginState element");
                        if (shot.view == View::minimum || shot.view == View::maximum)
                            setContinuousParameters(*plugin, shot.view == View::minimum ? 0.0f : 1.0f);
                        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
                        if (editor == nullptr)
                            throw std::runtime_error("the plug-in made no editor");
                        editor->setTopLeftPosition(0, 0);
                        editor->addToDesktop(0);
                        editor->setVisible(true);
                        // A pointer left over the window (by an earlier picture's click) would show a hover.
                        orv::host::movePointerTo(1919, 1079);
                        auto image = waitFor(*editor, "a frame with its visual", [&shot](const juce::Image& now) {
                            return showsVisual(now, shot.scale);
                        });
                        if (showsBrowser(shot.view))
                            image = openBrowser(*editor, image, shot.scale);
                        if (shot.view == View::saveForm || shot.view == View::saveError)
                            image = fillSaveForm(*editor, image);
                        if (shot.view == View::saveError)
                            image = submitFailingSave(*editor, image, home, shot.scale);
                        if (shot.view == View::diagnostics)
                            image = showDiagnostics(*editor, shot.scale);
                        if (shot.view == View::pageNotOpened)
                            image = showPageNotOpened(*editor, shot.scale);
                        if (shot.view == View::prefsNotSaved)
                            image = showPreferencesNotSaved(*editor, home, shot.scale);
                        removeFailureCauses(home);
                        orv::host::closeEditor(editor);
                        plugin.reset();
                        const auto file = outFolder.getChildFile(name);
                        if (!writePng(image, file))
                            throw std::runtime_error("cannot write " + file.getFullPathName().toStdString());
                        std::cout << file.getFullPathName() << " " << image.getWidth() << " x " << image.getHeight()
                                  << "\n";
                    }
                    catch (const std::exception& e)
                    {
                        removeFailureCauses(home);
                        std::cerr << "orv-screenshot: " << name << ": " << e.what() << "\n";
                        ++failures;
                    }
                }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return failures == 0 ? 0 : 1;
}
