#pragma once

#include "KDJAtomicShared.h"
#include "KDJComponent.h"
#include "KDJSignals.h"
#include "KDJTextStyle.h"
#include "KDJTooltipClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace juce
{
// A drawn button with one or more states that shows a line of text (a symbol glyph, as a rule) over a round
// background, reports plain clicks and shows its tooltip while hovered. The button the modal viewer
// dismisses with; the toolbars' richer content (icons, paragraphs, animations, the other shapes) grows on it.
class KDJTextButton : public KDJComponent, public KDJTooltipClient, public KDJSignals::Trackable
{
public:
    class Painter;

    // The button's own colours (ARGB) in its Scaffold: background fill and outline for state 0 and for the
    // others, and what hover or focus lays over them.
    enum ColourId : std::int32_t
    {
        fillOff = 0,
        outlineOff = 1,
        fillOn = 2,
        outlineOn = 3,
        hoverFill = 4,
        hoverOutline = 5,
    };

    // A count below 2 gives one state.
    KDJTextButton(int id, unsigned stateCount);
    ~KDJTextButton() override;

    // Every state shows the same text; centred both ways, capitals in the middle.
    void setText(std::string text, KDJTextStyle style, bool animate = false);
    // A state not below the count is ignored.
    void setState(unsigned state, bool animate = false);

    int getId() const { return id; }
    unsigned getState() const { return currentState; }
    unsigned getStateCount() const { return stateCount; }

    void mouseEnter(const MouseEvent& event) override;
    void mouseExit(const MouseEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    bool keyPressed(const KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resetInteraction() override;
    bool tick(bool force) override;

    // (state now shown, id), after a plain click or Return.
    KDJSignals::Signal<void(unsigned, int)> clicked;

    // The tooltip shows on hover.
    bool tooltipsEnabled = true;
    // A click moves on to the next state.
    bool cycling = true;

private:
    void click();

    int id;
    unsigned stateCount;
    unsigned currentState = 0;
    bool needsRepaint = false;
    std::shared_ptr<Painter> painter;
};

// Draws the round background and the text; reads only what the button published.
class KDJTextButton::Painter : public KDJSkiaComponent::PainterBase
{
public:
    struct Text
    {
        std::string text;
        KDJTextStyle style;
    };

    void paint(gfx::Canvas* canvas) override;

    // Replaced whole, never changed in place.
    KDJAtomicShared<const Text> text;
    std::atomic<bool> hovered {false};
    std::atomic<bool> isOn {false};
};
} // namespace juce
