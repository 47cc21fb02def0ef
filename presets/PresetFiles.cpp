/*
 * Turns preset files into sections and presets, and edits the user's file under a lock. For
 * reading, resolve yields the file, readText or readUserText its bytes, parse the document, and
 * readProductEntry appends what it finds to the caller's lists. Writing goes through editFile,
 * which locks, reads the file again, copies an older entry if needed, checks that the entry can be
 * read, runs the caller's edit and replaces the file. The lookup functions return pointers into
 * the document handed to them, which last only while that document and the list around them stay
 * unchanged. The install locations are shared state behind a mutex.
 */
#include "PresetFiles.h"

#include "InstallPaths.h"
#include "KDParameterDefinition.h"
#include "KDProductConstants.h"
#include "parseJson.h"
#include "SharedFile.h"
#include "ValueCurves.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

using nlohmann::json;

namespace PresetFiles
{
namespace
{
// Far beyond any preset file; anything larger is not read at all rather than read in part.
constexpr std::size_t maximumFileSize = 64 * 1024 * 1024;

// Two characters long, which is what resolve cuts off with substring(2); the two must change
// together.
constexpr char homePrefix[] = "~/";
constexpr char bundleResourcesPrefix[] = "Contents/Resources/";

// Guards the object behind locationsStorage; currentLocations and setLocations take it before they
// touch the reference.
std::mutex locationsMutex;

// Call with locationsMutex held. The defaults are worked out on the first call, so even a first
// setLocations computes them before overwriting them.
Locations& locationsStorage()
{
    static Locations locations = defaultLocations();
    return locations;
}

// Whether a text of the file is the one the store shows: the same, or the same once its NULs show.
bool sameAsShown(const std::string& stored, const std::string& shown)
{
    // A stored "a", NUL, "b" is shown with U+FFFD in the middle, so a name that comes back from
    // the display matches only after the same conversion. Texts without a NUL skip the conversion.
    if (stored.find('\0') == std::string::npos)
        return stored == shown;
    return toDisplayText(stored).toStdString() == shown;
}

// Reasons without a text of their own, ReadFailure::none included, come out as errorUnreadable.
const char* readFailureText(orv::fileio::ReadFailure why)
{
    switch (why)
    {
        case orv::fileio::ReadFailure::tooLarge: return errorTooLarge;
        case orv::fileio::ReadFailure::notAFile: return errorNotAFile;
        case orv::fileio::ReadFailure::linkLoop: return errorLinkLoop;
        default: return errorUnreadable;
    }
}

// Takes a nonzero code from writeTarget; callers test for 0 first, since 0 would come out as
// errorUnreadable.
const char* linkFailureText(int code)
{
    switch (code)
    {
        case ENOENT: return errorDanglingLink;
        case ELOOP: return errorLinkLoop;
        default: return errorUnreadable;
    }
}

// A folder or temporary file that cannot be made for want of permission is a location the process may not
// write; anything else (a full disk) is a failed write.
const char* writeFailureText(int code)
{
    switch (code)
    {
        case EACCES:
        case EPERM:
        case EROFS: return errorReadOnlyLocation;
        default: return errorWrite;
    }
}

// Likewise for the lock file, except that a lock held elsewhere, or a lock file that is no file, is in use.
const char* lockFailureText(int code)
{
    switch (code)
    {
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOSPC:
        // The permission codes become errorReadOnlyLocation here, while ENOSPC and EDQUOT fall
        // through to errorWrite.
        case EDQUOT: return writeFailureText(code);
        default: return errorLock;
    }
}

std::string toUtf8(const juce::String& text)
{
    return text.toStdString();
}

// Arrays and objects are walked in order (an object's members in key order); null holds nothing; any other
// value is an error of the file.
template <typename Visit>
void forEachElement(const json& list, const char* what, Visit&& visit)
{
    if (list.is_null())
        return;
    if (! list.is_array() && ! list.is_object())
        throw std::runtime_error(std::string("preset file: \"") + what + "\" is neither a list nor null");
    for (const auto& element : list)
        visit(element);
}

// Booleans count as 1 or 0, and an integer keeps only its low 32 bits: 4294967298 becomes 2. A
// string, null or nested value throws, which makes the whole entry unreadable.
int channelCount(const json& element)
{
    if (element.is_boolean())
        return element.get<bool>() ? 1 : 0;
    if (element.is_number_integer())
        return static_cast<int>(static_cast<std::int32_t>(element.get<std::int64_t>()));
    if (element.is_number_unsigned())
        return static_cast<int>(static_cast<std::int32_t>(element.get<std::uint64_t>()));
    if (element.is_number_float())
    {
        // Truncated toward zero; values beyond the int range cannot match a bus and are pinned to it.
        const double value = std::trunc(element.get<double>());
        // The negated test also catches a NaN, which fails every comparison, so the cast below
        // only sees values an int can hold. 2.9 gives 2, and 5e9 is pinned to 2147483647 by the
        // next test.
        if (! (value >= std::numeric_limits<std::int32_t>::min()))
            return std::numeric_limits<std::int32_t>::min();
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
        return static_cast<int>(value);
    }
    throw std::runtime_error("preset file: a channel count is neither a number nor a boolean");
}

// The (input, output) pairs the preset is meant for; an empty list suits every layout.
std::vector<std::pair<int, int>> channelPairs(const json& channels)
{
    std::vector<std::pair<int, int>> pairs;
    if (! channels.is_array() && ! channels.is_object())
        return pairs;

    for (const auto& member : channels)
    {
        // Arrays of another length and plain numbers are passed over. [[2, 2], [1]] yields only
        // (2, 2), and [2, 2] without inner lists yields no pair at all, which suits every layout.
        if (member.is_array() && member.size() == 2)
            pairs.emplace_back(channelCount(member[0]), channelCount(member[1]));
        else if (member.is_object() && member.size() == 2)
            throw std::runtime_error("preset file: a channel pair is an object");
    }
    return pairs;
}

// Unsigned is tested first because is_number_integer is also true for unsigned numbers; read as
// int64, a value of 2^63 or more would turn negative.
float plainValue(const json& number)
{
    if (number.is_number_unsigned())
        return static_cast<float>(number.get<std::uint64_t>());
    if (number.is_number_integer())
        return static_cast<float>(number.get<std::int64_t>());
    return static_cast<float>(number.get<double>());
}

// Returns one slot per parameter. A parameter without a number in the file keeps its
// default-constructed slot, and nothing here throws for a wrong type: the problem is reported
// through unreadable, so the preset can still be listed.
std::vector<QRVChecked<float>> readValues(const json& preset, bool& unreadable)
{
    std::vector<QRVChecked<float>> values(numValues);
    const auto found = preset.find("values");
    // Absent or null values are an ordinary preset without values; a list, text or number in their
    // place is flagged.
    unreadable = found != preset.end() && ! found->is_null() && ! found->is_object();
    if (found == preset.end() || ! found->is_object())
        return values;

    for (int i = 0; i < numValues; ++i)
    {
        // Keys are the decimal parameter index, "0", "1" and so on, as makePresetObject writes
        // them. A null member also counts as unreadable, and keys from numValues upward are not
        // looked at.
        const auto member = found->find(std::to_string(i));
        if (member != found->end() && member->is_number())
            values[static_cast<size_t>(i)] = valueToNormalised(static_cast<unsigned>(i), plainValue(*member));
        else if (member != found->end())
            unreadable = true;
    }

    // A parameter may follow another one's stored value while a switch parameter is fully on.
    for (int i = 0; i < numValues; ++i)
    {
        const auto& definition = parameterDefinitions[static_cast<size_t>(i)];
        if (! definition.follows)
            continue;
        // As an unsigned index a negative number becomes huge, so the single upper-bound test
        // below also rejects it.
        const auto control = static_cast<size_t>(definition.followSwitch);
        const auto source = static_cast<size_t>(definition.followSource);
        if (control >= values.size() || source >= values.size())
            continue;
        // The switch must be exactly 1.0; the followed value then replaces whatever the file held
        // for this parameter. Inverted, a source of 0.25 gives 0.75. Values are replaced in place
        // in index order, so a source with a lower index that itself follows another has already
        // been replaced.
        if (values[control].valid && values[control].value == 1.0f && values[source].valid)
            values[static_cast<size_t>(i)] =
                definition.followInverted == 1 ? 1.0f - values[source].value : values[source].value;
    }
    return values;
}

// The first section object of the entry, made from the template when the entry has no usable sections.
json& firstSection(json& document)
{
    // Indexing creates the entry when it is missing and turns a null document into an object. A
    // document or entry of another type makes the indexing throw a json::exception, which editFile
    // reports as errorUnexpectedLayout.
    json& entry = document[productCode];
    auto sections = entry.is_object() ? entry.find("sections") : entry.end();
    const bool usable = entry.is_object() && sections != entry.end()
                        && (sections->is_array() || sections->is_object()) && ! sections->empty();
    if (! usable)
        entry["sections"] = json::array({ json::parse(templateSectionText) });

    json& list = entry["sections"];
    // For an object the first section is the one whose key sorts first, matching the order in
    // which forEachElement walks it.
    return list.is_array() ? list.front() : list.begin().value();
}

// Looks up the same list as firstSectionList but creates nothing: whatever is absent or of the
// wrong type gives nullptr, so a search leaves the document as it was.
json* firstSectionPresets(json& document)
{
    if (! document.is_object())
        return nullptr;
    const auto entry = document.find(productCode);
    if (entry == document.end() || ! entry->is_object())
        return nullptr;
    const auto sections = entry->find("sections");
    if (sections == entry->end() || ! (sections->is_array() || sections->is_object()) || sections->empty())
        return nullptr;
    json& section = sections->is_array() ? sections->front() : sections->begin().value();
    if (! section.is_object())
        return nullptr;
    const auto presets = section.find("presets");
    if (presets == section.end() || ! presets->is_array())
        return nullptr;
    return &*presets;
}

// An element without a uuid, or with one that is not a string, matches nothing rather than
// throwing.
bool hasUuid(const json& element, const std::string& uuid)
{
    if (! element.is_object())
        return false;
    const auto found = element.find("uuid");
    return found != element.end() && found->is_string() && sameAsShown(found->get_ref<const std::string&>(), uuid);
}

// Covers the lists of all sections and skips what has the wrong shape, where forEachElement would
// throw. It cannot be stopped early, so callers that want the first match keep a flag or pointer
// of their own.
template <typename EditList>
void forEachPresetList(json& document, EditList&& edit)
{
    if (! document.is_object())
        return;
    const auto entry = document.find(productCode);
    if (entry == document.end() || ! entry->is_object())
        return;
    const auto sections = entry->find("sections");
    if (sections == entry->end() || ! (sections->is_array() || sections->is_object()))
        return;
    for (auto& section : *sections)
    {
        if (! section.is_object())
            continue;
        const auto presets = section.find("presets");
        if (presets != section.end() && presets->is_array())
            edit(*presets);
    }
}

// The file stays in the same folder and gains a leading dot: "User.json" with ".lock" gives
// ".User.json.lock".
juce::File siblingOf(const juce::File& file, const char* suffix)
{
    return file.getSiblingFile("." + file.getFileName() + suffix);
}

} // namespace

Locations defaultLocations()
{
    // Without a known resources folder the member stays an empty File, which resolve takes to mean
    // that no bundled path can be resolved.
    const auto resources = orv::defaultInstallLocations().bundleResources;
    return { juce::File::getSpecialLocation(juce::File::userHomeDirectory),
             resources.empty() ? juce::File() : juce::File(juce::String(resources.string())) };
}

Locations currentLocations()
{
    // The copy is made while the lock is held, so the caller gets a home and resources folder that
    // belong together.
    std::lock_guard<std::mutex> guard(locationsMutex);
    return locationsStorage();
}

void setLocations(const Locations& locations)
{
    std::lock_guard<std::mutex> guard(locationsMutex);
    locationsStorage() = locations;
}

// An empty File means that the path has no location: a relative user path, a "~/" path without a
// known home, or a bundled path without a resources folder. With the home at /home/u,
// "~/Sets/a.json" becomes /home/u/Sets/a.json.
juce::File resolve(int isUser, const juce::String& path)
{
    const Locations locations = currentLocations();
    if (isUser == 1)
    {
        if (path.startsWith(homePrefix))
            return locations.home == juce::File() ? juce::File() : locations.home.getChildFile(path.substring(2));
        return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    }

    if (locations.bundleResources == juce::File())
        return {};
    // bundleResources already is that folder, so the prefix is dropped;
    // "Contents/Resources/a.json" and "a.json" name the same file.
    if (path.startsWith(bundleResourcesPrefix))
        return locations.bundleResources.getChildFile(path.substring(juce::String(bundleResourcesPrefix).length()));
    return locations.bundleResources.getChildFile(path);
}

// A missing, oversized or unreadable file gives the same empty text as an empty one; use
// readUserText where the difference matters.
std::string readText(const juce::File& file)
{
    std::string text;
    if (file == juce::File()
        || orv::fileio::readWholeFile(file.getFullPathName().toStdString(), text, maximumFileSize)
               != orv::fileio::ReadStatus::ok)
        return {};
    return text;
}

// Returns the error to show, not the content. An empty return covers a file that was read and also
// one that does not exist; in the second case there is simply nothing to parse.
juce::String readUserText(const juce::File& file, std::string& text)
{
    text.clear();
    if (file == juce::File())
        return {};
    const std::filesystem::path path = file.getFullPathName().toStdString();
    auto why = orv::fileio::ReadFailure::none;
    switch (orv::fileio::readWholeFile(path, text, maximumFileSize, &why))
    {
        case orv::fileio::ReadStatus::ok: return {};
        case orv::fileio::ReadStatus::failed: return readFailureText(why);
        case orv::fileio::ReadStatus::missing: break;
    }
    // Nothing at the path, or a link to nothing (a share that is not mounted): only the latter is worth a word.
    std::filesystem::path target;
    // A path with nothing at it gives 0 here and stays silent, while a link whose end is missing
    // gives ENOENT and so errorDanglingLink.
    const int code = orv::fileio::writeTarget(path, target);
    return code == 0 ? juce::String() : juce::String(linkFailureText(code));
}

// Dumps the text with the strict handler that serialise uses and throws the result away: what
// matters is whether invalid UTF-8 raises type_error. A text refused here would make the later
// write fail as a whole.
bool isStorableText(const juce::String& text)
{
    try
    {
        json(text.toStdString()).dump(-1, ' ', false, json::error_handler_t::strict);
        return true;
    }
    catch (const json::type_error&)
    {
        return false;
    }
}

// Blanks alone do not make a name; the name itself is not trimmed for the caller.
bool isUsableName(const juce::String& name)
{
    return name.trim().isNotEmpty();
}

namespace
{
// Gives an empty text when the element is no object or the key is absent or not a string, so the
// accessors below can be called on whatever element was listed.
juce::String shownString(const json& element, const char* key)
{
    const auto found = element.is_object() ? element.find(key) : element.end();
    return found != element.end() && found->is_string() ? toDisplayText(found->get_ref<const std::string&>())
                                                         : juce::String();
}
} // namespace

juce::String ListedPreset::name() const
{
    return shownString(element, "name");
}

juce::String ListedPreset::note() const
{
    return shownString(element, "note");
}

juce::String ListedPreset::uuid() const
{
    return shownString(element, "uuid");
}

// Writes three parts that fromText splits again. Occurrences count from 0, so the second of two
// equal user presets starts with "1 1 " and its JSON follows.
juce::String ListedPreset::toText() const
{
    // ASCII only, so the text survives any conversion a request's values go through.
    return juce::String(isUser) + " " + juce::String(occurrence) + " "
           + juce::String(element.dump(-1, ' ', true, json::error_handler_t::replace));
}

QRVChecked<ListedPreset> ListedPreset::fromText(const juce::String& text)
{
    // Only the first two spaces separate parts; later ones belong to the JSON and stay in it.
    const auto isUserText = text.upToFirstOccurrenceOf(" ", false, false);
    const auto rest = text.fromFirstOccurrenceOf(" ", false, false);
    const auto occurrenceText = rest.upToFirstOccurrenceOf(" ", false, false);
    // containsOnly accepts an empty text, hence the separate test. Nine digits reach at most
    // 999999999, which fits an unsigned int without wrapping.
    if ((isUserText != "0" && isUserText != "1") || ! occurrenceText.containsOnly("0123456789")
        || occurrenceText.isEmpty() || occurrenceText.length() > 9)
        return {};
    ListedPreset listed;
    listed.isUser = isUserText.getIntValue();
    listed.occurrence = static_cast<unsigned int>(occurrenceText.getLargeIntValue());
    try
    {
        listed.element = parse(rest.fromFirstOccurrenceOf(" ", false, false).toStdString());
    }
    catch (const json::exception&)
    {
        return {};
    }
    return listed;
}

// A juce::String ends at the first NUL, so the rest of such a text would be lost. Each NUL is
// shown as U+FFFD instead, and sameAsShown relies on exactly this replacement.
juce::String toDisplayText(const std::string& text)
{
    if (text.find('\0') == std::string::npos)
        return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    std::string shown;
    // Each replaced NUL adds two bytes, so the spare 16 cover eight of them before the buffer has
    // to grow.
    shown.reserve(text.size() + 16);
    for (const char c : text)
    {
        if (c == '\0')
            shown += "\xEF\xBF\xBD";
        else
            shown += c;
    }
    return juce::String::fromUTF8(shown.data(), static_cast<int>(shown.size()));
}

// Malformed text throws. Pass doubledKey when the document is to be written back, as editFile
// does; fromText has no use for it.
json parse(const std::string& text, bool* doubledKey)
{
    return orv::nesting::parseJson(text, doubledKey);
}

// Throws on text that is not valid UTF-8, which editFile catches before the file is touched.
std::string serialise(const json& document)
{
    const std::string text = document.dump(4, ' ', false, json::error_handler_t::strict);
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        // Line breaks inside JSON strings are escaped by dump, so a raw newline here is layout
        // only, and turning it into CR LF changes no stored text.
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

// Both counts must match one pair exactly: with [[1, 2], [2, 2]], one input and two outputs are
// listed, two inputs and one output are not. A malformed pair throws out of channelPairs.
bool isListedFor(const json& element, ChannelCounts channels)
{
    if (! element.is_object())
        return false;
    const auto list = element.find("channels");
    if (list == element.end() || list->is_null())
        return true;
    const auto pairs = channelPairs(*list);
    const std::pair<int, int> current { channels.inputs, channels.outputs };
    return pairs.empty() || std::find(pairs.begin(), pairs.end(), current) != pairs.end();
}

// Appends to the lists without clearing them, so several entries can be gathered into one set.
// Malformed sections or presets throw, and what was appended before that point stays in the lists.
void readProductEntry(const json& entry, int isUser, ChannelCounts channels, std::vector<Section>& sections,
                      std::vector<Preset>& presets, std::vector<std::string>& favourites, std::vector<json>* elements)
{
    if (! entry.is_object())
        return;

    // empty() is true for null, an empty list and an empty object, which are skipped; another
    // value that is not a string throws in get.
    if (const auto favourite = entry.find("favorite"); favourite != entry.end() && ! favourite->empty())
        favourites.push_back(favourite->get<std::string>());

    const auto sectionList = entry.find("sections");
    if (sectionList == entry.end())
        return;

    forEachElement(*sectionList, "sections", [&](const json& section) {
        if (! section.is_object())
            throw std::runtime_error("preset file: a section is not an object");
        // A section must carry its title even when it has no presets, as at() throws when the key
        // is missing.
        const juce::String name = toDisplayText(section.at("section").get<std::string>());
        const int first = static_cast<int>(presets.size());

        const auto presetList = section.find("presets");
        if (presetList == section.end())
            return;

        forEachElement(*presetList, "presets", [&](const json& element) {
            if (! element.is_object())
                throw std::runtime_error("preset file: a preset is not an object");

            Preset preset;
            preset.name = toDisplayText(element.at("name").get<std::string>());
            if (const auto note = element.find("note"); note != element.end() && ! note->is_null())
                preset.note = toDisplayText(note->get<std::string>());
            if (const auto uuid = element.find("uuid"); uuid != element.end())
                preset.uuid = toDisplayText(uuid->get<std::string>());

            // Tested after the texts are read, so a preset with a malformed name, note or uuid
            // throws whatever the layout. That lets readsCompletely check a file with default
            // channel counts.
            if (! isListedFor(element, channels))
                return;

            preset.values = readValues(element, preset.unreadableValues);
            // The section is appended only after its presets, so the current size is the index it
            // will get. If none of its presets is listed it is not appended, and the next section
            // takes that index.
            preset.section = static_cast<int>(sections.size());
            preset.isUser = isUser;
            // Pushed together with the preset, so when both lists start out equally long, the same
            // index finds the preset and its JSON.
            if (elements != nullptr)
                elements->push_back(element);
            presets.push_back(std::move(preset));
        });

        // With 5 presets already gathered and 3 added here, the section starts at 5, holds 3 and
        // ends at 8. A section with nothing for this layout is left out.
        const int end = static_cast<int>(presets.size());
        if (end > first)
            sections.push_back({ name, false, first, end - first, end, isUser });
    });
}

// A trial run of readProductEntry whose lists are thrown away; only whether it throws counts. Null
// passes because editFile starts from a null document when the file is missing or empty, and a
// document without this product's entry has nothing to misread.
bool readsCompletely(const json& document)
{
    if (document.is_null())
        return true;
    if (! document.is_object())
        return false;
    const auto entry = document.find(productCode);
    if (entry == document.end())
        return true;

    std::vector<Section> sections;
    std::vector<Preset> presets;
    std::vector<std::string> favourites;
    try
    {
        readProductEntry(*entry, 1, {}, sections, presets, favourites);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Returns true only when it changed the document. An existing product entry wins, and the older
// entry is copied, not moved, so it stays in the file.
bool copyLegacyEntry(json& document)
{
    if (! document.is_object() || ! document.contains(legacyEntryKey) || document.contains(productCode))
        return false;
    document[productCode] = document[legacyEntryKey];
    return true;
}

json makePresetObject(const juce::String& name, const juce::String& note, const juce::String& url,
                      const juce::String& uuid, const std::array<float, numValues>& values)
{
    json plain = json::object();
    // Widening a float to double is exact, so the value reads back as the same float: 0.1f is
    // written as 0.10000000149011612.
    for (int i = 0; i < numValues; ++i)
        plain[std::to_string(i)] = static_cast<double>(values[static_cast<size_t>(i)]);

    // Each inner list is a pair that begins with a string, which is why the library builds an
    // object from them and not a list of lists.
    return json { { "name", toUtf8(name) }, { "note", toUtf8(note) }, { "url", toUtf8(url) },
                  { "uuid", toUtf8(uuid) }, { "values", std::move(plain) } };
}

// Creates entry, section and list as needed, so a caller can append to the result even when the
// document began as null.
json& firstSectionList(json& document)
{
    json& list = firstSection(document)["presets"];
    if (list.is_null())
        list = json::array();
    // Presets kept as an object can be loaded, as forEachElement accepts them, but nothing can be
    // appended there; editFile turns this exception into errorUnexpectedLayout.
    if (! list.is_array())
        throw std::runtime_error("preset file: the first section's presets are not a list");
    return list;
}

// The comparison is exact: case and surrounding blanks count.
bool isNamed(const json& element, const juce::String& name)
{
    const auto found = element.is_object() ? element.find("name") : element.end();
    return found != element.end() && found->is_string()
           && sameAsShown(found->get_ref<const std::string&>(), toUtf8(name));
}

// Searches the first section only and returns the first match; nameHeldByAnother looks through all
// of them.
json* presetNamed(json& document, const juce::String& name)
{
    json* list = firstSectionPresets(document);
    if (list == nullptr)
        return nullptr;
    for (auto& element : *list)
        if (isNamed(element, name))
            return &element;
    return nullptr;
}

// If several presets share a uuid, the first one in file order is returned.
json* presetWithUuid(json& document, const juce::String& uuid)
{
    const std::string key = toUtf8(uuid);
    json* hit = nullptr;
    forEachPresetList(document, [&](json& list) {
        for (auto& element : list)
            if (hit == nullptr && hasUuid(element, key))
                hit = &element;
    });
    return hit;
}

json* presetEqualTo(json& document, const json& wanted, unsigned int occurrence)
{
    json* hit = nullptr;
    unsigned int seen = 0;
    forEachPresetList(document, [&](json& list) {
        // The order of the tests matters: seen grows only for equal elements. With equal presets
        // at positions 1 and 4, occurrence 1 skips the first and returns the one at 4.
        for (auto& element : list)
            if (hit == nullptr && element == wanted && seen++ == occurrence)
                hit = &element;
    });
    return hit;
}

// Finds the preset by content, not position, so it is still found after others were inserted or
// removed. If its own content has changed since it was listed, the result is nullptr, as it is for
// presets that are not the user's.
json* listedIn(json& document, const ListedPreset& listed)
{
    return listed.isUser == 1 ? presetEqualTo(document, listed.element, listed.occurrence) : nullptr;
}

// The inverse of presetEqualTo: counts the equal presets ahead of this one, so the number leads
// back to the same element. The pointer must lead into this document, since the element is
// recognised by address.
unsigned int occurrenceOf(json& document, const json* element)
{
    unsigned int before = 0;
    bool found = false;
    forEachPresetList(document, [&](json& list) {
        for (auto& other : list)
        {
            if (found || &other == element)
            {
                found = true;
                continue;
            }
            if (other == *element)
                ++before;
        }
    });
    return before;
}

// The preset given as except is recognised by address, so it may keep its own name during a
// rename; nullptr exempts none.
bool nameHeldByAnother(json& document, const juce::String& name, const json* except)
{
    bool held = false;
    forEachPresetList(document, [&](json& list) {
        for (const auto& element : list)
            held = held || (&element != except && isNamed(element, name));
    });
    return held;
}

juce::String uuidOf(const json& element)
{
    const auto found = element.is_object() ? element.find("uuid") : element.end();
    return found != element.end() && found->is_string() ? toDisplayText(found->get_ref<const std::string&>())
                                                         : juce::String();
}

// Compares addresses, so a copy of a preset is not found, however equal it is.
json* listHolding(json& document, const json* element)
{
    json* holder = nullptr;
    forEachPresetList(document, [&](json& list) {
        for (const auto& other : list)
            if (holder == nullptr && &other == element)
                holder = &list;
    });
    return holder;
}

// Removes the element at that address and leaves equal presets elsewhere alone; returns false when
// it is in none of the lists.
bool removeElement(json& document, const json* element)
{
    bool removed = false;
    forEachPresetList(document, [&](json& list) {
        for (size_t i = 0; ! removed && i < list.size(); ++i)
        {
            if (&list[i] != element)
                continue;
            // Later elements move down one place, so pointers to this and later presets of the
            // list no longer name the same ones. After index 1 of three is erased, the former
            // third sits at its address.
            list.erase(i);
            removed = true;
        }
    });
    return removed;
}

// Creates the product entry when it is missing. The uuid is not checked against the presets, so
// that is up to the caller.
void setFavorite(json& document, const juce::String& uuid)
{
    document[productCode]["favorite"] = toUtf8(uuid);
}

QRVChecked<juce::String> favoriteOf(const json& document)
{
    if (! document.is_object())
        return {};
    const auto entry = document.find(productCode);
    if (entry == document.end() || ! entry->is_object())
        return {};
    // Null, an empty list and an empty object name nothing, as the loader reads them.
    const auto favourite = entry->find("favorite");
    // A favourite of another type counts as none here, whereas readProductEntry throws on it.
    if (favourite == entry->end() || favourite->empty() || ! favourite->is_string())
        return {};
    return toDisplayText(favourite->get_ref<const std::string&>());
}

namespace
{
// Three outcomes: an error text, written set to true, or neither when there was nothing to do. The
// edit runs at most once, on a document read while the lock is held.
EditResult editFile(const juce::File& file, OpenMode mode, const std::function<bool(json&)>& edit,
                    bool writeConversionAlone)
{
    EditResult result;
    const auto refuse = [&result](const char* error) {
        result.error = error;
        return result;
    };
    try
    {
        if (file == juce::File())
            return mode != OpenMode::existingOnly ? refuse(errorNoUserFile) : result;

        // With existingOnly an absent file ends here, before any folder or lock file is made. A
        // mode that is neither of these two goes on and may create the file.
        if (! file.existsAsFile())
        {
            if (mode == OpenMode::existingOnly)
                return result;
            if (mode == OpenMode::required)
                return refuse(errorNoUserFile);
        }

        // Another writer may be creating the same folders at the same moment; what counts is that they exist.
        std::error_code folderError;
        std::filesystem::create_directories(file.getParentDirectory().getFullPathName().toStdString(), folderError);
        if (! file.getParentDirectory().isDirectory())
            return refuse(writeFailureText(folderError.value()));

        // Every writer locks beside the path they all know, wherever a link there leads.
        const std::filesystem::path path = file.getFullPathName().toStdString();
        const std::filesystem::path lockPath = siblingOf(file, ".lock").getFullPathName().toStdString();
        // Lives until the try block ends, so reading, editing and replacing form one step for
        // every writer that takes the same lock.
        orv::fileio::ExclusiveFileLock lock(lockPath);
        if (! lock.isHeld())
        {
            // A lock file that is there but may not be opened is another user's, not a read-only folder.
            std::error_code ignored;
            // symlink_status does not follow links, so even a dangling link counts as there.
            // EACCES with no lock file present points at the folder and becomes
            // errorReadOnlyLocation instead.
            const bool lockFileThere = std::filesystem::symlink_status(lockPath, ignored).type()
                                       != std::filesystem::file_type::not_found;
            const bool denied = lock.error() == EACCES || lock.error() == EPERM;
            return refuse(denied && lockFileThere ? errorLockFileDenied : lockFailureText(lock.error()));
        }

        std::filesystem::path target;
        // From here on the work is done on the end of any link; replacing the path itself would
        // put a plain file in the link's place.
        if (const int code = orv::fileio::writeTarget(path, target); code != 0)
            return refuse(linkFailureText(code));

        // Read again under the lock: another instance may have written since this one last loaded.
        std::string text;
        auto why = orv::fileio::ReadFailure::none;
        const auto status = orv::fileio::readWholeFile(target, text, maximumFileSize, &why);
        if (status == orv::fileio::ReadStatus::failed)
            return refuse(readFailureText(why));
        // The file may have gone between the first check and the lock, so existingOnly has to be
        // tested again.
        if (status == orv::fileio::ReadStatus::missing && mode == OpenMode::existingOnly)
            return result;
        // A file that exists but is empty is not valid JSON for required; other modes start it
        // afresh from a null document.
        if (text.empty() && mode == OpenMode::required)
            return refuse(status == orv::fileio::ReadStatus::missing ? errorNoUserFile : errorNotJson);

        json document;
        if (! text.empty())
        {
            try
            {
                bool doubledKey = false;
                document = parse(text, &doubledKey);
                // Written back, the document would keep only the last of the two values.
                if (doubledKey)
                    return refuse(errorDoubledKey);
            }
            catch (const json::parse_error&)
            {
                return refuse(errorNotJson);
            }
        }

        // The older entry is this product's presets until the conversion is written: an edit that created the
        // entry afresh would hide them.
        const bool converted = copyLegacyEntry(document);
        // Runs after the copy, so a copied older entry is checked too. A top-level list or number
        // gives errorUnexpectedLayout; an object whose entry fails gives errorPartlyReadable.
        if (! readsCompletely(document))
            return refuse(document.is_object() ? errorPartlyReadable : errorUnexpectedLayout);

        // A separate try, so that a failing edit is reported as a layout error and not as
        // errorWrite by the outer handler. json::exception does not derive from
        // std::runtime_error, which is why both are caught.
        try
        {
            // An edit that returns false leaves the file alone, and a conversion made only in
            // memory is dropped with it unless writeConversionAlone is set. When the edit returns
            // true, the conversion is saved along with it.
            if (! edit(document) && ! (converted && writeConversionAlone))
                return result;
        }
        catch (const json::exception&)
        {
            return refuse(errorUnexpectedLayout);
        }
        catch (const std::runtime_error&)
        {
            return refuse(errorUnexpectedLayout);
        }

        // Putting a new file in place of the old one can succeed on the folder's permissions
        // alone, so the file's own read-only state has to be asked for.
        if (orv::fileio::isReadOnlyFile(target))
            return refuse(errorReadOnlyFile);

        const auto temporary = orv::fileio::temporaryBeside(target);
        int code = 0;
        // The text is built before the call begins, so an exception from serialise leaves the old
        // file as it was.
        if (! orv::fileio::replaceFileAtomically(target, temporary, serialise(document), &code))
            return refuse(writeFailureText(code));
        result.written = true;
    }
    catch (const std::exception&)
    {
        // Out of memory, or a text that is not UTF-8: nothing was written.
        result.written = false;
        result.error = errorWrite;
    }
    return result;
}
} // namespace

// The callback works on the document while the lock is held and returns whether to write it.
// Pointers it takes into the document are dead once this returns.
EditResult editUserFile(const juce::File& file, OpenMode mode, const std::function<bool(json&)>& edit)
{
    return editFile(file, mode, edit, false);
}

// The callback declines every edit, so the file is written only if copyLegacyEntry changed
// something. A second call finds the product entry in place and writes nothing.
EditResult convertLegacyEntry(const juce::File& file)
{
    return editFile(file, OpenMode::existingOnly, [](json&) { return false; }, true);
}

} // namespace PresetFiles
