#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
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

// What a paste reads: the clipboard's whole text, or nothing, never a part of it as if it were all of it.
struct ClipboardText
{
    enum class Outcome
    {
        whole,
        // Longer than was asked for: the text holds its start only, enough to tell what it is.
        tooLong,
        // The clipboard's owner did not give its text whole (too slowly, or stopped part-way): no text.
        unreadable,
    };

    Outcome outcome = Outcome::whole;
    juce::String text;
};

// The clipboard's text when it is at most longestBytes bytes of UTF-8 (an empty text when there is none).
ClipboardText readTextFromClipboard(std::size_t longestBytes);

// Puts another clipboard in place (an empty member falls back to the system's); returns the one it replaced.
ClipboardAccess setClipboardAccess(ClipboardAccess access);
} // namespace orv
