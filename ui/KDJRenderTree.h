#pragma once

#include "KDJGPUContext.h"
#include "KDJRenderNode.h"
#include "KDJSkiaComponent.h"

#include <gfx/Canvas.h>

namespace juce
{
// The drawing thread's passes over a render snapshot. Per frame: markRenderNodesChanged for every
// top-level node, then renderSkiaTree for every one, then compositeSkiaTree for every one, in list order.
// The GL passes run on the render thread with the context current, premultiplied blending set and the
// frame's target pushed; the software passes run wherever the editor paints without GL.

// Copies the node's geometry into its Scaffold, and so on down the tree; a changed child list marks the
// Scaffold changed.
void markRenderNodesChanged(KDJSkiaComponent::Scaffold& scaffold, const KDJRenderNode& node);

// Brings the textures of the node and its subtree up to date, parent before children. Nothing without a
// usable context.
void renderSkiaTree(KDJSkiaComponent::Scaffold& scaffold, KDJGPUContext* context);
// One node: remakes its texture on a new size or scale, keeps a render target while it is translucent,
// and repaints when it is dirty, re-clipped or has settled after a move.
void renderSkiaNode(KDJSkiaComponent::Scaffold& scaffold, KDJGPUContext* context);

// Draws the node and its subtree into the current target; a translucent subtree is flattened into its own
// target first, and only again when something inside it changed.
void compositeSkiaTree(KDJSkiaComponent::Scaffold& scaffold, KDJGPUContext* context);

// The same repaint decisions as renderSkiaTree, for drawing without GL: the content lives in the surface
// alone. scale is physical pixels per editor point, uiScale the window-size scale the content is drawn at.
void renderSkiaTreeSoftware(KDJSkiaComponent::Scaffold& scaffold, float scale, float uiScale = 1.0f);
// Draws each node's surface at its whole-pixel position; a translucent subtree goes inside a layer.
void compositeSkiaTreeSoftware(KDJSkiaComponent::Scaffold& scaffold, gfx::Canvas& canvas);
} // namespace juce
