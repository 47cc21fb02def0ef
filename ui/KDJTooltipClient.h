#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// Between a parameter's name and its value in every tooltip that shows both ("Gate Mode: Duck"), as the
// parameter table's long value names have it.
inline constexpr char tooltipValueSeparator[] = ": ";

// Keeps a component's tooltip text apart from the text the framework's tooltip window shows, so that the
// tip shows only while the pointer is over a chosen part of the component (a control's value, not its
// label). The shown text is the framework's tooltip string: empty while nothing is to be shown. Owners call
// the pointer steps from their mouse handlers. Message thread only.
class KDJTooltipClient : public SettableTooltipClient
{
public:
    KDJTooltipClient() = default;
    ~KDJTooltipClient() override = default;

    // From the owner's mouse-enter.
    void tooltipPointerEntered();
    // From the owner's mouse moves: whether the pointer is over the part that shows the tip.
    void tooltipPointerMoved(bool overTooltipArea);
    // From the owner's mouse-exit, and wherever the interaction ends (a click, a context menu).
    void tooltipPointerExited();
    // A new text shows at once when the old one is showing.
    void setTooltipText(const String& text);

    // Between the owner's mouse-enter and mouse-exit.
    bool hovering = false;
    // The stored text is what the tooltip window shows.
    bool published = false;
    String storedText;
};
} // namespace juce
