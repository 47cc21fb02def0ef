/*
 * Sends synthetic presses, drags and releases straight to preset rows and checks four results
 * against each other: the store's current preset, the parameter values, the undo history and the
 * user file on disk. The tests share mixedStore, or build a store of their own where they need
 * duplicate uuids or more parameters. A gesture runs as mouseDown, any mouseDrag calls, then
 * mouseUp; dragRow can stop before the release so that a test can look at the drop overlay in
 * mid-drag. Every test holds the result of installTheme before it builds its Browser.
 */
#include "BrowserFixture.h"

#include <gtest/gtest.h>

using presetsuitest::Browser;
using presetsuitest::json;
using presetsuitest::mouseAt;
using presetsuitest::preset;

namespace
{
namespace row_mouse_test
{
using namespace juce;

const auto left = ModifierKeys(ModifierKeys::leftButtonModifier);

// A user section of four, a user section of one and a factory section of two.
Browser mixedStore()
{
    // Parameter 1 differs in every preset, from 2 for u0 to 8 for f1, so b.value(1) alone tells
    // which preset was applied. The trailing "u0" names the preset that is current at the start,
    // which is why tests expect 2 before they act. The sections are reached as 0 (Mine), 1 (Solo)
    // and 2 (Factory).
    return Browser(entryJson({{"Mine", {preset("u0", "u0", {{1, 2}}), preset("u1", "u1", {{1, 3}}),
                                        preset("u2", "u2", {{1, 4}}), preset("u3", "u3", {{1, 5}})}},
                              {"Solo", {preset("s0", "s0", {{1, 6}})}}},
                             "u0"),
                   entryJson({{"Factory", {preset("f0", "f0", {{1, 7}}), preset("f1", "f1", {{1, 8}})}}}));
}

// Reads the file again on each call, so it shows what was really written and not what the store
// holds in memory. It looks at the first section only and needs a string uuid in each preset
// there.
std::vector<std::string> userFileOrder(const Browser& b)
{
    std::vector<std::string> order;
    const auto document = readJson(b.locations.userFile());
    for (const auto& p : document["OV3X"]["sections"][0]["presets"])
        order.push_back(p["uuid"].get<std::string>());
    return order;
}

// Presses row at its point (50, 5), drags it by each offset in turn and lets go after the last.
void dragRow(KDJPresetElement& row, const std::vector<float>& offsets, bool release = true)
{
    const Point<float> down(50.0f, 5.0f);
    row.mouseDown(mouseAt(row, down));
    // Offsets count from the press point, not from the previous drag: {10, 40} ends 40 below the
    // press, not 50.
    for (const auto dy : offsets)
        row.mouseDrag(mouseAt(row, down + Point<float>(0.0f, dy), left, down, true));
    // With release false the drag stays open and the caller has to send the mouseUp itself. With
    // no offsets the release lands on the press point and is marked as not dragged, which makes it
    // a plain click.
    if (release)
        row.mouseUp(mouseAt(row, down + Point<float>(0.0f, offsets.empty() ? 0.0f : offsets.back()), left, down,
                            !offsets.empty()));
}

// Receiver for the two signals tested here. It copies the uuid into a string as the signal
// arrives, and of several failure messages it keeps the latest.
struct Counter : KDJSignals::Trackable
{
    void failed(const String& message)
    {
        ++failures;
        last = message;
    }
    void menu(KDJPresetController::ListedPreset listed) { menus.push_back(listed.uuid().toStdString()); }
    int failures = 0;
    String last;
    std::vector<std::string> menus;
};

TEST(PresetRowMouse, DraggingInAUserSectionShowsTheDropLineAndMovesThePreset)
{
    struct Case
    {
        const char* name;
        size_t row;
        // In row heights.
        float offset;
        // The slot the line marks (-1: no line), and the user file's order after the release.
        int lineSlot;
        // The slot counts gaps in the order before the move, so a downward move has a slot one
        // above the final index: u0 dropped at index 2 draws its line at slot 3, between u2 and
        // u3. Upwards the two agree, as with u3 going to slot 0 and index 0.
        std::vector<std::string> order;
    };
    const std::vector<std::string> unchanged {"u0", "u1", "u2", "u3"};
    const Case cases[] {
        {"a pixel down: its own slot", 0, 1.0f / 64.0f, -1, unchanged},
        {"first to position 2", 0, 2.0f, 3, {"u1", "u2", "u0", "u3"}},
        {"first to the end: the line at the overlay's bottom", 0, 3.0f, 4, {"u1", "u2", "u3", "u0"}},
        {"below the last row's middle: the end as well", 0, 4.0f, 4, {"u1", "u2", "u3", "u0"}},
        {"last to the top", 3, -3.0f, 0, {"u3", "u0", "u1", "u2"}},
        {"last up a pixel: its own slot", 3, -1.0f / 64.0f, -1, unchanged},
        {"second down past the third's middle", 1, 1.0f, 3, {"u0", "u2", "u1", "u3"}},
        {"second down, not past the third's middle", 1, 0.25f, -1, unchanged},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto lookAndFeel = presetsuitest::installTheme(0);
        auto b = mixedStore();
        auto& header = b.header(0);
        auto& overlay = header.getDragOverlay();
        const auto h = static_cast<float>(b.row(0, 0).getHeight());
        // Offsets are given in heights of row 0 but also applied to row 3, so the two must match.
        ASSERT_EQ(b.row(0, 3).getHeight(), b.row(0, 0).getHeight());
        // Whole pixels keep the comparison with the integer dragOffset exact. A 1/64 offset on a
        // row under 32 px rounds to 0, which would be no movement, so it becomes one pixel in the
        // direction of its sign.
        const auto dy = std::round(c.offset * h) == 0.0f ? (c.offset < 0 ? -1.0f : 1.0f) : std::round(c.offset * h);

        dragRow(b.row(0, c.row), {dy * 0.5f, dy}, false);
        // A drag counts as started even over the row's own slot; there the overlay is visible and
        // just the line is missing.
        EXPECT_TRUE(overlay.dragging);
        EXPECT_TRUE(overlay.isVisible());
        EXPECT_EQ(overlay.dragIndex, c.row);
        // The two drags were dy / 2 and dy. An overlay that added them up would show 1.5 × dy
        // here.
        EXPECT_EQ(overlay.dragOffset, Point<int>(0, static_cast<int>(dy)));
        EXPECT_EQ(overlay.painter->lineVisible.load(), c.lineSlot >= 0);
        if (c.lineSlot >= 0)
        {
            // The line's y is relative to the overlay, hence the subtraction. Slot 4 lies behind
            // the last of four rows, so no row can supply its y and the overlay's height stands
            // in.
            const auto expectedY = c.lineSlot < 4 ? b.row(0, static_cast<size_t>(c.lineSlot)).getY() - overlay.getY()
                                                  : overlay.getHeight();
            EXPECT_EQ(overlay.painter->lineY.load(), expectedY);
        }

        auto& row = b.row(0, c.row);
        row.mouseUp(mouseAt(row, {50.0f, 5.0f + dy}, left, {50.0f, 5.0f}, true));
        EXPECT_FALSE(overlay.isVisible());
        EXPECT_FALSE(overlay.dragging);
        // The file and the list must agree after the drop, also in the cases where a drag was
        // shown but the order stays as it was.
        EXPECT_EQ(userFileOrder(b), c.order);
        EXPECT_EQ(b.firstUuids(4), c.order);
    }
}

TEST(PresetRowMouse, NoDragStartsInAFactoryOrOneRowSection)
{
    struct Case
    {
        const char* name;
        size_t section;
        size_t row;
    };
    const Case cases[] {
        {"factory", 2, 0},
        {"one row", 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto lookAndFeel = presetsuitest::installTheme(0);
        auto b = mixedStore();
        const auto before = b.uuids();
        // Taken before the press and compared as raw content, so even a rewrite that kept the
        // order but changed the text would show.
        const auto fileBefore = readFile(b.locations.userFile());
        auto& row = b.row(c.section, c.row);
        dragRow(row, {10.0f, 40.0f}, false);
        auto& overlay = b.header(c.section).getDragOverlay();
        EXPECT_FALSE(overlay.dragging);
        EXPECT_FALSE(overlay.isVisible());
        EXPECT_FALSE(overlay.painter->lineVisible);
        // The pressed preset is applied all the same.
        EXPECT_EQ(b.store().presets[b.store().current().value].uuid, row.getPreset().uuid);
        row.mouseUp(mouseAt(row, {50.0f, 45.0f}, left, {50.0f, 5.0f}, true));
        EXPECT_EQ(b.uuids(), before);
        EXPECT_EQ(readFile(b.locations.userFile()), fileBefore);
    }
}

TEST(PresetRowMouse, APressIsOneUndoStepAndDraggingAddsNone)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = mixedStore();
    auto& history = b.processor->undoManager;
    // A baseline taken after construction, so the test doesn't depend on how many steps building
    // the Browser leaves in the history.
    const auto steps = history.actionSets.size();
    ASSERT_FLOAT_EQ(b.value(1), 2.0f);

    // Ctrl with the left button is a plain press here, not a pop-up click.
    auto& factoryRow = b.row(2, 1);
    factoryRow.mouseDown(mouseAt(factoryRow, {50.0f, 5.0f}, ModifierKeys(ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier)));
    EXPECT_FLOAT_EQ(b.value(1), 8.0f);
    EXPECT_EQ(history.actionSets.size(), steps + 1);
    for (const float dy : {3.0f, 9.0f, 30.0f})
        factoryRow.mouseDrag(mouseAt(factoryRow, {50.0f, 5.0f + dy}, left, {50.0f, 5.0f}, true));
    factoryRow.mouseUp(mouseAt(factoryRow, {50.0f, 35.0f}, left, {50.0f, 5.0f}, true));
    // The press added the one step; three drags and the release must add nothing, or the single
    // undo below would not get back to u0.
    EXPECT_EQ(history.actionSets.size(), steps + 1);

    history.undo();
    EXPECT_FLOAT_EQ(b.value(1), 2.0f);
    EXPECT_EQ(b.store().current().value, 0u);
}

// Undo and redo go back to the row that was clicked, not to the first preset of its uuid, nor past one without.
TEST(PresetRowMouse, UndoAndRedoSelectTheRowThatWasClicked)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto lone = preset("Lone", "", {{1, 6}});
    lone.erase("uuid");
    // Alpha and Beta share a uuid but differ in parameter 1 (2 and 3), so a lookup by uuid that
    // stopped at the first match would show up as Alpha with 2.
    Browser b(entryJson({{"Mine", {preset("Alpha", "dup-1", {{1, 2}}), preset("Beta", "dup-1", {{1, 3}}), lone,
                                   preset("Gamma", "g", {{1, 4}})}}}),
              entryJson({{"Factory", {preset("F", "f", {{1, 7}})}}}));
    auto& history = b.processor->undoManager;
    const auto name = [&b] { return b.store().presets[b.store().current().get()].name.toStdString(); };
    const auto click = [&b](size_t index) {
        auto& row = b.row(0, index);
        row.mouseDown(mouseAt(row, {50.0f, 5.0f}));
        row.mouseUp(mouseAt(row, {50.0f, 5.0f}));
    };

    // The history becomes Beta (3), Gamma (4), Lone (6), Gamma (4). Three undos walk back through
    // Lone and Gamma to Beta, and the redo then goes forward to Gamma.
    click(1);
    click(3);
    click(2);
    click(3);
    ASSERT_EQ(name(), "Gamma");
    for (const auto& [expected, decay] : std::vector<std::pair<std::string, float>> {{"Lone", 6.0f}, {"Gamma", 4.0f},
                                                                                     {"Beta", 3.0f}})
    {
        history.undo();
        EXPECT_EQ(name(), expected);
        EXPECT_FLOAT_EQ(b.value(1), decay);
        // Putting the values back through undo must not count as an edit of the preset.
        EXPECT_FALSE(b.store().modified);
    }
    history.redo();
    EXPECT_EQ(name(), "Gamma");
    EXPECT_FLOAT_EQ(b.value(1), 4.0f);
}

TEST(PresetRowMouse, APopupClickAsksForTheMenuAndAppliesNothing)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = mixedStore();
    Counter counter;
    b.header(0).presetMenuRequested.connect(&Counter::menu, &counter);
    const auto steps = b.processor->undoManager.actionSets.size();

    auto& row = b.row(0, 2);
    row.mouseDown(mouseAt(row, {50.0f, 5.0f}, ModifierKeys::rightButtonModifier));
    row.mouseDrag(mouseAt(row, {50.0f, 30.0f}, ModifierKeys::rightButtonModifier, {50.0f, 5.0f}, true));
    row.mouseUp(mouseAt(row, {50.0f, 30.0f}, ModifierKeys::rightButtonModifier, {50.0f, 5.0f}, true));
    // Three events give exactly two requests, both for the clicked row, so whatever listens to
    // this signal gets it twice per click. The parameter stays at 2; applying u2 would have made
    // it 4.
    EXPECT_EQ(counter.menus, std::vector<std::string>({"u2", "u2"}));
    EXPECT_EQ(b.store().current().value, 0u);
    EXPECT_FLOAT_EQ(b.value(1), 2.0f);
    EXPECT_EQ(b.processor->undoManager.actionSets.size(), steps);
    EXPECT_FALSE(b.header(0).getDragOverlay().isVisible());
}

TEST(PresetRowMouse, AMoveThatCannotBeWrittenKeepsTheOrderAndSaysWhy)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = mixedStore();
    Counter counter;
    b.store().writeFailed.connect(&Counter::failed, &counter);
    // Someone else's lock in a form nobody can take.
    ASSERT_TRUE(b.locations.userFile().getSiblingFile(".QrvUserPresets.json.lock").createDirectory());
    const auto fileBefore = readFile(b.locations.userFile());

    const auto h = static_cast<float>(b.row(0, 0).getHeight());
    dragRow(b.row(0, 0), {2.0f * h});
    // One failed move is reported once. The drag of two rows would otherwise have put u0 at index
    // 2, and neither the file nor the list may show that.
    EXPECT_EQ(counter.failures, 1);
    EXPECT_EQ(counter.last, String(PresetFiles::errorLock));
    EXPECT_EQ(readFile(b.locations.userFile()), fileBefore);
    EXPECT_EQ(b.firstUuids(4),
              std::vector<std::string>({"u0", "u1", "u2", "u3"}));
    auto& overlay = b.header(0).getDragOverlay();
    // The overlay has to close on a failed write too, or it would stay over the list after the
    // button is up.
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.dragging);
    EXPECT_FALSE(overlay.painter->lineVisible);
}

TEST(PresetRowMouse, ADragOfAPresetTheStoreNoLongerHasDoesNotStart)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = mixedStore();
    // Deleted elsewhere; this list has not been rebuilt yet.
    ASSERT_TRUE(b.store().deleteUserPreset(1));
    auto& row = b.row(0, 1);
    // The row still shows u1 although index 1 of the section is now u2. A drag that went by
    // position would move the wrong preset.
    ASSERT_EQ(row.getPreset().uuid, "u1");
    dragRow(row, {40.0f}, false);
    EXPECT_FALSE(b.header(0).getDragOverlay().dragging);
    row.mouseUp(mouseAt(row, {50.0f, 45.0f}, left, {50.0f, 5.0f}, true));
    EXPECT_EQ(userFileOrder(b), std::vector<std::string>({"u0", "u2", "u3"}));
}

TEST(PresetRowMouse, LockedParametersKeepTheirValuesAndOneUndoRestoresTheRest)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = Browser(entryJson({{"Mine", {preset("u0", "u0", {{1, 2}, {5, 10}, {2, 20}}),
                                          preset("u1", "u1", {{1, 3}, {5, -30}, {2, 40}}),
                                          preset("u2", "u2", {{1, 4}, {5, 30}, {2, 60}})}}},
                               "u0"),
                     entryJson({{"Factory", {preset("f0", "f0")}}}));
    KDJPluginState::LockStates locks {};
    // Parameter 5 differs in all three presets (10, -30, 30), so any write to it in spite of the
    // lock would be seen.
    locks[5] = true;
    b.processor->pluginState.setParameterLockStates(locks);

    struct Case
    {
        const char* name;
        std::function<void()> act;
        float one, five, two;
    };
    // The cases build on each other: the press goes from u0 to u1, and the down key then goes from
    // u1 to u2.
    const Case cases[] {
        {"a row press", [&b] { b.row(0, 1).mouseDown(mouseAt(b.row(0, 1), {50.0f, 5.0f})); }, 3.0f, 10.0f, 40.0f},
        {"an arrow key", [&b] { EXPECT_TRUE(b.list->keyPressed(KeyPress(KeyPress::downKey))); }, 4.0f, 10.0f, 60.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Held in the order 1, 5, 2, the same as the expected fields one, five and two.
        const auto before = std::array<float, 3> {b.value(1), b.value(5), b.value(2)};
        c.act();
        EXPECT_FLOAT_EQ(b.value(1), c.one);
        EXPECT_FLOAT_EQ(b.value(5), c.five);
        EXPECT_FLOAT_EQ(b.value(2), c.two);
        b.processor->undoManager.undo();
        EXPECT_FLOAT_EQ(b.value(1), before[0]);
        EXPECT_FLOAT_EQ(b.value(5), before[1]);
        EXPECT_FLOAT_EQ(b.value(2), before[2]);
        // Brings u1 back after the undo so that the arrow key case starts from it; from u0 the key
        // would land on u1 and give 3 and 40 instead of 4 and 60.
        b.processor->undoManager.redo();
    }
}
} // namespace row_mouse_test
} // namespace
