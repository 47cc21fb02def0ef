/*
 * Builds a frame in an image at physical pixel size, then draws that image into the caller's
 * Graphics. Each paint stacks the cached artwork, the optional visual and the components' surfaces
 * in that order, so later layers cover earlier ones. The images and the artwork scale last from
 * one paint to the next, until the pixel size changes or they are released.
 */
#include "KDJSoftwareFrame.h"

#include "KDJImageSurface.h"
#include "KDJRenderTree.h"

#include <cmath>

namespace juce
{
void KDJSoftwareFrame::paint(Graphics& g, int width, int height, float uiScale, bool repaintArtwork,
                             const PaintArtwork& paintArtwork, const std::vector<KDJRenderNode>& nodes,
                             const PaintVisual& paintVisual)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as negated comparisons so that a NaN scale is turned away too.
    if (width <= 0 || height <= 0 || !(scale > 0.0f) || !(uiScale > 0.0f))
        return;
    // Rounded up so that a fractional last pixel is still covered: a width of 101 at scale 1.5 is
    // 151.5, which gives 152 pixels.
    const auto pixelWidth = static_cast<int>(std::ceil(static_cast<float>(width) * scale));
    const auto pixelHeight = static_cast<int>(std::ceil(static_cast<float>(height) * scale));

    if (!frameImage.isValid() || frameImage.getWidth() != pixelWidth || frameImage.getHeight() != pixelHeight)
    {
        frameSurface.reset();
        artworkSurface.reset();
        frameImage = Image(Image::ARGB, pixelWidth, pixelHeight, false, SoftwareImageType());
        frameSurface = KDJImageSurface::wrap(frameImage);
        artworkSurface = gfx::Surface::make(pixelWidth, pixelHeight);
        if (frameSurface == nullptr || artworkSurface == nullptr)
        {
            // Leaves the image invalid, so the next paint tries to create everything again.
            release();
            return;
        }
        // The new artwork surface holds no artwork yet, whatever the caller asked for.
        repaintArtwork = true;
    }

    const auto artworkPixelScale = scale * uiScale;
    if (repaintArtwork || artworkPixelScale != artworkScale)
    {
        artworkScale = artworkPixelScale;
        auto& canvas = artworkSurface->canvas();
        canvas.resetMatrix();
        canvas.clear(backgroundColour);
        const auto saved = canvas.save();
        canvas.scale(artworkPixelScale, artworkPixelScale);
        if (paintArtwork)
            paintArtwork(canvas);
        canvas.restoreToCount(saved);
        ++artworkPaints;
    }

    auto& frame = frameSurface->canvas();
    frame.resetMatrix();
    frame.drawSurface(*artworkSurface, 0.0f, 0.0f);
    if (paintVisual)
    {
        // A new image starts out cleared and a kept one is cleared here; otherwise the last
        // frame's visual would show through.
        if (!visualImage.isValid() || visualImage.getWidth() != pixelWidth || visualImage.getHeight() != pixelHeight)
            visualImage = Image(Image::ARGB, pixelWidth, pixelHeight, true, SoftwareImageType());
        else
            visualImage.clear(visualImage.getBounds());
        {
            Graphics visual(visualImage);
            visual.addTransform(AffineTransform::scale(scale));
            paintVisual(visual);
        }
        if (const auto surface = KDJImageSurface::wrap(visualImage))
            frame.drawSurface(*surface, 0.0f, 0.0f);
    }
    // Every tree is marked before the first is rendered, and every tree is rendered before the
    // first is composited.
    for (const auto& node : nodes)
        if (node.scaffold != nullptr)
            markRenderNodesChanged(*node.scaffold, node);
    for (const auto& node : nodes)
        if (node.scaffold != nullptr)
            renderSkiaTreeSoftware(*node.scaffold, scale, uiScale);
    for (const auto& node : nodes)
        if (node.scaffold != nullptr)
            compositeSkiaTreeSoftware(*node.scaffold, frame);
    KDJImageSurface::finish(*frameSurface, frameImage);

    g.setImageResamplingQuality(Graphics::lowResamplingQuality);
    Graphics::ScopedSaveState state(g);
    // The target is the pixel size divided by the scale, not the width asked for: 152 pixels at
    // 1.5 cover 101.33 units, so each image pixel meets one physical pixel instead of being
    // squeezed.
    g.drawImage(frameImage,
                Rectangle<float>(0.0f, 0.0f, static_cast<float>(pixelWidth) / scale,
                                 static_cast<float>(pixelHeight) / scale),
                RectanglePlacement::stretchToFit, false);
}

void KDJSoftwareFrame::release()
{
    frameSurface.reset();
    frameImage = {};
    visualImage = {};
    artworkSurface.reset();
    // A scale that passes the checks in paint is above zero, so this one marks the artwork as
    // unpainted.
    artworkScale = 0.0f;
}
} // namespace juce
