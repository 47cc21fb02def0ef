// The editor drawn by its own OpenGL context on Mesa's llvmpipe: one frame as the render thread draws it
// (ended with glFinish, so the rasteriser's work counts), and what an idle open window costs.
#include "KDJAudioProcessor.h"
#include "KDJAudioProcessorEditor.h"
#include "KDJPresetView.h"
#include "KDJUserPrefs.h"
#include "PrefStore.h"

#include <benchmark/benchmark.h>
#include <juce_opengl/juce_opengl.h>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace uibench
{
void prepareXlibLikeAHost();
}

namespace
{
struct OpenEditor
{
    explicit OpenEditor(int scalePercent, int gpuAcceleration = 1)
    {
        {
            juce::KDJUserPrefs prefs;
            prefs.uiScale.set(scalePercent);
            prefs.gpuAcceleration.set(static_cast<juce::KDJUserPrefs::GPUAcceleration>(gpuAcceleration));
        }
        processor = std::make_unique<KDJAudioProcessor>();
        processor->prepareToPlay(48000.0, 256);
        editor = std::make_unique<KDJAudioProcessorEditor>(*processor);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
    }

    ~OpenEditor()
    {
        editor.reset();
        processor.reset();
    }

    // Pumps the message loop until the render thread drew n frames; false after 20 s.
    bool waitFrames(int n) const
    {
        const int target = editor->framesRendered.load() + n;
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (editor->framesRendered.load() < target)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        return true;
    }

    std::unique_ptr<KDJAudioProcessor> processor;
    std::unique_ptr<KDJAudioProcessorEditor> editor;
};

void markDirty(const std::vector<juce::KDJRenderNode>& nodes)
{
    for (const auto& node : nodes)
    {
        if (node.scaffold != nullptr)
            node.scaffold->markDirty();
        markDirty(node.children);
    }
}

enum Frame
{
    clean = 0,
    allNodesDirty = 1,
    artworkDirty = 2
};

// One frame of the editor at a window scale: nothing changed, every drawn component dirty, or the artwork
// painted again (as after a resize).
void BM_EditorGLFrame(benchmark::State& state)
{
    OpenEditor open(static_cast<int>(state.range(0)));
    if (!open.waitFrames(5) || open.editor->glState.load() != KDJAudioProcessorEditor::glStateRendered)
    {
        state.SkipWithError("no OpenGL frame: run under xvfb-run with GLX");
        return;
    }
    auto& editor = *open.editor;
    const auto kind = static_cast<Frame>(state.range(1));
    editor.openGLContext.executeOnGLThread(
        [&](juce::OpenGLContext&) {
            for (auto _ : state)
            {
                if (kind == allNodesDirty)
                    if (const auto* snapshot = editor.renderSnapshot.takeNewest().value)
                        markDirty(snapshot->nodes);
                if (kind == artworkDirty)
                    editor.layoutDirty.store(true);
                editor.renderOpenGL();
                juce::gl::glFinish();
            }
        },
        true);
    state.counters["artwork_paints"] = editor.layoutPaints.load();
}
BENCHMARK(BM_EditorGLFrame)
    ->ArgNames({"scale", "kind"})
    ->Args({100, clean})
    ->Args({100, allNodesDirty})
    ->Args({200, allNodesDirty})
    ->Args({200, artworkDirty})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + 1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The share of one core the process spends pumping its message loop for 3 s of wall time.
double idleLoopShare()
{
    const auto cpu = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(3000);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return (processCpuSeconds() - cpu) / wall.count();
}

// What the window shows while nothing moves.
enum Resting
{
    plainWindow = 0,
    saveForm = 1,
    browser = 2,
    browserAdvanced = 3,
    midiLearn = 4,
    // Hidden by the host (the editor's own visibility) and off screen behind its back (its X window unmapped,
    // as when the host hides or minimises the window the plug-in's lies in).
    hidden = 5,
    unmapped = 6,
    // The plain window with the advanced pane open: what the browser over that pane compares with.
    advancedPane = 7,
    // The Save form (its caret blinking) in a window hidden by the host, or unmapped behind its back.
    saveFormHidden = 8,
    saveFormUnmapped = 9,
};

void unmap(KDJAudioProcessorEditor& editor)
{
    if (auto* peer = editor.getPeer())
        if (auto* display = XOpenDisplay(nullptr))
        {
            XUnmapWindow(display, reinterpret_cast<Window>(peer->getNativeHandle()));
            XCloseDisplay(display);
        }
}

void putAtRest(KDJAudioProcessorEditor& editor, Resting resting)
{
    using Editor = KDJAudioProcessorEditor;
    switch (resting)
    {
        case plainWindow: break;
        case advancedPane: editor.setAdvancedPaneOpen(true, false); break;
        case saveForm:
        case saveFormHidden:
        case saveFormUnmapped:
            editor.onModalRequest(Editor::presetFormModal, juce::makePresetModalSettings(0));
            // What opened animates in first.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(700);
            if (resting == saveFormHidden)
                editor.setVisible(false);
            if (resting == saveFormUnmapped)
                unmap(editor);
            break;
        case browserAdvanced: editor.setAdvancedPaneOpen(true, false); [[fallthrough]];
        case browser: editor.onModalRequest(Editor::presetBrowserModal, {}); break;
        case midiLearn: editor.toggleMidiLearn(); break;
        case hidden: editor.setVisible(false); break;
        case unmapped: unmap(editor); break;
    }
}

// An open window that nothing changes, through OpenGL (gpu 1) or in software (gpu 0), plain or with a form,
// the browser or MIDI learn on, or off screen: the whole process's CPU time (message thread, render thread,
// the rasteriser's threads) over 3 s of wall time, as a share of one core; "editor_share_pct" less what the
// same loop costs with no window (the loop polls its queue every millisecond while it waits, which a host's
// own loop does not charge to the plug-in). "frames" are those drawn in the 3 s.
void BM_IdleEditorCoreShare(benchmark::State& state)
{
    const double loopAlone = idleLoopShare();
    OpenEditor open(100, static_cast<int>(state.range(0)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1000);
    putAtRest(*open.editor, static_cast<Resting>(state.range(1)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1500);
    double share = 0.0;
    int frames = 0;
    for (auto _ : state)
    {
        const int before = open.editor->framesRendered.load();
        share = idleLoopShare();
        frames = open.editor->framesRendered.load() - before;
    }
    state.counters["core_share_pct"] = 100.0 * share;
    state.counters["editor_share_pct"] = 100.0 * (share - loopAlone);
    state.counters["frames"] = frames;
}
BENCHMARK(BM_IdleEditorCoreShare)
    ->ArgNames({"gpu", "rest"})
    ->ArgsProduct({{1}, {plainWindow, saveForm, browser, midiLearn, hidden, unmapped, advancedPane, browserAdvanced,
                         saveFormHidden, saveFormUnmapped}})
    ->ArgsProduct({{0}, {plainWindow, saveForm, midiLearn, hidden}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY") != nullptr)
        uibench::prepareXlibLikeAHost();
    std::string folder = (std::filesystem::temp_directory_path() / "orv-editor-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        return 1;
    orv::prefs::PrefStore::shared().setFolder(folder);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
