/*
 * Sends presses up to the parent, ties click handling to enablement, and by default asks for no
 * repaint.
 */
#include "KDJComponent.h"

namespace juce
{
void KDJComponent::mouseDown(const MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown(event);
}

void KDJComponent::enablementChanged()
{
    const bool enabled = isEnabled();
    setInterceptsMouseClicks(enabled, enabled);
    // Emitted last, so listeners find the click handling already switched.
    enablementSignal.emit();
}

bool KDJComponent::tick(bool)
{
    return false;
}
} // namespace juce
