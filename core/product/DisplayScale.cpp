/*
 * Measures the component's width in its window, converts it to whole physical pixels and divides
 * by the logical width. A width of 101 at scale 1.5 gives 151.5, rounded up to 152, so the result
 * is about 1.505.
 */
#include "DisplayScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

float getDisplayScale (juce::Component* component)
{
    if (component == nullptr || component->getWidth() <= 0)
        return 0.0f;

    auto* peer = component->getPeer();
    if (peer == nullptr)
        return 0.0f;

    const auto local = component->getLocalBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (
        component->localAreaToGlobal (local));
    if (display == nullptr)
        return 0.0f;

    const float widthInWindow = peer->getComponent().getLocalArea (component, local.toFloat()).getWidth();
    const float physical = ceilf (widthInWindow * static_cast<float> (display->scale));
    // Converting an out-of-range float to int is undefined, hence the clamp; std::fmax also turns
    // a NaN into the lower limit.
    const double limited = std::fmin (std::fmax (static_cast<double> (physical), -2147483648.0), 2147483647.0);
    return static_cast<float> (static_cast<int> (limited)) / static_cast<float> (component->getWidth());
}
