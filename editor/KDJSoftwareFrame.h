#pragma once

#include "KDJRenderNode.h"

#include <gfx/Canvas.h>
#include <gfx/Surface.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

namespace juce
{
// The editor's frame drawn through the framework's software renderer, for when no OpenGL context draws it:
// the static artwork from a cached image, then the surface of every drawn component in snapshot order.
// Message thread.
class KDJSoftwareFrame
{
public:
    using PaintArtwork = std::function<void(gfx::Canvas&)>;
    // The live visual, drawn through the framework in the frame's own units, between the artwork and the
    // components, as the OpenGL frame stacks them.
    using PaintVisual = std::function<void(Graphics&)>;

    // Under the artwork, where it leaves anything uncovered: the grey the OpenGL frame is cleared to.
    static constexpr gfx::Color backgroundColour = 0xFF333333u;

    // Draws the frame over (0, 0, width, height) of g, at g's pixel scale. The artwork is painted again (at
    // uiScale times that scale) only when the frame's pixel size or scale changed or repaintArtwork is set;
    // the components' surfaces only where their Scaffolds ask for it.
    void paint(Graphics& g, int width, int height, float uiScale, bool repaintArtwork, const PaintArtwork& paintArtwork,
               const std::vector<KDJRenderNode>& nodes, const PaintVisual& paintVisual = {});
    // Lets go of every image.
    void release();

    // How often the artwork was painted: what the cache saves.
    int getArtworkPaintCount() const { return artworkPaints; }
    const Image& getFrameImage() const { return frameImage; }

private:
    std::unique_ptr<gfx::Surface> artworkSurface;
    Image frameImage;
    // Over the frame image's pixels; goes before the image does.
    std::unique_ptr<gfx::Surface> frameSurface;
    Image visualImage;
    float artworkScale = 0.0f;
    int artworkPaints = 0;
};
} // namespace juce
