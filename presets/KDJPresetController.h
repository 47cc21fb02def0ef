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
    using ListedPreset = PresetFiles::ListedPreset;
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

    // A row of the list names its own preset, whatever other presets share its uuid or have none: the listed
    // element, as this store read it. Invalid for an index beyond the list.
    QRVChecked<ListedPreset> listedAt(unsigned int index) const;
    // Where the preset stands in the list now; invalid once the file no longer holds it as it was listed.
    QRVChecked<unsigned int> indexOfListed(const ListedPreset& listed) const;
    QRVChecked<ListedPreset> currentListed() const;
    // The preset "LastPresetRecorded" names: the current one while it holds that uuid (another preset may
    // hold it too, or none), else the first preset with the uuid.
    QRVChecked<unsigned int> indexOfRecorded() const;
    // Whether a favourite written down by its uuid would name this preset: no preset before it holds the uuid.
    bool canBeFavorite(unsigned int index) const;

    bool applyPreset(unsigned int index, int recordUndo, bool setValues);
    // A click on a row: that preset's values, as one undo step. Refused (reported) when the list no longer
    // holds it.
    bool applyPreset(const ListedPreset& listed);
    // False (with a reported error) when no preset has the uuid.
    bool applyPresetByUuid(const std::string& uuid);
    // The recorded preset's values again (the editor's reset).
    bool applyRecordedPreset();
    void selectPresetByUuid(const juce::String& uuid, bool modifiedFlag);
    // Selects the listed preset when the list still holds it, else as selectPresetByUuid does; false when
    // it selected nothing.
    bool selectPreset(const QRVChecked<ListedPreset>& listed, const juce::String& uuid, bool modifiedFlag);
    // For an undo step or an A/B side naming the uuid: the preset being left while presetWillChange is
    // emitted, else the current one, when it holds the uuid.
    QRVChecked<ListedPreset> listedSelection(const juce::String& uuid) const;
    QRVChecked<juce::String> getPresetName(const juce::String& uuid) const;
    // Invalid when no preset has the uuid.
    QRVChecked<juce::String> getPresetNote(const juce::String& uuid) const;
    juce::String getLastPresetRecorded() const;
    juce::String getLastPresetRecordedName() const;
    bool differsFromPreset(unsigned int index, float value) const;
    void updateModified(const QRVChecked<unsigned int>& parameter, const QRVChecked<float>& value);

    // The writers. Each returns true when it changed the user presets file (and reloaded); false when it had
    // nothing to do or refused, the latter with writeFailed and getLastError().
    //
    // Each acts on the listed preset (the ones taking an index or a uuid on the listed preset there, or on the
    // first with the uuid), and only while the user file holds it as it was listed: otherwise nothing is
    // written, the list is loaded again and the refusal says the preset was renamed, changed or deleted in
    // another window.
    //
    // The favourite is written down by uuid, as files have always held it: a preset that shares its uuid with
    // one listed before it cannot be made the favourite. What the file names now decides whether anything
    // needs writing.
    bool setFavorite(unsigned int index);
    bool setFavorite(const ListedPreset& listed);
    bool setFavoriteByUuid(const juce::String& uuid);
    // Make Default turned off on the preset: while the file makes it the favourite, the first factory preset
    // no user preset shadows (else the first preset, when all are user presets) takes the favourite back.
    // While the file makes another preset the favourite (another window chose since), nothing is written.
    bool giveUpFavorite(const ListedPreset& listed);
    // The new preset's uuid, or an empty text when the preset could not be written.
    juce::String saveNewPreset(const juce::String& name, const juce::String& note, const juce::String& url,
                               Values values);
    bool replaceUserPreset(const juce::String& uuid, const juce::String& name, const juce::String& note,
                           const juce::String& url, Values values);
    bool replaceUserPreset(const ListedPreset& listed, const juce::String& name, const juce::String& note,
                           const juce::String& url, Values values);
    bool updateUserPreset(const juce::String& uuid, const juce::String& url, Values values);
    bool updateUserPreset(const ListedPreset& listed, const juce::String& url, Values values);
    // Writes only what differs from the preset as listed: a new name leaves the note alone, and the reverse.
    bool editUserPreset(const juce::String& uuid, const juce::String& name, const juce::String& note);
    bool editUserPreset(const ListedPreset& listed, const juce::String& name, const juce::String& note);
    bool deleteUserPreset(unsigned int index);
    bool deleteUserPreset(const ListedPreset& listed);
    // Moves the preset to that position among the presets its section lists, counted without it: between the
    // two listed presets the position lies between, whatever the file holds beside them that is not listed
    // (presets for other bus layouts). Refused as the other writers are when the preset itself changed, and
    // with errorListChanged unless those two are still in the file as listed and next to each other among the
    // presets the list would show (another window changed, reordered or put a preset between them); nothing
    // is written when it stands between them already.
    bool moveUserPreset(unsigned int index, unsigned int position);
    bool moveUserPreset(const ListedPreset& listed, unsigned int position);
    // The same among the rows a window shows of one section, in their order: rows[from] goes to the position.
    bool moveUserPreset(const std::vector<ListedPreset>& rows, unsigned int from, unsigned int position);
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
    // preset (it is listed now). Invalid after any other outcome of those three.
    const QRVChecked<ListedPreset>& getNameTakenBy() const { return nameTakenBy; }
    // The preset the last save, replace, update or edit wrote (or, for an edit with nothing to change, left
    // as it was), as it is listed now; invalid after a refusal.
    const QRVChecked<ListedPreset>& getLastWritten() const { return lastWritten; }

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
    // The favourite the uuids name, in the order found, over the list as it stands.
    unsigned int decideFavorite(const std::vector<std::string>& favourites) const;
    bool writePreset(const juce::String& name, const juce::String& note, const juce::String& url,
                     const juce::String& uuid, Values values, const ListedPreset* listed);
    // Deletes exactly the element the preset was listed from; refused when the file no longer holds it. The
    // change returns where the element stands afterwards (null when it is gone).
    bool changeListedElement(const ListedPreset& listed,
                             const std::function<nlohmann::json*(nlohmann::json&, nlohmann::json*)>& change);
    // Whether a preset element of the user file is, byte for byte, one this store listed.
    bool isListedUnchanged(const nlohmann::json& element) const;
    // The element a listed user preset was read from; null for a factory preset.
    const nlohmann::json* listedElement(unsigned int index) const;
    // When the element just written in the document is the current preset's, the next reload follows it there.
    void followCurrent(const ListedPreset& before, nlohmann::json& document, const nlohmann::json* after);
    // The element just written, as listed after the reload.
    QRVChecked<ListedPreset> listedAfterWrite(const QRVChecked<ListedPreset>& written) const;
    // A writer of a listed preset, reached by its index in the list.
    bool atIndex(unsigned int index, const std::function<bool(const ListedPreset&)>& write);
    // A preset this window listed is no longer in the file as it was: shown anew, and the user asked again.
    bool refuseStale(const char* error = PresetFiles::errorPresetChanged);
    // The uuid the document makes the favourite: the one it names while that names a preset, else the one the
    // factory file decides.
    juce::String favoriteUuidIn(nlohmann::json& document) const;
    // Whether a favourite naming that uuid names a preset of the document or of the factory file.
    bool namesAPreset(nlohmann::json& document, const QRVChecked<juce::String>& uuid) const;
    // The bus the listing is for: presets meant for other layouts are not listed.
    PresetFiles::ChannelCounts listingChannels() const;
    // The uuid the plug-in state records ("LastPresetRecorded"), as it stands; empty without a plug-in state.
    juce::String recordedUuid() const;
    // The preset a uuid names for this instance: the current preset while it holds the uuid, whoever else holds
    // it, else the first that does.
    QRVChecked<unsigned int> indexNaming(const juce::String& uuid) const;
    void keepElements(size_t first, std::vector<nlohmann::json> elements);
    juce::File userFile() const;
    bool fail(const juce::String& error);
    void succeed() { lastError.clear(); }
    juce::AudioProcessorParameter* parameterAt(int position) const;

    // In step with presets: the element of each preset as it was read (null where a file gave none), and how
    // many equal elements of its file came before it.
    std::vector<nlohmann::json> listedElements;
    std::vector<unsigned int> occurrences;
    // The favourite the factory file decides alone, as the user file's favourite is compared with it.
    unsigned int factoryFavoriteIndex = 0;
    std::vector<std::string> factoryFavorites;
    // The preset being left while presetWillChange is emitted.
    QRVChecked<ListedPreset> leaving;
    // Set by a writer that rewrote the current preset's element: where the next reload finds it.
    QRVChecked<ListedPreset> follow;
    juce::String lastError;
    juce::String loadError;
    QRVChecked<ListedPreset> nameTakenBy;
    QRVChecked<ListedPreset> lastWritten;
};

// A normalised value as the real value the parameter model would keep for it; 0 for index 0 and above 33.
float normalisedToSnappedValue(unsigned int index, float normalised);
