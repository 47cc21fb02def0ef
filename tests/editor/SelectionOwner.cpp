// Xlib's names clash with the framework's: the owner has a translation unit of its own.
#include "SelectionOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace editortest
{
// Owns the clipboard over an X connection of its own and answers requests from a second thread, so
// the test thread can block in a paste meanwhile. Text that fits one part goes out in the answer;
// longer text is announced with INCR and then sent a part at a time, each when the requestor
// deletes the one before. The connection passes from the constructor to the serving thread and
// back to the destructor, so no two threads use it at once.
struct SelectionOwner::Impl
{
    // One INCR transfer, known by its requestor window and property. It stays in the list when
    // done, and the flag keeps a later transfer to the same pair from matching it.
    struct Transfer
    {
        Window requestor;
        Atom property;
        std::size_t offset = 0;
        int partsSent = 0;
        bool done = false;
    };

    // A negative stall never stops; 0 goes silent after the INCR answer, 1 after the first part.
    Impl(std::string t, std::size_t part, int stall) : text(std::move(t)), partSize(part), stallAfter(stall)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        utf8String = XInternAtom(display, "UTF8_STRING", False);
        incremental = XInternAtom(display, "INCR", False);
        targets = XInternAtom(display, "TARGETS", False);
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        // The server can ignore the claim without reporting an error, so the owner is read back.
        owning = XGetSelectionOwner(display, clipboard) == window;
        XSync(display, False);
        // Started last: the thread reads the atoms set above and takes over the connection.
        serving = std::thread([this] { serve(); });
    }

    ~Impl()
    {
        if (display == nullptr)
            return;
        // The thread must have ended before the window and connection it uses go away; its poll
        // wakes within about 10 ms to see the flag.
        stop = true;
        serving.join();
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    void serve()
    {
        while (! stop)
        {
            // Drained before the poll, which sees only unread bytes on the socket and not events
            // Xlib has already queued.
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                    sendPart(event.xproperty.window, event.xproperty.atom);
            }
            // The timeout is what lets the loop notice stop when no event arrives.
            pollfd descriptor {ConnectionNumber(display), POLLIN, 0};
            ::poll(&descriptor, 1, 10);
        }
    }

    void answer(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        // None tells the requestor it was refused; it stays so for a target other than the two
        // handled below.
        reply.property = None;
        reply.time = request.time;
        if (request.target == targets)
        {
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&utf8String), 1);
            reply.property = request.property;
        }
        else if (request.target == utf8String && text.size() <= partSize)
        {
            XChangeProperty(display, request.requestor, request.property, utf8String, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            reply.property = request.property;
        }
        else if (request.target == utf8String)
        {
            // The requestor's deletion of each part asks for the next one.
            XSelectInput(display, request.requestor, PropertyChangeMask);
            transfers.push_back({request.requestor, request.property});
            ++begun;
            // Xlib takes format 32 data as an array of long, even where long has 64 bits.
            const long size = static_cast<long>(text.size());
            XChangeProperty(display, request.requestor, request.property, incremental, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            reply.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }

    // The first deletion is that of the INCR announcement itself. With 300 bytes in parts of 64,
    // four full parts, one of 44 and an empty one follow.
    void sendPart(Window requestor, Atom property)
    {
        const auto found = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
            return ! t.done && t.requestor == requestor && t.property == property;
        });
        // A stalled transfer is left unfinished and its requestor gets no further word.
        if (found == transfers.end() || (stallAfter >= 0 && found->partsSent >= stallAfter))
            return;
        const auto n = std::min(partSize, text.size() - found->offset);
        // The empty part ends the transfer: counted before the requestor can see it.
        if (n == 0)
        {
            found->done = true;
            ++finished;
            XSelectInput(display, requestor, NoEventMask);
        }
        // Also written when n is 0, since the zero-length property is what tells the requestor the
        // text is complete.
        XChangeProperty(display, requestor, property, utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data() + found->offset), static_cast<int>(n));
        found->offset += n;
        ++found->partsSent;
        XFlush(display);
    }

    const std::string text;
    const std::size_t partSize;
    const int stallAfter;
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = None, utf8String = None, incremental = None, targets = None;
    bool owning = false;
    // Touched only by the serving thread, so it needs no lock; the counters below are atomic
    // because the test thread reads them.
    std::vector<Transfer> transfers;
    std::atomic<int> begun {0};
    std::atomic<int> finished {0};
    std::atomic<bool> stop {false};
    std::thread serving;
};

SelectionOwner::SelectionOwner(std::string text, std::size_t partSize, int stallAfter)
    : impl(std::make_unique<Impl>(std::move(text), partSize, stallAfter))
{
}

SelectionOwner::~SelectionOwner() = default;

bool SelectionOwner::owns() const
{
    return impl->owning;
}

int SelectionOwner::transfersBegun() const
{
    return impl->begun;
}

// Stays below the number begun when a transfer stalls.
int SelectionOwner::transfersFinished() const
{
    return impl->finished;
}
} // namespace editortest
