/*
 * Turns the live component tree into render nodes. collectRenderNodes walks the children and
 * makeRenderNode records a drawn one, each calling the other to go deeper. The clip narrows on the
 * way down, cut to the child's size and expressed in its coordinates.
 */
#include "KDJRenderNode.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace juce
{
namespace
{
// For a child 50 wide at x = 80 and a clip from 0 to 100, the clip is -80 to 20 in the child's
// coordinates, which leaves 0 to 20.
Rectangle<float> clipToChild(Component& child, Component& parent, Rectangle<float> clip)
{
    const auto local = child.getLocalArea(&parent, clip);
    const auto width = static_cast<float>(child.getWidth());
    const auto height = static_cast<float>(child.getHeight());
    const auto left = std::max(0.0f, local.getX());
    const auto top = std::max(0.0f, local.getY());
    const auto w = std::min(width, local.getRight()) - left;
    const auto h = std::min(height, local.getBottom()) - top;
    if (w < 0.0f || h < 0.0f)
        return {};
    return {left, top, w, h};
}

// The frame the editor draws: the nearest editor above the component, else the top of its hierarchy.
Component* frameOf(Component& component)
{
    if (auto* editor = component.findParentComponentOfClass<AudioProcessorEditor>())
        return editor;
    return component.getTopLevelComponent();
}
} // namespace

void collectRenderNodes(std::vector<KDJRenderNode>& out, Component& parent, QRVChecked<Rectangle<float>>& clip)
{
    if (!clip.isValid())
        clip = Rectangle<float>(0.0f, 0.0f, static_cast<float>(parent.getWidth()), static_cast<float>(parent.getHeight()));
    const auto parentClip = clip.get();
    for (auto* child : parent.getChildren())
    {
        const auto childClip = clipToChild(*child, parent, parentClip);
        // clipToChild lets a zero width or height through, so a child that only touches the clip's
        // edge is dropped here, along with everything below it.
        if (!child->isVisible() || !(childClip.getWidth() > 0.0f) || !(childClip.getHeight() > 0.0f))
            continue;
        if (auto* drawn = dynamic_cast<KDJSkiaComponent*>(child))
        {
            out.push_back(makeRenderNode(*drawn, childClip));
        }
        else
        {
            QRVChecked<Rectangle<float>> inner(childClip);
            collectRenderNodes(out, *child, inner);
        }
    }
}

KDJRenderNode makeRenderNode(KDJSkiaComponent& component, Rectangle<float> clip)
{
    KDJRenderNode node;
    QRVChecked<Rectangle<float>> childClip(clip);
    collectRenderNodes(node.children, component, childClip);

    auto* const frame = frameOf(component);
    // A component with no parent is its own frame, and its position is then the origin.
    node.editorPosition = frame == &component ? Point<float>() : frame->getLocalPoint(&component, Point<float>());

    const auto* const focused = Component::getCurrentlyFocusedComponent();
    node.focusState = focused == &component ? 1 : (focused != nullptr && component.isParentOf(focused) ? 2 : 0);

    node.alpha = component.getAlpha();
    node.visible = component.isVisible();
    node.bounds = component.getBounds();
    node.scaffold = component.getScaffold();
    node.clip = clip;
    return node;
}
} // namespace juce
