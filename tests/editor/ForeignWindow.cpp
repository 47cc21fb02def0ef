// Xlib's macros clash with other headers: it has a translation unit of its own.
#include <X11/Xlib.h>

namespace editortest
{
namespace
{
Display* hostConnection()
{
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}
} // namespace

// A mapped top-level window of another client, as a host's window is to a plug-in; 0 without a display.
unsigned long createForeignWindow(int width, int height)
{
    auto* display = hostConnection();
    if (display == nullptr)
        return 0;
    const auto window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

// Destroys it, with every window inside it, as a host does that closes its window first.
void destroyForeignWindow(unsigned long window)
{
    if (auto* display = hostConnection())
    {
        XDestroyWindow(display, window);
        XSync(display, False);
    }
}

// Maps or unmaps it, as a host hides and shows its window with the plug-in's inside.
void setForeignWindowMapped(unsigned long window, bool mapped)
{
    if (auto* display = hostConnection())
    {
        if (mapped)
            XMapWindow(display, window);
        else
            XUnmapWindow(display, window);
        XSync(display, False);
    }
}
} // namespace editortest
