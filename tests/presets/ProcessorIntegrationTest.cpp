/*
 * Drives a complete audio processor to check that its parameters, undo history and preset store
 * work together. The fixture writes a factory file before creating the processor, which starts
 * from the favourite named there, and replaces the history's clock with a number that tests
 * advance by hand. Changes arrive as host gestures (begin, set, end) or through the store; the
 * tests then read real values back, before and after undo. A global environment keeps the
 * framework initialised while tests run.
 */
#include "PresetTestSupport.h"

#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

using nlohmann::json;

namespace
{
namespace processor_integration_test
{
// The processor's update queue posts to the framework's message thread.
class JuceEnvironment final : public ::testing::Environment
{
public:
    // The framework starts here and not in a constructor, because the environment object is
    // created during static initialisation, before main.
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Registration happens through this variable's initialiser. The test framework takes ownership of
// the object, so it is not deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

class WithProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(locations.factoryFile(),
                  json { { "OV3X", entryJson({ { "F", { presetJson("Warm", "w", { { 1, 7 }, { 5, 40 } }),
                                                         presetJson("Cold", "c", { { 1, 1 }, { 5, -40 } }) } } }, "w") } }
                      .dump());
        processor = std::make_unique<KDJAudioProcessor>();
        // The history reads time from the fixture's own counter, which makes the spacing of steps
        // independent of how fast the test runs.
        history().clock = [this] { return now; };
    }

    KDJAudioParameter& parameter(int index) { return *processor->parameters[static_cast<size_t>(index)]; }
    KDJUndoManager& history() { return processor->undoManager; }
    KDJPresetController& store() { return *processor->presetController; }

    // Imitates one complete host gesture. The host interface takes normalised values, so the real
    // value is converted first with the parameter's own curve.
    void drag(int index, float real)
    {
        parameter(index).beginGesture(0);
        parameter(index).setValueNotifyingHost(valueToNormalised(static_cast<unsigned>(index), real));
        parameter(index).endGesture(0);
    }

    // Declared before the processor and therefore destroyed after it.
    TempLocations locations;
    std::unique_ptr<KDJAudioProcessor> processor;
    std::int64_t now = 1000000;
};

TEST_F(WithProcessor, ParametersStartAtTheFavourite)
{
    EXPECT_FLOAT_EQ(parameter(1).getRealValue(), 7.0f);
    EXPECT_FLOAT_EQ(parameter(5).getRealValue(), 40.0f);
    EXPECT_EQ(store().presets[store().currentIndex].uuid, "w");
}

TEST_F(WithProcessor, GesturesAndPresetsBecomeUndoSteps)
{
    drag(1, 9.0f);
    now += 1000;
    ASSERT_TRUE(store().applyPresetByUuid("c"));
    EXPECT_FLOAT_EQ(parameter(1).getRealValue(), 1.0f);
    // The gesture and the preset change are two sets. Undoing the second restores 9 and also the
    // preset selection "w"; undoing the first returns to the favourite's 7.
    ASSERT_EQ(history().actionSets.size(), 2u);

    history().undo();
    EXPECT_FLOAT_EQ(parameter(1).getRealValue(), 9.0f);
    EXPECT_EQ(store().presets[store().currentIndex].uuid, "w");
    history().undo();
    EXPECT_FLOAT_EQ(parameter(1).getRealValue(), 7.0f);
}

// A host moves a two-way parameter between its steps: a gesture that stays on one step changes nothing that
// sounds and is no undo step; undoing one that crossed returns the host to the value it had set.
TEST_F(WithProcessor, AHostGestureWithinOneStepIsNoUndoStep)
{
    const auto hostGesture = [this](float normalised) {
        parameter(0).beginGesture(0);
        parameter(0).setValueNotifyingHost(normalised);
        parameter(0).endGesture(0);
    };
    hostGesture(0.2f);
    // Counted after the first gesture, which only brings the parameter to a known 0.2, so it does
    // not matter whether that one made a step.
    const auto steps = history().actionSets.size();
    now += 1000;
    hostGesture(0.3f);
    EXPECT_EQ(history().actionSets.size(), steps);

    now += 1000;
    hostGesture(0.8f);
    ASSERT_EQ(history().actionSets.size(), steps + 1);
    history().undo();
    // The exact host value 0.3 comes back, not 0.2 and not the step's own 0, although all three
    // have the real value 0.
    EXPECT_EQ(parameter(0).getValue(), 0.3f);
    EXPECT_EQ(parameter(0).getRealValue(), 0.0f);
}

TEST_F(WithProcessor, FilterRangeLinkFollowsTheRealParameters)
{
    drag(7, 3000.0f);
    EXPECT_FLOAT_EQ(parameter(8).getRealValue(), 6000.0f);
    // One undo restores both parameters, so the change that the link made to parameter 8 belongs
    // to the same set as the drag of parameter 7.
    history().undo();
    EXPECT_FLOAT_EQ(parameter(7).getRealValue(), 100.0f);
    EXPECT_FLOAT_EQ(parameter(8).getRealValue(), 2900.0f);
}

TEST_F(WithProcessor, SavedFavouriteBecomesTheDefaults)
{
    auto values = defaultValues();
    values[1] = 12.0f;
    const juce::String uuid = store().saveNewPreset("Mine", "", "", values);
    ASSERT_TRUE(uuid.isNotEmpty()) << store().getLastError();
    EXPECT_FLOAT_EQ(parameter(1).getRealValue(), 12.0f);
    ASSERT_TRUE(store().setFavoriteByUuid(uuid));
    // The default moves along with the favourite; saving and applying the preset had set only the
    // current value.
    EXPECT_FLOAT_EQ(parameter(1).getDefaultRealValue(), 12.0f);
    EXPECT_EQ(readJson(locations.userFile())["OV3X"]["favorite"], uuid.toStdString());
}
} // namespace processor_integration_test
} // namespace
