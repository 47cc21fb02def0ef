// Xlib's macros clash with other headers: it has a translation unit of its own.
#include <X11/Xlib.h>

namespace uitest
{
namespace
{
// Without a window manager some atoms the framework asks about do not exist; a plug-in host answers the
// resulting X errors instead of ending the process, and so does this test program.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

// What a host does before it opens a plug-in window: Xlib made safe for the GL thread and the message
// thread at once, and X errors that do not end the process.
void prepareXlibLikeAHost()
{
    XInitThreads();
    XSetErrorHandler(ignoreXError);
}

// Moves the window system's pointer to a point of the screen, as a person's mouse would: the framework's pop-up
// menus follow that pointer, not the events a test hands a window.
bool movePointerTo(int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
} // namespace uitest
