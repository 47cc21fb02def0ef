/*
 * Turns shared parameter values into target and smoothed values for each frame, chooses which
 * child sections are shown, and routes mouse and key input to them. pullParameterValues fills the
 * value arrays, setupGPU builds visibleChildren, render narrows that to drawList, and
 * paintSoftware paints the drawList of the latest render, so the order of these calls matters.
 * Input takes its own path: dispatchMouse finds a child and delivers to it, and the focus set on a
 * mouse press decides which child keyDownForOwner serves.
 */
#include "KDJSketchAbstract.h"

#include "KDJControl.h"
#include "KDJSketchControl.h"
#include "ValueCurves.h"
#include "vector/vQRV_KernelForwards.h"
#include "vector/vQRV_dazftzSentry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float frameTime = 1.0f / 60.0f;

bool isArrowKey(int code)
{
    return code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey
           || code == juce::KeyPress::rightKey;
}
} // namespace

KDJSketchAbstract::Smoother::Smoother()
{
    // 150 first, so that 100 recomputes step and coefficient.
    setTimeMs(150.0f);
    setTimeMs(100.0f);
}

void KDJSketchAbstract::Smoother::setTimeMs(float ms)
{
    if (ms == timeMs.load())
        return;
    timeMs.store(ms);
    // Divided by 1000 rather than times 0.001: at 100 ms and 60 Hz that is exactly 6 frames, and six steps
    // reach 1, where 0.001 (not exact in binary) would leave the level a hair short and add a seventh frame.
    const float s = 1.0f / (frameRate * ms / 1000.0f);
    step.store(s);
    // The residual raised to one step: at 100 ms the step is 1/6, and six multiplications by the
    // coefficient leave exactly the residual's share of the distance, apart from rounding.
    coefficient.store(std::pow(residual.load(), s));
}

// Climbs level to 1 by one step a call, then either starts another cycle from 0 or ends the
// smoothing. With a step of 1/6 the sixth call reaches 1 and the seventh restarts or ends. A set
// skip jumps to 1 and then passes over the remaining cycles.
void KDJSketchAbstract::Smoother::advance()
{
    if (!active.load())
        return;
    const float l = level.load();
    if (l < 1.0f)
    {
        const float next = l + step.load();
        // The negated comparison also sends a result that is not a number to 1, so the ramp cannot
        // stick there.
        level.store(skip.load() || !(next < 1.0f) ? 1.0f : next);
        return;
    }
    if (cycleCount < cycleLimit && !skip.load())
    {
        cycleCount += cycleIncrement;
        level.store(0.0f);
        return;
    }
    // A pull running at the same time raises pending while it sets new targets; taking the flag
    // here keeps active set, so ending the old ramp does not cancel the new one.
    active.store(pending.exchange(false));
    cycleCount = 0;
    // Only a flag is raised here; the next pullParameterValues emits onFinished, so the listeners
    // run on its thread.
    finished.store(true);
    skip.store(false);
}

KDJSketchAbstract::KDJSketchAbstract(const QRVSketch::VisualParams& params, Clock c)
    : visualParams(params), gpuMode(params.gpu), clock(std::move(c)), compositor(clock)
{
    // The entries point into this object's own arrays, so they follow every later change without
    // an update, but hold only while the object stays at its address.
    targetView.reserve(numParameters);
    smoothedView.reserve(numParameters);
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        targetView.push_back({&targetValues[i], &changed[i], &rising[i], &falling[i]});
        smoothedView.push_back({&smoothedValues[i], &smoothedChanged[i], &smoothedRising[i], &smoothedFalling[i]});
    }
    openGestures.reserve(68);
}

KDJSketchAbstract::~KDJSketchAbstract()
{
    // Controls still stepping with one of our keys must not ask a destroyed handler which keys are down.
    if (controlLookup)
        for (const auto& [code, indices] : heldArrowKeys)
            for (const int p : indices)
                if (auto* control = controlLookup(static_cast<unsigned>(p)))
                    control->setKeyHolder(nullptr);
}

void KDJSketchAbstract::attachControls(std::vector<std::shared_ptr<juce::KDJControl>>) {}

void KDJSketchAbstract::updateVisualState(float) {}

void KDJSketchAbstract::childrenUpdated(float) {}

void KDJSketchAbstract::setHostPosition(double, double tempo)
{
    hostPositionChanged(tempo);
}

void KDJSketchAbstract::hostPositionChanged(double) {}

bool KDJSketchAbstract::hasFocusedControl()
{
    return focusedChild.load() != -1;
}

bool KDJSketchAbstract::isInterestedInFiles(const juce::StringArray&)
{
    return false;
}

void KDJSketchAbstract::filesDropped(const juce::StringArray&, int, int, std::vector<QRVSketch::ValueChange>&) {}

void KDJSketchAbstract::resetMeters()
{
    for (const auto& child : children)
        if (child != nullptr)
            child->reset();
    requestFullRedraw();
}

void KDJSketchAbstract::requestFullRedraw()
{
    // The new time stamp also puts off the timed refresh in setupGPU by a full 1000 ms.
    refreshAll = true;
    refreshStampMs = clock();
}

void KDJSketchAbstract::themeChanged() {}

void KDJSketchAbstract::advancedPaneChanged() {}

bool KDJSketchAbstract::isKeyHandlerFor(juce::Component*)
{
    return focusedChild.load() != -1;
}

// Makes v the target and records the direction it came from. The direction flags are only added
// to, so two calls in one pull can set both: from 0.5 to 0.8 sets rising, and back to 0.5 sets
// falling as well.
void KDJSketchAbstract::moveTarget(int i, float v)
{
    const float o = targetNormalised[static_cast<std::size_t>(i)];
    const auto k = static_cast<std::size_t>(i);
    rising[k] = rising[k] || v > o;
    falling[k] = falling[k] || v < o;
    smoothedRising[k] = rising[k];
    smoothedFalling[k] = falling[k];
    targetNormalised[k] = v;
    targetValues[k] = snapValue(static_cast<unsigned>(i), normalisedToValue(static_cast<unsigned>(i), v));
    changed[k] = true;
}

void KDJSketchAbstract::pullParameterValues(bool valuesChanged, ParameterValues& pairs)
{
    // The flags describe one pull only, so they are cleared even when no value changed.
    changed.fill(false);
    smoothedChanged.fill(false);
    rising.fill(false);
    falling.fill(false);
    smoothedRising.fill(false);
    smoothedFalling.fill(false);

    // The first pull takes the latest values as both target and smoothed, so nothing glides in
    // from the initial contents. All parameters count as changed, but none as rising or falling.
    if (firstPull)
    {
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            const float v = pairs[i].load().latest;
            const auto index = static_cast<unsigned>(i);
            targetNormalised[i] = smoothedNormalised[i] = v;
            targetValues[i] = smoothedValues[i] = snapValue(index, normalisedToValue(index, v));
            changed[i] = smoothedChanged[i] = true;
        }
        firstPull = false;
    }
    else if (valuesChanged)
    {
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            auto loaded = pairs[i].load();
            const int index = static_cast<int>(i);
            if (loaded.earlier != loaded.latest)
            {
                // A value the editor saw only in passing still counts: a quick move and back rises and falls.
                if (loaded.earlier != targetNormalised[i])
                    moveTarget(index, loaded.earlier);
                // A pair the editor replaced meanwhile stays for the next frame.
                pairs[i].compare_exchange_strong(loaded, ValuePair {loaded.latest, loaded.latest});
            }
            // Compared with the target as the earlier value may just have left it, so a return to
            // the old value is recorded as a move of its own.
            if (loaded.latest != targetNormalised[i])
                moveTarget(index, loaded.latest);
        }
        // Any pull with valuesChanged set restarts the ramp from 0, even in the middle of an
        // earlier one. With snapNext set or smoothing disabled the level starts at 1, and the copy
        // below takes the targets over at once.
        smoother.active.store(true);
        smoother.pending.store(true);
        smoother.level.store(smoother.snapNext || !smoother.enabled ? 1.0f : 0.0f);
    }

    if (smoother.finished.exchange(false))
        smoother.onFinished.emit();
    smoother.snapNext = false;
    smoother.pending.store(false);
    // When the smoother is idle the smoothed values stay as they were.
    if (!smoother.active.load())
        return;

    // Marked before the smoothing step: on the last frame the smoothed values become equal to the
    // targets, and a comparison made afterwards would miss that final move.
    for (std::size_t i = 0; i < numParameters; ++i)
        if (targetNormalised[i] != smoothedNormalised[i])
            smoothedChanged[i] = true;
    if (smoother.level.load() != 1.0f)
    {
        const float c = smoother.coefficient.load();
        // The two weights add up to 1. With c = 0.5, a target of 1 and a smoothed value of 0,
        // successive pulls give 0.5, 0.75 and 0.875, which approach the target without reaching it
        // soon; the plain copy at level 1 closes the gap.
        vQRV_vsMulsMulAdd(targetNormalised.data(), 1.0f - c, smoothedNormalised.data(), c,
                          smoothedNormalised.data(), numParameters);
    }
    else
    {
        smoothedNormalised = targetNormalised;
    }
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        if (!smoothedChanged[i])
            continue;
        const auto index = static_cast<unsigned>(i);
        const float value = normalisedToValue(index, smoothedNormalised[i]);
        // Settled values are the parameter's own steps; values on their way are drawn as they are.
        smoothedValues[i] = smoothedNormalised[i] != targetNormalised[i] ? value : snapValue(index, value);
    }
}

// Tells whether the advanced pane keeps a child out of view, because the pane is closed or because
// the child has scrolled fully past an edge. With a pane at x = 100 and a section at x = 100 of
// width 200, an offset of -200 puts the right edge at 0, which counts as hidden, while -199 leaves
// one unit in view.
bool KDJSketchAbstract::hiddenByPane(const QRVSketch& child) const
{
    const auto& section = *child.section;
    if (!section.inAdvancedPane)
        return false;
    if (!advancedPaneOpen.load())
        return true;
    if (section.sectionType != 4)
        return false;
    const auto& pane = editorAreas.advancedPane;
    const float left = section.bounds.x + (paneOffset.load() - pane.x);
    const float right = left + section.bounds.width;
    return right <= 0.0f || left >= pane.width;
}

// The shift that hit testing and mouse delivery share, so both place a scrolled section at the
// same spot.
float KDJSketchAbstract::sectionOffset(const QRVSketch& child) const
{
    const float offset = paneOffset.load();
    return child.section->sectionType == 4 && offset != 0.0f ? offset : 0.0f;
}

void KDJSketchAbstract::setActive(QRVSketch& child, bool isActive)
{
    child.active = isActive;
    child.activeChanged();
    // An inactive child is left out of visibleChildren and so is not prepared or drawn; it has to
    // be drawn afresh when it returns.
    if (child.active)
        child.forceRedraw = true;
}

void KDJSketchAbstract::setupGPU(const QRVRenderContext& context, bool rebuild, bool step)
{
    // On refusal nothing below runs, and visibleChildren keeps the list from an earlier frame.
    if (!compositor.prepare(context, rebuild, children))
        return;
    scale = compositor.scale;
    const vQRV_dazftzSentry flushDenormals;

    const double now = clock();
    // Asks for a complete redraw once at least a second has passed since the last one requested or
    // timed.
    if (now - refreshStampMs >= 1000.0)
    {
        refreshAll = true;
        refreshStampMs = now;
    }
    // Runs before the visibility test, so a pane that this step opens, closes or moves is judged
    // by its new state in the same frame.
    if (step)
        updateVisualState(frameTime);

    visibleChildren.clear();
    for (const auto& child : children)
    {
        if (child == nullptr)
            continue;
        // A failed child is treated like a hidden one. It keeps its resources on ordinary frames
        // and gives them up only on a rebuild.
        if (hiddenByPane(*child) || hasFailed(child->id))
        {
            if (rebuild)
                child->releaseResources();
            if (child->active)
                setActive(*child, false);
            continue;
        }
        visibleChildren.push_back(child);
        if (!child->active)
            setActive(*child, true);
    }
    // A separate loop, so all the activity changes are done before the first child is prepared.
    for (const auto& child : visibleChildren)
        compositor.prepareChild(*child, frameTime, step);
    if (step)
        childrenUpdated(frameTime);
}

// Advances the animation by one frame time without preparing or drawing, and answers whether any
// child would now draw. It works on the visibleChildren of the last setupGPU and does not judge
// visibility again.
bool KDJSketchAbstract::stepWithoutFrame()
{
    const vQRV_dazftzSentry flushDenormals;
    updateVisualState(frameTime);
    for (const auto& child : visibleChildren)
        compositor.tickChild(*child, frameTime);
    childrenUpdated(frameTime);
    return std::any_of(visibleChildren.begin(), visibleChildren.end(),
                       [this](const auto& child) { return compositor.wouldDraw(*child, refreshAll); });
}

void KDJSketchAbstract::render(const QRVRenderContext& context, std::optional<QRVFrameTarget> target, int minZ, int maxZ)
{
    if (context.openGL != nullptr && !context.openGL->isActive())
        return;
    drawList.clear();
    for (const auto& child : visibleChildren)
    {
        if (child->zOrder < minZ || child->zOrder > maxZ)
            continue;
        // With a target only sections of type 4 are drawn, and without one only the others, so
        // showing both kinds takes two calls. Each call that gets this far replaces drawList.
        if (target.has_value() != (child->section->sectionType == 4))
            continue;
        drawList.push_back(child);
    }
    compositor.render(drawList, refreshAll, target);
}

void KDJSketchAbstract::paintSoftware(juce::Graphics& g) const
{
    compositor.paintSoftware(g, drawList);
}

void KDJSketchAbstract::releaseGPU()
{
    compositor.releaseGPU(children);
}

void KDJSketchAbstract::setSectionDependencies(const std::map<int, std::map<int, bool>>& dependencies)
{
    for (const auto& [sectionId, flags] : dependencies)
    {
        // An empty set of flags gives false and so lifts the dimming, whereas a section missing
        // from the map keeps its state.
        const bool d = std::any_of(flags.begin(), flags.end(), [](const auto& entry) { return entry.second; });
        for (const auto& child : children)
        {
            if (child == nullptr || child->id != sectionId || child->dependencyDimmed == d)
                continue;
            child->dependencyDimmed = d;
            const bool effective = child->dimmed || d;
            // A child that is dimmed on its own account stays dimmed whatever its dependency does,
            // so it is not marked as changed.
            if (effective != child->effectiveDimmed)
            {
                child->effectiveDimmed = effective;
                child->dimChanged = true;
            }
        }
    }
}

bool KDJSketchAbstract::hitTestable(const QRVSketch& child) const
{
    // A section with a parameter has a control of its own on top, which takes the mouse.
    if (child.section->hasMeterParameter)
        return false;
    // all_of is true for an empty range; without the first test a child that has no layers could
    // not be hit.
    if (!child.layers.empty()
        && std::all_of(child.layers.begin(), child.layers.end(), [](const auto& layer) { return layer.hidden; }))
        return false;
    return !hiddenByPane(child);
}

int KDJSketchAbstract::findHit(int kind, const juce::MouseEvent& event) const
{
    // Presses, drags and releases are located by where the button went down, so a drag stays with
    // the child it began on even when the pointer leaves it.
    const bool atPointer = kind == QRVSketch::mouseMove || kind == QRVSketch::mouseEnter || kind == QRVSketch::mouseExit;
    const auto point = atPointer ? event.position : event.mouseDownPosition;
    // Searched from the end, so the later of two overlapping children gets the event.
    for (int n = static_cast<int>(children.size()) - 1; n >= 0; --n)
    {
        const auto& child = children[static_cast<std::size_t>(n)];
        if (child == nullptr || !hitTestable(*child))
            continue;
        const auto& r = child->section->bounds;
        if (child->hitTest({point.x - (r.x + sectionOffset(*child)), point.y - r.y}))
            return n;
    }
    return -1;
}

bool KDJSketchAbstract::deliver(int n, int kind, const juce::MouseEvent& event, std::vector<QRVSketch::ValueChange>& changes)
{
    auto& child = *children[static_cast<std::size_t>(n)];
    const auto& r = child.section->bounds;
    // Takes the event into the child's own coordinates: with bounds.x = 100 and an offset of -20,
    // an event at 130 arrives at 50. The press position gets the same shift, so drag distances do
    // not change.
    const juce::Point<float> shift {-(r.x + sectionOffset(child)), -r.y};
    const juce::MouseEvent moved(event.source, event.position + shift, event.mods, event.pressure, event.orientation,
                                 event.rotation, event.tiltX, event.tiltY, event.eventComponent,
                                 event.originalComponent, event.eventTime, event.mouseDownPosition + shift,
                                 event.mouseDownTime, event.getNumberOfClicks(), event.mouseWasDraggedSinceMouseDown());
    // Keys are let go before the child sees the press, so a key step still in progress does not
    // overlap the mouse edit.
    if (kind == QRVSketch::mouseDown)
        releaseAllKeys();
    const bool handled = child.handleMouse(kind, moved, changes);
    if (handled && kind == QRVSketch::mouseDown && dynamic_cast<juce::KDJSketchControl*>(event.eventComponent) == nullptr)
    {
        // Without doubleClickFocus a handled press takes the focus at once. With it, a double
        // click does, while a single click on another child drops the focus and one on the focused
        // child keeps it.
        if (!doubleClickFocus.load())
            focusedChild.store(n);
        else if (event.getNumberOfClicks() == 2)
            focusedChild.store(n);
        else if (focusedChild.load() != n)
            focusedChild.store(-1);
    }
    return handled;
}

// Sends an event to the child under it and adds the enter and exit events a change of child calls
// for. If child 2 was hovered and a move lands on child 5, then 2 gets the exit, and 5 the enter
// followed by the move. Afterwards the value changes are turned into marks for the beginning and
// end of gestures.
bool KDJSketchAbstract::dispatchMouse(int kind, const juce::MouseEvent& event, std::vector<QRVSketch::ValueChange>& changes,
                                      std::vector<GestureMark>& marks)
{
    bool result = false;
    const int h = findHit(kind, event);
    if (h >= 0)
    {
        bool answer = true;
        if (hovering && hoveredIndex == h)
        {
            answer = deliver(h, kind, event, changes);
        }
        else
        {
            // Moving onto another child: the one left hears its exit first.
            const bool fromAnother = hovering;
            if (fromAnother)
                deliver(hoveredIndex, QRVSketch::mouseExit, event, changes);
            // An exit event that lands on a different child concerns only the one being left,
            // which has just had it; the child found here gets neither enter nor exit.
            if (!(fromAnother && kind == QRVSketch::mouseExit))
                deliver(h, QRVSketch::mouseEnter, event, changes);
            // An enter event was already delivered by the line above and must not arrive twice.
            if (kind != QRVSketch::mouseEnter && !(fromAnother && kind == QRVSketch::mouseExit))
                answer = deliver(h, kind, event, changes);
        }
        if (kind == QRVSketch::mouseExit)
        {
            hovering = false;
            result = true;
        }
        else
        {
            hoveredIndex = h;
            hovering = true;
            // Only a press reports the child's own answer; the other kinds count as handled
            // because a child was hit.
            result = kind == QRVSketch::mouseDown ? answer : true;
        }
    }
    else
    {
        // Nothing was hit: the hovered child hears an exit whatever the kind of event, and the
        // result stays false.
        if (hovering)
            deliver(hoveredIndex, QRVSketch::mouseExit, event, changes);
        hovering = false;
    }

    for (const auto& change : changes)
    {
        // Only the first change of a parameter opens a gesture; further changes during the same
        // drag belong to it.
        if (std::find(openGestures.begin(), openGestures.end(), change.parameter) != openGestures.end())
            continue;
        marks.push_back({change.parameter, true});
        openGestures.push_back(change.parameter);
    }
    // Comes after the loop above, so a parameter that first changes on the release itself still
    // gets a begin mark and then its end mark.
    if (kind == QRVSketch::mouseUp)
    {
        for (const int p : openGestures)
            marks.push_back({p, false});
        openGestures.clear();
    }
    return result;
}

bool KDJSketchAbstract::keyDownForOwner(const HeldKey& held)
{
    const int n = focusedChild.load();
    // Without a focused child the key is left unhandled.
    if (n < 0 || n >= static_cast<int>(children.size()) || children[static_cast<std::size_t>(n)] == nullptr)
        return false;
    auto& child = *children[static_cast<std::size_t>(n)];
    const auto& key = held.key;
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::tabKey)
        return moveFocus(child, !key.getModifiers().isShiftDown());
    if (code == juce::KeyPress::escapeKey)
    {
        auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(held.originatingComponent);
        // The key may come from the editor itself or from a component inside it, so the parents
        // are searched as well.
        if (editor == nullptr && held.originatingComponent != nullptr)
            editor = held.originatingComponent->findParentComponentOfClass<juce::AudioProcessorEditor>();
        if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
            editor->grabKeyboardFocus();
        else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
        return true;
    }
    if (key.getTextCharacter() == '`')
    {
        // When the child offers no control to move from, the focus moves backwards from the
        // component that received the key; the key counts as handled in either case.
        if (!moveFocus(child, false) && held.originatingComponent != nullptr)
            held.originatingComponent->moveKeyboardFocusToSibling(false);
        return true;
    }
    return stepWithArrowKeys(child, held);
}

bool KDJSketchAbstract::moveFocus(QRVSketch& child, bool forward)
{
    const auto parameter = child.getFocusParameter();
    if (!parameter.valid || !controlLookup)
        return false;
    auto* control = controlLookup(static_cast<unsigned>(parameter.index));
    if (control == nullptr)
        return false;
    const auto traverser = control->createKeyboardFocusTraverser();
    if (traverser == nullptr)
        return false;
    // Needed for both directions. In the order A, B, C with B as the control, forward goes to C,
    // while backward goes from C to B; if nothing follows the control, neither direction moves.
    auto* next = traverser->getNextComponent(control);
    // Backward from the one after the control gives the control itself when the order is consistent.
    auto* target = forward ? next : (next != nullptr ? traverser->getPreviousComponent(next) : nullptr);
    if (target == nullptr)
        return false;
    target->grabKeyboardFocus();
    return true;
}

bool KDJSketchAbstract::stepWithArrowKeys(QRVSketch& child, const HeldKey& held)
{
    const int code = held.key.getKeyCode();
    if (!isArrowKey(code))
        return false;
    std::vector<int> parameters;
    child.collectArrowKeyParameters(held.key, parameters);
    // Creates the entry if there is none, which is why an entry that stays empty is erased after
    // the loop.
    auto& entry = heldArrowKeys[code];
    bool result = false;
    for (const int p : parameters)
    {
        auto* control = controlLookup ? controlLookup(static_cast<unsigned>(p)) : nullptr;
        if (control == nullptr)
            continue;
        // We hold the key, not the control: its gesture lasts while we do.
        control->setKeyHolder(this);
        control->stepWithArrowKey(held);
        // A key that repeats while held steps the control again but is listed once, so the key-up
        // reaches each control a single time.
        if (std::find(entry.begin(), entry.end(), p) == entry.end())
            entry.push_back(p);
        result = true;
    }
    if (entry.empty())
        heldArrowKeys.erase(code);
    return result;
}

bool KDJSketchAbstract::keyUpForOwner(const HeldKey& held)
{
    const auto entry = heldArrowKeys.find(held.key.getKeyCode());
    if (entry == heldArrowKeys.end())
        return false;
    // Taken out of the map before any control is called, so a call that comes back here for the
    // same key finds nothing left to release.
    const auto parameters = std::move(entry->second);
    heldArrowKeys.erase(entry);
    for (const int p : parameters)
    {
        // Looked up again by parameter, since the control that was stepped may have gone while the
        // key was down.
        if (auto* control = controlLookup ? controlLookup(static_cast<unsigned>(p)) : nullptr)
        {
            control->keyUpForOwner(held);
            control->setKeyHolder(nullptr);
        }
    }
    return true;
}
