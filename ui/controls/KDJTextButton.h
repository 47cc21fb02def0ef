#pragma once

#include "KDDrawingLayer.h"
#include "KDJAtomicShared.h"
#include "KDJComponent.h"
#include "KDJControlPainter.h"
#include "KDJParagraph.h"
#include "KDJSignals.h"
#include "KDJTextStyle.h"
#include "KDJTooltipClient.h"
#include "QRVDataMover.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
// The framework's general-purpose button: one or more states, each with its own content (a line of shaped
// text, an icon from the drawing resource or a laid-out paragraph), over a background whose colours differ
// between state 0 (off) and the others (on). It does not act on its own clicks: a plain click (or Return)
// moves to the next state when the button cycles and reports the state now shown; Ctrl-click and Alt-click
// report apart. Owners set the content, the look and the tooltip and connect the signals. Message thread
// only; the painter draws on the render thread from what the button published.
class KDJTextButton : public KDJComponent, public KDJTooltipClient, public KDJSignals::Trackable
{
public:
    class Painter;

    using TextRuns = KDJControl::Painter::TextData::Runs;

    // What one state shows: the first of the three that is present. Never changed once handed to the
    // button, so the render thread reads it without a lock; new content is a new record.
    struct ButtonData
    {
        std::optional<TextRuns> text;
        std::optional<KDDrawingLayer> icon;
        std::optional<KDJParagraph> paragraph;
    };

    enum Shape : int
    {
        circle = 0,
        roundedRectangle = 1,
        checkBox = 2,
        rectangle = 3
    };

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

    // What the painter draws besides the content, published whole.
    struct PainterData
    {
        // The current state's content opacity, and the flash's (1 at rest).
        float stateOpacity = 1.0f;
        float alpha = 1.0f;
        bool outlined = false;
        bool dropShadow = false;
        bool isOn = false;
        int shape = circle;
        bool hovered = false;
        // The content's extra scale at the peak of the pop: 5 / sqrt(width x height); 0 without an area.
        float popAmount = 0.0f;
        std::array<float, 2> contentOffset {};
    };

    // The pop of the content and the fade of the background; the flash of the content.
    static constexpr std::size_t popLayer = 0;
    static constexpr std::size_t flashLayer = 1;
    static constexpr float popTimeMs = 125.0f;
    static constexpr float flashTimeMs = 500.0f;
    // Content alpha at the middle of a flash.
    static constexpr float flashLowest = 0.35f;

    // A count below 2 gives one state.
    KDJTextButton(int id, unsigned stateCount);
    ~KDJTextButton() override;

    // Shows a state; a state not below the count is ignored. With animate the content pops (also when the
    // state is shown already).
    void setState(unsigned state, bool animate = false);
    // One content for every state.
    void setText(std::string text, KDJTextStyle style, bool animate = false);
    // A state not below the count is ignored.
    void setStateText(unsigned state, std::string text, KDJTextStyle style, bool animate = false);
    void setStateData(unsigned state, std::shared_ptr<const ButtonData> data, bool animate = false);
    // The text shaped once, as one centred run: the render thread only draws it.
    static TextRuns makeTextData(const std::string& text, const KDJTextStyle& style);
    // The button lets clicks through to what lies below while in state 0.
    void setFirstStateClickThrough();

    void setShape(Shape shape);
    void setOutlined(bool outlined);
    void setDropShadow(bool dropShadow);
    void setCycling(bool shouldCycle) { cycling = shouldCycle; }
    void setPointingHandCursor(bool pointingHand) { pointingHandCursor = pointingHand; }
    // After an owner changed a colour of the Scaffold.
    void markForRepaint() { needsRepaint = true; }

    int getId() const { return id; }
    unsigned getState() const { return currentState; }
    unsigned getStateCount() const { return stateCount; }
    bool isCycling() const { return cycling; }
    bool hasPointingHandCursor() const { return pointingHandCursor; }
    // Null for a state without content or not below the count.
    std::shared_ptr<const ButtonData> getStateData(unsigned state) const;
    // What the painter was last handed (message thread).
    const PainterData& getPainterData() const { return data; }
    const std::shared_ptr<Painter>& getPainter() const { return painter; }

    void mouseEnter(const MouseEvent& event) override;
    void mouseExit(const MouseEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    bool keyPressed(const KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    void enablementChanged() override;
    void resetInteraction() override;
    bool tick(bool force) override;

    void emitFlashFinished();

    // (state now shown, id), after a plain click or Return.
    KDJSignals::Signal<void(unsigned, int)> clicked;
    // A click with Alt or with Ctrl (the Command key here) as the only modifier key; the state stays.
    KDJSignals::Signal<void(int)> altClicked;
    KDJSignals::Signal<void(int)> commandClicked;
    // The flash layer finished.
    KDJSignals::Signal<void(int)> flashFinished;

    // The tooltip shows on hover.
    bool tooltipsEnabled = true;

private:
    // The state a plain click or Return moves to, then the report. Nothing of the button is read after the
    // report: a slot may destroy it (a dismiss that closes what holds it).
    void click();
    void applyClickThrough();
    void publish();

    const int id;
    const unsigned stateCount;
    std::shared_ptr<Painter> painter;
    bool needsRepaint = false;
    // When the flash that repeats until stopped began its blink (milliseconds of the high-resolution
    // counter); negative while none runs.
    double endlessFlashStart = -1.0;
    std::vector<unsigned> clickThroughStates;
    bool cycling = true;
    bool pointingHandCursor = false;
    unsigned currentState = 0;
    std::vector<std::shared_ptr<const ButtonData>> states;
    std::vector<float> stateOpacities;
    PainterData data;

    friend class Painter;
};

// Draws the background shape and the current state's content, popped and faded by the layers.
class KDJTextButton::Painter : public KDJSkiaComponent::PainterBase
{
public:
    using Data = KDJTextButton::PainterData;
    using AnimationLayer = KDJControl::Painter::AnimationLayer;

    Painter() = default;

    // Render thread; never throws.
    void paint(gfx::Canvas* canvas) override;

    AnimationLayer& layer(std::size_t index) { return layers.at(index); }

    std::array<AnimationLayer, 2> layers;
    QRVDataMover<Data> mover;
    KDJAtomicShared<const ButtonData> content;
    // Render thread only: the smoothed share of the on colours.
    float onAmount = 0.0f;

private:
    void drawBackground(gfx::Canvas& canvas, const Data& d, float w, float h, bool focused);
    void drawContent(gfx::Canvas& canvas, const ButtonData& content, const Data& d, float w, float h, float scale);
};
} // namespace juce
