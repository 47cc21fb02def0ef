#pragma once

#include "KDJGPUReleasable.h"

#include <juce_opengl/juce_opengl.h>

#include <cstdint>

namespace juce
{
// A GL texture and where it is drawn. Storage is RGBA8; uploads take premultiplied BGRA rows, top row
// first, which is how our surfaces and the framework's ARGB images lay pixels out on x86.
class KDJTexture : public KDJGPUReleasable
{
public:
    // Makes the texture with storage of width × height pixels (none for a size below 1); the caller's
    // texture binding is kept.
    KDJTexture(std::int32_t width, std::int32_t height);
    // No GL call: the names must have been released on the render thread.
    ~KDJTexture() override = default;

    // Replaces the whole texture with width × height pixels and moves it to (x, y).
    void upload(const void* pixels, float x, float y);
    void release() override;

    GLuint textureName = 0;
    Point<float> sourceOffset;
    std::int32_t width = 0;
    std::int32_t height = 0;
    float drawWidth = 0.0f;
    float drawHeight = 0.0f;
    // Top-left corner of the drawn quad in pixels of the editor's frame.
    Point<float> position;
    // Rows stored bottom-up, as in a texture a frame buffer rendered into.
    bool flipped = false;
    float alpha = 1.0f;
};
} // namespace juce
