#pragma once

#include "KDJGPUReleasable.h"
#include "KDJTexture.h"

#include <juce_opengl/juce_opengl.h>

#include <memory>

namespace juce
{
// A place to draw into: the default frame buffer (name 0) or a frame buffer with a colour texture, which
// is how a translucent subtree is flattened before it is drawn with its opacity.
class KDJRenderTarget : public KDJGPUReleasable
{
public:
    KDJRenderTarget() = default;
    KDJRenderTarget(GLuint framebuffer, bool ownsFramebuffer, Point<float> position, float width, float height);
    // A target with a frame buffer of its own (the render thread, context current); no colour texture yet.
    static std::shared_ptr<KDJRenderTarget> create(Point<float> position, float width, float height);
    // Drops the texture reference only: no GL call.
    ~KDJRenderTarget() override = default;

    // Gives the frame buffer a new colour texture of the target's size; nothing for the default frame buffer.
    void attachTexture();
    void release() override;

    GLuint framebuffer = 0;
    bool ownsFramebuffer = false;
    Point<float> position;
    float width = 0.0f;
    float height = 0.0f;
    std::shared_ptr<KDJTexture> texture;
};
} // namespace juce
