#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace KDJPopupMenu
{
// A menu item that hosts a live component (the diagnostics panel). Clicking it never chooses it: the menu
// reports no result for it. With a dismiss delay, a click closes the menu that long afterwards, so the
// click's own effect is seen first; with 0 it never closes the menu itself. Started with a timer period, it
// repaints itself on every tick.
class CustomComponent : public juce::PopupMenu::CustomComponent, public juce::Timer
{
public:
    // Owns the content and shows it at its current size, which is also the item's ideal size.
    CustomComponent(std::unique_ptr<juce::Component> content, int dismissDelayMs);
    ~CustomComponent() override;

    // Fills the highlight (inset by one point) while highlighted; the content draws itself.
    void paint(juce::Graphics& g) override;
    void getIdealSize(int& width, int& height) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void timerCallback() override;

    // The highlight of an item of this size: from (1, 1), one point inside each edge, never negative.
    static juce::Rectangle<float> highlightArea(int width, int height);

    std::unique_ptr<juce::Component> content;
    int idealWidth = 0;
    int idealHeight = 0;
    int dismissDelay = 0;
};
} // namespace KDJPopupMenu
