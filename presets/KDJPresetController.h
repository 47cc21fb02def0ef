#pragma once

#include "KDJPluginState.h"
#include "KDJSignals.h"
#include "PresetFiles.h"
#include "QRVChecked.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

class KDJAudioProcessor;

// The preset store of one plug-in instance: the user's presets and the factory presets, grouped in
// sections, the favourite (default) preset, the selected preset and whether the parameters still match it.
// Message thread only.
//
// Nothing here throws into its caller: a request naming no preset, a bad index and a user presets file that
// cannot be changed safely are refused, reported through writeFailed and kept in getLastError(), and leave
// the file as it was.
class KDJPresetController : public KDJSignals::Trackable
{
public:
    using Preset = PresetFiles::Preset;
    using Section = PresetFiles::Section;
    using Values = std::array<float, PresetFiles::numValues>;

    struct PresetSource
    {
        int isUser = 0;
        juce::String path;
    };

    // The processor and its plug-in state outlive the store.
    explicit KDJPresetController(KDJAudioProcessor* owner);
    KDJPresetController(juce::AudioProcessor& processor, KDJPluginState& pluginState);
    ~KDJPresetController() override;

    KDJPresetController(const KDJPresetController&) = delete;
    KDJPresetController& operator=(const KDJPresetController&) = delete;

    // Adds the user file and the factory file and loads them; called once, by the processor.
    void init();
    void loadPresets();

    QRVChecked<unsigned int> indexOfUuid(const juce::String& uuid) const;
    // The current preset's index: valid once a preset has been applied, and only while it is in the list.
    QRVChecked<unsigned int> current() const;
    bool applyPreset(unsigned int index, int recordUndo, bool setValues);
    // False (with a reported error) when no preset has the uuid.
    bool applyPresetByUuid(const std::string& uuid);
    void selectPresetByUuid(const juce::String& uuid, bool modifiedFlag);
    QRVChecked<juce::String> getPresetName(const juce::String& uuid) const;
    // Invalid when no preset has the uuid.
    QRVChecked<juce::String> getPresetNote(const juce::String& uuid) const;
    juce::String getLastPresetRecorded() const;
    juce::String getLastPresetRecordedName() const;
    bool differsFromPreset(unsigned int index, float value) const;
    void updateModified(const QRVChecked<unsigned int>& parameter, const QRVChecked<float>& value);

    // The writers. Each returns true when it changed the user presets file (and reloaded); false when it had
    // nothing to do or refused, the latter with writeFailed and getLastError().
    bool setFavorite(unsigned int index);
    bool setFavoriteByUuid(const juce::String& uuid);
    // The new preset's uuid, or an empty text when the preset could not be written.
    juce::String saveNewPreset(const juce::String& name, const juce::String& note, const juce::String& url,
                               Values values);
    bool replaceUserPreset(const juce::String& uuid, const juce::String& name, const juce::String& note,
                           const juce::String& url, Values values);
    bool updateUserPreset(const juce::String& uuid, const juce::String& url, Values values);
    bool editUserPreset(const juce::String& uuid, const juce::String& name, const juce::String& note);
    bool deleteUserPreset(unsigned int index);
    bool moveUserPreset(unsigned int index, unsigned int position);
    // Writes a user preset; a uuid names one preset, always. With a uuid this store lists, it replaces that
    // preset in place, and only while the file holds it as listed and under this name; a new uuid adds a
    // preset to the first section, or replaces a listed, unchanged preset of that name there. Anything else
    // (a preset another instance saved under the name, or renamed, changed or deleted since the last load) is
    // left alone: the write is refused with errorNameTaken or errorPresetChanged, the list reloaded and
    // getNameTakenBy() naming the preset that holds the name now, if one does. A factory preset's uuid is
    // refused.
    bool writeUserPreset(const juce::String& name, const juce::String& note, const juce::String& url,
                         const juce::String& uuid, Values values);

    // The text of the last refusal or failure; empty after an operation that succeeded.
    const juce::String& getLastError() const { return lastError; }
    // Why the last load took nothing from the user presets file although it holds something; empty when
    // it was read (or there is none). Its presets are then missing from the list, and the file is untouched.
    const juce::String& getLoadError() const { return loadError; }
    // After a save, replace or update refused because a preset this store had not listed holds the name: that
    // preset's uuid (it is listed now). Invalid after any other outcome of those three.
    const QRVChecked<juce::String>& getNameTakenBy() const { return nameTakenBy; }

    KDJSignals::Signal<void()> favoriteChanged;
    KDJSignals::Signal<void(bool)> modifiedChanged;
    KDJSignals::Signal<void(juce::String const&, bool)> presetNameChanged;
    KDJSignals::Signal<void(juce::String const&)> presetRecorded;
    KDJSignals::Signal<void(juce::String)> presetWillChange;
    KDJSignals::Signal<void(unsigned int)> presetSelected;
    KDJSignals::Signal<void(unsigned int)> sectionOpened;
    KDJSignals::Signal<void(juce::String)> presetDidChange;
    KDJSignals::Signal<void()> presetsReloaded;
    // A request was refused or a write failed; the argument says why, for the user.
    KDJSignals::Signal<void(juce::String const&)> writeFailed;

    juce::AudioProcessor* processor = nullptr;
    KDJPluginState* pluginState = nullptr;
    unsigned int favoriteIndex = 0;
    unsigned int currentIndex = 0;
    bool loaded = true;
    bool modified = false;
    std::vector<Section> sections;
    std::vector<Preset> presets;
    std::vector<PresetSource> sources;

private:
    void loadSource(const PresetSource& source, std::vector<std::string>& favourites);
    bool writePreset(const juce::String& name, const juce::String& note, const juce::String& url,
                     const juce::String& uuid, Values values, bool listedIdentity);
    // Deletes or moves exactly the element the preset was listed from; refused when the file no longer holds it.
    bool changeListedElement(unsigned int index,
                             const std::function<bool(nlohmann::json&, nlohmann::json*)>& change);
    // Whether a preset element of the user file is, byte for byte, one this store listed.
    bool isListedUnchanged(const nlohmann::json& element) const;
    // The element a listed user preset was read from; null for a factory preset.
    const nlohmann::json* listedElement(unsigned int index) const;
    void keepElements(size_t first, std::vector<nlohmann::json> elements);
    juce::File userFile() const;
    bool fail(const juce::String& error);
    void succeed() { lastError.clear(); }
    juce::AudioProcessorParameter* parameterAt(int position) const;

    // In step with presets: the user file's element of each user preset as it was read, null for the others.
    std::vector<nlohmann::json> listedElements;
    juce::String lastError;
    juce::String loadError;
    QRVChecked<juce::String> nameTakenBy;
};

// A normalised value as the real value the parameter model would keep for it; 0 for index 0 and above 33.
float normalisedToSnappedValue(unsigned int index, float normalised);
