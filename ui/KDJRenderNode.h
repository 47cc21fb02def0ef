#pragma once

#include "KDJSkiaComponent.h"
#include "QRVChecked.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{
// One visible drawn component as the message thread saw it at a timer tick: what the render thread needs
// to draw it, without touching the live component tree. Copies share the Scaffold and copy the children.
struct KDJRenderNode
{
    std::shared_ptr<KDJSkiaComponent::Scaffold> scaffold;
    float alpha = 1.0f;
    bool visible = false;
    // 1 when the component has the keyboard focus, 2 when one of its descendants has it, else 0.
    std::int32_t focusState = 0;
    // Relative to the parent.
    Rectangle<int> bounds;
    // The component's top-left corner in the editor's coordinates.
    Point<float> editorPosition;
    // The part visible through every ancestor, in the component's own coordinates.
    Rectangle<float> clip;
    // The drawn components below it, back to front.
    std::vector<KDJRenderNode> children;
};

// Appends the nodes of the visible drawn components below parent (message thread). Plain components
// get no node: the drawn components inside them join the list at their level. An unset clip becomes the
// parent's local bounds.
void collectRenderNodes(std::vector<KDJRenderNode>& out, Component& parent, QRVChecked<Rectangle<float>>& clip);

// The node of one component, its children collected within clip (its own coordinates).
KDJRenderNode makeRenderNode(KDJSkiaComponent& component, Rectangle<float> clip);
} // namespace juce
