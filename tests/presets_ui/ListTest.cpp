#include "BrowserFixture.h"

#include <gtest/gtest.h>

using presetsuitest::Browser;
using presetsuitest::json;
using presetsuitest::preset;

namespace
{
namespace list_test
{
using namespace juce;

// User section A (3 presets, the favourite in it, so open) and factory section B (2 presets, closed).
Browser twoSections()
{
    return Browser(entryJson({{"A", {preset("a1", "a1", {{1, 2}}), preset("a2", "a2", {{1, 3}}, "with a note"),
                                      preset("a3", "a3", {{1, 4}})}}},
                             "a1"),
                   entryJson({{"B", {preset("b1", "b1", {{1, 5}}), preset("b2", "b2", {{1, 6}})}}}));
}

int rowsHeight(KDJHeaderElement& header)
{
    int total = 0;
    for (const auto& row : header.getRows())
        total += row->getHeight();
    return total;
}

TEST(PresetList, HeadersStackOpenAndClosedSections)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = twoSections();
    auto& a = b.header(0);
    auto& second = b.header(1);
    ASSERT_EQ(b.list->headers.size(), 2u);
    ASSERT_TRUE(a.isOpen());
    ASSERT_FALSE(second.isOpen());
    const auto aRows = rowsHeight(a);
    ASSERT_GT(aRows, 3 * 15);

    EXPECT_EQ(a.getBounds(), Rectangle<int>(0, 0, 300, 22 + aRows));
    EXPECT_EQ(second.getBounds(), Rectangle<int>(0, 22 + aRows, 300, 21));
    EXPECT_EQ(b.list->getHeight(), 22 + aRows + 21);
    // Rows hang from the line under the strip, one below the other, as wide as the list.
    EXPECT_EQ(b.row(0, 0).getBounds(), Rectangle<int>(0, 21, 300, b.row(0, 0).getHeight()));
    EXPECT_EQ(b.row(0, 1).getY(), b.row(0, 0).getBottom());
    EXPECT_EQ(b.row(0, 2).getY(), b.row(0, 1).getBottom());

    // Closing A: B moves up by A's rows and one pixel.
    a.toggleOpen();
    EXPECT_FALSE(b.store().sections[0].open);
    EXPECT_EQ(a.getHeight(), 21);
    EXPECT_EQ(second.getY(), 21);
    EXPECT_FALSE(b.row(0, 0).isVisible());

    // Opening B adds one pixel and B's rows.
    a.toggleOpen();
    const auto before = b.list->getHeight();
    second.toggleOpen();
    EXPECT_TRUE(second.isOpen());
    EXPECT_TRUE(b.row(1, 1).isVisible());
    EXPECT_EQ(b.list->getHeight(), before + 1 + rowsHeight(second));
    EXPECT_EQ(second.getHeight(), 22 + rowsHeight(second));
}

TEST(PresetList, ArrowsWalkThePresetsInListOrder)
{
    struct Case
    {
        const char* name;
        unsigned int start;
        int key;
        ModifierKeys mods;
        bool consumed;
        unsigned int end;
    };
    const auto none = ModifierKeys();
    const Case cases[] {
        {"down", 0, KeyPress::downKey, none, true, 1},
        {"right", 1, KeyPress::rightKey, none, true, 2},
        {"up", 2, KeyPress::upKey, none, true, 1},
        {"left", 1, KeyPress::leftKey, none, true, 0},
        {"up at the first", 0, KeyPress::upKey, none, false, 0},
        {"left at the first", 0, KeyPress::leftKey, none, false, 0},
        {"down at the last", 4, KeyPress::downKey, none, false, 4},
        {"right at the last", 4, KeyPress::rightKey, none, false, 4},
        {"down with Shift", 0, KeyPress::downKey, ModifierKeys::shiftModifier, true, 1},
        {"down with Ctrl", 0, KeyPress::downKey, ModifierKeys::ctrlModifier, true, 1},
        {"up with Alt", 3, KeyPress::upKey, ModifierKeys::altModifier, true, 2},
        {"right with Ctrl and Shift", 3, KeyPress::rightKey,
         ModifierKeys(ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier), true, 4},
        {"another key", 0, KeyPress::pageDownKey, none, false, 0},
        {"a letter", 0, 'j', none, false, 0},
    };
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = twoSections();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        b.store().applyPreset(c.start, 0, true);
        ASSERT_EQ(b.store().current().value, c.start);
        EXPECT_EQ(b.list->keyPressed(KeyPress(c.key, c.mods, 0)), c.consumed);
        EXPECT_EQ(b.store().current().value, c.end);
    }

    // Without a current preset no arrow does anything.
    b.store().loaded = false;
    for (const int key : {KeyPress::downKey, KeyPress::upKey, KeyPress::leftKey, KeyPress::rightKey})
        EXPECT_FALSE(b.list->keyPressed(KeyPress(key)));
    EXPECT_FALSE(b.store().loaded);
}

TEST(PresetList, DownFromTheLastOfASectionOpensTheNextAndMovesTheHighlight)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = twoSections();
    b.store().applyPreset(2, 0, true);
    ASSERT_EQ(b.row(0, 2).getPainter()->currentIndex, 2);

    EXPECT_TRUE(b.list->keyPressed(KeyPress(KeyPress::downKey)));
    EXPECT_EQ(b.store().current().value, 3u);
    EXPECT_TRUE(b.header(1).isOpen());
    EXPECT_TRUE(b.row(1, 0).isVisible());
    EXPECT_EQ(b.header(1).getHeight(), 22 + rowsHeight(b.header(1)));
    EXPECT_EQ(b.list->getHeight(), b.header(0).getHeight() + b.header(1).getHeight());
    for (size_t section = 0; section < 2; ++section)
        for (const auto& row : b.header(section).getRows())
            EXPECT_EQ(row->getPainter()->currentIndex, 3);
    EXPECT_EQ(b.row(1, 0).getPainter()->rowIndex, 3);
}

TEST(PresetList, EverySelectionRelaysOutAndRepaintsEveryRowAndHeader)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = twoSections();
    std::vector<KDJSkiaComponent*> drawn {b.list.get()};
    for (const auto& header : b.list->headers)
    {
        drawn.push_back(header.get());
        for (const auto& row : header->getRows())
            drawn.push_back(row.get());
    }
    for (auto* component : drawn)
        component->getScaffold()->dirty = false;

    // A restored snapshot that names a preset of the closed section: no row was clicked, no key pressed.
    b.store().selectPresetByUuid("b2", false);
    EXPECT_TRUE(b.header(1).isOpen());
    EXPECT_EQ(b.list->getHeight(), b.header(0).getHeight() + 22 + rowsHeight(b.header(1)));
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_TRUE(drawn[i]->getScaffold()->dirty) << i;
}

TEST(PresetList, AReloadedStoreWithFewerSectionsNeverReachesBeyondIt)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = twoSections();
    // The store lost its user section, the list has not been rebuilt yet.
    writeFile(b.locations.userFile(), "");
    b.store().loadPresets();
    ASSERT_EQ(b.store().sections.size(), 1u);

    b.header(1).toggleOpen();
    EXPECT_FALSE(b.header(1).isOpen());
    b.header(1).sectionOpened(1);
    b.list->updateLayoutAndRepaint();
    EXPECT_EQ(b.header(1).getHeight(), 21);
    // The first header now stands for the factory section, whatever it showed.
    EXPECT_EQ(b.list->getHeight(), b.header(0).getHeight() + 21);
    EXPECT_TRUE(b.list->keyPressed(KeyPress(KeyPress::downKey)));
}

TEST(PresetList, RowsLayTheirTextOutOncePerWidth)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = twoSections();
    auto& row = b.row(0, 1);
    const auto first = row.getPainter()->paragraph.load();
    ASSERT_NE(first, nullptr);

    // Relayouts at the same width, a selection among them, keep the text laid out when the list was built.
    b.list->updateLayout();
    b.store().applyPreset(2, 0, true);
    EXPECT_EQ(row.getPainter()->paragraph.load(), first);

    // A new width lays it out again, once.
    b.list->setSize(200, b.list->getHeight());
    b.list->updateLayout();
    const auto narrower = row.getPainter()->paragraph.load();
    EXPECT_NE(narrower, first);
    EXPECT_EQ(narrower->getWidth().value, 200.0f - 36.0f);
    b.list->updateLayout();
    EXPECT_EQ(row.getPainter()->paragraph.load(), narrower);

    // Someone else resizing the row to another width makes its text stale.
    row.setSize(250, row.getHeight());
    b.list->updateLayout();
    EXPECT_NE(row.getPainter()->paragraph.load(), narrower);
    EXPECT_EQ(row.getWidth(), 200);
}

TEST(PresetList, RowsBuiltWithoutACurrentPresetHighlightNothing)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    auto b = twoSections();
    b.store().loaded = false;
    b.rebuild();
    for (const auto& row : b.header(0).getRows())
        EXPECT_EQ(row->getPainter()->currentIndex, -1);
}
} // namespace list_test
} // namespace
