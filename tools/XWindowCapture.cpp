// Xlib's macros clash with the framework's headers: reading a window back has a translation unit of its own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orv::host
{
namespace
{
// One 8-bit channel of a pixel, wherever the visual keeps it.
unsigned long channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const auto shift = static_cast<unsigned>(__builtin_ctzl(mask));
    const auto bits = (mask >> shift) == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzl(mask >> shift));
    const auto value = (pixel & mask) >> shift;
    return bits >= 8 ? value >> (bits - 8) : value << (8 - bits);
}

// A window's WM_NAME bytes whatever their encoding: the framework sets it as UTF8_STRING, which XFetchName
// refuses, and an ASCII title reads the same in every encoding.
std::string windowTitle(Display* display, Window window)
{
    XTextProperty property {};
    if (XGetWMName(display, window, &property) == 0 || property.value == nullptr)
        return {};
    std::string title(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return title;
}
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// A connection to the display, closed when it goes (the one of prepareXlibLikeAHost when the process exits).
struct HeldDisplay
{
    HeldDisplay() : display(XOpenDisplay(nullptr)) {}
    ~HeldDisplay()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;

    Display* const display;
};

// Sends input as a person would make it, through XTest on a connection of its own, and waits until the server has
// it; false without a display, without XTest, or when `send` sent nothing.
template <typename Send>
bool sendWithXTest(Send&& send)
{
    const HeldDisplay held;
    if (held.display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool ok = XTestQueryExtension(held.display, &eventBase, &errorBase, &major, &minor) != 0 && send(held.display);
    if (ok)
        XSync(held.display, False);
    return ok;
}
} // namespace

void prepareXlibLikeAHost()
{
    XInitThreads();
    XSetErrorHandler(ignoreXError);
    // A window manager creates the atoms of its close request; without one a program that only looks them
    // up (as the framework does) never recognises WM_DELETE_WINDOW. A connection held open for the life of
    // the process keeps the server from resetting, which would forget them.
    static const HeldDisplay keeper;
    if (keeper.display != nullptr)
    {
        XInternAtom(keeper.display, "WM_PROTOCOLS", False);
        XInternAtom(keeper.display, "WM_DELETE_WINDOW", False);
        XSync(keeper.display, False);
    }
}

// The window's pixels as 0xAARRGGBB words with alpha 255, row by row; false when it cannot be read.
unsigned long rootWindow()
{
    static const HeldDisplay held;
    return held.display != nullptr ? static_cast<unsigned long>(DefaultRootWindow(held.display)) : 0;
}

bool readWindowPixels(unsigned long window, int& width, int& height, std::vector<std::uint32_t>& pixels)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    bool ok = false;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) != 0 && attributes.width > 0
        && attributes.height > 0 && attributes.map_state == IsViewable)
    {
        XImage* image = XGetImage(display, static_cast<Window>(window), 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image != nullptr)
        {
            width = attributes.width;
            height = attributes.height;
            pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const auto p = XGetPixel(image, x, y);
                    const auto r = channel(p, image->red_mask);
                    const auto g = channel(p, image->green_mask);
                    const auto b = channel(p, image->blue_mask);
                    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                        0xFF000000u | static_cast<std::uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
                }
            XDestroyImage(image);
            ok = true;
        }
    }
    XCloseDisplay(display);
    return ok;
}

bool readWindowPixel(unsigned long window, int x, int y, std::uint32_t& pixel)
{
    // One connection for the life of the process: a probe polled every millisecond must cost little.
    static const HeldDisplay held;
    if (held.display == nullptr)
        return false;
    XImage* image = XGetImage(held.display, static_cast<Window>(window), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const auto p = XGetPixel(image, 0, 0);
    pixel = 0xFF000000u
          | static_cast<std::uint32_t>((channel(p, image->red_mask) & 0xFF) << 16
                                       | (channel(p, image->green_mask) & 0xFF) << 8
                                       | (channel(p, image->blue_mask) & 0xFF));
    XDestroyImage(image);
    return true;
}

bool clickAt(int x, int y, int button)
{
    return sendWithXTest([&](Display* display) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, static_cast<unsigned>(button), True, CurrentTime);
        XTestFakeButtonEvent(display, static_cast<unsigned>(button), False, CurrentTime);
        return true;
    });
}

bool movePointerTo(int x, int y)
{
    return sendWithXTest([&](Display* display) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        return true;
    });
}

bool dragFromTo(int x, int y, int toX, int toY)
{
    return sendWithXTest([&](Display* display) {
        // One move with the button held: a window dragged in many quick steps can be told of its earlier places
        // after its last one.
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeMotionEvent(display, -1, toX, toY, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        return true;
    });
}

bool pressKey(unsigned long keysym)
{
    return sendWithXTest([&](Display* display) {
        const auto code = XKeysymToKeycode(display, keysym);
        if (code == 0)
            return false;
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        return true;
    });
}

bool findTopLevelWindow(const std::string& name, unsigned long& window, int& x, int& y, int& width, int& height,
                        unsigned long other)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned i = 0; i < count && !found; ++i)
        {
            XWindowAttributes attributes {};
            if (children[i] != other && windowTitle(display, children[i]) == name
                && XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            {
                window = children[i];
                x = attributes.x;
                y = attributes.y;
                width = attributes.width;
                height = attributes.height;
                found = true;
            }
        }
        if (children != nullptr)
            XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

bool sendDeleteWindow(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}
} // namespace orv::host
