#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The framework's tooltip window with a narrower hit area: its outer 12 pixels hold the tip's drop shadow,
// and a pointer there must not count as over the tip.
class KDJTooltipWindow : public TooltipWindow
{
public:
    using TooltipWindow::TooltipWindow;

    bool hitTest(int x, int y) override;
};
} // namespace juce
