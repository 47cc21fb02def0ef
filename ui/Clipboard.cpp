#include "Clipboard.h"

#include "XSelection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace orv
{
namespace
{
ClipboardAccess& slot()
{
    static ClipboardAccess access;
    return access;
}

juce::String fromLatin1(const std::string& bytes)
{
    juce::String text;
    text.preallocateBytes(bytes.size() * 2);
    for (const char c : bytes)
        text += static_cast<juce::juce_wchar>(static_cast<unsigned char>(c));
    return text;
}

ClipboardText limited(const juce::String& text, std::size_t longestBytes)
{
    if (text.getNumBytesAsUTF8() <= longestBytes)
        return {ClipboardText::Outcome::whole, text};
    const auto utf8 = text.toStdString();
    return {ClipboardText::Outcome::tooLong, juce::String::fromUTF8(utf8.data(), static_cast<int>(longestBytes))};
}
} // namespace

void copyTextToClipboard(const juce::String& text)
{
    if (const auto& copy = slot().copy)
    {
        copy(text);
        return;
    }
    juce::SystemClipboard::copyTextToClipboard(text);
    // The framework sends its claim to the display only with its next request; its own read makes one (and
    // then answers from what it holds), so that a paste that asks the display next finds the claim there.
    juce::SystemClipboard::getTextFromClipboard();
}

ClipboardText readTextFromClipboard(std::size_t longestBytes)
{
    if (const auto& read = slot().read)
        return limited(read(), longestBytes);

    const auto selection = xselection::readClipboard(longestBytes);
    const auto& bytes = selection.bytes;
    const auto text = selection.utf8 ? juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()))
                                     : fromLatin1(bytes);
    switch (selection.outcome)
    {
        case xselection::Outcome::whole: return {ClipboardText::Outcome::whole, text};
        case xselection::Outcome::tooLong: return {ClipboardText::Outcome::tooLong, text};
        case xselection::Outcome::unreadable: return {ClipboardText::Outcome::unreadable, {}};
        case xselection::Outcome::none: return {ClipboardText::Outcome::whole, {}};
        // The framework copied it and holds it whole.
        case xselection::Outcome::ownedHere: break;
    }
    return limited(juce::SystemClipboard::getTextFromClipboard(), longestBytes);
}

ClipboardAccess setClipboardAccess(ClipboardAccess access)
{
    std::swap(slot(), access);
    return access;
}
} // namespace orv
