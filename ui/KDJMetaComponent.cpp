/*
 * Passes layout, ticks and repaint requests from a container to its children. Layout goes to the
 * child components, while ticks and repaints follow a separate list of unowned pointers, so a
 * child must be taken off that list before it is destroyed.
 */
#include "KDJMetaComponent.h"

#include <algorithm>

namespace juce
{
KDJMetaComponent::KDJMetaComponent()
{
    setInterceptsMouseClicks(false, true);
}

void KDJMetaComponent::resized()
{
    const auto count = getNumChildComponents();
    for (int i = 0; i < count; ++i)
        if (auto* child = getChildComponent(i))
            child->resized();
}

bool KDJMetaComponent::tick(bool force)
{
    if (!isShowing() && !force)
        return false;
    bool needsRepaint = false;
    // The tick stands before the ||, so an earlier true cannot skip it.
    for (auto* child : tickChildren)
        needsRepaint = child->tick(false) || needsRepaint;
    return needsRepaint;
}

void KDJMetaComponent::addTickChild(KDJComponent* child)
{
    if (child != nullptr)
        tickChildren.push_back(child);
}

void KDJMetaComponent::removeTickChild(KDJComponent* child)
{
    // Drops every copy, since addTickChild accepts duplicates.
    std::erase(tickChildren, child);
}

void KDJMetaComponent::repaintRecursively(KDJMetaComponent& container)
{
    for (auto* child : container.tickChildren)
    {
        if (auto* meta = dynamic_cast<KDJMetaComponent*>(child))
            repaintRecursively(*meta);
        else
            child->getScaffold()->markDirty();
    }
    container.getScaffold()->markDirty();
}
} // namespace juce
