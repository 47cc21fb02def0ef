/*
 * Checks the GL context once in the constructor, then keeps a stack of render targets and a list
 * of GPU resources to delete. The usable flag is set only after every check has passed, and it
 * gates the saving, binding and restoring done by push and pop. Pushes and pops must pair up,
 * because the pop that empties the stack is where saved bindings return and flagged resources are
 * released. releaseAll ends the cycle and clears usable for good.
 */
#include "KDJGPUContext.h"

#include "KDJGLCalls.h"

#include <cstdio>

namespace juce
{
using namespace juce::gl;

namespace
{
// The version from GL_VERSION ("major.minor ..."): it exists in every context, while GL_MAJOR_VERSION is
// an error before 3.0.
bool parseVersion(const GLubyte* text, int& major, int& minor)
{
    // Both numbers must be read: "4.6.0" gives 4 and 6, while a text that opens with letters, such
    // as "OpenGL ES 3.2", matches nothing and returns false.
    major = minor = 0;
    return text != nullptr && std::sscanf(reinterpret_cast<const char*>(text), "%d.%d", &major, &minor) == 2;
}
} // namespace

KDJGPUContext::KDJGPUContext()
{
    const auto* const versionText = KDJGL::call(glGetString, GL_VERSION);
    int major = 0;
    int minor = 0;
    if (!parseVersion(versionText, major, minor))
    {
        failureReason = "OpenGL: no version reported";
        return;
    }
    const std::string version = reinterpret_cast<const char*>(versionText);
    if (major < 3 || (major == 3 && minor < 2))
    {
        failureReason = "OpenGL " + version + ": version 3.2 core is needed";
        return;
    }
    GLint reportedMajor = 0;
    GLint reportedMinor = 0;
    GLint profile = 0;
    // These queries wait until the text has shown 3.2 or later, because the profile mask does not
    // exist in older contexts. A "3.1" context has already returned above.
    KDJGL::call(glGetIntegerv, GL_MAJOR_VERSION, &reportedMajor);
    KDJGL::call(glGetIntegerv, GL_MINOR_VERSION, &reportedMinor);
    KDJGL::call(glGetIntegerv, GL_CONTEXT_PROFILE_MASK, &profile);
    if (reportedMajor < 3 || (reportedMajor == 3 && reportedMinor < 2))
    {
        failureReason = "OpenGL " + version + ": version 3.2 core is needed";
        return;
    }
    if ((profile & static_cast<GLint>(GL_CONTEXT_CORE_PROFILE_BIT)) == 0)
    {
        failureReason = "OpenGL " + version + ": not a core-profile context";
        return;
    }
    KDJGL::call(glGetIntegerv, GL_MAX_TEXTURE_SIZE, &maxTextureSize);

    // After an early return this pointer stays null, which is why bind and releaseAll test it.
    quadRenderer = std::make_shared<SingleQuadRender>();
    if (!quadRenderer->shader->isUsable())
        failureReason = "OpenGL " + version + ": " + quadRenderer->shader->log;
    else if (!quadRenderer->positionFound)
        failureReason = "OpenGL " + version + ": the quad program has no \"position\" attribute";
    else
        usable = true;
}

void KDJGPUContext::bind(const KDJRenderTarget& target)
{
    KDJGL::call(glBindFramebuffer, GL_FRAMEBUFFER, target.framebuffer);
    KDJGL::call(glViewport, 0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
    if (quadRenderer != nullptr)
    {
        quadRenderer->viewportWidth = static_cast<std::uint32_t>(target.width);
        quadRenderer->viewportHeight = static_cast<std::uint32_t>(target.height);
        quadRenderer->origin = target.position;
    }
}

void KDJGPUContext::pushRenderTarget(KDJRenderTarget* target)
{
    if (usable)
    {
        if (targetStack.empty())
            savedState.save({GL_VERTEX_ARRAY_BINDING, GL_TEXTURE_BINDING_2D});
        if (target != nullptr)
            bind(*target);
    }
    // Pushed even when the context is unusable or the target is null, so that each pop still finds
    // the entry of its own push.
    targetStack.push_back(target);
}

void KDJGPUContext::popRenderTarget()
{
    if (targetStack.empty())
        return;
    targetStack.pop_back();
    if (!targetStack.empty())
    {
        if (usable && targetStack.back() != nullptr)
            bind(*targetStack.back());
        return;
    }
    if (usable)
    {
        savedState.restore();
        savedState.clear();
    }
    // The end of a frame: the one safe point to delete what was dropped during it.
    std::erase_if(resources, [](const std::shared_ptr<KDJGPUReleasable>& resource) {
        if (!resource->isReleaseRequested())
            return false;
        resource->release();
        return true;
    });
}

void KDJGPUContext::registerResource(std::shared_ptr<KDJGPUReleasable> resource)
{
    if (resource != nullptr)
        resources.push_back(std::move(resource));
}

void KDJGPUContext::releaseAll()
{
    for (auto& resource : resources)
        resource->release();
    // Emptied so that a later outermost pop cannot release the same objects a second time.
    resources.clear();
    if (quadRenderer != nullptr)
    {
        quadRenderer->releaseBuffers();
        if (quadRenderer->shader != nullptr)
            quadRenderer->shader->release();
    }
    // The names are gone: from here on the context draws nothing and makes no GL call.
    usable = false;
}
} // namespace juce
