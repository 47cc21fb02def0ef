#pragma once

#include "KDJGLStateGuard.h"
#include "KDJGPUReleasable.h"
#include "KDJRenderTarget.h"
#include "SingleQuadRender.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
// The GPU side of one editor (or visual host): the stack of render targets, the quad renderer, and every
// texture and target of the render tree, whose GL names it deletes at a safe point of the render thread.
// Everything here runs on the render thread with the GL context current.
class KDJGPUContext
{
public:
    // Checks what the GL context offers and builds the quad renderer when it is enough.
    KDJGPUContext();
    // No GL call: the names must have been released with releaseAll.
    ~KDJGPUContext() = default;
    KDJGPUContext(const KDJGPUContext&) = delete;
    KDJGPUContext& operator=(const KDJGPUContext&) = delete;

    // True when the context is OpenGL 3.2 or later in the core profile and the quad program works, until
    // releaseAll. Otherwise nothing is drawn and the editor paints in software; getFailureReason says why.
    bool isUsable() const { return usable; }
    const std::string& getFailureReason() const { return failureReason; }
    int getMaxTextureSize() const { return maxTextureSize; }

    // Makes target current. A null target is pushed too and binds nothing.
    void pushRenderTarget(KDJRenderTarget* target);
    // Goes back to the previous target. The outermost pop restores the bindings saved at the first push
    // and releases every resource flagged since. Nothing happens on an empty stack.
    void popRenderTarget();
    // The context owns what is registered here until it is flagged or releaseAll runs.
    void registerResource(std::shared_ptr<KDJGPUReleasable> resource);
    // Deletes every GL name the context knows: its resources, the quad's buffers and the program. For a
    // GL context that is closing or being replaced.
    void releaseAll();

    std::shared_ptr<SingleQuadRender> quadRenderer;
    std::deque<KDJRenderTarget*> targetStack;
    std::vector<std::shared_ptr<KDJGPUReleasable>> resources;
    KDJGLStateGuard savedState;
    // Physical pixels per editor point, and the editor's window-size scale: their product is a node's
    // pixel scale.
    float renderingScale = 1.0f;
    float uiScale = 1.0f;

private:
    void bind(const KDJRenderTarget& target);

    bool usable = false;
    std::string failureReason;
    int maxTextureSize = 0;
};
} // namespace juce
