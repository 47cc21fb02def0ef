/*
 * Stores an instance's settings as text attributes of one XML element and reads them back
 * tolerantly, so damaged text yields defaults or a partial result instead of an error. Locks and
 * MIDI mappings are written as JSON, and both readers go through the same guarded parser. The MIDI
 * map also has a decoded cache, which the setter fills along with the text, the getter fills on
 * first use, and a restore empties.
 */
#include "KDJPluginState.h"

#include "NestingLimit.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace
{
using Json = nlohmann::json;

// The text is outside data (a host project, possibly from another version or edited by hand): anything
// that is not JSON reads as nothing.
std::optional<Json> parseJson(const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;
    try
    {
        const auto utf8 = text.toStdString();
        // Checked before the parser runs, so text refused for its nesting is never parsed.
        if (!orv::nesting::jsonNestsWithin(utf8))
            return std::nullopt;
        // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
        auto document = Json::parse(utf8, nullptr, false);
        if (document.is_discarded())
            return std::nullopt;
        return document;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

// A JSON number as an int, a fraction cut off; none when it does not fit, since converting such a number
// has no defined result.
std::optional<int> toInt(const Json& number)
{
    // Tested before the signed case because is_number_integer is also true for unsigned values,
    // and a huge one would wrap when read as int64.
    if (number.is_number_unsigned())
    {
        const auto u = number.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(u);
    }
    if (number.is_number_integer())
    {
        const auto i = number.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(i);
    }
    const auto d = std::trunc(number.get<double>());
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // 2.9 has become 2 by now and passes; 3e9 does not.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(d);
}

// Elements after the second are tolerated.
bool isNumberPair(const Json& value)
{
    return value.is_array() && value.size() >= 2 && value[0].is_number() && value[1].is_number();
}

// Reads [[type, number], index] entries in order up to the first one of another form.
void readMidiMapEntries(const Json& document, KDJMidiMap& map)
{
    if (!document.is_array())
        return;
    for (const auto& entry : document)
    {
        if (!entry.is_array() || entry.size() < 2 || !isNumberPair(entry[0]) || !entry[1].is_number())
            return;
        const auto type = toInt(entry[0][0]);
        const auto number = toInt(entry[0][1]);
        const auto index = toInt(entry[1]);
        // A well-formed entry with an unusable value is only skipped, and reading goes on:
        // [[1,7],33] is mapped, [[1,7],34] is not.
        if (!type || !number || !index || *index < 0 || *index >= KDJPluginState::numParameters)
            continue;
        // When a key occurs twice, the later entry wins.
        map[{static_cast<KDJMidiMessageType>(*type), *number}] = static_cast<unsigned>(*index);
    }
}
} // namespace

KDJPluginState::KDJPluginState(const juce::String& productVersion)
{
    stateElement.setAttribute(lastPresetRecordedAttribute, juce::String());
    stateElement.setAttribute(instantiationVersionAttribute, productVersion);
    // Writes all the locks as false. The MIDI map gets no attribute here, so it reads as empty
    // until one is set or restored.
    setParameterLockStates({});
}

void KDJPluginState::setLastPresetRecorded(const juce::String& uuid)
{
    stateElement.setAttribute(lastPresetRecordedAttribute, uuid);
}

void KDJPluginState::setParameterLockStates(const LockStates& locks)
{
    // Members are written in ascending text order of their names: "0", "1", "10", ... "9".
    auto document = Json::object();
    for (int i = 0; i < numParameters; ++i)
        document[std::to_string(i)] = locks[static_cast<size_t>(i)];
    stateElement.setAttribute(parameterLockStatesAttribute, juce::String(document.dump()));
}

KDJPluginState::LockStates KDJPluginState::getParameterLockStates() const
{
    LockStates locks {};
    const auto document = parseJson(stateElement.getStringAttribute(parameterLockStatesAttribute));
    if (!document || !document->is_object())
        return locks;
    for (int i = 0; i < numParameters; ++i)
    {
        const auto member = document->find(std::to_string(i));
        if (member == document->end() || !member->is_boolean())
            break;
        // Locks read before a break are kept: if member "5" is missing, 0 to 4 hold their stored
        // values and the rest stay unlocked.
        locks[static_cast<size_t>(i)] = member->get<bool>();
    }
    return locks;
}

void KDJPluginState::setMidiMap(const KDJMidiMap& map)
{
    auto document = Json::array();
    // Controller 7 mapped to parameter 3 is written as [[[1,7],3]].
    for (const auto& [key, index] : map)
        document.push_back(Json::array({Json::array({static_cast<int>(key.first), key.second}), index}));
    stateElement.setAttribute(midiMapAttribute, juce::String(document.dump()));
    midiMapCache = map;
}

KDJMidiMap KDJPluginState::getMidiMap()
{
    if (midiMapCache.isValid())
        return midiMapCache.get();

    KDJMidiMap map;
    if (const auto document = parseJson(stateElement.getStringAttribute(midiMapAttribute)))
        readMidiMapEntries(*document, map);
    // Even an empty result from unreadable text is cached, so the text is not parsed again until
    // the next restore.
    midiMapCache = map;
    return map;
}

void KDJPluginState::setAdvancedPaneOpen(bool open)
{
    // Both attributes get the same value, so a reader of either name sees the same state.
    const juce::String value(open ? "1" : "0");
    stateElement.setAttribute(advancedPaneOpenAttribute, value);
    stateElement.setAttribute(advancedPaneIsOpenAttribute, value);
}

void KDJPluginState::restore(const juce::XmlElement& restored)
{
    // The version is filled in on a copy, leaving the caller's element unchanged.
    auto element = restored;
    if (element.getStringAttribute(instantiationVersionAttribute).isEmpty())
        element.setAttribute(instantiationVersionAttribute, juce::String(unversionedStateVersion));
    // Without this, getMidiMap would go on returning the map from before the restore.
    midiMapCache.clear();
    stateElement = std::move(element);
    // Emitted last, so slots that query this object see the restored state.
    stateRestored.emit();
}
