// Xlib's names clash with the framework's: this reader has a translation unit of its own and a connection of
// its own to the display.
#include "XSelection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace juce
{
// The framework's message window, which owns the selections whenever the framework copied text.
extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace orv::xselection
{
namespace
{
using Clock = std::chrono::steady_clock;

// An owner that has not answered (or sent its next part) by then is not going to.
constexpr auto answerTime = std::chrono::milliseconds(500);
// However willing the owner, a paste does not hold the message thread longer.
constexpr auto wholeReadTime = std::chrono::seconds(3);

struct Connection
{
    Connection() : display(XOpenDisplay(nullptr))
    {
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        // The parts of an incremental transfer are announced as property changes on this window.
        XSelectInput(display, window, PropertyChangeMask);
        property = XInternAtom(display, "ORV_CLIPBOARD", False);
        utf8String = XInternAtom(display, "UTF8_STRING", False);
        incremental = XInternAtom(display, "INCR", False);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
    }

    ~Connection()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display = nullptr;
    Window window = 0;
    Atom property = None;
    Atom utf8String = None;
    Atom incremental = None;
    Atom clipboard = None;
};

struct Wanted
{
    Window window;
    int type;
    Atom property;
};

Bool matches(Display*, XEvent* event, XPointer argument)
{
    const auto& wanted = *reinterpret_cast<const Wanted*>(argument);
    if (event->type != wanted.type || event->xany.window != wanted.window)
        return False;
    // Only a new value of the property: its deletion (ours) is no part of the transfer.
    if (event->type == PropertyNotify)
        return event->xproperty.atom == wanted.property && event->xproperty.state == PropertyNewValue;
    return True;
}

Bool isPropertyChange(Display*, XEvent* event, XPointer argument)
{
    return event->type == PropertyNotify && event->xany.window == *reinterpret_cast<const Window*>(argument);
}

// Changes announced before the answer (the owner's writing of it among them) belong to no part still to come.
void discardPropertyChanges(Connection& c)
{
    XEvent event;
    while (XCheckIfEvent(c.display, &event, isPropertyChange, reinterpret_cast<XPointer>(&c.window)))
    {
    }
}

// Waits for the event until the earlier of the answer time and the deadline.
bool waitFor(Connection& c, int type, XEvent& event, Clock::time_point deadline)
{
    const auto until = std::min(deadline, Clock::now() + answerTime);
    Wanted wanted {c.window, type, c.property};
    for (;;)
    {
        if (XCheckIfEvent(c.display, &event, matches, reinterpret_cast<XPointer>(&wanted)))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd descriptor {ConnectionNumber(c.display), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        XEventsQueued(c.display, QueuedAfterReading);
    }
}

struct Property
{
    Atom type = None;
    int format = 0;
    std::string bytes;
    unsigned long bytesAfter = 0;
    bool read = false;
};

// The property of our window, deleted once it is read whole; at most about keep bytes are taken.
Property takeProperty(Connection& c, std::size_t keep)
{
    Property p;
    unsigned char* data = nullptr;
    unsigned long items = 0;
    const long units = static_cast<long>(std::min<std::size_t>(keep / 4 + 1, LONG_MAX / 4));
    if (XGetWindowProperty(c.display, c.window, c.property, 0, units, True, AnyPropertyType, &p.type, &p.format,
                           &items, &p.bytesAfter, &data)
        != Success)
        return p;
    p.read = true;
    if (data != nullptr)
    {
        const auto size = p.format == 8 ? items : p.format == 16 ? items * 2 : items * 4;
        p.bytes.assign(reinterpret_cast<const char*>(data), size);
        XFree(data);
    }
    // Not read whole, so not deleted by the read: gone all the same, as the owner needs for the next part.
    if (p.bytesAfter > 0)
        XDeleteProperty(c.display, c.window, c.property);
    return p;
}

void keepUpTo(std::string& into, const std::string& part, std::size_t longestBytes)
{
    if (into.size() <= longestBytes)
        into.append(part, 0, std::min(part.size(), longestBytes + 1 - into.size()));
}

// The parts that follow an INCR answer, until the empty one that ends them. Every part is taken, also beyond
// the limit, so that the owner finishes rather than waits on a requestor that went.
Text readIncrementally(Connection& c, Atom target, std::size_t longestBytes, Clock::time_point deadline)
{
    Text text;
    text.utf8 = target == c.utf8String;
    bool longer = false;
    // Taking the INCR property deleted it, which asks for the first part.
    XFlush(c.display);
    for (;;)
    {
        XEvent event;
        if (! waitFor(c, PropertyNotify, event, deadline))
        {
            text.outcome = Outcome::unreadable;
            text.bytes.clear();
            return text;
        }
        const auto part = takeProperty(c, 1u << 26);
        if (! part.read || part.format != 8 || part.bytesAfter > 0)
        {
            text.outcome = Outcome::unreadable;
            text.bytes.clear();
            return text;
        }
        XFlush(c.display);
        if (part.bytes.empty())
            break;
        keepUpTo(text.bytes, part.bytes, longestBytes);
        longer = longer || text.bytes.size() > longestBytes;
    }
    text.outcome = longer ? Outcome::tooLong : Outcome::whole;
    if (longer)
        text.bytes.resize(longestBytes);
    return text;
}

// One selection in one target: whole, too long, unreadable, or none when the owner has no text of that kind.
Text readAs(Connection& c, Atom selection, Atom target, std::size_t longestBytes, Clock::time_point deadline)
{
    Text text;
    text.utf8 = target == c.utf8String;
    XDeleteProperty(c.display, c.window, c.property);
    discardPropertyChanges(c);
    XConvertSelection(c.display, selection, target, c.property, c.window, CurrentTime);
    XFlush(c.display);

    XEvent event;
    if (! waitFor(c, SelectionNotify, event, deadline))
    {
        text.outcome = Outcome::unreadable;
        return text;
    }
    if (event.xselection.property == None)
        return text;

    discardPropertyChanges(c);
    const auto answer = takeProperty(c, longestBytes + 1);
    if (! answer.read)
    {
        text.outcome = Outcome::unreadable;
        return text;
    }
    if (answer.type == c.incremental)
        return readIncrementally(c, target, longestBytes, deadline);
    if (answer.format != 8 || answer.type != target)
    {
        text.outcome = Outcome::unreadable;
        return text;
    }
    text.bytes = answer.bytes;
    const bool longer = answer.bytesAfter > 0 || text.bytes.size() > longestBytes;
    text.outcome = longer ? Outcome::tooLong : Outcome::whole;
    if (longer)
        text.bytes.resize(std::min(text.bytes.size(), longestBytes));
    return text;
}

Text readSelection(Connection& c, Atom selection, std::size_t longestBytes, Clock::time_point deadline)
{
    const Window owner = XGetSelectionOwner(c.display, selection);
    if (owner == None)
        return {};
    // Asking our own message window would wait on the thread that has to answer: the framework holds it.
    if (owner == juce::juce_messageWindowHandle)
        return {Outcome::ownedHere, {}, true};
    for (const Atom target : {c.utf8String, static_cast<Atom>(XA_STRING)})
    {
        auto text = readAs(c, selection, target, longestBytes, deadline);
        if (text.outcome != Outcome::none)
            return text;
    }
    return {};
}
} // namespace

Text readClipboard(std::size_t longestBytes)
{
    Connection c;
    if (c.display == nullptr)
        return {};
    const auto deadline = Clock::now() + wholeReadTime;
    auto text = readSelection(c, c.clipboard, longestBytes, deadline);
    // As the framework reads it: the older selection when the clipboard holds no text. Not when the clipboard
    // could not be read whole: that would paste another text.
    if (text.outcome == Outcome::none || (text.outcome == Outcome::whole && text.bytes.empty()))
        text = readSelection(c, XA_PRIMARY, longestBytes, deadline);
    return text;
}
} // namespace orv::xselection
