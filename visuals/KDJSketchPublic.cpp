/*
 * Hosts one replaceable visual inside a component and connects it to the plug-in's parameters, key
 * and mouse input and frame loop. createSketch builds the visual and initializeSketch brings it up
 * to the current settings. Setters publish into atomics and buffers and raise flags, which
 * wantsFrame reads to ask for a frame. Each frame runs prepareFrame, which takes what was
 * published, and then renderFrame, which draws; stepWithoutFrame can take the frame's step
 * beforehand. Mouse events and file drops come back from the visual as lists of value changes,
 * which are passed to the parameters. A recursive mutex guards the visual between threads.
 */
#include "KDJSketchPublic.h"

#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDJControl.h"
#include "KDJSketchControl.h"
#include "KDProductTables.h"
#include "QRV0417KDJSketch.h"
#include "ValueCurves.h"
#include "ValueSteps.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// createSketch uses this to keep the existing visual when the host reports the same configuration
// again; a field left out here would let a change of it go by without a rebuild.
bool sameParams(const KDSketchAudioParams& a, const KDSketchAudioParams& b)
{
    // Doubles compare equal only when ordered: a NaN always counts as a change.
    return a.dspBlockSize == b.dspBlockSize && a.maxBlockSize == b.maxBlockSize && a.dspSampleRate == b.dspSampleRate
           && a.sampleRate == b.sampleRate && a.numInputChannels == b.numInputChannels
           && a.numOutputChannels == b.numOutputChannels && a.latencySamples == b.latencySamples
           && a.inputLayoutKind == b.inputLayoutKind && a.outputLayoutKind == b.outputLayoutKind;
}

// The sample rate is tested with a greater-than, so a NaN or negative rate is refused as well as
// zero. For a refused configuration createSketch drops the old visual and builds none.
bool usable(const KDSketchAudioParams& p)
{
    return p.dspBlockSize != 0 && p.dspSampleRate > 0.0 && p.numInputChannels != 0 && p.numOutputChannels != 0;
}

// The default for visualFactory. A factory may return null, and createSketch then ends without a
// visual and without marking the build as failed.
std::unique_ptr<KDJSketchAbstract> makeProductVisual(const QRVSketch::VisualParams& visual,
                                                     const KDSketchAudioParams& audio, MeterMessaging* registry)
{
    return std::make_unique<QRV0417KDJSketch>(visual, audio, registry);
}

// Fine (0), standard (1) or coarse (2) for a dragged value, from the modifiers and the preference (1 coarse):
// Ctrl alone fine, Shift alone the granularity the preference does not choose, else the preference's.
bool sameBits(float a, float b)
{
    // Comparing bytes differs from == in two cases: a NaN equals the same NaN, and 0.0 differs
    // from -0.0.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// With preference 1, a plain drag gives 2, Shift gives 1 and Ctrl gives 0; with any other
// preference a plain drag gives 1 and Shift gives 2. Ctrl and Shift together match neither test
// and count as a plain drag.
int granularityLevel(const QRVSketch::ValueChange& change, int preference)
{
    // A change that asks for no quantising gets the finest level whatever the modifiers are.
    if (!change.quantise)
        return 0;
    // During a drag the flags also hold the pressed button. Without stripping it, the equality
    // tests below would fail for Ctrl plus the left button.
    const auto modifiers = juce::ModifierKeys(change.modifiers).withoutMouseButtons();
    if (modifiers == juce::ModifierKeys(juce::ModifierKeys::ctrlModifier))
        return 0;
    if (modifiers == juce::ModifierKeys(juce::ModifierKeys::shiftModifier))
        return preference == 1 ? 1 : 2;
    return preference == 1 ? 2 : 1;
}
} // namespace

// Offers a key pressed in an attached control to the children that hold this control, in child
// order, until one uses it. Returning false lets the key travel on as if nobody had listened.
bool KDJSketchPublic::SketchControlKeyForwarder::keyPressed(const juce::KeyPress& key, juce::Component* originator)
{
    const std::lock_guard<std::recursive_mutex> lock(host.mutex);
    if (host.sketch == nullptr)
        return false;
    for (const auto& child : host.sketch->children)
    {
        // The control is matched by address as a Component, since the originator arrives as a
        // plain Component pointer.
        const bool attached = std::any_of(child->controls.begin(), child->controls.end(),
                                          [originator](const auto& c) { return static_cast<juce::Component*>(c.get()) == originator; });
        if (attached && child->keyPressed(key, originator))
            return true;
    }
    return false;
}

// Same search as keyPressed, for keys going down or up; the first child that returns true ends it.
bool KDJSketchPublic::SketchControlKeyForwarder::keyStateChanged(bool isKeyDown, juce::Component* originator)
{
    const std::lock_guard<std::recursive_mutex> lock(host.mutex);
    if (host.sketch == nullptr)
        return false;
    for (const auto& child : host.sketch->children)
    {
        const bool attached = std::any_of(child->controls.begin(), child->controls.end(),
                                          [originator](const auto& c) { return static_cast<juce::Component*>(c.get()) == originator; });
        if (attached && child->keyStateChanged(isKeyDown, originator))
            return true;
    }
    return false;
}

KDJSketchPublic::KDJSketchPublic(KDJAudioProcessor& processor, bool gpu)
    : gpuAcceleration(gpu), visualFactory(makeProductVisual)
{
    const auto& list = processor.getParameters();
    // A slot is null where the processor has fewer parameters or one of another type, so whoever
    // reads this table must test for null.
    for (int i = 0; i < numParameters; ++i)
        parameters[static_cast<std::size_t>(i)] = i < list.size() ? dynamic_cast<KDJAudioParameter*>(list[i]) : nullptr;
    // Reserved once so that ordinary mouse events need not allocate; the marks get twice the room
    // because a parameter can have both a begin and an end.
    pendingValueChanges.reserve(numParameters);
    pendingGestureMarks.reserve(2 * numParameters);
    setWantsKeyboardFocus(true);
    setOpaque(false);
    Data ring;
    ring.extension = 2.5f;
    // lastRing must match what the component was given, because showRing drops a ring equal to it.
    lastRing = ring;
    setFocusRingData(ring);
}

KDJSketchPublic::~KDJSketchPublic()
{
    // Goes first, so that no ring update still queued runs on a half-destroyed object.
    cancelPendingUpdate();
    // The controls are shared and may outlive this object, while keyForwarder is its member; a
    // listener left behind would dangle.
    for (const auto& control : sketchControls)
        if (control != nullptr)
            control->removeKeyListener(&keyForwarder);
    // Without GL no context closes to clear them: the functions would keep the children alive while the DSP
    // pushes on.
    if (registry != nullptr)
        registry->clearRegistrations();
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    sketch.reset();
    sketchBuilt.store(false);
}

// The control reaches the children through attachControls when createSketch builds a visual, so
// one added later is attached at the next build. Its keys are forwarded from now on.
void KDJSketchPublic::addSketchControl(std::shared_ptr<juce::KDJControl> control)
{
    if (control == nullptr)
        return;
    control->addKeyListener(&keyForwarder);
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    sketchControls.push_back(std::move(control));
}

// Unlike the sketch controls, these are looked up by index each time the visual asks, so one added
// or replaced after the build is found at once.
void KDJSketchPublic::addControl(unsigned parameterIndex, std::shared_ptr<juce::KDJControl> control)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    controlsByIndex[parameterIndex] = std::move(control);
}

// Returns whether the index exists, not whether the value changed.
bool KDJSketchPublic::storeParameterValue(unsigned parameterIndex, float current, float before)
{
    if (parameterIndex >= static_cast<unsigned>(numParameters))
        return false;
    // The pair is exchanged as one word, so a reader cannot see a new value beside an old
    // predecessor. It is stored before the flag is raised: in the other order a pull could clear
    // the flag and miss the value.
    const auto old = parameterValues[parameterIndex].exchange({current, before});
    // Bit for bit, so that a NaN stored again is no change and a changed sign of zero is one.
    if (!sameBits(old.latest, current) || !sameBits(old.earlier, before))
    {
        parameterValuesChanged.exchange(true);
        inputArrived.store(true);
    }
    return true;
}

// Reads both halves in one load, so they belong together; an index out of range gives two zeros.
std::pair<float, float> KDJSketchPublic::getParameterValue(unsigned parameterIndex) const
{
    if (parameterIndex >= static_cast<unsigned>(numParameters))
        return {0.0f, 0.0f};
    const auto pair = parameterValues[parameterIndex].load();
    return {pair.latest, pair.earlier};
}

// Keeps the full map here and publishes all of it on each change. A first entry of false is
// published too, because a section without an entry keeps its state, while one whose entries are
// all false is undimmed.
void KDJSketchPublic::setParameterDependency(unsigned section, unsigned parameter, bool dims)
{
    auto& entries = sectionDependencies[static_cast<int>(section)];
    const auto existing = entries.find(static_cast<int>(parameter));
    if (existing != entries.end() && existing->second == dims)
        return;
    entries[static_cast<int>(parameter)] = dims;
    dependencyBuffer.publish(sectionDependencies);
    dependenciesChanged.exchange(true);
    inputArrived.store(true);
}

void KDJSketchPublic::setPaneOffset(float offset)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    if (sketch != nullptr)
        sketch->paneOffset.exchange(offset);
    inputArrived.store(true);
}

void KDJSketchPublic::setHostPosition(double ppqPosition, double tempo)
{
    // Unordered (NaN) counts as different.
    if (ppqPosition == hostPosition.first && tempo == hostPosition.second)
        return;
    // The visual shows the tempo, not the position: a transport rolling at one tempo changes nothing drawn and
    // asks for no frame (the next frame still takes the newest pair).
    const bool tempoChanged = !(tempo == hostPosition.second);
    // At a steady tempo of 120, a move from position 1.0 to 1.5 publishes the new pair but leaves
    // inputArrived alone.
    hostPosition = {ppqPosition, tempo};
    positionBuffer.publish(hostPosition);
    if (tempoChanged)
        inputArrived.store(true);
}

// Keeps the present visual if registry and configuration are unchanged, otherwise tears it down
// and builds another. An expired registry reference counts as no registry, and the visual is then
// built without one.
void KDJSketchPublic::createSketch(std::weak_ptr<MeterMessaging> registryReference, const KDSketchAudioParams& params)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    auto fresh = registryReference.lock();
    if (onCreateSketch)
        onCreateSketch(params, fresh != nullptr);
    // Whichever way this ends, the flag tells the timer whether a visual now exists.
    struct PublishBuilt
    {
        // Declared after the lock, so it is destroyed before it: the flag is written while the
        // mutex is still held, on early returns and after exceptions alike.
        KDJSketchPublic& host;
        ~PublishBuilt() { host.sketchBuilt.store(host.sketch != nullptr); }
    } publishBuilt {*this};
    if (fresh == registry && sameParams(params, audioParams))
        return;
    // Registered functions keep children of the old visual alive, so they go before that visual
    // does.
    if (registry != nullptr)
        registry->clearRegistrations();
    if (fresh != nullptr)
        fresh->clearRegistrations();
    registry = std::move(fresh);

    // Stored before the build, so a configuration that fails is not tried again on each call, only
    // after it changes or releaseGPU has cleared it.
    audioParams = params;
    buildFailed = false;
    if (!usable(params))
    {
        if (sketch != nullptr)
            sketch->releaseGPU();
        sketch.reset();
        return;
    }
    try
    {
        // GL objects have to be released while the old visual still exists; resetting before the
        // factory runs also means that two visuals never exist together and that a throwing
        // factory leaves none.
        if (sketch != nullptr)
            sketch->releaseGPU();
        sketch.reset();
        sketch = visualFactory({static_cast<int>(kEditorWidth), static_cast<int>(kEditorHeight), gpuAcceleration},
                               params, registry.get());
        if (sketch == nullptr)
            return; // a factory may make no visual for a configuration
        if (registry != nullptr)
            registry->resumeProducer();
        sketch->attachControls(sketchControls);
        // The new visual has no GL objects or targets yet: firstFrame forces a rebuild in
        // prepareFrame, and clearing stepTaken makes that frame take its own step.
        firstFrame = true;
        stepTaken.store(false);
        initializeSketch();
    }
    catch (const std::exception& e)
    {
        // The exception may come from attachControls or initializeSketch, when a visual already
        // exists but is only partly set up; it is discarded with its registrations.
        sketch.reset();
        if (registry != nullptr)
            registry->clearRegistrations();
        buildFailed = true;
        juce::Logger::writeToLog(juce::String("The visual could not be built: ") + e.what());
    }
    catch (...)
    {
        sketch.reset();
        if (registry != nullptr)
            registry->clearRegistrations();
        buildFailed = true;
        juce::Logger::writeToLog("The visual could not be built");
    }
}

// Like the other apply functions, uses sketch without a test; initializeSketch and prepareFrame
// return earlier when there is none.
void KDJSketchPublic::applyAdvancedPane(bool open)
{
    sketch->advancedPaneOpen.exchange(open);
    sketch->advancedPaneChanged();
}

void KDJSketchPublic::applyLanguage(int value)
{
    for (const auto& child : sketch->children)
    {
        child->language = value;
        child->forceRedraw = true;
    }
}

void KDJSketchPublic::applyTheme(int value)
{
    for (const auto& child : sketch->children)
    {
        // The sidebar strip keeps its light style on the dark window.
        child->dark = value == 1 && !child->inSidebarStrip;
        // Called after dark is set, so the child can already read its new style; the visual's own
        // themeChanged waits until all children have theirs.
        child->themeChanged();
        child->forceRedraw = true;
    }
    sketch->themeChanged();
}

// A new visual starts with index -1, so applying -1 to it returns here without calling the
// children.
void KDJSketchPublic::applyFocusIndex(int value)
{
    if (value == sketch->focusIndex)
        return;
    sketch->focusIndex = value;
    for (const auto& child : sketch->children)
        child->setFocusIndex(value);
}

// Switching on puts the meters to rest first, so they do not resume from old readings; switching
// off leaves them as they are.
void KDJSketchPublic::applyMetering(bool on)
{
    if (on)
        sketch->resetMeters();
    for (const auto& child : sketch->children)
    {
        child->metering = on;
        child->meteringChanged();
        child->forceRedraw = true;
    }
}

void KDJSketchPublic::applyKeyboardFocusMode(int value)
{
    sketch->doubleClickFocus.exchange(value == 1);
    for (const auto& child : sketch->children)
        child->doubleClickFocus = value == 1;
}

// A frame passes true and skips a map it has already applied. A new visual passes false, because
// it needs the last map even if its predecessor took it. The value is null until something is
// published.
void KDJSketchPublic::applyDependencies(bool onlyNew)
{
    const auto taken = dependencyBuffer.takeNewest();
    if (taken.value != nullptr && (taken.isNew || !onlyNew))
        sketch->setSectionDependencies(*taken.value);
}

// Gives a visual each current setting, whether or not it changed lately, since a new one knows
// none of them.
void KDJSketchPublic::initializeSketch()
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    if (sketch == nullptr)
        return;
    // The lookup captures this host, which owns the visual, and reads the map at each call.
    sketch->controlLookup = [this](unsigned index) -> juce::KDJControl* {
        const auto found = controlsByIndex.find(index);
        return found != controlsByIndex.end() ? found->second.get() : nullptr;
    };
    applyAdvancedPane(advancedPaneOpen.value.load());
    applyFocusIndex(focusIndex.value.load());
    applyMetering(metering.value.load());
    applyKeyboardFocusMode(keyboardFocusMode.value.load());
    // Until the host has reported a position, the visual starts at position 0 and tempo 120.
    const auto position = positionBuffer.takeNewest();
    const auto transport = position.value != nullptr ? *position.value : std::pair {0.0, 120.0};
    sketch->setHostPosition(transport.first, transport.second);
    applyTheme(theme.value.load());
    applyLanguage(language.value.load());
    applyDependencies(false);
}

// Applies the settings that changed, then pulls values and sets up the visual, so that the
// children tick with the new settings.
void KDJSketchPublic::prepareFrame(const QRVRenderContext& context)
{
    ++preparedFrames;
    // Cleared before anything is read: input that arrives during this frame raises it again and
    // gets another frame.
    inputArrived.store(false);
    if (sketch == nullptr)
        return;
    softwareFrames.store(context.openGL == nullptr);
    try
    {
        bool open = false;
        if (advancedPaneOpen.take(open))
            applyAdvancedPane(open);
        int value = 0;
        if (language.take(value))
            applyLanguage(value);
        if (theme.take(value))
            applyTheme(value);
        if (focusIndex.take(value))
            applyFocusIndex(value);
        bool on = false;
        if (metering.take(on))
            applyMetering(on);
        if (keyboardFocusMode.take(value))
            applyKeyboardFocusMode(value);
        if (const auto position = positionBuffer.takeNewest(); position.isNew)
            sketch->setHostPosition(position.value->first, position.value->second);
        // The flag is lowered before the buffer is read, so a map published in between is picked
        // up now or announced again.
        if (dependenciesChanged.exchange(false))
            applyDependencies(true);
        // A step taken without a frame stands for this frame's: the values it has not seen wait for the
        // next pull, which is followed by a step.
        const bool step = !stepTaken.exchange(false);
        // The pull is skipped together with the step, as it moves the smoothed values;
        // parameterValuesChanged then stays raised and still asks for a frame.
        if (step)
            sketch->pullParameterValues(parameterValuesChanged.exchange(false), parameterValues);
        const bool rebuild = firstFrame || surfaceReset.exchange(false);
        sketch->setupGPU(context, rebuild, step);
        // Reached only if setupGPU did not throw, so a failed first frame is followed by another
        // rebuild.
        firstFrame = false;
    }
    catch (...)
    {
        // A frame without the visual; the next one tries again.
    }
}

void KDJSketchPublic::renderFrame(const QRVRenderContext& context)
{
    ++renderedFrames;
    if (sketch == nullptr)
        return;
    try
    {
        // No target and the full z range: children of kind 4, which need a target, are left out
        // here, and no others are excluded by depth.
        sketch->render(context, std::nullopt, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        // Children still due keep wantsFrame true, so an animation goes on without new input.
        visualMoving.store(sketch->getCompositor().dueChildren > 0);
        sketch->smoother.advance();
        sketch->refreshAll = false;

        if (hasKeyboardFocus.load())
        {
            // Starts from the last ring but hidden: without a valid focused child the ring
            // disappears and keeps its geometry.
            Data ring = lastRing;
            ring.visible = false;
            const int n = sketch->focusedChild.load();
            if (n >= 0 && n < static_cast<int>(sketch->children.size()))
            {
                auto& child = *sketch->children[static_cast<std::size_t>(n)];
                const auto record = child.getFocusRingData();
                const auto& r = child.section->bounds;
                // The colour is packed as alpha, red, green, blue from the top byte down:
                // 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255, about 0.5.
                ring.colour = {static_cast<float>((record.colour >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((record.colour >> 8) & 0xFF) / 255.0f,
                               static_cast<float>(record.colour & 0xFF) / 255.0f,
                               static_cast<float>(record.colour >> 24) / 255.0f};
                // The child reports its ring relative to its section, so the section's origin is
                // added, and the pane's slide as well, or the ring would stay behind while the
                // pane moves.
                ring.x = record.x + r.x + sketch->sectionOffset(child);
                // Shapes other than 0 and 2 sit one unit higher: with a record at 10 in a section
                // at 40, shape 1 gives 49 and shape 0 gives 50.
                ring.y = record.y + r.y - (ring.shape != 0 && ring.shape != 2 ? 1.0f : 0.0f);
                ring.width = record.width;
                ring.height = record.height;
                ring.cornerRadius = record.extra;
                ring.visible = true;
            }
            showRing(ring);
        }

        // Without GL the frame runs on the message thread, the only one that may ask for a repaint.
        if (context.openGL == nullptr && juce::MessageManager::existsAndIsCurrentThread())
        {
            // Frame pixels to this component's units.
            const float pixelsPerUnit = context.renderingScale * context.sizeScale;
            // With a component 1.5 times kEditorWidth wide and 3 pixels per unit this is 0.5: an
            // area from x 11 to 21 becomes 5.5 to 10.5 and is repainted from 5 to 11, rounded
            // outwards so that no edge is missed.
            const float unitsPerPixel = static_cast<float>(getWidth()) / kEditorWidth / pixelsPerUnit;
            for (const auto& area : sketch->redrawnArea())
                repaint(area.toFloat().transformedBy(juce::AffineTransform::scale(unitsPerPixel)).getSmallestIntegerContainer());
        }
    }
    catch (...)
    {
        // A frame without the visual; the next one tries again.
    }
}

// Brings a ring to the component, directly on the message thread and through an async update from
// the render thread, which must not touch the component.
void KDJSketchPublic::showRing(const Data& ring)
{
    if (ring == lastRing)
        return;
    lastRing = ring;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        setFocusRingData(ring);
        return;
    }
    // Stored before the update is triggered, so the callback finds it. A newer ring replaces one
    // still waiting, and only the last is shown.
    pendingRing.store(std::make_shared<const Data>(ring));
    triggerAsyncUpdate();
}

void KDJSketchPublic::handleAsyncUpdate()
{
    // Focus may have gone since the render thread stored the ring; a visible one is then dropped,
    // while a hidden one may always be applied.
    if (const auto ring = pendingRing.exchange(nullptr))
        if (hasKeyboardFocus.load() || !ring->visible)
            setFocusRingData(*ring);
}

// Takes a step to find out whether a frame is worth drawing, and returns true when one is. It does
// not wait for the mutex: if another thread holds it, the answer is false and no step is taken.
bool KDJSketchPublic::stepWithoutFrame()
{
    std::unique_lock<std::recursive_mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock() || sketch == nullptr)
        return false;
    // A visual not drawn yet has no targets to step: its first frame builds them.
    if (stepTaken.load() || firstFrame)
        return true;
    // Values in motion are drawn frame by frame.
    if (sketch->smoother.active.load())
        return true;
    try
    {
        // Caught separately from the step below, so that a failing meter does not stop the values
        // from being pulled.
        if (registry != nullptr)
            registry->drain();
    }
    catch (...)
    {
        // As in a frame: a meter that fails to take its data costs that data.
    }
    try
    {
        sketch->pullParameterValues(parameterValuesChanged.exchange(false), parameterValues);
        const bool due = sketch->stepWithoutFrame();
        // When due, the next prepareFrame sees the flag and draws this step without taking a
        // second one; otherwise nothing waits to be drawn and the next frame steps for itself.
        stepTaken.store(due);
        return due;
    }
    catch (...)
    {
        // A frame with a step of its own finds out what failed.
        return true;
    }
}

// Keeps the visual object but frees its GL objects and drops the meter registrations; createSketch
// then builds a new visual.
void KDJSketchPublic::releaseGPU()
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    ++gpuReleases;
    if (sketch != nullptr)
        sketch->releaseGPU();
    if (registry != nullptr)
        registry->clearRegistrations();
    // The next createSketch rebuilds on the same registry, registering the meters again.
    audioParams = {};
}

// Only reads flags, without the mutex, so asking changes nothing. Most are lowered by the next
// prepareFrame, while visualMoving follows the last renderFrame.
bool KDJSketchPublic::wantsFrame() const
{
    if (!hasSketch())
        return false;
    return visualMoving.load() || inputArrived.load() || parameterValuesChanged.load() || dependenciesChanged.load()
        || surfaceReset.load() || advancedPaneOpen.changed.load() || language.changed.load() || theme.changed.load()
        || metering.changed.load() || keyboardFocusMode.changed.load() || focusIndex.changed.load();
}

void KDJSketchPublic::requestFullRedraw()
{
    inputArrived.store(true);
    if (sketch != nullptr)
        sketch->requestFullRedraw();
}

void KDJSketchPublic::resetVisuals()
{
    inputArrived.store(true);
    if (sketch == nullptr)
        return;
    sketch->resetMeters();
    initializeSketch();
}

void KDJSketchPublic::paint(juce::Graphics& g)
{
    // With GL the frame is already on screen, so painting is needed only after a frame prepared
    // without it.
    if (!softwareFrames.load())
        return;
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    if (sketch == nullptr)
        return;
    // The scale is 0 until the visual has been set up; written this way, the test also turns away
    // a NaN before the division below.
    const float pixelsPerUnit = sketch->scale;
    if (!(pixelsPerUnit > 0.0f))
        return;
    const juce::Graphics::ScopedSaveState saved(g);
    // Makes g's units the frame's pixels, as paintSoftware requires: at kEditorWidth wide and
    // scale 2 the factor is 0.5.
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(getWidth()) / kEditorWidth / pixelsPerUnit));
    sketch->paintSoftware(g);
}

// Lets the visual handle the event, follows its wish for a cursor, then either forwards the event
// to the parent or moves the focus and applies the resulting changes.
void KDJSketchPublic::handleMouse(int kind, const juce::MouseEvent& event,
                                  void (juce::Component::*forward)(const juce::MouseEvent&))
{
    inputArrived.store(true);
    std::unique_lock<std::recursive_mutex> lock(mutex);
    bool handled = false;
    QRVChecked<juce::MouseCursor> wish;
    if (sketch != nullptr)
    {
        handled = sketch->dispatchMouse(kind, event, pendingValueChanges, pendingGestureMarks);
        if (sketch->hovering && sketch->hoveredIndex < static_cast<int>(sketch->children.size()))
            wish = sketch->children[static_cast<std::size_t>(sketch->hoveredIndex)]->getMouseCursor();
    }
    if (wish.isValid())
    {
        // Saved only when the override starts; moving straight from one child to another would
        // otherwise save the first child's cursor as the component's own.
        if (!cursorOverridden)
        {
            savedCursor = getMouseCursor();
            cursorOverridden = true;
        }
        setMouseCursor(wish.get());
    }
    else if (cursorOverridden)
    {
        setMouseCursor(savedCursor);
        cursorOverridden = false;
    }

    if (!handled)
    {
        // Released first, so the parent's handler does not run under the visual's lock.
        lock.unlock();
        if (auto* parent = getParentComponent())
            (parent->*forward)(event.getEventRelativeTo(parent));
        return;
    }

    if (kind == QRVSketch::mouseDown && event.eventComponent == this)
    {
        // sketch cannot be null here, because handled is set only by an existing visual.
        if (!sketch->hasFocusedControl())
        {
            // A click on something that takes no focus hands the keyboard to the editor or, if the
            // editor cannot take it, away from whichever component has it.
            auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
            if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
                editor->grabKeyboardFocus();
            else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();
        }
        else if (!hasKeyboardFocus.load())
        {
            grabKeyboardFocus();
        }
    }
    // The mutex is still held; being recursive, it admits a parameter listener that calls back in
    // on this thread.
    applyChanges();
}

void KDJSketchPublic::applyChanges()
{
    // While MIDI learn is active a mouse action must not move parameters, so values and gestures
    // are both discarded.
    if (midiLearnActive)
    {
        pendingValueChanges.clear();
        pendingGestureMarks.clear();
        return;
    }
    auto parameterAt = [this](int index) -> KDJAudioParameter* {
        return index >= 0 && index < numParameters ? parameters[static_cast<std::size_t>(index)] : nullptr;
    };
    // All begins are sent before the values and all ends after them, whatever their order in the
    // list, so each value lies inside its gesture.
    for (const auto& mark : pendingGestureMarks)
        if (mark.begin)
            if (auto* p = parameterAt(mark.parameter))
                p->beginGesture(juce::KDJControl::mouseSource);
    const int preference = granularity.value.load();
    for (const auto& change : pendingValueChanges)
    {
        auto* p = parameterAt(change.parameter);
        if (p == nullptr)
            continue;
        const auto index = static_cast<unsigned>(change.parameter);
        p->setValueNotifyingHost(quantiseNormalised(index, granularityLevel(change, preference), change.normalised));
    }
    pendingValueChanges.clear();
    for (const auto& mark : pendingGestureMarks)
        if (!mark.begin)
            if (auto* p = parameterAt(mark.parameter))
                p->endGesture(juce::KDJControl::mouseSource);
    pendingGestureMarks.clear();
}

void KDJSketchPublic::mouseEnter(const juce::MouseEvent& e)
{
    handleMouse(QRVSketch::mouseEnter, e, &juce::Component::mouseEnter);
}

void KDJSketchPublic::mouseExit(const juce::MouseEvent& e)
{
    handleMouse(QRVSketch::mouseExit, e, &juce::Component::mouseExit);
}

void KDJSketchPublic::mouseDown(const juce::MouseEvent& e)
{
    handleMouse(QRVSketch::mouseDown, e, &juce::Component::mouseDown);
}

void KDJSketchPublic::mouseUp(const juce::MouseEvent& e)
{
    handleMouse(QRVSketch::mouseUp, e, &juce::Component::mouseUp);
}

void KDJSketchPublic::mouseMove(const juce::MouseEvent& e)
{
    handleMouse(QRVSketch::mouseMove, e, &juce::Component::mouseMove);
}

void KDJSketchPublic::mouseDrag(const juce::MouseEvent& e)
{
    handleMouse(QRVSketch::mouseDrag, e, &juce::Component::mouseDrag);
}

bool KDJSketchPublic::keyPressed(const juce::KeyPress& key)
{
    inputArrived.store(true);
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // False lets JUCE offer the key to the parent components.
    return sketch != nullptr && sketch->keyPressed(key, this);
}

bool KDJSketchPublic::keyStateChanged(bool isKeyDown)
{
    inputArrived.store(true);
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    return sketch != nullptr && sketch->keyStateChanged(isKeyDown, this);
}

void KDJSketchPublic::focusGained(FocusChangeType)
{
    inputArrived.store(true);
    // Only sets the flag; the next renderFrame works out the ring and shows it.
    hasKeyboardFocus.store(true);
}

void KDJSketchPublic::focusLost(FocusChangeType)
{
    inputArrived.store(true);
    // Lowered before the ring is hidden, so a ring still queued cannot reappear through
    // handleAsyncUpdate.
    hasKeyboardFocus.store(false);
    Data hidden = getFocusRingData() != nullptr ? *getFocusRingData() : Data {};
    hidden.visible = false;
    setFocusRingData(hidden);
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    if (sketch != nullptr)
    {
        // Later key-up events go to another component, so held keys are released here or they
        // would stay held.
        sketch->releaseAllKeys();
        sketch->focusedChild.store(-1);
    }
}

bool KDJSketchPublic::isInterestedInFiles(const juce::StringArray& files)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    return sketch != nullptr && sketch->isInterestedInFiles(files);
}

void KDJSketchPublic::filesDropped(const juce::StringArray& files, int x, int y)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    if (sketch == nullptr)
        return;
    sketch->filesDropped(files, x, y, pendingValueChanges);
    // During MIDI learn the visual still receives the files, but its parameter changes are thrown
    // away.
    if (!midiLearnActive)
    {
        for (const auto& change : pendingValueChanges)
        {
            if (change.parameter < 0 || change.parameter >= numParameters)
                continue;
            auto* p = parameters[static_cast<std::size_t>(change.parameter)];
            if (p == nullptr)
                continue;
            const auto index = static_cast<unsigned>(change.parameter);
            // Opens and closes around this one value at the end of each pass, and names the link
            // rather than the mouse as its source.
            const KDJAudioParameter::ScopedGesture gesture(p, juce::KDJControl::linkSource);
            // Snapping works on real units, so the value goes from normalised to real, is snapped
            // at level 0, and is normalised again for the host.
            float real = snapPlainValue(index, 0, normalisedToValue(index, change.normalised));
            if (real == 0.0f)
                real = 0.0f; // no negative zero
            p->setValueNotifyingHost(valueToNormalised(index, real));
        }
    }
    pendingValueChanges.clear();
}
