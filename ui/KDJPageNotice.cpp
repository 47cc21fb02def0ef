#include "KDJPageNotice.h"

#include "KDJFontType.h"
#include "KDJLookAndFeel.h"
#include "openWebPage.h"

namespace juce
{
KDJPageNotice::~KDJPageNotice()
{
    close();
}

void KDJPageNotice::close()
{
    if (window == nullptr)
        return;
    window->exitModalState(0);
    window.reset();
}

void KDJPageNotice::show(const String& address, Component& owner)
{
    close();
    // Inside a scaled window the owner's scale carries over to the notice, as it does to the menus.
    window = std::make_unique<AlertWindow>(pageNotOpenedTitle, pageNotOpenedMessage, MessageBoxIconType::NoIcon, &owner);
    present(owner, address);
    if (auto* field = window->getTextEditor(pageNotOpenedField))
        field->selectAll();
}

void KDJPageNotice::showMessage(const String& title, const String& message, const String& detail, Component& owner)
{
    close();
    window = std::make_unique<AlertWindow>(title, message, MessageBoxIconType::NoIcon, &owner);
    present(owner, detail);
}

void KDJPageNotice::present(Component& owner, const String& fieldText)
{
    window->setLookAndFeel(&owner.getLookAndFeel());

    // The colours of the window's own menus, so the notice follows the theme.
    const auto background = owner.findColour(PopupMenu::backgroundColourId);
    const auto text = owner.findColour(PopupMenu::textColourId);
    window->setColour(AlertWindow::backgroundColourId, background);
    window->setColour(AlertWindow::textColourId, text);
    window->setColour(AlertWindow::outlineColourId, text.withMultipliedAlpha(0.25f));
    if (fieldText.isNotEmpty())
        window->addTextEditor(pageNotOpenedField, fieldText);
    if (auto* field = window->getTextEditor(pageNotOpenedField))
    {
        // A child takes no colour from its parent: the field and the button get theirs directly.
        field->setColour(TextEditor::backgroundColourId, background.contrasting(0.05f));
        field->setColour(TextEditor::textColourId, text);
        field->setColour(TextEditor::highlightColourId, owner.findColour(PopupMenu::highlightedBackgroundColourId));
        field->setColour(TextEditor::highlightedTextColourId, text);
        field->setColour(TextEditor::outlineColourId, text.withMultipliedAlpha(0.25f));
        field->setColour(TextEditor::focusedOutlineColourId, text.withMultipliedAlpha(0.25f));
        // An address or a path, in the face the preset forms show their settings address in.
        field->applyFontToAllText(KDJLookAndFeel::textFont(KDJTextItalic, KDJLookAndFeel::formButtonTextSize));
        field->applyColourToAllText(text);
        // Read only, but selectable and copyable; a long text scrolls rather than widening the notice.
        field->setReadOnly(true);
        field->setCaretVisible(false);
        field->setSelectAllWhenFocused(true);
        field->setPopupMenuEnabled(true);
    }
    window->addButton(pageNotOpenedButton, 0, KeyPress(KeyPress::returnKey), KeyPress(KeyPress::escapeKey));
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<TextButton*>(child))
        {
            button->setColour(TextButton::buttonColourId, owner.findColour(KDJColour1));
            button->setColour(TextButton::textColourOffId, Colours::white);
        }
    window->setEscapeKeyCancels(true);
    // The notice hides itself when dismissed; the owner keeps it until the next one or its own end, so it
    // never outlives the owner.
    window->enterModalState(true, ModalCallbackFunction::create([safe = Component::SafePointer<AlertWindow>(window.get())](int) {
                                if (safe != nullptr)
                                    safe->setVisible(false);
                            }),
                            false);
}

bool KDJPageNotice::open(const String& address, Component& owner)
{
    if (orv::openWebPage(address))
        return true;
    show(address, owner);
    return false;
}
} // namespace juce
