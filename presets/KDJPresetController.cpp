#include "KDJPresetController.h"

#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDParameterDefinition.h"
#include "KDProductConstants.h"
#include "ValueCurves.h"

#include <algorithm>

using nlohmann::json;

float normalisedToSnappedValue(unsigned int index, float normalised)
{
    const float real = index >= 1 && index <= 33 ? normalisedToValue(index, normalised) : 0.0f;
    return snapValue(index, real);
}

KDJPresetController::KDJPresetController(KDJAudioProcessor* owner)
    : KDJPresetController(*owner, owner->pluginState)
{
}

KDJPresetController::KDJPresetController(juce::AudioProcessor& owner, KDJPluginState& state)
    : processor(&owner), pluginState(&state)
{
}

KDJPresetController::~KDJPresetController() = default;

void KDJPresetController::init()
{
    sources.push_back({ 1, PresetFiles::userPresetsPath });
    sources.push_back({ 0, PresetFiles::factoryPresetsPath });
    loadPresets();
}

juce::File KDJPresetController::userFile() const
{
    return PresetFiles::resolve(1, PresetFiles::userPresetsPath);
}

bool KDJPresetController::fail(const juce::String& error)
{
    lastError = error;
    writeFailed.emit(error);
    return false;
}

juce::AudioProcessorParameter* KDJPresetController::parameterAt(int position) const
{
    if (processor == nullptr)
        return nullptr;
    const auto& parameters = processor->getParameters();
    return position < parameters.size() ? parameters[position] : nullptr;
}

void KDJPresetController::loadSource(const PresetSource& source, std::vector<std::string>& favourites)
{
    const juce::File file = PresetFiles::resolve(source.isUser, source.path);
    std::string text;
    if (source.isUser == 1)
    {
        // User presets that cannot be read would simply be missing: the reason is kept for the browser.
        loadError = PresetFiles::readUserText(file, text);
        if (loadError.isNotEmpty())
            return;
    }
    else
    {
        text = PresetFiles::readText(file);
    }
    if (text.empty())
        return;

    json document;
    bool doubledKey = false;
    try
    {
        document = PresetFiles::parse(text, &doubledKey);
    }
    catch (const json::parse_error&)
    {
    }
    // What the library kept of a doubled key is shown; writes refuse the file, and the browser says why.
    if (doubledKey && source.isUser == 1)
        loadError = PresetFiles::errorDoubledKey;
    if (! document.is_object())
    {
        if (source.isUser == 1)
            loadError = PresetFiles::errorNotJson;
        return;
    }

    // The older entry is converted in memory on every load. The user file is also converted on disk, once,
    // under the lock; when that cannot be done now (a read-only file or folder, a full disk, a lock held
    // elsewhere), the next write that goes through does it. The installed bundle is never written.
    if (PresetFiles::copyLegacyEntry(document) && source.isUser == 1)
        PresetFiles::convertLegacyEntry(file);

    const auto entry = document.find(productCode);
    if (entry == document.end())
        return;

    PresetFiles::ChannelCounts channels;
    if (processor != nullptr)
        channels = { processor->getMainBusNumInputChannels(), processor->getMainBusNumOutputChannels() };
    std::vector<json> elements;
    const auto before = presets.size();
    try
    {
        PresetFiles::readProductEntry(*entry, source.isUser, channels, sections, presets, favourites,
                                      source.isUser == 1 ? &elements : nullptr);
    }
    catch (...)
    {
        keepElements(before, std::move(elements));
        throw;
    }
    keepElements(before, std::move(elements));
}

void KDJPresetController::keepElements(size_t first, std::vector<json> elements)
{
    // Factory presets (and any the user file gave no element for) are stood for by null.
    listedElements.resize(first);
    for (auto& element : elements)
        listedElements.push_back(std::move(element));
    listedElements.resize(presets.size());
}

void KDJPresetController::loadPresets()
{
    const std::vector<Section> previousSections = sections;
    sections.clear();
    presets.clear();
    listedElements.clear();
    std::vector<std::string> favourites;
    loadError.clear();

    for (const auto& source : sources)
    {
        if (source.isUser != 0 && source.isUser != 1)
            continue;
        try
        {
            loadSource(source, favourites);
        }
        catch (const std::exception&)
        {
            // The rest of this source is abandoned; what it gave before the error stays.
            if (source.isUser == 1 && loadError.isEmpty())
                loadError = PresetFiles::errorUnexpectedLayout;
        }
    }

    listedElements.resize(presets.size());

    for (auto& section : sections)
    {
        for (const auto& previous : previousSections)
        {
            if (previous.name == section.name)
            {
                section.open = previous.open;
                break;
            }
        }
    }

    bool favouriteFound = false;
    for (const auto& uuidText : favourites)
    {
        const auto found = indexOfUuid(PresetFiles::toDisplayText(uuidText));
        if (! found.valid)
            continue;
        favoriteIndex = found.value;
        favouriteFound = true;
        if (presets[found.value].isUser == 1)
            break;
    }
    if (! favouriteFound)
    {
        favoriteIndex = 0;
        for (size_t i = 0; i < presets.size(); ++i)
        {
            if (presets[i].isUser == 0)
            {
                favoriteIndex = static_cast<unsigned int>(i);
                break;
            }
        }
    }

    loaded = false;

    const juce::String last = pluginState != nullptr
                                  ? pluginState->getStateElement().getStringAttribute(
                                        KDJPluginState::lastPresetRecordedAttribute)
                                  : juce::String();
    unsigned int target = favoriteIndex;
    bool restored = false;
    if (last.isNotEmpty())
    {
        if (const auto found = indexOfUuid(last); found.valid)
        {
            target = found.value;
            restored = true;
        }
        else if (loadError.isNotEmpty())
        {
            // The recorded preset may be one of the user presets that could not be read: it still plays, so
            // nothing else is named until the file reads again.
            presetsReloaded.emit();
            return;
        }
    }

    if (target < presets.size() && presets[target].section >= 0
        && static_cast<size_t>(presets[target].section) < sections.size())
    {
        applyPreset(target, 0, false);
        sections[static_cast<size_t>(presets[target].section)].open = true;
        if (! restored)
            updateModified({}, {});
    }

    presetsReloaded.emit();
}

QRVChecked<unsigned int> KDJPresetController::indexOfUuid(const juce::String& uuid) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].uuid == uuid)
            return static_cast<unsigned int>(i);
    return {};
}

QRVChecked<unsigned int> KDJPresetController::current() const
{
    if (! loaded || currentIndex >= presets.size())
        return {};
    return currentIndex;
}

bool KDJPresetController::applyPreset(unsigned int index, int recordUndo, bool setValues)
{
    if (presets.empty() || index >= presets.size())
        return false;
    if (loaded && index == currentIndex && ! modified)
        return false;
    // Values it names, none readable: loading it would change nothing and still show it as loaded.
    if (setValues && presets[index].unreadableValues
        && std::none_of(presets[index].values.begin(), presets[index].values.end(),
                        [](const QRVChecked<float>& value) { return value.valid; }))
        return fail(PresetFiles::errorNoReadableValues);

    const bool wasLoaded = loaded;
    const unsigned int previousIndex = currentIndex;
    currentIndex = index;
    loaded = true;

    const Preset& preset = presets[index];
    // A preset left over from a source that failed part-way may name no section.
    if (preset.section >= 0 && static_cast<size_t>(preset.section) < sections.size())
    {
        auto& section = sections[static_cast<size_t>(preset.section)];
        if (! section.open)
        {
            section.open = true;
            sectionOpened.emit(static_cast<unsigned int>(preset.section));
        }
    }

    const bool recording = recordUndo == 1 && wasLoaded && previousIndex < presets.size();
    // Copies: the slots below may reload the lists.
    const juce::String name = preset.name;
    const juce::String uuid = preset.uuid;
    const std::vector<QRVChecked<float>> values = preset.values;

    if (recording)
        presetWillChange.emit(presets[previousIndex].uuid);

    if (setValues)
    {
        const KDJPluginState::LockStates locks =
            pluginState != nullptr ? pluginState->getParameterLockStates() : KDJPluginState::LockStates {};
        for (unsigned int j = 0; j < PresetFiles::numValues && j < values.size(); ++j)
        {
            if (locks[j] || ! values[j].valid)
                continue;

            const auto& definition = parameterDefinitions[j];
            const float lo = valueToNormalised(j, definition.minValue);
            const float hi = valueToNormalised(j, definition.maxValue);
            float v = values[j].value;
            if (hi >= lo)
            {
                const float w = v > lo ? v : lo;
                v = hi > w ? w : hi;
            }
            else
            {
                const float w = v > hi ? v : hi;
                v = lo > w ? w : lo;
            }

            if (auto* parameter = parameterAt(static_cast<int>(j)))
            {
                parameter->setValue(v);
                parameter->sendValueChangedMessageToListeners(hostNormalised(v));
            }
        }
        modified = false;
        modifiedChanged.emit(false);
    }

    presetNameChanged.emit(name, true);
    presetRecorded.emit(uuid);
    presetSelected.emit(index);
    if (recording)
        presetDidChange.emit(uuid);
    return true;
}

bool KDJPresetController::applyPresetByUuid(const std::string& uuid)
{
    const auto found = indexOfUuid(juce::String::fromUTF8(uuid.data(), static_cast<int>(uuid.size())));
    if (! found.valid)
        return fail(PresetFiles::errorUnknownPreset);
    succeed();
    return applyPreset(found.value, 1, true);
}

void KDJPresetController::selectPresetByUuid(const juce::String& uuid, bool modifiedFlag)
{
    const auto found = indexOfUuid(uuid);
    if (! found.valid)
        return;

    applyPreset(found.value, 0, false);
    modified = modifiedFlag;
    modifiedChanged.emit(modifiedFlag);
    const juce::String name = presets[found.value].name;
    const juce::String presetUuid = presets[found.value].uuid;
    presetNameChanged.emit(name, false);
    presetRecorded.emit(presetUuid);
}

QRVChecked<juce::String> KDJPresetController::getPresetName(const juce::String& uuid) const
{
    const auto found = indexOfUuid(uuid);
    if (! found.valid || presets[found.value].name.isEmpty())
        return juce::String("None");
    return presets[found.value].name;
}

QRVChecked<juce::String> KDJPresetController::getPresetNote(const juce::String& uuid) const
{
    const auto found = indexOfUuid(uuid);
    if (! found.valid)
        return {};
    return presets[found.value].note;
}

juce::String KDJPresetController::getLastPresetRecorded() const
{
    const juce::String last =
        pluginState != nullptr
            ? pluginState->getStateElement().getStringAttribute(KDJPluginState::lastPresetRecordedAttribute)
            : juce::String();
    return last.isNotEmpty() ? last : juce::String(serverRecordId);
}

juce::String KDJPresetController::getLastPresetRecordedName() const
{
    if (pluginState == nullptr)
        return {};
    const juce::String last =
        pluginState->getStateElement().getStringAttribute(KDJPluginState::lastPresetRecordedAttribute);
    if (last.isEmpty())
        return {};
    const auto found = indexOfUuid(last);
    return found.valid ? presets[found.value].name : juce::String();
}

bool KDJPresetController::differsFromPreset(unsigned int index, float value) const
{
    if (index == 0 || presets.empty() || ! loaded || currentIndex >= presets.size())
        return false;
    const auto& values = presets[currentIndex].values;
    if (index >= values.size() || ! values[index].valid)
        return false;
    return normalisedToSnappedValue(index, value) != normalisedToSnappedValue(index, values[index].value);
}

void KDJPresetController::updateModified(const QRVChecked<unsigned int>& parameter, const QRVChecked<float>& value)
{
    bool now = false;
    if (parameter.valid && value.valid && differsFromPreset(parameter.value, value.value))
    {
        now = true;
    }
    else
    {
        for (int position = 0; position < PresetFiles::numValues; ++position)
        {
            auto* p = parameterAt(position);
            if (p == nullptr)
                continue;
            const int k = p->getParameterIndex();
            if (parameter.valid && k == static_cast<int>(parameter.value))
                continue;
            if (k >= 0 && differsFromPreset(static_cast<unsigned int>(k), p->getValue()))
            {
                now = true;
                break;
            }
        }
    }

    const bool changed = now != modified;
    modified = now;
    if (changed)
        modifiedChanged.emit(now);
}

bool KDJPresetController::setFavorite(unsigned int index)
{
    if (presets.empty() || index == favoriteIndex)
        return false;
    if (index >= presets.size())
        return fail(PresetFiles::errorPresetIndex);

    const juce::String uuid = presets[index].uuid;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::creating, [&](json& document) {
        PresetFiles::setFavorite(document, uuid);
        return true;
    });
    if (! result.error.isEmpty())
        return fail(result.error);

    succeed();
    favoriteIndex = index;
    loadPresets();
    favoriteChanged.emit();
    return true;
}

bool KDJPresetController::setFavoriteByUuid(const juce::String& uuid)
{
    const auto found = indexOfUuid(uuid);
    if (! found.valid)
        return fail(PresetFiles::errorUnknownPreset);
    return setFavorite(found.value);
}

bool KDJPresetController::isListedUnchanged(const json& element) const
{
    return std::find(listedElements.begin(), listedElements.end(), element) != listedElements.end();
}

const json* KDJPresetController::listedElement(unsigned int index) const
{
    if (index >= presets.size() || index >= listedElements.size() || presets[index].isUser != 1
        || listedElements[index].is_null())
        return nullptr;
    return &listedElements[index];
}

bool KDJPresetController::writeUserPreset(const juce::String& name, const juce::String& note,
                                          const juce::String& url, const juce::String& uuid, Values values)
{
    return writePreset(name, note, url, uuid, values, indexOfUuid(uuid).valid);
}

bool KDJPresetController::writePreset(const juce::String& name, const juce::String& note, const juce::String& url,
                                      const juce::String& uuid, Values values, bool listedIdentity)
{
    nameTakenBy.clear();
    if (! PresetFiles::isStorableText(name) || ! PresetFiles::isStorableText(note)
        || ! PresetFiles::isStorableText(url) || ! PresetFiles::isStorableText(uuid))
        return fail(PresetFiles::errorUnstorableText);
    if (! PresetFiles::isUsableName(name))
        return fail(PresetFiles::errorBlankName);
    // A factory preset's identity is never taken over by a user preset.
    if (const auto found = indexOfUuid(uuid); found.valid && presets[found.value].isUser == 0)
        return fail(PresetFiles::errorFactoryPreset);

    json preset;
    try
    {
        preset = PresetFiles::makePresetObject(name, note, url, uuid, values);
    }
    catch (const std::exception&)
    {
        return fail(PresetFiles::errorWrite);
    }

    // Decided under the lock, on the file as it is now. A listed preset is replaced only while it is as this
    // store listed it, and a preset this store never listed is never replaced behind the user's back: either
    // way the user is asked again about what is there now.
    QRVChecked<juce::String> inTheWay;
    const char* refusal = nullptr;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::creating, [&](json& document) {
        json* same = listedIdentity ? PresetFiles::presetWithUuid(document, uuid) : nullptr;
        if (same != nullptr && isListedUnchanged(*same) && PresetFiles::isNamed(*same, name))
        {
            *same = std::move(preset);
            return true;
        }
        // An identity this store has not listed may still be in the file (a preset meant for other buses).
        if (! listedIdentity && PresetFiles::presetWithUuid(document, uuid) != nullptr)
        {
            refusal = PresetFiles::errorPresetChanged;
            return false;
        }
        json* named = PresetFiles::presetNamed(document, name);
        if (named == nullptr && ! listedIdentity)
        {
            PresetFiles::firstSectionList(document).push_back(std::move(preset));
            return true;
        }
        if (named != nullptr && ! listedIdentity && isListedUnchanged(*named))
        {
            // Saved anew under a listed name: that preset is replaced and takes the new identity.
            *named = std::move(preset);
            return true;
        }
        if (named != nullptr)
        {
            inTheWay = PresetFiles::uuidOf(*named);
            refusal = named == same ? PresetFiles::errorPresetChanged : PresetFiles::errorNameTaken;
        }
        else
        {
            refusal = PresetFiles::errorPresetChanged;
        }
        return false;
    });
    if (! result.error.isEmpty())
        return fail(result.error);
    if (refusal != nullptr)
    {
        // Listed as it is now, so the user can be asked about it.
        loadPresets();
        nameTakenBy = inTheWay;
        return fail(refusal);
    }

    succeed();
    loadPresets();
    if (const auto found = indexOfUuid(uuid); found.valid)
        applyPreset(found.value, 1, true);
    modifiedChanged.emit(false);
    return true;
}

juce::String KDJPresetController::saveNewPreset(const juce::String& name, const juce::String& note,
                                                const juce::String& url, Values values)
{
    juce::String uuid;
    do
        uuid = juce::Uuid().toDashedString();
    while (indexOfUuid(uuid).valid);
    return writePreset(name, note, url, uuid, values, false) ? uuid : juce::String();
}

bool KDJPresetController::replaceUserPreset(const juce::String& uuid, const juce::String& name,
                                            const juce::String& note, const juce::String& url, Values values)
{
    return writePreset(name, note, url, uuid, values, true);
}

bool KDJPresetController::updateUserPreset(const juce::String& uuid, const juce::String& url, Values values)
{
    const auto found = indexOfUuid(uuid);
    if (! found.valid || presets[found.value].isUser == 0)
        return false;
    const Preset preset = presets[found.value];
    return writePreset(preset.name, preset.note, url, preset.uuid, values, true);
}

bool KDJPresetController::editUserPreset(const juce::String& uuid, const juce::String& name,
                                         const juce::String& note)
{
    const auto currentNote = getPresetNote(uuid);
    if (! currentNote.valid)
        return fail(PresetFiles::errorUnknownPreset);
    const auto index = indexOfUuid(uuid).value;
    if (getPresetName(uuid).value == name && currentNote.value == note)
        return false;
    if (! PresetFiles::isStorableText(name) || ! PresetFiles::isStorableText(note))
        return fail(PresetFiles::errorUnstorableText);
    if (! PresetFiles::isUsableName(name))
        return fail(PresetFiles::errorBlankName);
    if (presets[index].isUser != 1)
        return fail(PresetFiles::errorFactoryPreset);

    bool found = false;
    const char* refusal = nullptr;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::required, [&](json& document) {
        json* element = nullptr;
        if (const json* listed = listedElement(index))
            element = PresetFiles::presetEqualTo(document, *listed);
        // Changed elsewhere since it was listed (new values, say): a new name and note still belong to it.
        if (element == nullptr)
            element = PresetFiles::presetWithUuid(document, uuid);
        found = element != nullptr;
        if (! found)
            return false;
        // A second preset of the name would leave every lookup by name to whichever comes first.
        if (PresetFiles::nameHeldByAnother(document, name, element))
        {
            refusal = PresetFiles::errorNameInUse;
            return false;
        }
        (*element)["name"] = name.toStdString();
        (*element)["note"] = note.toStdString();
        return true;
    });
    if (! result.error.isEmpty())
        return fail(result.error);
    if (refusal != nullptr)
        return fail(refusal);
    if (! found)
    {
        loadPresets();
        return fail(PresetFiles::errorPresetChanged);
    }

    succeed();
    if (getLastPresetRecorded() == uuid)
        presetNameChanged.emit(name, false);
    loadPresets();
    return true;
}

bool KDJPresetController::deleteUserPreset(unsigned int index)
{
    return changeListedElement(index, [](json& document, json* element) {
        return PresetFiles::removeElement(document, element);
    });
}

bool KDJPresetController::moveUserPreset(unsigned int index, unsigned int position)
{
    return changeListedElement(index, [position](json& document, json* element) {
        return PresetFiles::moveElement(document, element, position);
    });
}

bool KDJPresetController::changeListedElement(unsigned int index,
                                              const std::function<bool(json&, json*)>& change)
{
    if (presets.empty())
        return false;
    if (index >= presets.size())
        return fail(PresetFiles::errorPresetIndex);
    if (presets[index].isUser != 1)
        return fail(PresetFiles::errorFactoryPreset);
    const json* listed = listedElement(index);
    if (listed == nullptr)
        return fail(PresetFiles::errorPresetIndex);

    // Exactly the element listed: a preset another window renamed, changed or deleted meanwhile is not one the
    // user chose, and presets that share its uuid or its name are other presets.
    bool gone = false;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::existingOnly, [&](json& document) {
        json* element = PresetFiles::presetEqualTo(document, *listed);
        gone = element == nullptr;
        return ! gone && change(document, element);
    });
    if (! result.error.isEmpty())
        return fail(result.error);
    if (gone)
    {
        loadPresets();
        return fail(PresetFiles::errorPresetChanged);
    }
    succeed();
    if (! result.written)
        return false;
    loadPresets();
    return true;
}
