#include "KDJPresetController.h"

#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDParameterDefinition.h"
#include "KDProductConstants.h"
#include "ValueCurves.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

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

PresetFiles::ChannelCounts KDJPresetController::listingChannels() const
{
    if (processor == nullptr)
        return {};
    return { processor->getMainBusNumInputChannels(), processor->getMainBusNumOutputChannels() };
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
        loadError = PresetFiles::errorDoubledKeyAtLoad;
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

    const auto channels = listingChannels();
    std::vector<json> elements;
    const auto before = presets.size();
    try
    {
        PresetFiles::readProductEntry(*entry, source.isUser, channels, sections, presets, favourites, &elements);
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
    // Presets a file gave no element for are stood for by null.
    listedElements.resize(first);
    for (auto& element : elements)
        listedElements.push_back(std::move(element));
    listedElements.resize(presets.size());
}

void KDJPresetController::loadPresets()
{
    // What plays is followed by its listed element, not by its uuid alone, which other presets may share.
    const QRVChecked<ListedPreset> previous = follow.valid ? follow : currentListed();
    follow.clear();

    const std::vector<Section> previousSections = sections;
    sections.clear();
    presets.clear();
    listedElements.clear();
    occurrences.clear();
    factoryFavorites.clear();
    std::vector<std::string> favourites;
    loadError.clear();

    for (const auto& source : sources)
    {
        if (source.isUser != 0 && source.isUser != 1)
            continue;
        const auto favouritesBefore = favourites.size();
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
        if (source.isUser == 0)
            factoryFavorites.insert(factoryFavorites.end(),
                                    favourites.begin() + static_cast<std::ptrdiff_t>(favouritesBefore),
                                    favourites.end());
    }

    listedElements.resize(presets.size());
    // Equal elements of one file (a preset saved twice, byte for byte) are told apart by their order.
    occurrences.assign(presets.size(), 0);
    std::array<std::unordered_map<json, unsigned int>, 2> seen; // by file: factory, user
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (! listedElements[i].is_null())
            occurrences[i] = seen[static_cast<std::size_t>(presets[i].isUser)][listedElements[i]]++;

    for (auto& section : sections)
    {
        for (const auto& previousSection : previousSections)
        {
            if (previousSection.name == section.name)
            {
                section.open = previousSection.open;
                break;
            }
        }
    }

    favoriteIndex = decideFavorite(favourites);
    factoryFavoriteIndex = decideFavorite(factoryFavorites);

    loaded = false;

    const juce::String last = recordedUuid();
    unsigned int target = favoriteIndex;
    bool restored = false;
    // Still the element that was selected: what plays is what it was compared with.
    bool same = false;
    if (previous.valid && previous.value.uuid() == last)
    {
        if (const auto found = indexOfListed(previous.value); found.valid)
        {
            target = found.value;
            restored = true;
            same = true;
        }
    }
    if (! restored && last.isNotEmpty())
    {
        if (const auto found = indexOfUuid(last); found.valid)
        {
            target = found.value;
            restored = true;
        }
    }
    if (! restored && loadError.isNotEmpty()
        && (last.isNotEmpty() || (previous.valid && previous.value.isUser == 1)))
    {
        // The recorded preset may be one of the user presets that could not be read: it still plays, so
        // nothing else is named until the file reads again.
        presetsReloaded.emit();
        return;
    }

    if (target < presets.size() && presets[target].section >= 0
        && static_cast<size_t>(presets[target].section) < sections.size())
    {
        applyPreset(target, 0, false);
        sections[static_cast<size_t>(presets[target].section)].open = true;
        // Another preset now stands for what plays (its element was rewritten elsewhere, or it went and
        // another holds its uuid): what plays is compared with it, so new values there show as a change.
        if (! same)
            updateModified({}, {});
    }

    presetsReloaded.emit();
}

unsigned int KDJPresetController::decideFavorite(const std::vector<std::string>& favourites) const
{
    // A favourite naming a user preset decides; one naming a factory preset gives way to a later one.
    QRVChecked<unsigned int> decided;
    for (const auto& uuidText : favourites)
    {
        const auto found = indexOfUuid(PresetFiles::toDisplayText(uuidText));
        if (! found.valid)
            continue;
        decided = found.value;
        if (presets[found.value].isUser == 1)
            break;
    }
    if (decided.valid)
        return decided.value;
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].isUser == 0)
            return static_cast<unsigned int>(i);
    return 0;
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

QRVChecked<KDJPresetController::ListedPreset> KDJPresetController::listedAt(unsigned int index) const
{
    if (index >= presets.size() || index >= listedElements.size())
        return {};
    return ListedPreset { presets[index].isUser, listedElements[index],
                          index < occurrences.size() ? occurrences[index] : 0u };
}

QRVChecked<unsigned int> KDJPresetController::indexOfListed(const ListedPreset& listed) const
{
    for (size_t i = 0; i < presets.size() && i < listedElements.size(); ++i)
        if (presets[i].isUser == listed.isUser && i < occurrences.size() && occurrences[i] == listed.occurrence
            && ! listedElements[i].is_null() && listedElements[i] == listed.element)
            return static_cast<unsigned int>(i);
    return {};
}

QRVChecked<KDJPresetController::ListedPreset> KDJPresetController::currentListed() const
{
    const auto index = current();
    return index.valid ? listedAt(index.value) : QRVChecked<ListedPreset> {};
}

QRVChecked<unsigned int> KDJPresetController::indexOfRecorded() const
{
    if (const auto index = current(); index.valid && presets[index.value].uuid == recordedUuid())
        return index;
    return indexOfUuid(getLastPresetRecorded());
}

QRVChecked<unsigned int> KDJPresetController::indexNaming(const juce::String& uuid) const
{
    if (const auto index = current(); index.valid && presets[index.value].uuid == uuid)
        return index;
    return indexOfUuid(uuid);
}

juce::String KDJPresetController::recordedUuid() const
{
    return pluginState != nullptr
               ? pluginState->getStateElement().getStringAttribute(KDJPluginState::lastPresetRecordedAttribute)
               : juce::String();
}

bool KDJPresetController::canBeFavorite(unsigned int index) const
{
    if (index >= presets.size())
        return false;
    const auto first = indexOfUuid(presets[index].uuid);
    return first.valid && first.value == index;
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
    {
        // The step names the preset being left by its element too, which its uuid alone may not.
        leaving = listedAt(previousIndex);
        const juce::String previousUuid = presets[previousIndex].uuid;
        presetWillChange.emit(previousUuid);
        leaving.clear();
    }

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

bool KDJPresetController::applyPreset(const ListedPreset& listed)
{
    const auto found = indexOfListed(listed);
    if (! found.valid)
        return fail(PresetFiles::errorPresetChanged);
    succeed();
    return applyPreset(found.value, 1, true);
}

bool KDJPresetController::applyPresetByUuid(const std::string& uuid)
{
    const auto found = indexOfUuid(juce::String::fromUTF8(uuid.data(), static_cast<int>(uuid.size())));
    if (! found.valid)
        return fail(PresetFiles::errorUnknownPreset);
    succeed();
    return applyPreset(found.value, 1, true);
}

bool KDJPresetController::applyRecordedPreset()
{
    const auto found = indexOfRecorded();
    if (! found.valid)
        return fail(PresetFiles::errorUnknownPreset);
    succeed();
    return applyPreset(found.value, 1, true);
}

QRVChecked<KDJPresetController::ListedPreset> KDJPresetController::listedSelection(const juce::String& uuid) const
{
    const auto selection = leaving.valid ? leaving : currentListed();
    if (! selection.valid || selection.value.uuid() != uuid)
        return {};
    return selection;
}

void KDJPresetController::selectPresetByUuid(const juce::String& uuid, bool modifiedFlag)
{
    selectPreset({}, uuid, modifiedFlag);
}

bool KDJPresetController::selectPreset(const QRVChecked<ListedPreset>& listed, const juce::String& uuid,
                                       bool modifiedFlag)
{
    QRVChecked<unsigned int> found;
    if (listed.valid)
        found = indexOfListed(listed.value);
    if (! found.valid && uuid.isNotEmpty())
        found = indexNaming(uuid);
    if (! found.valid)
        return false;

    applyPreset(found.value, 0, false);
    modified = modifiedFlag;
    modifiedChanged.emit(modifiedFlag);
    const juce::String name = presets[found.value].name;
    const juce::String presetUuid = presets[found.value].uuid;
    presetNameChanged.emit(name, false);
    presetRecorded.emit(presetUuid);
    return true;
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
    const juce::String last = recordedUuid();
    return last.isNotEmpty() ? last : juce::String(serverRecordId);
}

juce::String KDJPresetController::getLastPresetRecordedName() const
{
    if (pluginState == nullptr)
        return {};
    // A current preset without a uuid is recorded as an empty text, and is named all the same.
    const auto index = current();
    if (recordedUuid().isEmpty() && ! (index.valid && presets[index.value].uuid.isEmpty()))
        return {};
    const auto found = indexOfRecorded();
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
    return atIndex(index, [this](const ListedPreset& listed) { return setFavorite(listed); });
}

bool KDJPresetController::setFavorite(const ListedPreset& listed)
{
    if (presets.empty())
        return false;
    const auto found = indexOfListed(listed);
    if (! found.valid)
        return refuseStale();
    const unsigned int index = found.value;
    // Written down by uuid: a preset listed before it with the same uuid would be the one named.
    if (! canBeFavorite(index))
        return fail(PresetFiles::errorSharedIdentity);
    // Without a user file the factory file decides, and nothing needs writing for its choice.
    if (index == favoriteIndex && index == factoryFavoriteIndex && ! userFile().existsAsFile())
        return false;

    const juce::String uuid = presets[index].uuid;
    bool gone = false;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::creating, [&](json& document) {
        if (listed.isUser == 1 && PresetFiles::listedIn(document, listed) == nullptr)
        {
            gone = true;
            return false;
        }
        // What the file names now, not what this window read last: another window may have chosen since.
        const auto named = PresetFiles::favoriteOf(document);
        if (named.valid && named.value == uuid)
            return false;
        if (! namesAPreset(document, named) && index == factoryFavoriteIndex)
            return false;
        PresetFiles::setFavorite(document, uuid);
        return true;
    });
    if (! result.error.isEmpty())
        return fail(result.error);
    if (gone)
        return refuseStale();

    succeed();
    if (! result.written)
    {
        // The file names it already, while this window showed another: shown as the file has it.
        if (index != favoriteIndex)
        {
            loadPresets();
            favoriteChanged.emit();
        }
        return false;
    }
    favoriteIndex = index;
    loadPresets();
    favoriteChanged.emit();
    return true;
}

bool KDJPresetController::namesAPreset(json& document, const QRVChecked<juce::String>& uuid) const
{
    // A favourite naming no preset leaves the choice to the factory file.
    return uuid.valid
           && (PresetFiles::presetWithUuid(document, uuid.value) != nullptr
               || std::any_of(presets.begin(), presets.end(),
                              [&uuid](const Preset& p) { return p.isUser == 0 && p.uuid == uuid.value; }));
}

juce::String KDJPresetController::favoriteUuidIn(json& document) const
{
    if (const auto named = PresetFiles::favoriteOf(document); namesAPreset(document, named))
        return named.value;
    return factoryFavoriteIndex < presets.size() ? presets[factoryFavoriteIndex].uuid : juce::String();
}

bool KDJPresetController::giveUpFavorite(const ListedPreset& listed)
{
    if (presets.empty())
        return false;
    const auto found = indexOfListed(listed);
    if (! found.valid)
        return refuseStale();
    const juce::String uuid = presets[found.value].uuid;

    // The first factory preset the favourite can name by its uuid: one a user preset shadows would hand the
    // favourite to that user preset.
    QRVChecked<unsigned int> heir;
    for (unsigned int i = 0; i < presets.size() && ! heir.valid; ++i)
        if (presets[i].isUser == 0 && canBeFavorite(i))
            heir = i;
    if (! heir.valid && presets.front().isUser == 1)
        heir = 0u;
    if (! heir.valid || presets[heir.value].uuid == uuid)
        return false;
    const juce::String heirUuid = presets[heir.value].uuid;

    bool gone = false;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::creating, [&](json& document) {
        if (listed.isUser == 1 && PresetFiles::listedIn(document, listed) == nullptr)
        {
            gone = true;
            return false;
        }
        // Only the favourite the file makes now is given up: another window's newer choice stays.
        if (favoriteUuidIn(document) != uuid)
            return false;
        PresetFiles::setFavorite(document, heirUuid);
        return true;
    });
    if (! result.error.isEmpty())
        return fail(result.error);
    if (gone)
        return refuseStale();

    succeed();
    // Written or not, the list shows the favourite as the file has it now.
    if (result.written || found.value == favoriteIndex)
    {
        loadPresets();
        favoriteChanged.emit();
    }
    return result.written;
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
    for (size_t i = 0; i < presets.size() && i < listedElements.size(); ++i)
        if (presets[i].isUser == 1 && listedElements[i] == element)
            return true;
    return false;
}

const json* KDJPresetController::listedElement(unsigned int index) const
{
    if (index >= presets.size() || index >= listedElements.size() || presets[index].isUser != 1
        || listedElements[index].is_null())
        return nullptr;
    return &listedElements[index];
}

void KDJPresetController::followCurrent(const ListedPreset& before, json& document, const json* after)
{
    if (const auto selection = currentListed(); selection.valid && selection.value == before && after != nullptr)
        follow = ListedPreset { 1, *after, PresetFiles::occurrenceOf(document, after) };
}

QRVChecked<KDJPresetController::ListedPreset>
KDJPresetController::listedAfterWrite(const QRVChecked<ListedPreset>& written) const
{
    if (! written.valid)
        return {};
    const auto found = indexOfListed(written.value);
    return found.valid ? listedAt(found.value) : QRVChecked<ListedPreset> {};
}

bool KDJPresetController::writeUserPreset(const juce::String& name, const juce::String& note,
                                          const juce::String& url, const juce::String& uuid, Values values)
{
    const auto found = indexOfUuid(uuid);
    const auto listed = found.valid ? listedAt(found.value) : QRVChecked<ListedPreset> {};
    return writePreset(name, note, url, uuid, values, listed.valid ? &listed.value : nullptr);
}

bool KDJPresetController::writePreset(const juce::String& name, const juce::String& note, const juce::String& url,
                                      const juce::String& uuid, Values values, const ListedPreset* listed)
{
    nameTakenBy.clear();
    lastWritten.clear();
    if (! PresetFiles::isStorableText(name) || ! PresetFiles::isStorableText(note)
        || ! PresetFiles::isStorableText(url) || ! PresetFiles::isStorableText(uuid))
        return fail(PresetFiles::errorUnstorableText);
    if (! PresetFiles::isUsableName(name))
        return fail(PresetFiles::errorBlankName);
    // A factory preset's identity is never taken over by a user preset.
    if (listed != nullptr && listed->isUser != 1)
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
    QRVChecked<ListedPreset> inTheWay;
    QRVChecked<ListedPreset> written;
    const char* refusal = nullptr;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::creating, [&](json& document) {
        json* target = nullptr;
        if (listed != nullptr)
        {
            json* same = PresetFiles::listedIn(document, *listed);
            if (same != nullptr && PresetFiles::isNamed(*same, name))
            {
                // A preset that never had a uuid is not given an empty one.
                if (uuid.isEmpty() && ! same->contains("uuid"))
                    preset.erase("uuid");
                target = same;
            }
        }
        else if (PresetFiles::presetWithUuid(document, uuid) != nullptr)
        {
            // An identity this store has not listed may still be in the file (a preset meant for other buses).
            refusal = PresetFiles::errorPresetChanged;
            return false;
        }
        json* named = target == nullptr ? PresetFiles::presetNamed(document, name) : nullptr;
        if (target == nullptr && listed == nullptr)
        {
            if (named == nullptr)
            {
                auto& list = PresetFiles::firstSectionList(document);
                list.push_back(std::move(preset));
                written = ListedPreset { 1, list.back(), PresetFiles::occurrenceOf(document, &list.back()) };
                return true;
            }
            // Saved anew under a listed name: that preset is replaced and takes the new identity.
            if (isListedUnchanged(*named))
                target = named;
        }
        if (target == nullptr)
        {
            if (named != nullptr)
            {
                inTheWay = ListedPreset { 1, *named, PresetFiles::occurrenceOf(document, named) };
                // The preset itself, given other values elsewhere, or another preset saved under the name.
                refusal = listed != nullptr && PresetFiles::uuidOf(*named) == listed->uuid()
                              ? PresetFiles::errorPresetChanged
                              : PresetFiles::errorNameTaken;
            }
            else
            {
                refusal = PresetFiles::errorPresetChanged;
            }
            return false;
        }
        *target = std::move(preset);
        written = ListedPreset { 1, *target, PresetFiles::occurrenceOf(document, target) };
        if (listed != nullptr)
            followCurrent(*listed, document, target);
        return true;
    });
    if (! result.error.isEmpty())
    {
        follow.clear();
        return fail(result.error);
    }
    if (refusal != nullptr)
    {
        // Listed as it is now, so the user can be asked about it.
        loadPresets();
        nameTakenBy = listedAfterWrite(inTheWay);
        return fail(refusal);
    }

    succeed();
    loadPresets();
    lastWritten = listedAfterWrite(written);
    if (const auto found = lastWritten.valid ? indexOfListed(lastWritten.value) : QRVChecked<unsigned int> {};
        found.valid)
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
    return writePreset(name, note, url, uuid, values, nullptr) ? uuid : juce::String();
}

bool KDJPresetController::replaceUserPreset(const juce::String& uuid, const juce::String& name,
                                            const juce::String& note, const juce::String& url, Values values)
{
    return writeUserPreset(name, note, url, uuid, values);
}

bool KDJPresetController::replaceUserPreset(const ListedPreset& listed, const juce::String& name,
                                            const juce::String& note, const juce::String& url, Values values)
{
    return writePreset(name, note, url, listed.uuid(), values, &listed);
}

bool KDJPresetController::updateUserPreset(const juce::String& uuid, const juce::String& url, Values values)
{
    const auto found = indexOfUuid(uuid);
    if (! found.valid || presets[found.value].isUser == 0)
        return false;
    return updateUserPreset(listedAt(found.value).value, url, values);
}

bool KDJPresetController::updateUserPreset(const ListedPreset& listed, const juce::String& url, Values values)
{
    if (listed.isUser != 1)
        return false;
    // Its own name and note, as listed: the check that the file still holds it so covers them too.
    return writePreset(listed.name(), listed.note(), url, listed.uuid(), values, &listed);
}

bool KDJPresetController::editUserPreset(const juce::String& uuid, const juce::String& name,
                                         const juce::String& note)
{
    const auto found = indexOfUuid(uuid);
    if (! found.valid)
        return fail(PresetFiles::errorUnknownPreset);
    return editUserPreset(listedAt(found.value).value, name, note);
}

bool KDJPresetController::editUserPreset(const ListedPreset& listed, const juce::String& name,
                                         const juce::String& note)
{
    nameTakenBy.clear();
    lastWritten.clear();
    // As the form showed them: a preset without a name is shown as "None".
    const juce::String listedName = listed.name().isEmpty() ? juce::String("None") : listed.name();
    const juce::String listedNote = listed.note();
    const bool newName = name != listedName;
    const bool newNote = note != listedNote;
    if (! newName && ! newNote)
    {
        lastWritten = listedAfterWrite(listed);
        return false;
    }
    if (! PresetFiles::isStorableText(name) || ! PresetFiles::isStorableText(note))
        return fail(PresetFiles::errorUnstorableText);
    if (! PresetFiles::isUsableName(name))
        return fail(PresetFiles::errorBlankName);
    if (listed.isUser != 1)
        return fail(PresetFiles::errorFactoryPreset);

    bool gone = false;
    QRVChecked<ListedPreset> written;
    const char* refusal = nullptr;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::required, [&](json& document) {
        // Only as this window listed it: a name or note another window gave it since would be lost.
        json* element = PresetFiles::listedIn(document, listed);
        gone = element == nullptr;
        if (gone)
            return false;
        // A second preset of the name would leave every lookup by name to whichever comes first.
        if (newName && PresetFiles::nameHeldByAnother(document, name, element))
        {
            refusal = PresetFiles::errorNameInUse;
            return false;
        }
        if (newName)
            (*element)["name"] = name.toStdString();
        if (newNote)
            (*element)["note"] = note.toStdString();
        written = ListedPreset { 1, *element, PresetFiles::occurrenceOf(document, element) };
        followCurrent(listed, document, element);
        return true;
    });
    if (! result.error.isEmpty())
    {
        follow.clear();
        return fail(result.error);
    }
    if (refusal != nullptr)
        return fail(refusal);
    if (gone)
        return refuseStale();

    succeed();
    if (const auto selection = currentListed(); newName && selection.valid && selection.value == listed)
        presetNameChanged.emit(name, false);
    loadPresets();
    lastWritten = listedAfterWrite(written);
    return true;
}

bool KDJPresetController::deleteUserPreset(unsigned int index)
{
    return atIndex(index, [this](const ListedPreset& listed) { return deleteUserPreset(listed); });
}

bool KDJPresetController::deleteUserPreset(const ListedPreset& listed)
{
    return changeListedElement(listed, [](json& document, json* element) -> json* {
        PresetFiles::removeElement(document, element);
        return nullptr;
    });
}

bool KDJPresetController::moveUserPreset(unsigned int index, unsigned int position)
{
    return atIndex(index, [this, position](const ListedPreset& listed) { return moveUserPreset(listed, position); });
}

bool KDJPresetController::atIndex(unsigned int index, const std::function<bool(const ListedPreset&)>& write)
{
    if (presets.empty())
        return false;
    const auto listed = listedAt(index);
    if (! listed.valid)
        return fail(PresetFiles::errorPresetIndex);
    return write(listed.value);
}

bool KDJPresetController::refuseStale(const char* error)
{
    loadPresets();
    return fail(error);
}

bool KDJPresetController::moveUserPreset(const ListedPreset& listed, unsigned int position)
{
    if (presets.empty())
        return false;
    if (listed.isUser != 1)
        return fail(PresetFiles::errorFactoryPreset);
    const auto found = indexOfListed(listed);
    if (! found.valid)
        return refuseStale();
    const auto section = presets[found.value].section;
    if (section < 0 || static_cast<size_t>(section) >= sections.size())
        return fail(PresetFiles::errorPresetIndex);
    const auto& record = sections[static_cast<size_t>(section)];
    std::vector<ListedPreset> rows;
    for (int i = record.first; i < record.first + record.count; ++i)
        if (const auto row = listedAt(static_cast<unsigned int>(i)); row.valid)
            rows.push_back(row.value);
    const auto from = std::find(rows.begin(), rows.end(), listed) - rows.begin();
    return moveUserPreset(rows, static_cast<unsigned int>(from), position);
}

bool KDJPresetController::moveUserPreset(const std::vector<ListedPreset>& rows, unsigned int from,
                                         unsigned int position)
{
    if (presets.empty())
        return false;
    if (from >= rows.size())
        return fail(PresetFiles::errorPresetIndex);
    const ListedPreset& listed = rows[from];
    if (listed.isUser != 1)
        return fail(PresetFiles::errorFactoryPreset);

    // The drop is between two rows as the window shows them (none above at the top, none below at the end).
    std::vector<const ListedPreset*> others;
    for (size_t k = 0; k < rows.size(); ++k)
        if (k != from)
            others.push_back(&rows[k]);
    const size_t at = std::min(static_cast<size_t>(position), others.size());
    if (at == from)
        return false;
    const ListedPreset* above = at > 0 ? others[at - 1] : nullptr;
    const ListedPreset* below = at < others.size() ? others[at] : nullptr;

    const auto channels = listingChannels();
    bool gone = false;
    bool listChanged = false;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::existingOnly, [&](json& document) {
        json* element = PresetFiles::listedIn(document, listed);
        json* list = element != nullptr ? PresetFiles::listHolding(document, element) : nullptr;
        gone = list == nullptr;
        if (gone)
            return false;
        const json* upper = above != nullptr ? PresetFiles::listedIn(document, *above) : nullptr;
        const json* lower = below != nullptr ? PresetFiles::listedIn(document, *below) : nullptr;

        // Where the rows of its list this window would show now stand in the list, in order, the dragged one
        // taken out; and where it stands, in the list and among them.
        std::vector<size_t> shown;
        std::optional<size_t> self;
        size_t source = 0;
        for (size_t i = 0; i < list->size(); ++i)
        {
            if (! PresetFiles::isListedFor((*list)[i], channels))
                continue;
            if (&(*list)[i] == element)
            {
                self = shown.size();
                source = i;
            }
            else
                shown.push_back(i);
        }
        // A row's rank among them; -1 for one that is not among them (gone, or in another list).
        const auto rank = [&](const json* row) {
            for (size_t r = 0; r < shown.size(); ++r)
                if (&(*list)[shown[r]] == row)
                    return static_cast<std::ptrdiff_t>(r);
            return static_cast<std::ptrdiff_t>(-1);
        };
        const std::ptrdiff_t upperRank = above != nullptr ? rank(upper) : -1;
        const std::ptrdiff_t lowerRank = below != nullptr ? rank(lower) : static_cast<std::ptrdiff_t>(shown.size());
        // A neighbour renamed, changed or deleted, another row between them, or their order turned: the list the
        // drop was aimed at is not the file's any more.
        if (! self || (above != nullptr && upperRank < 0) || (below != nullptr && lowerRank < 0)
            || lowerRank != upperRank + 1)
        {
            listChanged = true;
            return false;
        }
        // Between them already, as another window may have put it: nothing to write.
        if (static_cast<std::ptrdiff_t>(*self) == lowerRank)
            return false;

        size_t target = below != nullptr ? shown[static_cast<size_t>(lowerRank)]
                                         : shown[static_cast<size_t>(upperRank)] + 1;
        json taken = std::move((*list)[source]);
        list->erase(source);
        if (target > source)
            --target;
        list->insert(list->begin() + static_cast<std::ptrdiff_t>(target), std::move(taken));
        followCurrent(listed, document, &(*list)[target]);
        return true;
    });
    if (! result.error.isEmpty())
    {
        follow.clear();
        return fail(result.error);
    }
    if (gone)
        return refuseStale();
    if (listChanged)
        return refuseStale(PresetFiles::errorListChanged);
    succeed();
    if (! result.written)
    {
        follow.clear();
        return false;
    }
    loadPresets();
    return true;
}

bool KDJPresetController::changeListedElement(const ListedPreset& listed,
                                              const std::function<json*(json&, json*)>& change)
{
    if (presets.empty())
        return false;
    if (listed.isUser != 1)
        return fail(PresetFiles::errorFactoryPreset);

    // Exactly the element listed: a preset another window renamed, changed or deleted meanwhile is not one the
    // user chose, and presets that share its uuid or its name are other presets.
    bool gone = false;
    const auto result = PresetFiles::editUserFile(userFile(), PresetFiles::OpenMode::existingOnly, [&](json& document) {
        json* element = PresetFiles::listedIn(document, listed);
        gone = element == nullptr;
        if (gone)
            return false;
        // Moved past an equal element, the current preset is found again where it went.
        followCurrent(listed, document, change(document, element));
        return true;
    });
    if (! result.error.isEmpty())
    {
        follow.clear();
        return fail(result.error);
    }
    if (gone)
        return refuseStale();
    succeed();
    if (! result.written)
    {
        follow.clear();
        return false;
    }
    loadPresets();
    return true;
}
