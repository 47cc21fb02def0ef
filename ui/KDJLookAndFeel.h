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
    // A look and feel with these fallback colours instead of the theme's (tests, previews).
    explicit KDJLookAndFeel(const std::vector<KDJColorPalette::Entry>& entries);
    ~KDJLookAndFeel() override;

    KDJColorPalette palette;
};
} // namespace juce
