// Opens the built plug-in's editor the way a host does and writes what the window shows as PNG files: the
// basic and the advanced window, the preset browser and a Save form that could not write, light and dark,
// at 100 % and 200 %. The browser and the form are reached as a person reaches them, by clicks and keys
// sent through the X server.
//
//   orv-screenshot [--plugin PATH(.vst3|.lv2)] [--out FOLDER] [--gpu-acceleration 0|1]
//
// With --gpu-acceleration 0 the editor draws in software, as with the preference "Reduced".
//
// Run it on a virtual display large enough for 200 % (scripts/screenshots.sh does). The preferences and the
// user presets live in a fresh temporary home folder, so the person's own are never read or changed.

#include "EditorHost.h"
#include "KDJUserPrefs.h"
#include "KDProductTables.h"
#include "PresetFiles.h"
#include "RenderHost.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
// What a picture shows.
enum class View
{
    basic,
    advanced,
    browser,
    saveError,
};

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
        case View::browser: return "preset-browser";
        case View::saveError: return "preset-save-error";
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

// The window at rest, for a later comparison.
juce::Image settledPicture(const juce::Component& window)
{
    auto picture = orv::host::captureWhenSettled(window);
    if (!picture.has_value())
        throw std::runtime_error("the window could not be read back");
    return *picture;
}

// What a click or a key opened, drawn and laid out: the next one arrives only then.
void waitForChange(const juce::Component& window, const juce::Image& before, const char* what)
{
    if (!orv::host::captureWhenChanged(window, before).has_value())
        throw std::runtime_error(std::string("the window did not change after ") + what);
}

// The toolbar's preset name, clicked: the browser opens.
void openBrowser(const juce::Component& window, int scale)
{
    const auto before = settledPicture(window);
    const auto& button = toolbarButtons.at(7).bounds;
    const auto origin = window.getScreenPosition();
    if (!orv::host::clickAt(origin.x + int((button.x + button.width / 2) * float(scale) / 100.0f),
                            origin.y + int((button.y + button.height / 2) * float(scale) / 100.0f)))
        throw std::runtime_error("the X server takes no clicks (XTest)");
    waitForChange(window, before, "the click on the preset name");
}

// A Save form submitted while the user presets file cannot be replaced (a folder where the write's
// temporary file goes, as on a full disk): the form stays open with the store's message.
void submitFailingSave(const juce::Component& window, const std::filesystem::path& home)
{
    const auto userFile = juce::File(home.string())
                              .getChildFile(juce::String(PresetFiles::userPresetsPath).fromFirstOccurrenceOf("~/", false, false));
    if (!userFile.getSiblingFile("." + userFile.getFileName() + ".tmp").createDirectory())
        throw std::runtime_error("cannot make the folder that stops the write");
    const auto browser = settledPicture(window);
    press('n');
    waitForChange(window, browser, "n");
    for (const char c : std::string("warm hall"))
        press(static_cast<unsigned long>(c));
    press(XK_Tab);
    for (const char c : std::string("for the choir"))
        press(static_cast<unsigned long>(c));
    const auto filled = settledPicture(window);
    press(XK_Return);
    // The store's message shows in the form.
    waitForChange(window, filled, "Return");
}

void removeFailingSaveCause(const std::filesystem::path& home)
{
    std::error_code ignored;
    std::filesystem::remove_all(home / "Music", ignored);
}

int usage()
{
    std::cerr << "usage: orv-screenshot [--plugin PATH(.vst3|.lv2)] [--out FOLDER] [--gpu-acceleration 0|1]\n";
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
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg(argv[i]);
            if (arg == "--plugin" && i + 1 < argc)
                pluginFile = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
            else if (arg == "--out" && i + 1 < argc)
                outFolder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
            else if (arg == "--gpu-acceleration" && i + 1 < argc && (juce::String(argv[i + 1]) == "0" || juce::String(argv[i + 1]) == "1"))
                gpuAcceleration = juce::String(argv[++i]).getIntValue();
            else
                return usage();
        }
        if (!outFolder.createDirectory())
        {
            std::cerr << "orv-screenshot: cannot create " << outFolder.getFullPathName() << "\n";
            return 1;
        }

        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        for (const auto view : {View::basic, View::advanced, View::browser, View::saveError})
            for (const auto dark : {false, true})
                for (const auto scale : {100, 200})
                {
                    const Shot shot {view, dark, scale};
                    const auto name = viewName(shot.view) + "-" + (shot.dark ? "dark" : "light") + "-"
                                    + juce::String(shot.scale) + ".png";
                    {
                        juce::KDJUserPrefs prefs;
                        prefs.darkMode.set(shot.dark ? juce::KDJUserPrefs::DarkMode::On : juce::KDJUserPrefs::DarkMode::Off);
                        prefs.uiScale.set(shot.scale);
                        prefs.gpuAcceleration.set(static_cast<juce::KDJUserPrefs::GPUAcceleration>(gpuAcceleration));
                    }
                    try
                    {
                        removeFailingSaveCause(home);
                        auto plugin = orv::host::loadPlugin(formats, pluginFile, 48000.0, 256);
                        // As a host does before it shows a window: the visual then has its configuration at once.
                        plugin->prepareToPlay(48000.0, 256);
                        if (!orv::host::setPluginStateAttribute(*plugin, "AdvancedPaneOpen",
                                                                shot.view == View::advanced ? "1" : "0"))
                            throw std::runtime_error("the plug-in's state has no PluginState element");
                        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
                        if (editor == nullptr)
                            throw std::runtime_error("the plug-in made no editor");
                        editor->setTopLeftPosition(0, 0);
                        editor->addToDesktop(0);
                        editor->setVisible(true);
                        if (shot.view == View::browser || shot.view == View::saveError)
                            openBrowser(*editor, shot.scale);
                        if (shot.view == View::saveError)
                            submitFailingSave(*editor, home);
                        // A pointer left over the window (by an earlier picture's click) would show a hover.
                        orv::host::movePointerTo(1919, 1079);
                        const auto image = orv::host::captureWhenSettled(*editor);
                        removeFailingSaveCause(home);
                        orv::host::closeEditor(editor);
                        plugin.reset();
                        if (!image.has_value())
                            throw std::runtime_error("the window could not be read back");
                        const auto file = outFolder.getChildFile(name);
                        if (!writePng(*image, file))
                            throw std::runtime_error("cannot write " + file.getFullPathName().toStdString());
                        std::cout << file.getFullPathName() << " " << image->getWidth() << " x " << image->getHeight()
                                  << "\n";
                    }
                    catch (const std::exception& e)
                    {
                        std::cerr << "orv-screenshot: " << name << ": " << e.what() << "\n";
                        ++failures;
                    }
                }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return failures == 0 ? 0 : 1;
}
