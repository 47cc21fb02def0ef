// The preset browser panel without a display: its layout, keys, menus, rebuilds, scrolling to the current
// preset and the line where it says what the store could not do.
#include "FormTestSupport.h"
#include "KDJPopupMenuHeader.h"
#include "KDJPresetView.h"
#include "PresetsUiTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
namespace preset_view_test
{
using namespace juce;
using namespace formtest;

// Runs the message loop for 20 ms, so that rebuilds the panel has queued take place. Without it a
// test still sees the list from before a reload.
void pump()
{
    MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// The prefix "u" with a count of 40 gives u0 with u-0 up to u39 with u-39, so no two entries
// collide.
std::vector<json> manyPresets(const std::string& prefix, int count)
{
    std::vector<json> presets;
    for (int i = 0; i < count; ++i)
        presets.push_back(presetJson(prefix + std::to_string(i), prefix + "-" + std::to_string(i)));
    return presets;
}

// What the panel asked of the editor.
struct Editor : KDJSignals::Trackable
{
    void watch(KDJPresetView& view)
    {
        view.closeRequested.connect(&Editor::close, this);
        view.presetFormRequested.connect(&Editor::form, this);
        view.menuOpenChanged.connect(&Editor::menu, this);
    }
    void close() { ++closes; }
    void form(KDJModalViewer::ModalSettings settings)
    {
        // A request is noted as the form's number, then a colon and the uuid if it is for a
        // preset: "0" is Save, "1:u-a" updates, "2:u-a" edits and "3:u-a" deletes.
        std::string words = std::to_string(static_cast<int>(settings.values[0]));
        // The key is counted before it is read, because indexing a map adds a missing key and
        // would upset the size check below.
        if (settings.values.count(3) != 0)
            words.append(":").append(settings.values[3].toString().toStdString());
        EXPECT_TRUE(settings.dismissable);
        // A form for a preset carries the preset itself beside its uuid.
        EXPECT_EQ(settings.values.size(), 2 * settings.values.count(3) + 1);
        // A form without a preset holds just key 0; one for a preset holds 0, 3 and 5. Key 5 is
        // the preset as text, which must read back to the uuid under key 3.
        if (settings.values.count(3) != 0)
        {
            EXPECT_EQ(KDJPresetController::ListedPreset::fromText(settings.values[5].toString()).get().uuid(),
                      settings.values[3].toString());
        }
        forms.push_back(words);
    }
    void menu(bool open) { menuStates.push_back(open); }

    int closes = 0;
    std::vector<std::string> forms;
    std::vector<bool> menuStates;
};

// A menu the panel would show: its items in words, and how it would be placed.
struct ShownMenu
{
    // An item is written as its id and text, such as "1 Make Default"; a heading has the word
    // "header" in place of the id.
    std::vector<std::string> items;
    Component* target = nullptr;
    Rectangle<int> area;
    int columns = 0;
    int itemHeight = 0;
    std::string uuid;
};

// A panel with its store and a listener for its requests. Menus are recorded instead of shown, so
// the tests need no display and pass a choice on themselves through presetMenuResult. The panel
// starts hidden, as juce components do; tests that read its message show it first.
class Panel
{
public:
    explicit Panel(const json& user = Store::userEntry(), const json& factory = Store::factoryEntry(),
                   int width = 450, int height = 344)
        : store(user, factory)
    {
        view = std::make_unique<KDJPresetView>(store.t->store);
        view->setBounds(0, 0, width, height);
        editor.watch(*view);
        // The presenter holds this Panel's address, so a Panel has to stay where it was built.
        view->menuPresenter = [this](const PopupMenu& menu, const PopupMenu::Options& options,
                                     const KDJPresetController::ListedPreset& listed) {
            ShownMenu shown;
            for (PopupMenu::MenuItemIterator it(menu); it.next();)
            {
                const auto& item = it.getItem();
                EXPECT_TRUE(item.isEnabled);
                EXPECT_FALSE(item.isTicked);
                // A heading is recognised by the type of its custom component, since its text
                // alone looks like that of an item.
                const bool header = dynamic_cast<KDJPopupMenu::Header*>(item.customComponent.get()) != nullptr;
                shown.items.push_back(header ? "header " + item.text.toStdString()
                                                           : std::to_string(item.itemID) + " " + item.text.toStdString());
            }
            shown.target = options.getTargetComponent();
            shown.area = options.getTargetScreenArea();
            shown.columns = options.getMaximumNumColumns();
            shown.itemHeight = options.getStandardItemHeight();
            shown.uuid = listed.uuid().toStdString();
            menus.push_back(shown);
        };
    }

    // Members go in reverse order, which would destroy the menus and the editor before the view
    // that reports to them. The view is therefore released first.
    ~Panel() { view.reset(); }

    KDJPresetController& controller() { return store.store(); }
    bool key(const KeyPress& k) { return view->keyPressed(k); }
    // The typed character goes along with the key code, so 'n' and 'N' are different keys whatever
    // modifiers are held.
    static KeyPress letter(char c, int mods = 0) { return KeyPress(c, ModifierKeys(mods), static_cast<juce_wchar>(c)); }
    // Counts reloads from the store's log, so a reload is noticed even when it leaves the presets
    // unchanged.
    int reloads() const
    {
        return static_cast<int>(std::count(store.t->log.entries.begin(), store.t->log.entries.end(), "presetsReloaded"));
    }
    // From left to right: 0 opens the Save form, 1 is the gear with the current preset's menu, 2
    // closes the panel.
    KDJTextButton& button(int i) { return *view->getToolbarButtons()[static_cast<std::size_t>(i)].button; }

    Store store;
    std::unique_ptr<KDJPresetView> view;
    Editor editor;
    std::vector<ShownMenu> menus;
};

TEST(PresetView, LaysOutItsTitleBarButtonsAndList)
{
    Panel p;
    auto& view = *p.view;
    EXPECT_EQ(view.getToolbar()->getBounds(), Rectangle<int>(0, 0, 450, 48));
    EXPECT_EQ(p.button(0).getBounds(), Rectangle<int>(2, 2, 20, 20));
    EXPECT_EQ(p.button(1).getBounds(), Rectangle<int>(26, 2, 20, 20));
    // Placed from the right edge: 450 - 20 - 2 = 428.
    EXPECT_EQ(p.button(2).getBounds(), Rectangle<int>(428, 2, 20, 20));
    // The list starts at 24 although the bar is 48 high, so the bar's lower half lies over it; 344
    // - 24 leaves 320.
    EXPECT_EQ(view.getViewport().getBounds(), Rectangle<int>(0, 24, 450, 320));
    EXPECT_EQ(view.getList()->getWidth(), 450);
    EXPECT_EQ(view.getList()->headers.size(), 2u);

    // From the bottom: the list's viewport, the title bar, the three buttons.
    EXPECT_EQ(view.getChildComponent(0), &view.getViewport());
    EXPECT_EQ(view.getChildComponent(1), view.getToolbar().get());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view.getChildComponent(2 + i), &p.button(i));
    // The bar lets presses through to the list under its shadow; the panel keeps its own.
    bool clicks = true, childClicks = true;
    // Both flags start as true, so reading false proves that the bar set them.
    view.getToolbar()->getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks || childClicks);
    EXPECT_FALSE(view.getWantsKeyboardFocus());
    EXPECT_TRUE(view.getList()->getWantsKeyboardFocus());

    // The buttons do what their glyphs say.
    p.button(0).keyPressed(KeyPress(KeyPress::returnKey));
    p.button(2).keyPressed(KeyPress(KeyPress::returnKey));
    EXPECT_EQ(p.editor.forms, std::vector<std::string> {"0"});
    EXPECT_EQ(p.editor.closes, 1);
    p.button(1).keyPressed(KeyPress(KeyPress::returnKey));
    ASSERT_EQ(p.menus.size(), 1u);
    EXPECT_EQ(p.menus[0].target, &p.button(1));
}

TEST(PresetView, AnswersTheBrowsersKeys)
{
    const auto del = KeyPress(KeyPress::deleteKey);
    const auto backspace = KeyPress(KeyPress::backspaceKey);
    struct Case
    {
        std::string name;
        std::string current; // the preset applied first; empty for none
        KeyPress key;
        bool consumed;
        std::vector<std::string> forms;
    };
    const int anyMods = ModifierKeys::ctrlModifier | ModifierKeys::altModifier;
    // The same four keys are tried on a user and a factory preset. For the factory one they must
    // come back unconsumed, with no form requested.
    const std::vector<Case> cases {
        {"Escape closes", "", KeyPress(KeyPress::escapeKey), true, {}},
        {"n opens Save, whatever is held", "", Panel::letter('n', anyMods), true, {"0"}},
        {"N is another key", "u-a", Panel::letter('N', ModifierKeys::shiftModifier), false, {}},
        {"e edits a user preset", "u-a", Panel::letter('e'), true, {"2:u-a"}},
        {"u updates it", "u-a", Panel::letter('u', ModifierKeys::ctrlModifier), true, {"1:u-a"}},
        {"Delete deletes it", "u-a", del, true, {"3:u-a"}},
        {"Backspace deletes it", "u-a", backspace, true, {"3:u-a"}},
        {"x is nothing", "u-a", Panel::letter('x'), false, {}},
        {"e leaves a factory preset alone", "f-room", Panel::letter('e'), false, {}},
        {"u leaves a factory preset alone", "f-room", Panel::letter('u'), false, {}},
        {"Delete leaves a factory preset alone", "f-room", del, false, {}},
        {"Backspace leaves a factory preset alone", "f-room", backspace, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh panel, so the requests and the current preset of one cannot reach
        // the next.
        Panel p;
        if (!c.current.empty())
            p.controller().applyPresetByUuid(c.current);
        EXPECT_EQ(p.key(c.key), c.consumed);
        EXPECT_EQ(p.editor.forms, c.forms);
        EXPECT_EQ(p.editor.closes, c.key.getKeyCode() == KeyPress::escapeKey ? 1 : 0);
    }
}

TEST(PresetView, FMakesTheCurrentPresetTheDefaultAFactoryOneToo)
{
    Panel p;
    p.controller().applyPresetByUuid("f-room");
    EXPECT_TRUE(p.key(Panel::letter('f')));
    // The favourite is an index over the presets of all sections, so it is compared with the index
    // found for the uuid, not with a row number.
    EXPECT_EQ(p.controller().favoriteIndex, p.controller().indexOfUuid("f-room").get());
    EXPECT_EQ(p.view->getMessage(), "");
}

TEST(PresetView, WithoutPresetsOnlyEscapeNAndFAreTaken)
{
    // A null user entry and an empty factory object leave the store without a single preset.
    Panel p(nullptr, json::object());
    ASSERT_TRUE(p.controller().presets.empty());
    // The refusal below is told only by a visible panel.
    p.view->setVisible(true);
    for (const auto& key : {Panel::letter('e'), Panel::letter('u'), KeyPress(KeyPress::deleteKey), Panel::letter('x')})
        EXPECT_FALSE(p.key(key));
    EXPECT_TRUE(p.key(KeyPress(KeyPress::escapeKey)));
    EXPECT_EQ(p.editor.closes, 1);
    // "f" names the record identifier, which no preset has: the store refuses, the panel says so.
    EXPECT_TRUE(p.key(Panel::letter('f')));
    EXPECT_EQ(p.view->getMessage(), PresetFiles::errorUnknownPreset);
    // No menu without a preset to show it for.
    p.view->showPresetMenu({});
    EXPECT_TRUE(p.menus.empty());
    EXPECT_TRUE(p.editor.menuStates.empty());
}

TEST(PresetView, ShowsAPresetsMenuWithWhatItsKindAllows)
{
    Panel p;
    p.controller().applyPresetByUuid("u-a");
    // The gear: the current preset's menu below the gear.
    p.view->showPresetMenu({});
    // A row clicked with the pop-up button: that preset's menu where the pointer is.
    auto& factoryRow = *p.view->getList()->headers[1]->getRows()[0];
    p.view->getList()->headers[1]->presetRowMouse(factoryRow, presetsuitest::mouseAt(factoryRow, {5.0f, 5.0f},
                                                                                  ModifierKeys::rightButtonModifier),
                                                  false);
    ASSERT_EQ(p.menus.size(), 2u);
    // The escape for the opening quote ends in its own literal, because a hex escape takes in
    // every hex digit that follows and would swallow the A. "Hall" below needs no such split, as H
    // is not a hex digit.
    EXPECT_EQ(p.menus[0].items, (std::vector<std::string> {"header \xE2\x80\x9C" "A\xE2\x80\x9D", "1 Make Default",
                                                           "2 Edit", "3 Update", "4 Delete"}));
    EXPECT_EQ(p.menus[0].uuid, "u-a");
    EXPECT_EQ(p.menus[0].target, &p.button(1));
    EXPECT_EQ(p.menus[1].items, (std::vector<std::string> {"header \xE2\x80\x9CHall\xE2\x80\x9D", "1 Make Default"}));
    EXPECT_EQ(p.menus[1].uuid, "f-hall");
    // The target is the panel itself here, not the gear; the empty area at the pointer says where
    // the menu goes.
    EXPECT_EQ(p.menus[1].target, p.view.get());
    EXPECT_TRUE(p.menus[1].area.isEmpty());
    EXPECT_EQ(p.menus[1].area.getPosition(), Desktop::getMousePosition());
    for (const auto& m : p.menus)
    {
        EXPECT_EQ(m.columns, 1);
        EXPECT_EQ(m.itemHeight, 22);
    }
    // Each menu shown reports true once. The matching false comes from presetMenuResult, which the
    // recording presenter never calls.
    EXPECT_EQ(p.editor.menuStates, (std::vector<bool> {true, true}));

    // A row whose preset went meanwhile shows nothing.
    p.view->showPresetMenu(unlistedPreset());
    EXPECT_EQ(p.menus.size(), 2u);
    EXPECT_EQ(p.editor.menuStates.size(), 2u);
}

TEST(PresetView, AMenusChoiceRequestsItsFormAndResetsTheButtons)
{
    struct Case
    {
        int result;
        std::vector<std::string> forms;
        bool resets;
    };
    // Item ids and form numbers differ: Update is item 3 but form 1, Delete item 4 but form 3.
    // Results 0 and -1 choose nothing and leave the buttons alone, while the unknown 9 resets them
    // without asking for a form.
    const std::vector<Case> cases {
        {0, {}, false}, {-1, {}, false}, {2, {"2:u-a"}, true}, {3, {"1:u-a"}, true}, {4, {"3:u-a"}, true}, {9, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result);
        Panel p;
        // The gear is hovered first, so that a reset shows as the hover going away.
        p.button(1).mouseEnter(presetsuitest::mouseAt(p.button(1), {5.0f, 5.0f}));
        ASSERT_TRUE(p.button(1).getPainterData().hovered);
        KDJPresetView::presetMenuResult(c.result, p.view.get(), listedWithUuid(p.controller(), "u-a"));
        // The end of the menu is reported whatever the result, even when nothing was chosen.
        EXPECT_EQ(p.editor.menuStates, std::vector<bool> {false});
        EXPECT_EQ(p.editor.forms, c.forms);
        EXPECT_EQ(p.button(1).getPainterData().hovered, !c.resets);
    }

    Panel p;
    KDJPresetView::presetMenuResult(1, p.view.get(), listedWithUuid(p.controller(), "u-a"));
    // Make Default acts on the store at once and requests no form.
    EXPECT_EQ(p.controller().favoriteIndex, p.controller().indexOfUuid("u-a").get());
    // The panel went before the menu's answer came.
    KDJPresetView::presetMenuResult(2, nullptr, listedWithUuid(p.controller(), "u-a"));
    EXPECT_EQ(p.editor.forms.size(), 0u);
}

TEST(PresetView, RebuildsOnceForReloadsBeforeTheMessageLoopRuns)
{
    Panel p;
    // Carries out what building the panel may have queued, so that the count below starts from a
    // settled state.
    pump();
    const auto rebuilds = p.view->getRebuildCount();
    // Kept only to compare addresses; the rebuild replaces the list, so it must not be read
    // through afterwards.
    const auto* list = p.view->getList().get();
    p.controller().loadPresets();
    p.controller().loadPresets();
    // The reloads only mark the list as out of date; the rebuild waits for the message loop, where
    // the two become one.
    EXPECT_EQ(p.view->getRebuildCount(), rebuilds);
    pump();
    EXPECT_EQ(p.view->getRebuildCount(), rebuilds + 1);
    EXPECT_NE(p.view->getList().get(), list);
    EXPECT_EQ(p.view->getViewport().getViewedComponent(), p.view->getList());

    // Every showing reads the files again.
    const auto reloads = p.reloads();
    p.view->setVisible(true);
    p.view->setVisible(true);
    // Showing a panel that is already visible reads the files too, so two calls add two reloads.
    EXPECT_EQ(p.reloads(), reloads + 2);
}

TEST(PresetView, KeepsTheCurrentPresetsRowInView)
{
    // Forty rows are far taller than the 320 px of the view, so there is room to scroll both ways.
    Panel p(entryJson({{"User", manyPresets("u", 40)}}), Store::factoryEntry());
    auto& view = *p.view;
    // Adds the header's position to get list coordinates, the ones the visible area uses. The list
    // is fetched at each call because a rebuild replaces it. An index serves as a row number only
    // because the user section comes first.
    const auto rowOf = [&](unsigned int index) {
        const auto& header = *view.getList()->headers[0];
        const auto& row = *header.getRows()[index];
        return Range<int>(header.getY() + row.getY(), header.getY() + row.getBottom());
    };
    const auto shown = [&] { return view.getViewport().getLastVisibleArea().getVerticalRange(); };
    ASSERT_EQ(shown().getStart(), 0);

    // Below the view: its bottom at the view's bottom.
    p.controller().applyPreset(30, 1, true);
    EXPECT_EQ(shown().getEnd(), rowOf(30).getEnd());
    // Above: its top at the view's top.
    p.controller().applyPreset(3, 1, true);
    EXPECT_EQ(shown().getStart(), rowOf(3).getStart());
    // In view: nothing moves.
    const auto before = shown();
    // Preset 3 is at the top of the view now, so preset 6, three rows further down, is already in
    // full view.
    p.controller().applyPreset(6, 1, true);
    EXPECT_EQ(shown(), before);

    // A rebuilt list starts at the top and scrolls to the current preset.
    p.controller().applyPreset(35, 1, true);
    p.controller().loadPresets();
    // The scrolling belongs to the rebuilt list, so the queued rebuild has to run before the
    // position is checked.
    pump();
    EXPECT_EQ(shown().getEnd(), rowOf(35).getEnd());

    // A row not in the list counts as the top.
    view.revealPreset(1000);
    EXPECT_EQ(shown().getStart(), 0);
}

TEST(PresetView, WithNoWidthItRebuildsWithoutLayingOut)
{
    // With a width of 0 there is nothing to wrap the text to. The sections and rows still exist,
    // but keep a height of 0 until there is a width.
    Panel p(Store::userEntry(), Store::factoryEntry(), 0, 344);
    p.controller().applyPresetByUuid("f-room");
    p.view->refresh();
    EXPECT_EQ(p.view->getList()->getWidth(), 0);
    EXPECT_EQ(p.view->getList()->getHeight(), 0);
    EXPECT_EQ(p.view->getList()->headers[1]->getRows()[0]->getHeight(), 0);
}

// The store's failures while the panel shows: said at its bottom, gone with the next reload.
TEST(PresetView, SaysWhatTheStoreCouldNotDoUntilTheNextReload)
{
    Panel p;
    p.view->setVisible(true);
    pump();
    p.controller().applyPresetByUuid("u-a");
    // A directory in place of the lock file cannot be opened as a file, so every attempt to take
    // the lock fails from here on. Reading the presets still works, which lets a reload clear the
    // message.
    ASSERT_TRUE(p.store.lockFile().deleteFile() && p.store.lockFile().createDirectory());

    struct Case
    {
        std::string name;
        std::function<void(Panel&)> act;
    };
    // Three ways into the store that need its lock: a key, a menu choice and a move. All must end
    // in the same message.
    const std::vector<Case> cases {
        {"f", [](Panel& q) { q.key(Panel::letter('f')); }},
        {"the menu's Make Default", [](Panel& q) { KDJPresetView::presetMenuResult(1, q.view.get(), listedWithUuid(q.controller(), "u-a")); }},
        {"a reorder", [](Panel& q) { q.controller().moveUserPreset(0, 1); }},
    };
    // The cases share one panel; the reload at the end of each clears the line for the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.act(p);
        EXPECT_EQ(p.view->getMessage(), PresetFiles::errorLock);
        auto& line = p.view->getMessageLine();
        EXPECT_TRUE(line.isVisible());
        // Across the bottom, the list above it.
        EXPECT_EQ(line.getBounds().getBottom(), 344);
        EXPECT_EQ(line.getWidth(), 450);
        // The text height is cut to whole pixels and 8 px are added around it.
        EXPECT_EQ(line.getHeight(), static_cast<int>(line.block.getTextHeight()) + 8);
        // The line takes its room from the list instead of covering it, so the last rows can still
        // be reached.
        EXPECT_EQ(p.view->getViewport().getBottom(), line.getY());
        EXPECT_EQ(shownText(line.block), PresetFiles::errorLock);

        p.controller().loadPresets();
        // Checked without running the message loop: the message goes with the reload itself, not
        // with the later rebuild.
        EXPECT_EQ(p.view->getMessage(), "");
        EXPECT_FALSE(line.isVisible());
        EXPECT_EQ(p.view->getViewport().getBottom(), 344);
    }

    // A click on the line, or showing the panel again, clears it too.
    p.key(Panel::letter('f'));
    p.view->getMessageLine().mouseDown(presetsuitest::mouseAt(p.view->getMessageLine(), {5.0f, 5.0f}));
    EXPECT_EQ(p.view->getMessage(), "");
    p.key(Panel::letter('f'));
    p.view->setVisible(true);
    EXPECT_EQ(p.view->getMessage(), "");

    // Hidden (a form shows), the panel leaves the telling to the form.
    p.view->setVisible(false);
    p.key(Panel::letter('f'));
    EXPECT_EQ(p.view->getMessage(), "");
}

TEST(PresetView, SaysWhyTheUserPresetsAreMissingWhenTheirFileCannotBeRead)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* message;
    };
    // An empty text stands for no file at all. That is an ordinary state, so nothing is said,
    // unlike a file that exists but cannot be read.
    const Case cases[] = {
        {"not JSON", "{\"OV3X\": damaged", PresetFiles::errorNotJson},
        {"not an object", "[1, 2]", PresetFiles::errorNotJson},
        {"no user file", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Panel p;
        const auto file = p.store.locations.userFile();
        if (c.text.empty())
            ASSERT_TRUE(file.deleteFile());
        else
            writeFile(file, c.text);
        // Showing the panel loads the store again, and this is where it meets the changed file.
        p.view->setVisible(true);
        EXPECT_EQ(p.view->getMessage(), c.message);
        // Compares the message's first character with 0, so the line must be visible exactly when
        // there is something to say.
        EXPECT_EQ(p.view->getMessageLine().isVisible(), *c.message != 0);
        // The factory presets stay; the file is left as it was.
        EXPECT_TRUE(p.controller().indexOfUuid("f-hall").isValid());
        EXPECT_FALSE(p.controller().indexOfUuid("u-a").isValid());
        if (!c.text.empty())
        {
            // The failed load must not write the file back, or the presets in it could no longer
            // be rescued by hand.
            EXPECT_EQ(p.store.userText(), c.text);
        }

        // Mended, the next load reads it and the line goes.
        writeFile(file, json {{"OV3X", Store::userEntry()}}.dump());
        p.controller().loadPresets();
        EXPECT_EQ(p.view->getMessage(), "");
        EXPECT_TRUE(p.controller().indexOfUuid("u-a").isValid());
    }
}

TEST(PresetView, ANewLookRecoloursTheGlyphsAndRebuilds)
{
    const auto light = presetsuitest::installTheme(0);
    Panel p;
    const auto rebuilds = p.view->getRebuildCount();
    // Fetches the button's state data at every call, so the colour is the one in use after the
    // change of theme, not one remembered from before.
    const auto glyphColour = [&p] {
        const auto data = p.button(0).getStateData(0);
        return data->text->runs.front().getStyle().colour;
    };
    EXPECT_EQ(glyphColour(), 0xD9000000u);
    // The theme changes inside the look and feel already installed, so the panel learns of it only
    // through the call that follows.
    light->lookAndFeel.setTheme(1);
    p.view->sendLookAndFeelChange();
    // The alpha stays 0xD9 and only the colour turns from black to white.
    EXPECT_EQ(glyphColour(), 0xD9FFFFFFu);
    EXPECT_GT(p.view->getRebuildCount(), rebuilds);
    presetsuitest::installTheme(0);
}
} // namespace preset_view_test
} // namespace
