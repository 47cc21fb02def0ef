#pragma once

#include "KDJPluginState.h"
#include "KDJPresetController.h"
#include "KDJSignals.h"
#include "PresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

// A parameter that keeps its real value snapped to the product's resolution, as the plug-in's own does.
class TestParameter : public juce::AudioProcessorParameter
{
public:
    explicit TestParameter(int number);

    float getValue() const override;
    void setValue(float normalised) override;
    float getDefaultValue() const override;
    juce::String getName(int) const override { return juce::String(index); }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String&) const override { return 0.0f; }

    float real() const { return realValue.load(); }
    void setReal(float value);

private:
    int index;
    std::atomic<float> realValue;
};

// A processor with the product's 34 parameters and no sound.
class TestProcessor : public juce::AudioProcessor
{
public:
    explicit TestProcessor(int inputs = 2, int outputs = 2);

    TestParameter& parameter(int index) { return *static_cast<TestParameter*>(getParameters()[index]); }

    const juce::String getName() const override { return "test"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// A temporary home folder and bundle, made the preset files' locations for the test's lifetime.
class TempLocations
{
public:
    TempLocations();
    ~TempLocations();

    juce::File userFile() const { return root.getChildFile("home/Music/Tavrosine/QrvUserPresets.json"); }
    juce::File factoryFile() const { return root.getChildFile("bundle/Contents/Resources/KDPresets.json"); }

private:
    juce::File root;
    PresetFiles::Locations previous;
};

void writeFile(const juce::File& file, const std::string& text);
std::string readFile(const juce::File& file);
nlohmann::json readJson(const juce::File& file);

// A preset object for a test file: name, uuid and plain values by index.
nlohmann::json presetJson(const std::string& name, const std::string& uuid,
                          const std::vector<std::pair<int, double>>& values = {});
// A product entry of one section per (title, presets).
nlohmann::json entryJson(const std::vector<std::pair<std::string, std::vector<nlohmann::json>>>& sections,
                         const std::string& favourite = {});

// Records the store's signals as texts, in emission order.
class SignalLog : public KDJSignals::Trackable
{
public:
    void attach(KDJPresetController& store);

    std::vector<std::string> entries;

    void favoriteChanged() { entries.push_back("favoriteChanged"); }
    void modifiedChanged(bool m) { entries.push_back(std::string("modifiedChanged(") + (m ? "true" : "false") + ")"); }
    void presetNameChanged(juce::String const& name, bool applied)
    {
        entries.push_back("presetNameChanged(" + name.toStdString() + "," + (applied ? "true" : "false") + ")");
    }
    void presetRecorded(juce::String const& uuid) { entries.push_back("presetRecorded(" + uuid.toStdString() + ")"); }
    void presetWillChange(juce::String uuid) { entries.push_back("presetWillChange(" + uuid.toStdString() + ")"); }
    void presetSelected(unsigned int i) { entries.push_back("presetSelected(" + std::to_string(i) + ")"); }
    void sectionOpened(unsigned int i) { entries.push_back("sectionOpened(" + std::to_string(i) + ")"); }
    void presetDidChange(juce::String uuid) { entries.push_back("presetDidChange(" + uuid.toStdString() + ")"); }
    void presetsReloaded() { entries.push_back("presetsReloaded"); }
};

// A store wired to a test processor and plug-in state the way the processor wires its own.
struct StoreUnderTest
{
    explicit StoreUnderTest(int inputs = 2, int outputs = 2);

    TestProcessor processor;
    KDJPluginState state { "3.15.0" };
    std::shared_ptr<KDJPresetController> store;
    SignalLog log;
};

KDJPresetController::Values defaultValues();

// The first listed preset with that uuid, as a row or a menu names it.
PresetFiles::ListedPreset listedWithUuid(const KDJPresetController& store, const juce::String& uuid);
// A preset no file holds: one that went since its row was listed.
PresetFiles::ListedPreset unlistedPreset();
