#pragma once

#include "KDJColorPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The look and feel every window of the plug-in shares. Its palette is where a component's colour lookup
// ends when the component has no colour of its own.
class KDJLookAndFeel : public LookAndFeel_V4
{
public:
    KDJLookAndFeel();
    ~KDJLookAndFeel() override;

    KDJColorPalette palette;
};
} // namespace juce
