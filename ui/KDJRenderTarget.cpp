/*
 * Pairs a GL frame buffer with the colour texture attached to it. The size is read only in
 * attachTexture, so a changed width or height takes effect when that is called again.
 */
#include "KDJRenderTarget.h"

#include "KDJGLCalls.h"
#include "KDJGLStateGuard.h"

namespace juce
{
using namespace juce::gl;

KDJRenderTarget::KDJRenderTarget(GLuint fb, bool owns, Point<float> pos, float w, float h)
    : framebuffer(fb), ownsFramebuffer(owns), position(pos), width(w), height(h)
{
}

std::shared_ptr<KDJRenderTarget> KDJRenderTarget::create(Point<float> pos, float w, float h)
{
    GLuint name = 0;
    KDJGL::call(glGenFramebuffers, 1, &name);
    return std::make_shared<KDJRenderTarget>(name, true, pos, w, h);
}

void KDJRenderTarget::attachTexture()
{
    if (framebuffer == 0)
        return;
    KDJGLStateGuard guard({GL_FRAMEBUFFER_BINDING});
    if (texture != nullptr)
    {
        texture->release();
        texture.reset();
    }
    // Fractions are cut off: 100.7 by 50.2 asks for 100 by 50.
    texture = std::make_shared<KDJTexture>(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    texture->position = position;
    KDJGL::call(glBindFramebuffer, GL_FRAMEBUFFER, framebuffer);
    KDJGL::call(glFramebufferTexture2D, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->textureName, 0);
    texture->flipped = true;
}

void KDJRenderTarget::release()
{
    if (ownsFramebuffer && framebuffer != 0)
    {
        KDJGL::call(glDeleteFramebuffers, 1, &framebuffer);
        // With the name at 0, a second release deletes nothing and attachTexture returns at once.
        framebuffer = 0;
    }
    if (texture != nullptr)
    {
        texture->release();
        texture.reset();
    }
}
} // namespace juce
