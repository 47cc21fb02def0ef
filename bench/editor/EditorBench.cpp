// The editor as a host meets it, through the built VST3 on a virtual display (run under xvfb-run): the time
// from asking for the editor to the first painted frame on screen, the resident memory each open editor
// costs at 100 % and 200 %, and the share of a core an idle open editor takes.
#include "EditorHost.h"
#include "KDJUserPrefs.h"
#include "RenderHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Design points the first frame paints: the mix panel, the sidebar and the main toolbar.
const juce::Point<int> probes[] = {{30, 320}, {480, 30}, {200, 358}};

struct Session
{
    Session()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-editor-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        home = pattern;
        std::filesystem::create_directories(home / ".config");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        orv::host::prepareXlibLikeAHost();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        formats = std::make_unique<juce::AudioPluginFormatManager>();
        formats->addDefaultFormats();
    }

    ~Session()
    {
        formats.reset();
        juce.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    std::unique_ptr<juce::AudioPluginInstance> load(int uiScale)
    {
        {
            juce::KDJUserPrefs prefs;
            prefs.uiScale.set(uiScale);
            prefs.darkMode.set(juce::KDJUserPrefs::DarkMode::Off);
            prefs.alwaysOpenAdvPane.set(juce::KDJUserPrefs::AlwaysOpenAdvPane::Closed);
        }
        return orv::host::loadPlugin(*formats, juce::File(ORV_VST3_BUNDLE), 48000.0, 256);
    }

    std::filesystem::path home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<juce::AudioPluginFormatManager> formats;
};

std::unique_ptr<Session> current;

Session& session()
{
    if (current == nullptr)
        current = std::make_unique<Session>();
    return *current;
}

std::unique_ptr<juce::AudioProcessorEditor> open(juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    if (editor == nullptr)
        throw std::runtime_error("the plug-in made no editor");
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    return editor;
}

void close(std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    editor->removeFromDesktop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

unsigned long windowOf(const juce::Component& editor)
{
    auto* peer = editor.getPeer();
    return peer != nullptr ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
}

// Whether every probe shows its colour of the settled picture.
bool showsFrame(unsigned long window, const std::vector<std::uint32_t>& expected)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        std::uint32_t pixel = 0;
        if (!orv::host::readWindowPixel(window, probes[i].x, probes[i].y, pixel) || pixel != expected[i])
            return false;
    }
    return true;
}

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void BM_OpenToFirstFrame(benchmark::State& state)
{
    auto& s = session();
    auto plugin = s.load(100);

    // The settled picture's colours at the probes, from a window opened once before timing.
    std::vector<std::uint32_t> expected;
    {
        auto editor = open(*plugin);
        const auto picture = orv::host::captureWhenSettled(*editor);
        if (!picture.has_value())
        {
            state.SkipWithError("the window could not be read back");
            return;
        }
        for (const auto& p : probes)
            expected.push_back(picture->getPixelAt(p.x, p.y).getARGB());
        close(editor);
    }

    for (auto _ : state)
    {
        auto editor = open(*plugin);
        const auto window = windowOf(*editor);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!showsFrame(window, expected) && std::chrono::steady_clock::now() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        if (!showsFrame(window, expected))
        {
            state.SkipWithError("no frame within 5 s");
            return;
        }
        state.PauseTiming();
        close(editor);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Several plug-in instances, each with its editor open and settled: the resident memory of the first editor
// (with what every editor of the process shares) and of each further one.
void BM_ResidentMemoryPerEditor(benchmark::State& state)
{
    auto& s = session();
    const auto scale = static_cast<int>(state.range(0));
    constexpr int editors = 4;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        for (int i = 0; i < editors; ++i)
            plugins.push_back(s.load(scale));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

        std::vector<long> resident {residentBytes()};
        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> open_;
        for (auto& plugin : plugins)
        {
            open_.push_back(open(*plugin));
            orv::host::captureWhenSettled(*open_.back());
            resident.push_back(residentBytes());
        }
        constexpr double mebibyte = 1024.0 * 1024.0;
        state.counters["first_MiB"] = static_cast<double>(resident[1] - resident[0]) / mebibyte;
        state.counters["further_MiB"] = static_cast<double>(resident[editors] - resident[1]) / (editors - 1) / mebibyte;
        for (auto& editor : open_)
            close(editor);
    }
}
BENCHMARK(BM_ResidentMemoryPerEditor)->Arg(100)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The share of a core the process spends over two seconds of an idle, settled window, against the same two
// seconds of the host with the plug-in loaded and no window: only what changed should be drawn again.
void BM_IdleOpenEditorCpu(benchmark::State& state)
{
    auto& s = session();
    auto plugin = s.load(static_cast<int>(state.range(0)));
    constexpr int idleMs = 2000;
    const auto shareOver = [&] {
        const auto cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(idleMs);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        return (processCpuSeconds() - cpu) / wall.count();
    };
    for (auto _ : state)
    {
        const auto without = shareOver();
        auto editor = open(*plugin);
        orv::host::captureWhenSettled(*editor);
        const auto with = shareOver();
        close(editor);
        state.counters["host_percent"] = 100.0 * without;
        state.counters["editor_percent"] = 100.0 * (with - without);
    }
}
BENCHMARK(BM_IdleOpenEditorCpu)->Arg(100)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The session ends before static destruction: the plug-in module and the framework go while main still runs.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset();
    return 0;
}
