#include "KDJSketchPublic.h"

#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "MeterMessaging.h"

#include <bit>

using namespace juce;

namespace
{
std::uint64_t packPair(float a, float b)
{
    return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(a))
         | (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(b)) << 32);
}

enum MouseKind
{
    enterKind = 0,
    exitKind = 1,
    downKind = 2,
    upKind = 3,
    moveKind = 4,
    dragKind = 5
};
} // namespace

bool KDJSketchPublic::SketchControlKeyForwarder::keyPressed(const KeyPress&, Component*)
{
    const std::lock_guard<std::recursive_mutex> lock(host.mutex);
    return false;
}

bool KDJSketchPublic::SketchControlKeyForwarder::keyStateChanged(bool, Component*)
{
    const std::lock_guard<std::recursive_mutex> lock(host.mutex);
    return false;
}

KDJSketchPublic::KDJSketchPublic(KDJAudioProcessor& processor, bool gpu) : gpuAcceleration(gpu)
{
    const auto& list = processor.getParameters();
    for (int i = 0; i < numParameters; ++i)
        parameters[static_cast<std::size_t>(i)] = i < list.size() ? dynamic_cast<KDJAudioParameter*>(list[i]) : nullptr;

    setWantsKeyboardFocus(true);
    Data ring;
    ring.extension = 2.5f;
    setFocusRingData(ring);
}

KDJSketchPublic::~KDJSketchPublic()
{
    for (const auto& control : sketchControls)
        if (control != nullptr)
            control->removeKeyListener(&keyForwarder);
}

void KDJSketchPublic::addSketchControl(std::shared_ptr<KDJControl> control)
{
    if (control == nullptr)
        return;
    control->addKeyListener(&keyForwarder);
    sketchControls.push_back(std::move(control));
}

void KDJSketchPublic::addControl(unsigned parameterIndex, std::shared_ptr<KDJControl> control)
{
    controlsByIndex[parameterIndex] = std::move(control);
}

bool KDJSketchPublic::storeParameterValue(unsigned parameterIndex, float normalised, float previous)
{
    if (parameterIndex >= static_cast<unsigned>(numParameters))
        return false;
    const auto word = packPair(normalised, previous);
    if (parameterValues[parameterIndex].exchange(word) != word)
        parameterValuesChanged.exchange(true);
    return true;
}

std::pair<float, float> KDJSketchPublic::getParameterValue(unsigned parameterIndex) const
{
    if (parameterIndex >= static_cast<unsigned>(numParameters))
        return {0.0f, 0.0f};
    const auto word = parameterValues[parameterIndex].load();
    return {std::bit_cast<float>(static_cast<std::uint32_t>(word)), std::bit_cast<float>(static_cast<std::uint32_t>(word >> 32))};
}

void KDJSketchPublic::setHostPosition(double ppqPosition, double tempo)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // An unordered pair (NaN) counts as a change, so a position that was never valid is still passed on.
    if (ppqPosition == hostPpq && tempo == hostTempo)
        return;
    hostPpq = ppqPosition;
    hostTempo = tempo;
    hostPositionChanged = true;
}

void KDJSketchPublic::setParameterDependency(unsigned section, unsigned parameter, bool dims)
{
    auto& sectionEntry = sectionDependencies[static_cast<int>(section)];
    const auto found = sectionEntry.find(static_cast<int>(parameter));
    if (found != sectionEntry.end() && found->second == dims)
        return;
    sectionEntry[static_cast<int>(parameter)] = dims;
    dependenciesChanged.exchange(true);
}

bool KDJSketchPublic::isInterestedInFiles(const StringArray&)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    return false;
}

void KDJSketchPublic::filesDropped(const StringArray&, int, int)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
}

void KDJSketchPublic::createSketch(std::weak_ptr<MeterMessaging> meterRegistry, const KDSketchAudioParams& params)
{
    // Nothing is built, so nothing registers with the registry: the producer stays as it is.
    registry = meterRegistry.lock();
    audioParams = params;
    if (visualFactory)
        sketchBuilt.store(visualFactory(params, registry.get()));
}

void KDJSketchPublic::initializeSketch()
{
}

void KDJSketchPublic::prepareFrame(const QRVRenderContext&)
{
    surfaceReset.exchange(false);
    preparedFrames.fetch_add(1);
}

void KDJSketchPublic::renderFrame(const QRVRenderContext&)
{
    renderedFrames.fetch_add(1);
}

void KDJSketchPublic::releaseGPU()
{
    gpuReleases.fetch_add(1);
}

void KDJSketchPublic::passToParent(int kind, const MouseEvent& event)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const auto relative = event.getEventRelativeTo(parent);
    switch (kind)
    {
        case enterKind: parent->mouseEnter(relative); break;
        case exitKind: parent->mouseExit(relative); break;
        case downKind: parent->mouseDown(relative); break;
        case upKind: parent->mouseUp(relative); break;
        case moveKind: parent->mouseMove(relative); break;
        case dragKind: parent->mouseDrag(relative); break;
        default: break;
    }
}

void KDJSketchPublic::mouseMove(const MouseEvent& event)
{
    passToParent(moveKind, event);
}

void KDJSketchPublic::mouseEnter(const MouseEvent& event)
{
    passToParent(enterKind, event);
}

void KDJSketchPublic::mouseExit(const MouseEvent& event)
{
    passToParent(exitKind, event);
}

void KDJSketchPublic::mouseDown(const MouseEvent& event)
{
    passToParent(downKind, event);
}

void KDJSketchPublic::mouseDrag(const MouseEvent& event)
{
    passToParent(dragKind, event);
}

void KDJSketchPublic::mouseUp(const MouseEvent& event)
{
    passToParent(upKind, event);
}

bool KDJSketchPublic::keyPressed(const KeyPress&)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    return false;
}

bool KDJSketchPublic::keyStateChanged(bool)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    return false;
}

void KDJSketchPublic::focusGained(FocusChangeType)
{
    hasKeyboardFocus.exchange(true);
}

void KDJSketchPublic::focusLost(FocusChangeType)
{
    hasKeyboardFocus.exchange(false);
    if (const auto& ring = getFocusRingData(); ring != nullptr && ring->visible)
    {
        auto hidden = *ring;
        hidden.visible = false;
        setFocusRingData(hidden);
    }
}
