#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KDJPopupMenu
{
// Appends a title that cannot be chosen (the preset menu's name line), drawn as the look and feel's bold
// header item.
inline void addHeader(juce::PopupMenu& menu, const juce::String& title)
{
    menu.addSectionHeader(title);
}
} // namespace KDJPopupMenu
