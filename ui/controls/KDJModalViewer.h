#pragma once

#include "KDJMetaComponentWithBackground.h"
#include "KDJSignals.h"
#include "KDJTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace juce
{
// The editor's overlay for forms and other modal content: a translucent backdrop over the whole window that
// takes every click, one content component at full size, and, when the modal may be dismissed, a dismiss
// button in the top right corner. Escape and that button make one dismiss request; what a dismiss does is
// the editor's. Content that is hidden lives on until the next turn of the message loop, so it is never
// destroyed inside the call that hid it (its own click handler, as a rule).
class KDJModalViewer : public KDJMetaComponentWithBackground, public AsyncUpdater, public KDJSignals::Trackable
{
public:
    class Painter;

    // A request to show a modal. The values belong to whoever builds the request and to the content that
    // reads them; the viewer only keeps a copy.
    struct ModalSettings
    {
        bool dismissable = false;
        std::map<int, var> values;
    };

    static constexpr std::int32_t backdropColourId = 0x3000002;
    static constexpr std::int32_t dismissColourId = 0x3000003;
    // Backdrop opacity while a modal shows, and as built.
    static constexpr float shownAlpha = 0.925f;
    static constexpr float builtAlpha = 0.5f;
    static constexpr const char* dismissTooltip = "Dismiss";
    // U+E906 in the symbols face: a cross.
    static constexpr const char* dismissGlyph = "\xEE\xA4\x86";
    static constexpr int height = 396;
    static constexpr int basicWidth = 512;
    static constexpr int advancedWidth = 866;

    KDJModalViewer();
    ~KDJModalViewer() override;

    // Escape dismisses a dismissable modal; any other key goes to the content.
    bool keyPressed(const KeyPress& key) override;
    // The content fills the viewer; the dismiss button keeps its place.
    void resized() override;
    // Releases the content hidden since the last turn of the message loop.
    void handleAsyncUpdate() override;

    void requestDismiss();

    // Hides what is shown, then shows the content (may be null) over the window: the basic or the advanced
    // size, the dismiss button on top when dismissable, the keyboard focus in the content. Covering the
    // controls is the editor's part.
    void showContent(std::shared_ptr<Component> newContent, const ModalSettings& request, bool advancedPaneOpen);
    // Takes the content and the dismiss button out; the content waits in retiredContent for the next turn of
    // the message loop.
    void hideContent();
    // No modal at all: hides the content and the viewer.
    void close();

    // Emitted for Escape and the dismiss button (message thread).
    KDJSignals::Signal<void()> dismissRequested;
    // Escape and the dismiss button are active. False while nothing shows.
    bool dismissable = false;
    // A copy of the shown request's values; empty while nothing shows.
    std::map<int, var> settings;
    std::shared_ptr<KDJTextButton> dismissButton;
    std::shared_ptr<Component> content;
    std::vector<std::shared_ptr<Component>> retiredContent;
    // A modal shows; the render thread reads it.
    std::atomic<bool> shown {false};
    std::shared_ptr<Painter> painter;
};

// Replaces the whole area with the backdrop colour at the backdrop opacity.
class KDJModalViewer::Painter : public KDJSkiaComponent::PainterBase
{
public:
    void paint(gfx::Canvas* canvas) override;

    // Written on the message thread before the viewer is marked dirty, read while painting.
    std::atomic<float> alpha {builtAlpha};
};
} // namespace juce
