#pragma once

#include <cstddef>
#include <string>

// The X selections read as a paste needs them: whole or not at all.
//
// The framework's own read takes at most the first 400,000 bytes of a selection as if they were all of it, and
// gives up on a selection that its owner sends in parts (the INCR transfer that toolkits use for large texts),
// leaving that owner waiting and the next read answered by whatever the owner sends then. Message thread.
namespace orv::xselection
{
enum class Outcome
{
    whole,      // bytes are the selection's whole text
    tooLong,    // the text is longer than the limit; bytes are its start
    unreadable, // the owner answered too slowly, stopped part-way or sent what is no text
    none,       // no owner, or no text to give
    ownedHere,  // this process's framework window owns it: read it through the framework, which holds it whole
};

struct Text
{
    Outcome outcome = Outcome::none;
    std::string bytes;
    // UTF-8; otherwise Latin-1 (the older STRING target).
    bool utf8 = true;
};

// CLIPBOARD, or PRIMARY when CLIPBOARD has no owner or no text, as the framework reads them. At most
// longestBytes + 1 bytes are kept. Without a display: none.
Text readClipboard(std::size_t longestBytes);
} // namespace orv::xselection
