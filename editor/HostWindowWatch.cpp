// The framework's Xlib declarations come only with its X headers, which only this file needs.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostWindowWatch.h"

#include <X11/Xlibint.h>

namespace orv
{
namespace
{
// Returning False drops the error before Xlib takes any lock or calls the process's error handler.
Bool dropError(Display*, XErrorEvent*, xError*)
{
    return False;
}

void dropLostWindowErrors(Display* display)
{
    for (const int code : {BadWindow, BadDrawable, BadMatch})
        XESetWireToError(display, code, dropError);
}
} // namespace

void quietLostWindowErrors()
{
    // A plug-in module reloaded in the same process opens a new connection.
    static Display* quietened = nullptr;
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr || display == quietened)
        return;
    dropLostWindowErrors(display);
    quietened = display;
}

struct HostWindowWatch::Connection
{
    Display* display = nullptr;

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

HostWindowWatch::HostWindowWatch() = default;

HostWindowWatch::~HostWindowWatch() = default;

void HostWindowWatch::watch(unsigned long window)
{
    if (window == watched)
        return;
    if (connection != nullptr && watched != 0 && !gone)
        XSelectInput(connection->display, static_cast<Window>(watched), NoEventMask);
    watched = window;
    gone = false;
    if (window == 0)
        return;

    if (!connect())
        return;

    auto* display = connection->display;
    XSelectInput(display, static_cast<Window>(window), StructureNotifyMask);
    // The round trip makes sure the selection is in place; a window already gone fails it.
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) == 0)
        gone = true;
}

bool HostWindowWatch::connect()
{
    if (connection != nullptr)
        return true;
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* framework = system != nullptr ? system->getDisplay() : nullptr;
    if (framework == nullptr)
        return false;
    auto opened = std::make_unique<Connection>();
    opened->display = XOpenDisplay(DisplayString(framework));
    if (opened->display == nullptr)
        return false;
    // A window that vanished before it was watched must not reach the process's error handler, which a
    // host may have set to abort.
    dropLostWindowErrors(opened->display);
    connection = std::move(opened);
    return true;
}

bool HostWindowWatch::viewable(unsigned long window)
{
    if (window == 0 || !connect())
        return true;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(connection->display, static_cast<Window>(window), &attributes) == 0)
        return false;
    return attributes.map_state == IsViewable;
}

bool HostWindowWatch::destroyed()
{
    if (gone || connection == nullptr || watched == 0)
        return gone;
    auto* display = connection->display;
    while (XPending(display) > 0)
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == static_cast<Window>(watched))
            gone = true;
    }
    return gone;
}
} // namespace orv
