/*
 * Runs a frame of child sketches in steps: prepare settles the mode and scale, prepareChild builds
 * a target and ticks, and render draws what is due and, with GL, blits the targets. Without GL,
 * paintSoftware puts the images up afterwards. prepare has to come first, because the mode it
 * stores in gl decides which path render and paintSoftware take. A drawing goes from render
 * through drawIfNeeded to renderChild, and an exception travels back as far as drawIfNeeded, which
 * records the child's id. isShown consults those ids, so a failed child drops out of ticking,
 * drawing and display alike.
 */
#include "QRVSketchCompositor.h"

#include "KDJGLCalls.h"
#include "KDJGLStateGuard.h"
#include "KDJRenderTarget.h"

#include <algorithm>
#include <chrono>

using namespace juce::gl;

double QRVSketchCompositor::steadyMilliseconds()
{
    // The clock's epoch is arbitrary, so only differences between two readings mean anything.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QRVSketchCompositor::QRVSketchCompositor(Clock c) : clock(std::move(c)) {}

QRVSketchCompositor::~QRVSketchCompositor() = default;

bool QRVSketchCompositor::prepare(const QRVRenderContext& context, bool rebuild,
                                  const std::vector<std::shared_ptr<QRVSketch>>& all)
{
    // Tested before gl is assigned, so a refused frame leaves the previous mode and scale in
    // place.
    if (context.openGL != nullptr && !context.openGL->isActive())
        return false;
    gl = context.openGL != nullptr;
    if (!rebuild)
        return true;

    const float s = context.renderingScale * context.sizeScale;
    // scale starts at 0, so the first rebuild with a positive scale also takes this branch.
    if (s != scale)
    {
        for (const auto& child : all)
            if (child != nullptr)
                child->releaseResources();
        scale = s;
    }
    if (gl && gpuContext == nullptr)
        gpuContext = std::make_unique<juce::KDJGPUContext>();
    if (gpuContext != nullptr)
    {
        gpuContext->renderingScale = context.renderingScale;
        gpuContext->uiScale = context.sizeScale;
    }
    return true;
}

bool QRVSketchCompositor::isShown(const QRVSketch& child) const
{
    return !failedChildren.contains(child.id) && child.canvasTarget != nullptr && child.canvasTarget->isComplete(gl);
}

void QRVSketchCompositor::prepareChild(QRVSketch& child, float dt, bool tick)
{
    if (failedChildren.contains(child.id))
        return;
    try
    {
        if (child.canvasTarget == nullptr)
            child.canvasTarget = std::make_shared<CanvasWithBackingTexture>();
        if (!child.canvasTarget->isComplete(gl) && (!gl || gpuContext != nullptr))
        {
            child.canvasTarget->build(child.section->bounds, scale, gl ? gpuContext.get() : nullptr);
            // QRVSketch::releaseResources drops the layer surfaces but leaves their states alone.
            // Without the force, a clean layer would not be repainted, and with no surface it
            // would not be composited either, leaving the new target blank there.
            child.forceRedraw = true;
        }
        if (tick)
            child.tick(dt);
    }
    catch (...)
    {
        failedChildren.insert(child.id);
    }
}

void QRVSketchCompositor::tickChild(QRVSketch& child, float dt)
{
    if (!isShown(child))
        return;
    try
    {
        child.tick(dt);
    }
    catch (...)
    {
        failedChildren.insert(child.id);
    }
}

bool QRVSketchCompositor::wouldDraw(const QRVSketch& child, bool refreshAll) const
{
    if (!isShown(child))
        return false;
    // The polls are only looked for, not called, so the answer can be true for a child whose polls
    // would then find nothing to redraw.
    return child.needsDrawing(refreshAll)
        || std::any_of(child.layers.begin(), child.layers.end(), [](const auto& layer) { return bool(layer.needsRedraw); });
}

bool QRVSketchCompositor::renderChild(QRVSketch& child, bool refreshAll)
{
    auto& target = *child.canvasTarget;
    // Worked example: a first drawing of 20 ms smooths to 20 × (1 − 0.7356) ≈ 5.29, over the 4.17
    // budget. The next due call skips and decays it to about 3.89, and the one after draws.
    if (!(child.renderTimeMs < frameBudgetMs))
    {
        // Too slow lately: the texture keeps its last image, and the estimate decays until it is retried.
        child.renderTimeMs *= child.renderTimeSmoothing;
        // forceRedraw, dimChanged and the layer states stay as they are, so the child is still due
        // next time.
        return false;
    }
    auto& canvas = target.surface->canvas();
    canvas.clear();
    const double start = clock();
    const auto saved = canvas.save();
    try
    {
        child.render(&canvas, refreshAll);
    }
    catch (...)
    {
        // Back to the target's own transform, whatever the child left open.
        canvas.restoreToCount(1);
        throw;
    }
    if (gl)
        target.upload();
    else
        target.finishSoftware();
    const auto elapsed = static_cast<float>(clock() - start);
    // The time includes the upload or software finish, not just the child's own drawing.
    child.renderTimeMs = (child.renderTimeMs - elapsed) * child.renderTimeSmoothing + elapsed;
    child.forceRedraw = false;
    child.dimChanged = false;
    canvas.restoreToCount(saved);
    return true;
}

bool QRVSketchCompositor::drawIfNeeded(QRVSketch& child, bool refreshAll, bool& drew)
{
    drew = false;
    try
    {
        // Polling comes before needsDrawing because state 2 makes a layer due even under
        // lazyRedraw.
        for (auto& layer : child.layers)
            if (layer.needsRedraw && layer.needsRedraw())
                layer.state = 2;
        if (child.needsDrawing(refreshAll))
        {
            ++dueChildren;
            drew = renderChild(child, refreshAll);
        }
        // Also true when nothing was due or the budget held the drawing back, so the caller still
        // blits the last image.
        return true;
    }
    catch (...)
    {
        failedChildren.insert(child.id);
        return false;
    }
}

void QRVSketchCompositor::render(const std::vector<std::shared_ptr<QRVSketch>>& visible, bool refreshAll,
                                 std::optional<QRVFrameTarget> target)
{
    dueChildren = 0;
    if (!gl)
    {
        redrawnArea.clear();
        for (const auto& child : visible)
        {
            if (child == nullptr || !isShown(*child))
                continue;
            bool drew = false;
            if (drawIfNeeded(*child, refreshAll, drew) && drew)
                redrawnArea.add(child->canvasTarget->pixelBounds());
        }
        return;
    }

    if (gpuContext == nullptr || !gpuContext->isUsable())
        return;
    juce::KDJGLStateGuard framebufferGuard({GL_FRAMEBUFFER_BINDING});
    GLint viewport[4] = {};
    juce::KDJGL::call(glGetIntegerv, GL_VIEWPORT, viewport);
    juce::KDJRenderTarget frame(target ? target->framebuffer : 0u, false, {0.0f, 0.0f},
                                static_cast<float>(target ? target->width : viewport[2]),
                                static_cast<float>(target ? target->height : viewport[3]));
    gpuContext->pushRenderTarget(&frame);
    // Read again after the push, so that the values put back after each child are those of the
    // pushed target.
    if (target)
        juce::KDJGL::call(glGetIntegerv, GL_VIEWPORT, viewport);
    // The blits are premultiplied over whatever the frame holds, also in a frame where no child drew.
    juce::KDJGL::call(glEnable, GL_BLEND);
    juce::KDJGL::call(glBlendEquation, GL_FUNC_ADD);

    // The order of the list is the stacking order: later children are blended over earlier ones.
    for (const auto& child : visible)
    {
        if (child == nullptr || !isShown(*child))
            continue;
        bool drew = false;
        bool ok = true;
        if (child->needsDrawing(refreshAll) || std::any_of(child->layers.begin(), child->layers.end(),
                                                            [](const auto& layer) { return bool(layer.needsRedraw); }))
        {
            // Uploading binds a texture; whatever the child does must not leak into the frame's state.
            juce::KDJGLStateGuard bindings({GL_FRAMEBUFFER_BINDING, GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY_BINDING});
            ok = drawIfNeeded(*child, refreshAll, drew);
            // The guard names only three bindings, so viewport and blend state are put back by
            // hand.
            juce::KDJGL::call(glViewport, viewport[0], viewport[1], viewport[2], viewport[3]);
            juce::KDJGL::call(glEnable, GL_BLEND);
            juce::KDJGL::call(glBlendEquation, GL_FUNC_ADD);
            juce::KDJGL::call(glBlendColor, 0.0f, 0.0f, 0.0f, 0.0f);
        }
        if (!ok)
            continue;
        juce::KDJGL::call(glBlendFunc, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        if (gpuContext->quadRenderer != nullptr)
            gpuContext->quadRenderer->drawTexture(*child->canvasTarget->texture);
    }
    // frame is a local that was pushed by address, so it is popped before it goes out of scope.
    gpuContext->popRenderTarget();
}

void QRVSketchCompositor::paintSoftware(juce::Graphics& g, const std::vector<std::shared_ptr<QRVSketch>>& visible) const
{
    if (gl)
        return;
    for (const auto& child : visible)
    {
        if (child == nullptr || !isShown(*child))
            continue;
        const auto& target = *child->canvasTarget;
        g.drawImageAt(target.image, static_cast<int>(target.origin.x), static_cast<int>(target.origin.y));
    }
}

void QRVSketchCompositor::releaseGPU(const std::vector<std::shared_ptr<QRVSketch>>& all)
{
    for (const auto& child : all)
        if (child != nullptr)
            child->releaseResources();
    if (gpuContext != nullptr)
    {
        // Children have let go of their resources by now, and the names are released before the
        // object that holds them is destroyed. scale is kept, so a rebuild at the same scale does
        // not release the children again; prepareChild rebuilds incomplete targets.
        gpuContext->releaseAll();
        gpuContext.reset();
    }
}
