/*
 * Tests how parameter edits become undo steps, how the Low and High pair moves together, and how
 * A/B comparison stores and restores states. The fixture wires a processor, preset store, undo
 * history and parameter manager together and replaces the clock with a number the tests advance by
 * hand. Edits arrive as a host would send them, as gestures around normalised values, and the
 * tests then look at the recorded action sets and the parameters' real values.
 */
#include "PresetTestSupport.h"

#include "KDJParameterManager.h"
#include "KDJUndoManager.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace
{
namespace parameter_manager_test
{
// Indices into the parameter table; low and high are linked partners, decay has none.
constexpr int decay = 1;
constexpr int damping = 5;
constexpr int low = 7;
constexpr int high = 8;

class ParameterChanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Step joining depends on elapsed milliseconds, so a hand-driven clock makes it exact and
        // free of waiting.
        history.clock = [this] { return now; };
        manager.presetController = t.store;
        // Preset changes made by the store become named changes: the manager captures the state
        // before and commits it after.
        t.store->presetWillChange.connect(&KDJParameterManager::beginNamedChange, &manager);
        t.store->presetDidChange.connect(&KDJParameterManager::commitNamedChange, &manager);
    }

    TestParameter& parameter(int index) { return t.processor.parameter(index); }

    void set(int index, float real) { parameter(index).setValueNotifyingHost(valueToNormalised(static_cast<unsigned>(index), real)); }

    // An empty list opens and closes a gesture without setting a value.
    void drag(int index, std::initializer_list<float> reals)
    {
        parameter(index).beginChangeGesture();
        for (const float r : reals)
            set(index, r);
        parameter(index).endChangeGesture();
    }

    // Counts actions over all steps, since one step can hold several joined actions.
    size_t actionCount() const
    {
        size_t n = 0;
        for (const auto& set : history.actionSets)
            n += set->actions.size();
        return n;
    }

    // Order matters: the manager keeps a pointer to history and uses the processor, so it is built
    // after both and destroyed before them.
    TempLocations locations;
    StoreUnderTest t;
    KDJUndoManager history;
    KDJParameterManager manager { t.processor, &history };
    std::int64_t now = 100000;
};

TEST_F(ParameterChanges, GesturesThatChangeNothingRecordNothing)
{
    drag(decay, {});
    // Decay starts at 4, so going to 6 and back ends where the gesture began.
    drag(decay, { 6.0f, 4.0f });
    EXPECT_TRUE(history.actionSets.empty());
    EXPECT_EQ(manager.pendingAction, nullptr);
}

TEST_F(ParameterChanges, ChangesWithinHalfASecondOfTheStepJoinIt)
{
    drag(decay, { 5.0f });
    now += 300;
    drag(damping, { 20.0f });
    ASSERT_EQ(history.actionSets.size(), 1u);
    EXPECT_EQ(actionCount(), 2u);

    // The window runs from the creation of the step and is not extended by joining. Only 300 ms
    // have passed since the damping drag, yet this one opens a second step.
    now += 300; // 600 ms after the step was created
    drag(decay, { 6.0f });
    EXPECT_EQ(history.actionSets.size(), 2u);

    history.undo();
    EXPECT_FLOAT_EQ(parameter(decay).real(), 5.0f);
    // The second undo takes back both joined actions, decay from 5 to 4 and damping from 20 to 0.
    history.undo();
    EXPECT_FLOAT_EQ(parameter(decay).real(), 4.0f);
    EXPECT_FLOAT_EQ(parameter(damping).real(), 0.0f);

    // Right after an undo a quick change still opens a step of its own.
    history.redo();
    // One step stands after two undos and a redo. Had the drag joined it, that set would hold
    // three actions instead of the single one expected.
    now += 10;
    drag(decay, { 7.0f });
    EXPECT_EQ(history.actionSets.size(), 2u);
    EXPECT_EQ(history.actionSets.back()->actions.size(), 1u);
}

TEST_F(ParameterChanges, OverlappingGesturesBecomeOneAction)
{
    parameter(decay).beginChangeGesture();
    parameter(damping).beginChangeGesture();
    set(decay, 8.0f);
    set(damping, 40.0f);
    // Nothing is recorded while another gesture is still open; the last one to end closes a single
    // action covering both parameters.
    parameter(decay).endChangeGesture();
    EXPECT_TRUE(history.actionSets.empty());
    parameter(damping).endChangeGesture();
    EXPECT_EQ(actionCount(), 1u);
}

TEST_F(ParameterChanges, FilterRangeHighFollowsLowWhileDraggedAndOneUndoRestoresBoth)
{
    ASSERT_FLOAT_EQ(parameter(low).real(), 100.0f);
    ASSERT_FLOAT_EQ(parameter(high).real(), 2900.0f);
    // High is pushed to twice Low: 2000 needs 4000, above the 2900 it had.
    drag(low, { 1000.0f, 2000.0f });
    EXPECT_FLOAT_EQ(parameter(low).real(), 2000.0f);
    EXPECT_FLOAT_EQ(parameter(high).real(), 4000.0f);
    EXPECT_EQ(manager.linkedGestures.load(), 0u);

    history.undo();
    EXPECT_FLOAT_EQ(parameter(low).real(), 100.0f);
    EXPECT_FLOAT_EQ(parameter(high).real(), 2900.0f);

    // High at its maximum: Low stops at half of it.
    set(high, 12000.0f);
    // 9000 would need High at 18000, beyond its maximum of 12000, so Low is brought back to 6000.
    drag(low, { 9000.0f });
    EXPECT_FLOAT_EQ(parameter(high).real(), 12000.0f);
    EXPECT_FLOAT_EQ(parameter(low).real(), 6000.0f);

    // Without a gesture the pair is left alone.
    set(low, 100.0f);
    set(high, 2900.0f);
    set(low, 5000.0f);
    EXPECT_FLOAT_EQ(parameter(high).real(), 2900.0f);
}

TEST_F(ParameterChanges, GesturesOnBothPartnersAreRecordedOnce)
{
    parameter(low).beginChangeGesture();
    parameter(high).beginChangeGesture();
    set(low, 2000.0f);
    // High is held both by its own gesture and by the link from Low. Ending its own must not close
    // the action while Low is still being dragged.
    parameter(high).endChangeGesture();
    EXPECT_TRUE(history.actionSets.empty());
    parameter(low).endChangeGesture();
    EXPECT_EQ(actionCount(), 1u);
    EXPECT_EQ(manager.pendingAction, nullptr);
    EXPECT_EQ(manager.linkedGestures.load(), 0u);

    history.undo();
    EXPECT_FLOAT_EQ(parameter(low).real(), 100.0f);
    EXPECT_FLOAT_EQ(parameter(high).real(), 2900.0f);
}

TEST_F(ParameterChanges, ANamedChangeDuringAGestureEndsTheLink)
{
    parameter(low).beginChangeGesture();
    // Drops the link although the gesture is still open. Low at 3000 would otherwise push High to
    // 6000.
    manager.beginNamedChange("before");
    set(low, 3000.0f);
    EXPECT_FLOAT_EQ(parameter(high).real(), 2900.0f);
    manager.commitNamedChange("after");
    parameter(low).endChangeGesture();

    EXPECT_EQ(manager.linkedGestures.load(), 0u);
    // Only the named change is recorded; the late end of the gesture adds no second step.
    EXPECT_EQ(history.actionSets.size(), 1u);
    set(low, 5000.0f);
    EXPECT_FLOAT_EQ(parameter(high).real(), 2900.0f);
}

TEST_F(ParameterChanges, NamedChangesAreStepsOfTheirOwnEvenWithoutChange)
{
    drag(decay, { 5.0f });
    now += 10;
    // Comes 10 ms after the drag, well inside the joining window, and still gets a step of its
    // own.
    manager.beginNamedChange("x");
    manager.commitNamedChange("x");
    EXPECT_EQ(history.actionSets.size(), 2u);
    // A quick change after it joins the named step.
    now += 100;
    drag(decay, { 6.0f });
    EXPECT_EQ(history.actionSets.size(), 2u);
}

TEST_F(ParameterChanges, LinkedParametersOfTheTable)
{
    EXPECT_EQ(KDJParameterManager::linkedParameters(low).at(0).value, static_cast<unsigned>(high));
    EXPECT_EQ(KDJParameterManager::linkedParameters(high).at(0).value, static_cast<unsigned>(low));
    EXPECT_TRUE(KDJParameterManager::linkedParameters(decay).empty());
    // 34 is one past the last index, and it throws instead of giving an empty list as for decay.
    EXPECT_THROW(KDJParameterManager::linkedParameters(34), std::out_of_range);
}

// Adds two presets, One with decay 2 and Two with decay 9, and applies the first. The base SetUp
// comes last on purpose: the store's signals are connected only after that, so loading the preset
// leaves no undo step.
class ABCompare : public ParameterChanges
{
protected:
    void SetUp() override
    {
        writeFile(locations.factoryFile(),
                  json { { "OV3X", entryJson({ { "F", { presetJson("One", "p1", { { 1, 2 } }), presetJson("Two", "p2", { { 1, 9 } }) } } }) } }.dump());
        t.store->init();
        t.store->applyPreset(0, 0, true);
        ParameterChanges::SetUp();
    }
};

TEST_F(ABCompare, FirstSwitchStoresAAndChangesNothing)
{
    const float before = parameter(decay).real();
    // The result is the side now active, 0 for A and 1 for B. A is stored on leaving; B has no
    // snapshot yet, so the values stay.
    EXPECT_EQ(manager.switchAB(t.store->getLastPresetRecorded(), false), 1);
    EXPECT_FLOAT_EQ(parameter(decay).real(), before);
    EXPECT_TRUE(manager.abSnapshots.count("A"));
    EXPECT_FALSE(manager.abSnapshots.count("B"));
    EXPECT_TRUE(history.actionSets.empty());
}

TEST_F(ABCompare, SwitchingRestoresValuesAndPresetWithoutAnUndoStepOrLocks)
{
    manager.switchAB(t.store->getLastPresetRecorded(), false);
    const auto steps = history.actionSets.size();

    t.store->applyPresetByUuid("p2");
    drag(decay, { 12.0f });
    drag(damping, { 30.0f });
    t.store->updateModified({}, {});
    ASSERT_TRUE(t.store->modified);
    KDJPluginState::LockStates locks {};
    // With every parameter locked, the switch must still bring back all values.
    locks.fill(true);
    t.state.setParameterLockStates(locks);

    // The preset and the drags did add steps, as the later comparison with the earlier count
    // shows, so an unchanged count after the switch means that switching records nothing.
    const auto recorded = history.actionSets.size();
    EXPECT_EQ(manager.switchAB(t.store->getLastPresetRecorded(), false), 0);
    EXPECT_FLOAT_EQ(parameter(decay).real(), 2.0f);
    EXPECT_FLOAT_EQ(parameter(damping).real(), 0.0f);
    EXPECT_EQ(t.store->currentIndex, 0u);
    EXPECT_FALSE(t.store->modified);
    EXPECT_EQ(history.actionSets.size(), recorded);
    EXPECT_GT(recorded, steps);

    // B was stored when it was left, so its edited values, its preset and the modified mark all
    // return.
    EXPECT_EQ(manager.switchAB(t.store->getLastPresetRecorded(), false), 1);
    EXPECT_FLOAT_EQ(parameter(decay).real(), 12.0f);
    EXPECT_FLOAT_EQ(parameter(damping).real(), 30.0f);
    EXPECT_EQ(t.store->currentIndex, 1u);
    EXPECT_TRUE(t.store->modified);
}

TEST_F(ABCompare, CopyMakesBothSidesEqual)
{
    set(decay, 7.0f);
    EXPECT_EQ(manager.switchAB("", true), 1);
    set(decay, 3.0f);
    // Stores B afresh with decay at 3, in place of the 7 copied over from A.
    manager.abSnapshots.erase("B");
    manager.storeABSnapshot("B", "");
    // Copies B onto A and makes A active. The plain switch back to B must then find 3, not 7.
    EXPECT_EQ(manager.switchAB("", true), 0);
    EXPECT_EQ(manager.switchAB("", false), 1);
    EXPECT_FLOAT_EQ(parameter(decay).real(), 3.0f);
}
} // namespace parameter_manager_test
} // namespace
