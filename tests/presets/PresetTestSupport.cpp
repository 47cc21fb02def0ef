/*
 * Supplies what the preset tests share: a processor with table-driven parameters, temporary preset
 * locations, builders for preset JSON, and a store wired to a plug-in state and a signal log. A
 * test creates TempLocations first, writes its files, then builds a StoreUnderTest and calls init.
 * The log is attached in the constructor, so it also records what init emits.
 */
#include "PresetTestSupport.h"

#include "KDParameterDefinition.h"
#include "ValueCurves.h"

#include <fstream>

// The number indexes the definition table unchecked, so it has to be a valid parameter index.
TestParameter::TestParameter(int number)
    : index(number), realValue(parameterDefinitions[static_cast<size_t>(number)].defaultValue)
{
}

float TestParameter::getValue() const
{
    return valueToNormalised(static_cast<unsigned>(index), realValue.load());
}

void TestParameter::setValue(float normalised)
{
    // The value is kept in real units and snapped, so getValue can return something slightly
    // different from what was set.
    realValue = snapValue(static_cast<unsigned>(index), normalisedToValue(static_cast<unsigned>(index), normalised));
}

float TestParameter::getDefaultValue() const
{
    return valueToNormalised(static_cast<unsigned>(index),
                             parameterDefinitions[static_cast<size_t>(index)].defaultValue);
}

// Changes the value without notifying listeners, so a test has to call updateModified itself if
// the store should notice.
void TestParameter::setReal(float value)
{
    realValue = snapValue(static_cast<unsigned>(index), value);
}

namespace
{
juce::AudioChannelSet layout(int channels)
{
    return juce::AudioChannelSet::canonicalChannelSet(channels);
}
} // namespace

TestProcessor::TestProcessor(int inputs, int outputs)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", layout(inputs), true)
                               .withOutput("Output", layout(outputs), true))
{
    // The processor takes ownership of each parameter. Adding them in number order makes the
    // position equal to the index, which parameter() relies on.
    for (int i = 0; i < PresetFiles::numValues; ++i)
        addParameter(new TestParameter(i));
}

TempLocations::TempLocations()
    : root(juce::File::createTempFile("orv-presets")), previous(PresetFiles::currentLocations())
{
    // createTempFile only picks an unused path, so the folder has to be made here. Folders below
    // it are made by writeFile when needed.
    root.createDirectory();
    PresetFiles::setLocations({ root.getChildFile("home"), root.getChildFile("bundle/Contents/Resources") });
}

TempLocations::~TempLocations()
{
    // The locations are shared by the whole process, so the earlier ones are put back before the
    // folder goes.
    PresetFiles::setLocations(previous);
    root.deleteRecursively();
}

void writeFile(const juce::File& file, const std::string& text)
{
    // Binary mode keeps line ends as given, which the byte comparisons of file contents depend on.
    file.getParentDirectory().createDirectory();
    // Not replaceWithData: it deletes the file for an empty text.
    std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readFile(const juce::File& file)
{
    juce::MemoryBlock block;
    // A file that cannot be read gives the same empty text as an empty file.
    if (! file.loadFileAsData(block))
        return {};
    return block.toString().toStdString();
}

nlohmann::json readJson(const juce::File& file)
{
    // Throws if the file is missing or empty, because an empty text is not valid JSON.
    return nlohmann::json::parse(readFile(file));
}

nlohmann::json presetJson(const std::string& name, const std::string& uuid,
                          const std::vector<std::pair<int, double>>& values)
{
    nlohmann::json preset = { { "name", name }, { "uuid", uuid } };
    // Starts as an object so that a preset without values gets an empty object and not null.
    nlohmann::json plain = nlohmann::json::object();
    for (const auto& [index, value] : values)
        plain[std::to_string(index)] = value;
    preset["values"] = plain;
    return preset;
}

nlohmann::json entryJson(const std::vector<std::pair<std::string, std::vector<nlohmann::json>>>& sections,
                         const std::string& favourite)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [title, presets] : sections)
        list.push_back({ { "section", title }, { "presets", presets } });
    nlohmann::json entry = { { "sections", list } };
    // An empty favourite leaves the key out altogether.
    if (! favourite.empty())
        entry["favorite"] = favourite;
    return entry;
}

void SignalLog::attach(KDJPresetController& store)
{
    store.favoriteChanged.connect(&SignalLog::favoriteChanged, this);
    store.modifiedChanged.connect(&SignalLog::modifiedChanged, this);
    store.presetNameChanged.connect(&SignalLog::presetNameChanged, this);
    store.presetRecorded.connect(&SignalLog::presetRecorded, this);
    store.presetWillChange.connect(&SignalLog::presetWillChange, this);
    store.presetSelected.connect(&SignalLog::presetSelected, this);
    store.sectionOpened.connect(&SignalLog::sectionOpened, this);
    store.presetDidChange.connect(&SignalLog::presetDidChange, this);
    store.presetsReloaded.connect(&SignalLog::presetsReloaded, this);
}

// The store is built from the processor and the state, so both are declared before it and outlive
// it.
StoreUnderTest::StoreUnderTest(int inputs, int outputs)
    : processor(inputs, outputs), store(std::make_shared<KDJPresetController>(processor, state))
{
    store->presetRecorded.connect(&KDJPluginState::setLastPresetRecorded, &state);
    log.attach(*store);
}

KDJPresetController::Values defaultValues()
{
    KDJPresetController::Values values {};
    // These are the table's real values, not normalised ones.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameterDefinitions[i].defaultValue;
    return values;
}

PresetFiles::ListedPreset listedWithUuid(const KDJPresetController& store, const juce::String& uuid)
{
    // Both results are unwrapped without a check, so the uuid must be one that the store lists.
    return store.listedAt(store.indexOfUuid(uuid).get()).get();
}

PresetFiles::ListedPreset unlistedPreset()
{
    return { 1, presetJson("gone", "gone"), 0 };
}
