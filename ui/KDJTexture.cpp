/*
 * Owns one GL texture name from creation to release and fills it with whole images. The
 * constructor and upload both bind the texture under a state guard and need a current GL context.
 * After release the name is 0, so a second release does nothing and upload only moves the
 * position.
 */
#include "KDJTexture.h"

#include "KDJGLCalls.h"
#include "KDJGLStateGuard.h"

namespace juce
{
using namespace juce::gl;

KDJTexture::KDJTexture(std::int32_t w, std::int32_t h)
    : width(w), height(h), drawWidth(static_cast<float>(w)), drawHeight(static_cast<float>(h))
{
    KDJGLStateGuard guard({GL_TEXTURE_BINDING_2D});
    KDJGL::call(glGenTextures, 1, &textureName);
    KDJGL::call(glBindTexture, GL_TEXTURE_2D, textureName);
    KDJGL::call(glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    KDJGL::call(glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL's default minifying filter needs mipmaps, and a texture without them would be incomplete.
    KDJGL::call(glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    KDJGL::call(glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The null pointer reserves storage only; the pixels are undefined until the first upload.
    if (width > 0 && height > 0)
        KDJGL::call(glTexImage2D, GL_TEXTURE_2D, 0, static_cast<GLint>(GL_RGBA8), width, height, 0, GL_BGRA,
                    GL_UNSIGNED_BYTE, nullptr);
}

void KDJTexture::upload(const void* pixels, float x, float y)
{
    if (textureName != 0 && width > 0 && height > 0)
    {
        KDJGLStateGuard guard({GL_TEXTURE_BINDING_2D});
        KDJGL::call(glBindTexture, GL_TEXTURE_2D, textureName);
        // Our rows are BGRA words: an RGBA upload would swap red and blue.
        KDJGL::call(glTexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    }
    position = {x, y};
}

void KDJTexture::release()
{
    if (textureName != 0)
    {
        KDJGL::call(glDeleteTextures, 1, &textureName);
        textureName = 0;
    }
}
} // namespace juce
