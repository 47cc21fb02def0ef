/*
 * Shows a menu title through a custom component that keeps the title as its name. Measuring and
 * painting both go through KDJLookAndFeel; under another look and feel nothing is drawn and the
 * size stays as passed in.
 */
#include "KDJPopupMenuHeader.h"

#include "KDJLookAndFeel.h"
#include "drawSkiaInGraphics.h"

namespace KDJPopupMenu
{
Header::Header(const juce::String& title) : juce::PopupMenu::CustomComponent(false)
{
    setName(title);
}

void Header::paint(juce::Graphics& g)
{
    auto* ourLook = dynamic_cast<juce::KDJLookAndFeel*>(&getLookAndFeel());
    if (ourLook == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto* menuItem = getItem();
    juce::PopupMenu::Item fallback(getName());
    // Without a menu item attached, one made from the component's name is drawn instead.
    const auto& shown = menuItem != nullptr ? *menuItem : fallback;
    juce::drawSkiaInGraphics(
        g,
        [&](gfx::Canvas* canvas) {
            ourLook->drawPopupItem(canvas, getLocalBounds(), false, shown, juce::PopupMenu::Options(), true);
        },
        {0.0f, 0.0f}, {static_cast<float>(getWidth()), static_cast<float>(getHeight())});
}

void Header::getIdealSize(int& width, int& height)
{
    if (auto* ourLook = dynamic_cast<juce::KDJLookAndFeel*>(&getLookAndFeel()))
        ourLook->getPopupItemSize(getName(), false, -1, width, height, juce::PopupMenu::Options(), true);
}

void addHeader(juce::PopupMenu& menu, const juce::String& title)
{
    juce::PopupMenu::Item item(title);
    // JUCE keeps id 0 for a menu closed without a choice, so the title needs another value.
    item.itemID = -1;
    item.customComponent = new Header(title);
    menu.addItem(std::move(item));
}
} // namespace KDJPopupMenu
