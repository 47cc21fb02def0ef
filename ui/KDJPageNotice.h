#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// What a person is told when one of the product's pages cannot be opened in a web browser (no browser, no
// launcher): the address, in a field of its own that can be selected and copied, so the page is still
// within reach.
inline constexpr char pageNotOpenedTitle[] = "Web Page Not Opened";
inline constexpr char pageNotOpenedMessage[] = "No web browser could be started. Copy the address into one:";
inline constexpr char pageNotOpenedButton[] = "OK";
inline constexpr char pageNotOpenedField[] = "address";

// One notice at a time for its owner: a new notice replaces the one shown, and the notice goes when its owner
// goes (an alert window of the framework's own would outlive a closed plug-in window). Message thread.
class KDJPageNotice
{
public:
    KDJPageNotice() = default;
    ~KDJPageNotice();
    KDJPageNotice(const KDJPageNotice&) = delete;
    KDJPageNotice& operator=(const KDJPageNotice&) = delete;

    // Shows the notice for this address in the look of `owner`, centred over it.
    void show(const String& address, Component& owner);
    // Shows another notice the same way: a title, a message, a detail to copy in the field (none when empty) and
    // the OK button (a preference that could not be stored, and the file's path).
    void showMessage(const String& title, const String& message, const String& detail, Component& owner);
    void close();

    // The notice on screen, or null.
    AlertWindow* getWindow() const { return window.get(); }

    // Opens a page through the checked opener, and shows the notice when that fails; true when it opened.
    bool open(const String& address, Component& owner);

private:
    // The window made, in the owner's look, with the field when there is a text for it and the OK button, modal.
    void present(Component& owner, const String& fieldText);

    std::unique_ptr<AlertWindow> window;
};
} // namespace juce
