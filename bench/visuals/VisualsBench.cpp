// One frame of the visuals: nine meter-sized children through the compositor, every one dirty or none,
// drawn in software (the editor's paint takes the redrawn area) and through OpenGL (Mesa's llvmpipe under a
// virtual display: upload and blit of every child).
#include "KDJGLCalls.h"
#include "KDJRenderTarget.h"
#include "QRVLEDMeter.h"
#include "QRVLevelIndicator.h"
#include "QRVLevelMeter.h"
#include "QRVSketchCompositor.h"

#include <benchmark/benchmark.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace uibench
{
// Main calls this before JUCE starts, and only when a display is set.
void prepareXlibLikeAHost();
}

namespace
{
using Children = std::vector<std::shared_ptr<QRVSketch>>;
// A fixed step, so the animation advances equally per frame however long a frame really takes.
constexpr float frameTime = 1.0f / 60.0f;

// The product's meters, and its two faders' bars once more in the accent colours: nine children.
Children makeMeters()
{
    using Preset = QRVLevelMeter::ColorPreset;
    KDSketchAudioParams audio;
    audio.dspSampleRate = 48000.0;
    auto level = std::make_shared<QRVLevelMeter>(6, Preset::neutral);
    level->orientation = 1;
    level->inverted = 1;
    auto predelay = std::make_shared<QRVLevelMeter>(1, Preset::neutral);
    predelay->orientation = 1;
    predelay->inverted = 1;
    predelay->rawValue = true;
    auto indicator = std::make_shared<QRVLevelIndicator>(5, audio, 100.0f);
    indicator->vertical = false;
    indicator->markerSide = 3;
    Children children {std::make_shared<QRVLevelMeter>(3, Preset::neutral),
                       std::make_shared<QRVLevelMeter>(4, Preset::neutral),
                       indicator,
                       level,
                       std::make_shared<QRVLevelMeter>(7, Preset::neutral),
                       predelay,
                       std::make_shared<QRVLEDMeter>(8),
                       std::make_shared<QRVLevelMeter>(3, Preset::parameter),
                       std::make_shared<QRVLevelMeter>(4, Preset::parameter)};
    // Mid-scale, so that every bar has something to fill.
    for (const auto& child : children)
        if (auto* meter = dynamic_cast<QRVLevelMeter*>(child.get()))
            meter->target = meter->level = (meter->minimum + meter->maximum) / 2.0f;
    return children;
}

// Makes the next render repaint each child through its first layer, so every child needs at least
// one. Callers place it between prepare and render.
void markDirty(const Children& children)
{
    for (const auto& child : children)
        child->layers[0].state = 1;
}

// The state one benchmark carries from frame to frame. Call settle before timing, then prepare and
// render once per iteration.
struct Frame
{
    // With gl false the context pointer is null, which selects software drawing. With gl true,
    // glContext must already be set.
    Frame(float s, bool gl) : context {gl ? glContext : nullptr, s, 1.0f} {}

    // Two seconds of frames: every ballistic (the over amount of the meters whose range lies above 0)
    // settles, so that an idle frame is idle.
    void settle(const std::function<void()>& render)
    {
        // 120 steps of 1/60 s make the two seconds.
        for (int i = 0; i < 120; ++i)
        {
            prepare();
            render();
        }
    }

    // Only the first call asks for a rebuild. Since settling comes before the timed loop, that
    // cost stays out of the measurement.
    void prepare()
    {
        compositor.prepare(context, rebuild, children);
        rebuild = false;
        for (const auto& child : children)
            compositor.prepareChild(*child, frameTime);
    }

    // Set by main once a context exists and cleared before it is detached. Null means that the GL
    // benchmark has to skip.
    static inline juce::OpenGLContext* glContext = nullptr;
    Children children = makeMeters();
    QRVSketchCompositor compositor;
    QRVRenderContext context;
    bool rebuild = true;
};

void BM_SoftwareFrame(benchmark::State& state)
{
    const auto scale = static_cast<float>(state.range(0));
    const bool dirty = state.range(1) != 0;
    Frame frame(scale, false);
    // Both sides grow with the scale, so scale 2 has four times the pixels of scale 1.
    juce::Image screen(juce::Image::ARGB, static_cast<int>(kEditorWidth * scale),
                       static_cast<int>(kEditorHeight * scale), true, juce::SoftwareImageType());
    frame.settle([&] { frame.compositor.render(frame.children, false); });
    // Summed over all iterations and averaged by the counter: two 10 x 20 rectangles in each frame
    // report 400.
    double redrawn = 0;
    for (auto _ : state)
    {
        frame.prepare();
        if (dirty)
            markDirty(frame.children);
        frame.compositor.render(frame.children, false);
        // The editor repaints what the render redrew, and only that.
        const auto& area = frame.compositor.redrawnArea;
        for (const auto& r : area)
            redrawn += r.getWidth() * r.getHeight();
        if (!area.isEmpty())
        {
            // An idle frame with an empty area never gets here, so it costs only the prepare and
            // the render.
            juce::Graphics g(screen);
            g.reduceClipRegion(area);
            frame.compositor.paintSoftware(g, frame.children);
        }
    }
    state.counters["redrawn_px"] = benchmark::Counter(redrawn, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SoftwareFrame)
    ->ArgNames({"scale", "dirty"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMicrosecond);

// The compositor's part alone: every child repainted into its target, without the editor's paint.
void BM_SoftwareRenderOnly(benchmark::State& state)
{
    // There is no dirty argument because the loop marks the children in every iteration.
    Frame frame(static_cast<float>(state.range(0)), false);
    frame.settle([&] { frame.compositor.render(frame.children, false); });
    for (auto _ : state)
    {
        frame.prepare();
        markDirty(frame.children);
        frame.compositor.render(frame.children, false);
    }
}
BENCHMARK(BM_SoftwareRenderOnly)->ArgNames({"scale"})->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GLFrame(benchmark::State& state)
{
    // Checked first because the pointer is dereferenced below.
    if (Frame::glContext == nullptr)
    {
        state.SkipWithError("no OpenGL 3.2 context: run under xvfb-run");
        return;
    }
    const auto scale = static_cast<float>(state.range(0));
    const bool dirty = state.range(1) != 0;
    // GL calls need the thread on which the context is current. The final true blocks until the
    // lambda ends, which keeps its captures by reference valid.
    Frame::glContext->executeOnGLThread(
        [&](juce::OpenGLContext&) {
            Frame frame(scale, true);
            const int width = static_cast<int>(kEditorWidth * scale);
            const int height = static_cast<int>(kEditorHeight * scale);
            // An offscreen target takes the composited frame in place of the small window.
            auto target = juce::KDJRenderTarget::create({}, static_cast<float>(width), static_cast<float>(height));
            target->attachTexture();
            const auto drawFrame = [&] {
                // Clears the target so no frame blends over the last one, then binds framebuffer 0
                // again. The compositor is told its destination through QRVFrameTarget.
                juce::gl::glBindFramebuffer(juce::gl::GL_FRAMEBUFFER, target->framebuffer);
                juce::gl::glClearColor(0, 0, 0, 0);
                juce::gl::glClear(juce::gl::GL_COLOR_BUFFER_BIT);
                juce::gl::glBindFramebuffer(juce::gl::GL_FRAMEBUFFER, 0);
                frame.compositor.render(frame.children, false, QRVFrameTarget {target->framebuffer, width, height});
                // The frame is done only when the rasteriser is.
                juce::gl::glFinish();
            };
            // One prepare with the GL context comes first, so that the check below judges the
            // compositor after its set-up.
            frame.prepare();
            if (frame.compositor.gpuContext == nullptr || !frame.compositor.gpuContext->isUsable())
            {
                state.SkipWithError("the GL context cannot composite");
                return;
            }
            frame.settle(drawFrame);
            // Taken after settling, so the calls made by set-up and the first uploads are left out
            // of the average.
            const auto callsBefore = juce::KDJGL::callCount;
            for (auto _ : state)
            {
                frame.prepare();
                if (dirty)
                    markDirty(frame.children);
                drawFrame();
            }
            // The GL calls of the compositor itself (the benchmark's clear and finish are not counted).
            state.counters["gl_calls"] = benchmark::Counter(static_cast<double>(juce::KDJGL::callCount - callsBefore),
                                                            benchmark::Counter::kAvgIterations);
            // Released inside the lambda, while the context is still current on this thread.
            target->release();
            frame.compositor.releaseGPU(frame.children);
        },
        true);
}
// Wall time includes the wait in glFinish for the rasteriser's threads, which the CPU time of one
// thread would miss.
BENCHMARK(BM_GLFrame)
    ->ArgNames({"scale", "dirty"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Exists only to own a context and report its creation. Rendering stays empty because the
// benchmark submits its own GL work.
class GLWindow : public juce::Component, public juce::OpenGLRenderer
{
public:
    void newOpenGLContextCreated() override { created = true; }
    void renderOpenGL() override {}
    void openGLContextClosing() override {}
    // Atomic because the GL thread sets it while main polls it.
    std::atomic<bool> created {false};
};
} // namespace

int main(int argc, char** argv)
{
    const bool haveDisplay = std::getenv("DISPLAY") != nullptr;
    if (haveDisplay)
        uibench::prepareXlibLikeAHost();
    // Declared before the window and the context, so it is destroyed after both.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<GLWindow> window;
    juce::OpenGLContext context;
    if (haveDisplay)
    {
        window = std::make_unique<GLWindow>();
        window->setSize(64, 64);
        window->addToDesktop(0);
        window->setVisible(true);
        context.setOpenGLVersionRequired(juce::OpenGLContext::openGL3_2);
        // With component painting and continuous repainting off, the window adds no drawing of its
        // own between timed frames.
        context.setComponentPaintingEnabled(false);
        context.setContinuousRepainting(false);
        context.setRenderer(window.get());
        context.attachTo(*window);
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        // Dispatches messages in 10 ms slices while waiting, so the window's events are handled.
        // If 20 seconds pass without a context, glContext stays null and the software benchmarks
        // still run.
        while (!window->created && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        if (window->created)
            Frame::glContext = &context;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before the detach so that the pointer never refers to a detached context.
    Frame::glContext = nullptr;
    context.detach();
    return 0;
}
