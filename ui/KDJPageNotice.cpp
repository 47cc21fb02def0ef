#include "KDJPageNotice.h"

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
    window = std::make_unique<AlertWindow>(pageNotOpenedTitle, pageNotOpenedMessage, MessageBoxIconType::WarningIcon,
                                           &owner);
    window->setLookAndFeel(&owner.getLookAndFeel());
    window->addTextEditor(pageNotOpenedField, address);
    if (auto* field = window->getTextEditor(pageNotOpenedField))
    {
        // Read only, but selectable and copyable; a long address scrolls rather than widening the notice.
        field->setReadOnly(true);
        field->setCaretVisible(false);
        field->setSelectAllWhenFocused(true);
        field->setPopupMenuEnabled(true);
    }
    window->addButton(pageNotOpenedButton, 0, KeyPress(KeyPress::returnKey), KeyPress(KeyPress::escapeKey));
    window->setEscapeKeyCancels(true);
    // The notice hides itself when dismissed; the owner keeps it until the next one or its own end, so it
    // never outlives the owner.
    window->enterModalState(true, ModalCallbackFunction::create([safe = Component::SafePointer<AlertWindow>(window.get())](int) {
                                if (safe != nullptr)
                                    safe->setVisible(false);
                            }),
                            false);
    if (auto* field = window->getTextEditor(pageNotOpenedField))
        field->selectAll();
}

bool KDJPageNotice::open(const String& address, Component& owner)
{
    if (orv::openWebPage(address))
        return true;
    show(address, owner);
    return false;
}
} // namespace juce
