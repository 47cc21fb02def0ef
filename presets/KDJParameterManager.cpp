/*
 * Turns parameter gestures and preset changes into undo actions, each a pair of before and after
 * snapshots, and swaps whole settings between two stored sides. A gesture's begin records the
 * starting values in the pending action, change notifications keep a linked pair in proportion,
 * and the end of the last open gesture fills in the final values and passes the action to the undo
 * manager. A named change instead captures every parameter, and its begin has to run before the
 * new values are set, its commit after. Restoring a snapshot notifies listeners without opening a
 * gesture, so it records no step of its own.
 */
#include "KDJParameterManager.h"

#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDJPresetController.h"
#include "KDParameterDefinition.h"
#include "ValueCurves.h"

#include <cmath>
#include <stdexcept>

namespace
{
// Has to stay at or below 64, because each index takes one bit of the gesture masks.
constexpr int numParameters = 34;

constexpr std::uint64_t bit(int index)
{
    // The shifted one is 64 bits wide because indexes reach 33: bit(33) is 8589934592, beyond a
    // 32-bit integer.
    return std::uint64_t { 1 } << index;
}

bool isProductParameter(int index)
{
    // Guards both the shift in bit() and the lookup in parameterDefinitions: -1 and 34 are
    // refused, 0 and 33 pass.
    return index >= 0 && index < numParameters;
}

juce::AudioProcessorParameter* parameterOf(juce::AudioProcessor* processor, int index)
{
    if (processor == nullptr)
        return nullptr;
    const auto& parameters = processor->getParameters();
    return index >= 0 && index < parameters.size() ? parameters[index] : nullptr;
}

void setNotifying(juce::AudioProcessorParameter* parameter, float value)
{
    // setValue alone tells no listener. The message after it does, and it comes back to this
    // manager through audioProcessorParameterChanged before the call returns.
    parameter->setValue(value);
    parameter->sendValueChangedMessageToListeners(hostNormalised(value));
}

// Replaces the entry with that index, else appends.
void writeEntry(juce::Array<std::pair<int, float>>& values, int index, float value)
{
    // Keeps each index unique, so a parameter moved by two overlapping gestures ends with its
    // latest value, and searches may stop at the first match.
    for (auto& entry : values)
    {
        if (entry.first == index)
        {
            entry.second = value;
            return;
        }
    }
    values.add({ index, value });
}

bool hasEntry(const juce::Array<std::pair<int, float>>& values, int index)
{
    for (const auto& entry : values)
        if (entry.first == index)
            return true;
    return false;
}

float snappedRealValue(unsigned int index, float normalised)
{
    return snapValue(index, normalisedToValue(index, normalised));
}

// The same parameters with the same values in use, in whatever order the gestures ended: a host hands back
// the normalised value it set, which may differ where the parameter's resolution does not.
bool sameValues(const juce::Array<std::pair<int, float>>& a, const juce::Array<std::pair<int, float>>& b)
{
    // With equal sizes and unique indexes, finding every entry of a in b is enough; no second pass
    // from b to a is needed.
    if (a.size() != b.size())
        return false;
    for (const auto& entry : a)
    {
        bool matched = false;
        for (const auto& other : b)
        {
            if (other.first == entry.first)
            {
                const auto k = static_cast<unsigned int>(entry.first);
                // Exact comparison works because both sides go through the same snapping.
                matched = snappedRealValue(k, other.second) == snappedRealValue(k, entry.second);
                break;
            }
        }
        if (! matched)
            return false;
    }
    return true;
}

// Takes the changed parameter's definition, the partner's current value and the changed value, and
// returns where the partner should be. With a ratio of 0.5, a lower partner at 80 and a change to
// 100 give min(80, 50) = 50; a partner at 30 stays at 30.
float partnerTarget(const KDParameterDefinition& definition, float current, float other)
{
    if (definition.lowerPartner != -1)
        return std::min(current, definition.rangeRatio * other);
    if (definition.upperPartner != -1)
        return std::max(current, definition.rangeRatio * other);
    return 0.0f;
}
} // namespace

StateSnapshot::StateSnapshot(juce::AudioProcessor* owner, std::weak_ptr<KDJPresetController> controller)
    : processor(owner), presetController(std::move(controller))
{
}

void StateSnapshot::capture(const juce::String& uuid)
{
    // Emptied first so that capturing again replaces the values instead of appending a second set.
    values.clearQuick();
    for (int i = 0; i < numParameters; ++i)
        if (auto* p = parameterOf(processor, i))
            values.add({ i, p->getValue() });
    presetUuid = uuid;
    const auto controller = presetController.lock();
    modified = controller == nullptr || controller->modified;
    // While a preset is being left, the controller's index already points to the new one;
    // listedSelection then answers with the preset being left, provided its uuid is the one given.
    listed = controller != nullptr ? controller->listedSelection(uuid) : QRVChecked<PresetFiles::ListedPreset> {};
}

void StateSnapshot::apply() const
{
    // Values go first: selectPreset leaves them alone and sets the stored flag last, overriding
    // what listeners did to it meanwhile.
    for (const auto& [index, value] : values)
        if (auto* p = parameterOf(processor, index))
            setNotifying(p, value);

    const auto controller = presetController.lock();
    if (controller == nullptr)
        return;

    // Gesture actions have neither a uuid nor a listed element, so undoing one keeps the selection
    // and restores just the flag below.
    if (presetUuid.isNotEmpty() || listed.valid)
    {
        // A uuid that matches no preset ends here with the selection untouched; a vanished preset
        // without a uuid still gets its flag restored.
        if (controller->selectPreset(listed, presetUuid, modified) || presetUuid.isNotEmpty())
            return;
    }
    if (controller->modified != modified)
    {
        controller->modified = modified;
        controller->modifiedChanged.emit(modified);
    }
}

ChangeAction::ChangeAction(juce::AudioProcessor* owner, const std::weak_ptr<KDJPresetController>& controller)
    : before(owner, controller), after(owner, controller), processor(owner)
{
}

bool ChangeAction::perform()
{
    // The values are absolute, not differences, so applying them to parameters that already hold
    // them alters nothing.
    after.apply();
    return true;
}

bool ChangeAction::undo()
{
    before.apply();
    return true;
}

KDJParameterManager::KDJParameterManager(KDJAudioProcessor& owner, KDJUndoManager* history)
    : KDJParameterManager(static_cast<juce::AudioProcessor&>(owner), history)
{
}

KDJParameterManager::KDJParameterManager(juce::AudioProcessor& owner, KDJUndoManager* history)
    : processor(owner), undoManager(history)
{
    processor.addListener(this);
}

KDJParameterManager::~KDJParameterManager()
{
    processor.removeListener(this);
}

std::vector<QRVChecked<unsigned int>> KDJParameterManager::linkedParameters(unsigned int index)
{
    // A negative index cast to unsigned becomes huge and is caught here as well.
    if (index >= static_cast<unsigned int>(numParameters))
        throw std::out_of_range("KDJParameterManager::linkedParameters: no such parameter");
    const auto& definition = parameterDefinitions[index];
    if (definition.lowerPartner != -1)
        return { static_cast<unsigned int>(definition.lowerPartner) };
    if (definition.upperPartner != -1)
        return { static_cast<unsigned int>(definition.upperPartner) };
    return {};
}

bool KDJParameterManager::controllerModified() const
{
    const auto controller = presetController.lock();
    return controller == nullptr || controller->modified;
}

juce::AudioProcessorParameter* KDJParameterManager::parameter(int index) const
{
    return parameterOf(&processor, index);
}

void KDJParameterManager::setParameter(int index, float normalised)
{
    if (auto* p = parameter(index))
        setNotifying(p, normalised);
}

void KDJParameterManager::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    if (! isProductParameter(index))
        return;

    // A gesture that begins while another is open joins the same action, so both become one step.
    if (pendingAction == nullptr)
    {
        pendingAction = std::make_unique<ChangeAction>(&processor, presetController);
        pendingIsNamed = false;
        pendingAction->before.modified = controllerModified();
    }

    auto* const p = parameter(index);
    auto& before = pendingAction->before.values;
    // The first value recorded is the one to return to; a second gesture on the same parameter, or on its
    // partner, adds nothing.
    if (p != nullptr && ! hasEntry(before, index))
        before.add({ index, p->getValue() });

    // The partner's starting value is needed too, since this gesture may push it and undo has to
    // put both back.
    for (const auto& partner : linkedParameters(static_cast<unsigned int>(index)))
    {
        if (! partner.valid)
            continue;
        const int q = static_cast<int>(partner.value);
        if (auto* pq = parameter(q); pq != nullptr && ! hasEntry(before, q))
            before.add({ q, pq->getValue() });
        linkedGestures.fetch_or(bit(index));
    }
    openGestures |= bit(index);
}

void KDJParameterManager::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value)
{
    if (! isProductParameter(index))
        return;

    parameterChanged.emit(index, value);

    // Without an open gesture the pair is not enforced, so values from the host or a restored
    // snapshot arrive exactly as set.
    if ((linkedGestures.load() & bit(index)) == 0)
        return;

    const auto i = static_cast<unsigned int>(index);
    const float x = snappedRealValue(i, value);
    const auto& definition = parameterDefinitions[i];

    for (const auto& partner : linkedParameters(i))
    {
        if (! partner.valid)
            continue;
        const unsigned int q = partner.value;
        auto* const pq = parameter(static_cast<int>(q));
        if (pq == nullptr)
            continue;

        const float current = snappedRealValue(q, pq->getValue());
        const float moved = snapValue(q, partnerTarget(definition, current, x));
        if (! (moved == current))
        {
            // The partner's own notification re-enters this method, but stops at the mask test
            // unless the partner has an open gesture too.
            setNotifying(pq, valueToNormalised(q, moved));
            continue;
        }

        // The partner cannot follow: hold the parameter being changed instead. Setting it comes back here
        // and finds the pair consistent.
        const float held = snapValue(i, partnerTarget(parameterDefinitions[q], x, current));
        // Say the ratios are 0.5 and 2, the upper value is dragged to 30 and the lower one sits at
        // 20. Its target is 15; if snapping returns that to 20, the upper value is held at max(30,
        // 40) = 40. Where the pair already fits, held equals x and nothing is set.
        if (! (held == x))
            setParameter(index, valueToNormalised(i, held));
    }
}

void KDJParameterManager::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    if (! isProductParameter(index))
        return;

    // Cleared whatever happens next, so the link never outlives the gesture.
    const bool wasLinked = (linkedGestures.fetch_and(~bit(index)) & bit(index)) != 0;
    openGestures &= ~bit(index);

    // Ends a gesture that a named change cut off: its action has been replaced or handed on, and a
    // named action collects its own final values.
    if (pendingAction == nullptr || pendingIsNamed || ! hasEntry(pendingAction->before.values, index))
        return;

    auto& after = pendingAction->after.values;
    if (auto* p = parameter(index))
        writeEntry(after, index, p->getValue());
    if (wasLinked)
        for (const auto& partner : linkedParameters(static_cast<unsigned int>(index)))
            if (partner.valid)
                if (auto* pq = parameter(static_cast<int>(partner.value)))
                    writeEntry(after, static_cast<int>(partner.value), pq->getValue());

    // Overlapping gestures make one change, handed on when the last of them ends.
    if (openGestures != 0)
        return;

    // A click or drag that ends on the starting values leaves no undo step.
    if (sameValues(pendingAction->before.values, after)
        && pendingAction->before.presetUuid == pendingAction->after.presetUuid)
    {
        pendingAction.reset();
        return;
    }

    pendingAction->after.modified = controllerModified();

    if (undoManager == nullptr)
    {
        pendingAction.reset();
        return;
    }

    if (pendingAction->before.presetUuid.isEmpty())
    {
        const std::int64_t now = undoManager->currentTimeMs();
        const auto done = undoManager->position;
        // With nothing applied yet the stamp is 0, so the gap is the whole clock reading.
        const std::int64_t stamp =
            done > 0 && done <= undoManager->actionSets.size() ? undoManager->actionSets[done - 1]->createdMs : 0;
        // With the newest step created at 10000 ms, a gesture ending at 10400 joins it, while one
        // ending at 10500 starts a new step.
        if (static_cast<double>(now - stamp) * 0.001 >= 0.5)
            undoManager->newTransaction = true;
    }

    // Released before the call runs, so notifications raised inside it find no pending action to
    // add to.
    undoManager->perform(pendingAction.release(), false);
}

void KDJParameterManager::beginNamedChange(juce::String uuid)
{
    // Keeps the named change from joining a step made just before it.
    if (undoManager != nullptr)
        undoManager->newTransaction = true;

    // A gesture still open is dropped unrecorded, and its link ends here: the named change's own values
    // (and what follows until the gesture ends) must not drag the partner along.
    openGestures = 0;
    linkedGestures.store(0);

    pendingAction = std::make_unique<ChangeAction>(&processor, presetController);
    pendingIsNamed = true;
    pendingAction->before.capture(uuid);
}

void KDJParameterManager::commitNamedChange(juce::String uuid)
{
    // A commit without a matching begin has no earlier state to return to and is ignored.
    if (pendingAction == nullptr)
        return;

    pendingAction->after.capture(uuid);
    pendingIsNamed = false;
    if (undoManager == nullptr)
    {
        pendingAction.reset();
        return;
    }
    undoManager->perform(pendingAction.release(), false);
}

void KDJParameterManager::storeABSnapshot(juce::String key, juce::String uuid)
{
    // A new object each time, never an overwrite: switchAB may still be applying the old one,
    // which its own reference keeps alive.
    auto snapshot = std::make_shared<StateSnapshot>(&processor, presetController);
    snapshot->capture(uuid);
    abSnapshots[key.toStdString()] = std::move(snapshot);
}

int KDJParameterManager::switchAB(juce::String uuid, bool copy)
{
    const int old = abIndex;
    abIndex = old == 0 ? 1 : 0;

    if (copy)
    {
        storeABSnapshot("A", uuid);
        storeABSnapshot("B", uuid);
        return abIndex;
    }

    // Stored before the other side is applied, which would otherwise overwrite the settings being
    // left. On the first switch from 0, "A" is stored, "B" is not found, the settings stay and 1
    // is returned.
    storeABSnapshot(old == 0 ? "A" : "B", uuid);
    const auto entering = abSnapshots.find(abIndex == 0 ? "A" : "B");
    if (entering != abSnapshots.end() && entering->second != nullptr)
    {
        // Held by a reference of its own: applying may lead a listener to store a new snapshot.
        const auto snapshot = entering->second;
        snapshot->apply();
    }
    return abIndex;
}
