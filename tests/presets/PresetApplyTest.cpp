/*
 * Runs a preset store against a temporary factory file and a soundless processor, and checks what
 * applying or selecting a preset does to the parameters, the modified flag, the recorded uuid and
 * the undo history. The PresetApply fixture loads two presets and applies the first, so its tests
 * start unmodified and with an empty signal log. Several tests compare that log with an exact
 * emission order. A parameter moved directly is reported through updateModified, because setReal
 * tells the store nothing.
 */
#include "PresetTestSupport.h"

#include "KDJParameterManager.h"
#include "KDJUndoManager.h"
#include "KDParameterDefinition.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace
{
namespace preset_apply_test
{
class PresetApply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two sections of one preset each put First at index 0 and Second at index 1. Second's
        // -200 for parameter 17 and 500 for parameter 19 lie outside those parameters' ranges on
        // purpose.
        writeFile(locations.factoryFile(),
                  json { { "OV3X", entryJson({ { "One", { presetJson("First", "f1", { { 1, 2 }, { 5, 10 } }) } },
                                               { "Two", { presetJson("Second", "f2", { { 1, 6 }, { 5, -50 }, { 17, -200 }, { 19, 500 } }) } } }) } }
                      .dump());
        t.store->init();
        // The parameters start at the table defaults; begin from the selected preset's own values.
        t.store->applyPreset(0, 0, true);
        // Drops what loading and the first apply emitted, so each test sees only its own signals.
        t.log.entries.clear();
    }

    // Declared before the store, so the temporary locations are set before it is built and stay
    // set until it is destroyed.
    TempLocations locations;
    StoreUnderTest t;
};

TEST_F(PresetApply, SignalsComeInOrderAndValuesAreClampedAndLocksKept)
{
    KDJPluginState::LockStates locks {};
    locks[5] = true;
    t.state.setParameterLockStates(locks);
    // Neither preset holds 33 for parameter 5 (they hold 10 and -50), so a write that ignored the
    // lock would show.
    t.processor.parameter(5).setReal(33.0f);

    ASSERT_TRUE(t.store->applyPreset(1, 1, true));
    // The outgoing uuid f1 comes before any news of f2, and presetDidChange closes the sequence.
    // modifiedChanged(false) is sent although the flag was already false, since updateModified was
    // not called after parameter 5 moved.
    EXPECT_EQ(t.log.entries, (std::vector<std::string> {
                                 "sectionOpened(1)", "presetWillChange(f1)", "modifiedChanged(false)",
                                 "presetNameChanged(Second,true)", "presetRecorded(f2)", "presetSelected(1)",
                                 "presetDidChange(f2)" }));
    EXPECT_FLOAT_EQ(t.processor.parameter(1).real(), 6.0f);
    EXPECT_FLOAT_EQ(t.processor.parameter(5).real(), 33.0f);
    EXPECT_FLOAT_EQ(t.processor.parameter(17).real(), -96.0f);
    EXPECT_FLOAT_EQ(t.processor.parameter(19).real(), 100.0f);
    // The uuid gets here through presetRecorded, which StoreUnderTest connects to the state's
    // setLastPresetRecorded.
    EXPECT_EQ(t.state.getStateElement().getStringAttribute("LastPresetRecorded"), "f2");
    // The locked parameter still counts for the modified test.
    t.store->updateModified({}, {});
    EXPECT_TRUE(t.store->modified);
}

TEST_F(PresetApply, ReapplyingTheUnmodifiedPresetDoesNothing)
{
    // Preset 0 is current and unmodified, so the call returns false before it emits anything.
    EXPECT_FALSE(t.store->applyPreset(0, 1, true));
    EXPECT_TRUE(t.log.entries.empty());

    // Master On/Off never makes a preset modified.
    t.processor.parameter(0).setReal(0.0f);
    t.store->updateModified(0u, t.processor.parameter(0).getValue());
    EXPECT_FALSE(t.store->modified);

    t.processor.parameter(1).setReal(3.0f);
    t.store->updateModified(1u, t.processor.parameter(1).getValue());
    EXPECT_TRUE(t.store->modified);
    // One changed parameter is enough for the same call to run again: parameter 1 goes from 3 back
    // to the preset's 2 and the flag clears.
    EXPECT_TRUE(t.store->applyPreset(0, 1, true));
    EXPECT_FLOAT_EQ(t.processor.parameter(1).real(), 2.0f);
    EXPECT_FALSE(t.store->modified);
}

TEST_F(PresetApply, UndoRecordingNeedsAPreviousPresetAndRecordUndoOne)
{
    KDJUndoManager history;
    KDJParameterManager manager(t.processor, &history);
    manager.presetController = t.store;
    // These two signals bracket an apply, so the manager can open a named change before it and
    // commit it afterwards.
    t.store->presetWillChange.connect(&KDJParameterManager::beginNamedChange, &manager);
    t.store->presetDidChange.connect(&KDJParameterManager::commitNamedChange, &manager);

    // With 2 as the second argument the preset is applied, yet no undo step is recorded.
    EXPECT_TRUE(t.store->applyPreset(1, 2, true));
    EXPECT_TRUE(history.actionSets.empty());

    // Clearing loaded leaves no previous preset to go back to, so even a second argument of 1
    // records nothing. The apply makes f1 current again, which the recorded step below starts
    // from.
    t.store->loaded = false;
    EXPECT_TRUE(t.store->applyPreset(0, 1, true));
    EXPECT_TRUE(history.actionSets.empty());

    EXPECT_TRUE(t.store->applyPresetByUuid("f2"));
    // The whole move from f1 to f2 is one action set, although several parameters change.
    ASSERT_EQ(history.actionSets.size(), 1u);

    // Undo returns to the first preset, values and selection.
    history.undo();
    EXPECT_FLOAT_EQ(t.processor.parameter(1).real(), 2.0f);
    EXPECT_EQ(t.store->currentIndex, 0u);
    EXPECT_FALSE(t.store->modified);
    history.redo();
    EXPECT_FLOAT_EQ(t.processor.parameter(1).real(), 6.0f);
    EXPECT_EQ(t.store->currentIndex, 1u);
}

TEST_F(PresetApply, SelectingTheSelectedPresetOnlyRestoresTheFlag)
{
    // The second argument becomes the modified flag. No presetWillChange, presetDidChange or
    // presetSelected is expected, because the selection stays where it was.
    t.store->selectPresetByUuid("f1", true);
    EXPECT_TRUE(t.store->modified);
    EXPECT_EQ(t.log.entries, (std::vector<std::string> { "modifiedChanged(true)", "presetNameChanged(First,false)",
                                                         "presetRecorded(f1)" }));
    t.log.entries.clear();
    t.store->selectPresetByUuid("nobody", false);
    EXPECT_TRUE(t.log.entries.empty());
}

TEST_F(PresetApply, LookupsNeverThrow)
{
    EXPECT_FALSE(t.store->applyPresetByUuid("nobody"));
    EXPECT_EQ(t.store->getLastError(), PresetFiles::errorUnknownPreset);
    EXPECT_FALSE(t.store->getPresetNote("nobody").valid);
    EXPECT_EQ(t.store->getPresetName("nobody").value, "None");
    // Only indexes 0 and 1 exist, so 99 must be refused.
    EXPECT_FALSE(t.store->applyPreset(99, 1, true));
    EXPECT_FALSE(t.store->indexOfUuid("nobody").valid);

    t.state.setLastPresetRecorded("");
    EXPECT_EQ(t.store->getLastPresetRecorded(), "recTq8Lm3Zp6Hd2Vx");
    EXPECT_EQ(t.store->getLastPresetRecordedName(), "");
    // The name follows the recorded uuid, not the selection: First is still the current preset
    // here.
    t.state.setLastPresetRecorded("f2");
    EXPECT_EQ(t.store->getLastPresetRecordedName(), "Second");
}

// A curve can map an end of a range a rounding step outside 0..1; the host must never be told such a value.
TEST(PresetApplyUnreadable, APresetWithNoReadableValueIsNotLoaded)
{
    TempLocations locations;
    // A preset that names no value at all leaves every parameter alone, and loads.
    const std::vector<std::tuple<std::string, json, bool>> presets = {
        { "values of the wrong kinds", json::parse(R"({"name": "Odd", "uuid": "odd", "values": {"0": "high", "1": [1], "2": null}})"), false },
        { "values not an object", json::parse(R"({"name": "Odd", "uuid": "odd", "values": [1, 2]})"), false },
        { "one value of three readable", json::parse(R"({"name": "Odd", "uuid": "odd", "values": {"0": "high", "1": [1], "5": 20}})"), true },
        { "no values", json::parse(R"({"name": "Odd", "uuid": "odd"})"), true },
    };
    for (const auto& [label, preset, loads] : presets)
    {
        SCOPED_TRACE(label);
        // The good preset is listed beside the odd one so that a refused apply has a current
        // preset to stay on.
        writeFile(locations.factoryFile(),
                  json { { "OV3X", entryJson({ { "S", { presetJson("Good", "good", { { 1, 2 } }), preset } } }) } }.dump());
        StoreUnderTest t;
        t.store->init();
        ASSERT_TRUE(t.store->applyPresetByUuid("good"));
        t.log.entries.clear();

        EXPECT_EQ(t.store->applyPresetByUuid("odd"), loads);
        EXPECT_EQ(t.store->getLastError(), juce::String(loads ? "" : PresetFiles::errorNoReadableValues));
        // A refusal has to come before the first signal, otherwise listeners would hear of a
        // change that never happens.
        EXPECT_EQ(t.log.entries.empty(), ! loads);
        EXPECT_EQ(t.store->presets[t.store->current().get()].uuid, loads ? "odd" : "good");
    }
}

TEST(PresetApplyHostValues, EveryRangeEndReachesTheHostInsideTheUnitRange)
{
    TempLocations locations;
    StoreUnderTest t;
    std::vector<std::pair<int, double>> lows, highs;
    for (int i = 0; i < 34; ++i)
    {
        lows.emplace_back(i, parameterDefinitions[static_cast<std::size_t>(i)].minValue);
        highs.emplace_back(i, parameterDefinitions[static_cast<std::size_t>(i)].maxValue);
    }
    writeFile(locations.factoryFile(),
              json { { "OV3X", entryJson({ { "Ends", { presetJson("Low", "lo", lows), presetJson("High", "hi", highs) } } }) } }
                  .dump());
    t.store->init();

    // Keeps the normalised values exactly as listeners receive them. Reading the parameter back
    // would not do, because it snaps what it stores.
    struct Told : juce::AudioProcessorParameter::Listener
    {
        std::vector<std::pair<int, float>> values;
        void parameterValueChanged(int index, float value) override { values.emplace_back(index, value); }
        void parameterGestureChanged(int, bool) override {}
    } told;
    for (auto* parameter : t.processor.getParameters())
        parameter->addListener(&told);

    // Going low, high, low drives the parameters to both ends and back again, so each apply has
    // values to send.
    for (const unsigned position : { 0u, 1u, 0u })
    {
        told.values.clear();
        t.store->applyPreset(position, 1, true);
        // Without this check the loop below would pass even if nothing had been sent.
        EXPECT_FALSE(told.values.empty()) << "preset " << position;
        for (const auto& [index, value] : told.values)
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << "parameter " << index << " of preset " << position
                                                        << " told " << value;
    }
    // The parameters keep plain pointers to the listener, which is destroyed before the processor
    // that owns them.
    for (auto* parameter : t.processor.getParameters())
        parameter->removeListener(&told);
}
} // namespace preset_apply_test
} // namespace
