// Two windows on one user presets file: this one shows its list or a form, the other changes the file, and
// then this one acts from what it shows. It acts only on what it showed: refused, or written with nothing the
// other window did undone, and nothing written for nothing.
#include "FormTestSupport.h"
#include "KDJPresetView.h"
#include "PresetsUiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace two_windows_test
{
using namespace juce;
using namespace formtest;
using ListedPreset = KDJPresetController::ListedPreset;

// Alpha, a preset for a mono bus that a stereo list does not show, Pee, Gamma (the default) and Zed.
json userEntry()
{
    auto mono = presetJson("Mono", "m");
    mono["channels"] = json::array({json::array({1, 1})});
    return entryJson({{"User", {presetJson("Alpha", "a", {{1, 2.0}}), mono, presetJson("Pee", "p", {{1, 3.0}}),
                                presetJson("Gamma", "g", {{1, 4.0}}), presetJson("Zed", "z", {{1, 5.0}})}}},
                     "g");
}

ListedPreset listedNamed(const KDJPresetController& store, const std::string& name)
{
    for (unsigned int i = 0; i < store.presets.size(); ++i)
        if (store.presets[i].name == String(name))
            return store.listedAt(i).get();
    throw std::runtime_error("no preset " + name);
}

// This window: its browser panel, shown and built before the other window changes anything, and the forms
// it asks for.
struct Window : KDJSignals::Trackable
{
    explicit Window(Store& s) : store(s), view(s.t->store)
    {
        view.presetFormRequested.connect(&Window::formRequested, this);
        view.setBounds(0, 0, 450, 600);
        view.setVisible(true);
        MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    void formRequested(KDJModalViewer::ModalSettings settings) { requested.push_back(settings); }

    // The form the key asks for.
    std::shared_ptr<KDJPresetModal> formByKey(char key)
    {
        view.keyPressed(KeyPress(key, 0, static_cast<juce_wchar>(key)));
        return requested.empty() ? nullptr : store.form(requested.back());
    }
    // Drags the row of that name by a number of rows (down when positive) and lets go.
    void drag(const std::string& name, float rows)
    {
        for (const auto& row : view.getList()->headers.at(0)->getRows())
        {
            if (row->getPreset().name != String(name))
                continue;
            const Point<float> down(50.0f, 5.0f);
            const Point<float> to = down + Point<float>(0.0f, rows * static_cast<float>(row->getHeight()));
            const auto left = ModifierKeys(ModifierKeys::leftButtonModifier);
            row->mouseDown(presetsuitest::mouseAt(*row, down));
            row->mouseDrag(presetsuitest::mouseAt(*row, to, left, down, true));
            row->mouseUp(presetsuitest::mouseAt(*row, to, left, down, true));
            return;
        }
        FAIL() << "no row " << name;
    }

    Store& store;
    KDJPresetView view;
    std::vector<KDJModalViewer::ModalSettings> requested;
};

bool submit(KDJPresetModal& form)
{
    return form.keyPressed(KeyPress(KeyPress::returnKey, 0, '\r'));
}

void toggleMakeDefault(KDJPresetModal& form)
{
    makeDefaultBox(form)->keyPressed(KeyPress(KeyPress::returnKey));
}

std::vector<std::string> fileOrder(const Store& s)
{
    std::vector<std::string> order;
    for (const auto& p : s.userPresets())
        order.push_back(p["uuid"]);
    return order;
}

// The Replace question the Save form asks for a name already listed.
std::shared_ptr<KDJPresetModal> replaceQuestion(Window& w, const std::string& name)
{
    const auto save = w.store.form(request(0));
    type(*field(*save, "Preset Name"), name);
    submit(*save);
    return w.store.opener.opened.empty() ? nullptr : w.store.form(w.store.opener.opened.back());
}

TEST(PresetTwoWindows, AWindowWritesOnlyWhatItShowedAndNeverUndoesTheOthers)
{
    struct Case
    {
        std::string name;
        // What this window shows before the other acts: a form, or (null) only its list.
        std::function<std::shared_ptr<KDJPresetModal>(Window&)> show;
        // What the other window does meanwhile; null for nothing.
        std::function<void(KDJPresetController&)> change;
        // What this window then does from what it shows.
        std::function<void(Window&, KDJPresetModal*)> act;
        // The file afterwards: its favourite and its order, and whether this window left it as the other did.
        std::string favourite;
        std::vector<std::string> order;
        bool untouched;
        // What this window's store said last; empty when it refused nothing.
        std::string error;
        std::function<void(Window&, KDJPresetModal*)> also;
    };
    const std::vector<std::string> asWritten {"a", "m", "p", "g", "z"};
    const auto editByKey = [](Window& w) { return w.formByKey('e'); };
    const auto editOf = [](const std::string& name) {
        return [name](Window& w) {
            return w.store.form(makePresetModalSettings(2, listedNamed(w.store.store(), name)));
        };
    };
    const auto favour = [](const std::string& name) {
        return [name](KDJPresetController& other) { ASSERT_TRUE(other.setFavorite(listedNamed(other, name))); };
    };
    const auto turnAndSave = [](Window&, KDJPresetModal* f) {
        toggleMakeDefault(*f);
        submit(*f);
    };
    const auto renameTo = [](const std::string& name) {
        return [name](Window&, KDJPresetModal* f) {
            type(*field(*f, "Preset Name"), name);
            submit(*f);
        };
    };
    const auto dragAlphaBelowPee = [](Window& w, KDJPresetModal*) { w.drag("Alpha", 1.0f); };
    const auto closed = [](Window& w, KDJPresetModal*) { EXPECT_EQ(w.store.opener.closes, std::vector<unsigned int> {1}); };

    const std::vector<Case> cases {
        {"key e's Edit of the default, Make Default turned off, after the other made Alpha the default", editByKey,
         favour("Alpha"), turnAndSave, "a", asWritten, true, "", closed},
        {"Edit of the default renamed, Make Default left on, after the other made Alpha the default", editByKey,
         favour("Alpha"), renameTo("Gamma 2"), "a", asWritten, false, "",
         [](Window& w, KDJPresetModal*) { EXPECT_EQ(w.store.userPreset("Gamma 2")["uuid"], "g"); }},
        {"Edit of the default, Make Default turned off, nobody choosing since: the first factory preset", editByKey,
         nullptr, turnAndSave, "f-hall", asWritten, false, "", closed},
        {"Edit of Alpha renamed, Make Default left off, after the other made Alpha the default", editOf("Alpha"),
         favour("Alpha"), renameTo("Alpha 2"), "a", asWritten, false, "", closed},
        {"Edit of Alpha, Make Default turned on, after the other made Pee the default", editOf("Alpha"), favour("Pee"),
         turnAndSave, "a", asWritten, false, "", closed},
        {"Edit of the default, Make Default turned off, after the other renamed it", editByKey,
         [](KDJPresetController& other) { ASSERT_TRUE(other.editUserPreset(listedNamed(other, "Gamma"), "Gee", "")); },
         turnAndSave, "g", asWritten, true, PresetFiles::errorPresetChanged,
         [](Window& w, KDJPresetModal* f) {
             EXPECT_EQ(errorOf(*f), PresetFiles::errorPresetChanged);
             EXPECT_TRUE(w.store.opener.closes.empty());
         }},
        {"Replace of the default from a Save form whose Make Default was left off",
         [](Window& w) { return replaceQuestion(w, "Gamma"); }, nullptr,
         [](Window&, KDJPresetModal* f) { submit(*f); }, "g", asWritten, false, "",
         [](Window& w, KDJPresetModal*) { EXPECT_EQ(w.store.userPreset("Gamma")["url"], testURL); }},
        {"Replace of Pee pressed twice after the other updated Pee", [](Window& w) { return replaceQuestion(w, "Pee"); },
         [](KDJPresetController& other) { ASSERT_TRUE(other.updateUserPreset(listedNamed(other, "Pee"), "theirs", defaultValues())); },
         [](Window&, KDJPresetModal* f) {
             submit(*f);
             submit(*f);
         },
         "g", asWritten, true, PresetFiles::errorPresetChanged,
         [](Window& w, KDJPresetModal*) {
             // Each press brought the Save form back in place of both, as typed, saying why.
             auto& opener = w.store.opener;
             EXPECT_EQ(opener.closes, std::vector<unsigned int>({2, 2}));
             ASSERT_EQ(opener.opened.size(), 3u);
             const auto save = w.store.form(opener.opened.back());
             ASSERT_NE(save, nullptr);
             EXPECT_EQ(headingOf(*save), "Create New Preset");
             EXPECT_EQ(field(*save, "Preset Name")->getText(), "Pee");
             EXPECT_EQ(errorOf(*save), PresetFiles::errorPresetChanged);
             // Saving again asks about Pee as it now is, and that answer replaces it.
             submit(*save);
             ASSERT_EQ(opener.opened.size(), 4u);
             EXPECT_EQ(opener.opened.back().values.count(KDJPresetModal::messageKey), 0u);
             const auto again = w.store.form(opener.opened.back());
             ASSERT_NE(again, nullptr);
             EXPECT_EQ(errorOf(*again), "");
             submit(*again);
             EXPECT_EQ(opener.closes.back(), 2u);
             EXPECT_EQ(w.store.userPreset("Pee")["url"], testURL);
             EXPECT_EQ(w.store.userPreset("Pee")["values"]["1"], 3.5);
         }},
        {"a drag past a preset the list does not show", nullptr, nullptr, dragAlphaBelowPee, "g",
         {"m", "p", "a", "g", "z"}, false, ""},
        {"a drag to the top", nullptr, nullptr, [](Window& w, KDJPresetModal*) { w.drag("Zed", -3.0f); }, "g",
         {"z", "a", "m", "p", "g"}, false, ""},
        {"a drag from a list the other reordered", nullptr,
         [](KDJPresetController& other) { ASSERT_TRUE(other.moveUserPreset(listedNamed(other, "Gamma"), 0)); },
         dragAlphaBelowPee, "g", {"g", "a", "m", "p", "z"}, true, PresetFiles::errorListChanged,
         [](Window& w, KDJPresetModal*) {
             // Said at the panel's bottom, over the list as the file holds it now.
             EXPECT_EQ(w.view.getMessage(), PresetFiles::errorListChanged);
             EXPECT_EQ(w.store.store().presets.front().uuid, "g");
         }},
        {"a drag away from a preset the other renamed", nullptr,
         [](KDJPresetController& other) { ASSERT_TRUE(other.editUserPreset(listedNamed(other, "Zed"), "Zed 2", "")); },
         dragAlphaBelowPee, "g", {"m", "p", "a", "g", "z"}, false, "",
         [](Window& w, KDJPresetModal*) { EXPECT_EQ(w.store.userPreset("Zed 2")["uuid"], "z"); }},
        {"a drag the other made already", nullptr,
         [](KDJPresetController& other) { ASSERT_TRUE(other.moveUserPreset(listedNamed(other, "Alpha"), 1)); },
         dragAlphaBelowPee, "g", {"m", "p", "a", "g", "z"}, true, ""},
    };

    const auto lookAndFeel = presetsuitest::installTheme(0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Store s(userEntry());
        Window w(s);
        const auto form = c.show ? c.show(w) : nullptr;
        if (c.show)
        {
            ASSERT_NE(form, nullptr);
        }
        StoreUnderTest other;
        other.store->init();
        if (c.change)
            c.change(*other.store);
        const auto before = s.userText();

        c.act(w, form.get());
        const auto document = readJson(s.locations.userFile());
        EXPECT_EQ(document["OV3X"].value("favorite", ""), c.favourite);
        EXPECT_EQ(fileOrder(s), c.order);
        if (c.untouched)
        {
            EXPECT_EQ(s.userText(), before);
        }
        EXPECT_EQ(s.store().getLastError(), String(c.error));
        if (c.also)
            c.also(w, form.get());
    }
}
} // namespace two_windows_test
} // namespace
