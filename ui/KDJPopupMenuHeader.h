#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KDJPopupMenu
{
// A title line of a menu ("Plugin Settings", a parameter's or a preset's name). Clicking it neither chooses
// nor closes anything. It is drawn as the look and feel's bold header item; under a look and feel that is not
// ours it draws nothing and keeps the size the menu gave it.
class Header : public juce::PopupMenu::CustomComponent
{
public:
    explicit Header(const juce::String& title);

    void paint(juce::Graphics& g) override;
    void getIdealSize(int& width, int& height) override;
};

// Appends a Header with the title (item id -1, its text the title); the menu owns it.
void addHeader(juce::PopupMenu& menu, const juce::String& title);
} // namespace KDJPopupMenu
