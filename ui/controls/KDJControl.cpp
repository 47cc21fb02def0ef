/*
 * Turns arrow keys, typed text and tempo taps into values of one parameter, and passes the
 * parameter's value and state to a painter. Input ends in setParameterValue, which leaves
 * shownValue alone; setDisplayedValue is what updates the picture. Changes for the painter are
 * written to its staged data and then published, and tick gathers the pending requests, advances
 * the dimming and announces finished layers. Open gestures are counted by source, so that a lost
 * focus or destruction can end exactly those this control began.
 */
#include "KDJControl.h"
#include "KDJControlSupport.h"

#include "KDJAudioParameter.h"
#include "KDJControlPainter.h"
#include "KDJLanguage.h"
#include "ValueCurves.h"
#include "ValueSteps.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{
using KDJControlSupport::fine;
using KDJControlSupport::isArrowKey;
using KDJControlSupport::channelByte;
using KDJControlSupport::fromLatin1;
constexpr int coarse = 2;
constexpr auto digitWait = std::chrono::milliseconds(250);

struct RangeTables
{
    std::array<float, kNumParameters> minima {};
    std::array<float, kNumParameters> defaults {};
    std::array<float, kNumParameters> maxima {};
};

// Read once from the product table: every control bounds its steps by them.
const RangeTables& rangeTables()
{
    static const RangeTables tables = [] {
        RangeTables t;
        for (std::size_t i = 0; i < kNumParameters; ++i)
        {
            t.minima[i] = parameterDefinitions[i].minValue;
            t.defaults[i] = parameterDefinitions[i].defaultValue;
            t.maxima[i] = parameterDefinitions[i].maxValue;
        }
        return t;
    }();
    return tables;
}

// An index past the table reads as 0 instead of failing, so the static table getters accept any
// index.
float tableEntry(const std::array<float, kNumParameters>& table, unsigned index)
{
    return index < table.size() ? table[index] : 0.0f;
}

const KDParameterDefinition& checkedRow(unsigned index, const KDParameterDefinition& row)
{
    if (index >= kNumParameters)
        throw std::out_of_range(kArrayAtError);
    return row;
}

bool isTypingKind(int entryKind)
{
    return entryKind == numberEntry || entryKind == numberOrNoteName || entryKind == fractionEntry;
}

bool isAnyLayerBusy(KDJControl::Painter& painter)
{
    for (std::size_t i = 0; i < painter.layerCount(); ++i)
    {
        auto& l = painter.layer(i);
        if (l.running.load() || l.fired.load())
            return true;
    }
    return false;
}

std::int64_t systemWallClockMs()
{
    return static_cast<std::int64_t>(Time::currentTimeMillis());
}
} // namespace

// The text is in place before the callback runs, so a handler that reads it back sees the new one.
// An unchanged text calls nothing: cancelling an entry that is already empty stays silent.
void KDJTypedText::set(const String& newText)
{
    if (newText == text)
        return;
    text = newText;
    if (onChange)
        onChange(text);
}

float KDJControl::tableMinimum(unsigned index)
{
    return tableEntry(rangeTables().minima, index);
}

float KDJControl::tableDefault(unsigned index)
{
    return tableEntry(rangeTables().defaults, index);
}

float KDJControl::tableMaximum(unsigned index)
{
    return tableEntry(rangeTables().maxima, index);
}

// The range check of at() throws here for a bad index, before the other constructor is entered.
// That one takes its row from the caller and checks the index again.
KDJControl::KDJControl(KDJAudioParameter* p, unsigned index, Options o)
    : KDJControl(p, index, o, parameterDefinitions.at(index))
{
}

KDJControl::KDJControl(KDJAudioParameter* p, unsigned index, Options o, const KDParameterDefinition& row)
    : parameter(p),
      parameterIndex(index),
      options(o),
      definition(checkedRow(index, row)),
      drawing(KDDrawingJSON::getInstance()),
      isSketchKind(definition.controlKind == kControlSketch),
      canNegate(definition.valueKind == kValueContinuous && tableMinimum(index) < 0.0f),
      acceptsNoteValues(definition.unitKind == kUnitMilliseconds || definition.unitKind == kUnitDecaySeconds
                        || (definition.unitKind == kUnitHertz && definition.formatKind != kFormatFrequency))
{
    wallClockMs = systemWallClockMs;
    steadyClock = [] { return std::chrono::steady_clock::now(); };

    KDJFocusRing::Data ring;
    ring.id = static_cast<std::int32_t>(index);
    setFocusRingData(ring);

    shownValue.store(parameter->getValueForUI());
    typedText.onChange = [this](const String& text) { typedTextChanged(text); };

    // Collects the parameters that can keep this one active: those that name this index among
    // their deactivationTargets, less the ones this row excludes. They all start as active;
    // updateInactiveState still ignores one whose own inactive flag is set.
    if (definition.deactivationMode == 1)
    {
        const auto& excluded = definition.deactivationExclusions;
        for (unsigned i = 0; i < kNumParameters; ++i)
        {
            if (std::find(excluded.begin(), excluded.end(), static_cast<std::int32_t>(i)) != excluded.end())
                continue;
            const auto& targets = parameterDefinitions[i].deactivationTargets;
            if (std::find(targets.begin(), targets.end(), static_cast<std::int32_t>(index)) != targets.end())
                activators.emplace(i, true);
        }
    }

    if (options.tapTempo)
    {
        tapState = std::make_unique<TapState>();
        tapState->maxInterval = maxTapInterval(definition);
    }

    addKeyListener(this);
    setTooltipText(fromLatin1(definition.name));

    // Created after shownValue was read from the parameter, so the painter starts with the current
    // value and the first frame does not show a change.
    painter = std::make_shared<Painter>(this, numLayers, &parameterDefinitions[index], shownValue.load());
    setPainter(painter);
    painter->layer(tapLayer).setTime(90.0f);

    setWantsKeyboardFocus(true);
    painter->layoutDirty.store(true);
    textDirty.store(true);
}

KDJControl::~KDJControl()
{
    removeKeyListener(this);
    // A control destroyed mid-gesture (an editor closed while a key is held) still ends what it began.
    for (int source = 0; source < static_cast<int>(openedGestures.size()); ++source)
        while (openedGestures[static_cast<std::size_t>(source)] > 0)
            closeGesture(source);
}

void KDJControl::refreshEnablement()
{
    const bool available = parameter->isEnabled();
    const bool linked = parameter->linkEnabled.load();
    const bool enabled = available && linked;
    lastEnabled.store(available && linked);
    setEnabled(enabled);

    // The flag holds the opposite of enabled. The exchange gives the former flag, so the inactive
    // state is worked out again only when this one flips.
    if (inactiveFlags[parameterIndex].exchange(!enabled) != !enabled)
        updateInactiveState();

    // No row of this product is exempt from locking: only Master On/Off cannot be locked.
    const bool lockAllowed = definition.index != 0;
    if (painter->staged.lockAllowed != lockAllowed)
    {
        painter->staged.lockAllowed = lockAllowed;
        painter->publish();
        needsUpdate.store(true);
    }
}

// In deactivation mode 1 the control is inactive when its own flag or the flag of an excluded
// parameter is set, or when no activator is both active and free of its own inactive flag. With no
// activators at all it is therefore inactive. In the other modes a single set flag, whichever
// parameter it belongs to, is enough.
void KDJControl::updateInactiveState()
{
    bool nowInactive = false;
    if (definition.deactivationMode == 1)
    {
        nowInactive = inactiveFlags[parameterIndex].load();
        for (auto i : definition.deactivationExclusions)
            if (i >= 0 && i < kNumParameters && inactiveFlags[static_cast<std::size_t>(i)].load())
                nowInactive = true;
        bool anActivatorActive = false;
        for (const auto& [i, active] : activators)
            if (active.load() && !inactiveFlags[i].load())
                anActivatorActive = true;
        if (!anActivatorActive)
            nowInactive = true;
    }
    else
    {
        for (const auto& flag : inactiveFlags)
            if (flag.load())
                nowInactive = true;
    }

    // The dimming starts only on a real change; repeated calls with the same outcome do not
    // restart it.
    if (inactive.exchange(nowInactive) != nowInactive)
        painter->startLayer(dimLayer);
}

// Returns whether the value differed, compared exactly. The new value is stored and published
// before valueChanged runs, so an override finds shownValue and the staged value already in
// agreement.
bool KDJControl::setDisplayedValue(float normalised)
{
    if (shownValue.load() == normalised)
        return false;
    shownValue.store(normalised);
    painter->staged.value = normalised;
    painter->publish();
    painter->startLayer(valueLayer);
    valueChanged();
    painter->layoutDirty.store(true);
    textDirty.store(true);
    return true;
}

void KDJControl::setLocked(bool locked)
{
    // Master On/Off is never locked; no row of this product is otherwise exempt.
    if (parameterIndex == 0)
        return;
    if (painter->staged.locked == locked)
        return;
    painter->staged.locked = locked;
    painter->publish();
    needsUpdate.store(true);
}

void KDJControl::setCovered(bool covered)
{
    if (painter->staged.covered == covered)
        return;
    painter->staged.covered = covered;
    painter->publish();
    painter->startLayer(coveredLayer);
}

void KDJControl::setDisplayOptions(DisplayOptions newOptions, bool hoverMarkers)
{
    languageCode = KDJLanguage::languageCode(static_cast<KDJLanguage::Language>(newOptions.language));
    if (!languageCode.empty())
    {
        const auto offset = definition.localeOffsets.find(std::string(languageCode));
        if (offset != definition.localeOffsets.end())
            setTransform(AffineTransform::translation(static_cast<float>(offset->second.first),
                                                      static_cast<float>(offset->second.second)));
    }

    // The painter reads the drawing resource on the render thread and must find the labels of the language
    // there: the translations are merged here, before the language is published.
    if (newOptions.language != KDJLanguage::English)
        drawing->mergeTranslationsOnce();

    displayOptions = newOptions;
    auto& staged = painter->staged;
    staged.language = newOptions.language;
    staged.dark = newOptions.dark;
    staged.hoverMarkers = hoverMarkers;
    // A hover staged earlier is dropped along with the markers, so this publish does not carry it
    // on.
    if (!hoverMarkers)
        staged.hovered = false;
    painter->publish();
    painter->layoutDirty.store(true);
    textDirty.store(true);
    needsUpdate.store(true);
}

// Choice digits answer false because tick watches digitTimerArmed for them; any other kind is
// pending as long as it has text. Every digit restarts the wait: 1, then 2 after 200 ms, is
// committed as 12 by the first tick more than 250 ms after the 2. Without a second digit, 1 is
// committed alone. The commit happens inside this query, so calling it can change the parameter.
bool KDJControl::typedEntryPending()
{
    if (options.entryKind == noEntry)
        return false;
    if (options.entryKind == choiceDigits)
    {
        if (digitTimerArmed && steadyClock() - lastDigitTime > digitWait)
        {
            digitTimerArmed = false;
            commitTypedEntry();
        }
        return false;
    }
    return typedText.text.isNotEmpty();
}

bool KDJControl::tick(bool force)
{
    // Comes before the early returns, so that a gesture whose key has gone up is also closed on a
    // control that is at rest or off screen.
    if (!arrowGestureKeys.empty())
        closeReleasedArrowGestures();
    // At rest there is nothing to do whether the control shows or not: answer before asking whether it
    // shows, which for a window on screen asks the window system.
    if (!force && !needsUpdate.load() && !isAnyLayerBusy(*painter) && !digitTimerArmed && typedText.text.isEmpty())
        return false;
    // Leaves before needsUpdate is cleared: a request made while the control was hidden is still
    // there once it shows.
    if (!force && !isShowing())
        return false;

    // The exchange stands first so that a forced tick consumes the request too; the other way
    // round, force would skip it and the next tick would update again.
    const bool due = needsUpdate.exchange(false) || force;
    auto& dim = painter->layer(dimLayer);
    const bool dimRunning = dim.running.load();

    if (due || dimRunning)
    {
        auto& staged = painter->staged;
        const float target = inactive.load() ? 1.0f : 0.0f;
        const float progress = dim.progress.load();
        // Each tick keeps the coefficient's share of the remaining distance. From 0 towards 1 with
        // a coefficient of 0.8, dim becomes 1 + 0.8 * (0 - 1) = 0.2, then 0.36. A layer that is
        // finished or not running lands exactly on the target, so no remainder stays.
        if (dimRunning && progress != 1.0f)
            staged.dim = target + dim.coefficient.load() * (staged.dim - target);
        else
            staged.dim = target;

        const auto& colour = staged.dark == 1 ? definition.darkColour : definition.colour;
        const gfx::Color4f focusColour {channelByte(colour.red) / 255.0f, channelByte(colour.green) / 255.0f,
                                        channelByte(colour.blue) / 255.0f, 1.0f};
        const auto& ring = getFocusRingData();
        // Records are never changed once published: a new colour makes a new record, and only then.
        if (ring == nullptr || !(ring->colour == focusColour))
        {
            auto changed = ring != nullptr ? *ring : KDJFocusRing::Data {};
            changed.colour = focusColour;
            setFocusRingData(changed);
        }
        painter->publish();
    }

    if (painter->layer(coveredLayer).running.load())
    {
        painter->layoutDirty.store(true);
        textDirty.store(true);
    }

    // Asked before the test below, since it may commit digits and start a layer. The needsUpdate
    // that such a commit sets was not part of due and serves the next tick.
    const bool pending = typedEntryPending();

    // A layer that finished between two ticks is no longer running but has yet to be announced.
    if (!isAnyLayerBusy(*painter) && !due && !pending)
        return false;

    updatePainterData();
    scaffold->markDirty();
    for (std::size_t i = 0; i < painter->layerCount(); ++i)
    {
        auto& l = painter->layer(i);
        // The exchange announces a finished run once. It follows updatePainterData, so listeners
        // hear of the end when the painter's data is up to date.
        if (l.fired.exchange(false))
            l.update.emit();
        l.jumpNextStart = false;
        l.restartRequested.store(false);
    }
    return true;
}

void KDJControl::setVisible(bool shouldBeVisible)
{
    // The request is kept apart from the outcome, because a hidden parameter keeps the control
    // invisible whatever was asked for.
    visibilityRequest = shouldBeVisible;
    KDJComponent::setVisible(shouldBeVisible && !parameter->isHidden());
}

bool KDJControl::hitTest(int x, int y)
{
    const auto px = static_cast<float>(x);
    const auto py = static_cast<float>(y);
    // A point inside one of these rectangles is refused before the component's own test is asked.
    // Both edges count as inside: x 10 with width 20 refuses 10 to 30. A rectangle without width
    // or height refuses nothing.
    for (const auto& r : definition.extraHitAreas)
    {
        if (r.width <= 0.0f || r.height <= 0.0f)
            continue;
        if (px >= r.x && px <= r.x + r.width && py >= r.y && py <= r.y + r.height)
            return false;
    }
    return KDJComponent::hitTest(x, y);
}

void KDJControl::focusGained(FocusChangeType cause)
{
    if (cause == focusChangedByMouseClick)
        focusClickTime = wallClockMs();
    // Keys held before the focus came are not ours to finish.
    releaseAllKeys();
    needsUpdate.store(true);
}

void KDJControl::focusLost(FocusChangeType)
{
    if (tapState != nullptr)
        resetTaps(*tapState);
    // Losing the focus drops an unfinished entry. Tab keeps it only because keyDownForOwner
    // commits before it moves the focus.
    cancelTypedEntry();
    releaseAllKeys();
    // A release the key handler did not report (two keys let go at once) must not leave a gesture open.
    arrowGestureKeys.clear();
    while (openedGestures[keyboardSource] > 0)
        closeGesture(keyboardSource);
    needsUpdate.store(true);
}

bool KDJControl::isKeyHandlerFor(Component* component)
{
    if (keyHandlingSuspended || component == nullptr)
        return false;
    // Both sides are compared as key handlers, so just the component that is this very control
    // matches.
    return dynamic_cast<KDJKeyHandler*>(component) == static_cast<KDJKeyHandler*>(this);
}

void KDJControl::updateMouseCursor()
{
}

// Returns whether the key was used; false lets it travel on. The special keys are told apart by
// key code before the character is looked at, so none of them can end up as typed text.
bool KDJControl::keyDownForOwner(const HeldKey& held)
{
    if (!hasKeyboardFocus(true))
        return false;
    if (options.ignoreKeyRepeats && held.isRepeat)
        return true;

    const auto& key = held.key;
    const int code = key.getKeyCode();
    const auto modifiers = key.getModifiers().withoutMouseButtons();

    if (code == KeyPress::tabKey)
    {
        commitTypedEntry();
        // True moves forward. Shift alone goes back; with any other combination, Ctrl and Shift
        // together included, Tab goes forward.
        moveKeyboardFocusToSibling(modifiers != ModifierKeys(ModifierKeys::shiftModifier));
        return true;
    }
    if (code == KeyPress::returnKey)
    {
        // In entry mode 1 Return is always used and gives the focus back. Otherwise it is used
        // only if there was an entry to commit.
        const bool committed = commitTypedEntry();
        if (keyEntryMode == 1)
        {
            returnFocusToEditor();
            return true;
        }
        return committed;
    }
    if (code == KeyPress::escapeKey)
    {
        cancelTypedEntry();
        returnFocusToEditor();
        return true;
    }
    if (code == KeyPress::backspaceKey)
        return deleteTypedCharacter();
    if (isArrowKey(code))
    {
        cancelTypedEntry();
        stepWithArrowKey(held);
        return true;
    }
    // Keys without a text (function keys) are not typing: they go on to the host.
    const auto character = key.getTextCharacter();
    if (character == 0)
        return false;
    return typeCharacter(character);
}

bool KDJControl::keyUpForOwner(const HeldKey& held)
{
    const int code = held.key.getKeyCode();
    if (!isArrowKey(code))
        return false;
    // The key is struck off the list first, even when the parameter has no gesture open. A key
    // whose press opened none here is not found and closes nothing, but its release still counts
    // as handled.
    if (forgetArrowGesture(code) && parameter->openGestureCount(keyboardSource) > 0)
        closeGesture(keyboardSource);
    return true;
}

void KDJControl::closeReleasedArrowGestures()
{
    // Keys are looked up where they are recorded: in keyHolder if there is one, else in this
    // control. A listed key that is no longer held has been released without keyUpForOwner
    // striking it off, and its gesture is closed here.
    const auto& held = (keyHolder != nullptr ? keyHolder : this)->getHeldKeys();
    for (auto it = arrowGestureKeys.begin(); it != arrowGestureKeys.end();)
    {
        if (held.count(*it) != 0)
        {
            ++it;
            continue;
        }
        it = arrowGestureKeys.erase(it);
        closeGesture(keyboardSource);
    }
}

void KDJControl::stepWithArrowKey(const HeldKey& held)
{
    // One gesture for the whole press, however many auto-repeats it makes.
    const int code = held.key.getKeyCode();
    if (!held.isRepeat)
        openArrowGesture(code);
    const auto modifiers = held.key.getModifiers();
    if (code == KeyPress::upKey || code == KeyPress::rightKey)
        stepUp(modifiers);
    else
        stepDown(modifiers);
}

// Each pressed arrow key has its own gesture and its own list entry. With Up and Right both held
// two are open, and each release ends one, so the parameter stays in a gesture until the second
// key goes up. The two must change together.
void KDJControl::openArrowGesture(int keyCode)
{
    openGesture(keyboardSource);
    arrowGestureKeys.push_back(keyCode);
}

bool KDJControl::forgetArrowGesture(int keyCode)
{
    const auto opened = std::find(arrowGestureKeys.begin(), arrowGestureKeys.end(), keyCode);
    if (opened == arrowGestureKeys.end())
        return false;
    arrowGestureKeys.erase(opened);
    return true;
}

// Command (Ctrl outside macOS) alone gives fine steps. Shift alone switches between ordinary
// steps, 1, and coarse ones, 2: with granularityPreference 1 the plain key is coarse and Shift
// makes it ordinary. Any other combination counts as no modifier.
int KDJControl::granularityFromModifiers(ModifierKeys modifiers) const
{
    const auto m = modifiers.withoutMouseButtons();
    const bool coarsePreferred = granularityPreference == 1;
    if (m == ModifierKeys(ModifierKeys::commandModifier))
        return fine;
    if (m == ModifierKeys(ModifierKeys::shiftModifier))
        return coarsePreferred ? 1 : coarse;
    return coarsePreferred ? coarse : 1;
}

// Finds the next value above x, in plain units. A control that wraps goes from its maximum to its
// minimum; coarse steps use the row's own stops if it has them; otherwise x is snapped to the grid
// and, if that did not raise it, walked upwards until the snapped value rises.
float KDJControl::nextStepValue(int granularity, float x)
{
    const float minimum = tableMinimum(parameterIndex);
    const float maximum = tableMaximum(parameterIndex);
    if (options.wrap && x == maximum)
        return minimum;

    const auto& stops = definition.coarseSteps;
    if (granularity == coarse && !stops.empty())
    {
        // The search needs the stops in ascending order. With stops 0, 5 and 10, x = 3 gives 5, x
        // = 5 gives 10, and both 10 and 12 give 10, so a value above the last stop is brought down
        // to it.
        const auto at = std::lower_bound(stops.begin(), stops.end(), x);
        if (at == stops.end())
            return stops.back();
        if (x < *at)
            return *at;
        return std::next(at) != stops.end() ? *std::next(at) : *at;
    }

    const float f = snapToStep(x, stepFraction(parameterIndex, granularity, x));
    // Snapping that already moved x upwards is the whole step: if 4 snaps to 5, the result is 5
    // and not the grid value after it.
    if (x < f)
        return f;
    // The highest value the grid can reach, which may differ from the maximum itself. The walk has
    // to stop there, as no snapped value will ever exceed it.
    const float t = snapToStep(maximum, stepFraction(parameterIndex, granularity, maximum));
    if (std::isnan(f) || f == t)
        return f;

    float r = f;
    float result = f;
    // r advances by the unit step while result is its snapped value. On a grid of 5 that rounds to
    // the nearest, with a unit step of 1, r goes from 10 to 11 and 12, which still snap to 10, and
    // then to 13, which gives 15. Walking from r rather than from result matters: restarting at 10
    // each time would never get past it.
    do
    {
        const auto step = stepPlainValue(parameterIndex, true, r).first;
        const float next = snapPlainValue(parameterIndex, fine, r + stepSize(step));
        // The usable range ends below the maximum (the filter range's ends): nothing further up.
        if (!(next > r))
            return f;
        r = next;
        result = snapToStep(r, stepFraction(parameterIndex, granularity, r));
    } while (!(result > f) && result != t);
    return result;
}

// The mirror of nextStepValue: it must stay in step with it, or an up followed by a down would
// follow different rules.
float KDJControl::previousStepValue(int granularity, float x)
{
    const float minimum = tableMinimum(parameterIndex);
    const float maximum = tableMaximum(parameterIndex);
    if (options.wrap && x == minimum)
        return maximum;

    const auto& stops = definition.coarseSteps;
    if (granularity == coarse && !stops.empty())
    {
        // lower_bound finds the first stop not below x, so the one before it is strictly lower.
        // With stops 0, 5 and 10, x = 7 gives 5, x = 5 gives 0 and x = 12 gives 10; at or below
        // the first stop the result is that stop.
        const auto at = std::lower_bound(stops.begin(), stops.end(), x);
        return at == stops.begin() ? stops.front() : *std::prev(at);
    }

    const float f = snapToStep(x, stepFraction(parameterIndex, granularity, x));
    if (x > f)
        return f;
    const float t = snapToStep(minimum, stepFraction(parameterIndex, granularity, minimum));
    if (std::isnan(f) || f == t)
        return f;

    float r = f;
    float result = f;
    do
    {
        const auto step = stepPlainValue(parameterIndex, false, r).first;
        const float next = snapPlainValue(parameterIndex, fine, r - stepSize(step));
        if (!(next < r))
            return f;
        r = next;
        result = snapToStep(r, stepFraction(parameterIndex, granularity, r));
    } while (!(result < f) && result != t);
    return result;
}

void KDJControl::stepUp(ModifierKeys modifiers)
{
    stepBy(true, modifiers);
}

void KDJControl::stepDown(ModifierKeys modifiers)
{
    stepBy(false, modifiers);
}

// Works in plain units between two conversions: the shown value is turned into a plain one and
// snapped, stepped, snapped again and normalised. It opens no gesture itself; for an arrow key the
// one of the whole press is open.
void KDJControl::stepBy(bool up, ModifierKeys modifiers)
{
    cancelTypedEntry();
    const int granularity = granularityFromModifiers(modifiers);
    const float e = snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, shownValue.load()));
    const auto next = [&](float from) { return up ? nextStepValue(granularity, from) : previousStepValue(granularity, from); };
    float v = next(e);

    if (definition.valueKind == kValueDiscrete)
    {
        const float end = up ? tableMaximum(parameterIndex) : tableMinimum(parameterIndex);
        // Skips choices that are not valid now or not allowed at this granularity. If 2 is
        // invalid, a step up from 1 tries 2 and sets 3. Without wrapping, a refused value at the
        // end of the range leaves the parameter as it was.
        while (!parameter->isValueValid(v) || !isStepAllowed(granularity, e, v))
        {
            if (!options.wrap && v == end)
                return;
            const float further = next(v);
            // Round the whole range with nothing valid, or stuck: nothing to step to.
            if (further == v || further == e)
                return;
            v = further;
        }
    }
    setParameterValue(valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, v)));
}

// Restricts only coarse steps, and only on note-value rows of control kind 8. Two parameters have
// a range instead of the rule below: a step that starts inside it may not leave it, while one that
// starts outside is free. For index 3 the range is 1 to 6, so 6 to 7 is refused and 0 to 1 is
// allowed.
bool KDJControl::isStepAllowed(int granularity, float from, float to)
{
    if (granularity != coarse || definition.unitKind != kUnitNoteValue || definition.controlKind != 8)
        return true;
    const auto outside = [](float v, float lo, float hi) { return v < lo || v > hi; };
    if (parameterIndex == 14 || parameterIndex == 3)
    {
        const float lo = parameterIndex == 14 ? 0.0f : 1.0f;
        if (outside(from, lo, 6.0f))
            return true;
        if (outside(to, lo, 6.0f))
            return false;
        return true;
    }
    // Coarse steps stay within one kind of note: straight, dotted or triplet.
    const auto kind = [](float v) { return static_cast<long>(v) % 3; };
    // Values with the same remainder belong together: 4 to 7 is allowed (both 1), 4 to 5 is not (1
    // and 2).
    return kind(from) == kind(to);
}

void KDJControl::updatePainterData()
{
}

void KDJControl::valueChanged()
{
}

void KDJControl::typedTextChanged(const String&)
{
}

bool KDJControl::isInValueArea(Point<float> p)
{
    const auto& a = definition.activeArea;
    // The right and bottom edges are outside: x 10 with width 20 takes 10 but not 30.
    return p.x >= a.x && p.x < a.x + a.width && p.y >= a.y && p.y < a.y + a.height;
}

bool KDJControl::typeCharacter(juce_wchar c)
{
    // The backtick and t are commands only while nothing is typed. Within an entry the same
    // characters are judged as text.
    const bool empty = typedText.text.isEmpty();
    if (empty && c == '`')
    {
        commitTypedEntry();
        moveKeyboardFocusToSibling(false);
        return true;
    }
    if (empty && (c == 't' || c == 'T') && options.tapTempo)
    {
        tapTempo(keyboardSource, static_cast<double>(wallClockMs()));
        return true;
    }

    // A text at its longest takes no more keys; they are swallowed as stray keys are while typing.
    if (typedText.text.length() >= maximumTypedLength)
        return true;

    if (options.entryKind == choiceDigits && c >= '0' && c <= '9')
    {
        // Stored before the branch, because an immediate commit reads the digits from typedText.
        typedText.set(typedText.text + String::charToString(c));
        if (choiceDigitsWait(definition))
        {
            lastDigitTime = steadyClock();
            digitTimerArmed = true;
        }
        else
            commitTypedEntry();
        caretPhase.store(0.0f);
        markPainterDirty();
        return true;
    }

    if (empty && CharacterFunctions::isWhitespace(c))
        return false;

    // The whole text is tested with the new character in place, and adopted only if it fits. A
    // refused character leaves the entry as it was.
    const auto candidate = typedText.text + String::charToString(c);
    if (isTypingKind(options.entryKind) && fitsEntryPattern(options.entryKind, acceptsNoteValues, candidate))
    {
        typedText.set(candidate);
        caretPhase.store(0.0f);
        markPainterDirty();
        return true;
    }
    // While typing, stray keys are swallowed rather than reaching the host.
    return !empty;
}

bool KDJControl::commitTypedEntry()
{
    if (typedText.text.isEmpty() || options.entryKind == noEntry)
        return false;
    if (options.entryKind == choiceDigits)
        return commitChoiceDigits();

    // Parsed before the entry is cancelled, which clears the text. A text that gives no value
    // leaves the parameter unchanged but still returns true, so the key that committed it is used
    // up.
    const auto value = parseTypedEntry(typedText.text, definition, acceptsNoteValues, hostTempo);
    cancelTypedEntry();
    if (value.isValid())
    {
        const KDJAudioParameter::ScopedGesture gesture(parameter, keyboardSource);
        setParameterValue(valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, static_cast<float>(value.value))));
        markPainterDirty();
        needsUpdate.store(true);
    }
    return true;
}

// Typed numbers count from 1 and values from 0: 3 asks for value 2, while 0 and 1 both ask for 0.
// If that choice is not valid now, the nearest valid one is taken.
bool KDJControl::commitChoiceDigits()
{
    // Digits past every choice's number mean past the last choice.
    constexpr int pastEveryChoice = 1'000'000;
    const int n = digitsValue(typedText.text, 0, typedText.text.length(), pastEveryChoice);
    const float wanted = snapPlainValue(parameterIndex, fine, static_cast<float>(n - 1 > 0 ? n - 1 : 0));
    const float minimum = tableMinimum(parameterIndex);
    const float maximum = tableMaximum(parameterIndex);

    QRVChecked<float> chosen;
    if (parameter->isValueValid(wanted))
        chosen = wanted;
    else
    {
        QRVChecked<float> below;
        for (float v = wanted - 1.0f; v >= minimum && !below.isValid(); v -= 1.0f)
            if (parameter->isValueValid(v))
                below = v;
        QRVChecked<float> above;
        for (float v = wanted + 1.0f; v <= maximum && !above.isValid(); v += 1.0f)
            if (parameter->isValueValid(v))
                above = v;
        // On a tie the higher choice wins: for 5 with 3 and 7 valid, 2 < 2 is false and 7 is
        // chosen. If neither search finds anything, the digits are cleared and the parameter
        // stays.
        if (below.isValid() && above.isValid())
            chosen = (wanted - below.value) < (above.value - wanted) ? below.value : above.value;
        else if (below.isValid())
            chosen = below.value;
        else if (above.isValid())
            chosen = above.value;
    }

    digitTimerArmed = false;
    typedText.set({});
    if (chosen.isValid())
    {
        {
            const KDJAudioParameter::ScopedGesture gesture(parameter, keyboardSource);
            setParameterValue(valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, chosen.value)));
            markPainterDirty();
            needsUpdate.store(true);
        }
        painter->startLayer(digitCommitLayer);
    }
    return true;
}

void KDJControl::cancelTypedEntry()
{
    if (options.entryKind == noEntry)
        return;
    digitTimerArmed = false;
    typedText.set({});
    if (options.entryKind != choiceDigits)
    {
        markPainterDirty();
        needsUpdate.store(true);
    }
}

bool KDJControl::deleteTypedCharacter()
{
    if (!isTypingKind(options.entryKind) || typedText.text.isEmpty())
        return false;
    // The last character, not the last byte: a character of several UTF-8 bytes goes whole.
    typedText.set(typedText.text.dropLastCharacters(1));
    caretPhase.store(0.0f);
    markPainterDirty();
    needsUpdate.store(true);
    return true;
}

// Taps are registered in seconds, so 1500 ms goes in as 1.5. A tap that yields no interval, or an
// interval without a value for this row, changes nothing on the parameter and starts no layer.
void KDJControl::tapTempo(int source, double timeMs)
{
    if (tapState == nullptr)
        return;
    const auto interval = registerTap(*tapState, source, timeMs / 1000.0);
    if (!interval.isValid())
        return;
    const auto value = tapValue(definition, interval.value);
    if (!value.isValid())
        return;
    painter->startLayer(tapLayer);
    const KDJAudioParameter::ScopedGesture gesture(parameter, keyboardSource);
    setParameterValue(valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, static_cast<float>(value.value))));
}

// The parameter takes this control's normalised value, its listeners the one converted by
// hostNormalised; the two must not be swapped. The value is set first, so a listener that reads
// the parameter finds the new one.
void KDJControl::setParameterValue(float normalised)
{
    parameter->setValue(normalised);
    parameter->sendValueChangedMessageToListeners(hostNormalised(normalised));
}

void KDJControl::openGesture(int source)
{
    parameter->beginGesture(source);
    ++openedGestures.at(static_cast<std::size_t>(source));
}

void KDJControl::closeGesture(int source)
{
    auto& count = openedGestures.at(static_cast<std::size_t>(source));
    // Only what this control opened: another control's gesture on the parameter is not ours to end.
    if (count <= 0)
        return;
    --count;
    parameter->endGesture(source);
}

int KDJControl::openedGestureCount(int source) const
{
    return openedGestures.at(static_cast<std::size_t>(source));
}

// Does not wake tick by itself: its early exit looks at needsUpdate, the layers and the typed
// entry, not at these two flags.
void KDJControl::markPainterDirty()
{
    painter->layoutDirty.store(true);
    textDirty.store(true);
}

String KDJControl::parameterName() const
{
    return fromLatin1(definition.name);
}

// Repeats the constructor's setup, as the tap layer's time belongs to the painter and goes with
// the old one. Nothing is copied from the old staged data: what the new painter should show has to
// be staged on it.
void KDJControl::replacePainter(std::shared_ptr<Painter> newPainter)
{
    painter = std::move(newPainter);
    setPainter(painter);
    painter->layer(tapLayer).setTime(90.0f);
    painter->layoutDirty.store(true);
}

void KDJControl::returnFocusToEditor()
{
    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    // An editor that is missing, disabled or not interested in keys cannot take the focus. The
    // component that has it then gives it up, so further keys do not stay with the control.
    if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
        editor->grabKeyboardFocus();
    else if (auto* focused = Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

KDJBlankControl::KDJBlankControl(KDJAudioParameter* p, unsigned index, Options o) : KDJControl(p, index, o)
{
    // The base constructor leaves the enablement unset. It can be worked out only now, as it
    // writes to the painter that constructor made.
    refreshEnablement();
}

KDJBlankControl::KDJBlankControl(KDJAudioParameter* p, unsigned index, Options o, const KDParameterDefinition& row)
    : KDJControl(p, index, o, row)
{
    refreshEnablement();
}
} // namespace juce
