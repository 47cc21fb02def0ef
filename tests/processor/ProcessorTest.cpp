#include "AllocationCounter.h"
#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDJPresetController.h"
#include "KDParameterDefinition.h"
#include "KDProductConstants.h"
#include "dsp/QRVPublicDSP.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace processor_test
{
std::array<float, kNumParameters> valuesOf(const KDJAudioProcessor& p)
{
    std::array<float, kNumParameters> values {};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = p.parameters[i]->getValue();
    return values;
}

juce::MemoryBlock saved(KDJAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

std::unique_ptr<juce::XmlElement> decoded(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

juce::MemoryBlock encoded(const juce::XmlElement& root)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    return block;
}

// Text in the framework's binary XML framing, whatever it holds; as the framework writes it, with the zero
// byte that ends it, or without.
juce::MemoryBlock framedText(const std::string& text, bool withEndingZero = true)
{
    juce::MemoryBlock block;
    const auto length = text.size() + (withEndingZero ? 1 : 0);
    const juce::uint32 header[2] {0x21324356, static_cast<juce::uint32>(length)};
    block.append(header, sizeof(header));
    block.append(text.c_str(), length);
    return block;
}

void restore(KDJAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Parameters moved away from their defaults, so a restore that keeps them is told from one that resets them.
void moveAll(KDJAudioProcessor& p, float seed)
{
    for (std::size_t i = 0; i < p.parameters.size(); ++i)
        p.parameters[i]->setValue(std::fmod(seed + 0.137f * static_cast<float>(i), 1.0f));
}

TEST(Processor, AnswersTheHostsQuestions)
{
    KDJAudioProcessor p;
    EXPECT_EQ(p.getName(), "Orvalume");
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "");
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(std::isinf(p.getTailLengthSeconds()));
    EXPECT_FALSE(p.hasEditor());
    EXPECT_EQ(p.createEditor(), nullptr);
    EXPECT_EQ(p.getLatencySamples(), 0);

    const auto names = p.getAlternateDisplayNames();
    ASSERT_EQ(names.size(), static_cast<int>(narrowTitles.size()));
    EXPECT_EQ(names[0], narrowTitles[0]);
    EXPECT_EQ(names[names.size() - 1], "O");

    const auto curve = p.getResponseCurve(juce::AudioProcessor::CurveData::Type::EQ);
    EXPECT_FALSE(curve.curve);
    EXPECT_TRUE(curve.xRange.isEmpty() && curve.yRange.isEmpty() && curve.xMeterID.isEmpty() && curve.yMeterID.isEmpty());

    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        EXPECT_EQ(params[i], p.parameters[static_cast<std::size_t>(i)]);
        EXPECT_EQ(p.parameters[static_cast<std::size_t>(i)]->getParameterID(), juce::String(i));
    }
    ASSERT_EQ(p.getBusCount(true), 2);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(true, 1)->getName(), "Sidechain");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
}

// The plug-in's factory stands in for the editor window: the processor itself includes no editor.
TEST(Processor, MakesItsEditorThroughTheFactoryItIsGiven)
{
    struct Editor final : juce::AudioProcessorEditor
    {
        explicit Editor(KDJAudioProcessor& p) : juce::AudioProcessorEditor(p), owner(&p) {}
        KDJAudioProcessor* owner;
    };

    KDJAudioProcessor p;
    int made = 0;
    p.editorFactory = [&made](KDJAudioProcessor& processor) -> juce::AudioProcessorEditor* {
        ++made;
        return new Editor(processor);
    };
    EXPECT_TRUE(p.hasEditor());

    // The framework's own path: the wrappers ask through createEditorIfNeeded.
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dynamic_cast<Editor&>(*editor).owner, &p);
    EXPECT_EQ(p.getActiveEditor(), editor.get());
    editor.reset();
    EXPECT_EQ(p.getActiveEditor(), nullptr);

    p.editorFactory = nullptr;
    EXPECT_FALSE(p.hasEditor());
    EXPECT_EQ(p.createEditor(), nullptr);
}

TEST(Processor, InitialValuesComeFromTheFavouritePresetWithinRange)
{
    const auto& d = parameterDefinitions[1];
    KDJPresetController::Preset preset;
    preset.values.resize(kNumParameters);
    preset.values[1] = 0.5f;
    preset.values[2] = 7.0f;
    preset.values[3] = std::numeric_limits<float>::quiet_NaN();
    preset.values[4] = -3.0f;

    EXPECT_EQ(KDJAudioProcessor::initialParameterValue(1, nullptr), d.defaultValue);
    EXPECT_EQ(KDJAudioProcessor::initialParameterValue(1, &preset), snapValue(1, normalisedToValue(1, 0.5f)));
    // A value the curve brings back a float step off the one the preset stored is snapped back onto it.
    preset.values[6] = valueToNormalised(6, 2.0f);
    preset.values[1] = valueToNormalised(1, 4.0f);
    ASSERT_NE(normalisedToValue(1, preset.values[1].value), 4.0f);
    EXPECT_EQ(KDJAudioProcessor::initialParameterValue(1, &preset), 4.0f);
    EXPECT_EQ(KDJAudioProcessor::initialParameterValue(6, &preset), 2.0f);
    EXPECT_EQ(KDJAudioProcessor::initialParameterValue(2, &preset), parameterDefinitions[2].maxValue);
    EXPECT_EQ(KDJAudioProcessor::initialParameterValue(3, &preset), parameterDefinitions[3].minValue);
    EXPECT_EQ(KDJAudioProcessor::initialParameterValue(4, &preset), parameterDefinitions[4].minValue);
    EXPECT_EQ(KDJAudioProcessor::initialParameterValue(5, &preset), parameterDefinitions[5].defaultValue);
}

TEST(Processor, FavouriteChangesMoveDefaultsButNotValues)
{
    KDJAudioProcessor p;
    const auto before = valuesOf(p);
    KDJPresetController::Preset preset;
    preset.values.resize(kNumParameters);
    preset.values[16] = 0.3f;
    preset.values[1] = valueToNormalised(1, 4.0f);
    p.presetController->presets = {preset};
    p.presetController->favoriteIndex = 0;
    p.presetController->favoriteChanged.emit();
    EXPECT_EQ(p.parameters[16]->getDefaultRealValue(), snapValue(16, normalisedToValue(16, 0.3f)));
    EXPECT_EQ(p.parameters[1]->getDefaultRealValue(), 4.0f) << "snapped, as the value would be";
    EXPECT_EQ(p.parameters[15]->getDefaultRealValue(), parameterDefinitions[15].defaultValue);
    EXPECT_EQ(valuesOf(p), before);

    p.presetController->favoriteIndex = 1; // outside the list: back to the records' defaults
    p.presetController->favoriteChanged.emit();
    EXPECT_EQ(p.parameters[16]->getDefaultRealValue(), parameterDefinitions[16].defaultValue);
}

TEST(ProcessorState, ANewStateHoldsThePluginStateAndEveryValue)
{
    KDJAudioProcessor p;
    const auto root = decoded(saved(p));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "MYPLUGINSETTINGS");
    ASSERT_EQ(root->getNumChildElements(), 1);
    const auto* state = root->getChildElement(0);
    EXPECT_EQ(state->getTagName(), "PluginState");
    EXPECT_EQ(state->getStringAttribute("InstantiationVersion"), "3.15.0");
    EXPECT_TRUE(state->hasAttribute("LastPresetRecorded"));
    EXPECT_EQ(state->getStringAttribute("LastPresetRecorded"), "");
    EXPECT_FALSE(state->hasAttribute("MidiMap"));
    const auto locks = juce::JSON::parse(state->getStringAttribute("ParameterLockStates"));
    ASSERT_NE(locks.getDynamicObject(), nullptr);
    ASSERT_EQ(locks.getDynamicObject()->getProperties().size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto flag = locks[juce::Identifier(juce::String(i))];
        EXPECT_TRUE(flag.isBool() && !static_cast<bool>(flag)) << i;
    }

    ASSERT_EQ(root->getNumAttributes(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        EXPECT_EQ(root->getAttributeName(i), "_" + juce::String(i));
        // Written as text with enough digits for the float to come back exactly.
        EXPECT_EQ(static_cast<float>(root->getDoubleAttribute("_" + juce::String(i))), p.parameters[static_cast<std::size_t>(i)]->getValue());
    }
}

TEST(ProcessorState, SaveRestoreSaveGivesTheSameBlob)
{
    KDJAudioProcessor a;
    moveAll(a, 0.31f);
    a.pluginState.setLastPresetRecorded("some-uuid");
    a.pluginState.setMidiMap({{{KDJMidiMessageType::controller, 7}, 16u}});
    const auto first = saved(a);

    KDJAudioProcessor b;
    restore(b, first);
    EXPECT_EQ(valuesOf(b), valuesOf(a));
    EXPECT_EQ(saved(b), first);
}

// A host that sets a value, reads it, saves, moves everything and restores reads the same value again, and
// the plug-in uses the same real value: stepped and two-way parameters included, at arbitrary normalised values.
TEST(ProcessorState, AHostReadsBackWhatItSetAcrossSaveAndRestore)
{
    std::mt19937 random(44);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    KDJAudioProcessor p;
    for (int round = 0; round < 20; ++round)
    {
        std::array<float, kNumParameters> set {};
        for (std::size_t i = 0; i < set.size(); ++i)
            p.parameters[i]->setValue(set[i] = unit(random));
        // A host may answer from what it set itself, without asking: the two must agree.
        const auto read = valuesOf(p);
        EXPECT_EQ(read, set) << "round " << round;
        std::array<float, kNumParameters> used {};
        for (std::size_t i = 0; i < used.size(); ++i)
            used[i] = p.parameters[i]->getRealValue();
        const auto blob = saved(p);

        for (auto* parameter : p.parameters)
            parameter->setValue(unit(random));
        restore(p, blob);
        for (std::size_t i = 0; i < used.size(); ++i)
        {
            EXPECT_NEAR(p.parameters[i]->getValue(), read[i], 1e-6f) << "round " << round << ", parameter " << i;
            EXPECT_EQ(p.parameters[i]->getRealValue(), used[i]) << "round " << round << ", parameter " << i;
        }
    }
}

// A new instance saved and reopened untouched is unchanged: every default is a value the parameter's own
// snapping keeps, so the normalised default, the value and what the state stores and restores are one number.
TEST(ProcessorState, DefaultsSurviveASaveUntouched)
{
    KDJAudioProcessor fresh;
    const auto blob = saved(fresh);
    KDJAudioProcessor reopened;
    restore(reopened, blob);
    for (std::size_t i = 0; i < fresh.parameters.size(); ++i)
    {
        const auto index = static_cast<unsigned>(i);
        const auto* p = fresh.parameters[i];
        const float real = p->getDefaultRealValue();
        EXPECT_EQ(snapValue(index, real), real) << i;
        EXPECT_EQ(p->getValue(), p->getDefaultValue()) << i;
        EXPECT_EQ(snapValue(index, normalisedToValue(index, p->getDefaultValue())), real) << i;
        EXPECT_EQ(reopened.parameters[i]->getValue(), p->getDefaultValue()) << i;
    }
    EXPECT_EQ(saved(reopened), blob);
}

TEST(ProcessorState, RestoreRules)
{
    KDJAudioProcessor source;
    moveAll(source, 0.55f);
    const auto root = decoded(saved(source));

    struct Case
    {
        const char* name;
        std::function<void(juce::XmlElement&)> edit;
        bool valuesRestored;
        const char* version; // the restored state's version, or null when the state must stay as it was
    };
    const Case cases[] {
        {"as saved", [](juce::XmlElement&) {}, true, "3.15.0"},
        {"root tag in other case", [](juce::XmlElement& r) { r.setTagName("myPluginSettings"); }, true, "3.15.0"},
        {"other root tag", [](juce::XmlElement& r) { r.setTagName("OTHERSETTINGS"); }, false, nullptr},
        {"no version",
         [](juce::XmlElement& r) { r.getChildByName("PluginState")->removeAttribute("InstantiationVersion"); }, true,
         "3.6.4"},
        {"empty version",
         [](juce::XmlElement& r) { r.getChildByName("PluginState")->setAttribute("InstantiationVersion", ""); }, true,
         "3.6.4"},
        {"no plug-in state", [](juce::XmlElement& r) { r.deleteAllChildElements(); }, true, nullptr},
    };
    for (const auto& c : cases)
    {
        KDJAudioProcessor p;
        p.pluginState.setLastPresetRecorded("kept");
        const auto before = valuesOf(p);
        auto edited = *root;
        c.edit(edited);
        restore(p, encoded(edited));
        EXPECT_EQ(valuesOf(p), c.valuesRestored ? valuesOf(source) : before) << c.name;
        const auto& state = p.pluginState.getStateElement();
        if (c.version == nullptr)
            EXPECT_EQ(state.getStringAttribute("LastPresetRecorded"), "kept") << c.name;
        else
            EXPECT_EQ(state.getStringAttribute("InstantiationVersion"), c.version) << c.name;
    }
}

TEST(ProcessorState, AMissingValueKeepsTheParameterAndStillNotifies)
{
    struct Listener final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float v) override
        {
            ++calls;
            value = v;
        }
        void parameterGestureChanged(int, bool) override { ++gestures; }
        int calls = 0, gestures = 0;
        float value = -1.0f;
    };

    KDJAudioProcessor source;
    moveAll(source, 0.2f);
    auto root = decoded(saved(source));
    root->removeAttribute("_7");

    KDJAudioProcessor p;
    p.parameters[7]->setValue(0.8f);
    const float kept = p.parameters[7]->getValue();
    Listener listener;
    p.parameters[7]->addListener(&listener);
    restore(p, encoded(*root));
    p.parameters[7]->removeListener(&listener);
    EXPECT_EQ(p.parameters[7]->getValue(), kept);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.value, kept);
    EXPECT_EQ(listener.gestures, 0);
    EXPECT_EQ(p.parameters[8]->getValue(), source.parameters[8]->getValue());
}

TEST(ProcessorState, RestoringInstallsTheMapOnTheAudioSide)
{
    KDJAudioProcessor source;
    source.pluginState.setMidiMap({{{KDJMidiMessageType::note, 60}, 3u}});
    const auto blob = saved(source);

    KDJAudioProcessor p;
    int refreshes = 0;
    struct Counter : KDJSignals::Trackable
    {
        int* count;
        void bump() { ++*count; }
    } counter;
    counter.count = &refreshes;
    p.midiMapChanged.connect(&Counter::bump, &counter);
    restore(p, blob);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(p.midiMap.empty());
    juce::AudioBuffer<float> buffer(2, 16);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    ASSERT_EQ(p.midiMap.size(), 1u);
    EXPECT_EQ(p.midiMap.begin()->second, 3u);
}

// Outside data must never crash or hang the host, and leaves the values either restored or as they were.
TEST(ProcessorState, BadBlobsChangeNothingOrRestore)
{
    KDJAudioProcessor source;
    moveAll(source, 0.7f);
    const auto good = saved(source);

    std::vector<std::pair<std::string, juce::MemoryBlock>> blobs;
    for (const size_t cut : {size_t {0}, size_t {1}, size_t {4}, size_t {8}, size_t {9}, good.getSize() / 2, good.getSize() - 1})
        blobs.emplace_back("truncated to " + std::to_string(cut), juce::MemoryBlock(good.getData(), cut));

    std::mt19937 random(17);
    for (const size_t size : {size_t {3}, size_t {64}, size_t {5000}})
    {
        juce::MemoryBlock noise(size);
        for (size_t i = 0; i < size; ++i)
            noise[i] = static_cast<char>(random());
        blobs.emplace_back("random " + std::to_string(size), noise);
        // Random bytes behind a valid header reach the parser.
        juce::MemoryBlock framed(good.getData(), 8);
        framed.append(noise.getData(), noise.getSize());
        blobs.emplace_back("framed random " + std::to_string(size), framed);
    }

    {
        juce::XmlElement root("MYPLUGINSETTINGS");
        const char* garbage[] {"", "nan", "inf", "-inf", "1e308", "-1e308", "abc", "0x7f", "\xff\xfe", "1.5.6",
                               "5E5555555555555555", "-1e-99999999999999", "0555555555555E555555555555555.2"};
        int g = 0;
        for (int i = 0; i < kNumParameters; ++i)
            root.setAttribute("_" + juce::String(i), juce::String(garbage[g++ % std::size(garbage)]));
        auto* state = root.createNewChildElement("PluginState");
        state->setAttribute("ParameterLockStates", "[[[[");
        state->setAttribute("MidiMap", "{\"x\":");
        blobs.emplace_back("garbage attributes", encoded(root));
    }
    {
        // Deep nesting and self-referring entities would run the parser out of stack.
        std::string deep = "<MYPLUGINSETTINGS>";
        for (int i = 0; i < 200000; ++i)
            deep += "<a>";
        blobs.emplace_back("deeply nested", framedText(deep));
        // A sequence cut off by the end of the text would lead the parser past it.
        blobs.emplace_back("invalid UTF-8", framedText("<MYPSI>" + std::string(80, '\xff') + "/" + std::string(20, '\xff')));
        blobs.emplace_back("UTF-8 cut at the end", framedText("<MYPLUGINSETTINGS _1=\"\xe2\x82"));
        blobs.emplace_back("declaration inside", framedText("<?xml version=\"1.0\"?>\n<MYPLUGINSETTINGS _1=\"0.3\"><?xml verseion?"));
        blobs.emplace_back("nested inside the plug-in state",
                           framedText("<MYPLUGINSETTINGS><PluginState InstantiationVersion=\"1\">text<a><b/></a></PluginState></MYPLUGINSETTINGS>"));
        // What the state fuzzer once failed on, framed as the fuzzer frames it.
        for (const auto& entry : std::filesystem::directory_iterator(ORV_STATE_REGRESSIONS_DIR))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string input {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (!input.empty())
                blobs.emplace_back("fuzzer's " + entry.path().filename().string(),
                                   (input[0] & 1) != 0 ? framedText(input.substr(1), false)
                                                       : juce::MemoryBlock(input.data() + 1, input.size() - 1));
        }
        // Entities our writer never makes: the blob is refused whole.
        for (const char* entity : {"&bogus;", "&#0;", "&#xD800;", "&#x110000;", "&#123456789;", "&#;", "&amp"})
            blobs.emplace_back(std::string("entity ") + entity,
                               framedText(std::string("<MYPLUGINSETTINGS _1=\"0.3") + entity + "\"/>"));
        blobs.emplace_back("recursive entity",
                           framedText("<!DOCTYPE r [<!ENTITY x \"&x;&x;\">]><MYPLUGINSETTINGS _1=\"&x;\"/>"));
    }
    {
        juce::XmlElement root("MYPLUGINSETTINGS");
        root.createNewChildElement("PluginState")->setAttribute("LastPresetRecorded", juce::String::repeatedString("x", 20'000'000));
        blobs.emplace_back("very large", encoded(root));
    }
    {
        // A length field far beyond the data is read only as far as the data goes.
        auto lying = good;
        const juce::uint32 huge = 0x7fffffff;
        lying.copyFrom(&huge, 4, sizeof(huge));
        blobs.emplace_back("length beyond the data", lying);
    }

    for (const auto& [name, blob] : blobs)
    {
        KDJAudioProcessor p;
        moveAll(p, 0.1f);
        const auto before = valuesOf(p);
        restore(p, blob);
        const auto after = valuesOf(p);
        // Whatever was restored can be saved again.
        saved(p);
        const bool unchanged = after == before;
        const bool restored = after == valuesOf(source);
        if (name == "garbage attributes" || name.rfind("fuzzer's ", 0) == 0)
        {
            // Whatever the text, each value lands inside its range.
            for (std::size_t i = 0; i < after.size(); ++i)
                EXPECT_TRUE(after[i] >= -1e-6f && after[i] <= 1.0f + 1e-6f) << name << " parameter " << i;
        }
        else
            EXPECT_TRUE(unchanged || restored) << name;
    }
    KDJAudioProcessor p;
    p.setStateInformation(nullptr, 100);
}

// A state cut at any length is restored whole or not at all: values, plug-in state and MIDI map alike. Only a cut
// of the zero byte after the text leaves the document whole.
TEST(ProcessorState, EveryCutOfAStateIsRestoredWholeOrRefused)
{
    KDJAudioProcessor source;
    moveAll(source, 0.61f);
    source.pluginState.setMidiMap({{{KDJMidiMessageType::controller, 7}, 12u}});
    source.pluginState.setLastPresetRecorded("source-preset");
    const auto good = saved(source);

    KDJAudioProcessor other;
    moveAll(other, 0.23f);
    other.pluginState.setMidiMap({{{KDJMidiMessageType::controller, 7}, 3u}});
    other.pluginState.setLastPresetRecorded("other-preset");
    const auto otherState = saved(other);

    KDJAudioProcessor p;
    restore(p, otherState);
    ASSERT_EQ(saved(p), otherState);
    for (std::size_t cut = 0; cut <= good.getSize(); ++cut)
    {
        restore(p, juce::MemoryBlock(good.getData(), cut));
        const auto after = saved(p);
        if (cut + 1 >= good.getSize())
            EXPECT_EQ(after, good) << "cut to " << cut;
        else if (after != otherState)
        {
            ADD_FAILURE() << "a cut to " << cut << " of " << good.getSize() << " bytes changed the state";
            restore(p, otherState);
        }
    }
}

// The framework's reader keeps both of two equal attributes, and takes an element cut short for a whole one.
TEST(ProcessorState, TextsThatAreNoWholeDocumentAreRefused)
{
    KDJAudioProcessor source;
    moveAll(source, 0.4f);
    const auto root = decoded(saved(source));
    const auto text = root->toString(juce::XmlElement::TextFormat().singleLine());

    const std::pair<const char*, std::string> cases[] {
        {"a value twice", "<MYPLUGINSETTINGS _1=\"0.3\" _2=\"0.4\" _1=\"0.5\"/>"},
        {"a state attribute twice",
         "<MYPLUGINSETTINGS _1=\"0.3\"><PluginState MidiMap=\"[]\" MidiMap=\"[]\"/></MYPLUGINSETTINGS>"},
        {"root never closed", "<MYPLUGINSETTINGS _1=\"0.3\"><PluginState/>"},
        {"closing tag cut", "<MYPLUGINSETTINGS _1=\"0.3\"><PluginState/></MYPLUGINS"},
        {"attribute cut", "<MYPLUGINSETTINGS _1=\"0.3"},
        {"something after the root", text.toStdString() + "<MYPLUGINSETTINGS _1=\"0.3\"/>"},
        {"text after the root", text.toStdString() + "x"},
        {"no root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
    };
    for (const auto& [name, blob] : cases)
    {
        KDJAudioProcessor p;
        moveAll(p, 0.1f);
        const auto before = saved(p);
        restore(p, framedText(blob));
        EXPECT_EQ(saved(p), before) << name;
    }

    // What the writer makes, with white space after it, still restores.
    KDJAudioProcessor p;
    restore(p, framedText(text.toStdString() + "\n \r\t"));
    EXPECT_EQ(valuesOf(p), valuesOf(source));
}

// Attributes the product does not know are kept and written back; restoring and saving them takes time in
// proportion to their number.
TEST(ProcessorState, UnknownAttributesRestoreInTimeProportionalToTheirNumber)
{
    KDJAudioProcessor source;
    moveAll(source, 0.3f);
    const auto text = decoded(saved(source))->toString(juce::XmlElement::TextFormat().singleLine()).toStdString();
    const auto withUnknown = [&text](int count) {
        std::string extra;
        for (int i = 0; i < count; ++i)
            extra += " unknown" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        auto edited = text;
        const auto at = edited.find("<PluginState ") + std::string_view("<PluginState").size();
        edited.insert(at, extra);
        return framedText(edited);
    };
    // The processor time of the quickest of a few restores and saves, after one that warms the caches, and what
    // the saved state holds. Processor time of this thread only: a loaded machine takes the processor away
    // between the steps, which wall-clock time would count.
    const auto timed = [](const juce::MemoryBlock& blob) {
        const auto threadSeconds = [] {
            timespec t {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
        };
        double quickest = std::numeric_limits<double>::infinity();
        int kept = 0;
        for (int run = 0; run < 6; ++run)
        {
            KDJAudioProcessor p;
            const auto start = threadSeconds();
            restore(p, blob);
            const auto again = saved(p);
            if (run > 0)
                quickest = std::min(quickest, threadSeconds() - start);
            kept = decoded(again)->getChildByName("PluginState")->getNumAttributes();
        }
        return std::pair {quickest, kept};
    };
    const auto [smallTime, smallCount] = timed(withUnknown(5'000));
    const auto [largeTime, largeCount] = timed(withUnknown(40'000));
    // Every unknown attribute is kept, beside the state's own.
    EXPECT_EQ(largeCount - smallCount, 35'000);
    // Eight times the attributes: a restore in proportion to their number takes about eight times as long (here 10
    // to 18 times, as the larger state no longer fits the processor's caches), one in proportion to their square
    // sixty-four times.
    EXPECT_LT(largeTime, 32.0 * std::max(smallTime, 1e-3)) << smallTime << " s, then " << largeTime << " s";
}

TEST(ProcessorPrepare, SameConfigurationOnlyReprepares)
{
    KDJAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    auto first = p.dspFacade;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(p.editorParams.takeNewest().isNew);
    EXPECT_TRUE(p.renderParams.takeNewest().isNew);

    p.prepareToPlay(48000.0, 512);
    EXPECT_EQ(p.dspFacade, first);
    EXPECT_FALSE(p.editorParams.takeNewest().isNew);

    p.prepareToPlay(48000.0, 1024);
    EXPECT_NE(p.dspFacade, first);
    const auto taken = p.renderParams.takeNewest();
    ASSERT_TRUE(taken.isNew);
    EXPECT_EQ(taken.value->maxBlockSize, 1024);
    EXPECT_EQ(taken.value->meterMessaging.lock(), p.dspFacade->getDSP()->getMeters());
    EXPECT_EQ(taken.value->inputLayoutKind, 1);
    EXPECT_EQ(p.dspFacade->getHostConfig().channelRoles, (std::vector<int> {1, 2}));
    EXPECT_EQ(p.dspFacade->getHostConfig().numSidechainChannels, 2);
    for (auto* parameter : p.parameters)
        EXPECT_EQ(parameter->dspFacade.lock(), p.dspFacade);
}

// A rate the product is not built for, where a format could not refuse it: nothing is built or allocated from it,
// and blocks are silent until a supported rate. A maximum block beyond the bound is prepared at the bound, and a
// block that long still sounds whole.
TEST(ProcessorPrepare, ARateThatIsNoRateBuildsNothingAndIsSilent)
{
    KDJAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    const auto prepared = p.dspFacade;
    juce::MidiBuffer midi;
    const auto filled = [](int samples) {
        juce::AudioBuffer<float> buffer(4, samples);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample(ch, i, i % 100 == 0 ? 0.5f : 0.0f);
        return buffer;
    };
    for (const double rate : {-48000.0, 0.0, 1e-300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 7999.0, 768001.0})
    {
        startCountingAllocations();
        p.prepareToPlay(rate, 512);
        EXPECT_EQ(stopCountingAllocations(), 0) << rate;
        EXPECT_EQ(p.dspFacade, prepared) << rate;
        auto buffer = filled(512);
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), 0.0f) << rate << " Hz, channel " << ch << ", sample " << i;
    }

    constexpr int longest = QRVHostConfig::largestPreparedBlock;
    p.prepareToPlay(8000.0, 1 << 24);
    EXPECT_EQ(p.dspFacade->getHostConfig().maxBlockSize, longest);
    auto buffer = filled(longest + 3000);
    p.processBlock(buffer, midi);
    int sounding = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << "channel " << ch << ", sample " << i;
            sounding += i >= longest && buffer.getSample(ch, i) != 0.0f ? 1 : 0;
        }
    EXPECT_GT(sounding, 0);
}

TEST(ProcessorPrepare, MonoToMonoDisablesTheStereoParameters)
{
    using Set = juce::AudioChannelSet;
    KDJAudioProcessor p;
    for (int i = 19; i <= 22; ++i)
        p.parameters[static_cast<std::size_t>(i)]->setValue(0.9f);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses = {Set::mono(), Set::mono()};
    mono.outputBuses = {Set::mono()};
    ASSERT_TRUE(p.setBusesLayout(mono));
    p.prepareToPlay(48000.0, 256);
    for (std::size_t i = 19; i <= 22; ++i)
    {
        auto& parameter = *p.parameters[i];
        EXPECT_FALSE(parameter.isEnabled()) << i;
        EXPECT_EQ(parameter.getRealValue(), 0.0f) << i;
        parameter.setValue(1.0f);
        EXPECT_EQ(parameter.getRealValue(), 0.0f) << i;
    }

    juce::AudioProcessor::BusesLayout monoToStereo = mono;
    monoToStereo.outputBuses = {Set::stereo()};
    ASSERT_TRUE(p.setBusesLayout(monoToStereo));
    p.prepareToPlay(48000.0, 256);
    for (std::size_t i = 19; i <= 22; ++i)
    {
        EXPECT_TRUE(p.parameters[i]->isEnabled()) << i;
        EXPECT_EQ(p.parameters[i]->getRealValue(), parameterDefinitions[i].defaultValue) << i;
    }
}

TEST(ProcessorBlocks, PassesAudioBeforeAndAfterPreparing)
{
    KDJAudioProcessor p;
    juce::MidiBuffer midi;
    bool ran = false;
    p.audioQueue.push([&ran](KDJAudioProcessor*) { ran = true; });

    juce::AudioBuffer<float> buffer(4, 100);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 100; ++i)
            buffer.setSample(ch, i, static_cast<float>(ch * 1000 + i));
    const juce::AudioBuffer<float> original(buffer);
    p.processBlock(buffer, midi);
    EXPECT_TRUE(ran);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), original.getSample(ch, i));

    // A host that sends more than it announced still gets every sample through (the mix at fully dry, so the
    // reverb's output is the input).
    p.getParameters()[16]->setValue(0.0f);
    p.prepareToPlay(44100.0, 32);
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), original.getSample(ch, i)) << ch << " " << i;

    // Some hosts prepare with a block size of 0 and then send blocks anyway.
    p.prepareToPlay(44100.0, 0);
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), original.getSample(ch, i)) << "block size 0: " << ch << " " << i;
}

// Each preparation takes the block's bus shape afresh: a block processed with an earlier layout's channel counts
// would write a main output over the sidechain's channels, or leave a channel unprocessed.
TEST(ProcessorBlocks, EachLayoutPassesItsChannelsAfterARepreparation)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set main;
        Set sidechain;
    };
    const Case cases[] {{"stereo with a stereo sidechain", Set::stereo(), Set::stereo()},
                        {"mono with a mono sidechain", Set::mono(), Set::mono()},
                        {"mono with a stereo sidechain", Set::mono(), Set::stereo()},
                        {"stereo with a mono sidechain", Set::stereo(), Set::mono()},
                        {"stereo with a stereo sidechain again", Set::stereo(), Set::stereo()}};

    KDJAudioProcessor p;
    // Fully dry: the output is the input.
    p.getParameters()[16]->setValue(0.0f);
    juce::MidiBuffer midi;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = {c.main, c.sidechain};
        layout.outputBuses = {c.main};
        ASSERT_TRUE(p.setBusesLayout(layout)) << c.name;
        p.prepareToPlay(48000.0, 64);

        const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, 64);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample(ch, i, static_cast<float>((ch + 1) * 1000 + i) / 65536.0f);
        const juce::AudioBuffer<float> original(buffer);
        for (int block = 0; block < 3; ++block)
        {
            buffer.makeCopyOf(original);
            p.processBlock(buffer, midi);
        }
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), original.getSample(ch, i)) << c.name << ", channel " << ch << ", sample " << i;
    }
}
} // namespace processor_test
} // namespace
