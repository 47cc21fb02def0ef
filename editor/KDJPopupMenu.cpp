#include "KDJPopupMenu.h"

#include "drawSkiaInGraphics.h"

#include <algorithm>

namespace KDJPopupMenu
{
CustomComponent::CustomComponent(std::unique_ptr<juce::Component> contentToShow, int dismissDelayMs)
    : juce::PopupMenu::CustomComponent(false), content(std::move(contentToShow)), dismissDelay(dismissDelayMs)
{
    if (content != nullptr)
    {
        idealWidth = content->getWidth();
        idealHeight = content->getHeight();
        addAndMakeVisible(*content);
    }
}

// The content goes first, while the item it is a child of still stands.
CustomComponent::~CustomComponent()
{
    content.reset();
}

juce::Rectangle<float> CustomComponent::highlightArea(int width, int height)
{
    return {1.0f, 1.0f, static_cast<float>(std::max(width - 2, 0)), static_cast<float>(std::max(height - 2, 0))};
}

void CustomComponent::paint(juce::Graphics& g)
{
    if (!isItemHighlighted())
        return;
    const auto colour = getLookAndFeel().findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB();
    const auto area = highlightArea(getWidth(), getHeight());
    // The image covers the clip wherever it lies; the highlight keeps the item's own coordinates.
    const auto clip = g.getClipBounds();
    juce::drawSkiaInGraphics(
        g,
        [&](gfx::Canvas* canvas) {
            canvas->translate(static_cast<float>(-clip.getX()), static_cast<float>(-clip.getY()));
            canvas->drawRect(gfx::Rect::ofXYWH(area.getX(), area.getY(), area.getWidth(), area.getHeight()),
                             gfx::Paint(gfx::Color(colour)));
        },
        clip.getPosition().toFloat(), clip.getBottomRight().toFloat() - clip.getPosition().toFloat());
}

void CustomComponent::getIdealSize(int& width, int& height)
{
    width = idealWidth;
    height = idealHeight;
}

void CustomComponent::mouseDown(const juce::MouseEvent&)
{
    if (dismissDelay <= 0)
        return;
    // Only the menu this item is in: when it has closed already, a menu opened since stays open.
    juce::Component::SafePointer<juce::Component> self(this);
    juce::Timer::callAfterDelay(dismissDelay, [self] {
        if (self != nullptr)
            juce::PopupMenu::dismissAllActiveMenus();
    });
}

void CustomComponent::timerCallback()
{
    repaint();
}
} // namespace KDJPopupMenu
