#pragma once

namespace juce
{
// Knows whether one of its owner's pop-up menus is open: from the moment a menu is shown until its result
// arrives. While it is, clicks into the window must do nothing.
class KDJPopupMenuHandler
{
public:
    virtual ~KDJPopupMenuHandler() = default;

    // The slot of every menu-open signal of the owner's components.
    void setPopupMenuOpen(bool open) { popupMenuOpen = open; }
    bool isPopupMenuOpen() const { return popupMenuOpen; }

protected:
    bool popupMenuOpen = false;
};
} // namespace juce
