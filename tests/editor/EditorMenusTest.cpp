// The editor's menus read item by item as they would be shown, and what their items, the toolbar commands and
// the modal requests do; MIDI learn through the processor's blocks.

#include "EditorTestSupport.h"
#include "KDJAudioParameter.h"
#include "KDJMidiLearnOverlay.h"
#include "KDJPopupMenuHeader.h"
#include "KDJPresetModal.h"
#include "KDProductConstants.h"
#include "PrefStore.h"
#include "PrefType.h"
#include "SettingsURL.h"
#include "openWebPage.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace editortest
{
// The text that the editor's copy and paste items work on in these cases. It is set before a paste
// and read back after a copy.
extern juce::String clipboard;
}

using editortest::EditorUnderTest;
using juce::ModifierKeys;
using juce::PopupMenu;
using Editor = KDJAudioProcessorEditor;

namespace
{
namespace editor_menus_test
{
// One menu as the editor handed it to its presenter. The info has to go back into popupMenuResult
// with the answer, since the editor tells by it which menu is meant.
struct Shown
{
    PopupMenu menu;
    Editor::PopupInfo info;
};

// One line per item: "# title" for a title, "---" for a separator, "> text" for a submenu, else the text;
// then "[off]" when disabled, "[x]" when ticked, and the id of an item that has one.
std::vector<std::string> lines(const PopupMenu& menu)
{
    std::vector<std::string> out;
    // The iterator stays on the top level and does not descend, so the contents of a submenu have
    // to be read separately through subMenuLines.
    for (PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        std::string line;
        // The order of these tests matters. A title is an item with a custom component, and would
        // read as plain text if the component were not looked at before the fallback.
        if (item.isSeparator)
            line = "---";
        else if (dynamic_cast<KDJPopupMenu::Header*>(item.customComponent.get()) != nullptr)
            line = "# " + item.text.toStdString();
        else if (item.subMenu != nullptr)
            line = "> " + item.text.toStdString();
        else
            line = item.text.toStdString();
        if (!item.isEnabled)
            line += " [off]";
        if (item.isTicked)
            line += " [x]";
        // Items that act through a callback of their own, such as "Clear All" in the MIDI map
        // menu, have no positive id and therefore show none.
        if (item.itemID > 0)
            line += " =" + std::to_string(item.itemID);
        out.push_back(line);
    }
    return out;
}

// Returns a pointer into the given menu, so that menu must outlive its use and must not be rebuilt
// meanwhile. The text has to match exactly, down to the trailing space of "Mapped (3) ". An absent
// item and an item without a submenu both give null.
const PopupMenu* subMenu(const PopupMenu& menu, const std::string& text)
{
    for (PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text.toStdString() == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

// The lines of the submenu named text; a missing submenu fails the case and reads as no lines.
std::vector<std::string> subMenuLines(const PopupMenu& menu, const std::string& text)
{
    const auto* sub = subMenu(menu, text);
    if (sub == nullptr)
    {
        // A fatal gtest assertion cannot be used in a function that returns a value, so the
        // failure is recorded and the case goes on with an empty list.
        ADD_FAILURE() << "no submenu \"" << text << "\" in " << ::testing::PrintToString(lines(menu));
        return {};
    }
    return lines(*sub);
}

// Compares whole lines, including "[off]", "[x]" and the id. A ticked item is therefore not found
// by its unticked line, and a check for absence must spell the line exactly.
bool contains(const std::vector<std::string>& all, const std::string& line)
{
    return std::find(all.begin(), all.end(), line) != all.end();
}

// Builds a single click that has not been dragged: the position is also the mouse-down position
// and both times are the same. This lets a handler be called directly, without real pointer input.
juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position, ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}

// Three presets in memory: the favourite "Default" (every default), the factory "Bright" (Verb Decay 7 s)
// and the user preset "Mine" (Verb Decay 3 s); "Default" is applied and recorded.
void usePresets(KDJAudioProcessor& processor)
{
    auto& store = *processor.presetController;
    const auto make = [](const char* name, const char* uuid, int isUser, float decay) {
        KDJPresetController::Preset preset;
        preset.section = -1;
        preset.name = name;
        preset.uuid = uuid;
        preset.isUser = isUser;
        // Values are stored normalised, one for each of the 34 parameters. Index 1, Verb Decay, is
        // the one that may differ from its default, so its value tells the presets apart.
        for (unsigned i = 0; i < 34; ++i)
            preset.values.emplace_back(valueToNormalised(i, i == 1 ? decay : parameterDefinitions[i].defaultValue));
        return preset;
    };
    store.presets = {make("Default", "uuid-default", 0, parameterDefinitions[1].defaultValue),
                     make("Bright", "uuid-bright", 0, 7.0f), make("Mine", "uuid-mine", 1, 3.0f)};
    store.favoriteIndex = 0;
    store.loaded = false;
    store.applyPreset(0, 0, true);
    // Other cases read this record back: as the name "Default" in the preset items and as the uuid
    // that the Update form receives.
    processor.pluginState.setLastPresetRecorded("uuid-default");
}

// An editor whose menus are caught instead of shown, and whose alerts are recorded.
struct MenuEditor
{
    explicit MenuEditor(const editortest::Preferences& preferences = {}) : t(preferences, usePresets)
    {
        // Both presenters capture this and append to its members, so a MenuEditor has to stay
        // where it was built. Since a caught menu reports no result by itself, the editor regards
        // it as open until a case calls popupMenuResult.
        e.menuPresenter = [this](const PopupMenu& menu, const PopupMenu::Options&, Editor::PopupInfo info) {
            shown.push_back({menu, info});
        };
        e.alertPresenter = [this](const juce::String& title, const juce::String& message) {
            alerts.push_back(title + ": " + message);
        };
    }

    // A right click at a point of the window (design units, as rootLayer sees them).
    std::vector<std::string> rightClick(juce::Point<int> at, ModifierKeys extra = {})
    {
        // Comparing the count before and after shows whether this click opened a menu. Without
        // that, a refused click would return the lines of an earlier menu.
        const auto before = shown.size();
        e.mouseDown(mouseAt(e.rootLayer, at.toFloat(),
                            ModifierKeys(ModifierKeys::rightButtonModifier | extra.getRawFlags())));
        return shown.size() > before ? lines(shown.back().menu) : std::vector<std::string> {};
    }

    // The centre of a control in the coordinates that rightClick expects. An index beyond the
    // controls throws instead of reading past the end.
    juce::Point<int> centreOf(unsigned index)
    {
        auto& control = *e.controls.at(index);
        return e.rootLayer.getLocalPoint(&control, control.getLocalBounds().getCentre());
    }

    // The normalised value, so expectations go through valueToNormalised and can then be compared
    // exactly.
    float value(unsigned index) { return t.processor->parameters[index]->getValue(); }
    // Takes the value in the parameter's own unit, such as 7.5 for Verb Decay, and notifies the
    // host and listeners as a change made by hand would.
    void setPlain(unsigned index, float plain)
    {
        t.processor->parameters[index]->setValueNotifyingHost(valueToNormalised(index, plain));
    }

    // Must be declared before e: members are initialised in order of declaration, and e refers to
    // the editor that t owns.
    EditorUnderTest t;
    Editor& e = *t.editor;
    // In the order of opening, so shown[0] stays available after later menus and a case can answer
    // an older one late.
    std::vector<Shown> shown;
    std::vector<juce::String> alerts;
};

// A point of the basic window that no shown control and no heads-up item covers.
juce::Point<int> emptyPoint(MenuEditor& m)
{
    // Tries a grid of points 3 apart, row by row from the top left, and returns the first free
    // one. Callers may rely on the point being free, but not on where it lies.
    for (int y = 2; y < 396; y += 3)
        for (int x = 2; x < 512; x += 3)
        {
            bool covered = false;
            // Each point is converted into the control's own coordinates before the test. Hidden
            // controls do not count, as a click passes them by.
            for (const auto& control : m.e.controls)
                if (control->isVisible()
                    && control->getLocalBounds().contains(control->getLocalPoint(&m.e.rootLayer, juce::Point<int>(x, y))))
                    covered = true;
            for (const auto& item : hudTable.items)
                if (juce::Rectangle<float>(item.bounds.x, item.bounds.y, item.bounds.width, item.bounds.height)
                        .contains(juce::Point<float>(float(x), float(y))))
                    covered = true;
            if (!covered)
                return {x, y};
        }
    // The failure is recorded and the origin returned, so the case goes on to its other checks but
    // can no longer pass.
    ADD_FAILURE() << "no empty point";
    return {};
}

// Runs the message loop until done holds, for at most a bound no loaded machine should reach; whether it holds.
// What another thread posts (the audio thread's learned mappings come through a worker) takes as long as the
// scheduler makes it take.
bool pumpUntil(const std::function<bool()>& done)
{
    // The steady clock is used because a change of the system time must not shorten or stretch the
    // bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before any message is dispatched, so one that already holds returns
    // true at once.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Posted callbacks run on this thread, and only while its loop is dispatching. Sleeping
        // here instead would wait for something that could not happen.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Action and argument are packed into one positive number: with s = action + argument, the id is
// s(s + 1)/2 + argument. For (11, 1), s is 12 and the id is 78 + 1 = 79, while (12, 0) gives 78.
// Different pairs thus get different ids, and the id alone is enough to get the pair back.
TEST(EditorMenus, ItemIdsPackActionAndArgument)
{
    struct Case
    {
        int action, argument, id;
    };
    const Case cases[] = {
        {1, 0, 1},     {2, 0, 3},     {3, 0, 6},     {5, 0, 15},    {6, 0, 21},    {7, 0, 28},    {8, 0, 36},
        {9, 0, 45},    {24, 0, 300},  {27, 0, 378},  {11, 0, 66},   {11, 1, 79},   {12, 0, 78},   {12, 1, 92},
        {13, 0, 91},   {14, 0, 105},  {15, 0, 120},  {16, 0, 136},  {16, 1, 154},  {17, 0, 153},  {18, 0, 171},
        {19, 0, 190},  {20, 0, 210},  {21, 0, 231},  {22, 0, 253},  {23, 0, 276},  {23, 1, 301},  {23, 2, 327},
        {23, 3, 354},  {23, 4, 382},  {23, 5, 411},  {23, 6, 441},  {23, 7, 472},  {23, 8, 504},  {23, 9, 537},
        {25, 0, 325},  {25, 1, 352},  {25, 2, 380},  {28, 0, 406},  {28, 1, 436},  {29, 0, 435},
    };
    // Checked in both directions, because other cases use bare ids such as 435 for (29, 0). In the
    // refused list further down, (0, 5) packs to 20 and (30, 0) to 465. Both are positive numbers,
    // yet they must decode to no action.
    for (const auto& c : cases)
    {
        EXPECT_EQ(Editor::popupItemId(c.action, c.argument), c.id) << c.action << "," << c.argument;
        EXPECT_EQ(Editor::decodePopupItemId(c.id), std::make_pair(c.action, c.argument)) << c.id;
    }
    // No action: nothing chosen, a title, action 0, beyond 29, and ids far beyond any menu.
    for (const int id : {0, -1, Editor::popupItemId(0, 5), Editor::popupItemId(30, 0), 2'000'000'000})
        EXPECT_EQ(Editor::decodePopupItemId(id), std::make_pair(0, 0)) << id;
}

TEST(EditorMenus, TheContextMenuIsAboutWhatWasClicked)
{
    MenuEditor m;
    const auto empty = m.rightClick(emptyPoint(m));
    // Fatal, since front() and back() below have no meaning on an empty list.
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(empty.front(), "# Plugin Settings");
    EXPECT_TRUE(contains(empty, "# Presets"));
    EXPECT_TRUE(contains(empty, "# General"));
    EXPECT_TRUE(contains(empty, "> Language"));
    EXPECT_TRUE(contains(empty, "> Preferences"));
    EXPECT_TRUE(contains(empty, "> Diagnostics"));
    EXPECT_TRUE(contains(empty, "> MIDI Learn"));
    EXPECT_EQ(empty.back(), "Read Orvalume Manual =378");
    // The presenter has reported no result, so the editor must still count the menu as open.
    EXPECT_TRUE(m.e.isPopupMenuOpen());
    // Away from a control the info names no parameter; over one it carries the index, as checked
    // for Verb Decay below.
    EXPECT_FALSE(m.shown.back().info.parameter.isValid());

    // A control: its own section first, no general part; its lock unticked until locked.
    const auto decay = m.rightClick(m.centreOf(1));
    // The first six lines hold the control's own section, the separator and the title of what
    // follows. Comparing them as a block also fixes their order.
    const std::vector<std::string> head(decay.begin(), decay.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string> {"# Verb Decay", "Show in Plugin Manual =45",
                                               "Reset to Factory Default Value =36", "Lock When Switching Presets =300",
                                               "---", "# Plugin Settings"}));
    EXPECT_FALSE(contains(decay, "# General"));
    EXPECT_EQ(m.shown.back().info.parameter.get(), 1u);
    // The lines already read are a snapshot, so the menu has to be opened again for the tick to
    // appear.
    m.e.toggleParameterLock(1);
    EXPECT_TRUE(contains(m.rightClick(m.centreOf(1)), "Lock When Switching Presets [x] =300"));
    // A disabled control keeps its menu, but its reset item must be greyed out.
    m.e.controls[1]->setEnabled(false);
    EXPECT_TRUE(contains(m.rightClick(m.centreOf(1)), "Reset to Factory Default Value [off] =36"));

    // Master On/Off is never locked; the heads-up button is about Gate Mode.
    const auto power = m.rightClick(m.centreOf(0));
    EXPECT_EQ(power.front(), "# Master On/Off");
    EXPECT_FALSE(contains(power, "Lock When Switching Presets =300"));
    const auto& hudItem = hudTable.items.at(0).bounds;
    // A heads-up item is a table entry and not a component, so its centre is worked out from the
    // table's bounds, which are in the same units as the click.
    const auto gate = m.rightClick({static_cast<int>(hudItem.x + hudItem.width / 2), static_cast<int>(hudItem.y + hudItem.height / 2)});
    EXPECT_EQ(gate.front(), "# Gate Mode");

    // With Shift, Alt or Ctrl the right click is not the menu's.
    for (const auto mod : {ModifierKeys::shiftModifier, ModifierKeys::altModifier, ModifierKeys::ctrlModifier})
        EXPECT_TRUE(m.rightClick(m.centreOf(1), ModifierKeys(mod)).empty()) << mod;
}

// A machine's faces decide how the language menu names a language: never by boxes.
TEST(EditorMenus, ALanguageNameNoFaceCanDrawIsShownInEnglish)
{
    // Each predicate plays the fonts of a machine. noHangul lacks the Hangul syllables, U+AC00 to
    // U+D7AF; latinOnly has what lies below U+0250, which includes the accented letter of
    // "Português" but no Arabic or Chinese.
    const auto noHangul = [](juce::juce_wchar c) { return c < 0xAC00 || c > 0xD7AF; };
    const auto latinOnly = [](juce::juce_wchar c) { return c < 0x0250; };
    const auto everything = [](juce::juce_wchar) { return true; };
    struct Case
    {
        Editor::CharacterCheck drawable;
        int language;
        const char* shown;
    };
    // The name is replaced as a whole or not at all. Without Hangul, Korean falls back to English
    // while Japanese keeps its own name.
    const Case cases[] = {
        {everything, KDJLanguage::Korean, "한국어"},
        {noHangul, KDJLanguage::Korean, "Korean"},
        {noHangul, KDJLanguage::Japanese, "日本語"},
        // Written as the systems' own language lists write it: no vowel marks.
        {everything, KDJLanguage::Arabic, "العربية"},
        {latinOnly, KDJLanguage::Arabic, "Arabic"},
        {latinOnly, KDJLanguage::ChineseTraditional, "Chinese (Traditional)"},
        {latinOnly, KDJLanguage::Portuguese, "Português"},
        {latinOnly, KDJLanguage::English, "English"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editor::languageItemText(c.language, c.drawable), juce::String::fromUTF8(c.shown)) << c.shown;

    // What this machine's faces give: every offered name is either its own, drawable, or the English one.
    for (const auto language : productLanguages)
    {
        // Without a predicate the real fonts decide, so the result differs between machines. Where
        // it departs from the fully drawable name it must be the English one, made of letters,
        // spaces and brackets as in "Chinese (Traditional)".
        const auto shown = Editor::languageItemText(language);
        if (shown != Editor::languageItemText(language, everything))
        {
            EXPECT_TRUE(shown.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ()")) << shown;
        }
    }
}

TEST(EditorMenus, PasteAndPresetItemsAreOfferedOnlyWhenTheyCanAct)
{
    MenuEditor m;
    const auto at = emptyPoint(m);
    struct Case
    {
        const char* clipboard;
        bool modified;
        int isUser;
        const char* paste;
        const char* reset;
        const char* update;
    };
    // Reset needs a modified preset, and Update needs one that is modified and also the user's
    // own: the last row is modified with isUser 0, so Reset is enabled and Update is not. Paste
    // accepts the product address with or without a query, but not the manual's address or other
    // text. The literals are split before "Default" because a hex escape takes in following hex
    // digits, and D is one.
    const Case cases[] = {
        {"https://tavrosine.example/orvalume/3.15.0", false, 1, "Paste From Clipboard =3",
         "Reset to \xe2\x80\x9c" "Default\xe2\x80\x9d Preset [off] =15", "Update \xe2\x80\x9c" "Default\xe2\x80\x9d Preset [off] =28"},
        {"https://tavrosine.example/orvalume/3.15.0?%76%64=5&%6d%69%78=20", false, 1, "Paste From Clipboard =3",
         "Reset to \xe2\x80\x9c" "Default\xe2\x80\x9d Preset [off] =15", "Update \xe2\x80\x9c" "Default\xe2\x80\x9d Preset [off] =28"},
        {"https://tavrosine.example/orvalume/manual/3.15", false, 1, "Paste From Clipboard [off] =3",
         "Reset to \xe2\x80\x9c" "Default\xe2\x80\x9d Preset [off] =15", "Update \xe2\x80\x9c" "Default\xe2\x80\x9d Preset [off] =28"},
        {"Orvalume", true, 1, "Paste From Clipboard [off] =3", "Reset to \xe2\x80\x9c" "Default\xe2\x80\x9d Preset =15",
         "Update \xe2\x80\x9c" "Default\xe2\x80\x9d Preset =28"},
        {"", true, 0, "Paste From Clipboard [off] =3", "Reset to \xe2\x80\x9c" "Default\xe2\x80\x9d Preset =15",
         "Update \xe2\x80\x9c" "Default\xe2\x80\x9d Preset [off] =28"},
    };
    auto& presets = *m.e.presetController;
    // Fatal, because the index of the current preset is used below to reach into the list.
    ASSERT_TRUE(presets.current().isValid());
    const auto name = presets.getLastPresetRecordedName();
    EXPECT_EQ(name, "Default");
    for (const auto& c : cases)
    {
        // The state is set directly on the store and the clipboard, then a new menu is opened, as
        // items are enabled for the moment at which the menu is built.
        editortest::clipboard = c.clipboard;
        presets.modified = c.modified;
        presets.presets[presets.current().get()].isUser = c.isUser;
        const auto menu = m.rightClick(at);
        // Puts the recorded name in place of the word "Default". It must be given a text that
        // contains the word, as replace() throws when find() has found nothing; the paste lines
        // are therefore compared as they are.
        auto expected = [&](std::string text) {
            const std::string placeholder = "Default";
            text.replace(text.find(placeholder), placeholder.size(), name.toStdString());
            return text;
        };
        EXPECT_TRUE(contains(menu, c.paste)) << c.clipboard;
        EXPECT_TRUE(contains(menu, expected(c.reset))) << c.clipboard;
        EXPECT_TRUE(contains(menu, expected(c.update))) << c.clipboard;
    }
}

// Presets that share a uuid (files of earlier releases hold such pairs), or have none: the window opens naming
// the one that plays, and the menu's reset names it and loads its values, not another's.
TEST(EditorMenus, TheResetItemNamesAndLoadsThePresetThatPlays)
{
    // Both cases take the second preset of a pair that cannot be told apart by uuid. A lookup that
    // settled for the first match would give Alpha with 2 s instead of Beta with 3 s.
    struct Case
    {
        unsigned index;
        const char* name;
        float decay;
    };
    for (const Case c : {Case {1, "Beta", 3.0f}, Case {3, "Lone2", 7.0f}})
    {
        SCOPED_TRACE(c.name);
        const auto presets = [&c](KDJAudioProcessor& processor) {
            auto& store = *processor.presetController;
            const auto make = [](const char* name, const char* uuid, float decay) {
                KDJPresetController::Preset preset;
                preset.section = -1;
                preset.name = name;
                preset.uuid = uuid;
                preset.isUser = 1;
                for (unsigned i = 0; i < 34; ++i)
                    preset.values.emplace_back(valueToNormalised(i, i == 1 ? decay : parameterDefinitions[i].defaultValue));
                return preset;
            };
            // The four decay times all differ, so the value that is loaded at the end shows which
            // preset it came from.
            store.presets = {make("Alpha", "dup-1", 2.0f), make("Beta", "dup-1", 3.0f), make("Lone1", "", 6.0f),
                             make("Lone2", "", 7.0f)};
            store.loaded = false;
            store.applyPreset(c.index, 0, true);
        };
        editortest::EditorUnderTest t({}, presets);
        auto& e = *t.editor;
        e.menuPresenter = [](const PopupMenu&, const PopupMenu::Options&, Editor::PopupInfo) {};
        EXPECT_EQ(e.mainToolbar->getPresetName().get(), c.name);

        // Turned away from the preset (the editor's timer would tell the store so).
        t.processor->parameters[1]->setValueNotifyingHost(valueToNormalised(1, 10.0f));
        t.processor->presetController->updateModified({}, {});
        ASSERT_TRUE(t.processor->presetController->modified);
        std::vector<std::string> shown;
        e.menuPresenter = [&shown](const PopupMenu& menu, const PopupMenu::Options&, Editor::PopupInfo) {
            shown = lines(menu);
        };
        // The point lies outside the window and no component is passed, so the menu is the general
        // one and not about a control.
        e.showContextMenu({-10, -10}, nullptr);
        const auto reset = std::string("Reset to \xe2\x80\x9c") + c.name + "\xe2\x80\x9d Preset =15";
        EXPECT_TRUE(contains(shown, reset)) << ::testing::PrintToString(shown);

        // 15 is popupItemId(5, 0), the reset item. It is run without a parameter in its info, as
        // it concerns the preset as a whole.
        Editor::popupMenuResult(15, &e, {});
        EXPECT_EQ(t.processor->parameters[1]->getValue(), valueToNormalised(1, c.decay));
        EXPECT_EQ(e.mainToolbar->getPresetName().get(), c.name);
        EXPECT_FALSE(t.processor->presetController->modified);
    }
}

// A '"' in a pasted address is an ordinary character: the pair that holds it names nothing, and the pairs after
// it are read.
TEST(EditorMenus, AQuoteInAPastedAddressHidesNothingAfterIt)
{
    MenuEditor m;
    // The quote stands in front of a key, at the start of a value, and in front of a key that
    // would otherwise be known. In the third query "vd=9 must not count as vd, so Verb Decay
    // becomes 5 and not 9.
    for (const char* query : {"?vd=5&\"x=1&mix=20", "?vd=5&x=\"a&mix=20", "?\"vd=9&vd=5&mix=20"})
    {
        // Mix starts from 70 in each round, so the 20 expected below has to come from the pair
        // behind the quote. Without this, a later round would pass on the value left by an earlier
        // one.
        m.setPlain(16, 70.0f);
        m.alerts.clear();
        editortest::clipboard = juce::String(productPageAddress) + "/3.15.0" + query;
        Editor::popupMenuResult(Editor::popupItemId(2, 0), &m.e, {});
        EXPECT_TRUE(m.alerts.empty()) << query;
        EXPECT_EQ(m.value(1), valueToNormalised(1, 5.0f)) << query;
        EXPECT_EQ(m.value(16), valueToNormalised(16, 20.0f)) << query;
    }
}

TEST(EditorMenus, ClosingAMenuResetsItsButtonsAndStopsMeasuring)
{
    MenuEditor m;
    // Command 12 opens the preferences menu from the toolbar, recognised by its first entry.
    m.e.handleToolbarCommand(12, 1);
    ASSERT_EQ(m.shown.size(), 1u);
    EXPECT_EQ(lines(m.shown[0].menu).front(), "> Advanced Pane");
    EXPECT_TRUE(m.e.isPopupMenuOpen());
    // The buttons are put into the pressed state by hand, so that the return to 0 can be seen on
    // all four, whichever of them belongs to the menu.
    for (const int id : {12, 13, 15, 19})
        m.e.bannerToolbar->getButton(id)->setState(1);
    // Both loads are made to look as if measuring were under way, with a mean of 12, so that
    // closing has something to stop and to reset.
    for (const auto& load : {m.e.dspLoad, m.e.gpuLoad})
    {
        load->enabled = true;
        load->mean = 12.0f;
    }
    // The context menu opened over it: the toolbar menu's dismissal arrives late and changes nothing.
    m.rightClick({2, 2});
    // The info of the first menu comes back after the second has opened. If any dismissal were
    // taken for that of the current menu, the buttons would be released and measuring stopped
    // under a menu still open.
    Editor::popupMenuResult(0, &m.e, m.shown[0].info);
    EXPECT_TRUE(m.e.isPopupMenuOpen());
    EXPECT_EQ(m.e.bannerToolbar->getButton(12)->getState(), 1);
    Editor::popupMenuResult(0, &m.e, m.shown[1].info);
    EXPECT_FALSE(m.e.isPopupMenuOpen());
    for (const int id : {12, 13, 15, 19})
        EXPECT_EQ(m.e.bannerToolbar->getButton(id)->getState(), 0) << id;
    for (const auto& load : {m.e.dspLoad, m.e.gpuLoad})
    {
        EXPECT_FALSE(load->enabled.load());
        // Closing has to do both: switch the measuring off and put the mean back to -1, so that
        // the planted 12 does not remain as a reading.
        EXPECT_EQ(load->mean.load(), -1.0f);
    }
    // A menu whose editor has gone does nothing at all.
    Editor::popupMenuResult(Editor::popupItemId(3, 0), nullptr, {});
}

TEST(EditorMenus, ResetToDefaultIsOneGestureAndResetAllKeepsLockedValuesThenUnlocks)
{
    MenuEditor m;
    // Counts the gestures that the processor reports to a host, by parameter index. Reading an
    // index that never had a gesture gives 0, since a map creates missing entries with that value.
    struct Host : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int i) override { ++begins[i]; }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int i) override { ++ends[i]; }
        std::map<int, int> begins, ends;
    } host;

    m.setPlain(1, 7.5f);
    // Taken after the value was set, so the difference found later is due to the reset alone. The
    // listener is added at this point for the same reason.
    const auto steps = m.t.processor->undoManager.actionSets.size();
    m.t.processor->addListener(&host);
    Editor::PopupInfo info;
    // The item's id does not say which parameter is meant; the reset reads that from the info of
    // the menu it was chosen in.
    info.parameter = QRVChecked<unsigned>(1u);
    Editor::popupMenuResult(Editor::popupItemId(8, 0), &m.e, info);
    m.t.processor->removeListener(&host);
    EXPECT_EQ(m.value(1), valueToNormalised(1, parameterDefinitions[1].defaultValue));
    // Exactly one begin and one end: a gesture without its end would leave a host believing that
    // the control is still held.
    EXPECT_EQ(host.begins[1], 1);
    EXPECT_EQ(host.ends[1], 1);
    EXPECT_EQ(m.t.processor->undoManager.actionSets.size(), steps + 1);

    // Locked Verb Decay keeps its value through "Reset All to Defaults"; Verb Damping does not; no lock stays.
    m.setPlain(1, 7.5f);
    m.setPlain(5, 80.0f);
    // The tick is what lets the preset store notice the changed values, so modified is asserted
    // right after it.
    m.e.timerCallback();
    ASSERT_TRUE(m.e.presetController->modified);
    // The value is kept as read and compared exactly, since the lock must leave it untouched and
    // not merely restore something close.
    const float locked = m.value(1);
    m.e.toggleParameterLock(1);
    Editor::popupMenuResult(Editor::popupItemId(3, 0), &m.e, {});
    EXPECT_EQ(m.value(1), locked);
    EXPECT_EQ(m.value(5), valueToNormalised(5, parameterDefinitions[5].defaultValue));
    // The locks protect the values during this reset and are then released, in the state and also
    // in what the control's painter shows.
    for (const bool lock : m.t.processor->pluginState.getParameterLockStates())
        EXPECT_FALSE(lock);
    EXPECT_FALSE(m.e.controls[1]->getPainter()->staged.locked);
}

TEST(EditorModals, FormsReturnToTheBrowserAndTheBrowserToNothing)
{
    MenuEditor m;
    auto& e = m.e;
    e.handleToolbarCommand(7, 1);
    EXPECT_EQ(e.currentModal, Editor::presetBrowserModal);
    EXPECT_TRUE(e.presetView->isVisible());
    // Controls under a modal are marked as covered. The mark must go again when the last modal
    // closes, which is checked after closeModal below.
    EXPECT_TRUE(e.controls[1]->getPainter()->staged.covered);

    // The form opens over the browser, which is hidden but remembered on the stack, so that
    // closing the form can bring it back.
    e.onModalRequest(Editor::presetFormModal, juce::makePresetModalSettings(0));
    EXPECT_EQ(e.currentModal, Editor::presetFormModal);
    EXPECT_TRUE(e.modalViewer->shown.load());
    EXPECT_FALSE(e.presetView->isVisible());
    ASSERT_NE(e.modalViewer->content, nullptr);
    // The same request again remembers nothing more.
    e.onModalRequest(Editor::presetFormModal, juce::makePresetModalSettings(0));
    // Two entries, the browser and the form. If the repeated request were pushed as well, closing
    // the form once would lead back to the form.
    EXPECT_EQ(e.modalStack.size(), 2u);

    // The form closes itself from its own signal: it lives until that signal has returned.
    std::weak_ptr<juce::Component> form = e.modalViewer->content;
    auto* modal = dynamic_cast<juce::KDJPresetModal*>(e.modalViewer->content.get());
    ASSERT_NE(modal, nullptr);
    // The form's own signal asks for the closing, so the form is still running code when its modal
    // goes. Destroying it there would free the signal in the middle of emit(), hence it must
    // outlive the call.
    modal->closeRequested.emit(1u);
    EXPECT_FALSE(form.expired());
    EXPECT_EQ(e.currentModal, Editor::presetBrowserModal);
    EXPECT_FALSE(e.modalViewer->shown.load());
    // The release comes by way of the message loop, after the call above has returned, so the loop
    // has to run before it can be seen.
    EXPECT_TRUE(pumpUntil([&form] { return form.expired(); }));

    e.closeModal();
    EXPECT_EQ(e.currentModal, Editor::noModal);
    EXPECT_TRUE(e.modalStack.empty());
    EXPECT_FALSE(e.presetView->isVisible());
    EXPECT_FALSE(e.controls[1]->getPainter()->staged.covered);

    // From the context menu: the Update form names the recorded preset.
    Editor::popupMenuResult(Editor::popupItemId(7, 0), &e, {});
    EXPECT_EQ(e.currentModal, Editor::presetFormModal);
    // Setting 3 of the form carries the uuid of the preset to update, and it has to be the one on
    // record.
    EXPECT_EQ(e.currentModalSettings.values.at(3).toString(), e.presetController->getLastPresetRecorded());
}

TEST(EditorCommands, PresetStepsWrapAndZoomStaysWithinItsSteps)
{
    MenuEditor m;
    auto& e = m.e;
    auto& presets = *e.presetController;
    const auto count = static_cast<unsigned>(presets.presets.size());
    ASSERT_EQ(count, 3u);
    // Command 6 steps back and command 8 forward. With three presets the step back from index 0
    // lands on 2, and the step forward from there on 0 again.
    e.handleToolbarCommand(6, 0);
    EXPECT_EQ(presets.current().get(), count - 1);
    e.handleToolbarCommand(8, 0);
    EXPECT_EQ(presets.current().get(), 0u);

    struct Case
    {
        int from;
        unsigned button;
        bool commandClick;
        int to;
    };
    // Button 17 zooms in and 18 zooms out, one step at a time, such as 100 to 120. At 200 and 80 a
    // further step changes nothing. With the command key the same buttons go straight to those two
    // ends.
    const Case cases[] = {{200, 17, false, 200}, {80, 18, false, 80}, {100, 17, false, 120}, {120, 18, false, 100},
                          {100, 17, true, 200},  {100, 18, true, 80}};
    for (const auto& c : cases)
    {
        e.setUIScalePercent(static_cast<float>(c.from));
        if (c.commandClick)
            e.handleToolbarCommandClick(c.button);
        else
            e.handleToolbarCommand(c.button, 0);
        EXPECT_EQ(e.prefs.uiScale.value, c.to) << c.from << " " << c.button;
        // The window follows the preference at once: its width is the basic width times the
        // percentage, cut to whole pixels.
        EXPECT_EQ(e.getWidth(), static_cast<int>(Editor::basicWidth * c.to / 100.0f)) << c.from << " " << c.button;
    }
    e.handleToolbarAltClick(18);
    EXPECT_EQ(e.prefs.uiScale.value, 100);

    editortest::clipboard = "";
    m.setPlain(1, 4.5f);
    // A command-click on the settings button copies the address, whereas the plain click used in
    // the next case opens it.
    e.handleToolbarCommandClick(16);
    EXPECT_EQ(editortest::clipboard, settingsURLForProcessor(*m.t.processor));
    // Settings that stand at their default are left out of the address, so the single change to
    // 4.5 is its whole query.
    EXPECT_TRUE(editortest::clipboard.endsWith("?vd=4.5"));
}

TEST(EditorCommands, APageThatCannotBeOpenedIsShownWithItsAddress)
{
    MenuEditor m;
    auto& e = m.e;
    m.setPlain(1, 4.5f);
    const auto settingsURL = settingsURLForProcessor(*m.t.processor);

    struct Case
    {
        const char* name;
        std::function<void()> act;
        juce::String address;
    };
    // Four ways to a page, from toolbar, task button and menu. They share one rule: the address
    // goes to the launcher, and is shown to the user if the launcher reports failure.
    const Case cases[] = {
        {"manual button", [&] { e.handleToolbarCommand(14, 0); }, manualAddress},
        {"settings URL button", [&] { e.handleToolbarCommand(16, 0); }, settingsURL},
        {"current settings", [&] { e.handleTaskButton(static_cast<juce::KDTaskButtonId>(3), 0); }, settingsURL},
        {"manual item", [&] { Editor::popupMenuResult(Editor::popupItemId(27, 0), &e, {}); }, manualAddress},
    };
    for (const bool starts : {true, false})
        for (const auto& c : cases)
        {
            std::vector<std::string> opened;
            // Replaces the launcher, so no browser starts. It records the last argument, which is
            // the address, and answers with starts to play success or failure.
            const auto previous = orv::setWebPageLauncher([&](const std::vector<std::string>& arguments) {
                opened.push_back(arguments.back());
                return starts;
            });
            m.alerts.clear();
            c.act();
            // Put back before the first assertion. A failed ASSERT leaves the function at once,
            // and the launcher still set would then refer to locals that are gone.
            orv::setWebPageLauncher(previous);

            ASSERT_EQ(opened.size(), 1u) << c.name;
            EXPECT_EQ(opened[0], c.address.toStdString()) << c.name;
            // A page that opened needs no message. Otherwise there is exactly one alert, whose
            // text ends in the address so that the user can open the page by hand.
            if (starts)
                EXPECT_TRUE(m.alerts.empty()) << c.name;
            else
                EXPECT_EQ(m.alerts, (std::vector<juce::String> {juce::String(juce::pageNotOpenedTitle) + ": "
                                                                + juce::pageNotOpenedMessage + "\n\n" + c.address}))
                    << c.name;
        }
}

TEST(EditorMenus, APasteRefusedTellsWhyAndChangesNothing)
{
    MenuEditor m;
    m.setPlain(1, 4.5f);
    // The count of undo steps shows whether a refused paste left a trace that the values alone
    // would not reveal.
    const auto steps = m.t.processor->undoManager.actionSets.size();
    // A value that is no number, and a shared link's tracking keys that name no setting of ours.
    for (const char* query : {"?vd=nan", "?utm_source=newsletter&ref=forum"})
    {
        m.alerts.clear();
        editortest::clipboard = juce::String(productPageAddress) + "/3.15.0" + query;
        Editor::popupMenuResult(Editor::popupItemId(2, 0), &m.e, {});
        ASSERT_EQ(m.alerts.size(), 1u) << query;
        // Just the beginning is compared, which leaves the alert free to go on after the common
        // message.
        EXPECT_TRUE(m.alerts[0].startsWith(juce::String(pasteAlertTitle) + ": " + pasteAlertMessage)) << query;
        EXPECT_EQ(m.value(1), valueToNormalised(1, 4.5f)) << query;
        EXPECT_EQ(m.t.processor->undoManager.actionSets.size(), steps) << query;
    }

    m.alerts.clear();
    // The counterpart to the refusals: the same address with a proper number is taken without an
    // alert, so the refusals cannot be due to the address itself.
    editortest::clipboard = juce::String(productPageAddress) + "/3.15.0?vd=10";
    Editor::popupMenuResult(Editor::popupItemId(2, 0), &m.e, {});
    EXPECT_TRUE(m.alerts.empty());
    EXPECT_EQ(m.value(1), valueToNormalised(1, 10.0f));

    // popupItemId(1, 0) copies. The address that comes out equals the one pasted, so a setting
    // survives the way in and out unchanged.
    Editor::popupMenuResult(Editor::popupItemId(1, 0), &m.e, {});
    EXPECT_EQ(editortest::clipboard, juce::String(productPageAddress) + "/3.15.0?vd=10");
}

TEST(EditorMenus, HeadersAreDrawnOnlyByOurLookAndFeelAndSettingsTakeTexts)
{
    MenuEditor m;
    KDJPopupMenu::Header header("Plugin Settings");
    // Without this, JUCE would treat a click on the title as choosing the item and close the menu.
    EXPECT_FALSE(header.isTriggeredAutomatically());
    header.setSize(160, 24);

    juce::LookAndFeel_V4 other;
    header.setLookAndFeel(&other);
    // Arbitrary starting values: if they come back as 7 and 9, the header has written no size
    // under a look and feel that is not KDJ's.
    int width = 7, height = 9;
    header.getIdealSize(width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(7, 9));
    juce::Image plain(juce::Image::ARGB, 160, 24, true);
    {
        // The inner scope ends the drawing context before the pixels are read.
        juce::Graphics g(plain);
        header.paint(g);
    }
    // True as soon as one pixel is not fully transparent. This works because the images are
    // created cleared, so anything found was drawn by the header.
    const auto painted = [](const juce::Image& image) {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() != 0)
                    return true;
        return false;
    };
    EXPECT_FALSE(painted(plain));

    // With its own look and feel removed, the header falls back on the default one, and is
    // expected to take a size and draw.
    header.setLookAndFeel(nullptr);
    header.getIdealSize(width, height);
    EXPECT_GT(width, 60);
    EXPECT_GT(height, 10);
    juce::Image ours(juce::Image::ARGB, 160, 24, true);
    {
        juce::Graphics g(ours);
        header.paint(g);
    }
    EXPECT_TRUE(painted(ours));

    juce::KDJModalViewer::ModalSettings settings;
    // The number under key 3 is there to be replaced: setString must change the type of the value
    // as well, and also add a key that does not exist yet.
    settings.values[3] = 42;
    settings.setString(3, "r\xc3\xa9verb");
    settings.setString(5, "added");
    EXPECT_TRUE(settings.values.at(3).isString());
    EXPECT_EQ(settings.values.at(3).toString(), juce::String::fromUTF8("r\xc3\xa9verb"));
    EXPECT_EQ(settings.values.at(5).toString(), "added");
}

TEST(EditorMidi, TheMenuListsMappingsAndClearsOnlyWhatWasChosen)
{
    MenuEditor m;
    auto& e = m.e;
    auto menu = e.buildMidiMenu();
    EXPECT_EQ(lines(menu), (std::vector<std::string> {"> Mapped (0) ", "---", "MIDI Learn\xe2\x80\xa6 =435"}));
    EXPECT_TRUE(subMenuLines(menu, "Mapped (0) ").empty());

    using Type = KDJMidiMessageType;
    auto& state = m.t.processor->pluginState;
    // A mapping goes from a message type and its number to a parameter index. Pitch bend has no
    // number and uses -1.
    state.setMidiMap({{{Type::controller, 7}, 17u}, {{Type::note, 61}, 12u}, {{Type::pitchWheel, -1}, 1u}});
    // The state was changed directly, so the editor has to be told before the menu it builds can
    // show the new map.
    e.midiMapChanged();
    menu = e.buildMidiMenu();
    // Points into menu, which must not be assigned again while the items of mapped are still being
    // run.
    const auto* mapped = subMenu(menu, "Mapped (3) ");
    ASSERT_NE(mapped, nullptr);
    // The menu has an order of its own, which differs from the order given to setMidiMap: pitch
    // bend, then the controller, then the note. Note 61 reads Db4, so 60 would be C4.
    EXPECT_EQ(lines(*mapped), (std::vector<std::string> {"Pitch Bend: Verb Decay [x]", "CC #7: Dry Gain [x]",
                                                         "Note Db4: Gate On/Off [x]", "Clear All"}));

    // Choosing "CC #7" removes that one; a mapping learned while the menu was open survives "Clear All".
    const auto run = [](const PopupMenu& sub, const std::string& text) {
        for (PopupMenu::MenuItemIterator it(sub); it.next();)
            if (it.getItem().text.toStdString() == text)
                it.getItem().action();
    };
    run(*mapped, "CC #7: Dry Gain");
    EXPECT_EQ(state.getMidiMap(), (KDJMidiMap {{{Type::note, 61}, 12u}, {{Type::pitchWheel, -1}, 1u}}));
    auto learned = state.getMidiMap();
    // This mapping is newer than the menu. "Clear All" has to remove what the menu listed, and not
    // whatever the map holds by the time it is chosen.
    learned[{Type::controller, 20}] = 5u;
    state.setMidiMap(learned);
    run(*mapped, "Clear All");
    EXPECT_EQ(state.getMidiMap(), (KDJMidiMap {{{Type::controller, 20}, 5u}}));
    // The editor keeps a copy of the map, which has to follow the state after the menu's actions.
    EXPECT_EQ(e.midiMap, state.getMidiMap());
}

TEST(EditorMidi, LearnShowsAFrameThatTakesNoClicksAndStopsCleanly)
{
    MenuEditor m;
    auto& e = m.e;
    // Held by reference, so that the same layer can be looked at once learning has started and
    // again after it has stopped.
    auto& flash = e.bannerToolbar->getButton(19)->getPainter()->layer(juce::KDJTextButton::flashLayer);
    Editor::popupMenuResult(435, &e, {});
    EXPECT_TRUE(e.isMidiLearnOn());
    EXPECT_TRUE(m.t.processor->midiLearnArmed.load());
    EXPECT_TRUE(flash.running.load());
    ASSERT_NE(e.midiLearnOverlay, nullptr);
    // The last child is the topmost in JUCE, so the frame is drawn over the controls.
    EXPECT_EQ(e.rootLayer.getChildComponent(e.rootLayer.getNumChildComponents() - 1), e.midiLearnOverlay.get());
    EXPECT_EQ(e.midiLearnOverlay->getBounds(), e.rootLayer.getLocalBounds());
    EXPECT_TRUE(e.controls[1]->midiLearnActive);
    // Switching the advanced pane changes the layout while the frame is up, and the frame has to
    // cover the new area.
    e.setAdvancedPaneOpen(!e.isAdvancedPaneOpen(), false);
    EXPECT_EQ(e.midiLearnOverlay->getBounds(), e.rootLayer.getLocalBounds());
    EXPECT_TRUE(contains(lines(e.buildMidiMenu()), "MIDI Learn\xe2\x80\xa6 [x] =435"));
    // A click at a control lands on the control, not on the frame.
    const auto at = m.centreOf(1);
    // This lookup asks the components whether they take a point. The frame covers the whole layer,
    // so it must decline for the control beneath to be found.
    auto* hit = e.rootLayer.getComponentAt(at);
    EXPECT_NE(hit, e.midiLearnOverlay.get());
    // The hit may also be a part inside the control, which serves the control just as well.
    EXPECT_TRUE(hit == e.controls[1].get() || e.controls[1]->isParentOf(hit));

    // The frame: pink, blurred, wider than its stroke and following the scale.
    auto overlay = std::dynamic_pointer_cast<Editor::MidiLearnOverlay>(e.midiLearnOverlay);
    ASSERT_NE(overlay, nullptr);
    overlay->getScaffold()->bounds = {0, 0, 120, 80};
    // Draws the frame into a surface of its own at the given scale. The scaffold with fixed bounds
    // of 120 by 80 makes the pixel positions below independent of the real window.
    const auto frame = [&](float scale) {
        auto surface = gfx::Surface::make(static_cast<int>(120 * scale), static_cast<int>(80 * scale));
        surface->canvas().scale(scale, scale);
        overlay->getPainter()->scaffold = overlay->getScaffold().get();
        overlay->getPainter()->paint(&surface->canvas());
        return surface;
    };
    const auto one = frame(1.0f);
    const auto pixel = one->pixel(60, 1);
    // Takes one colour channel out of a pixel word: shift 16 is red, 8 is green and 0 is blue.
    // Pink is tested loosely, as red more than twice the green and blue above the green, so that
    // the blur may change the exact shade.
    const auto channel = [](std::uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xFF); };
    EXPECT_GT(channel(pixel, 16), 2 * channel(pixel, 8)) << std::hex << pixel;
    EXPECT_GT(channel(pixel, 0), channel(pixel, 8)) << std::hex << pixel;
    // The blur reaches past the stroke's 2 units inside the edge, and the middle stays clear.
    EXPECT_GT(one->alphaAt(60, 6), 0);
    EXPECT_EQ(one->alphaAt(60, 40), 0);
    const auto two = frame(2.0f);
    // The same spot at double scale: (60, 6) becomes (120, 12). A blur of fixed pixel size would
    // be too narrow to reach it.
    EXPECT_GT(two->alphaAt(120, 12), 0);

    // The same item switches learning off again, as its tick in the menu suggests.
    Editor::popupMenuResult(435, &e, {});
    EXPECT_FALSE(e.isMidiLearnOn());
    EXPECT_FALSE(m.t.processor->midiLearnArmed.load());
    EXPECT_EQ(e.midiLearnOverlay, nullptr);
    // The flashing is asked to stop, so the request is checked here and not whether the layer has
    // already come to rest.
    EXPECT_TRUE(flash.stopRequest.load());
    EXPECT_FALSE(e.controls[1]->midiLearnActive);
}

// A host restoring many states while the window is open and no block runs: the last state's map is the one in
// force at the next block, whatever the window's timer did meanwhile.
TEST(EditorMidi, TheLastOfManyRestoresMapsTheControllersWithTheWindowOpen)
{
    MenuEditor m;
    auto& p = *m.t.processor;
    // Makes a saved state whose map sends controller 7 to the given parameter. The processor's own
    // map is put back afterwards, so preparing the states leaves no mapping behind.
    const auto stateMapping = [&p](unsigned index) {
        auto map = p.pluginState.getMidiMap();
        p.pluginState.setMidiMap({{{KDJMidiMessageType::controller, 7}, index}});
        juce::MemoryBlock blob;
        p.getStateInformation(blob);
        p.pluginState.setMidiMap(map);
        return blob;
    };
    const auto dryGain = stateMapping(17u);
    const auto mix = stateMapping(16u);
    for (int i = 0; i < 149; ++i)
    {
        p.setStateInformation(dryGain.getData(), static_cast<int>(dryGain.getSize()));
        // The timer runs during the 1st, 51st and 101st restore, so some restored maps meet a tick
        // and most do not. The outcome must not depend on which.
        if (i % 50 == 0)
            m.e.timerCallback();
    }
    p.setStateInformation(mix.getData(), static_cast<int>(mix.getSize()));
    // Read after the last restore, as each restore may set the values too. It is the value that
    // Dry Gain must still have after the block.
    const float dry = m.value(17);

    p.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // Controller 7 at 0 tells the maps apart. Under the last state it brings parameter 16 to 0,
    // while under any of the earlier ones it would have moved 17.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 0), 0);
    p.processBlock(buffer, midi);
    EXPECT_EQ(m.value(16), 0.0f);
    EXPECT_EQ(m.value(17), dry);
    p.releaseResources();
}

TEST(EditorMidi, LearnedControllersMoveTheirParameterUntilClearedEvenPastAFullRing)
{
    MenuEditor m;
    auto& e = m.e;
    auto& p = *m.t.processor;
    p.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    // Processes one block with controller 7 at the given value. A negative value sends no message,
    // and the audio is cleared so that a block does not start from the output of the one before.
    const auto block = [&](int controllerValue) {
        juce::MidiBuffer midi;
        if (controllerValue >= 0)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, controllerValue), 0);
        buffer.clear();
        p.processBlock(buffer, midi);
    };

    // The focused control is the one that learns. The target is also set on the processor
    // directly, so the block below can learn without waiting for a tick of the editor.
    e.globalFocusChanged(e.controls[1].get());
    p.midiLearnTarget = 1;
    Editor::popupMenuResult(435, &e, {});
    // The first message while learning is armed makes the mapping. It is made on the audio side,
    // so the state is polled for it instead of being read at once.
    block(127);
    // The learned mapping reaches the plug-in state by way of the message thread.
    ASSERT_TRUE(pumpUntil([&p] { return !p.pluginState.getMidiMap().empty(); }));
    Editor::popupMenuResult(435, &e, {});
    EXPECT_EQ(p.pluginState.getMidiMap(), (KDJMidiMap {{{KDJMidiMessageType::controller, 7}, 1u}}));
    EXPECT_TRUE(contains(subMenuLines(e.buildMidiMenu(), "Mapped (1) "), "CC #7: Verb Decay [x]"));
    // Shows that the mapping works after learning has ended, and leaves the parameter at 0, the
    // baseline for the last check.
    block(0);
    EXPECT_EQ(m.value(1), 0.0f);

    // The ring toward the audio thread is full when the cleared map is sent: the map goes its own way and is in
    // force from the next block.
    for (unsigned i = 0; i + 1 < LockFreeFunctionQueue<KDJAudioProcessor>::capacity; ++i)
        ASSERT_TRUE(p.audioQueue.push([](KDJAudioProcessor*) {}));
    // The loop above pushes one entry fewer than the capacity, which already fills the ring. No
    // block has run since, so nothing has been taken out when the cleared map is sent.
    e.midiClearMap({{KDJMidiMessageType::controller, 7}});
    block(127);
    EXPECT_TRUE(p.midiMap.empty());
    // The block sent controller 7 at 127. Had the mapping still been in force, the value would
    // have left 0.
    EXPECT_EQ(m.value(1), 0.0f);
    p.releaseResources();
}

TEST(EditorPreferences, TheMenuListsEveryPreferenceByTitle)
{
    // 110 is none of the listed window sizes, so the size menu has to add a ticked, disabled
    // "Custom (1.1x)" that shows the current scale without offering it.
    MenuEditor m({.uiScale = 110});
    auto& e = m.e;
    // The window's own setting and the stored preference are made to differ, which is what adds
    // "(Reopen to Update)" to the ticked entry.
    e.gpuSetting = 0;
    e.prefs.gpuAcceleration.set(juce::KDJUserPrefs::GPUAcceleration::Enabled);
    const auto menu = e.buildPreferencesMenu();
    EXPECT_EQ(lines(menu), (std::vector<std::string> {"> Advanced Pane", "> Control Granularity", "> Dark Mode",
                                                      "Enable Hover Markers [x] =153", "Enable Metering [x] =91",
                                                      "Enable Scroll Input [x] =105", "Enable Tooltips [x] =120",
                                                      "> GPU Acceleration", "> Keyboard Focus", "> Window Size"}));
    EXPECT_EQ(subMenuLines(menu, "Window Size"),
              (std::vector<std::string> {"Small (0.8x) =171", "Standard (1.0x) =190", "Large (1.2x) =210",
                                         "Extra Large (1.4x) =231", "XXL (2.0x) =253", "---", "Custom (1.1x) [off] [x]"}));
    EXPECT_EQ(subMenuLines(menu, "GPU Acceleration"),
              (std::vector<std::string> {"Enabled (Reopen to Update) [x] =436", "Reduced =406"}));
    EXPECT_EQ(subMenuLines(menu, "Dark Mode"), (std::vector<std::string> {"Off [x] =325", "On =352", "Auto =380"}));
    EXPECT_EQ(subMenuLines(menu, "Keyboard Focus"),
              (std::vector<std::string> {"Single-Click [x] =78", "Double-Click =92"}));

    // The opposite difference: with the window's setting at 1, choosing "Reduced" must move both
    // the tick and the note to that entry.
    e.gpuSetting = 1;
    Editor::popupMenuResult(406, &e, {});
    EXPECT_EQ(subMenuLines(e.buildPreferencesMenu(), "GPU Acceleration"),
              (std::vector<std::string> {"Enabled =436", "Reduced (Reopen to Update) [x] =406"}));

    // The host says "en" and no language is chosen: English is ticked. A forged language changes nothing.
    const auto languages = lines(e.buildLanguageMenu());
    // Ten languages, whose arguments run from 0 to 9. This is why 10 serves as a forged language
    // below.
    ASSERT_EQ(languages.size(), 10u);
    EXPECT_EQ(languages.front(), "English [x] =276");
    // popupItemId(23, 10) and popupItemId(25, 7) have actions that exist but arguments that do
    // not. Decoding the id is no check of the argument, so the action has to refuse it and leave
    // the preference alone.
    Editor::popupMenuResult(Editor::popupItemId(23, 10), &e, {});
    Editor::popupMenuResult(Editor::popupItemId(25, 7), &e, {});
    EXPECT_EQ(e.prefs.language.value, KDJLanguage::NoLanguage);
    EXPECT_EQ(e.prefs.darkMode.value, juce::KDJUserPrefs::DarkMode::Off);
    Editor::popupMenuResult(Editor::popupItemId(23, KDJLanguage::French), &e, {});
    // Once chosen, the language overrides what the host says, and the controls receive it with the
    // same call.
    EXPECT_EQ(e.resolveLanguage(), static_cast<unsigned>(KDJLanguage::French));
    EXPECT_EQ(e.controls[1]->getLanguageCode(), "fr");
}

TEST(EditorPreferences, ActionsReachEveryControlAtOnce)
{
    // Scrolling starts switched off, so choosing item 105 switches it on.
    MenuEditor m({.scrolling = 0});
    auto& e = m.e;
    Editor::popupMenuResult(105, &e, {});
    for (const auto& control : e.controls)
    {
        // The preference does not reach all controls alike: those of kinds 0, 6 and 13 take the
        // scroll wheel, and the others stay without it even when it is enabled.
        const auto kind = control->getDefinition().controlKind;
        EXPECT_EQ(control->scrollEnabled, kind == 0 || kind == 6 || kind == 13) << control->getParameterIndex();
    }

    // The system's theme is set by hand, so "Auto" has something definite to follow on whatever
    // machine this runs.
    e.systemDarkMode = true;
    Editor::popupMenuResult(380, &e, {});
    EXPECT_EQ(e.currentTheme(), 1);
    e.systemDarkMode = false;
    // The system going back to light may change the theme but not the choice, which must still
    // read "Auto".
    e.darkModeSettingChanged();
    EXPECT_EQ(e.prefs.darkMode.value, juce::KDJUserPrefs::DarkMode::Auto);

    Editor::popupMenuResult(154, &e, {});
    EXPECT_EQ(e.controls[1]->granularityPreference, 1);
    int granularity = 0;
    // The sketch receives the value through a hand-over that is emptied by taking it, so take()
    // returning true shows that a new value was waiting.
    EXPECT_TRUE(e.sketchHost.granularity.take(granularity));
    EXPECT_EQ(granularity, 1);

    Editor::popupMenuResult(92, &e, {});
    EXPECT_FALSE(e.getWantsKeyboardFocus());
    for (const auto& control : e.controls)
    {
        // Under "Double-Click" the window gives up wanting the keyboard, and a single click on a
        // control must no longer bring the focus there.
        EXPECT_EQ(control->keyEntryMode, 1);
        EXPECT_FALSE(control->getMouseClickGrabsKeyboardFocus());
    }

    // Tooltips start enabled, so the item switches them off. Controls, toolbar buttons and the
    // modal's dismiss button each keep a flag of their own, and one of each is looked at.
    Editor::popupMenuResult(120, &e, {});
    EXPECT_FALSE(e.controls[1]->tooltipsEnabled);
    EXPECT_FALSE(e.bannerToolbar->getButton(19)->tooltipsEnabled);
    EXPECT_FALSE(e.modalViewer->dismissButton->tooltipsEnabled);
}
// The preferences file's contents and identity: a write replaces the file, so it changes both.
std::string fileImage(const std::filesystem::path& file)
{
    struct stat info {};
    // A file that does not exist yet gives a fixed text, so two images can still be compared and
    // its creation shows up as a difference.
    if (::stat(file.c_str(), &info) != 0)
        return "missing";
    std::ifstream in(file, std::ios::binary);
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "."
         + std::to_string(info.st_mtim.tv_nsec) + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
}

// A desktop theme switch chooses nothing: a window shows DarkMode as another window or program stored it
// since the window was built, and writes nothing over it.
TEST(EditorPreferences, ADesktopThemeSwitchShowsTheStoredThemeAndWritesNothing)
{
    const auto domain = prefsDomain("");
    const auto file = orv::prefs::PrefStore::shared().fileFor(domain);
    struct Case
    {
        const char* name;
        int shown;             // the window's DarkMode when it was built
        int stored;            // what the other one stores since
        bool byAnotherProgram; // else another window of this process, through its menu
    };
    // The shown and the stored theme differ in each row. If the window wrote its own theme back,
    // both the file's image and the preference would show it.
    const Case cases[] = {
        {"On from another window over Auto", 2, 1, false},
        {"Off from another window over On", 1, 0, false},
        {"On from another program over Off", 0, 1, true},
        {"Auto from another program over On", 1, 2, true},
    };
    for (const auto& c : cases)
    {
        MenuEditor a({.darkMode = c.shown});
        if (c.byAnotherProgram)
        {
            // A second store on the same folder plays the other program: it does not share the
            // memory of this process's store, and its change reaches the first one through the
            // file.
            orv::prefs::PrefStore other(orv::prefs::PrefStore::shared().folder());
            other.write(domain, "DarkMode", orv::prefs::PrefValue::fromInt(c.stored));
            ASSERT_TRUE(other.synchronise(domain)) << c.name;
        }
        else
        {
            KDJAudioProcessor otherProcessor;
            auto b = std::make_unique<KDJAudioProcessorEditor>(otherProcessor);
            Editor::popupMenuResult(Editor::popupItemId(25, c.stored), b.get(), {});
            // The other window is closed before the file's image is taken, so anything it writes
            // on closing is not held against the window under test.
            b.reset();
        }

        const auto before = fileImage(file);
        a.e.darkModeSettingChanged();
        EXPECT_EQ(fileImage(file), before) << c.name;
        EXPECT_EQ(static_cast<int>(a.e.prefs.darkMode.value), c.stored) << c.name;
        // Off and On, 0 and 1, are themselves the theme. Auto, 2, depends on the system, so the
        // expectation is taken from what the editor knows of it.
        const int theme = c.stored == 2 ? (a.e.systemDarkMode ? 1 : 0) : c.stored;
        EXPECT_EQ(a.e.currentTheme(), theme) << c.name;
        // The sketch draws from its own copy of the theme, which has to change along with the
        // editor's.
        EXPECT_EQ(a.e.sketchHost.theme.value.load(), theme) << c.name;
    }
}

// The whole file as text. One that cannot be opened reads as empty, which the search for a stored
// preference then reports as missing.
std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A preference chosen while the preferences file cannot be written holds in the window, and the user is told why
// and where, once: the same problem again is told again only after a change was stored in between.
TEST(EditorPreferences, AChangeThatCannotBeStoredIsToldOnceAndHoldsInTheWindow)
{
    namespace fs = std::filesystem;
    MenuEditor m;
    auto& e = m.e;
    const fs::path file = orv::prefs::PrefStore::shared().fileFor(prefsDomain(""));
    // Remembered so that the file gets back exactly the permissions it had, and not a guess at
    // them.
    const auto writable = fs::status(file).permissions();
    const auto setReadOnly = [&](bool readOnly) { fs::permissions(file, readOnly ? fs::perms::owner_read : writable); };
    // Makes the file writable again however the case ends, as a later case could not store its
    // preferences otherwise. Being declared after m, it is destroyed first, so the file is
    // writable before the editor closes.
    struct Restore
    {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore {[&] { setReadOnly(false); }};
    // The expected alert in full: the title, the reason, the note that the change is kept, and the
    // path of the file.
    const auto told = juce::String(prefsNotSavedTitle) + ": " + prefsReadOnlyFile + " " + prefsChangeKept + "\n\n"
                    + juce::String(file.string());

    setReadOnly(true);
    const auto before = readFile(file);
    Editor::popupMenuResult(120, &e, {});
    EXPECT_FALSE(e.controls[1]->tooltipsEnabled) << "the choice does not hold in the window";
    EXPECT_EQ(m.alerts, std::vector<juce::String> {told});
    // Another preference, but the same obstacle: it is the problem that must not be repeated, not
    // merely the single item.
    Editor::popupMenuResult(153, &e, {});
    EXPECT_EQ(m.alerts.size(), 1u) << "the same problem told twice";
    EXPECT_EQ(readFile(file), before);

    setReadOnly(false);
    // Switches the tooltips back on and succeeds in storing that. The success also ends the
    // silence about the earlier problem, which the last step relies on.
    Editor::popupMenuResult(120, &e, {});
    EXPECT_EQ(m.alerts.size(), 1u) << "a stored change told";
    EXPECT_NE(readFile(file).find("\"Tooltips\": 1"), std::string::npos) << readFile(file);

    // The file is locked as before, so the alert is the same text; it counts as new because a
    // change was stored in between.
    setReadOnly(true);
    Editor::popupMenuResult(120, &e, {});
    EXPECT_EQ(m.alerts, (std::vector<juce::String> {told, told})) << "not told again after a stored change";
}

} // namespace editor_menus_test
} // namespace
