#pragma once

#include "QRVChecked.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <string>
#include <vector>

// The two preset files: where they are, how they are read and how the user presets file is changed.
//
// The user presets file is shared by every product of the maker and by every running instance of each, so
// it is only ever changed under an inter-process lock, by reading it again, editing the document and
// replacing the file atomically; a file that does not read back completely is never written over.
namespace PresetFiles
{
inline constexpr int numValues = 34;

inline constexpr char userPresetsPath[] = "~/Music/Tavrosine/QrvUserPresets.json";
inline constexpr char factoryPresetsPath[] = "Contents/Resources/KDPresets.json";
inline constexpr char legacyEntryKey[] = "0417";

inline constexpr char templateSectionText[] =
    R"({"section": "User", "about": "User presets. Hooray!\n", "presets": []})";

// What a refused or failed write reports. The file is unchanged after each of them.
inline constexpr char errorNoUserFile[] = "The user presets file could not be found.";
inline constexpr char errorUnreadable[] = "The user presets file could not be read, so it was left unchanged.";
inline constexpr char errorNotJson[] = "The user presets file is damaged (it is not valid JSON), so it was left unchanged.";
inline constexpr char errorPartlyReadable[] =
    "The user presets file holds entries that cannot be read, so it was left unchanged.";
inline constexpr char errorUnexpectedLayout[] =
    "The user presets file is laid out in an unexpected way, so it was left unchanged.";
inline constexpr char errorTooLarge[] =
    "The user presets file is larger than 64 MB, too large to read, so it was left unchanged.";
inline constexpr char errorNotAFile[] =
    "The user presets file is not a file but a folder or a device, so it was left unchanged.";
inline constexpr char errorLinkLoop[] =
    "The user presets file is a link that leads round in a circle, so it was left unchanged.";
inline constexpr char errorDanglingLink[] =
    "The user presets file is a link to a file that cannot be found, so it was left unchanged.";
inline constexpr char errorDoubledKey[] =
    "The user presets file holds a key written twice in one place, so it was left unchanged.";
// The same, said at load, before anything was tried.
inline constexpr char errorDoubledKeyAtLoad[] =
    "The user presets file holds a key written twice in one place: its presets are shown, but none can be "
    "saved, changed or deleted until that is put right.";
inline constexpr char errorLock[] = "The user presets file is in use and could not be locked.";
inline constexpr char errorLockFileDenied[] =
    "The user presets file's lock file (.QrvUserPresets.json.lock) belongs to another user or is read-only, so "
    "the presets file was left unchanged.";
inline constexpr char errorReadOnlyFile[] = "The user presets file is read-only, so it was left unchanged.";
inline constexpr char errorReadOnlyLocation[] =
    "The user presets file cannot be written there: its folder is read-only.";
inline constexpr char errorWrite[] = "The user presets file could not be written.";
inline constexpr char errorNameTaken[] =
    "Another preset of that name was saved in the meantime, so nothing was changed.";
inline constexpr char errorPresetChanged[] =
    "That preset was renamed, changed or deleted in another window, so nothing was changed.";
inline constexpr char errorListChanged[] = "The list was changed in another window, so nothing was moved.";
inline constexpr char errorNameInUse[] = "Another user preset has that name, so nothing was changed.";
inline constexpr char errorBlankName[] = "A preset name cannot be empty or only blanks, so nothing was changed.";
inline constexpr char errorFactoryPreset[] = "Factory presets cannot be changed, so nothing was changed.";
inline constexpr char errorSharedIdentity[] =
    "That preset shares its identifier with a preset listed before it, so it cannot be made the default.";
inline constexpr char errorNoReadableValues[] =
    "The preset holds no values that can be read, so it was not loaded.";
inline constexpr char errorUnstorableText[] = "The preset name or notes hold characters that cannot be saved.";
inline constexpr char errorUnknownPreset[] = "No preset has that identifier.";
inline constexpr char errorPresetIndex[] = "There is no preset at that position.";

struct Preset
{
    int section = 0;
    juce::String name;
    juce::String note;
    juce::String uuid;
    std::vector<QRVChecked<float>> values;
    int isUser = 0;
    // The preset names values that are no numbers (or values that are no object): not a preset that simply
    // leaves parameters alone.
    bool unreadableValues = false;
};

struct Section
{
    juce::String name;
    bool open = false;
    int first = 0;
    int count = 0;
    int end = 0;
    int isUser = 0;
};

// One preset as a listing of the store showed it: its file (1 user, 0 factory), its element there as it was
// read, and how many equal elements came before it in that file's listing. It names that one element across
// reloads, whatever other presets share its uuid or its name, and a file that no longer holds the element
// as it was no longer holds the preset the user chose.
struct ListedPreset
{
    int isUser = 0;
    nlohmann::json element;
    unsigned int occurrence = 0;

    // As the store shows them; empty where the element has none.
    juce::String name() const;
    juce::String note() const;
    juce::String uuid() const;

    bool operator==(const ListedPreset& other) const
    {
        return isUser == other.isUser && occurrence == other.occurrence && element == other.element;
    }

    // A text that carries it whole (for a form's request), and back; invalid for a text it did not make.
    juce::String toText() const;
    static QRVChecked<ListedPreset> fromText(const juce::String& text);
};

struct ChannelCounts
{
    int inputs = 0;
    int outputs = 0;
};

// Where the "~" of the user file and the bundle of the factory file are. Tests point both at a temporary
// folder before they create a store.
struct Locations
{
    juce::File home;
    juce::File bundleResources;
};

Locations defaultLocations();
Locations currentLocations();
void setLocations(const Locations& locations);

// The one place a preset file's path is resolved: "~/..." in the home folder, "Contents/Resources/..."
// in the bundle's resources, anything else relative to the bundle's resources.
juce::File resolve(int isUser, const juce::String& path);

// The whole text, or an empty text when the file is missing or cannot be read.
std::string readText(const juce::File& file);

// The user presets file's whole text. The result says why a file that is there (or a link that leads nowhere)
// cannot be read; it is empty when the text was read or there is no file.
juce::String readUserText(const juce::File& file, std::string& text);

// Whether the text can be written into a preset file: UTF-8 without surrogate halves (as CESU-8 writes
// them), code points beyond Unicode or other malformed bytes.
bool isStorableText(const juce::String& text);

// A text of a preset file as the store shows it. A NUL would end a juce::String and cut the rest off unseen;
// it shows as U+FFFD instead.
juce::String toDisplayText(const std::string& text);

// Strict JSON, no comments, nesting no deeper than the shared limit; throws nlohmann::json::parse_error.
// A key written twice in one object keeps its last value, as the JSON library reads it; doubledKey (when
// given) says whether the text held one, since a document read that way lost the earlier value.
nlohmann::json parse(const std::string& text, bool* doubledKey = nullptr);

// The form every writer emits: four-space indent, UTF-8, keys in byte order, CR LF line ends, no final line
// end. Throws on a text that is not UTF-8.
std::string serialise(const nlohmann::json& document);

// Whether a name is one a preset can be listed and found by: not empty and not only blanks.
bool isUsableName(const juce::String& name);

// Whether a store on a bus of these channel counts lists the preset element: one meant for other layouts
// stays in the file unlisted. Throws, as the loader does, on a channel list it cannot read.
bool isListedFor(const nlohmann::json& element, ChannelCounts channels);

// Reads one product entry, appending its sections and presets and its favourite uuid, and (when elements is
// given) a copy of each appended preset's element, in step with presets. Throws on the first malformed
// element; what was appended before it stays.
void readProductEntry(const nlohmann::json& entry, int isUser, ChannelCounts channels,
                      std::vector<Section>& sections, std::vector<Preset>& presets,
                      std::vector<std::string>& favourites, std::vector<nlohmann::json>* elements = nullptr);

// Whether the whole document reads without an error the loader would stop at.
bool readsCompletely(const nlohmann::json& document);

// Copies the legacy entry to the product's own key when only the legacy one is there; true when it did.
bool copyLegacyEntry(nlohmann::json& document);

// Edits of a parsed user file. They throw nlohmann::json exceptions on a document of an unexpected layout.
nlohmann::json makePresetObject(const juce::String& name, const juce::String& note, const juce::String& url,
                                const juce::String& uuid, const std::array<float, numValues>& values);
// The preset list of the first section, made from the template when the entry has no usable sections.
nlohmann::json& firstSectionList(nlohmann::json& document);
// Whether the element is a preset of that name, as the store shows it.
bool isNamed(const nlohmann::json& element, const juce::String& name);
// Lookups that add nothing. By name: the first preset of the first section. By uuid or by element: the first
// preset of any section of the entry. Null when there is none.
nlohmann::json* presetNamed(nlohmann::json& document, const juce::String& name);
nlohmann::json* presetWithUuid(nlohmann::json& document, const juce::String& uuid);
nlohmann::json* presetEqualTo(nlohmann::json& document, const nlohmann::json& element, unsigned int occurrence = 0);
// The user file's element of a listed user preset; null when the file no longer holds it as listed.
nlohmann::json* listedIn(nlohmann::json& document, const ListedPreset& listed);
// How many elements equal to this one come before it in the entry's presets, in listing order.
unsigned int occurrenceOf(nlohmann::json& document, const nlohmann::json* element);
// Whether any preset of the entry other than the one given has that name.
bool nameHeldByAnother(nlohmann::json& document, const juce::String& name, const nlohmann::json* except);
// The preset's uuid as the store shows it; empty when it has none.
juce::String uuidOf(const nlohmann::json& element);
// The preset list (a section's "presets") that holds the element; null when none does.
nlohmann::json* listHolding(nlohmann::json& document, const nlohmann::json* element);
// Removes that one preset element from its own list; false when no list holds it.
bool removeElement(nlohmann::json& document, const nlohmann::json* element);
void setFavorite(nlohmann::json& document, const juce::String& uuid);
// The uuid the entry names as its favourite, as the store shows it; invalid when it names none.
QRVChecked<juce::String> favoriteOf(const nlohmann::json& document);

enum class OpenMode
{
    creating,     // a missing file is created (with its folders) and edited from an empty document
    existingOnly, // a missing file is left alone and the edit does not run
    required,     // a missing or empty file is an error
};

struct EditResult
{
    bool written = false;
    juce::String error; // empty unless the edit was refused or failed
};

// Locks the file against every other writer, reads it again, hands the document to the edit (which returns
// false to leave the file alone) and replaces the file with the result. A file that is unreadable, not JSON,
// of the wrong layout or readable only in part is refused and stays byte for byte as it was. Never throws.
//
// A file that holds only the older entry is edited with the entry copied to the product's key, so the first
// write that goes through also makes the one-time conversion.
//
// A symbolic link at the path is written through: the file it leads to is replaced in its own folder and the
// link stays. A link that leads nowhere, or round in a circle, is refused, as is a file whose mode makes it
// read-only; a replaced file keeps its mode and, where the process may, its owner.
EditResult editUserFile(const juce::File& file, OpenMode mode,
                        const std::function<bool(nlohmann::json&)>& edit);

// The one-time conversion of a file that holds only the older entry, written like any edit.
EditResult convertLegacyEntry(const juce::File& file);

} // namespace PresetFiles
