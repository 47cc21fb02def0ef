/*
 * Reads GL bindings into a map and binds them again later, either by hand through save and restore
 * or by scope: a guard built from a list of states restores them in its destructor, while a
 * default-built one starts inactive, so its destructor makes no GL call.
 */
#include "KDJGLStateGuard.h"

#include "KDJGLCalls.h"

#include <algorithm>

namespace juce
{
using namespace juce::gl;

KDJGLStateGuard::KDJGLStateGuard(const std::vector<GLenum>& states) : active(true)
{
    save(states);
}

KDJGLStateGuard::~KDJGLStateGuard()
{
    if (active)
        restore();
}

void KDJGLStateGuard::save(const std::vector<GLenum>& states)
{
    saved.clear();
    for (const auto state : states)
    {
        GLint value = 0;
        KDJGL::call(glGetIntegerv, state, &value);
        saved[state] = value;
    }
}

void KDJGLStateGuard::restore()
{
    for (const auto& [state, value] : saved)
    {
        // The query gives a signed value but GL names are unsigned, so -1 becomes 0, which
        // unbinds.
        const auto name = static_cast<GLuint>(std::max(0, value));
        switch (state)
        {
            case GL_TEXTURE_BINDING_2D: KDJGL::call(glBindTexture, GL_TEXTURE_2D, name); break;
            case GL_VERTEX_ARRAY_BINDING: KDJGL::call(glBindVertexArray, name); break;
            case GL_ARRAY_BUFFER_BINDING: KDJGL::call(glBindBuffer, GL_ARRAY_BUFFER, name); break;
            case GL_ELEMENT_ARRAY_BUFFER_BINDING: KDJGL::call(glBindBuffer, GL_ELEMENT_ARRAY_BUFFER, name); break;
            case GL_FRAMEBUFFER_BINDING: KDJGL::call(glBindFramebuffer, GL_FRAMEBUFFER, name); break;
            default: break;
        }
    }
}
} // namespace juce
