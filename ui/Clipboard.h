#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orv
{
// Where copied text goes and pasted text comes from: the system clipboard, or whatever a test puts in its
// place, so that no test reads or overwrites what the person at the machine copied. Message thread.
struct ClipboardAccess
{
    std::function<void(const juce::String&)> copy;
    std::function<juce::String()> read;
};

void copyTextToClipboard(const juce::String& text);
juce::String getTextFromClipboard();

// Puts another clipboard in place (an empty member falls back to the system's); returns the one it replaced.
ClipboardAccess setClipboardAccess(ClipboardAccess access);
} // namespace orv
