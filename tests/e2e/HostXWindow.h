#pragma once

// A top-level window of a raw host's own on the virtual display, for a plug-in's editor to be embedded in.

#include <X11/Xlib.h>

#include <stdexcept>
#include <utility>

class HostXWindow
{
public:
    HostXWindow(int width, int height) : display(XOpenDisplay(nullptr))
    {
        if (display == nullptr)
            throw std::runtime_error("no X display");
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostXWindow()
    {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    HostXWindow(const HostXWindow&) = delete;
    HostXWindow& operator=(const HostXWindow&) = delete;

    // The window as a plug-in format's parent handle.
    void* parent() const { return reinterpret_cast<void*>(window); }

    // The size of a window on this display, as the X server has it now.
    std::pair<int, int> sizeOf(Window other) const
    {
        XSync(display, False);
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(display, other, &attributes) == 0)
            return {0, 0};
        return {attributes.width, attributes.height};
    }

    // The size of the plug-in's window inside this one (its first child).
    std::pair<int, int> childSize() const
    {
        XSync(display, False);
        Window root = 0, parentWindow = 0, *children = nullptr;
        unsigned count = 0;
        std::pair<int, int> size {0, 0};
        if (XQueryTree(display, window, &root, &parentWindow, &children, &count) != 0 && count > 0)
            size = sizeOf(children[0]);
        if (children != nullptr)
            XFree(children);
        return size;
    }

private:
    Display* const display;
    Window window = 0;
};
