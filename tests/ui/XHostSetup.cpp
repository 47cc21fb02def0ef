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
} // namespace uitest
