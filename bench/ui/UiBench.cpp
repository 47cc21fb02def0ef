// One frame of the drawn component tree: 60 components tiling the advanced window (866 × 396 points), all
// dirty or all idle, drawn in software and through OpenGL (Mesa's llvmpipe under a virtual display).
#include "KDJComponent.h"
#include "KDJGPUContext.h"
#include "KDJGLCalls.h"
#include "KDJRenderSnapshot.h"
#include "KDJRenderTree.h"

#include <benchmark/benchmark.h>
#include <gfx/Surface.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>
#include <vector>

namespace uibench
{
// Draws frames of a fixed grid of panels and reports their time and pixel memory. A tree builds
// the panels and collects their render nodes once; each frame then takes those nodes through three
// passes: noting changes, rendering each node, and compositing them into the frame. The software
// benchmark does this on the calling thread, the OpenGL one inside a job on the context's own
// thread. The main function opens a window and waits for its context before any benchmark runs,
// and shares it through a global pointer that stays null if there is none.
void prepareXlibLikeAHost();
}

using namespace juce;

namespace
{
constexpr int windowWidth = 866;
constexpr int windowHeight = 396;
constexpr int columns = 10;
constexpr int rows = 6;

// What a control's painter costs, roughly: a filled rounded panel, an outline, a disc.
class PanelPainter : public KDJSkiaComponent::PainterBase
{
public:
    PanelPainter(float w, float h) : width(w), height(h) {}
    void paint(gfx::Canvas* canvas) override
    {
        gfx::Paint fill(0xFF2A3440u, true);
        canvas->drawRoundRect({gfx::Rect::ofXYWH(1, 1, width - 2, height - 2), 6, 6}, fill);
        gfx::Paint outline(0xFF8090A0u, true);
        outline.stroke(1.5f);
        // The stroke reaches 0.75 to each side of its path, so with an inset of 1.5 its outer edge
        // stays 0.75 inside the panel's bounds.
        canvas->drawRoundRect({gfx::Rect::ofXYWH(1.5f, 1.5f, width - 3, height - 3), 6, 6}, outline);
        fill.setColor(0xFFE0A040u);
        canvas->drawCircle(width * 0.5f, height * 0.5f, std::min(width, height) * 0.3f, fill);
    }
    float width, height;
};

// The painter takes its size once, from the bounds given to the constructor; a later resize would
// leave it drawing at the old size.
class Panel : public KDJComponent
{
public:
    explicit Panel(Rectangle<int> bounds)
    {
        setBounds(bounds);
        setPainter(std::make_shared<PanelPainter>(static_cast<float>(bounds.getWidth()),
                                                  static_cast<float>(bounds.getHeight())));
    }
};

// Members are destroyed in reverse order: the snapshot first, then the panels, which leave their
// parent while root still exists. The panels are owned by the vector, not by root.
struct Tree
{
    Component root;
    std::vector<std::unique_ptr<Panel>> panels;
    KDJRenderSnapshot snapshot;

    Tree()
    {
        root.setSize(windowWidth, windowHeight);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                const auto x = c * windowWidth / columns;
                const auto y = r * windowHeight / rows;
                // Each size is the next edge minus this one, so rounding leaves no gaps or
                // overlaps: the column edges 0, 86, 173 and 259 give widths of 86, 87 and 86, and
                // the ten add up to 866.
                const Rectangle<int> bounds(x, y, (c + 1) * windowWidth / columns - x, (r + 1) * windowHeight / rows - y);
                root.addAndMakeVisible(*panels.emplace_back(std::make_unique<Panel>(bounds)));
            }
        QRVChecked<Rectangle<float>> clip;
        // Must follow the loop, as the nodes are collected once, from the children present now.
        collectRenderNodes(snapshot.nodes, root, clip);
    }

    void markAllDirty()
    {
        for (auto& node : snapshot.nodes)
            node.scaffold->markDirty();
    }

    double pixelBytes() const
    {
        double bytes = 0;
        for (const auto& node : snapshot.nodes)
            bytes += node.scaffold->pixels.size();
        return bytes;
    }
};

// Each pass covers all nodes before the next begins, so every change is noted before rendering
// starts and every node is rendered before the first is composited.
void softwareFrame(Tree& tree, gfx::Surface& frame, float scale)
{
    for (const auto& node : tree.snapshot.nodes)
        markRenderNodesChanged(*node.scaffold, node);
    for (const auto& node : tree.snapshot.nodes)
        renderSkiaTreeSoftware(*node.scaffold, scale);
    for (const auto& node : tree.snapshot.nodes)
        compositeSkiaTreeSoftware(*node.scaffold, frame.canvas());
}

void BM_SoftwareFrame(benchmark::State& state)
{
    const auto scale = static_cast<float>(state.range(0));
    const bool dirty = state.range(1) != 0;
    Tree tree;
    auto frame = gfx::Surface::make(static_cast<int>(windowWidth * scale), static_cast<int>(windowHeight * scale));
    // An untimed first frame does the initial rendering, so the idle runs measure frames in which
    // nothing was marked dirty.
    softwareFrame(tree, *frame, scale);
    for (auto _ : state)
    {
        if (dirty)
            tree.markAllDirty();
        softwareFrame(tree, *frame, scale);
        benchmark::DoNotOptimize(frame->pixels());
    }
    state.counters["pixel_MiB"] = tree.pixelBytes() / (1024.0 * 1024.0);
}
BENCHMARK(BM_SoftwareFrame)
    ->ArgNames({"scale", "dirty"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);

// The GL context the GL benchmarks draw with; none without a display.
class GLWindow : public Component, public OpenGLRenderer
{
public:
    void newOpenGLContextCreated() override { created = true; }
    void renderOpenGL() override {}
    void openGLContextClosing() override {}
    // Atomic because the context's render thread sets it while the main thread polls it.
    std::atomic<bool> created {false};
};

OpenGLContext* glContext = nullptr;

void BM_GLFrame(benchmark::State& state)
{
    if (glContext == nullptr)
    {
        state.SkipWithError("no OpenGL 3.2 context: run under xvfb-run");
        return;
    }
    const auto scale = static_cast<float>(state.range(0));
    const bool dirty = state.range(1) != 0;
    Tree tree;
    // The final argument, true, makes this call wait for the job, so the locals captured by
    // reference outlive their use. The timed loop itself runs on the GL thread, where the context
    // is current.
    glContext->executeOnGLThread(
        [&](OpenGLContext&) {
            KDJGPUContext gpu;
            if (!gpu.isUsable())
            {
                state.SkipWithError(gpu.getFailureReason().c_str());
                return;
            }
            gpu.renderingScale = scale;
            auto frame = KDJRenderTarget::create({}, windowWidth * scale, windowHeight * scale);
            frame->attachTexture();
            const auto drawFrame = [&] {
                gpu.pushRenderTarget(frame.get());
                gl::glClearColor(0, 0, 0, 0);
                gl::glClear(gl::GL_COLOR_BUFFER_BIT);
                gl::glEnable(gl::GL_BLEND);
                // Blending for premultiplied colours: the source is added as it is and the target
                // scaled by one minus the source's alpha. White at half alpha, stored as 0.5, over
                // black gives 0.5.
                gl::glBlendFunc(gl::GL_ONE, gl::GL_ONE_MINUS_SRC_ALPHA);
                for (const auto& node : tree.snapshot.nodes)
                    markRenderNodesChanged(*node.scaffold, node);
                for (const auto& node : tree.snapshot.nodes)
                    renderSkiaTree(*node.scaffold, &gpu);
                for (const auto& node : tree.snapshot.nodes)
                    compositeSkiaTree(*node.scaffold, &gpu);
                gpu.popRenderTarget();
                // The frame is done only when the rasteriser is.
                gl::glFinish();
            };
            drawFrame();
            for (auto _ : state)
            {
                if (dirty)
                    tree.markAllDirty();
                drawFrame();
            }
            // Counted before releaseAll(), while the textures are still held. Nodes without a live
            // texture are skipped; the others count four bytes per pixel.
            double textureBytes = 0;
            for (const auto& node : tree.snapshot.nodes)
                if (auto texture = node.scaffold->texture.lock())
                    textureBytes += 4.0 * texture->width * texture->height;
            state.counters["pixel_MiB"] = tree.pixelBytes() / (1024.0 * 1024.0);
            state.counters["texture_MiB"] = textureBytes / (1024.0 * 1024.0);
            frame->release();
            gpu.releaseAll();
        },
        true);
}
// Wall-clock time is used because the software rasteriser also works on threads of its own, whose
// work the timed thread's CPU time would miss.
BENCHMARK(BM_GLFrame)
    ->ArgNames({"scale", "dirty"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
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
        // The version and the renderer have to be set before attachTo(). With component painting
        // and continuous repainting off, the GL thread is left to the benchmarks' jobs.
        context.setOpenGLVersionRequired(OpenGLContext::openGL3_2);
        context.setComponentPaintingEnabled(false);
        context.setContinuousRepainting(false);
        context.setRenderer(window.get());
        context.attachTo(*window);
        // The context is created asynchronously, so messages are dispatched in slices of 10 ms
        // until the callback reports it or 20 seconds pass. After a timeout glContext stays null,
        // and the GL benchmarks are skipped while the software ones still run.
        const auto deadline = Time::getMillisecondCounter() + 20000;
        while (!window->created && Time::getMillisecondCounter() < deadline)
            MessageManager::getInstance()->runDispatchLoopUntil(10);
        if (window->created)
            glContext = &context;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before detaching, so the pointer never refers to a detached context.
    glContext = nullptr;
    context.detach();
    return 0;
}
