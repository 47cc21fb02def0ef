#include "KDJTextButton.h"

#include "KDJShapedText.h"

#include <algorithm>
#include <array>

namespace juce
{
namespace
{
// Colours 0 to 5 with one state: only the hover shows. With more, state 1 and up fill darker.
constexpr std::array<std::uint32_t, 6> singleStateColours {0x00000000, 0x00000000, 0x00000000,
                                                           0x00000000, 0x1a000000, 0x00000000};
constexpr std::array<std::uint32_t, 6> multiStateColours {0x00000000, 0x00000000, 0x66000000,
                                                          0x40000000, 0x1a000000, 0x00000000};
} // namespace

KDJTextButton::KDJTextButton(int buttonId, unsigned count)
    : id(buttonId), stateCount(std::max(count, 1u)), painter(std::make_shared<Painter>())
{
    // A click leaves the keyboard focus where it was: the button is not a text field.
    setMouseClickGrabsKeyboardFocus(false);
    const auto& colours = stateCount == 1 ? singleStateColours : multiStateColours;
    for (std::int32_t colourId = 0; colourId < static_cast<std::int32_t>(colours.size()); ++colourId)
        scaffold->setColour(colourId, colours[static_cast<size_t>(colourId)]);
    setPainter(painter);
    needsRepaint = true;
}

KDJTextButton::~KDJTextButton() = default;

void KDJTextButton::setText(std::string text, KDJTextStyle style, bool)
{
    painter->text.store(std::make_shared<const Painter::Text>(Painter::Text {std::move(text), std::move(style)}));
    needsRepaint = true;
}

void KDJTextButton::setState(unsigned state, bool)
{
    if (state >= stateCount || state == currentState)
        return;
    currentState = state;
    painter->isOn = state != 0;
    needsRepaint = true;
}

void KDJTextButton::mouseEnter(const MouseEvent&)
{
    painter->hovered = true;
    tooltipPointerEntered();
    // The whole button is the area that shows the tip.
    tooltipPointerMoved(tooltipsEnabled);
    needsRepaint = true;
}

void KDJTextButton::mouseExit(const MouseEvent&)
{
    resetInteraction();
}

void KDJTextButton::mouseDown(const MouseEvent& event)
{
    tooltipPointerExited();
    if (event.mods.isPopupMenu())
    {
        KDJComponent::mouseDown(event);
        return;
    }
    // Ctrl (the Command key here) or Alt alone asks for something other than a click.
    const auto keys = event.mods.withoutMouseButtons();
    if (keys == ModifierKeys(ModifierKeys::commandModifier) || keys == ModifierKeys(ModifierKeys::altModifier))
        return;
    click();
}

bool KDJTextButton::keyPressed(const KeyPress& key)
{
    if (key.getKeyCode() == KeyPress::returnKey && isEnabled())
    {
        click();
        return true;
    }
    return false;
}

void KDJTextButton::focusGained(FocusChangeType)
{
    needsRepaint = true;
}

void KDJTextButton::focusLost(FocusChangeType)
{
    needsRepaint = true;
}

void KDJTextButton::resetInteraction()
{
    tooltipPointerExited();
    painter->hovered = false;
    needsRepaint = true;
}

bool KDJTextButton::tick(bool force)
{
    const bool repaint = needsRepaint || force;
    needsRepaint = false;
    if (repaint)
        scaffold->markDirty();
    return repaint;
}

void KDJTextButton::click()
{
    setState(cycling ? (currentState + 1) % stateCount : currentState);
    // A slot may destroy the button (a dismiss that closes what holds it): nothing of it is read after.
    clicked.emit(currentState, id);
}

void KDJTextButton::Painter::paint(gfx::Canvas* canvas)
{
    const auto width = static_cast<float>(scaffold->bounds.getWidth());
    const auto height = static_cast<float>(scaffold->bounds.getHeight());
    if (!(width > 0.0f && height > 0.0f))
        return;

    auto fill = Colour(scaffold->findColour(isOn ? fillOn : fillOff));
    if (hovered || scaffold->focusState == 1)
        fill = fill.overlaidWith(Colour(scaffold->findColour(hoverFill)));
    if (!fill.isTransparent())
        canvas->drawCircle(width * 0.5f, height * 0.5f, width * 0.5f, gfx::Paint(fill.getARGB(), true));

    if (const auto content = text.load())
        drawShapedText(*canvas, content->text.c_str(), content->style, 1, gfx::Rect::ofXYWH(0.0f, 0.0f, width, height));
}
} // namespace juce
