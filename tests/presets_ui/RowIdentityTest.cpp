// Every row of the browser stands for its own preset, whatever other rows share its uuid or have none: a click
// loads it and the bar names it, its menu is about it, and its forms change it alone. Driven as a person does:
// clicks on the rows, the row's menu, the forms the menu asks for.
#include "FormTestSupport.h"
#include "KDJPopupMenuHeader.h"
#include "KDJPresetView.h"
#include "PresetsUiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace row_identity_test
{
using namespace juce;
using namespace formtest;
using ListedPreset = KDJPresetController::ListedPreset;

constexpr int decay = 1;
constexpr int mix = 16;

void pump()
{
    MessageManager::getInstance()->runDispatchLoopUntil(20);
}

json stored(const std::string& name, const std::string& uuid, double decayValue, double mixValue)
{
    auto p = presetJson(name, uuid, {{decay, decayValue}, {mix, mixValue}});
    if (uuid.empty())
        p.erase("uuid");
    return p;
}

// Alpha and Beta share a uuid (files of earlier releases hold such pairs), Mine holds the factory Hall's, the
// two Lones have none. Gamma is the favourite.
json userEntry()
{
    return entryJson({{"User",
                       {stored("Alpha", "dup-1", 2, 11), stored("Beta", "dup-1", 3, 22), stored("Gamma", "g", 4, 33),
                        stored("Mine", "f-hall", 5, 44), stored("Lone1", "", 6, 55), stored("Lone2", "", 7, 66)}}},
                     "g");
}

json factoryEntry()
{
    return entryJson({{"Halls", {stored("Hall", "f-hall", 8, 77), stored("Room", "f-room", 9, 88)}}});
}

struct Row
{
    const char* name;
    std::size_t section;
    std::size_t position;
    double decayValue;
    double mixValue;
    // Whether the default, written down by uuid, can name it.
    bool canBeDefault;
};

const Row rows[] {
    {"Alpha", 0, 0, 2, 11, true},  {"Beta", 0, 1, 3, 22, false}, {"Gamma", 0, 2, 4, 33, true},
    {"Mine", 0, 3, 5, 44, true},   {"Lone1", 0, 4, 6, 55, true}, {"Lone2", 0, 5, 7, 66, false},
    {"Hall", 1, 0, 8, 77, false},  {"Room", 1, 1, 9, 88, true},
};

// A browser panel over one store (one plug-in window), its menus and form requests caught, the bar's name
// followed, the forms it asks for built as the editor builds them.
struct Window : KDJSignals::Trackable
{
    Window(std::shared_ptr<KDJPresetController> presets, TestProcessor& owner) : store(std::move(presets)), processor(owner)
    {
        view = std::make_unique<KDJPresetView>(store);
        view->setBounds(0, 0, 450, 600);
        view->presetFormRequested.connect(&Window::formRequested, this);
        view->menuPresenter = [this](const PopupMenu& menu, const PopupMenu::Options&, const ListedPreset& listed) {
            menus.push_back({menu, listed});
        };
        store->presetNameChanged.connect(&Window::named, this);
    }

    ~Window() { view.reset(); }

    void formRequested(KDJModalViewer::ModalSettings settings) { requests.push_back(settings); }
    void named(const String& name, bool) { barName = name; }

    std::shared_ptr<KDJPresetModal> form(const KDJModalViewer::ModalSettings& settings,
                                         KDJPresetController::Values values = momentValues())
    {
        auto made = makePresetModal(store, String(testURL), settings, 512, values);
        if (made != nullptr)
        {
            opener.watch(*made);
            made->setSize(512, 396);
        }
        return made;
    }

    // The row of that name, in the list as it is shown now.
    KDJPresetElement& row(const std::string& name)
    {
        pump();
        for (const auto& header : view->getList()->headers)
            for (const auto& r : header->getRows())
                if (r->getPreset().name == String(name))
                    return *r;
        throw std::runtime_error("no row " + name);
    }

    KDJPresetElement& row(const Row& r)
    {
        pump();
        return *view->getList()->headers.at(r.section)->getRows().at(r.position);
    }

    void click(KDJPresetElement& element)
    {
        element.mouseDown(presetsuitest::mouseAt(element, {50.0f, 5.0f}));
        element.mouseUp(presetsuitest::mouseAt(element, {50.0f, 5.0f}));
    }

    // The row's menu: its heading and items (a disabled item in brackets).
    std::vector<std::string> menuOf(KDJPresetElement& element)
    {
        element.mouseDown(presetsuitest::mouseAt(element, {50.0f, 5.0f}, ModifierKeys::rightButtonModifier));
        element.mouseUp(presetsuitest::mouseAt(element, {50.0f, 5.0f}, ModifierKeys::rightButtonModifier));
        std::vector<std::string> items;
        if (menus.empty())
            return items;
        for (PopupMenu::MenuItemIterator it(menus.back().menu); it.next();)
        {
            const auto& item = it.getItem();
            const auto text = item.text.toStdString();
            items.push_back(item.isEnabled ? text : "[" + text + "]");
        }
        return items;
    }

    // Chooses the item of the row's menu and builds the form it asks for.
    std::shared_ptr<KDJPresetModal> formFromMenu(KDJPresetElement& element, int item,
                                                 KDJPresetController::Values values = momentValues())
    {
        menuOf(element);
        if (menus.empty())
            return nullptr;
        const auto before = requests.size();
        KDJPresetView::presetMenuResult(item, view.get(), menus.back().listed);
        return requests.size() > before ? form(requests.back(), values) : nullptr;
    }

    float value(int index) { return processor.parameter(index).real(); }

    struct Menu
    {
        PopupMenu menu;
        ListedPreset listed;
    };

    std::shared_ptr<KDJPresetController> store;
    TestProcessor& processor;
    std::unique_ptr<KDJPresetView> view;
    std::vector<Menu> menus;
    std::vector<KDJModalViewer::ModalSettings> requests;
    Opener opener;
    String barName;
};

// One window over the fixture's files.
struct Browser
{
    explicit Browser(const json& user = userEntry(), const json& factory = factoryEntry()) : s(user, factory) {}

    Store s;
    Window w {s.t->store, s.t->processor};
};

bool submit(KDJPresetModal& form)
{
    return form.keyPressed(KeyPress(KeyPress::returnKey, 0, '\r'));
}

std::vector<std::string> expectedMenu(const Row& r)
{
    std::vector<std::string> items {std::string("\xE2\x80\x9C") + r.name + "\xE2\x80\x9D",
                                    r.canBeDefault ? "Make Default" : "[Make Default]"};
    if (r.section == 0)
        items.insert(items.end(), {"Edit", "Update", "Delete"});
    return items;
}

TEST(PresetRowIdentity, EachRowLoadsAndNamesItsOwnPresetAndItsMenuIsAboutIt)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    Browser b;
    // Every row in turn, then back again, so that each is clicked while another of its uuid was current.
    std::vector<const Row*> order;
    for (const auto& r : rows)
        order.push_back(&r);
    for (auto it = std::rbegin(rows); it != std::rend(rows); ++it)
        order.push_back(&*it);
    for (const auto* r : order)
    {
        SCOPED_TRACE(r->name);
        b.w.click(b.w.row(*r));
        EXPECT_FLOAT_EQ(b.w.value(decay), static_cast<float>(r->decayValue));
        EXPECT_FLOAT_EQ(b.w.value(mix), static_cast<float>(r->mixValue));
        EXPECT_EQ(b.w.barName, r->name);
        EXPECT_EQ(b.s.store().getLastPresetRecordedName(), r->name);
        EXPECT_FALSE(b.s.store().modified);
        EXPECT_EQ(b.w.menuOf(b.w.row(*r)), expectedMenu(*r));

        // Reopening the browser reads the files again: the same preset is named, unchanged.
        b.w.view->setVisible(true);
        EXPECT_EQ(b.w.barName, r->name);
        EXPECT_EQ(b.s.store().getLastPresetRecordedName(), r->name);
        EXPECT_FALSE(b.s.store().modified);
        ASSERT_TRUE(b.s.store().current().isValid());
        EXPECT_EQ(b.s.store().presets[b.s.store().current().value].name, r->name);
    }
}

// Every preset element of the user file, in order.
std::vector<json> userElements(const Store& s)
{
    std::vector<json> all;
    const auto document = readJson(s.locations.userFile());
    for (const auto& section : document["OV3X"]["sections"])
        for (const auto& p : section["presets"])
            all.push_back(p);
    return all;
}

TEST(PresetRowIdentity, EachRowsUpdateEditDeleteAndReplaceChangeItsPresetAlone)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    enum Action
    {
        update,
        edit,
        remove,
        saveUnderItsName
    };
    const auto moment = momentValues();
    for (const auto& r : rows)
    {
        for (const auto action : {update, edit, remove, saveUnderItsName})
        {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(action));
            Browser b;
            // Another preset of its uuid is current: the row's forms must not take it for that one.
            b.w.click(b.w.row(rows[r.position == 0 ? 1 : 0]));
            const auto before = userElements(b.s);
            const auto fileBefore = b.s.userText();

            std::shared_ptr<KDJPresetModal> form;
            if (action == saveUnderItsName)
            {
                auto save = b.s.form(request(0), moment);
                type(*field(*save, "Preset Name"), r.name);
                submit(*save);
                if (r.section == 1)
                {
                    // A factory name is free for a user preset of its own: nothing is asked, nothing replaced.
                    EXPECT_TRUE(b.s.opener.opened.empty());
                    const auto after = userElements(b.s);
                    ASSERT_EQ(after.size(), before.size() + 1);
                    EXPECT_EQ(std::vector<json>(after.begin(), after.end() - 1), before);
                    continue;
                }
                ASSERT_EQ(b.s.opener.opened.size(), 1u);
                form = b.s.form(b.s.opener.opened.back(), moment);
                ASSERT_NE(form, nullptr);
                EXPECT_EQ(headingOf(*form), std::string("Replace \xE2\x80\x9C") + r.name + "\xE2\x80\x9D?");
            }
            else
            {
                const int item = action == update ? KDJPresetView::updateItem
                               : action == edit   ? KDJPresetView::editItem
                                                  : KDJPresetView::deleteItem;
                form = b.w.formFromMenu(b.w.row(r), item);
                if (r.section == 1)
                {
                    // The menu of a factory row offers none of these; asked all the same, nothing is written.
                    if (form != nullptr)
                        submit(*form);
                    EXPECT_EQ(b.s.userText(), fileBefore);
                    continue;
                }
                ASSERT_NE(form, nullptr);
                if (action == edit)
                {
                    EXPECT_EQ(field(*form, "Preset Name")->getText(), r.name);
                    type(*field(*form, "Preset Name"), std::string(r.name) + " 2");
                }
            }
            submit(*form);
            EXPECT_EQ(errorOf(*form), "");

            auto expected = before;
            auto& element = expected.at(r.position);
            switch (action)
            {
            case update:
            case saveUnderItsName:
                for (int i = 0; i < 34; ++i)
                    element["values"][std::to_string(i)] = static_cast<double>(moment[static_cast<std::size_t>(i)]);
                element["url"] = testURL;
                element["note"] = "";
                break;
            case edit: element["name"] = std::string(r.name) + " 2"; break;
            case remove: expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(r.position)); break;
            }
            EXPECT_EQ(userElements(b.s), expected);
            if (action == update || action == saveUnderItsName)
            {
                // What was written is what now plays, under the row's own name.
                EXPECT_EQ(b.w.barName, r.name);
                EXPECT_FLOAT_EQ(b.w.value(decay), moment[decay]);
            }
        }
    }
}

TEST(PresetRowIdentity, AfterOneOfTwoPresetsOfAUuidIsDeletedTheBarSaysWhatPlays)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    Browser b;
    b.w.click(b.w.row(rows[0]));
    const auto form = b.w.formFromMenu(b.w.row(rows[0]), KDJPresetView::deleteItem);
    ASSERT_NE(form, nullptr);
    submit(*form);
    // Beta holds the uuid now; what plays is still Alpha's sound, so Beta shows changed.
    EXPECT_EQ(b.w.barName, "Beta");
    EXPECT_TRUE(b.s.store().modified);
    EXPECT_FLOAT_EQ(b.w.value(decay), 2.0f);
    // The reset loads Beta's values.
    EXPECT_TRUE(b.s.store().applyRecordedPreset());
    EXPECT_FLOAT_EQ(b.w.value(decay), 3.0f);
    EXPECT_FALSE(b.s.store().modified);
}

// What is written down names presets by uuid, as it always did: a session saved while Beta played reopens on
// Alpha, the first preset of that uuid, and no file is rewritten to tell the two apart.
TEST(PresetRowIdentity, WhatIsWrittenDownKeepsNamingByUuid)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    Browser b;
    const auto file = b.s.userText();
    b.w.click(b.w.row(rows[1]));
    const auto recorded = b.s.t->state.getStateElement().getStringAttribute(KDJPluginState::lastPresetRecordedAttribute);
    EXPECT_EQ(recorded, "dup-1");

    StoreUnderTest reopened;
    reopened.state.setLastPresetRecorded(recorded);
    reopened.store->init();
    ASSERT_TRUE(reopened.store->current().isValid());
    EXPECT_EQ(reopened.store->presets[reopened.store->current().value].name, "Alpha");
    EXPECT_EQ(b.s.userText(), file);
}

// A second plug-in window over the same files: its own processor and store, loaded once.
struct OtherWindow
{
    OtherWindow() { t.store->init(); }

    StoreUnderTest t;
    Window w {t.store, t.processor};
};

json threePresets()
{
    auto pee = stored("Pee", "p", 3, 22);
    pee["note"] = "old note";
    return entryJson({{"User", {stored("Alpha", "a", 2, 11), pee, stored("Gamma", "g", 4, 33)}}}, "g");
}

TEST(PresetTwoWindows, AnEditFromAnOldListWritesNothingAndShowsTheListAsItIs)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    Browser a(threePresets());
    OtherWindow b;

    const auto editA = a.w.formFromMenu(a.w.row("Pee"), KDJPresetView::editItem);
    ASSERT_NE(editA, nullptr);
    type(*field(*editA, "Preset Name"), "Queue");
    type(*field(*editA, "Notes"), "A wrote this note");
    submit(*editA);
    ASSERT_EQ(a.w.opener.closes, std::vector<unsigned int> {1u});
    const auto afterA = a.s.userText();

    // The other window was not reopened: its form shows the preset as it listed it.
    const auto editB = b.w.formFromMenu(b.w.row("Pee"), KDJPresetView::editItem);
    ASSERT_NE(editB, nullptr);
    EXPECT_EQ(field(*editB, "Preset Name")->getText(), "Pee");
    EXPECT_EQ(field(*editB, "Notes")->getText(), "old note");
    type(*field(*editB, "Preset Name"), "Arr");
    submit(*editB);
    EXPECT_EQ(errorOf(*editB), PresetFiles::errorPresetChanged);
    EXPECT_TRUE(b.w.opener.closes.empty());
    EXPECT_EQ(a.s.userText(), afterA);
    // Its list is the file's now.
    EXPECT_NO_THROW(b.w.row("Queue"));
    EXPECT_EQ(b.t.store->presets[1].note, "A wrote this note");
}

TEST(PresetTwoWindows, ACurrentPresetReplacedElsewhereShowsChangedAndLoadsTheFilesValues)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    const auto oldSound = momentValues(0.0f);
    const auto newSound = momentValues(2.0f);
    for (const bool staleUpdate : {false, true})
    {
        SCOPED_TRACE(staleUpdate ? "an update from the old list" : "the browser reopened");
        Browser a(threePresets());
        OtherWindow b;

        // B saves "Twin", which then plays there.
        auto save = b.w.form(request(0), oldSound);
        type(*field(*save, "Preset Name"), "Twin");
        submit(*save);
        ASSERT_EQ(b.w.barName, "Twin");
        ASSERT_FLOAT_EQ(b.w.value(decay), oldSound[decay]);

        // A lists it, saves "Twin" with other values and answers Replace: same uuid, new values.
        a.w.view->setVisible(true);
        auto saveA = a.w.form(request(0), newSound);
        type(*field(*saveA, "Preset Name"), "Twin");
        submit(*saveA);
        ASSERT_EQ(a.w.opener.opened.size(), 1u);
        submit(*a.w.form(a.w.opener.opened.back(), newSound));
        const auto afterA = a.s.userText();
        ASSERT_EQ(a.s.userPreset("Twin")["values"]["1"], static_cast<double>(newSound[decay]));
        EXPECT_FALSE(b.t.store->modified);

        if (staleUpdate)
        {
            // Without the question the old sound is never written over the new: refused, and B's list is the
            // file's now.
            const auto update = b.w.formFromMenu(b.w.row("Twin"), KDJPresetView::updateItem, oldSound);
            ASSERT_NE(update, nullptr);
            submit(*update);
            EXPECT_EQ(errorOf(*update), PresetFiles::errorPresetChanged);
            EXPECT_EQ(a.s.userText(), afterA);
        }
        else
        {
            b.w.view->setVisible(true);
        }
        // What plays is the old sound, which the preset no longer holds: shown changed, so Reset and Update act.
        EXPECT_EQ(b.w.barName, "Twin");
        EXPECT_TRUE(b.t.store->modified);
        EXPECT_FLOAT_EQ(b.w.value(decay), oldSound[decay]);

        // A click on its row loads the file's values.
        b.w.click(b.w.row("Twin"));
        EXPECT_FLOAT_EQ(b.w.value(decay), newSound[decay]);
        EXPECT_FALSE(b.t.store->modified);
        EXPECT_EQ(a.s.userText(), afterA);
    }
}
} // namespace row_identity_test
} // namespace
