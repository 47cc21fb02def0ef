// The generic form's layout and Tab order, and the preset forms as makePresetModal builds them.
#include "FormTestSupport.h"
#include "KDJPresetSaveModal.h"
#include "PresetsUiTestSupport.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
namespace form_test
{
using namespace juce;
using namespace formtest;

// A row of a given size whose position is its gap and indent.
std::shared_ptr<Component> row(int x, int y, int w, int h, bool drawn = true)
{
    // Widget rows have the scaffold that the repaint test reads its dirty flag from. With drawn
    // false the row is a bare JUCE component without one.
    std::shared_ptr<Component> c = drawn ? std::shared_ptr<Component>(std::make_shared<uitest::Widget>())
                                         : std::make_shared<Component>();
    c->setBounds(x, y, w, h);
    return c;
}

// The form moves a row without rewriting its bounds, so getBounds keeps the gap and indent it was
// given. getBoundsInParent includes the row's transform and therefore tells where the row ends up.
Point<int> placed(const Component& c)
{
    return c.getBoundsInParent().getPosition();
}

TEST(GenericForm, StacksTheRowsCentredWithTheGoldenSectionAbove)
{
    KDJGenericForm form;
    auto first = row(0, 0, 200, 20);
    auto second = row(0, 0, 100, 20);
    form.setComponents({first, second});
    // Sizing comes after the rows are in, so this layout sees both. Across, each row is centred by
    // its own width: (400 - 200) / 2 = 100 and (400 - 100) / 2 = 150. Down, the second starts
    // where the first ends, 138 + 20 = 158.
    form.setSize(400, 400);
    // 40 px of rows leave 360: 137.5 above, rounded up.
    EXPECT_EQ(placed(*first), Point<int>(100, 138));
    EXPECT_EQ(placed(*second), Point<int>(150, 158));
    // The bounds themselves stay what the builder gave.
    EXPECT_EQ(first->getBounds(), Rectangle<int>(0, 0, 200, 20));

    form.goldenRatioPlacement = false;
    // Setting the flag alone lays nothing out, so the layout is run by hand. All 360 spare pixels
    // then go below the rows and the first one starts at 0.
    form.resized();
    EXPECT_EQ(placed(*first), Point<int>(100, 0));

    // Nothing to lay out in a form without an area.
    form.goldenRatioPlacement = true;
    // The flag is back on, so a layout that ran here would move the first row down from 0. It
    // stays at (100, 0), the place the last real layout gave it.
    form.setSize(0, 400);
    EXPECT_EQ(placed(*first), Point<int>(100, 0));
}

TEST(GenericForm, AFloatingRowSitsBesideTheRowAboveAndMovesNothing)
{
    KDJGenericForm form;
    auto field = row(0, 0, 296, 34);
    // The y of -28 lifts the link back up from the bottom of the 34 px field: 34 - 28 = 6 below
    // the field's top. Across, indent and width together take 356 of the 512, which leaves 78 on
    // each side and puts the link at 78 + 326 = 404. The field, centred at 108, ends at 404 too.
    auto link = row(326, -28, 30, 24);
    link->getProperties().set(KDJGenericForm::floatingProperty, true);
    auto below = row(0, 10, 166, 40);
    form.setComponents({field, link, below});
    form.setSize(512, 396);

    // The same stacked rows without the link serve as the yardstick. Comparing the two forms shows
    // that the link adds neither height nor width, without fixing the absolute positions here.
    KDJGenericForm without;
    auto field2 = row(0, 0, 296, 34);
    auto below2 = row(0, 10, 166, 40);
    without.setComponents({field2, below2});
    without.setSize(512, 396);

    // The column is the widest stacked row: the link beyond it does not widen it.
    EXPECT_EQ(placed(*below), placed(*below2));
    EXPECT_EQ(placed(*field), placed(*field2));
    // Right of the field, 6 px below the top of its row.
    EXPECT_EQ(placed(*link).y, placed(*field).y + 6);
    EXPECT_EQ(placed(*link).x, placed(*field).x + 296);
}

TEST(GenericForm, PlainRowsShowButAreNeitherTickedNorRepainted)
{
    KDJGenericForm form;
    auto drawn = row(0, 0, 100, 20);
    auto plain = row(0, 0, 100, 20, false);
    form.setComponents({drawn, plain});
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(plain->getParentComponent(), &form);

    // The cast holds because this row was made with drawn left at true. The plain row has no
    // scaffold and must not be cast like this.
    auto& widget = static_cast<uitest::Widget&>(*drawn);
    // Adding rows may already have marked things dirty, so both flags are cleared first. Otherwise
    // the checks below could pass without the repaint having done anything.
    widget.getScaffold()->dirty = false;
    form.getScaffold()->dirty = false;
    KDJMetaComponent::repaintRecursively(form);
    EXPECT_TRUE(widget.getScaffold()->dirty);
    EXPECT_TRUE(form.getScaffold()->dirty);

    // Replacing the rows takes the old ones off the tick list: releasing them is safe.
    auto next = row(0, 0, 50, 20);
    form.setComponents({next});
    // The reference named widget points into this row and must not be used from here on. The tick
    // below would reach a released object if the form still had the old row listed.
    drawn.reset();
    EXPECT_EQ(form.getNumChildComponents(), 1);
    EXPECT_FALSE(form.tick(true));
}

TEST(GenericForm, TabWrapsBothWaysOverRowsThatTakeTheFocus)
{
    auto a = row(0, 0, 10, 10), b = row(0, 0, 10, 10), c = row(0, 0, 10, 10), outside = row(0, 0, 10, 10);
    for (auto* r : {a.get(), b.get(), c.get(), outside.get()})
        r->setWantsKeyboardFocus(true);
    // The disabled row sits between the other two, so each step from a to c or back also shows
    // that it is skipped, although it wants the focus.
    b->setEnabled(false);
    KDJGenericForm::GenericFormFocusTraverser traverser({a, b, c});
    EXPECT_EQ(traverser.getNextComponent(a.get()), c.get());
    EXPECT_EQ(traverser.getNextComponent(c.get()), a.get());
    EXPECT_EQ(traverser.getPreviousComponent(a.get()), c.get());
    EXPECT_EQ(traverser.getPreviousComponent(c.get()), a.get());
    // A component that is not in the list has no place to step from. Going forward then starts at
    // the first entry and going back starts at the last.
    EXPECT_EQ(traverser.getNextComponent(outside.get()), a.get());
    EXPECT_EQ(traverser.getPreviousComponent(outside.get()), c.get());
    EXPECT_EQ(traverser.getDefaultComponent(nullptr), nullptr);

    // Nobody takes the focus: one round, then none.
    a->setWantsKeyboardFocus(false);
    c->setWantsKeyboardFocus(false);
    // The search has to end after one round even though no entry qualifies, and the starting
    // component is not handed back as a fallback. A null start and an empty list end the same way.
    EXPECT_EQ(traverser.getNextComponent(a.get()), nullptr);
    EXPECT_EQ(traverser.getPreviousComponent(nullptr), nullptr);
    EXPECT_EQ(KDJGenericForm::GenericFormFocusTraverser({}).getNextComponent(a.get()), nullptr);
}

TEST(PresetForms, EachKindHasItsRowsAndTabOrder)
{
    struct Case
    {
        int kind;
        std::string uuid;
        // Both lists use the words of describe. A row and the control inside it get the same word,
        // so "field:Notes" means the labelled row here and its text editor in the focus list. The
        // two buttons share the single row "buttons" but are separate focus entries.
        std::vector<std::string> rows;
        std::vector<std::string> focus;
    };
    const std::vector<Case> cases {
        {0, "",
         {"heading", "field:Preset Name", "field:Notes", "toggle:Make Default", "field:Preset URL", "link", "error",
          "buttons"},
         {"field:Preset Name", "field:Notes", "toggle:Make Default", "field:Preset URL", "submit", "cancel"}},
        {1, "u-a", {"heading", "field:Preset URL", "link", "text", "error", "buttons"}, {"field:Preset URL", "submit", "cancel"}},
        {2, "u-a",
         {"heading", "field:Preset Name", "field:Notes", "toggle:Make Default", "error", "buttons"},
         {"field:Preset Name", "field:Notes", "toggle:Make Default", "submit", "cancel"}},
        {3, "u-a", {"heading", "error", "buttons"}, {"submit", "cancel"}},
        {4, "u-a", {"heading", "error", "buttons"}, {"submit", "cancel"}},
    };
    Store s;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        auto settings = request(c.kind, c.uuid);
        // Replace takes the name (1), the note (2) and the Make Default state (4) from the request
        // as well as the uuid. The empty note still counts as given, because its key is present.
        if (c.kind == 4)
        {
            settings.values[1] = "A";
            settings.values[2] = "";
            settings.values[4] = false;
        }
        const auto form = s.form(settings);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(describeAll(*form, form->formRows), c.rows);
        EXPECT_EQ(describeAll(*form, form->focusOrder), c.focus);
        // The rows are the form's children, in order.
        ASSERT_EQ(form->getNumChildComponents(), static_cast<int>(form->formRows.size()));
        // The count was asserted just above, so an index into the rows is also a valid child
        // index.
        for (std::size_t i = 0; i < form->formRows.size(); ++i)
            EXPECT_EQ(form->getChildComponent(static_cast<int>(i)), form->formRows[i].get());
        // Every entry of the Tab order wants the focus, and the first takes it when the form shows.
        for (const auto& entry : form->focusOrder)
            EXPECT_TRUE(entry->getWantsKeyboardFocus()) << describe(*form, entry.get());
        EXPECT_EQ(form->createKeyboardFocusTraverser()->getDefaultComponent(form.get()), form->focusOrder.front().get());
        // The captions of the labelled rows start at one x ("Make Default" among them).
        std::set<int> captionLefts;
        for (const auto& row : form->formRows)
        {
            const auto what = describe(*form, row.get());
            if (what.rfind("field:", 0) == 0 || what.rfind("toggle:", 0) == 0)
                captionLefts.insert(row->getBoundsInParent().getX());
        }
        // At most one, not exactly one: Delete and Replace have no labelled rows and leave the set
        // empty.
        EXPECT_LE(captionLefts.size(), 1u);
    }
}

TEST(PresetForms, RequestsAFormCannotBeBuiltFromGiveNone)
{
    Store s;
    auto replaceWithout = [](int missing) {
        // Start from a complete Replace request and take out one value, so that the missing value
        // alone can be the reason for getting no form.
        auto settings = request(4, "u-a");
        settings.values[1] = "A";
        settings.values[2] = "";
        settings.values[4] = true;
        settings.values.erase(missing);
        return settings;
    };
    // The "no kind" request is built by hand because request() sets value 0 in every case.
    const std::vector<std::pair<std::string, KDJModalViewer::ModalSettings>> cases {
        {"kind 5", request(5)},
        {"kind -1", request(-1)},
        {"no kind", KDJModalViewer::ModalSettings {true, {{3, "u-a"}}}},
        {"Update without uuid", request(1)},
        {"Edit without uuid", request(2)},
        {"Delete without uuid", request(3)},
        {"Edit of a preset not there", request(2, "gone")},
        {"Replace without name", replaceWithout(1)},
        {"Replace without note", replaceWithout(2)},
        {"Replace without uuid", replaceWithout(3)},
        {"Replace without Make Default", replaceWithout(4)},
    };
    for (const auto& [name, settings] : cases)
        EXPECT_EQ(s.form(settings), nullptr) << name;
    // Store::form passes its own store along, so the call without a store has to go to
    // makePresetModal directly.
    EXPECT_EQ(makePresetModal(nullptr, "", request(0), 512, defaultValues()), nullptr);
}

TEST(PresetForms, HeadingsQuoteThePresetsName)
{
    Store s(entryJson({{"User", {presetJson("A", "u-a"), presetJson("", "u-empty")}}}), Store::factoryEntry());
    // The request's name is "A" while the heading expected below is "Hall". The heading thus
    // quotes the stored preset found by its uuid, here one from the factory file, and not the name
    // carried in the request.
    const auto replace = [](const std::string& uuid) {
        auto settings = request(4, uuid);
        settings.values[1] = "A";
        settings.values[2] = "";
        settings.values[4] = false;
        return settings;
    };
    // The literal is split before A because A is a hex digit and would be read as part of the
    // escape \x9C. H and N are not hex digits, so those strings can stay whole. Update and Delete
    // still build a form for a uuid that is gone, while Edit does not.
    const std::vector<std::pair<KDJModalViewer::ModalSettings, std::string>> cases {
        {request(0), "Create New Preset"},
        {request(1, "u-a"), "Update \xE2\x80\x9C" "A\xE2\x80\x9D"},
        {request(2, "u-a"), "Edit \xE2\x80\x9C" "A\xE2\x80\x9D"},
        {request(3, "u-a"), "Delete \xE2\x80\x9C" "A\xE2\x80\x9D?"},
        {replace("f-hall"), "Replace \xE2\x80\x9CHall\xE2\x80\x9D?"},
        // A preset without a name, and one that is gone, are "None".
        {request(2, "u-empty"), "Edit \xE2\x80\x9CNone\xE2\x80\x9D"},
        {request(3, "gone"), "Delete \xE2\x80\x9CNone\xE2\x80\x9D?"},
        {request(1, "gone"), "Update \xE2\x80\x9CNone\xE2\x80\x9D"},
    };
    for (const auto& [settings, heading] : cases)
    {
        const auto form = s.form(settings);
        ASSERT_NE(form, nullptr) << heading;
        EXPECT_EQ(headingOf(*form), heading);
        // One or two lines of bold text, 12 px more than it needs.
        EXPECT_EQ(form->formRows[0]->getWidth(), 280);
        EXPECT_GE(form->formRows[0]->getHeight(), 12 + 17);
    }
    const auto edit = s.form(request(2, "u-empty"));
    EXPECT_EQ(field(*edit, "Preset Name")->getText(), "None");
}

TEST(PresetForms, SaveAndUpdateCarryTheURLTheHelpLinkAndTheExplanation)
{
    Store s;
    const auto save = s.form(request(0));
    const auto update = s.form(request(1, "u-a"));
    for (const auto* form : {save.get(), update.get()})
    {
        auto* url = field(*form, "Preset URL");
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(url->getText().toStdString(), testURL);
        EXPECT_TRUE(url->isReadOnly());
        EXPECT_EQ(url->getSelection(), Range<int>(0, 0));

        const auto link = std::find_if(form->formRows.begin(), form->formRows.end(),
                                       [&](const auto& r) { return describe(*form, r.get()) == "link"; });
        ASSERT_NE(link, form->formRows.end());
        EXPECT_EQ((*link)->getBounds(), Rectangle<int>(326, -28, 30, 24));
        EXPECT_TRUE(KDJGenericForm::isFloating(**link));
        // describe answers "link" after a successful dynamic_cast to this type, which is what
        // makes the static_cast valid. The same holds for the text block below.
        EXPECT_EQ(static_cast<KDJClickableLink&>(**link).getTarget(), String("https://tavrosine.example/faq#copypaste"));
    }

    const auto explanation = std::find_if(update->formRows.begin(), update->formRows.end(),
                                          [&](const auto& r) { return describe(*update, r.get()) == "text"; });
    ASSERT_NE(explanation, update->formRows.end());
    EXPECT_EQ(shownText(static_cast<KDJTextBlock&>(**explanation)),
              "Copy and paste this URL into any\nOrvalume to instantly set all controls to this preset. ");
    EXPECT_EQ((*explanation)->getX(), 0);
    EXPECT_EQ((*explanation)->getY(), 12);
    EXPECT_EQ((*explanation)->getWidth(), 296);
    // Wrapped at 256: at least the two lines the line break makes.
    EXPECT_GE((*explanation)->getHeight(), 2 * 14);

    // The name field hints in the hint colour; the URL is in the smaller italic face.
    EXPECT_EQ(field(*save, "Preset Name")->getText(), "");
    EXPECT_EQ(makeDefaultBox(*save)->getState(), 0u);
}

TEST(PresetForms, TheEditFormOfTheFavouriteOpensWithMakeDefaultOn)
{
    Store s;
    // In the default user entry u-b is the favourite. The temporary form lives until the end of
    // the full expression, long enough to read the state; a box pointer kept beyond it would
    // dangle.
    EXPECT_EQ(makeDefaultBox(*s.form(request(2, "u-b")))->getState(), 1u);
    EXPECT_EQ(makeDefaultBox(*s.form(request(2, "u-a")))->getState(), 0u);
    const auto edit = s.form(request(2, "u-a"));
    EXPECT_EQ(field(*edit, "Preset Name")->getText(), "A");
    EXPECT_EQ(field(*edit, "Notes")->getText(), "first");
}

TEST(PresetForms, TheButtonsLookAndBehaveAsTheFormsAsk)
{
    Store s;
    const auto form = s.form(request(3, "u-a"));
    const auto formColour = Colour(form->getScaffold()->findColour(KDJPresetModal::formColourId));
    const auto& submit = *form->submitButton;
    const auto& cancel = *form->cancelButton;
    EXPECT_EQ(submit.getBounds(), Rectangle<int>(0, 8, 80, 24));
    EXPECT_EQ(cancel.getBounds(), Rectangle<int>(86, 8, 80, 24));
    // Two buttons of 80 with a gap of 6 make 166. In height, 8 above, 24 of button and 8 below
    // make 40.
    EXPECT_EQ(submit.getParentComponent()->getBounds().getWidth(), 166);
    EXPECT_EQ(submit.getParentComponent()->getBounds().getHeight(), 40);
    EXPECT_EQ(submit.getScaffold()->findColour(KDJTextButton::fillOff),
              formColour.interpolatedWith(Colours::white, 0.2f).getARGB());
    EXPECT_EQ(cancel.getScaffold()->findColour(KDJTextButton::fillOff), formColour.getARGB());
    EXPECT_EQ(cancel.getScaffold()->findColour(KDJTextButton::outlineOff), 0xB2FFFFFFu);
    EXPECT_FALSE(submit.isCycling());

    // Cancel asks to close this one form; Return (whatever is held) submits.
    form->cancelButton->keyPressed(KeyPress(KeyPress::returnKey));
    // One close request with a count of 1, and the preset is still in the store: Return on the
    // focused Cancel button must not reach the form's submit.
    EXPECT_EQ(s.opener.closes, std::vector<unsigned int> {1});
    EXPECT_TRUE(s.store().indexOfUuid("u-a").isValid());
    for (const int mods : {0, int(ModifierKeys::shiftModifier), ModifierKeys::ctrlModifier | ModifierKeys::altModifier})
    {
        // The first round deletes u-b. The later two open a Delete form for a preset that is
        // already gone, and submitting it still asks to close. With the Cancel above that makes
        // four requests.
        const auto again = s.form(request(3, "u-b"));
        EXPECT_TRUE(again->keyPressed(KeyPress(KeyPress::returnKey, ModifierKeys(mods), '\r')));
    }
    EXPECT_FALSE(s.store().indexOfUuid("u-b").isValid());
    EXPECT_EQ(s.opener.closes, (std::vector<unsigned int> {1, 1, 1, 1}));
    // Other keys go on to the viewer and the editor.
    EXPECT_FALSE(form->keyPressed(KeyPress(KeyPress::escapeKey)));
    EXPECT_FALSE(form->keyPressed(KeyPress('x', 0, 'x')));
}

TEST(PresetForms, ReturnInATextFieldGoesOnToTheForm)
{
    Store s;
    const auto form = s.form(request(0));
    auto* name = field(*form, "Preset Name");
    // The field signals Return and leaves it unhandled, so the parent chain carries it to the form.
    EXPECT_FALSE(name->keyPressed(KeyPress(KeyPress::returnKey, 0, '\r')));
    EXPECT_FALSE(field(*form, "Preset URL")->keyPressed(KeyPress(KeyPress::returnKey, 0, '\r')));
}

TEST(PresetForms, TheTabOrderWrapsBothWaysAndFollowsLaterEntries)
{
    Store s;
    const auto form = s.form(request(0));
    const auto traverser = form->createKeyboardFocusTraverser();
    // This is a reference to the form's list, not a copy, so it grows with the push_back below.
    // The second to last entry is then the former last one, Cancel.
    const auto& order = form->focusOrder;
    EXPECT_EQ(traverser->getNextComponent(order.back().get()), order.front().get());
    EXPECT_EQ(traverser->getPreviousComponent(order.front().get()), order.back().get());
    EXPECT_EQ(traverser->getNextComponent(order[1].get()), order[2].get());
    EXPECT_EQ(traverser->getPreviousComponent(order[2].get()), order[1].get());
    EXPECT_EQ(traverser->getAllComponents(form.get()).size(), order.size());

    // The traverser reads the form's own list: an entry added afterwards takes part.
    auto extra = std::make_shared<uitest::Widget>();
    form->focusOrder.push_back(extra);
    EXPECT_EQ(traverser->getNextComponent(order[order.size() - 2].get()), extra.get());

    form->focusOrder.clear();
    // The list is empty now, yet the component passed in comes back, so the focus stays where it
    // is. The generic traverser, tested above with an empty list, gives null instead.
    EXPECT_EQ(traverser->getNextComponent(extra.get()), extra.get());
    EXPECT_EQ(traverser->getDefaultComponent(form.get()), nullptr);
}
} // namespace form_test
} // namespace
