// The editor's OpenGL drawing as hosts see it: the built VST3 and LV2 loaded through the framework's own
// hosting, their windows on a virtual display with Mesa's llvmpipe; and the screenshot host's pictures of the
// window drawn through OpenGL against those drawn in software.

#include "EditorHost.h"
#include "KDJUserPrefs.h"
#include "RenderHost.h"
#include "ScreenshotRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace editor_gle2_e_test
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

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// One line per OpenGL context the plug-ins closed since the last call: its state, frames and first error.
struct ContextReport
{
    int state = -1;
    int frames = 0;
    unsigned error = 0;
    // The plug-in format as the diagnostics report names it.
    std::string format;
};

std::vector<ContextReport> takeReports()
{
    const char* const path = std::getenv("ORV_GL_REPORT");
    std::vector<ContextReport> reports;
    if (path == nullptr)
        return reports;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        ContextReport r;
        char format[32] = {};
        if (std::sscanf(line.c_str(), "state=%d frames=%d error=%x format=%31s", &r.state, &r.frames, &r.error,
                        format)
            >= 3)
        {
            r.format = format;
            reports.push_back(r);
        }
    }
    in.close();
    std::filesystem::remove(path);
    return reports;
}

void writePreferences(int gpuAcceleration)
{
    juce::KDJUserPrefs prefs;
    prefs.uiScale.set(100);
    prefs.alwaysOpenAdvPane.set(juce::KDJUserPrefs::AlwaysOpenAdvPane::Closed);
    prefs.gpuAcceleration.set(static_cast<juce::KDJUserPrefs::GPUAcceleration>(gpuAcceleration));
}

class EditorGLE2E : public ::testing::TestWithParam<Bundle>
{
protected:
    EditorGLE2E() { formats.addDefaultFormats(); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        return orv::host::loadPlugin(formats, juce::File(GetParam().path), 48000.0, 256);
    }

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

    juce::AudioPluginFormatManager formats;
};

TEST_P(EditorGLE2E, DrawsThroughOpenGLWithoutAnErrorWhileResizedAndRescaled)
{
    writePreferences(1);
    takeReports();
    auto plugin = load();
    auto editor = open(*plugin);
    ASSERT_NE(editor, nullptr);
    // A window that changes draws a frame per timer tick: the host moves the decay while it resizes and
    // rescales the window.
    // Found by name: the LV2 orders its parameters differently, and its second one is a switch that changes the
    // window far less often.
    auto* const decay = orv::host::parameterNamed(*plugin, "Verb Decay");
    ASSERT_NE(decay, nullptr);
    juce::AudioBuffer<float> buffer(std::max(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                    256);
    buffer.clear();
    juce::MidiBuffer midi;
    // Steps of 20 ms on a quiet machine; a loaded one stretches them, and each step still waits for a tick of
    // the message loop, so the window sees as many changes however long they take.
    struct Ticks final : juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    } ticks;
    ticks.startTimer(20);
    const auto changeFor = [&](int milliseconds) {
        for (int step = 0; step < milliseconds / 20; ++step)
        {
            decay->setValueNotifyingHost(static_cast<float>(step % 10) / 10.0f);
            // An LV2 plug-in hears its host's parameter changes with the next block.
            plugin->processBlock(buffer, midi);
            const int from = ticks.count;
            orv::host::pumpUntil([&] { return ticks.count > from; });
        }
    };
    changeFor(800);
    editor->setSize(600, 450);
    changeFor(300);
    editor->setSize(512, 396);
    changeFor(300);
    editor->setScaleFactor(2.0f);
    changeFor(600);
    editor->setScaleFactor(1.0f);
    changeFor(600);
    orv::host::closeEditor(editor);

    const auto reports = takeReports();
    ASSERT_FALSE(reports.empty()) << "no OpenGL context was made";
    int frames = 0;
    for (const auto& r : reports)
    {
        EXPECT_EQ(r.state, 2) << "the context did not draw";
        EXPECT_EQ(r.error, 0u) << "GL error 0x" << std::hex << r.error;
        EXPECT_EQ(r.format, GetParam().name);
        frames += r.frames;
    }
    // 130 changes: a quiet machine draws 125 to 160 frames, one busy with other tests 90 to 140. A window that
    // stops drawing on change draws a handful.
    EXPECT_GE(frames, 50);
}

// Every render thread ends with the window that needed it; none of the contexts failed or erred.
TEST_P(EditorGLE2E, AHundredOpenAndCloseCyclesEndEveryRenderThread)
{
    writePreferences(1);
    auto plugin = load();
    {
        // The first window loads what stays loaded with the plug-in (fonts, the drawing) and starts what lives
        // as long as the process: it is closed once it has drawn.
        auto editor = open(*plugin);
        orv::host::captureWhenSettled(*editor);
        orv::host::closeEditor(editor);
    }
    takeReports();
    const int threadsBefore = threadCount();
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        auto editor = open(*plugin);
        ASSERT_NE(editor, nullptr);
        pump(10);
        // Destroyed while it shows, often before its first frame.
        orv::host::closeEditor(editor, false);
    }
    // Threads end a little after their windows (a loaded machine runs them late): waited for, with a bound.
    orv::host::pumpUntil([&] { return threadCount() == threadsBefore; });
    EXPECT_EQ(threadCount(), threadsBefore);
    const auto reports = takeReports();
    EXPECT_FALSE(reports.empty()) << "no context came up in a hundred windows";
    for (const auto& r : reports)
    {
        EXPECT_NE(r.state, 1);
        EXPECT_EQ(r.error, 0u) << "GL error 0x" << std::hex << r.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorGLE2E,
                         ::testing::Values(Bundle {"VST3", ORV_VST3_BUNDLE}, Bundle {"LV2", ORV_LV2_BUNDLE}),
                         [](const auto& test) { return std::string(test.param.name); });

// The screenshot host's pictures (through the VST3) of the window drawn through OpenGL, by the software frame
// that takes over from an OpenGL 3.1 context, and in software from the start ("Reduced" acceleration): each
// channel within 2 on 99.5 % of the pixels. The visual host draws no visual yet, so the whole window counts.
TEST(EditorPictures, SoftwareLooksLikeOpenGL)
{
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("orv-gl", "");
    ASSERT_TRUE(base.createDirectory());
    const auto shoot = [&](const juce::String& folder, const char* override, const juce::String& acceleration) {
        if (override != nullptr)
            ::setenv("MESA_GL_VERSION_OVERRIDE", override, 1);
        const auto out = base.getChildFile(folder);
        out.createDirectory();
        const auto result = orv::test::runScreenshotHost({ORV_SCREENSHOT_PROGRAM, "--out", out.getFullPathName(),
                                                          "--gpu-acceleration", acceleration, "--views",
                                                          "editor-basic,editor-advanced"},
                                                         out);
        ::unsetenv("MESA_GL_VERSION_OVERRIDE");
        return result;
    };

    takeReports();
    ASSERT_TRUE(shoot("gl", nullptr, "1"));
    const auto glReports = takeReports();
    ASSERT_TRUE(shoot("old", "3.1", "1"));
    const auto oldReports = takeReports();
    ASSERT_TRUE(shoot("reduced", nullptr, "0"));
    const auto reducedReports = takeReports();

    ASSERT_FALSE(glReports.empty());
    for (const auto& r : glReports)
        EXPECT_EQ(r.state, 2);
    ASSERT_FALSE(oldReports.empty());
    for (const auto& r : oldReports)
        EXPECT_EQ(r.state, 1) << "OpenGL 3.1 must hand the window to software";
    EXPECT_TRUE(reducedReports.empty()) << "no context without acceleration";

    // The editor's own eight; the other pictures show the same frame path.
    const auto pictures = base.getChildFile("gl").findChildFiles(juce::File::findFiles, false, "editor-*.png");
    ASSERT_EQ(pictures.size(), 8);
    for (const auto& picture : pictures)
    {
        const auto gl = juce::ImageFileFormat::loadFrom(picture);
        ASSERT_TRUE(gl.isValid()) << picture.getFileName();
        for (const char* folder : {"old", "reduced"})
        {
            const auto other = juce::ImageFileFormat::loadFrom(base.getChildFile(folder).getChildFile(picture.getFileName()));
            ASSERT_TRUE(other.isValid()) << folder << " " << picture.getFileName();
            ASSERT_EQ(other.getBounds(), gl.getBounds()) << folder << " " << picture.getFileName();
            long close = 0;
            for (int y = 0; y < gl.getHeight(); ++y)
                for (int x = 0; x < gl.getWidth(); ++x)
                {
                    const auto a = gl.getPixelAt(x, y);
                    const auto b = other.getPixelAt(x, y);
                    close += std::abs(a.getRed() - b.getRed()) <= 2 && std::abs(a.getGreen() - b.getGreen()) <= 2
                                  && std::abs(a.getBlue() - b.getBlue()) <= 2
                               ? 1
                               : 0;
                }
            EXPECT_GE(static_cast<double>(close), 0.995 * gl.getWidth() * gl.getHeight())
                << folder << " " << picture.getFileName();
        }
    }
    base.deleteRecursively();
}
} // namespace editor_gle2_e_test
} // namespace
