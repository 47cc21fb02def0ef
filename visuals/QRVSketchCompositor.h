#pragma once

#include "QRVSketch.h"

#include "KDJGPUContext.h"

#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Where a frame of the visuals goes: the editor's GL context (null to paint without GL) and the two scales
// whose product is pixels per layout unit.
struct QRVRenderContext
{
    juce::OpenGLContext* openGL = nullptr;
    float renderingScale = 1.0f;
    float sizeScale = 1.0f;
};

// A frame buffer to draw the frame into instead of the one bound, with its size in pixels.
struct QRVFrameTarget
{
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
};

// The main visual's drawing machinery: gives each child sketch its canvas target, draws the children whose
// layers changed into their targets and puts every target on screen, each frame. With GL a target's pixels
// are uploaded into its texture and blitted; without GL the editor's paint draws the targets' images, and a
// render reports the area it redrew so that only that is repainted.
//
// Nothing a child does escapes: a child that throws while its target is built, while it ticks or while it
// draws (std::bad_alloc included) joins failedChildren, is not shown again, and the others go on.
// Render thread (or, without GL, the editor's timer and paint, on the message thread).
class QRVSketchCompositor
{
public:
    // Milliseconds of a steady clock; tests inject their own.
    using Clock = std::function<double()>;
    static double steadyMilliseconds();
    // A quarter of a 60 Hz frame: a child whose smoothed drawing time reaches it waits until it decays.
    static constexpr float frameBudgetMs = 4.1666665f;

    explicit QRVSketchCompositor(Clock clock = steadyMilliseconds);
    // No GL call: releaseGPU must have run while the context was current.
    ~QRVSketchCompositor();
    QRVSketchCompositor(const QRVSketchCompositor&) = delete;
    QRVSketchCompositor& operator=(const QRVSketchCompositor&) = delete;

    // Starts a frame. With rebuild (a new visual, frame size or scale) a new scale releases every child's
    // resources and the GL objects are made. False, doing nothing, when a GL context is given that is not
    // current on this thread.
    bool prepare(const QRVRenderContext& context, bool rebuild, const std::vector<std::shared_ptr<QRVSketch>>& all);
    // A visible child: its target is (re)built when incomplete, which forces a full redraw, then it ticks
    // (unless tick is false: the visual's step was taken before the frame).
    void prepareChild(QRVSketch& child, float dt, bool tick = true);
    // A shown child's tick outside a frame (no target is built). A child that throws joins failedChildren.
    void tickChild(QRVSketch& child, float dt);
    // Whether the next render would draw the child: a due layer, a forced redraw, or a layer that polls.
    bool wouldDraw(const QRVSketch& child, bool refreshAll) const;
    // Draws the children that need it into their targets; with GL every child with a complete target is
    // blitted too (premultiplied), into target or else into the frame buffer bound.
    void render(const std::vector<std::shared_ptr<QRVSketch>>& visible, bool refreshAll,
                std::optional<QRVFrameTarget> target = std::nullopt);
    // Without GL: every shown child's image at its origin, in g's units, which must be the frame's pixels.
    void paintSoftware(juce::Graphics& g, const std::vector<std::shared_ptr<QRVSketch>>& visible) const;
    // Before the GL context goes away: every child's resources, then every GL name of the context. The
    // next frame with rebuild makes them anew.
    void releaseGPU(const std::vector<std::shared_ptr<QRVSketch>>& all);

    bool usesGL() const { return gl; }
    bool isShown(const QRVSketch& child) const;

    std::set<int> failedChildren;
    std::unique_ptr<juce::KDJGPUContext> gpuContext;
    float scale = 0.0f;
    // Without GL: what the last render redrew, in frame pixels (empty when nothing): the rectangles of the
    // targets themselves, so that meters far apart do not make the editor repaint everything between them.
    juce::RectangleList<int> redrawnArea;
    // Children the last render found due (drawn, or over their time budget and due again): none means the
    // visual is at rest until something it shows changes.
    int dueChildren = 0;

private:
    // Draws the child into its target unless it is over its time budget; true when it drew.
    bool renderChild(QRVSketch& child, bool refreshAll);
    // Polls the layers and draws the child when it needs it; false when the child failed.
    bool drawIfNeeded(QRVSketch& child, bool refreshAll, bool& drew);

    Clock clock;
    bool gl = false;
};
