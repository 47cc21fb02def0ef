// Opens the built plug-in's editor the way a host does and writes what the window shows as PNG files: the
// basic and the advanced window, light and dark, at 100 % and 200 %.
//
//   orv-screenshot [--plugin PATH(.vst3|.lv2)] [--out FOLDER] [--gpu-acceleration 0|1]
//
// With --gpu-acceleration 0 the editor draws in software, as with the preference "Reduced".
//
// Run it on a virtual display large enough for 200 % (scripts/screenshots.sh does). The preferences and the
// user presets live in a fresh temporary home folder, so the person's own are never read or changed.

#include "EditorHost.h"
#include "KDJUserPrefs.h"
#include "RenderHost.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace
{
struct Shot
{
    bool advanced;
    bool dark;
    int scale;
};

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
        for (const auto advanced : {false, true})
            for (const auto dark : {false, true})
                for (const auto scale : {100, 200})
                {
                    const Shot shot {advanced, dark, scale};
                    const auto name = juce::String("editor-") + (shot.advanced ? "advanced" : "basic") + "-"
                                    + (shot.dark ? "dark" : "light") + "-" + juce::String(shot.scale) + ".png";
                    {
                        juce::KDJUserPrefs prefs;
                        prefs.darkMode.set(shot.dark ? juce::KDJUserPrefs::DarkMode::On : juce::KDJUserPrefs::DarkMode::Off);
                        prefs.uiScale.set(shot.scale);
                        prefs.gpuAcceleration.set(static_cast<juce::KDJUserPrefs::GPUAcceleration>(gpuAcceleration));
                    }
                    try
                    {
                        auto plugin = orv::host::loadPlugin(formats, pluginFile, 48000.0, 256);
                        if (!orv::host::setPluginStateAttribute(*plugin, "AdvancedPaneOpen", shot.advanced ? "1" : "0"))
                            throw std::runtime_error("the plug-in's state has no PluginState element");
                        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
                        if (editor == nullptr)
                            throw std::runtime_error("the plug-in made no editor");
                        editor->setTopLeftPosition(0, 0);
                        editor->addToDesktop(0);
                        editor->setVisible(true);
                        const auto image = orv::host::captureWhenSettled(*editor);
                        editor.reset();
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
