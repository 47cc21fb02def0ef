// The preset list at its largest: 1,000 user presets with notes and the 29 factory presets. Building and
// laying it out, opening the browser over it, building each preset form, one wheel notch over it (the message thread's share, then the next frame on the render
// thread, in software and through OpenGL under a virtual display) and the relayout every selection runs.
#include "KDJGLCalls.h"
#include "KDJGPUContext.h"
#include "KDJPresetComponent.h"
#include "KDJPresetView.h"
#include "KDJRenderSnapshot.h"
#include "KDJRenderTree.h"
#include "KDJViewport.h"
#include "PresetTestSupport.h"
#include "makePresetModal.h"

#include <benchmark/benchmark.h>
#include <gfx/Surface.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace uibench
{
void prepareXlibLikeAHost();
}

using namespace juce;
using nlohmann::json;

namespace
{
// The browser panel's list area.
constexpr int viewWidth = 430;
constexpr int viewHeight = 300;

// A store over temporary files; the real home folder is never read.
struct Store
{
    TempLocations locations;
    StoreUnderTest t;

    Store()
    {
        std::vector<json> presets;
        for (int i = 0; i < 1000; ++i)
        {
            auto p = presetJson("User preset " + std::to_string(i), "u-" + std::to_string(i), {{1, 2.0 + i % 20}});
            p["note"] = "a note of some length, as people write them, which wraps on narrow lists (" + std::to_string(i) + ")";
            presets.push_back(std::move(p));
        }
        writeFile(locations.userFile(), json {{"OV3X", entryJson({{"User", presets}}, "u-0")}}.dump());
        writeFile(locations.factoryFile(), readFile(File(ORV_FACTORY_PRESETS_FILE)));
        t.store->init();
    }
};

Store& store()
{
    static Store instance;
    return instance;
}

void BM_BuildAndLayoutList(benchmark::State& state)
{
    auto controller = store().t.store;
    for (auto _ : state)
    {
        auto list = std::make_shared<KDJPresetComponent>(controller);
        list->setSize(viewWidth, 0);
        list->updateLayout();
        benchmark::DoNotOptimize(list->getHeight());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["presets"] = static_cast<double>(controller->presets.size());
}
BENCHMARK(BM_BuildAndLayoutList)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RelayoutOnSelection(benchmark::State& state)
{
    auto controller = store().t.store;
    auto list = std::make_shared<KDJPresetComponent>(controller);
    list->setSize(viewWidth, 0);
    list->updateLayout();
    const auto current = controller->current().value;
    for (auto _ : state)
        controller->presetSelected.emit(current);
}
BENCHMARK(BM_RelayoutOnSelection)->Unit(benchmark::kMillisecond);

// Opening the browser on the 1,000 user presets: showing the panel reads the files again, and the rebuild
// the reload asks for builds and lays out the list and reveals the current preset, far down the section.
void BM_OpenBrowser(benchmark::State& state)
{
    auto controller = store().t.store;
    controller->applyPreset(900, 1, true);
    KDJPresetView view(controller);
    view.setBounds(0, 0, 450, 344);
    for (auto _ : state)
    {
        view.setVisible(true);
        view.handleAsyncUpdate();
        benchmark::DoNotOptimize(view.getViewport().getLastVisibleArea());
        state.PauseTiming();
        view.cancelPendingUpdate();
        view.setVisible(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenBrowser)->Unit(benchmark::kMillisecond)->Iterations(20);

// Building a preset form of each kind with its rows, as the editor does for every request.
void BM_BuildForm(benchmark::State& state)
{
    auto controller = store().t.store;
    KDJModalViewer::ModalSettings request;
    request.dismissable = true;
    request.values[0] = static_cast<int>(state.range(0));
    request.values[1] = "User preset 7";
    request.values[2] = "";
    request.values[3] = "u-7";
    request.values[4] = false;
    const String url("https://tavrosine.example/orvalume/3.15.0?vd=4.5&gtt=250");
    KDJPresetController::Values values {};
    for (auto _ : state)
        benchmark::DoNotOptimize(makePresetModal(controller, url, request, 512, values));
}
BENCHMARK(BM_BuildForm)->ArgName("kind")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The list in its viewport, as the browser shows it, and the snapshot the editor's timer takes of it.
struct Scene
{
    Component root;
    KDJViewport viewport;
    std::shared_ptr<KDJPresetComponent> list;

    Scene()
    {
        auto controller = store().t.store;
        list = std::make_shared<KDJPresetComponent>(controller);
        list->setSize(viewWidth, 0);
        list->updateLayout();
        root.setSize(viewWidth, viewHeight);
        root.addAndMakeVisible(viewport);
        viewport.setBounds(root.getLocalBounds());
        viewport.setScrollBarsShown(true, false);
        viewport.setViewedComponent(list);
    }

    // One notch down (back to the top at the end), then the snapshot: the message thread's frame work.
    KDJRenderSnapshot notch()
    {
        auto& row = *list->headers.front()->getRows().front();
        MouseWheelDetails wheel {};
        wheel.deltaY = -50.0f / 256.0f;
        const Point<float> at(10.0f, 5.0f);
        const auto now = Time::getCurrentTime();
        const MouseEvent event(Desktop::getInstance().getMainMouseSource(), at, ModifierKeys(),
                               MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation,
                               MouseInputSource::defaultRotation, MouseInputSource::defaultTiltX,
                               MouseInputSource::defaultTiltY, &row, &row, now, at, now, 1, false);
        const auto before = list->getY();
        row.mouseWheelMove(event, wheel);
        if (list->getY() == before)
            list->setTopLeftPosition(0, 0);
        KDJRenderSnapshot snapshot;
        QRVChecked<Rectangle<float>> clip;
        collectRenderNodes(snapshot.nodes, root, clip);
        return snapshot;
    }
};

void BM_WheelNotchMessageThread(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.notch());
}
BENCHMARK(BM_WheelNotchMessageThread)->Unit(benchmark::kMillisecond);

void BM_WheelNotchSoftwareFrame(benchmark::State& state)
{
    const auto scale = static_cast<float>(state.range(0));
    Scene scene;
    auto frame = gfx::Surface::make(static_cast<int>(viewWidth * scale), static_cast<int>(viewHeight * scale));
    const auto draw = [&](const KDJRenderSnapshot& snapshot) {
        for (const auto& node : snapshot.nodes)
            markRenderNodesChanged(*node.scaffold, node);
        for (const auto& node : snapshot.nodes)
            renderSkiaTreeSoftware(*node.scaffold, scale);
        frame->canvas().clear(0);
        for (const auto& node : snapshot.nodes)
            compositeSkiaTreeSoftware(*node.scaffold, frame->canvas());
    };
    draw(scene.notch());
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto snapshot = scene.notch();
        state.ResumeTiming();
        draw(snapshot);
    }
}
BENCHMARK(BM_WheelNotchSoftwareFrame)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

class GLWindow : public Component, public OpenGLRenderer
{
public:
    void newOpenGLContextCreated() override { created = true; }
    void renderOpenGL() override {}
    void openGLContextClosing() override {}
    std::atomic<bool> created {false};
};

OpenGLContext* glContext = nullptr;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_WheelNotchGLFrame(benchmark::State& state)
{
    if (glContext == nullptr)
    {
        state.SkipWithError("no OpenGL 3.2 context: run under xvfb-run");
        return;
    }
    const auto scale = static_cast<float>(state.range(0));
    Scene scene;
    // The snapshots are taken on this (the message) thread, the frames drawn on the GL thread.
    std::vector<KDJRenderSnapshot> snapshots;
    for (auto _ : state)
    {
        state.PauseTiming();
        snapshots.push_back(scene.notch());
        state.ResumeTiming();
    }
    const auto frames = static_cast<std::size_t>(state.iterations());
    double seconds = 0.0;
    double threadSeconds = 0.0;
    glContext->executeOnGLThread(
        [&](OpenGLContext&) {
            KDJGPUContext gpu;
            if (!gpu.isUsable())
                return;
            gpu.renderingScale = scale;
            auto frame = KDJRenderTarget::create({}, viewWidth * scale, viewHeight * scale);
            frame->attachTexture();
            const auto drawFrame = [&](const KDJRenderSnapshot& snapshot) {
                gpu.pushRenderTarget(frame.get());
                gl::glClearColor(0, 0, 0, 0);
                gl::glClear(gl::GL_COLOR_BUFFER_BIT);
                gl::glEnable(gl::GL_BLEND);
                gl::glBlendFunc(gl::GL_ONE, gl::GL_ONE_MINUS_SRC_ALPHA);
                for (const auto& node : snapshot.nodes)
                    markRenderNodesChanged(*node.scaffold, node);
                for (const auto& node : snapshot.nodes)
                    renderSkiaTree(*node.scaffold, &gpu);
                for (const auto& node : snapshot.nodes)
                    compositeSkiaTree(*node.scaffold, &gpu);
                gpu.popRenderTarget();
                gl::glFinish();
            };
            const auto start = Time::getHighResolutionTicks();
            const auto threadStart = threadCpuSeconds();
            for (std::size_t i = 0; i < frames; ++i)
                drawFrame(snapshots[i]);
            threadSeconds = threadCpuSeconds() - threadStart;
            seconds = Time::highResolutionTicksToSeconds(Time::getHighResolutionTicks() - start);
            frame->release();
            gpu.releaseAll();
        },
        true);
    // The frames were timed on the GL thread; the loop above only collected what they draw. The frame's
    // wall time includes the rasteriser (Mesa's runs on threads of its own), the thread's CPU time only
    // what the render thread itself does: our passes, the driver's calls and texture uploads.
    state.counters["gl_frame_ms"] = benchmark::Counter(seconds * 1000.0 / static_cast<double>(frames));
    state.counters["gl_thread_cpu_ms"] = benchmark::Counter(threadSeconds * 1000.0 / static_cast<double>(frames));
}
BENCHMARK(BM_WheelNotchGLFrame)->ArgName("scale")->Arg(1)->Arg(2)->Iterations(200)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    const bool haveDisplay = std::getenv("DISPLAY") != nullptr;
    if (haveDisplay)
        uibench::prepareXlibLikeAHost();
    ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<GLWindow> window;
    OpenGLContext context;
    if (haveDisplay)
    {
        window = std::make_unique<GLWindow>();
        window->setSize(64, 64);
        window->addToDesktop(0);
        window->setVisible(true);
        context.setOpenGLVersionRequired(OpenGLContext::openGL3_2);
        context.setComponentPaintingEnabled(false);
        context.setContinuousRepainting(false);
        context.setRenderer(window.get());
        context.attachTo(*window);
        const auto deadline = Time::getMillisecondCounter() + 20000;
        while (!window->created && Time::getMillisecondCounter() < deadline)
            MessageManager::getInstance()->runDispatchLoopUntil(10);
        if (window->created)
            glContext = &context;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    glContext = nullptr;
    context.detach();
    return 0;
}
