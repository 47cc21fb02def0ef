#pragma once

#include <memory>

namespace orv
{
// Keeps the errors a window destroyed or hidden under the plug-in causes (BadWindow, BadDrawable, BadMatch)
// out of Xlib's error dispatch on the framework's connection to the X server. That dispatch takes the
// connection's user lock, which the framework's render thread holds across its round trips while it makes
// the context current and swaps: a message thread that reads such an error in the middle of a frame waits
// for the render thread, and the render thread for the message thread's reply. The framework ignores every X
// error anyway; the errors an extension's own check waits for (shared memory) are not among these.
// Message thread; installed once per connection.
void quietLostWindowErrors();

// Tells when a window is destroyed (by the host destroying its own window, which takes the plug-in's along)
// through a connection of its own to the X server, so that neither the framework's connection nor its lock
// is involved. Polled from the message thread; never blocks.
class HostWindowWatch
{
public:
    HostWindowWatch();
    ~HostWindowWatch();
    HostWindowWatch(const HostWindowWatch&) = delete;
    HostWindowWatch& operator=(const HostWindowWatch&) = delete;

    // Watches this window from now on (0 watches none). A window that is already gone counts as destroyed.
    void watch(unsigned long window);
    unsigned long watchedWindow() const noexcept { return watched; }
    // True once the watched window has been destroyed.
    bool destroyed();
    // Whether the window is on screen: mapped, and every window it lies in mapped too (a host that hides or
    // minimises its own window takes the plug-in's off screen without telling it). One round trip; true when
    // no X server can be asked.
    bool viewable(unsigned long window);

private:
    struct Connection;
    bool connect();
    std::unique_ptr<Connection> connection;
    unsigned long watched = 0;
    bool gone = false;
};
} // namespace orv
