#include "Clipboard.h"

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
} // namespace

void copyTextToClipboard(const juce::String& text)
{
    if (const auto& copy = slot().copy)
        copy(text);
    else
        juce::SystemClipboard::copyTextToClipboard(text);
}

juce::String getTextFromClipboard()
{
    if (const auto& read = slot().read)
        return read();
    return juce::SystemClipboard::getTextFromClipboard();
}

ClipboardAccess setClipboardAccess(ClipboardAccess access)
{
    std::swap(slot(), access);
    return access;
}
} // namespace orv
