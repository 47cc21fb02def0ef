/*
 * Runs and draws a button that holds one content per state and can step through its states when
 * pressed. A plain mouse press or the return key ends in click, which sets the state and then
 * emits clicked. The component keeps its own Data and hands copies to the painter through publish,
 * while content goes over as a shared pointer; paint draws from these on the render thread.
 * Setters raise needsRepaint, and tick, which has to be called regularly, turns that and running
 * animations into a dirty scaffold and emits the signals of animations that have ended.
 */
#include "KDJTextButton.h"

#include "drawTextData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gfx/Canvas.h>
#include <gfx/Path.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace juce
{
namespace
{
// Colours 0 to 5 with one state: only the hover shows. With more, state 1 and up fill darker.
constexpr std::array<std::uint32_t, 6> singleStateColours {0x00000000, 0x00000000, 0x00000000,
                                                           0x00000000, 0x1a000000, 0x00000000};
constexpr std::array<std::uint32_t, 6> multiStateColours {0x00000000, 0x00000000, 0x66000000,
                                                          0x40000000, 0x1a000000, 0x00000000};

constexpr std::uint32_t contentShadowColour = 0x2b000000;
constexpr float cornerRadius = 2.0f;

// The check mark, in its own units; stretched into the box at draw time.
constexpr std::array<gfx::Point, 7> tickOutline {{{6.3382f, 4.6474f},
                                                  {7.7486f, 3.9422f},
                                                  {9.7197f, 7.8844f},
                                                  {8.3092f, 7.8844f},
                                                  {12.2514f, 0.0f},
                                                  {13.6618f, 0.7052f},
                                                  {9.0145f, 10.0f}}};

// Maps the outline's bounding box onto the rectangle with a separate scale for each axis, so the
// mark is stretched rather than kept in proportion. The outline spans 7.3236 by 10 units: a target
// of 8.5 by 6.5 gives scales of about 1.16 and 0.65.
gfx::Path tickPath(const gfx::Rect& into)
{
    float left = tickOutline[0].x, right = left, top = tickOutline[0].y, bottom = top;
    for (const auto& p : tickOutline)
    {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const float sx = into.width() / (right - left);
    const float sy = into.height() / (bottom - top);
    gfx::Path path;
    path.setFillRule(gfx::FillRule::winding);
    for (std::size_t i = 0; i < tickOutline.size(); ++i)
    {
        const float x = into.left + (tickOutline[i].x - left) * sx;
        const float y = into.top + (tickOutline[i].y - top) * sy;
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    path.close();
    return path;
}

// The union of the elements' boxes; an element without a declared size counts with its outline's.
gfx::Rect iconBounds(const KDDrawingLayer& icon)
{
    gfx::Rect joined;
    for (const auto& e : icon.elements)
    {
        gfx::Rect box = gfx::Rect::ofXYWH(e.bounds.x, e.bounds.y, e.bounds.width, e.bounds.height);
        // The negated comparisons also send a size that is not a number to the path's own box.
        if (!(e.bounds.width > 0.0f) || !(e.bounds.height > 0.0f))
            box = e.path.bounds();
        if (!box.isEmpty())
            joined = joined.joined(box);
    }
    return joined;
}
} // namespace

// A count of 0 becomes 1, so state 0 exists and the lists of contents and opacities are never
// empty.
KDJTextButton::KDJTextButton(int buttonId, unsigned count)
    : id(buttonId), stateCount(std::max(count, 1u)), painter(std::make_shared<Painter>())
{
    // A click leaves the keyboard focus where it was: the button is not a text field.
    setMouseClickGrabsKeyboardFocus(false);
    states.assign(stateCount, nullptr);
    stateOpacities.assign(stateCount, 1.0f);

    const auto& colours = stateCount == 1 ? singleStateColours : multiStateColours;
    // The place in the array is the colour id that the painter later looks up.
    for (std::int32_t colourId = 0; colourId < static_cast<std::int32_t>(colours.size()); ++colourId)
        scaffold->setColour(colourId, colours[static_cast<std::size_t>(colourId)]);

    setPainter(painter);
    data.stateOpacity = stateOpacities[0];
    data.alpha = 1.0f;
    publish();

    auto& pop = painter->layer(popLayer);
    pop.setTime(popTimeMs);
    pop.start();
    auto& flash = painter->layer(flashLayer);
    flash.setTime(flashTimeMs);
    // A flash is asked for by an owner: it always runs, also the first time.
    flash.jumpNextStart = false;
    // The layer's update is emitted from tick, so flashFinished reaches its listeners there and
    // not on the render thread.
    flash.update.connect(&KDJTextButton::emitFlashFinished, this);
    needsRepaint = true;
}

KDJTextButton::~KDJTextButton() = default;

// Has to follow a change to data: paint sees the last published copy, not data itself. The struct
// goes over whole, so fields changed before one call arrive together.
void KDJTextButton::publish()
{
    painter->mover.staging = data;
    painter->mover.publish();
}

// A state out of range is ignored. With animate the pop starts even if the state stays the same,
// which is how a button that does not cycle still answers a click. A real change also swaps the
// painter's content and applies the click-through rule again, since both depend on the current
// state.
void KDJTextButton::setState(unsigned state, bool animate)
{
    if (state >= stateCount)
        return;
    if (animate)
        painter->layer(popLayer).start();
    if (state != currentState)
    {
        currentState = state;
        painter->content.store(states[state]);
        data.isOn = state != 0;
        data.stateOpacity = stateOpacities[state];
        publish();
        applyClickThrough();
    }
    needsRepaint = true;
}

// The text is shaped once, here, as a single run from 0; the frames reuse the result.
KDJTextButton::TextRuns KDJTextButton::makeTextData(const std::string& text, const KDJTextStyle& style)
{
    TextRuns runs;
    runs.layout = 0;
    float pen = 0.0f;
    auto& run = runs.runs.emplace_back();
    run.shape(text, style, {pen, 0.0f});
    pen += run.getAdvance();
    runs.ready = true;
    return runs;
}

void KDJTextButton::setText(std::string text, KDJTextStyle style, bool animate)
{
    auto content = std::make_shared<ButtonData>();
    content->text = makeTextData(text, style);
    std::shared_ptr<const ButtonData> shared = std::move(content);
    // One immutable content serves all the states. Filling the list does not reach the painter;
    // setStateData does that for the current state.
    std::fill(states.begin(), states.end(), shared);
    setStateData(currentState, shared, animate);
}

void KDJTextButton::setStateText(unsigned state, std::string text, KDJTextStyle style, bool animate)
{
    // Checked before the text is shaped, so a wrong state costs nothing.
    if (state >= states.size())
        return;
    auto content = std::make_shared<ButtonData>();
    content->text = makeTextData(text, style);
    setStateData(state, std::move(content), animate);
}

void KDJTextButton::setStateData(unsigned state, std::shared_ptr<const ButtonData> content, bool animate)
{
    if (state >= stateCount)
        return;
    // Kept for later when another state is showing: setState gives it to the painter once its
    // state becomes current. A null content leaves just the background.
    states[state] = content;
    if (state == currentState)
        painter->content.store(std::move(content));
    if (animate)
        painter->layer(popLayer).start();
    needsRepaint = true;
}

std::shared_ptr<const KDJTextButton::ButtonData> KDJTextButton::getStateData(unsigned state) const
{
    return state < states.size() ? states[state] : nullptr;
}

// State 0 enters the list once, however often this is called. The rule is applied at once because
// state 0 may be the one showing.
void KDJTextButton::setFirstStateClickThrough()
{
    if (std::find(clickThroughStates.begin(), clickThroughStates.end(), 0u) == clickThroughStates.end())
        clickThroughStates.push_back(0);
    applyClickThrough();
}

// Depends on the current state, the list and the enablement, so it has to run again after a change
// to any of them. While the button does not take clicks, they go to whatever lies beneath it.
void KDJTextButton::applyClickThrough()
{
    // A disabled button takes no clicks in any state.
    const bool through = std::find(clickThroughStates.begin(), clickThroughStates.end(), currentState)
                         != clickThroughStates.end();
    const bool takes = !through && isEnabled();
    setInterceptsMouseClicks(takes, takes);
}

void KDJTextButton::enablementChanged()
{
    KDJComponent::enablementChanged();
    applyClickThrough();
}

void KDJTextButton::setShape(Shape shape)
{
    data.shape = shape;
    publish();
    needsRepaint = true;
}

void KDJTextButton::setOutlined(bool outlined)
{
    data.outlined = outlined;
    publish();
    needsRepaint = true;
}

void KDJTextButton::setDropShadow(bool dropShadow)
{
    data.dropShadow = dropShadow;
    publish();
    needsRepaint = true;
}

void KDJTextButton::mouseEnter(const MouseEvent&)
{
    data.hovered = true;
    publish();
    if (pointingHandCursor)
        setMouseCursor(MouseCursor::PointingHandCursor);
    tooltipPointerEntered();
    // The whole button is the area that shows the tip.
    tooltipPointerMoved(tooltipsEnabled);
    needsRepaint = true;
}

void KDJTextButton::mouseExit(const MouseEvent&)
{
    resetInteraction();
}

void KDJTextButton::mouseDown(const MouseEvent& event)
{
    // A button that does not keep the keyboard focus hands it back to the plug-in's editor, so the keys
    // that follow reach the editor rather than whichever field had the focus.
    if (!(getWantsKeyboardFocus() && isEnabled()))
    {
        if (auto* editor = findParentComponentOfClass<AudioProcessorEditor>())
        {
            if (editor->getWantsKeyboardFocus() && editor->isEnabled())
                editor->grabKeyboardFocus();
            else if (auto* focused = Component::getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();
        }
    }

    // Done ahead of the branches below, so a press of any kind hides the tip.
    tooltipPointerExited();
    // Tested before the modifiers: on macOS a Ctrl click counts as a popup click too, and goes to
    // the base class.
    if (event.mods.isPopupMenu())
    {
        KDJComponent::mouseDown(event);
        return;
    }
    // Ctrl (the Command key here) or Alt alone asks for something other than a click.
    const auto keys = event.mods.withoutMouseButtons();
    // The mouse button's own flag had to be removed for this equality to hold. Other combinations,
    // such as Ctrl with Shift, go on to a plain click.
    if (keys == ModifierKeys(ModifierKeys::commandModifier))
    {
        commandClicked.emit(id);
        return;
    }
    if (keys == ModifierKeys(ModifierKeys::altModifier))
    {
        altClicked.emit(id);
        return;
    }
    click();
}

bool KDJTextButton::keyPressed(const KeyPress& key)
{
    // A disabled button leaves the return key unhandled, so it travels on to the parent.
    if (key.getKeyCode() == KeyPress::returnKey && isEnabled())
    {
        click();
        return true;
    }
    if (key.getKeyCode() == KeyPress::tabKey)
    {
        // Shift alone goes backwards; Tab with no modifier, or with any other set of them, goes
        // forwards.
        moveKeyboardFocusToSibling(key.getModifiers() != ModifierKeys(ModifierKeys::shiftModifier));
        return true;
    }
    if (key.getTextCharacter() == '`')
    {
        moveKeyboardFocusToSibling(false);
        return true;
    }
    return false;
}

void KDJTextButton::focusGained(FocusChangeType)
{
    // The painter reads the scaffold's focus state, so the changed look needs a new frame.
    needsRepaint = true;
}

void KDJTextButton::focusLost(FocusChangeType)
{
    needsRepaint = true;
}

void KDJTextButton::resized()
{
    // The pop adds about 5 units to the side of a square of the same area, whatever the size: 100
    // by 25 has a root of 50 and an amount of 0.1, so the content peaks at 1.1 times its size.
    const auto w = getWidth(), h = getHeight();
    // Without an area there is nothing to pop (and no division by zero).
    data.popAmount = w > 0 && h > 0 ? 5.0f / std::sqrt(static_cast<float>(w * h)) : 0.0f;
    publish();
    needsRepaint = true;
}

void KDJTextButton::resetInteraction()
{
    tooltipPointerExited();
    data.hovered = false;
    publish();
    // Takes back the pointing hand that mouseEnter may have set.
    setMouseCursor(MouseCursor::NormalCursor);
    needsRepaint = true;
}

bool KDJTextButton::tick(bool force)
{
    auto& flash = painter->layer(flashLayer);
    const bool flashRunning = flash.running.load();
    // A flash that repeats until it is stopped marks a lasting state: it blinks, on for the first half of
    // its time and dimmed for the second, so that the window draws two frames a second for it, not one at
    // every tick for as long as the state lasts.
    const bool endless = flashRunning && flash.repeatStep == 0 && !flash.stopRequest.load();
    bool result = needsRepaint || force;
    // A running layer needs a frame at every tick. An endless flash is left out and asks for one
    // further down, when its alpha flips.
    for (std::size_t i = 0; i < painter->layers.size() && !result; ++i)
        result = (i != flashLayer || !endless) && painter->layers[i].running.load();
    // Cleared before the signals below go out, so a setter called by one of their listeners still
    // gets its frame at the next tick.
    needsRepaint = false;

    if (endless)
    {
        const double now = Time::getMillisecondCounterHiRes();
        // A restart begins again with the bright half; the request is cleared only at the end of
        // the tick, so it can still be read here. With a time of 1000 ms, the flash is dimmed 700
        // ms after its start and back at full at 1200 ms.
        if (flash.restartRequested.load() || !(endlessFlashStart >= 0.0))
            endlessFlashStart = now;
        // At least 1 ms, because fmod with a divisor of zero yields no number.
        const double period = std::max(1.0, static_cast<double>(flash.time.load()));
        const bool dimmed = std::fmod(now - endlessFlashStart, period) >= 0.5 * period;
        const float alpha = dimmed ? flashLowest : 1.0f;
        if (alpha != data.alpha)
        {
            data.alpha = alpha;
            publish();
            result = true;
        }
    }
    // The flash's last frames may pass between two ticks: once it has ended the alpha is 1 again.
    else if (flashRunning || flash.fired.load())
    {
        // A negative start makes the next endless flash begin a blink of its own.
        endlessFlashStart = -1.0;
        const float p = flashRunning ? std::clamp(flash.progress.load(), 0.0f, 1.0f) : 1.0f;
        const float c = std::cos(p * std::numbers::pi_v<float>);
        // The squared cosine gives 1 at both ends of the flash, flashLowest in its middle and the
        // mean of the two at a quarter.
        const float alpha = c * c * (1.0f - flashLowest) + flashLowest;
        if (alpha != data.alpha)
        {
            data.alpha = alpha;
            publish();
            result = true;
        }
        result = result || flashRunning;
    }

    // At rest every flag is clear already: reading them costs less than clearing them every frame.
    for (auto& l : painter->layers)
    {
        // The flag is cleared before the signal goes out, so one end is reported once, and another
        // that arrives during the emission is kept for the next tick.
        if (l.fired.load() && l.fired.exchange(false))
            l.update.emit();
        l.jumpNextStart = false;
        if (l.restartRequested.load())
            l.restartRequested.store(false);
    }
    if (result)
        scaffold->markDirty();
    return result;
}

void KDJTextButton::emitFlashFinished()
{
    flashFinished.emit(id);
}

void KDJTextButton::click()
{
    // Two cycling states go 0, 1, 0. The signal below carries the state after the step.
    setState(cycling ? (currentState + 1) % stateCount : currentState, true);
    clicked.emit(currentState, id);
}

void KDJTextButton::Painter::paint(gfx::Canvas* canvas)
{
    // Taken outside the try, so that saves left open by a draw that threw are undone after the
    // catch.
    const int count = canvas->save();
    try
    {
        // One copy serves the whole frame; what is published meanwhile shows in the next one.
        const Data d = mover.consume();
        const float w = scaffold != nullptr ? static_cast<float>(scaffold->bounds.getWidth()) : 0.0f;
        const float h = scaffold != nullptr ? static_cast<float>(scaffold->bounds.getHeight()) : 0.0f;
        if (w > 0.0f && h > 0.0f)
        {
            const auto& pop = layers[popLayer];
            const bool popRunning = pop.running.load();
            const float progress = std::clamp(pop.progress.load(), 0.0f, 1.0f);
            constexpr float pi = std::numbers::pi_v<float>;
            // Rises quickly and settles slowly: at a third of the progress the inner sine is 0.5
            // and the bump 1, and at both ends the bump is 0.
            const float bump = popRunning ? std::sin(std::sin(progress * pi / 2.0f) * pi) : 0.0f;
            const float scale = 1.0f + bump * d.popAmount;

            const float target = d.isOn ? 1.0f : 0.0f;
            // Each frame multiplies the remaining distance to the target by the layer's
            // coefficient. Without a running pop the fill lands on the target at once, so a change
            // that is not animated does not fade.
            if (popRunning && progress != 1.0f)
                onAmount = target + pop.coefficient.load() * (onAmount - target);
            else
                onAmount = target;

            drawBackground(*canvas, d, w, h, scaffold->focusState == 1);
            // The loaded pointer keeps the content alive for this frame even if a setter replaces
            // it meanwhile.
            if (const auto current = content.load())
                drawContent(*canvas, *current, d, w, h, scale);
        }
    }
    catch (...)
    {
        // A frame the render thread cannot draw is left out; the next one tries again.
    }
    canvas->restoreToCount(count);
    // Runs after the drawing, and also when the button has no area or the draw threw, so the
    // animations still move on.
    for (auto& l : layers)
        l.advance();
}

void KDJTextButton::Painter::drawBackground(gfx::Canvas& canvas, const Data& d, float w, float h, bool focused)
{
    const float a = std::clamp(onAmount, 0.0f, 1.0f);
    const auto colour = [this](std::int32_t colourId) { return Colour(scaffold->findColour(colourId)); };

    // These shapes fade between their off and on colours with onAmount, and hover or focus lays
    // its colours over the result. The plain rectangle draws no outline, even when outlined is
    // set.
    if (d.shape == circle || d.shape == roundedRectangle || d.shape == rectangle)
    {
        auto fill = colour(fillOff).interpolatedWith(colour(fillOn), a);
        auto outline = colour(outlineOff).interpolatedWith(colour(outlineOn), a);
        if (d.hovered || focused)
        {
            fill = fill.overlaidWith(colour(hoverFill));
            outline = outline.overlaidWith(colour(hoverOutline));
        }
        const gfx::Paint fillPaint(fill.getARGB(), true);
        gfx::Paint outlinePaint(outline.getARGB(), true);
        outlinePaint.stroke(1.0f);

        if (d.shape == rectangle)
        {
            canvas.drawRect(gfx::Rect::ofXYWH(0.0f, 0.0f, w, h), fillPaint);
        }
        else if (d.shape == roundedRectangle)
        {
            canvas.drawRoundRect({gfx::Rect::ofXYWH(0.0f, 0.0f, w, h), cornerRadius, cornerRadius}, fillPaint);
            // Inset by half the stroke's width, so the line stays inside the button.
            if (d.outlined)
                canvas.drawRoundRect({gfx::Rect {0.5f, 0.5f, w - 0.5f, h - 0.5f}, cornerRadius, cornerRadius},
                                     outlinePaint);
        }
        else
        {
            // The width alone sets the radius; the height only places the centre.
            canvas.drawCircle(w / 2.0f, h / 2.0f, w / 2.0f, fillPaint);
            if (d.outlined)
            {
                // At 20 by 20 the radius is 9.75 around (10, 10), the same centre as the fill.
                const float r = std::max(w - 0.5f, 0.0f) / 2.0f;
                canvas.drawCircle(r + 0.25f, std::max(h - 0.5f, 0.0f) / 2.0f + 0.25f, r, outlinePaint);
            }
        }
        return;
    }

    // The check box (and any shape this painter does not know): a square box, ticked when on.
    const float side = std::min(15.0f, 0.75f * h) * 1.1f;
    const float top = (h - side) / 2.0f;
    if (d.outlined)
    {
        gfx::Paint box(focused ? scaffold->findColour(TextEditor::focusedOutlineColourId)
                               : scaffold->findColour(TextEditor::outlineColourId),
                       true);
        box.stroke(focused ? 2.0f : 1.0f);
        canvas.drawRoundRect({gfx::Rect::ofXYWH(0.5f, top, side, side), cornerRadius, cornerRadius}, box);
    }
    // Follows isOn and not onAmount, so the tick appears and goes without a fade.
    if (d.isOn)
    {
        // The insets take 8 off the side across and 10 off it down. A side of 10 or less leaves an
        // empty rectangle, and no tick is drawn.
        const auto into = gfx::Rect::ofXYWH(4.5f, top + 5.0f, std::max(side - 8.0f, 0.0f), std::max(side - 10.0f, 0.0f));
        if (!into.isEmpty())
            canvas.drawPath(tickPath(into), gfx::Paint(scaffold->findColour(ToggleButton::tickColourId), true));
    }
}

void KDJTextButton::Painter::drawContent(gfx::Canvas& canvas, const ButtonData& current, const Data& d, float w,
                                         float h, float scale)
{
    const int count = canvas.save();
    const float c = d.stateOpacity * d.alpha;
    // The layer fades the content as a whole, so overlapping parts do not show through one
    // another, and it casts the shadow. At full opacity without a shadow the content goes straight
    // to the canvas.
    if (c != 1.0f || d.dropShadow)
    {
        std::optional<gfx::DropShadow> shadow;
        if (d.dropShadow)
        {
            const float sigma = gfx::blurSigmaForRadius(1.0f);
            shadow = gfx::DropShadow {0.0f, 0.0f, sigma, sigma, contentShadowColour};
        }
        // Only the button's own area: a layer as large as the clip costs its whole area to clear and blur.
        canvas.saveLayer(std::clamp(c, 0.0f, 1.0f), shadow, gfx::Rect::ofXYWH(0.0f, 0.0f, w, h));
    }
    canvas.translate(d.contentOffset[0], d.contentOffset[1]);

    // Text comes before an icon and an icon before a paragraph; just one of them is drawn. Text
    // takes the pop's scale as an argument, while the other two scale the canvas.
    if (current.text.has_value())
    {
        drawTextData(*current.text, 1.0f, canvas, {0.0f, 0.0f}, {w, h}, scale);
    }
    else if (current.icon.has_value())
    {
        const auto box = iconBounds(*current.icon);
        // The icon's box, scaled, in the middle of the button.
        canvas.translate(w / 2.0f - scale * box.centerX(), h / 2.0f - scale * box.centerY());
        canvas.scale(scale, scale);
        current.icon->draw(canvas);
    }
    else if (current.paragraph.has_value())
    {
        if (scale != 1.0f)
        {
            // Moves the origin to the middle and back, so the paragraph grows about its centre and
            // not from the top left corner.
            canvas.translate(w / 2.0f, h / 2.0f);
            canvas.scale(scale, scale);
            canvas.translate(-w / 2.0f, -h / 2.0f);
        }
        current.paragraph->draw(canvas, 1, 1, gfx::Rect::ofXYWH(0.0f, 0.0f, w, h));
    }
    // Drops the offset and the scale, and draws the layer onto the canvas if one was opened.
    canvas.restoreToCount(count);
}
} // namespace juce
