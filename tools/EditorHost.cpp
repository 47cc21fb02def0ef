/*
 * Drives a loaded plug-in the way a host does: it edits the saved state, waits on the message
 * loop, closes the editor and compares pictures of windows. A state edit unwraps the format's
 * container, changes the product's XML inside it, wraps it again and hands the result back to the
 * plug-in. The waiting functions run the message loop themselves, so they belong on the message
 * thread, and callbacks may run during any of them. Captures come from the X server as plain
 * images, and a window counts as at rest when two successive captures are equal pixel for pixel.
 */
#include "EditorHost.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace orv::host
{
namespace
{
constexpr const char* productTag = "MYPLUGINSETTINGS";
constexpr const char* pluginStateTag = "PluginState";
// The framework's binary form of an element: a magic word, the text's length, the text and a zero byte.
constexpr std::size_t binaryHeader = 8;

// Edits the product's blob in place: the binary element at its start, and whatever the format's wrapper
// appended after it, which is kept as it was.
bool editBlob(juce::MemoryBlock& blob, const std::function<void(juce::XmlElement&)>& edit)
{
    // The smallest possible element is the header and its zero byte; this also makes the length
    // read at bytes 4 to 7 stay inside the blob.
    if (blob.getSize() < binaryHeader + 1)
        return false;
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    if (xml == nullptr || !xml->hasTagName(productTag))
        return false;
    std::uint32_t length = 0;
    // Copied bytewise because the blob's memory need not be aligned for a 32-bit read.
    std::memcpy(&length, static_cast<const char*>(blob.getData()) + 4, sizeof(length));
    // A text of 100 bytes uses 8 + 100 + 1 = 109 bytes, so a blob of 120 has 11 trailing bytes to
    // keep.
    const auto used = binaryHeader + static_cast<std::size_t>(length) + 1;
    if (used > blob.getSize())
        return false;
    // Taken before the blob is replaced below; it is empty when the element fills the blob
    // exactly.
    juce::MemoryBlock trailing(static_cast<const char*>(blob.getData()) + used, blob.getSize() - used);

    edit(*xml);
    juce::MemoryBlock rebuilt;
    // Writes a fresh header with the edited text's length, which is why the trailing bytes can
    // follow at a new offset.
    juce::AudioProcessor::copyXmlToBinary(*xml, rebuilt);
    rebuilt.append(trailing.getData(), trailing.getSize());
    blob = rebuilt;
    return true;
}

bool editVst3(juce::AudioPluginInstance& plugin, juce::MemoryBlock& state,
              const std::function<void(juce::XmlElement&)>& edit)
{
    // The outer state is itself an element in the framework's binary form, and its "IComponent"
    // child carries the product's blob as base64 text.
    const auto outer = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (outer == nullptr)
        return false;
    auto* component = outer->getChildByName("IComponent");
    if (component == nullptr)
        return false;
    juce::MemoryBlock blob;
    // The framework's base64 form starts with the byte count, so it has to be read and written by
    // the same pair of methods. Any failure up to here returns before the plug-in's state is
    // touched.
    if (!blob.fromBase64Encoding(component->getAllSubText()) || !editBlob(blob, edit))
        return false;
    // Adding text appends a node, so the old text must go first or the next reader would get both
    // encodings joined together.
    component->deleteAllTextElements();
    component->addTextElement(blob.toBase64Encoding());
    juce::MemoryBlock rebuilt;
    juce::AudioProcessor::copyXmlToBinary(*outer, rebuilt);
    plugin.setStateInformation(rebuilt.getData(), static_cast<int>(rebuilt.getSize()));
    return true;
}

bool editLv2(juce::AudioPluginInstance& plugin, juce::MemoryBlock& state,
             const std::function<void(juce::XmlElement&)>& edit)
{
    // A Turtle document; the wrapper's state is one string property ending in "StateString".
    const auto text = state.toString();
    const auto key = text.indexOf("StateString");
    if (key < 0)
        return false;
    // The value lies between the first two quotes after the key. A missing opening quote passes on
    // as -1, so one test covers both.
    const auto open = text.indexOfChar(key, '"');
    const auto close = open < 0 ? -1 : text.indexOfChar(open + 1, '"');
    if (close < 0)
        return false;
    juce::MemoryBlock blob;
    if (!blob.fromBase64Encoding(text.substring(open + 1, close)) || !editBlob(blob, edit))
        return false;
    // Both cuts keep their quote: the first part ends with the opening one, the last part begins
    // with the closing one. The encoding contains no quotes, so it needs no escaping.
    const auto edited = text.substring(0, open + 1) + blob.toBase64Encoding() + text.substring(close);
    // The size is counted in UTF-8 bytes, which can exceed the number of characters.
    plugin.setStateInformation(edited.toRawUTF8(), static_cast<int>(edited.getNumBytesAsUTF8()));
    return true;
}
} // namespace

bool editProductState(juce::AudioPluginInstance& plugin, const std::function<void(juce::XmlElement&)>& edit)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    // The format decides how the state is wrapped; with any other format the edit function is not
    // called.
    const auto format = plugin.getPluginDescription().pluginFormatName;
    if (format == "VST3")
        return editVst3(plugin, state, edit);
    if (format == "LV2")
        return editLv2(plugin, state, edit);
    return false;
}

bool setPluginStateAttribute(juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& value)
{
    // Set separately because an edit can succeed on a state that has no such child; the state is
    // then handed back without the attribute and the result is false.
    bool found = false;
    const bool edited = editProductState(plugin, [&](juce::XmlElement& root) {
        if (auto* element = root.getChildByName(pluginStateTag))
        {
            element->setAttribute(name, value);
            found = true;
        }
    });
    return edited && found;
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // The first match wins, and the pointer still belongs to the plug-in.
    for (auto* p : plugin.getParameters())
        if (p->getName(64) == name)
            return p;
    return nullptr;
}

bool pumpUntil(const std::function<bool()>& condition, int maxMs)
{
    // The elapsed time is an unsigned difference, so it stays right when the millisecond counter
    // wraps round to zero.
    const auto start = juce::Time::getMillisecondCounter();
    while (!condition())
    {
        // The condition gets one last look, since it may have come true since the loop tested it.
        if (juce::Time::getMillisecondCounter() - start >= static_cast<juce::uint32>(maxMs))
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

bool drainMessages(int maxMs)
{
    // The queue runs in order: once a marker posted now has run, so has everything posted before it.
    const auto ran = std::make_shared<bool>(false);
    // The callback holds its own share of the flag, so it can still run harmlessly after this
    // function has given up waiting.
    juce::MessageManager::callAsync([ran] { *ran = true; });
    return pumpUntil([&] { return *ran; }, maxMs);
}

void closeEditor(std::unique_ptr<juce::AudioProcessorEditor>& editor, bool hideFirst)
{
    if (editor == nullptr)
        return;
    if (hideFirst)
    {
        // Hiding comes first and the queue is emptied, so that what hiding posted runs while the
        // editor still exists.
        editor->setVisible(false);
        drainMessages();
    }
    // The editor goes from inside the message queue, in a callback that a callback posts: the queue runs its
    // callbacks one after the other without reading window events in between, so every callback the
    // embedding posted (each in answer to a window event) runs before the editor is destroyed, and none can
    // be posted after it.
    const auto destroyed = std::make_shared<bool>(false);
    // Ownership passes to the callbacks and the caller's pointer is null from here on. If the wait
    // below times out, the deletion stays queued and the shared flag is still valid when it runs.
    auto* const doomed = editor.release();
    juce::MessageManager::callAsync([doomed, destroyed] {
        juce::MessageManager::callAsync([doomed, destroyed] {
            delete doomed;
            *destroyed = true;
        });
    });
    pumpUntil([&] { return *destroyed; });
}

namespace
{
std::optional<juce::Image> captureXWindow(unsigned long xWindow)
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    if (xWindow == 0 || !readWindowPixels(xWindow, width, height, pixels))
        return std::nullopt;
    // An RGB image held in ordinary memory has no alpha, so later comparisons look at colour
    // alone.
    juce::Image image(juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data.setPixelColour(x, y, juce::Colour(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                                                          + static_cast<std::size_t>(x)]));
    return image;
}
} // namespace

std::optional<juce::Image> captureWindow(const juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return std::nullopt;
    // Under X11 the native handle is the window's id in pointer form, hence the cast back to a
    // number.
    return captureXWindow(reinterpret_cast<unsigned long>(peer->getNativeHandle()));
}

std::optional<juce::Image> captureScreen()
{
    return captureXWindow(rootWindow());
}

double changedShare(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Clipping keeps each read inside both images, and an empty remainder returns 0 before the
    // division. With 25 changed pixels in a 10 x 10 area the share is 0.25.
    area = area.getIntersection(a.getBounds()).getIntersection(b.getBounds());
    if (area.isEmpty())
        return 0.0;
    std::int64_t changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++changed;
    return static_cast<double>(changed) / (static_cast<double>(area.getWidth()) * area.getHeight());
}

juce::Rectangle<int> changedArea(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return {};
    // The edges start inside out, so the first differing pixel sets all four, and a right edge
    // still at -1 means that none was found.
    int left = a.getWidth();
    int top = a.getHeight();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    // The right and bottom edges are exclusive: a single changed pixel at (4, 7) gives a 1 x 1
    // rectangle there.
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right + 1, bottom + 1);
}

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

namespace
{
// Looks at every seventh pixel in each direction, which keeps polling cheap; a detail lying
// between the samples goes unnoticed. An invalid image counts as uniform.
bool isUniform(const juce::Image& image)
{
    if (!image.isValid())
        return true;
    const auto first = image.getPixelAt(0, 0);
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            if (image.getPixelAt(x, y) != first)
                return false;
    return true;
}
} // namespace

std::optional<juce::Image> captureWhen(const std::function<std::optional<juce::Image>()>& capture,
                                       const std::function<bool(const juce::Image&)>& shows, int pollMs, int maxMs)
{
    std::optional<juce::Image> previous;
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < static_cast<juce::uint32>(maxMs))
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(pollMs);
        auto current = capture();
        if (!current.has_value() || isUniform(*current) || !shows(*current))
        {
            // Forgetting the earlier capture means that two successive captures must both qualify
            // and be equal; a match across a failed one does not count.
            previous.reset();
            continue;
        }
        if (previous.has_value() && sameImage(*current, *previous))
            return current;
        previous = std::move(current);
    }
    return std::nullopt;
}

std::optional<juce::Image> captureWhenSettled(const juce::Component& window, int pollMs, int maxMs)
{
    std::optional<juce::Image> previous;
    const auto start = juce::Time::getMillisecondCounter();
    while (true)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(pollMs);
        auto current = captureWindow(window);
        // Read after the capture, so at least one capture is made even with a limit of 0.
        const bool timeUp = juce::Time::getMillisecondCounter() - start >= static_cast<juce::uint32>(maxMs);
        // A window of one colour has not drawn its first frame yet (an OpenGL context still starting).
        if (current.has_value() && previous.has_value() && sameImage(*current, *previous) && !isUniform(*current))
            return current;
        // Unlike captureWhen, a timeout returns the last capture although it may still be
        // changing, or be empty if the window could not be read.
        if (timeUp)
            return current;
        previous = std::move(current);
    }
}

std::optional<juce::Image> captureWhenChanged(const juce::Component& window, const juce::Image& before, int maxMs)
{
    const bool changed = pumpUntil(
        [&] {
            // An unreadable window is not a change, but a different size is, since sameImage
            // compares sizes first.
            const auto now = captureWindow(window);
            return now.has_value() && !sameImage(*now, before);
        },
        maxMs);
    if (!changed)
        return std::nullopt;
    // Settling gets a full time limit of its own, so the whole call can take about twice maxMs.
    return captureWhenSettled(window, 100, maxMs);
}
} // namespace orv::host
