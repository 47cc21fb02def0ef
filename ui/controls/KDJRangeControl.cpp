/*
 * Joins two sliders into one range control: each fills the strip's width, one above and one below
 * a split line, with a connecting bar drawn under them. Handle movement, presses, focus changes
 * and resizing raise a dirty flag. The tick takes that flag, ticks both sliders and, if anything
 * changed, publishes fresh bar data, which paint consumes on the render thread. The bar is placed
 * from the sliders' handle centres, so both must tick before it is published.
 */
#include "KDJRangeControl.h"
#include "KDJControlSupport.h"

#include "KDCheckedTables.h"
#include "KDParameterDefinition.h"

#include <gfx/Canvas.h>
#include <gfx/Paint.h>
#include <gfx/Path.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{
using KDJControlSupport::isArrowKey;
// The range's own focus ring stands this far off the bar.
constexpr float ringOutset = 2.5f;
// How the bar and its lines are mixed from white (grey for the lines) towards the row's colour.
constexpr int fillMix = 127;
constexpr int edgeMix = 191;
constexpr int lineMix = 166;
constexpr std::uint8_t bandFillAlpha = 0x40;
// About 35% opacity (89 of 255) for the bar's long edges, and also for the lines to the handles
// when the row's colour is fully transparent.
constexpr std::uint8_t edgeAlpha = 0x59;
// The lines start this little way inside the bar's corners, so that a bar of no width still has two ends.
constexpr float cornerNudge = 1.0f / 32768.0f;

// The check guards the plain subscript below. The constructor looks up both rows before it builds
// a slider, so a bad index throws before any child or listener is registered.
const KDParameterDefinition& rowAt(unsigned index)
{
    if (index >= static_cast<unsigned>(kNumParameters))
        throw std::out_of_range(kArrayAtError);
    return parameterDefinitions[index];
}

// Whichever component has the focus drops it if the editor cannot take it. That may be a handle
// rather than the argument, since Escape is also handled while a handle is focused.
void giveFocusToEditor(Component& from)
{
    auto* editor = from.findParentComponentOfClass<AudioProcessorEditor>();
    if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
        editor->grabKeyboardFocus();
    else if (auto* focused = Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

} // namespace

// The sliders are built first because the painter, the split line and the click rule all read
// them; the forced tick comes last because it publishes through the painter.
KDJRangeControl::KDJRangeControl(KDJAudioParameter* lowParameter, unsigned lowIndex, KDJAudioParameter* highParameter,
                                 unsigned highIndex)
{
    const auto& lowRow = rowAt(lowIndex);
    const auto& highRow = rowAt(highIndex);

    KDJFocusRing::Data ring;
    ring.id = static_cast<std::int32_t>(lowIndex);
    ring.extension = ringOutset;
    setFocusRingData(ring);

    lowHandle = std::make_shared<KDJSlider>(lowParameter, lowIndex, KDJSlider::lowHandle, lowRow.sliderSize);
    highHandle = std::make_shared<KDJSlider>(highParameter, highIndex, KDJSlider::highHandle, highRow.sliderSize);
    // The range holds the arrow keys that step its handles.
    lowHandle->setKeyHolder(this);
    highHandle->setKeyHolder(this);
    addAndMakeVisible(*lowHandle);
    addAndMakeVisible(*highHandle);

    lowHandle->handleMoved.connect(&KDJRangeControl::markDirty, this);
    highHandle->handleMoved.connect(&KDJRangeControl::markDirty, this);
    lowHandle->enablementSignal.connect(&KDJRangeControl::updateClickInterception, this);
    highHandle->enablementSignal.connect(&KDJRangeControl::updateClickInterception, this);
    updateClickInterception();

    // A press on the band reaches both handles: each anchors its drag where the pointer is.
    addMouseListener(lowHandle.get(), false);
    // With false, the handles hear only events on the range's own surface. With true, a press on
    // one handle would also be delivered to the other.
    addMouseListener(highHandle.get(), false);

    painter = std::make_shared<Painter>(lowHandle->getPainter());
    setPainter(painter);

    addKeyListener(this);
    setWantsKeyboardFocus(true);
    tick(true);
}

// The mouse listeners are registered as plain pointers, so they are taken back while the members
// still hold the handles. Removing the children does not delete them; that is left to the shared
// pointers.
KDJRangeControl::~KDJRangeControl()
{
    removeKeyListener(this);
    removeMouseListener(lowHandle.get());
    removeMouseListener(highHandle.get());
    removeAllChildren();
}

// Taken from the low row's area alone: an area at y 10 with height 30 puts the line at 25.
float KDJRangeControl::splitLine() const
{
    const auto& a = lowHandle->getDefinition().activeArea;
    return a.y + a.height / 2.0f;
}

void KDJRangeControl::updateClickInterception()
{
    // A handle that cannot be used takes the whole range with it: no half of it answers the pointer.
    const bool usable = lowHandle->isEnabled() && highHandle->isEnabled();
    setInterceptsMouseClicks(usable, usable);
}

// In JUCE a child counts as disabled while its parent is, so disabling the range changes what both
// handles report and the click rule must be worked out again.
void KDJRangeControl::enablementChanged()
{
    KDJComponent::enablementChanged();
    updateClickInterception();
}

void KDJRangeControl::markDirty()
{
    dirty.store(true);
}

// The clamps keep a strip shorter than the split line from giving the high handle a negative
// height. With the split at 25 and a height of 50, each handle gets 25 pixels.
void KDJRangeControl::resized()
{
    const float split = splitLine();
    const int w = getWidth();
    const int h = getHeight();
    lowHandle->setBounds(0, 0, w, std::max(0, static_cast<int>(split)));
    highHandle->setBounds(0, static_cast<int>(split), w, std::max(0, static_cast<int>(static_cast<float>(h) - split)));
    markDirty();
}

void KDJRangeControl::mouseDown(const MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        if (auto* parent = getParentComponent())
            parent->mouseDown(event.getEventRelativeTo(parent));
        return;
    }
    // The exchange returns the earlier state, so only a real change from released to pressed marks
    // the range dirty.
    if (!pressed.exchange(true))
        markDirty();
}

void KDJRangeControl::mouseUp(const MouseEvent&)
{
    if (pressed.exchange(false))
        markDirty();
}

// The first test looks at the range itself, not its children, so with a handle focused the request
// passes on to the parent.
std::unique_ptr<ComponentTraverser> KDJRangeControl::createKeyboardFocusTraverser()
{
    if (hasKeyboardFocus(false))
        return std::make_unique<KDJKeyboardFocusTraverser>(*lowHandle, *highHandle);
    if (auto* parent = getParentComponent(); parent != nullptr && !isFocusContainer())
        return parent->createKeyboardFocusTraverser();
    return std::make_unique<KeyboardFocusTraverser>();
}

void KDJRangeControl::focusGained(FocusChangeType cause)
{
    if (cause == focusChangedDirectly)
        giveFocusToEditor(*this);
    markDirty();
}

void KDJRangeControl::focusLost(FocusChangeType)
{
    releaseAllKeys();
    markDirty();
}

bool KDJRangeControl::keyDownForOwner(const HeldKey& held)
{
    if (!hasKeyboardFocus(true))
        return false;
    // A repeat is reported as handled although nothing steps. The low handle's option decides for
    // both.
    if (lowHandle->getOptions().ignoreKeyRepeats && held.isRepeat)
        return true;

    const int code = held.key.getKeyCode();
    if (code == KeyPress::escapeKey)
    {
        giveFocusToEditor(*this);
        return true;
    }
    if (isArrowKey(code))
    {
        // The whole range moves: one step of each parameter. A handle at its end stays, the other moves.
        lowHandle->stepWithArrowKey(held);
        highHandle->stepWithArrowKey(held);
        return true;
    }
    if (code == KeyPress::tabKey)
    {
        // Shift alone goes backwards; any other combination, such as Ctrl with Shift, goes
        // forwards. Mouse buttons are stripped because they share the modifier flags and would
        // spoil the comparison while one is held.
        moveKeyboardFocusToSibling(held.key.getModifiers().withoutMouseButtons() != ModifierKeys(ModifierKeys::shiftModifier));
        return true;
    }
    if (held.key.getTextCharacter() == '`')
    {
        moveKeyboardFocusToSibling(false);
        return true;
    }
    return false;
}

// Both calls run before their results are joined; calling them inside the || would keep the
// release from the high handle whenever the low one used it.
bool KDJRangeControl::keyUpForOwner(const HeldKey& held)
{
    const bool lowUsed = lowHandle->keyUpForOwner(held);
    const bool highUsed = highHandle->keyUpForOwner(held);
    return lowUsed || highUsed;
}

bool KDJRangeControl::tick(bool force)
{
    force = force || hasKeyboardFocus(false);
    // Taken before the handles tick, so a movement signalled during their ticks raises the flag
    // again for the next call instead of being wiped.
    const bool wasDirty = dirty.exchange(false);
    const bool lowChanged = lowHandle->tick(force);
    const bool highChanged = highHandle->tick(force);
    const bool changed = force || wasDirty || lowChanged || highChanged;
    if (changed)
    {
        publishBar();
        scaffold->markDirty();
    }

    const float dim = lowHandle->getPainter()->staged.dim;
    // Dimming removes at most 60%: dim 0 gives 255, 0.25 gives 217 and 1 gives 102. Comparing the
    // rounded byte spares a setAlpha call for differences too small to show.
    const auto nextAlpha = static_cast<std::uint8_t>(std::lround(std::clamp(1.0f - 0.6f * dim, 0.0f, 1.0f) * 255.0f));
    if (nextAlpha != alphaByte)
    {
        alphaByte = nextAlpha;
        setAlpha(static_cast<float>(nextAlpha) / 255.0f);
    }
    return changed;
}

void KDJRangeControl::publishBar()
{
    const auto low = lowHandle->handleCentre();
    const auto high = highHandle->handleCentre();
    // Half the band lies on each side of the line: a split at 25 with the 11 pixel band runs from
    // 19.5 to 30.5.
    const float top = splitLine() - KDJSlider::rangeBand / 2.0f;
    const auto& lowPainter = *lowHandle->getPainter();
    const auto& shown = lowPainter.staged;
    const gfx::Color colour = lowPainter.themeColour(shown);

    auto& d = painter->mover.staging;
    d.lowX = low.x;
    d.lowY = low.y;
    d.highX = high.x;
    d.highY = high.y;
    d.barLeft = low.x;
    d.barTop = top;
    d.barRight = high.x;
    d.barBottom = top + KDJSlider::rangeBand;
    d.colour = colour;
    d.language = shown.language;
    d.dark = shown.dark;
    d.hoverMarkers = shown.hoverMarkers;
    painter->mover.publish();

    const auto& current = getFocusRingData();
    // Starting from the current data keeps the id and extension set in the constructor.
    auto ring = current != nullptr ? *current : KDJFocusRing::Data {};
    // Crossed or equal values leave no bar to ring.
    if (high.x - low.x > 0.0f)
    {
        ring.shape = KDJFocusRing::roundedRectangle;
        ring.x = low.x;
        ring.y = top;
        ring.width = high.x - low.x;
        ring.height = KDJSlider::rangeBand;
        ring.cornerRadius = 0.0f;
        ring.colour = gfx::Color4f::fromColor(gfx::withAlpha(colour, 0xFF));
        ring.visible = true;
    }
    else
    {
        ring.visible = false;
    }
    setFocusRingData(ring);
}

KDJRangeControl::Painter::Painter(std::shared_ptr<KDJControl::Painter> lowHandlePainter)
    : lowPainter(std::move(lowHandlePainter))
{
}

// Integer blend that keeps the first colour's alpha. An opaque colour leaves the amount as it is:
// at 127, a white channel moved towards 0 becomes 255 - 126 = 129. At alpha 128 the same 127
// shrinks to 128 * 127 / (255 - 63) = 84.
gfx::Color KDJRangeControl::Painter::mixTowards(gfx::Color from, gfx::Color colour, int amount)
{
    const int a = gfx::alphaOf(colour);
    if (a == 0)
        return from;
    // Less of a translucent colour: as much as it would show over white.
    const int d = a * amount / (255 - (((255 - a) * amount) >> 8));
    const auto channel = [d](int f, int c) { return static_cast<std::uint8_t>(std::clamp(f + (c - f) * d / 256, 0, 255)); };
    return gfx::argb(gfx::alphaOf(from), channel(gfx::redOf(from), gfx::redOf(colour)),
                     channel(gfx::greenOf(from), gfx::greenOf(colour)), channel(gfx::blueOf(from), gfx::blueOf(colour)));
}

void KDJRangeControl::Painter::paint(gfx::Canvas* canvas)
{
    const Data d = mover.consume();
    const int count = canvas->save();
    try
    {
        if (lowPainter != nullptr)
        {
            // The handles leave the row's artwork to the range, which lies under both of them.
            KDJControl::Painter::Data shown;
            // These options crossed over with the bar data, so the render thread need not read the
            // low painter's staged values.
            shown.language = d.language;
            shown.dark = d.dark;
            shown.hoverMarkers = d.hoverMarkers;
            lowPainter->drawDrawingLabels(shown);
            lowPainter->backgroundArtwork().draw(*canvas);
            lowPainter->labelArtwork().draw(*canvas);
        }

        const gfx::Point p0 {d.barLeft, d.barTop};
        const gfx::Point p1 {d.barRight, d.barTop};
        const gfx::Point p2 {d.barRight, d.barBottom};
        const gfx::Point p3 {d.barLeft, d.barBottom};
        const int a = gfx::alphaOf(d.colour);

        gfx::Path bar;
        bar.moveTo(p0.x, p0.y).lineTo(p1.x, p1.y).lineTo(p2.x, p2.y).lineTo(p3.x, p3.y).close();
        canvas->drawPath(bar, gfx::Paint(gfx::withAlpha(mixTowards(0xFFFFFFFFu, d.colour, fillMix), bandFillAlpha), true));

        gfx::Paint edges(gfx::withAlpha(mixTowards(0xFFFFFFFFu, d.colour, edgeMix), edgeAlpha), true);
        edges.stroke(0.0f);
        canvas->drawLine(p0.x, p0.y, p1.x, p1.y, edges);
        canvas->drawLine(p3.x, p3.y, p2.x, p2.y, edges);

        // The lines' opacity follows the colour's: alpha 255 gives 255, alpha 128 gives 255 - 82 =
        // 173.
        const auto lineAlpha = static_cast<std::uint8_t>(a == 0 ? edgeAlpha : 255 - (((255 - a) * lineMix) >> 8));
        gfx::Paint lines(gfx::withAlpha(mixTowards(0xFF808080u, d.colour, lineMix), lineAlpha), true);
        lines.stroke(2.0f);
        // Each line starts at the corner on the far side of the band from its handle, so it
        // crosses the band and closes that end of the bar on the way.
        canvas->drawLine(p3.x + cornerNudge, p3.y, d.lowX, d.lowY, lines);
        canvas->drawLine(p1.x - cornerNudge, p1.y, d.highX, d.highY, lines);
    }
    catch (...)
    {
        // A frame the render thread cannot draw is left out.
    }
    // Reached after a caught exception too, so a half-drawn frame does not leave its canvas state
    // behind.
    canvas->restoreToCount(count);
}

// Holds plain references with no share in the handles, so it must not be used once they are gone.
KDJRangeControl::KDJKeyboardFocusTraverser::KDJKeyboardFocusTraverser(Component& lowHandle, Component& highHandle)
    : low(lowHandle), high(highHandle)
{
}

Component* KDJRangeControl::KDJKeyboardFocusTraverser::ifFocusable(Component& handle)
{
    return handle.getWantsKeyboardFocus() && handle.isEnabled() ? &handle : nullptr;
}

Component* KDJRangeControl::KDJKeyboardFocusTraverser::getDefaultComponent(Component*)
{
    return ifFocusable(low);
}

// The current component is ignored because the range hands this traverser out while it has the
// focus itself. Null means the low handle cannot take the focus now.
Component* KDJRangeControl::KDJKeyboardFocusTraverser::getNextComponent(Component*)
{
    return ifFocusable(low);
}

Component* KDJRangeControl::KDJKeyboardFocusTraverser::getPreviousComponent(Component*)
{
    return ifFocusable(high);
}
} // namespace juce
