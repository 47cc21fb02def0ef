#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace editortest
{
// Another program holding the clipboard: it owns CLIPBOARD on a display connection of its own and answers
// requests from a thread of its own, as a text editor or a browser would. A text of at most partSize bytes goes
// in one property; a longer one incrementally (INCR), partSize bytes at a time. With stallAfter parts sent it
// stops there, as an owner that hangs part-way.
class SelectionOwner
{
public:
    SelectionOwner(std::string text, std::size_t partSize, int stallAfter = -1);
    ~SelectionOwner();

    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    // It owns the clipboard (false without a display).
    bool owns() const;
    // Incremental transfers begun, and those whose requestor took every part.
    int transfersBegun() const;
    int transfersFinished() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace editortest
