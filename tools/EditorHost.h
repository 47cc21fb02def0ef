#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::host
{
// What a host does before it opens a plug-in window: Xlib made safe for several threads, and X errors that do
// not end the process (without a window manager some atoms the framework asks about do not exist). It also
// creates the atoms of a window manager's close request, as a window manager would.
void prepareXlibLikeAHost();

// Pumps the message loop until the condition holds, at most maxMs (generous: a loaded machine stretches every
// step); whether it held.
bool pumpUntil(const std::function<bool()>& condition, int maxMs = 30000);

// Pumps the message loop until everything posted to it so far has run.
bool drainMessages(int maxMs = 30000);

// Closes a plug-in's window as hosts do: hidden first (unless hideFirst is false: a host that destroys the
// window while it shows), then gone. The framework's window embedding posts a callback with a plain pointer to
// itself for each configuration of the embedded window it sees: the editor, and the embedding with it, is
// destroyed only once every such callback has run, and before another can be posted.
void closeEditor(std::unique_ptr<juce::AudioProcessorEditor>& editor, bool hideFirst = true);

// The plug-in's parameter of that name (the formats order their parameters differently); null when none is.
juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name);

// Edits the product's own state element ("MYPLUGINSETTINGS", with its "PluginState" child) inside the state a
// loaded VST3 or LV2 hands its host, and gives the edited state back to the plug-in, as a host restoring a
// session does. False when the product's state cannot be found in it.
bool editProductState(juce::AudioPluginInstance& plugin, const std::function<void(juce::XmlElement&)>& edit);

// Sets one attribute of the product's "PluginState" element.
bool setPluginStateAttribute(juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& value);

// The pixels of a window as the X server shows them, its child windows included (a virtual display has no
// compositor, so this is what is on screen). Empty when the window cannot be read.
std::optional<juce::Image> captureWindow(const juce::Component& window);

// Pumps the message loop until two captures taken pollMs apart are equal, at most maxMs; the last capture.
std::optional<juce::Image> captureWhenSettled(const juce::Component& window, int pollMs = 100, int maxMs = 30000);

// Pumps the message loop until the window shows a picture other than before, then until it is at rest
// (captureWhenSettled): what a click or a key opened is drawn and laid out. Empty when nothing changed within
// maxMs.
std::optional<juce::Image> captureWhenChanged(const juce::Component& window, const juce::Image& before,
                                              int maxMs = 30000);

// The whole screen, as captureWindow reads a window (windows of other modules and pop-ups included).
std::optional<juce::Image> captureScreen();

// Pumps the message loop until a capture shows what `shows` looks for, has drawn a frame (is not of one
// colour) and the next capture, pollMs later, is the same; at most maxMs. Nothing when the time ran out
// first: what a picture is meant to show is waited for, never assumed after a time.
std::optional<juce::Image> captureWhen(const std::function<std::optional<juce::Image>()>& capture,
                                       const std::function<bool(const juce::Image&)>& shows, int pollMs = 100,
                                       int maxMs = 30000);

// The share (0 to 1) of the pixels of an area (clipped to both images) that differ between two images.
double changedShare(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

// The smallest rectangle around every pixel that differs between two images of the same size; empty when
// none does or the sizes differ.
juce::Rectangle<int> changedArea(const juce::Image& a, const juce::Image& b);

// The root window of the default screen; 0 without a display.
unsigned long rootWindow();

// The pixels of an X window, as 0xFFRRGGBB words row by row; false when it cannot be read.
bool readWindowPixels(unsigned long window, int& width, int& height, std::vector<std::uint32_t>& pixels);

// One pixel of an X window as a 0xFFRRGGBB word; false when it cannot be read (an unmapped window, a point
// outside it). Not for several threads at once.
bool readWindowPixel(unsigned long window, int x, int y, std::uint32_t& pixel);

// A click at a point of the screen (button 1 the left, 3 the right one), sent through the X server as a
// person's click is (the XTest extension), so that it reaches a window of another module too.
bool clickAt(int x, int y, int button = 1);

// Moves the pointer to a point of the screen, as a person's mouse does (XTest).
bool movePointerTo(int x, int y);

// A press and release of one key (an X keysym, e.g. XK_Down), sent as clickAt sends clicks.
bool pressKey(unsigned long keysym);

// A press at a point of the screen, the pointer moved to another with the button held, and the release there, as a
// person drags (XTest).
bool dragFromTo(int x, int y, int toX, int toY);

// The first mapped top-level window with that title (WM_NAME, in any encoding) other than `other`: its id, place
// and size.
bool findTopLevelWindow(const std::string& name, unsigned long& window, int& x, int& y, int& width, int& height,
                        unsigned long other = 0);

// Asks a window to close, as a window manager's close button does (WM_DELETE_WINDOW).
bool sendDeleteWindow(unsigned long window);

// Whether two images have the same size and pixels.
bool sameImage(const juce::Image& a, const juce::Image& b);
} // namespace orv::host
