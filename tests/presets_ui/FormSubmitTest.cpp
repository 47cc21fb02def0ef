// What the preset forms' submits do with the store, and what they do when the store cannot write.
#include "FormTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace form_submit_test
{
using namespace juce;
using namespace formtest;

// Submits by the Return key given to the form itself. The result says whether the form took the
// key, not whether anything was stored: a refused submit returns true as well.
bool submit(KDJPresetModal& form)
{
    return form.keyPressed(KeyPress(KeyPress::returnKey, 0, '\r'));
}

// The drawn width of each line of the shown error, top to bottom, from the boxes of its words.
std::vector<float> lineWidths(const KDJPresetModal& form)
{
    const auto text = errorOf(form);
    const auto paragraph = form.errorBlock->getPainter()->getParagraph();
    std::map<float, std::pair<float, float>> lines;
    for (std::size_t i = 0; paragraph != nullptr && i < text.size(); ++i)
    {
        // Goes on only at the first letter of a word: a character that is no blank and has a
        // blank, or nothing, before it.
        if (text[i] == ' ' || (i > 0 && text[i - 1] != ' '))
            continue;
        // The last word has no blank after it; find then gives npos, which is cut to the length of
        // the text.
        const auto end = std::min(text.find(' ', i), text.size());
        for (const auto& r : paragraph->getRectsForRange(i, end))
        {
            // A new line starts with this box as its extent, and a known one keeps the extent it
            // has. The next statement then widens either of them.
            auto [it, isNew] = lines.try_emplace(r.top, r.left, r.right);
            it->second = {std::min(it->second.first, r.left), std::max(it->second.second, r.right)};
        }
    }
    std::vector<float> widths;
    for (const auto& [top, extent] : lines)
        widths.push_back(extent.second - extent.first);
    return widths;
}

// The request for a Replace form (kind 4), filled in as if a Save form had asked the question. It
// lets a test open that form without going through Save first.
KDJModalViewer::ModalSettings replaceRequest(const std::string& uuid, const std::string& name, const std::string& note,
                                             bool makeDefault)
{
    auto settings = request(4, uuid);
    settings.values[1] = String(name);
    settings.values[2] = String(note);
    settings.values[4] = makeDefault;
    return settings;
}

// The favourite is the second preset, so a favourite that moves to the first one can be told from
// one that stayed.
json userOnly()
{
    return entryJson({{"User", {presetJson("A", "u-a"), presetJson("B", "u-b")}}}, "u-b");
}

json noFactoryPresets()
{
    return json::object();
}

// The 34 values a preset of the user file holds, by index.
std::vector<double> storedValues(const json& preset)
{
    // Values are stored under their index as text, "0" to "33". A missing one reads as -1, so that
    // it shows up in the comparison instead of throwing.
    std::vector<double> values;
    for (int i = 0; i < 34; ++i)
        values.push_back(preset["values"].value(std::to_string(i), -1.0));
    return values;
}

std::vector<double> asDoubles(const KDJPresetController::Values& values)
{
    return {values.begin(), values.end()};
}

// For presets that are known to be listed. Where a preset may be gone, ask indexOfUuid for
// isValid() instead.
unsigned int indexOf(KDJPresetController& store, const std::string& uuid)
{
    return store.indexOfUuid(String(uuid)).get();
}

// The bytes as they are, malformed UTF-8 included, as a pasted text can bring them.
String raw(const std::string& bytes)
{
    // The length is passed along, so the text is taken by its size and not up to a terminating
    // zero.
    return String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

// One row of the table below: a store, a form opened over it, what is typed, how often it is
// submitted, and what must come of it. Empty functions are skipped.
struct SubmitCase
{
    std::string name;
    std::function<std::unique_ptr<Store>()> makeStore;
    KDJModalViewer::ModalSettings settings;
    // Types into the form; the store is there for what happens meanwhile.
    std::function<void(KDJPresetModal&, Store&)> fill;
    int submits = 1;
    // What the form asked its opener to close, one number per request. 1 closes the form alone; 2,
    // which a Replace form asks for, closes the Save form beneath it too. Empty means that the
    // form stays open.
    std::vector<unsigned int> closes;
    // Another form asked for: its request's entries, as texts; empty when none.
    std::map<int, std::string> opens;
    // fileBefore is the user file as it was after fill and before the first submit, so changes
    // fill makes to it do not count.
    std::function<void(Store&, KDJPresetModal&, const std::string& fileBefore)> check;
};

std::unique_ptr<Store> standard()
{
    return std::make_unique<Store>();
}

void setName(KDJPresetModal& form, const std::string& name)
{
    type(*field(form, "Preset Name"), name);
}

void setNote(KDJPresetModal& form, const std::string& note)
{
    type(*field(form, "Notes"), note);
}

// Flips the box through the keyboard, so the outcome depends on how the form opened: editing
// "u-b", the favourite, it goes off; editing "u-a" it goes on.
void toggleMakeDefault(KDJPresetModal& form)
{
    makeDefaultBox(form)->keyPressed(KeyPress(KeyPress::returnKey));
}

TEST(PresetFormSubmits, DoWhatEachFormIsFor)
{
    const std::vector<SubmitCase> cases {
        {"Save writes the name, note, URL and values of the moment and applies the preset", standard, request(0),
         [](KDJPresetModal& f, Store& s) {
             setName(f, "Wide");
             setNote(f, "a note");
             // Automation after the form opened is not what the form stores.
             s.t->processor.parameter(1).setReal(9.0f);
         },
         1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string&) {
             const auto p = s.userPreset("Wide");
             ASSERT_FALSE(p.is_null());
             EXPECT_EQ(p["note"], "a note");
             EXPECT_EQ(p["url"], testURL);
             // These are the values the request was opened with, although the parameter was moved
             // to 9 in the meantime.
             EXPECT_EQ(storedValues(p), asDoubles(momentValues()));
             EXPECT_EQ(s.store().current().get(), indexOf(s.store(), p["uuid"]));
             // The saved preset was also applied: parameter 1 went from the 9 set above back to
             // the 3.5 of the moment.
             EXPECT_EQ(s.t->processor.parameter(1).real(), 3.5f);
         }},
        {"Save without a name says so, once however often", standard, request(0), nullptr, 2, {}, {},
         [](Store& s, KDJPresetModal& f, const std::string& before) {
             // The second submit leaves the same single message, and neither of the two closes the
             // form or touches the file.
             EXPECT_EQ(errorOf(f), KDJPresetModal::nameRequired);
             EXPECT_EQ(s.userText(), before);
         }},
        {"Edit without a name says so, once however often", standard, request(2, "u-a"),
         [](KDJPresetModal& f, Store&) { setName(f, ""); }, 2, {}, {},
         [](Store& s, KDJPresetModal& f, const std::string& before) {
             EXPECT_EQ(errorOf(f), KDJPresetModal::nameRequired);
             EXPECT_EQ(s.userText(), before);
         }},
        {"a name of blanks only is refused as an empty one is", standard, request(0),
         [](KDJPresetModal& f, Store&) {
             setName(f, "  ");
             setNote(f, " x ");
         },
         1, {}, {},
         [](Store& s, KDJPresetModal& f, const std::string& before) {
             // The note does not help: the name is what counts, and blanks are no name.
             EXPECT_EQ(errorOf(f), KDJPresetModal::nameRequired);
             EXPECT_EQ(s.userText(), before);
         }},
        {"Edit to blanks only says so", standard, request(2, "u-a"), [](KDJPresetModal& f, Store&) { setName(f, " \t "); },
         1, {}, {},
         [](Store& s, KDJPresetModal& f, const std::string& before) {
             EXPECT_EQ(errorOf(f), KDJPresetModal::nameRequired);
             EXPECT_EQ(s.userText(), before);
         }},
        {"Edit to another user preset's name says so", standard, request(2, "u-a"),
         [](KDJPresetModal& f, Store&) { setName(f, "B"); }, 1, {}, {},
         [](Store& s, KDJPresetModal& f, const std::string& before) {
             // Edit refuses a name in use outright, where Save would ask whether to replace the
             // preset.
             EXPECT_EQ(errorOf(f), KDJPresetModal::nameInUse);
             EXPECT_EQ(s.userText(), before);
         }},
        {"a name differing only in letter case is a new preset", standard, request(0),
         [](KDJPresetModal& f, Store&) { setName(f, "a"); }, 1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string&) {
             // Names are compared with their case, so "a" raises no question and "A" keeps its
             // identity.
             EXPECT_FALSE(s.userPreset("a").is_null());
             EXPECT_EQ(s.userPreset("A")["uuid"], "u-a");
         }},
        {"a factory preset's name saves a user preset beside it", standard, request(0),
         [](KDJPresetModal& f, Store&) {
             setName(f, "Hall");
             setNote(f, "mine");
             toggleMakeDefault(f);
         },
         1, {1}, {},
         [](Store& s, KDJPresetModal& f, const std::string&) {
             EXPECT_EQ(errorOf(f), "");
             const auto mine = s.userPreset("Hall");
             EXPECT_EQ(mine["note"], "mine");
             // The new preset has a uuid of its own. Sharing the factory preset's would leave the
             // favourite and the list unable to tell the two apart.
             EXPECT_NE(mine["uuid"], "f-hall");
             auto& store = s.store();
             EXPECT_EQ(store.presets[indexOf(store, "f-hall")].isUser, 0);
             EXPECT_EQ(store.favoriteIndex, indexOf(store, mine["uuid"]));
         }},
        {"a name a user and a factory preset share concerns the user preset",
         [] { return std::make_unique<Store>(entryJson({{"User", {presetJson("Hall", "u-hall")}}}), Store::factoryEntry()); },
         request(0), [](KDJPresetModal& f, Store&) { setName(f, "Hall"); }, 1, {},
         {{0, "4"}, {1, "Hall"}, {2, ""}, {3, "u-hall"}, {4, "0"}}, nullptr},
        {"a Replace request for a factory preset replaces nothing", standard, replaceRequest("f-hall", "Hall", "mine", false),
         nullptr, 1, {}, {},
         [](Store& s, KDJPresetModal& f, const std::string& before) {
             // The request names a factory preset by its uuid, which Save never asks for. The form
             // opens all the same, and the submit is what turns it down, leaving the form open.
             EXPECT_EQ(errorOf(f), PresetFiles::errorFactoryPreset);
             EXPECT_EQ(s.userText(), before);
             EXPECT_EQ(s.store().presets[indexOf(s.store(), "f-hall")].isUser, 0);
         }},
        {"Make Default off on the favourite gives it to the first factory preset", standard, request(2, "u-b"),
         [](KDJPresetModal& f, Store&) { toggleMakeDefault(f); }, 1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string&) {
             // Some preset has to be the favourite: with the box off it goes to the first factory
             // preset, not to the other user preset.
             EXPECT_EQ(s.store().favoriteIndex, indexOf(s.store(), "f-hall"));
         }},
        {"with only user presets it goes to the first", [] { return std::make_unique<Store>(userOnly(), noFactoryPresets()); },
         request(2, "u-b"), [](KDJPresetModal& f, Store&) { toggleMakeDefault(f); }, 1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string&) { EXPECT_EQ(s.store().favoriteIndex, 0u); }},
        {"Make Default on makes the edited preset the favourite", standard, request(2, "u-a"),
         [](KDJPresetModal& f, Store&) { toggleMakeDefault(f); }, 1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string&) {
             EXPECT_EQ(s.store().favoriteIndex, indexOf(s.store(), "u-a"));
             // Changing the favourite leaves the note that was already there.
             EXPECT_EQ(s.userPreset("A")["note"], "first");
         }},
        {"Edit renames and changes the note", standard, request(2, "u-a"),
         [](KDJPresetModal& f, Store&) {
             setName(f, "A2");
             setNote(f, "second");
         },
         1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string&) {
             // A rename keeps the uuid, so whatever refers to the preset by it, such as the
             // favourite, still finds it.
             EXPECT_EQ(s.userPreset("A2")["uuid"], "u-a");
             EXPECT_EQ(s.userPreset("A2")["note"], "second");
         }},
        {"an unchanged Edit of a nameless preset writes nothing",
         [] { return std::make_unique<Store>(entryJson({{"User", {presetJson("", "u-empty")}}}), Store::factoryEntry()); },
         request(2, "u-empty"), nullptr, 1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string& before) { EXPECT_EQ(s.userText(), before); }},
        {"Delete removes the preset", standard, request(3, "u-a"), nullptr, 1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string&) {
             // The preset is gone from the file and from the list in memory; a delete that did one
             // without the other would fail here.
             EXPECT_TRUE(s.userPreset("A").is_null());
             EXPECT_FALSE(s.store().indexOfUuid("u-a").isValid());
         }},
        {"Delete of a preset gone meanwhile closes", standard, request(3, "gone"), nullptr, 1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string& before) { EXPECT_EQ(s.userText(), before); }},
        {"Update writes the values and URL of the moment under the same name and note", standard, request(1, "u-a"),
         nullptr, 1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string&) {
             // Found under its old name, with uuid and note untouched: only the URL and the values
             // are new.
             const auto p = s.userPreset("A");
             EXPECT_EQ(p["uuid"], "u-a");
             EXPECT_EQ(p["note"], "first");
             EXPECT_EQ(p["url"], testURL);
             EXPECT_EQ(storedValues(p), asDoubles(momentValues()));
         }},
        {"Update of a factory preset writes nothing and closes", standard, request(1, "f-hall"), nullptr, 1, {1}, {},
         [](Store& s, KDJPresetModal&, const std::string& before) { EXPECT_EQ(s.userText(), before); }},
        {"Save refuses a name a preset file cannot hold, saying why", standard, request(0),
         [](KDJPresetModal& f, Store&) { field(f, "Preset Name")->setText(raw("Pad \xED\xA0\xBD\xED\xB8\x80")); }, 1, {},
         {}, [](Store& s, KDJPresetModal& f, const std::string& before) {
             EXPECT_EQ(errorOf(f), KDJPresetModal::nameUnstorable);
             EXPECT_EQ(s.userText(), before);
         }},
        {"Save refuses notes a preset file cannot hold", standard, request(0),
         [](KDJPresetModal& f, Store&) {
             // The name is a good one, so the refusal can only come from the notes.
             setName(f, "Pad");
             field(f, "Notes")->setText(raw("\xF4\x90\x80\x80"));
         },
         1, {}, {}, [](Store& s, KDJPresetModal& f, const std::string& before) {
             EXPECT_EQ(errorOf(f), KDJPresetModal::notesUnstorable);
             EXPECT_EQ(s.userText(), before);
         }},
        {"Edit refuses a name a preset file cannot hold", standard, request(2, "u-a"),
         [](KDJPresetModal& f, Store&) { field(f, "Preset Name")->setText(raw("A \xC0\xAF")); }, 1, {}, {},
         [](Store& s, KDJPresetModal& f, const std::string& before) {
             // The preset had a good name before; the refused one does not take its place in the
             // file.
             EXPECT_EQ(errorOf(f), KDJPresetModal::nameUnstorable);
             EXPECT_EQ(s.userText(), before);
         }},
        {"Edit refuses notes a preset file cannot hold", standard, request(2, "u-a"),
         [](KDJPresetModal& f, Store&) { field(f, "Notes")->setText(raw("first \x80")); }, 1, {}, {},
         [](Store& s, KDJPresetModal& f, const std::string& before) {
             EXPECT_EQ(errorOf(f), KDJPresetModal::notesUnstorable);
             EXPECT_EQ(s.userText(), before);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row gets a store of its own, so no case sees what another one wrote.
        auto store = c.makeStore();
        const auto form = store->form(c.settings);
        ASSERT_NE(form, nullptr);
        if (c.fill)
            c.fill(*form, *store);
        // Read after fill and before the first submit: a refused submit must leave exactly this
        // text.
        const auto before = store->userText();
        for (int i = 0; i < c.submits; ++i)
            EXPECT_TRUE(submit(*form));
        // The whole list is compared, so one close too many fails as well as one too few.
        EXPECT_EQ(store->opener.closes, c.closes);
        if (c.opens.empty())
        {
            EXPECT_TRUE(store->opener.opened.empty());
        }
        else
        {
            // One question even if several were possible: a form that asks twice would put two on
            // top of each other.
            ASSERT_EQ(store->opener.opened.size(), 1u);
            const auto& opened = store->opener.opened.front();
            EXPECT_TRUE(opened.dismissable);
            std::map<int, std::string> entries;
            // Values of different types become texts, so that the whole request can be compared as
            // one map. A Make Default that is off reads as "0".
            for (const auto& [key, value] : opened.values)
                entries[key] = value.isBool() ? (static_cast<bool>(value) ? "1" : "0") : value.toString().toStdString();
            // The question names the preset itself too (what its uuid alone may not): the one listed with it.
            ASSERT_EQ(entries.count(5), 1u);
            const auto listed = KDJPresetController::ListedPreset::fromText(String::fromUTF8(entries[5].c_str()));
            ASSERT_TRUE(listed.isValid());
            EXPECT_EQ(listed.value.uuid().toStdString(), entries[3]);
            // The text in entry 5 must lead back to a preset this store lists now, not just be
            // readable.
            EXPECT_EQ(store->store().indexOfListed(listed.value).valid, true);
            // Entry 5 has been checked by itself. Without it the other entries must match exactly,
            // so an unexpected one fails the test.
            entries.erase(5);
            EXPECT_EQ(entries, c.opens);
        }
        // An ASSERT that fails inside check ends only that function; the loop goes on with the
        // next case.
        if (c.check)
            c.check(*store, *form, before);
    }
}

TEST(PresetFormSubmits, CancelInReplaceBringsTheSaveFormBackAsTyped)
{
    Store s;
    const auto save = s.form(request(0));
    setName(*save, "A");
    setNote(*save, "mine");
    toggleMakeDefault(*save);
    // "A" is the name of a user preset, so this submit writes nothing and asks to replace it.
    submit(*save);
    ASSERT_EQ(s.opener.opened.size(), 1u);
    // Builds the question from the request the form handed to its opener, as the editor would.
    const auto replace = s.form(s.opener.opened.front());
    ASSERT_NE(replace, nullptr);
    // The literal is split because a hex escape takes all the hex digits that follow it: written
    // in one piece, the "A" would become part of the escape.
    EXPECT_EQ(headingOf(*replace), "Replace \xE2\x80\x9C" "A\xE2\x80\x9D?");
    replace->cancelButton->keyPressed(KeyPress(KeyPress::returnKey));
    // Cancel closes the question alone and not the Save form beneath it.
    EXPECT_EQ(s.opener.closes, std::vector<unsigned int> {1});
    // The editor shows the Save form again, built anew from the request it kept.
    ASSERT_EQ(s.opener.kept.size(), 1u);
    const auto again = s.form(s.opener.kept.back());
    EXPECT_EQ(field(*again, "Preset Name")->getText(), "A");
    EXPECT_EQ(field(*again, "Notes")->getText(), "mine");
    EXPECT_EQ(makeDefaultBox(*again)->getState(), 1u);
}

// The other instance renames "A" after this one listed it; this one saves "A" from its old list.
TEST(PresetFormSubmits, APresetRenamedElsewhereIsNeverReplacedFromAStaleList)
{
    // Both answers start from the same stale list: Replace makes the store look at the file,
    // Cancel does not.
    for (const bool answerReplace : {true, false})
    {
        SCOPED_TRACE(answerReplace ? "Replace" : "Cancel");
        Store s;
        StoreUnderTest other;
        other.store->init();
        // The uuid stays "u-a", while the name becomes "KeysX" and the note empty. This store's
        // list still has "A" under that uuid.
        ASSERT_TRUE(other.store->editUserPreset("u-a", "KeysX", ""));
        const auto renamed = s.userText();

        const auto save = s.form(request(0));
        setName(*save, "A");
        setNote(*save, "mine");
        submit(*save);
        ASSERT_EQ(s.opener.opened.size(), 1u);
        // The question is about the preset the old list knows as "A"; the rename has not been
        // noticed yet.
        EXPECT_EQ(s.opener.opened.front().values.at(3).toString(), "u-a");
        const auto replace = s.form(s.opener.opened.front());
        std::shared_ptr<KDJPresetModal> again;
        if (answerReplace)
        {
            // Nothing replaced: the Save form comes back in place of both, as typed, saying why.
            submit(*replace);
            // 2 closes the question and the Save form under it. A new Save form is then opened
            // through a second request, which carries the message.
            EXPECT_EQ(s.opener.closes, std::vector<unsigned int> {2});
            ASSERT_EQ(s.opener.opened.size(), 2u);
            again = s.form(s.opener.opened.back());
            EXPECT_EQ(errorOf(*again), PresetFiles::errorPresetChanged);
        }
        else
        {
            replace->cancelButton->keyPressed(KeyPress(KeyPress::returnKey));
            again = s.form(s.opener.kept.back());
        }
        // Neither answer may change the file the other instance wrote.
        EXPECT_EQ(s.userText(), renamed);
        EXPECT_EQ(field(*again, "Preset Name")->getText(), "A");
        if (answerReplace)
        {
            // The answer showed the list as the file holds it: "A" is free now and is saved as a new preset.
            submit(*again);
            EXPECT_EQ(s.opener.closes.back(), 1u);
            // "KeysX" and "B" from before, and the new "A".
            ASSERT_EQ(s.userPresets().size(), 3u);
            EXPECT_EQ(s.userPreset("KeysX")["uuid"], "u-a");
            EXPECT_NE(s.userPreset("A")["uuid"], "u-a");
            EXPECT_EQ(s.userPreset("A")["note"], "mine");
        }
        else
        {
            // A delete from the old list is not about the preset the file holds now.
            const auto stale = s.form(request(3, "u-a"));
            // Cancel left the old list in place, so this form still means "A" when it says "u-a".
            // The uuid alone would have matched the renamed preset.
            submit(*stale);
            EXPECT_EQ(errorOf(*stale), PresetFiles::errorPresetChanged);
            EXPECT_EQ(s.userText(), renamed);
        }

        // Deleting "KeysX" deletes it alone.
        const auto remove = s.form(request(3, "u-a"));
        // Built after the list was brought up to date, by the save or by the refused delete, so
        // this form means "KeysX" and goes through.
        submit(*remove);
        EXPECT_TRUE(s.userPreset("KeysX").is_null());
        // One fewer than before: three become two after Replace, two become one after Cancel.
        EXPECT_EQ(s.userPresets().size(), answerReplace ? 2u : 1u);
        EXPECT_FALSE(s.userPreset("B").is_null());
    }
}

TEST(PresetFormSubmits, ANameAnotherInstanceSavedMeanwhileIsAskedAboutNeverReplacedUnseen)
{
    Store s;
    StoreUnderTest other;
    // Both stores have now loaded the same list, without a "Pad" in it.
    other.store->init();

    const auto save = s.form(request(0));
    setName(*save, "Pad");
    setNote(*save, "mine");
    // The other instance saves the name after this form's list was loaded.
    const String theirs = other.store->saveNewPreset("Pad", "theirs", "", defaultValues());
    ASSERT_TRUE(theirs.isNotEmpty());
    auto before = s.userText();
    // The form's own list knows no "Pad", so the file has to be looked at before writing;
    // otherwise there would be two presets of that name.
    submit(*save);
    EXPECT_EQ(s.userText(), before);
    EXPECT_TRUE(s.opener.closes.empty());
    ASSERT_EQ(s.opener.opened.size(), 1u);
    // The question carries the uuid of the other instance's preset, which this store can only have
    // learned from the submit itself.
    EXPECT_EQ(s.opener.opened.front().values.at(3).toString(), theirs);

    const auto replace = s.form(s.opener.opened.front());
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(headingOf(*replace), "Replace \xE2\x80\x9CPad\xE2\x80\x9D?");
    // While the question stands the other instance replaces its "Pad" by a new one: the answer was not about
    // that one, so nothing is replaced, however often it is given.
    ASSERT_TRUE(other.store->deleteUserPreset(other.store->indexOfUuid(theirs).get()));
    // Same name, new uuid: the name in the question still fits, the preset it was about is gone.
    const String newer = other.store->saveNewPreset("Pad", "theirs again", "", defaultValues());
    before = s.userText();
    submit(*replace);
    // The form is still there in this test and can be submitted again; the second answer must not
    // count as one about the newer preset.
    submit(*replace);
    EXPECT_EQ(s.userText(), before);
    EXPECT_EQ(s.opener.closes, std::vector<unsigned int>({2, 2}));
    // The first question, and a Save form for each of the two refused answers.
    ASSERT_EQ(s.opener.opened.size(), 3u);

    // The Save form came back saying why; saving again asks about the new one, and that answer replaces it.
    const auto back = s.form(s.opener.opened.back());
    EXPECT_EQ(errorOf(*back), PresetFiles::errorNameTaken);
    EXPECT_EQ(field(*back, "Notes")->getText(), "mine");
    // The list is fresh by now, so this asks again, this time about the newer "Pad".
    submit(*back);
    ASSERT_EQ(s.opener.opened.size(), 4u);
    EXPECT_EQ(s.opener.opened.back().values.at(3).toString(), newer);
    const auto asked = s.form(s.opener.opened.back());
    ASSERT_NE(asked, nullptr);
    submit(*asked);
    EXPECT_EQ(s.opener.closes.back(), 2u);
    const auto stored = s.userPreset("Pad");
    EXPECT_EQ(stored["note"], "mine");
    // Replacing keeps the uuid of the preset that was there and takes over the typed note. With
    // "A" and "B" that makes three presets, not four.
    EXPECT_EQ(stored["uuid"], newer.toStdString());
    EXPECT_EQ(s.userPresets().size(), 3u);
}

// Something the store must not get past, put in place and taken away again.
struct Cause
{
    std::string name;
    // The message the form must show while the cause is in place.
    const char* error;
    std::function<void(Store&)> apply;
    // Must undo apply completely, since the same form is submitted again afterwards and has to
    // succeed.
    std::function<void(Store&)> remove;
};

std::vector<Cause> causes()
{
    // The ASSERTs in these functions end only the function they stand in. The test goes on, and a
    // cause that was not put in place shows up as a missing error.
    return {
        {"the lock file is a folder", PresetFiles::errorLock,
         [](Store& s) { ASSERT_TRUE(s.lockFile().deleteFile() && s.lockFile().createDirectory()); },
         [](Store& s) { ASSERT_TRUE(s.lockFile().deleteRecursively()); }},
        // Kept byte for byte, and readable again once it is mended.
        {"the user file is damaged", PresetFiles::errorNotJson,
         [](Store& s) {
             // The good file is put aside before it is overwritten, and remove moves it back over
             // the damaged one.
             s.locations.userFile().copyFileTo(s.locations.userFile().getSiblingFile("mended"));
             writeFile(s.locations.userFile(), "{\"OV3X\": damaged");
         },
         [](Store& s) { ASSERT_TRUE(s.locations.userFile().getSiblingFile("mended").moveFileTo(s.locations.userFile())); }},
        // Standing for a full disk: the new file cannot be written beside the old one.
        {"the temporary file cannot be written", PresetFiles::errorWrite,
         [](Store& s) { ASSERT_TRUE(s.temporaryFile().createDirectory()); },
         [](Store& s) { ASSERT_TRUE(s.temporaryFile().deleteRecursively()); }},
    };
}

// A form whose submit would succeed if nothing stood in its way. fill may be empty; done checks
// the store once the write has gone through.
struct FailingForm
{
    std::string name;
    KDJModalViewer::ModalSettings settings;
    std::function<void(KDJPresetModal&)> fill;
    // The one close expected after the retry: 2 for Replace, which takes the Save form along, and
    // 1 for the others.
    unsigned int closes;
    std::function<void(Store&)> done;
};

TEST(PresetFormSubmits, AFailedWriteKeepsTheFormAsTypedUntilItGoesThrough)
{
    const std::vector<FailingForm> forms {
        {"Save", request(0),
         [](KDJPresetModal& f) {
             setName(f, "New");
             setNote(f, "typed");
             toggleMakeDefault(f);
         },
         1,
         [](Store& s) {
             EXPECT_EQ(s.userPreset("New")["note"], "typed");
             EXPECT_EQ(s.store().favoriteIndex, indexOf(s.store(), s.userPreset("New")["uuid"]));
         }},
        {"Edit", request(2, "u-a"),
         [](KDJPresetModal& f) {
             setName(f, "A2");
             setNote(f, "typed");
         },
         1, [](Store& s) { EXPECT_EQ(s.userPreset("A2")["note"], "typed"); }},
        {"Update", request(1, "u-a"), nullptr, 1, [](Store& s) { EXPECT_EQ(s.userPreset("A")["url"], testURL); }},
        {"Delete", request(3, "u-a"), nullptr, 1, [](Store& s) { EXPECT_TRUE(s.userPreset("A").is_null()); }},
        {"Replace", replaceRequest("u-a", "A", "typed", false), nullptr, 2,
         [](Store& s) { EXPECT_EQ(s.userPreset("A")["note"], "typed"); }},
        {"Make Default", request(2, "u-a"), [](KDJPresetModal& f) { toggleMakeDefault(f); }, 1,
         [](Store& s) { EXPECT_EQ(s.store().favoriteIndex, indexOf(s.store(), "u-a")); }},
    };
    // Counted over all rounds, for the check at the end.
    int wrapped = 0;
    for (const auto& f : forms)
    {
        // Six forms and three causes make 18 rounds, each with a fresh store.
        for (const auto& cause : causes())
        {
            SCOPED_TRACE(f.name + ", " + cause.name);
            Store s;
            const auto form = s.form(f.settings);
            ASSERT_NE(form, nullptr);
            if (f.fill)
                f.fill(*form);
            // Forms such as Delete have no such field. The pointer is then null, and the
            // comparisons below are skipped.
            auto* name = field(*form, "Preset Name");
            auto* notes = field(*form, "Notes");
            const auto typedName = name != nullptr ? name->getText() : String();
            const auto typedNotes = notes != nullptr ? notes->getText() : String();
            const auto box = makeDefaultBox(*form);
            const auto boxState = box != nullptr ? box->getState() : 0u;

            cause.apply(s);
            // Read after the cause was put in place, because damaging the user file changes its
            // text. The failed submit must then leave even the damaged text alone.
            const auto before = s.userText();
            EXPECT_TRUE(submit(*form));
            EXPECT_EQ(errorOf(*form), cause.error);
            // A message that wraps is balanced: its last line is no short tail of a word or two.
            const auto widths = lineWidths(*form);
            // The checks on the last and the longest line below need at least one line.
            ASSERT_FALSE(widths.empty());
            if (widths.size() > 1)
            {
                ++wrapped;
                // With a longest line of 300 the last one must be at least 180 wide.
                EXPECT_GE(widths.back(), 0.6f * *std::max_element(widths.begin(), widths.end()))
                    << "the last line of \"" << cause.error << "\"";
            }
            // However many lines the message takes, the buttons stay clear of it.
            EXPECT_LE(form->errorBlock->getBoundsInParent().getBottom(), form->formRows.back()->getBoundsInParent().getY());
            EXPECT_TRUE(s.opener.quiet());
            EXPECT_EQ(s.userText(), before);
            if (name != nullptr)
            {
                EXPECT_EQ(name->getText(), typedName);
            }
            if (notes != nullptr)
            {
                EXPECT_EQ(notes->getText(), typedNotes);
            }
            if (box != nullptr)
            {
                EXPECT_EQ(box->getState(), boxState);
            }

            // Nothing is typed again: the second submit has to work with what the form kept.
            cause.remove(s);
            EXPECT_TRUE(submit(*form));
            // A single entry also proves that the failed attempt asked for no close.
            EXPECT_EQ(s.opener.closes, std::vector<unsigned int> {f.closes});
            f.done(s);
        }
    }
    // Without this, the balance check would pass unnoticed if every message fitted on one line.
    EXPECT_GT(wrapped, 0) << "a message long enough to wrap";
}

// Creates the lock as a folder the first time the store reloads: the first write goes through and the
// next one fails.
struct LockAfterFirstWrite : KDJSignals::Trackable
{
    // Connected for as long as this object lives. It keeps a reference, so the store has to
    // outlive it.
    explicit LockAfterFirstWrite(Store& s) : store(s) { s.store().presetsReloaded.connect(&LockAfterFirstWrite::reloaded, this); }
    void reloaded()
    {
        // The first write left its lock file behind: a folder takes its place.
        if (!done)
            done = store.lockFile().deleteFile() && store.lockFile().createDirectory();
    }
    Store& store;
    bool done = false;
};

TEST(PresetFormSubmits, ASaveWhoseMakeDefaultFailedIsRetriedThroughReplace)
{
    Store s;
    const auto save = s.form(request(0));
    setName(*save, "New");
    toggleMakeDefault(*save);
    {
        // The block ends the helper's life right after the submit, so later reloads cannot block
        // the lock again.
        LockAfterFirstWrite lock(s);
        submit(*save);
    }
    // Saving with Make Default takes two writes, first the preset and then the favourite. The
    // second one meets the folder, so the form shows an error although the preset is already in
    // the file.
    EXPECT_EQ(errorOf(*save), PresetFiles::errorLock);
    EXPECT_TRUE(s.opener.quiet());
    const auto written = s.userPreset("New");
    ASSERT_FALSE(written.is_null());
    // The favourite has not moved, which is the part still to be done.
    EXPECT_NE(s.store().favoriteIndex, indexOf(s.store(), written["uuid"]));

    ASSERT_TRUE(s.lockFile().deleteRecursively());
    // The name is taken now, by the preset the first attempt wrote, so the retry leads to a
    // Replace question.
    submit(*save);
    ASSERT_EQ(s.opener.opened.size(), 1u);
    const auto replace = s.form(s.opener.opened.front());
    ASSERT_NE(replace, nullptr);
    submit(*replace);
    EXPECT_EQ(s.opener.closes, std::vector<unsigned int> {2});
    // "A", "B" and one "New": the retry made no second copy.
    EXPECT_EQ(s.userPresets().size(), 3u);
    // The uuid is the one from the first attempt, and the favourite now points to it.
    EXPECT_EQ(s.store().favoriteIndex, indexOf(s.store(), written["uuid"]));
}

TEST(PresetFormSubmits, ALockAnotherProcessHoldsIsGivenUpOnAfterAboutTwoSeconds)
{
    Store s;
    const auto save = s.form(request(0));
    setName(*save, "New");
    const auto before = s.userText();

    // The child reports through this pipe once it has tried to take the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const auto lockPath = s.lockFile().getFullPathName().toStdString();
    // A separate process is used because that is the situation tested: the lock is held by someone
    // this store shares no memory with.
    const pid_t holder = ::fork();
    ASSERT_NE(holder, -1);
    if (holder == 0)
    {
        // Holds the lock for five seconds, as a stuck instance of the plug-in elsewhere would.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Taken without LOCK_NB, so the child waits if the lock is not free at once. A failed open
        // counts as not locked.
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        // A failure is reported as 0 instead of by silence, so the parent does not wait for a byte
        // that never comes. The child leaves by _exit, which skips the destructors and exit
        // handlers it inherited from the test.
        const char byte = locked ? 1 : 0;
        (void) !::write(ready[1], &byte, 1);
        ::sleep(5);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has reported. Without this wait the submit could get the lock first
    // and simply succeed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);

    const auto start = std::chrono::steady_clock::now();
    submit(*save);
    // Measured before the child is killed and waited for, so the clean-up does not count.
    const auto waited = std::chrono::steady_clock::now() - start;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_EQ(errorOf(*save), PresetFiles::errorLock);
    EXPECT_TRUE(s.opener.quiet());
    EXPECT_EQ(s.userText(), before);
    // The lower bound shows that the store kept trying and did not give up at once; it leaves 100
    // ms below two seconds for timing. The upper bound is well short of the child's five seconds,
    // so the wait did not end because the lock came free.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::milliseconds(3500));
}
} // namespace form_submit_test
} // namespace
