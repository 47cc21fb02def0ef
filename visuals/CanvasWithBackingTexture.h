#pragma once

#include "KDJGPUContext.h"
#include "KDJTexture.h"
#include "KDProductTables.h"
#include "vector/QRVArray.h"

#include <gfx/Surface.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

// The canvas a sketch is drawn into and what carries its pixels to the screen. With GL the surface draws
// into `pixels`, which are uploaded into `texture` and blitted at `origin`; without GL the surface draws
// straight into `image` (the same premultiplied BGRA layout), which the editor's paint draws at `origin`.
// The canvas maps section units to pixels: scaled by the frame's scale and moved by the sub-pixel part of
// the section's position, so a sketch looks the same wherever its section falls on the pixel grid.
class CanvasWithBackingTexture
{
public:
    CanvasWithBackingTexture() = default;
    ~CanvasWithBackingTexture();
    CanvasWithBackingTexture(const CanvasWithBackingTexture&) = delete;
    CanvasWithBackingTexture& operator=(const CanvasWithBackingTexture&) = delete;

    // Drops what the target holds and makes it anew for a section at scale pixels per unit: a texture
    // registered with gpu, or a software image when gpu is null. Throws std::bad_alloc when the pixels
    // cannot be had; a section smaller than a pixel leaves the target incomplete.
    void build(const KDRect& sectionBounds, float scale, juce::KDJGPUContext* gpu);
    // Drops the surface and the pixels; the texture is flagged so that its context deletes it at the end of
    // the frame (or in releaseAll), the one place where a GL name may go.
    void release();
    // Ready to be drawn into and shown on the path asked for.
    bool isComplete(bool gl) const;

    // GL: the pixels into the texture, placed at origin (render thread, context current).
    void upload();
    // Without GL: completes the drawing and tells the image its pixels changed.
    void finishSoftware();
    // Where the pixels land in the frame, in pixels.
    juce::Rectangle<int> pixelBounds() const;

    juce::Point<float> origin;
    int width = 0;
    int height = 0;
    std::unique_ptr<gfx::Surface> surface;
    std::shared_ptr<juce::KDJTexture> texture;
    QRVArray<char> pixels;
    juce::Image image;
};
