// Xlib's macros clash with other headers: it has a translation unit of its own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

namespace uitest
{
// The screen's pixels in the rectangle as opaque 0xFFRRGGBB words, row by row: what a person sees, every
// window's own painting included. Empty without a display or outside the screen.
std::vector<std::uint32_t> grabScreen(int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return pixels;
    XSync(display, False);
    if (XImage* const image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), AllPlanes, ZPixmap))
    {
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels[static_cast<std::size_t>(row * width + column)] =
                    0xFF000000u | (static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

// Gives the bare screen a plain colour (0xRRGGBB on a true-colour screen), so that grabbed windows stand out
// from it as on a desktop.
void paintDesktop(std::uint32_t rgb)
{
    Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    const ::Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, rgb);
    XClearWindow(display, root);
    XSync(display, False);
    XCloseDisplay(display);
}

// Moves the pointer as a person's mouse would: the windows under it get motion events. (The framework's own
// way records the new position first, so the event that follows looks like no move at all.)
void movePointer(int x, int y)
{
    Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
    XCloseDisplay(display);
}
} // namespace uitest
