#pragma once

#include "KDJComponent.h"
#include "KDJControlPainter.h"
#include "KDJFocusRing.h"
#include "KDJKeyHandler.h"
#include "KDJSignals.h"
#include "KDJSlider.h"
#include "QRVDataMover.h"

#include <gfx/Color.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{
// Two parameters that form a range, edited in one strip: the low parameter's handle runs above the strip's
// centre line, the high parameter's below it, and a band of 11 pixels around the line belongs to the range
// itself. A press in the band takes both handles at once, so a drag moves the whole range; between the handles
// a bar shows the range. The handles carry all the value logic (gestures, steps, typing, tooltips); the range
// adds the band, the bar, and the keys that move both handles together.
class KDJRangeControl : public KDJComponent, public KDJFocusRing, public KDJSignals::Trackable, public KDJKeyHandler
{
public:
    class Painter;
    class KDJKeyboardFocusTraverser;

    // Throws std::out_of_range ("array::at") when an index is above 33.
    KDJRangeControl(KDJAudioParameter* lowParameter, unsigned lowIndex, KDJAudioParameter* highParameter,
                    unsigned highIndex);
    ~KDJRangeControl() override;

    // A pop-up request goes to the parent for its menu; any other press holds the range (the handles,
    // listening to the range's events, start their drags from it without a jump).
    void mouseDown(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    // While the range holds the focus, Tab leads into its handles: the low one forwards, the high one back.
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    // A focus the range got neither by a click nor by Tab goes back to the editor.
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    // The handles split the strip at the centre line of the value area.
    void resized() override;
    void enablementChanged() override;
    // Ticks both handles; when anything moved, the bar follows them.
    bool tick(bool force) override;

    bool keyDownForOwner(const HeldKey& key) override;
    bool keyUpForOwner(const HeldKey& key) override;

    KDJSlider& getLowHandle() const { return *lowHandle; }
    KDJSlider& getHighHandle() const { return *highHandle; }
    const std::shared_ptr<Painter>& getRangePainter() const { return painter; }
    bool isPressed() const { return pressed.load(); }
    // The centre line of the value area, in the range's coordinates.
    float splitLine() const;

private:
    void updateClickInterception();
    void markDirty();
    void publishBar();

    std::shared_ptr<KDJSlider> lowHandle;
    std::shared_ptr<KDJSlider> highHandle;
    std::shared_ptr<Painter> painter;
    std::atomic<bool> pressed {false};
    std::atomic<bool> dirty {false};
    std::uint8_t alphaByte = 255;
};

// Draws the range's artwork (the low row's cell and labels) and the bar with its lines to the handles.
class KDJRangeControl::Painter : public KDJSkiaComponent::PainterBase
{
public:
    // Crosses to the render thread whole.
    struct Data
    {
        float lowX = 0.0f, lowY = 0.0f;
        float highX = 0.0f, highY = 0.0f;
        // The bar's corners; the right may lie left of the left when the values cross.
        float barLeft = 0.0f, barTop = 0.0f;
        float barRight = 0.0f, barBottom = 0.0f;
        // ARGB.
        std::uint32_t colour = 0;
        // What the artwork is read for: the low handle's display options.
        int language = 12;
        int dark = 2;
        bool hoverMarkers = true;
    };

    explicit Painter(std::shared_ptr<KDJControl::Painter> lowHandlePainter);

    // Render thread. Never throws.
    void paint(gfx::Canvas* canvas) override;

    // White (or grey for the lines) moved towards colour by amount/256 of the way for an opaque colour, less
    // for a translucent one, as the bar's fill (127), edges (191) and lines (166) are mixed.
    static gfx::Color mixTowards(gfx::Color from, gfx::Color colour, int amount);

    // Message thread: edits staging, then publishes.
    QRVDataMover<Data> mover;

private:
    const std::shared_ptr<KDJControl::Painter> lowPainter;
};

// Tab order while the range itself holds the focus: into the low handle forwards, the high handle backwards.
class KDJRangeControl::KDJKeyboardFocusTraverser : public KeyboardFocusTraverser
{
public:
    KDJKeyboardFocusTraverser(Component& lowHandle, Component& highHandle);

    Component* getDefaultComponent(Component* parent) override;
    Component* getNextComponent(Component* current) override;
    Component* getPreviousComponent(Component* current) override;

private:
    static Component* ifFocusable(Component& handle);

    Component& low;
    Component& high;
};
} // namespace juce
