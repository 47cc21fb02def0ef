#pragma once

// Drawing widgets the way the editor draws without OpenGL: the render snapshot of a tree, each component's
// surface painted by its painter at a scale, then composited.

#include "KDJRenderNode.h"
#include "KDJRenderSnapshot.h"
#include "KDJRenderTree.h"
#include "KDJSkiaComponent.h"

#include <gfx/Canvas.h>
#include <gfx/Surface.h>

#include <memory>
#include <set>

namespace widgettest
{
// Paints every drawn component below root onto the canvas (whose pixels are scale times the root's units).
// The components in focused draw as having the keyboard focus, which without a window nothing can have.
inline void paintTree(juce::Component& root, gfx::Canvas& canvas, float scale,
                      const std::set<const juce::KDJSkiaComponent*>& focused = {})
{
    juce::KDJRenderSnapshot snapshot;
    QRVChecked<juce::Rectangle<float>> clip;
    juce::collectRenderNodes(snapshot.nodes, root, clip);
    for (const auto& node : snapshot.nodes)
        juce::markRenderNodesChanged(*node.scaffold, node);
    for (const auto* component : focused)
        component->getScaffold()->focusState = 1;
    for (const auto& node : snapshot.nodes)
        juce::renderSkiaTreeSoftware(*node.scaffold, scale);
    for (const auto& node : snapshot.nodes)
        juce::compositeSkiaTreeSoftware(*node.scaffold, canvas);
}

// A component's painter on its own, at (0, 0) of the canvas, as the render thread sees the component now.
inline std::unique_ptr<gfx::Surface> paintAlone(juce::KDJSkiaComponent& component, int focusState = 0)
{
    auto& scaffold = *component.getScaffold();
    scaffold.bounds = component.getBounds();
    scaffold.focusState = focusState;
    auto surface = gfx::Surface::make(std::max(1, component.getWidth()), std::max(1, component.getHeight()));
    if (const auto painter = scaffold.getPainter())
        painter->paint(&surface->canvas());
    return surface;
}
} // namespace widgettest
