/*
 * Hands presses to the parent if there is one, lets clicks through to whatever lies behind while
 * disabled, and by default does nothing on a tick.
 */
#include "KDJTempJuceSkiaComponent.h"

namespace juce
{
void KDJTempJuceSkiaComponent::mouseDown(const MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown(event);
}

void KDJTempJuceSkiaComponent::enablementChanged()
{
    const bool enabled = isEnabled();
    setInterceptsMouseClicks(enabled, enabled);
    enablementSignal.emit();
}

bool KDJTempJuceSkiaComponent::tick(bool)
{
    return false;
}
} // namespace juce
