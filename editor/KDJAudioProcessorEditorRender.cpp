// The editor's OpenGL side: the context's set-up, the frames the render thread draws, and the hand-over to the
// software frame when OpenGL cannot draw the window.
#include "KDJAudioProcessorEditor.h"

#include "KDJDiagnostic.h"
#include "KDJRenderTree.h"
#include "MeterMessaging.h"
#include "glVersionAtLeast.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

using namespace juce;
using namespace juce::gl;

namespace
{
std::int64_t nanosecondsOf(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Frames without a visual before the stand-in configuration is tried: a host that prepares the plug-in
// right after opening the window gets its own configuration built first.

KDSketchAudioParams placeholderConfiguration()
{
    KDSketchAudioParams p;
    p.dspBlockSize = 256;
    p.maxBlockSize = 256;
    p.dspSampleRate = 48000.0;
    p.sampleRate = 48000.0;
    p.numInputChannels = 2;
    p.numOutputChannels = 2;
    p.latencySamples = 0;
    p.inputLayoutKind = 1;
    p.outputLayoutKind = 1;
    return p;
}

// Where the editor notes how its OpenGL context fared when the context closes: set by end-to-end tests,
// which cannot reach the editor inside a loaded plug-in. It also turns on the per-frame error check.
const char* glReportPath()
{
    static const char* const path = std::getenv("ORV_GL_REPORT");
    return path;
}

void logOnce(bool& logged, const String& text)
{
    if (logged)
        return;
    logged = true;
    Logger::writeToLog("Orvalume: " + text);
}
} // namespace

void KDJAudioProcessorEditor::attachOpenGLContext()
{
#if JUCE_DEBUG
    checkGLErrors.store(true);
#else
    checkGLErrors.store(glReportPath() != nullptr);
#endif
    // "Reduced" acceleration draws in software from the start: no context, no render thread.
    if (gpuSetting != 1)
        return;
    orv::quietLostWindowErrors();
    openGLContext.attachTo(*this);
}

void KDJAudioProcessorEditor::checkHostWindow()
{
    auto* peer = getPeer();
    const auto window = peer != nullptr ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0ul;
    const bool drawsWithContext = gpuSetting == 1 && glState.load() != glStateUnusable;
    if (hostWindowLost && window != lostWindow)
    {
        // Shown in a window again.
        hostWindowLost = false;
        layoutDirty.store(true);
        if (drawsWithContext)
            openGLContext.attachTo(*this);
        else
            repaint();
    }
    // Only a render thread can be caught drawing into a window that is gone.
    hostWindowWatch.watch(drawsWithContext && !hostWindowLost ? window : 0ul);
    if (!hostWindowLost && hostWindowWatch.watchedWindow() != 0 && hostWindowWatch.destroyed())
    {
        hostWindowLost = true;
        lostWindow = window;
        openGLContext.detach();
    }
}

void KDJAudioProcessorEditor::checkOpenGLState()
{
    if (gpuSetting == 1 && glState.load() == glStateUnknown)
    {
        // A context that never draws (no GLX, a driver that fails every frame) would leave the window blank.
        if (!openGLContext.isAttached())
            attachedSince = 0;
        else if (attachedSince == 0)
            attachedSince = clockNanoseconds();
        else if (clockNanoseconds() - attachedSince >= firstFrameTimeoutNanoseconds)
        {
            int expected = glStateUnknown;
            if (glState.compare_exchange_strong(expected, glStateUnusable))
                Logger::writeToLog("Orvalume: the OpenGL context drew no frame; drawing in software");
        }
    }
    if (glState.load() == glStateUnusable && !softwareFallbackApplied)
    {
        softwareFallbackApplied = true;
        openGLContext.detach();
        layoutDirty.store(true);
        repaint();
    }
}

void KDJAudioProcessorEditor::updateVisual()
{
    // The timer may step the visual between frames (stepWithoutFrame): the two take turns.
    const std::lock_guard<std::recursive_mutex> visualLock(sketchHost.mutex);
    audioProcessor.renderQueue.drain(this);

    const auto taken = audioProcessor.renderParams.takeNewest();
    if (taken.value != nullptr && (taken.isNew || !renderHasConfig))
    {
        renderHasConfig = true;
        sketchHost.createSketch(taken.value->meterMessaging, *taken.value);
    }

    // The placeholder stands in only until the processor publishes a configuration; one that has no visual
    // (no outputs) must not bring one back.
    if (sketchHost.hasSketch())
        placeholderCounter = 0;
    else if (!renderHasConfig && placeholderCounter++ >= placeholderWaitFrames)
        sketchHost.createSketch({}, placeholderConfiguration());

    if (sketchHost.registry != nullptr)
    {
        // A meter that fails to take its data costs that data, never the frame.
        try
        {
            sketchHost.registry->drain();
        }
        catch (...)
        {
        }
    }
}

void KDJAudioProcessorEditor::runSoftwareVisualFrame()
{
    audioProcessor.renderQueue.claimConsumer();
    audioProcessor.renderLastFrameTime.store(clockNanoseconds());
    // Nothing may leave the timer either: a visual that fails is simply not drawn this tick.
    try
    {
        updateVisual();
        if (modalViewer->shown.load())
            return;
        // A render thread that just gave up may still be leaving its last frame.
        const std::lock_guard<std::recursive_mutex> visualLock(sketchHost.mutex);
        const QRVRenderContext context {nullptr, 1.0f, uiScale.load()};
        sketchHost.prepareFrame(context);
        sketchHost.renderFrame(context);
    }
    catch (...)
    {
        logOnce(renderFailureLogged, "the visual failed to draw");
    }
}

void KDJAudioProcessorEditor::newOpenGLContextCreated()
{
    releaseGLResources();
    gpuContext = std::make_unique<KDJGPUContext>();
    gpuContext->uiScale = uiScale.load();
    gpuContext->renderingScale = static_cast<float>(openGLContext.getRenderingScale()) * hostScale.load();
    layoutDirty.store(true);
    // The framework makes the new context current on its render thread and releases it only at the end of a
    // frame: a pass that created it without a frame asked for would leave it current there, while a detach
    // makes it current on the message thread. Asking now makes the pass that created it draw and release it.
    openGLContext.triggerRepaint();
}

void KDJAudioProcessorEditor::openGLContextClosing()
{
    releaseGLResources();
    // The names are gone with releaseAll; the object goes with the context that made them.
    gpuContext.reset();

    if (const auto* path = glReportPath())
    {
        KDJDiagnostic::Source source;
        source.processor = &audioProcessor;
        const auto format = KDJDiagnostic::collect(source, true)["format"];
        if (auto* file = std::fopen(path, "a"))
        {
            std::fprintf(file, "state=%d frames=%d error=0x%x format=%s\n", glState.load(), framesRendered.load(),
                         firstGLError.load(), format.toRawUTF8());
            std::fclose(file);
        }
    }
}

void KDJAudioProcessorEditor::releaseGLResources()
{
    layoutSurface.reset();
    if (layoutTexture != nullptr)
    {
        if (OpenGLContext::getCurrentContext() != nullptr)
            layoutTexture->release();
        layoutTexture.reset();
    }
    layoutWidth = 0;
    layoutHeight = 0;
    layoutScale = 0.0f;
    sketchHost.releaseGPU();
    // The host dropped its meters' registrations with the GPU objects: the next frame hands it the
    // configuration again so they come back.
    renderHasConfig = false;
    if (gpuContext != nullptr && OpenGLContext::getCurrentContext() != nullptr)
        gpuContext->releaseAll();
}

void KDJAudioProcessorEditor::paintLayoutImage(KDJLayoutComponent& layout, gfx::Canvas& canvas, float scale)
{
    const auto alpha = layout.getAlpha();
    const auto saved = alpha < 1.0f ? canvas.saveLayer(alpha) : canvas.save();
    canvas.scale(scale, scale);
    layout.paint(&canvas);
    canvas.restoreToCount(saved);
}

void KDJAudioProcessorEditor::finishFrameLoad(KDJAudioProcessor::CPUUsage& load, std::int64_t elapsedNanoseconds)
{
    const double x = static_cast<double>(elapsedNanoseconds) * 1e-6 * 60.0 * 0.1;
    load.count += 1;
    if (load.count == 1)
    {
        load.oldMean = load.newMean = x;
        load.oldSpread = 0.0;
    }
    else
    {
        load.newMean = load.oldMean + (x - load.oldMean) / static_cast<double>(load.count);
        load.newSpread = load.oldSpread + (x - load.newMean) * (x - load.oldMean);
        load.oldMean = load.newMean;
        load.oldSpread = load.newSpread;
    }
    load.mean.exchange(static_cast<float>(load.newMean));
}

void KDJAudioProcessorEditor::renderOpenGL()
{
    const auto frameStart = std::chrono::steady_clock::now();
    lastFrameTime.store(nanosecondsOf(frameStart));
    // Final: the timer detaches the context and the software frame takes over.
    if (glState.load() == glStateUnusable)
        return;

    auto& load = *gpuLoad;
    if (load.enabled.load())
    {
        if (load.mean.load() == -1.0f)
            load.count = 0;
        load.start = frameStart;
        load.measuring = true;
    }

    // Nothing may leave the framework's render thread: a failed frame hands the window to software.
    try
    {
        renderFrameBody(frameStart);
    }
    catch (const std::exception& e)
    {
        glState.store(glStateUnusable);
        logOnce(renderFailureLogged, String("an OpenGL frame failed (") + e.what() + "); drawing in software");
    }
    catch (...)
    {
        glState.store(glStateUnusable);
        logOnce(renderFailureLogged, "an OpenGL frame failed; drawing in software");
    }

    if (checkGLErrors.load())
    {
        const auto error = glGetError();
        if (error != GL_NO_ERROR)
        {
            while (glGetError() != GL_NO_ERROR)
            {
            }
            unsigned none = 0;
            if (firstGLError.compare_exchange_strong(none, static_cast<unsigned>(error)))
                Logger::writeToLog("Orvalume: OpenGL error 0x" + String::toHexString(static_cast<int>(error)));
        }
    }
}

void KDJAudioProcessorEditor::renderFrameBody(std::chrono::steady_clock::time_point frameStart)
{
    audioProcessor.renderQueue.claimConsumer();
    audioProcessor.renderLastFrameTime.store(nanosecondsOf(frameStart));

    updateVisual();

    if (glState.load() != glStateRendered)
    {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const bool capable = OpenGLContext::getCurrentContext() == &openGLContext && openGLContext.isActive()
                          && openGLContext.getTargetComponent() != nullptr && openGLContext.areShadersAvailable()
                          && glVersionAtLeast(version, 3, 2) && gpuContext != nullptr && gpuContext->isUsable();
        if (!capable)
        {
            glState.store(glStateUnusable);
            logOnce(renderFailureLogged,
                    String("OpenGL ") + (version != nullptr ? version : "(none)") + " cannot draw the window"
                        + (gpuContext != nullptr && !gpuContext->getFailureReason().empty()
                               ? " (" + String(gpuContext->getFailureReason()) + ")"
                               : String())
                        + "; drawing in software");
            return;
        }
    }

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    const int height = viewport[3];
    // Pixels per editor point: the host's scale is a transform of the editor, which enlarges the viewport
    // without changing the display's scale.
    const auto renderScale = static_cast<float>(openGLContext.getRenderingScale()) * hostScale.load();
    const float ui = uiScale.load();
    gpuContext->renderingScale = renderScale;
    gpuContext->uiScale = ui;

    defaultTarget.framebuffer = openGLContext.getFrameBufferID();
    defaultTarget.width = static_cast<float>(width);
    defaultTarget.height = static_cast<float>(height);
    gpuContext->pushRenderTarget(&defaultTarget);
    bool targetPushed = true;
    const ScopeGuard popRenderTargetGuard {[this, &targetPushed] {
        if (targetPushed && gpuContext != nullptr)
            gpuContext->popRenderTarget();
    }};

    glEnable(GL_MULTISAMPLE);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // The artwork is painted again only for a new context, size or scale, or when what it shows changed.
    const auto artworkScale = ui * renderScale;
    const bool dirty = layoutDirty.exchange(false) || layoutSurface == nullptr || layoutTexture == nullptr;
    if (dirty || width != layoutWidth || height != layoutHeight || artworkScale != layoutScale)
    {
        layoutWidth = width;
        layoutHeight = height;
        layoutScale = artworkScale;
        const bool fits = width > 0 && height > 0 && width <= gpuContext->getMaxTextureSize()
                       && height <= gpuContext->getMaxTextureSize();
        if (fits && (layoutSurface == nullptr || layoutSurface->width() != width || layoutSurface->height() != height))
            layoutSurface = gfx::Surface::make(width, height);
        if (!fits || layoutSurface == nullptr)
        {
            layoutSurface.reset();
            glState.store(glStateUnusable);
            logOnce(renderFailureLogged, "the window's artwork cannot be made at " + String(width) + " x "
                                             + String(height) + "; drawing in software");
            return;
        }
        auto& canvas = layoutSurface->canvas();
        canvas.resetMatrix();
        canvas.clear(0);
        paintLayoutImage(advancedLayout, canvas, artworkScale);
        paintLayoutImage(basicLayout, canvas, artworkScale);
        cairo_surface_flush(layoutSurface->nativeHandle());
        if (layoutTexture == nullptr || layoutTexture->width != width || layoutTexture->height != height)
        {
            if (layoutTexture != nullptr)
                layoutTexture->release();
            layoutTexture = std::make_shared<KDJTexture>(width, height);
        }
        layoutTexture->upload(layoutSurface->pixels(), 0.0f, 0.0f);
        layoutPaints.fetch_add(1);
        sketchHost.surfaceReset.store(true);
    }

    const bool drawVisual = !modalViewer->shown.load() && glState.load() == glStateRendered;
    const auto taken = renderSnapshot.takeNewest();
    if (taken.value == nullptr)
        return;
    const auto& snapshot = *taken.value;

    const QRVRenderContext visualContext {&openGLContext, renderScale, ui};
    // The visual is set up and drawn as one: no step of the timer's comes between.
    std::unique_lock<std::recursive_mutex> visualLock(sketchHost.mutex, std::defer_lock);
    if (drawVisual)
    {
        visualLock.lock();
        sketchHost.prepareFrame(visualContext);
    }

    // The artwork is premultiplied and opaque where it draws: blended, it is a copy there and matches the
    // software frame where it leaves the grey uncovered.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (gpuContext->quadRenderer != nullptr)
        gpuContext->quadRenderer->drawTexture(*layoutTexture);

    if (drawVisual)
    {
        sketchHost.renderFrame(visualContext);
        visualLock.unlock();
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    focusRingOverlay->applySnapshotFocusData(snapshot);

    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const auto& node : snapshot.nodes)
        if (node.scaffold != nullptr)
            markRenderNodesChanged(*node.scaffold, node);
    for (const auto& node : snapshot.nodes)
        if (node.scaffold != nullptr)
            renderSkiaTree(*node.scaffold, gpuContext.get());
    for (const auto& node : snapshot.nodes)
        if (node.scaffold != nullptr)
            compositeSkiaTree(*node.scaffold, gpuContext.get());

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    targetPushed = false;
    gpuContext->popRenderTarget();

    int expected = glStateUnknown;
    glState.compare_exchange_strong(expected, glStateRendered);
    framesRendered.fetch_add(1);

    auto& load = *gpuLoad;
    if (load.measuring)
    {
        load.measuring = false;
        finishFrameLoad(load, nanosecondsOf(std::chrono::steady_clock::now()) - nanosecondsOf(load.start));
    }
}
