/*
 * Tests what the control base computes, publishes and animates. Most tests build a Bench with a
 * parameter and its control, change one thing, and then look at the control's flags, at the layers
 * that started running and at the data published for the painter. Several first call settle,
 * because the layers of a new control are already running and would hide whether a change started
 * one. Ticks stand for the editor's side and painted frames for the render side, so their order
 * matters wherever frames or endings are counted.
 */
#include "ControlTestSupport.h"
#include "KDJControlPainter.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using controltest::Bench;
using controltest::GestureRecorder;
using juce::KDJControl;

namespace
{
namespace control_base_test
{
// Opens the base's own flags to the tests.
struct Probe : juce::KDJBlankControl
{
    using KDJBlankControl::KDJBlankControl;
    using KDJControl::acceptsNoteValues;
    using KDJControl::canNegate;
    using KDJControl::isSketchKind;
};

// One frame of the painter on the render side.
void paintFrame(KDJControl& control)
{
    // No test reads the pixels, so a tiny surface is enough.
    auto surface = gfx::Surface::make(4, 4);
    control.getPainter()->paint(&surface->canvas());
}

bool anyLayerRunning(KDJControl& control)
{
    // Goes by layerCount, because asking for a layer beyond the last one throws.
    auto& painter = *control.getPainter();
    for (std::size_t i = 0; i < painter.layerCount(); ++i)
        if (painter.layer(i).running.load())
            return true;
    return false;
}

// Ticks and paints until no layer runs: the control at rest.
void settle(KDJControl& control)
{
    // Runs at least two rounds even if no layer runs at first, and gives up after 100, so that a
    // layer that never ends fails the assertion below instead of hanging the test.
    for (int i = 0; i < 100 && (i < 2 || anyLayerRunning(control)); ++i)
    {
        control.tick(true);
        paintFrame(control);
    }
    // A layer's end is announced by the tick after the frame that finished it. This last tick
    // delivers those endings, so a listener connected afterwards does not hear them.
    control.tick(true);
    // A failed ASSERT leaves only this helper: the test is marked as failed, but the calling test
    // goes on.
    ASSERT_FALSE(anyLayerRunning(control));
}

KDJControl::Painter::Data published(KDJControl& control)
{
    // take insists on reporting whether the data is new; the tests care only about the values, so
    // the answer is dropped.
    bool isNew = false;
    return control.getPainter()->take(isNew).data;
}

TEST(ControlBase, RangeTablesMatchTheProduct)
{
    // The three tables run in parallel by parameter index, 34 entries each: index 5 reads minimum
    // -100, default 0, maximum 100. They are written out here rather than taken from
    // parameterDefinitions, so a changed range has to be changed here too.
    const float minima[] = {0, 0.5f, 0, 0, 0, -100, 0, 20, 20, 0, 0, 0, 0, 1, 0, 0, 0, -96, -96, 0, -100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -30, -30};
    const float defaults[] = {1, 4, 15, 0, 0, 0, 2, 100, 2900, 1, 25, 25, 0, 100, 2, 0, 50, 0, 0, 50, 0, 100, 100, 2, 25, 50, 0, 0, 0, 0, 0, 72, 0, 0};
    const float maxima[] = {1, 25, 500, 6, 3, 100, 3, 12000, 12000, 1, 100, 100, 1, 2000, 6, 3, 100, 12, 12, 100, 100, 200, 200, 2000, 2000, 100, 1, 2, 4, 1, 1, 72, 30, 30};
    for (unsigned i = 0; i < kNumParameters; ++i)
    {
        EXPECT_EQ(KDJControl::tableMinimum(i), minima[i]) << "index " << i;
        EXPECT_EQ(KDJControl::tableDefault(i), defaults[i]) << "index " << i;
        EXPECT_EQ(KDJControl::tableMaximum(i), maxima[i]) << "index " << i;
    }
    // 34 is the first index past the tables. The lookups answer 0 there and do not throw, unlike
    // building a control with such an index.
    EXPECT_EQ(KDJControl::tableMinimum(34), 0.0f);
    EXPECT_EQ(KDJControl::tableDefault(34), 0.0f);
    EXPECT_EQ(KDJControl::tableMaximum(99), 0.0f);
}

TEST(ControlBase, AnIndexBeyondTheTableBuildsNoControl)
{
    // The parameter itself has a valid index, so the exception can come only from the index given
    // to the control.
    KDJAudioParameter parameter(5, 0.0f);
    try
    {
        juce::KDJBlankControl control(&parameter, 34, {});
        ADD_FAILURE() << "a control was built for index 34";
    }
    catch (const std::out_of_range& e)
    {
        // The message is compared exactly, so an out_of_range thrown with another text fails as
        // well.
        EXPECT_STREQ(e.what(), "array::at");
    }
}

TEST(ControlBase, FlagsFromTheRow)
{
    // These are exactly the indices with a negative minimum in the range table above: -100 for 5
    // and 20, -96 for 17 and 18, -30 for 32 and 33.
    const std::vector<unsigned> negatable = {5, 17, 18, 20, 32, 33};
    const std::vector<unsigned> noteValues = {1, 2, 13, 23, 24};
    for (unsigned i = 0; i < kNumParameters; ++i)
    {
        KDJAudioParameter parameter(i, parameterDefinitions[i].defaultValue);
        Probe control(&parameter, i, {});
        EXPECT_EQ(control.canNegate, std::find(negatable.begin(), negatable.end(), i) != negatable.end()) << "index " << i;
        EXPECT_EQ(control.acceptsNoteValues, std::find(noteValues.begin(), noteValues.end(), i) != noteValues.end())
            << "index " << i;
        EXPECT_FALSE(control.isSketchKind) << "index " << i;
        EXPECT_EQ(control.storedText, juce::String(parameterDefinitions[i].name)) << "index " << i;
        // Exact equality is meant: a new control shows its parameter's normalised value from the
        // start, before any tick.
        EXPECT_EQ(control.shownValue.load(), parameter.getValue()) << "index " << i;
        ASSERT_NE(control.getFocusRingData(), nullptr);
        EXPECT_EQ(control.getFocusRingData()->id, static_cast<std::int32_t>(i));
        EXPECT_TRUE(control.getWantsKeyboardFocus());
    }
}

TEST(ControlBase, AnUnavailableParameterDisablesAndDims)
{
    Bench bench(19);
    auto& control = *bench.control;
    settle(control);
    EXPECT_TRUE(control.isEnabled());
    EXPECT_FALSE(control.inactive.load());

    // Stereo crosstalk while the host runs mono in and out.
    bench.parameter->setEnabled(false);
    // Changing the parameter is followed by an explicit refresh, which carries the state into the
    // component, lastEnabled and the control's own entry in inactiveFlags, here 19.
    control.refreshEnablement();
    EXPECT_FALSE(control.isEnabled());
    EXPECT_FALSE(control.lastEnabled.load());
    EXPECT_TRUE(control.inactiveFlags[19].load());
    EXPECT_TRUE(control.inactive.load());
    EXPECT_TRUE(control.getPainter()->layer(KDJControl::dimLayer).running.load());
    control.tick(true);
    // The published dim is already the full target while the layer still runs.
    EXPECT_EQ(published(control).dim, 1.0f);

    // The fade to dim must end first; otherwise the dim layer would still be running and the check
    // after re-enabling would prove nothing.
    settle(control);
    bench.parameter->setEnabled(true);
    control.refreshEnablement();
    EXPECT_TRUE(control.isEnabled());
    EXPECT_FALSE(control.inactive.load());
    EXPECT_TRUE(control.getPainter()->layer(KDJControl::dimLayer).running.load());
    settle(control);
    EXPECT_EQ(published(control).dim, 0.0f);
}

TEST(ControlBase, AnyDeactivationFlagMakesTheControlInactive)
{
    Bench bench(10);
    auto& control = *bench.control;
    settle(control);
    auto& dim = control.getPainter()->layer(KDJControl::dimLayer);

    control.inactiveFlags[9].store(true); // Lofi off
    control.updateInactiveState();
    EXPECT_TRUE(control.inactive.load());
    EXPECT_TRUE(dim.running.load());
    // With the fade finished, the dim layer can run again only if the next update starts it.
    settle(control);

    control.inactiveFlags[0].store(true); // and the master off: no change, no fade
    control.updateInactiveState();
    EXPECT_FALSE(dim.running.load());

    // Two flags are set, 9 and 0. Clearing 9 leaves 0, so the control stays inactive; clearing 0
    // as well makes it active and starts the fade back.
    control.inactiveFlags[9].store(false);
    control.updateInactiveState();
    EXPECT_TRUE(control.inactive.load());
    control.inactiveFlags[0].store(false);
    control.updateInactiveState();
    EXPECT_FALSE(control.inactive.load());
    EXPECT_TRUE(dim.running.load());
}

TEST(ControlBase, ActivatorsCountOnlyWhileTheirControlIsActive)
{
    // Mode 1 on Lofi Amount Analog: Lofi On/Off and the master deactivate it; the master is excluded and
    // counts as a plain flag.
    auto row = parameterDefinitions[10];
    row.deactivationMode = 1;
    row.deactivationExclusions = {0};
    Bench bench(10, {}, row);
    auto& control = *bench.control;
    control.updateInactiveState();
    EXPECT_FALSE(control.inactive.load());
    control.inactiveFlags[9].store(true);
    control.updateInactiveState();
    EXPECT_TRUE(control.inactive.load()); // its one activator is deactivated
    control.inactiveFlags[9].store(false);
    // Flag 9 was cleared just before, so its activator counts again and the inactive result can
    // come only from index 0.
    control.inactiveFlags[0].store(true);
    control.updateInactiveState();
    EXPECT_TRUE(control.inactive.load()); // an excluded index counts directly

    // Nothing activates a control that no parameter deactivates (the master): in mode 1 it is inactive.
    auto lonely = parameterDefinitions[0];
    lonely.deactivationMode = 1;
    Bench alone(0, {}, lonely);
    alone.control->updateInactiveState();
    EXPECT_TRUE(alone.control->inactive.load());
}

TEST(ControlBase, DisplayedValueLockAndCover)
{
    Bench bench(5);
    auto& control = *bench.control;
    settle(control);
    auto& painter = *control.getPainter();

    // Setting the value already shown reports no change and starts no layer.
    EXPECT_FALSE(control.setDisplayedValue(control.shownValue.load()));
    EXPECT_FALSE(painter.layer(KDJControl::valueLayer).running.load());
    EXPECT_TRUE(control.setDisplayedValue(0.25f));
    EXPECT_TRUE(painter.layer(KDJControl::valueLayer).running.load());
    EXPECT_TRUE(control.textDirty.load());
    EXPECT_EQ(published(control).value, 0.25f);

    // Cleared by hand because the steps above may have raised it; the next check must see only
    // what setLocked does.
    control.needsUpdate.store(false);
    control.setLocked(true);
    EXPECT_TRUE(published(control).locked);
    // Reads and clears in one go, so the repeated setLocked(true) is seen to request no second
    // update.
    EXPECT_TRUE(control.needsUpdate.exchange(false));
    control.setLocked(true);
    EXPECT_FALSE(control.needsUpdate.load());

    control.setCovered(true);
    EXPECT_TRUE(published(control).covered);
    EXPECT_TRUE(painter.layer(KDJControl::coveredLayer).running.load());

    // Master On/Off is never locked.
    Bench master(0);
    // Settled before locking, so an update request left from start-up is less likely to be taken
    // for one made by setLocked.
    settle(*master.control);
    master.control->setLocked(true);
    EXPECT_FALSE(published(*master.control).locked);
    EXPECT_FALSE(master.control->needsUpdate.load());
    EXPECT_FALSE(published(*master.control).lockAllowed);
    EXPECT_TRUE(published(control).lockAllowed);
}

TEST(ControlBase, DisplayOptionsPickTheLanguageCodeAndOffset)
{
    auto row = parameterDefinitions[16];
    row.localeOffsets = {{"fr", {1, 2}}, {"none", {3, 4}}};
    Bench bench(16, {}, row);
    auto& control = *bench.control;

    struct Case
    {
        int language;
        const char* code;
        juce::AffineTransform transform;
    };
    // The order of the cases matters, since a language without an offset keeps the transform of
    // the one before. Language 8 has no entry and still shows the (1, 2) set by "fr"; 13 and -1
    // keep the (3, 4) set by "none".
    const Case cases[] = {
        {0, "en", {}}, // no offset for English: unchanged
        {4, "fr", juce::AffineTransform::translation(1.0f, 2.0f)},
        {8, "zh-Hans", juce::AffineTransform::translation(1.0f, 2.0f)},
        {12, "none", juce::AffineTransform::translation(3.0f, 4.0f)},
        {13, "", juce::AffineTransform::translation(3.0f, 4.0f)}, // unknown: no code, transform unchanged
        {-1, "", juce::AffineTransform::translation(3.0f, 4.0f)},
    };
    for (const auto& c : cases)
    {
        control.setDisplayOptions({c.language, 1}, true);
        EXPECT_EQ(std::string(control.getLanguageCode()), c.code) << "language " << c.language;
        EXPECT_EQ(control.getTransform(), c.transform) << "language " << c.language;
        // The language is published as given, even 13 and -1, for which the code is empty.
        EXPECT_EQ(published(control).language, c.language);
        EXPECT_EQ(published(control).dark, 1);
    }

    // Sets the hover straight in the staged data, as if the pointer were over the control. With
    // false as the second argument, the data published next must no longer have it.
    control.getPainter()->staged.hovered = true;
    control.setDisplayOptions({0, 0}, false);
    EXPECT_FALSE(published(control).hovered);
    EXPECT_FALSE(published(control).hoverMarkers);
    EXPECT_TRUE(control.needsUpdate.load());
    EXPECT_TRUE(control.getPainter()->layoutDirty.load());
}

TEST(ControlBase, HitsValueAreaAndKeyHandling)
{
    auto row = parameterDefinitions[16];
    // Points in these areas do not hit the control. The first covers 10 to 30 both ways with its
    // edges included, so (30, 30) misses and (31, 31) hits. The second has no width and takes
    // nothing away, so (0, 5) still hits.
    row.extraHitAreas = {{10, 10, 20, 20}, {0, 0, 0, 50}};
    Bench bench(16, {}, row);
    auto& control = *bench.control;
    control.setBounds(0, 0, 400, 100);

    const struct
    {
        int x, y;
        bool hit;
    } hits[] = {{10, 10, false}, {30, 30, false}, {20, 15, false}, {31, 31, true}, {9, 20, true}, {0, 5, true}};
    for (const auto& h : hits)
        EXPECT_EQ(control.hitTest(h.x, h.y), h.hit) << h.x << ", " << h.y;

    // Mix's value area: x 110, y 0, 250 x 60.
    const struct
    {
        // The left and top edges belong to the area, the right and bottom ones do not: 110 + 250 =
        // 360, so x 359.9 is inside and 360 outside, and likewise y 60.
        float x, y;
        bool inside;
    } areas[] = {{110, 0, true}, {359.9f, 59.9f, true}, {360, 30, false}, {200, 60, false}, {109.9f, 10, false}};
    for (const auto& a : areas)
        EXPECT_EQ(control.isInValueArea({a.x, a.y}), a.inside) << a.x << ", " << a.y;

    // The control handles keys for itself alone, not for null or another component, and not even
    // for itself while handling is suspended.
    juce::Component other;
    EXPECT_TRUE(control.isKeyHandlerFor(&control));
    EXPECT_FALSE(control.isKeyHandlerFor(nullptr));
    EXPECT_FALSE(control.isKeyHandlerFor(&other));
    control.keyHandlingSuspended = true;
    EXPECT_FALSE(control.isKeyHandlerFor(&control));
}

TEST(ControlBase, VisibleOnlyWhenTheLayoutShowsTheParameter)
{
    Bench bench(21);
    auto& control = *bench.control;
    control.setVisible(true);
    EXPECT_TRUE(control.isVisible());
    // Hiding the parameter is followed by another setVisible(true): that call asks the parameter
    // and turns the request into hidden.
    bench.parameter->setHidden(true);
    control.setVisible(true);
    EXPECT_FALSE(control.isVisible());
    bench.parameter->setHidden(false);
    control.setVisible(true);
    EXPECT_TRUE(control.isVisible());
}

TEST(ControlBase, LayersRunTheirTimeAndAnnounceTheEnd)
{
    Bench bench(5);
    auto& control = *bench.control;
    auto& painter = *control.getPainter();
    EXPECT_FLOAT_EQ(painter.layer(KDJControl::tapLayer).time.load(), 90.0f);
    // The step per frame at 60 frames a second: 90 ms is 5.4 frames, so each adds about 0.185.
    EXPECT_FLOAT_EQ(painter.layer(KDJControl::tapLayer).increment.load(), 1.0f / (60.0f * 0.09f));
    EXPECT_FLOAT_EQ(painter.layer(KDJControl::hoverLayer).time.load(), 500.0f);
    EXPECT_FLOAT_EQ(painter.layer(4).time.load(), 150.0f);
    // There are seven layers, 0 to 6, so 7 is the first index refused.
    EXPECT_THROW(painter.layer(7), std::out_of_range);

    // Created running, each finishing at once and announcing it once.
    EXPECT_TRUE(anyLayerRunning(control));
    settle(control);
    EXPECT_FALSE(anyLayerRunning(control));

    struct Listener : KDJSignals::Trackable
    {
        void ended() { ++count; }
        int count = 0;
    } listener;
    auto& tap = painter.layer(KDJControl::tapLayer);
    // Connected after settle, so the ending from start-up is not counted.
    tap.update.connect(&Listener::ended, &listener);

    // After the first ticks a start animates: 90 ms at 60 frames is six frames.
    tap.start();
    EXPECT_EQ(tap.progress.load(), 0.0f);
    int frames = 0;
    // Five steps reach about 0.93 and the sixth passes 1; the layer stops running on the seventh.
    // The limit of 100 keeps a layer that never stops from hanging the test.
    while (tap.running.load() && frames < 100)
    {
        control.tick(true);
        paintFrame(control);
        ++frames;
    }
    EXPECT_EQ(frames, 7); // six to reach the end, one to finish
    // The last frame was painted after its tick, so the ending still waits. The next tick
    // announces it, and the one after that must not repeat it.
    EXPECT_EQ(listener.count, 0);
    control.tick(true);
    EXPECT_EQ(listener.count, 1);
    control.tick(true);
    EXPECT_EQ(listener.count, 1);
}

TEST(ControlBase, TheLookAndFeelAnswersWithTheParameterColour)
{
    struct FakeLookAndFeel
    {
        // Puts the index into the low bits of an opaque colour, so the answer shows which index
        // was asked for: 23 gives 0x17.
        juce::Colour getControlColour(unsigned index) const { return juce::Colour(0xFF000000u | index); }
    } fake;
    juce::KDJControlLookAndFeel<FakeLookAndFeel> methods(fake);
    Bench bench(23);
    // Asks through the interface, so the adapter has to find the index from the control it is
    // given.
    KDJControl::LookAndFeelMethods& asked = methods;
    EXPECT_EQ(asked.getControlColour(*bench.control).getARGB(), 0xFF000017u);
}

TEST(ControlBase, TickWritesTheThemeColourIntoTheFocusRing)
{
    Bench bench(17); // light and dark colours differ
    auto& control = *bench.control;
    control.tick(true);
    // Kept to compare with later: a tick with the same colour must return this very record, and a
    // tick after the switch to dark a different one.
    const auto light = control.getFocusRingData();
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->colour.r, 45.0f / 255.0f);
    EXPECT_FLOAT_EQ(light->colour.a, 1.0f);
    control.tick(true);
    EXPECT_EQ(control.getFocusRingData(), light); // unchanged colour: the same record

    control.setDisplayOptions({0, 1}, true);
    control.tick(true);
    const auto dark = control.getFocusRingData();
    EXPECT_NE(dark, light);
    EXPECT_FLOAT_EQ(dark->colour.r, 104.0f / 255.0f);
    // Checked after the switch, so writing the dark colour into the old record would show here; a
    // reader still holding that record keeps a consistent colour.
    EXPECT_FLOAT_EQ(light->colour.r, 45.0f / 255.0f); // a published record never changes
    EXPECT_EQ(dark->id, 17);
}
} // namespace control_base_test
} // namespace
