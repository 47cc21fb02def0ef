#pragma once

namespace juce
{
class Component;
}

// Physical pixels per logical pixel across the component's width on the display that shows it; 0 for no
// component, a component that is not on screen, or one without width.
float getDisplayScale (juce::Component* component);
