// The widgets in a real window: clicks and keys sent through the window's peer, so that the framework's hit
// testing, focus and key handling run as in a host. Needs a display (xvfb-run).

#include "../processor/AllocationCounter.h"
#include "ControlTestSupport.h"
#include "KDJAudioProcessor.h"
#include "KDJBannerToolbar.h"
#include "KDJClickableLink.h"
#include "KDJHUDControl.h"
#include "KDJMainToolbar.h"
#include "KDJTaskButtons.h"
#include "KDJTextButton.h"
#include "KDJTextEditor.h"
#include "KDProductConstants.h"
#include "KDProductTables.h"
#include "ValueCurves.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using controltest::GestureRecorder;

namespace
{
namespace widget_window_test
{
using namespace juce;

// The raw flags are kept as ints so that a click's button and its modifier keys fit in one table
// entry, such as left | ctrl, and can be masked apart again before the event is sent.
constexpr int left = ModifierKeys::leftButtonModifier;
constexpr int right = ModifierKeys::rightButtonModifier;
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int alt = ModifierKeys::altModifier;

// The plug-in's editor as the widgets see it: it takes the focus back, and receives the presses and keys
// they pass on.
class StandInEditor final : public AudioProcessorEditor
{
public:
    // The base class keeps a reference to the processor, so the processor has to outlive this
    // editor.
    explicit StandInEditor(AudioProcessor& p) : AudioProcessorEditor(p)
    {
        setWantsKeyboardFocus(true);
        // The window must be larger than the widgets the tests place in it, and must contain the
        // free corner at (860, 390) to which TearDown moves the pointer.
        setSize(866, 396);
    }

    // originalComponent is recorded, not eventComponent, because it still names the widget that
    // was hit after the event has been passed up to a parent.
    void mouseDown(const MouseEvent& event) override { pressesFrom.push_back(event.originalComponent); }
    // Returning false leaves the key unconsumed, so a key that no widget takes is both recorded
    // here and reported as false by key(). With true, the tests that expect a key to be left to
    // the host would fail.
    bool keyPressed(const KeyPress& key) override
    {
        keys.push_back(key);
        return false;
    }

    // Raw pointers, meant for counting and comparing. They do not keep a widget alive.
    std::vector<Component*> pressesFrom;
    std::vector<KeyPress> keys;
};

// Counts what a button reports, with one slot for each of its three click signals. A test that
// reuses one object for several buttons gets their total.
struct Clicks : KDJSignals::Trackable
{
    // The state is stored as an int so that the list compares directly with the expected vectors
    // in the tests.
    void clicked(unsigned state, int) { states.push_back(static_cast<int>(state)); }
    void altClicked(int) { ++alts; }
    void commandClicked(int) { ++commands; }
    std::vector<int> states;
    int alts = 0;
    int commands = 0;
};

// Counts a text field's signals. Field connects it in SetUp, so the counts run through the whole
// test and include each edit made on the way to a check.
struct Edits : KDJSignals::Trackable
{
    void changed() { ++changes; }
    void returned() { ++returns; }
    void escaped() { ++escapes; }
    int changes = 0, returns = 0, escapes = 0;
};

// Every test's events lie far after the last test's, so the pointer's click history never joins them.
int64 nextEpoch()
{
    // The static value survives from test to test: the first test starts at 3,010,000,000 ms and
    // the second at 3,020,000,000. A click advances the time by about a second, so a test would
    // need thousands of clicks to reach the next one's range.
    static int64 epoch = 3'000'000'000;
    epoch += 10'000'000;
    return epoch;
}

// Gives each test a processor, a desktop window and a simulated clock. Tests put widgets in with
// add() and drive them with click() and key(), which enter through the window's peer.
class Widgets : public ::testing::Test
{
protected:
    // The order matters: the editor needs the processor, and addToDesktop creates the peer that
    // peer() dereferences. A derived fixture has to run this before it adds widgets.
    void SetUp() override
    {
        nowMs = nextEpoch();
        processor = std::make_unique<KDJAudioProcessor>();
        editor = std::make_unique<StandInEditor>(*processor);
        editor->addToDesktop(0);
        editor->setVisible(true);
    }

    void TearDown() override
    {
        // While the window still exists, the pointer is moved off the widgets with no button down,
        // so that no widget about to be destroyed is left hovered or pressed.
        send({860.0f, 390.0f}, 0);
        // The current modifiers are global to the process, so a Shift or Ctrl left over from the
        // last click would otherwise carry into the next test.
        ModifierKeys::currentModifiers = {};
        // Teardown runs from the inside out: widgets before the editor that is their parent, and
        // the editor before the processor it refers to.
        owned.clear();
        editor.reset();
        processor.reset();
    }

    // Puts a widget in the window and returns a reference that stays valid until TearDown. Growing
    // the owned vector moves the pointers and not the widgets, and removing a widget from the
    // editor does not destroy it.
    template <typename C>
    C& add(std::unique_ptr<C> component, Rectangle<int> bounds)
    {
        // The reference has to be taken before the pointer is moved into owned, after which
        // component is null.
        auto& added = *component;
        editor->addAndMakeVisible(added);
        added.setBounds(bounds);
        owned.push_back(std::move(component));
        return added;
    }

    ComponentPeer& peer() { return *editor->getPeer(); }

    // Sends one mouse event at a point relative to the window. The peer works out the kind of
    // event from the change in flags: a button flag that appears is a press, and one that goes
    // away is a release.
    void send(Point<float> at, int flags)
    {
        const ModifierKeys mods(flags);
        // The global modifiers are set as well as the event's own, so code that asks for the
        // current state sees the same keys and buttons as code that reads the event.
        ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent(MouseInputSource::InputSourceType::mouse, at, mods, MouseInputSource::defaultPressure,
                                MouseInputSource::defaultOrientation, nowMs);
    }

    // A click at a point of the window; clicks a second apart never count as a double click.
    void click(Point<float> at, int keys = 0, int button = left, int64 gap = 1000)
    {
        // Time advances before the press and again before the release. From time T with the
        // default gap, the press is at T + 1000 and the release at T + 1010; a following click
        // with a gap of 50 presses at T + 1060, 60 ms after the first press.
        nowMs += gap;
        send(at, keys | button);
        nowMs += 10;
        // The release drops the button flag but keeps the keys held, as when a user lets go of the
        // mouse before Ctrl.
        send(at, keys);
    }

    // The peer takes positions relative to the window, so the window's own screen position is
    // subtracted. This works at any nesting depth, for example for a button inside a toolbar.
    static Point<float> centreOf(const Component& c) { return c.getScreenBounds().toFloat().getCentre() - c.getTopLevelComponent()->getScreenPosition().toFloat(); }

    // Gives a component the real keyboard focus. The window system may grant it late, so messages
    // are dispatched for up to 50 rounds of 10 ms, about half a second, and the request is
    // repeated after each.
    void focus(Component& component)
    {
        component.grabKeyboardFocus();
        for (int i = 0; i < 50 && !component.hasKeyboardFocus(false); ++i)
        {
            MessageManager::getInstance()->runDispatchLoopUntil(10);
            component.grabKeyboardFocus();
        }
        // A fatal assertion in a helper returns from the helper alone; the calling test carries
        // on, and its later checks may fail as a consequence.
        ASSERT_TRUE(component.hasKeyboardFocus(false)) << "the window did not take the keyboard focus";
    }

    // Sends a key to whichever component has the focus, and from there up through its parents. The
    // result tells whether one of them consumed it.
    bool key(int code, int mods = 0, juce_wchar character = 0) { return peer().handleKeyPress(KeyPress(code, ModifierKeys(mods), character)); }

    // Each char serves as both key code and typed character, so the text should be plain ASCII; a
    // multi-byte UTF-8 character would arrive as separate bytes.
    void type(const std::string& text)
    {
        for (char c : text)
            key(c, 0, static_cast<juce_wchar>(c));
    }

    // Members are destroyed in reverse order, so this declaration order gives the same sequence as
    // TearDown: owned, then editor, then processor.
    std::unique_ptr<KDJAudioProcessor> processor;
    std::unique_ptr<StandInEditor> editor;
    std::vector<std::unique_ptr<Component>> owned;
    int64 nowMs = 0;
};

// A text field in the window with a clipboard of its own.
class Field : public Widgets
{
protected:
    void SetUp() override
    {
        Widgets::SetUp();
        // The tests rely on this rectangle: the 100 pixel width enters the scroll limit, and a
        // direct child of the window needs no more than its own position to turn field coordinates
        // into window coordinates.
        field = &add(std::make_unique<KDJTextEditor>(), {100, 100, 100, 26});
        // The two functions stand in for the system clipboard, so tests neither read nor overwrite
        // the user's. They capture the fixture, which is fine because TearDown destroys the field
        // before the fixture's members go.
        field->clipboard.copy = [this](const String& t) { clipboard = t; ++copies; };
        field->clipboard.paste = [this] { return clipboard; };
        field->textChanged.connect(&Edits::changed, &edits);
        field->returnPressed.connect(&Edits::returned, &edits);
        field->escapePressed.connect(&Edits::escaped, &edits);
    }

    int caretLeft() const { return field->getCaretRectangle().getX(); }
    // The point of the window over the middle of a character's right half.
    Point<float> rightHalfOf(int index) const
    {
        // Three quarters across the box is past the middle, so the nearest caret position is the
        // one after the character: a click at rightHalfOf(2) puts the caret at 3.
        const auto r = field->getTextBounds({index, index + 1}).getBounds().toFloat();
        return field->getPosition().toFloat() + Point<float>(r.getX() + r.getWidth() * 0.75f, r.getCentreY());
    }
    // Reads the text as laid out, not getText(), so a hint or password bullets show up here. A
    // missing layout reads as an empty string.
    String shown() const { return String(field->getParagraph()->getLayout() != nullptr ? field->getParagraph()->getLayout()->text() : std::string()); }

    KDJTextEditor* field = nullptr;
    Edits edits;
    String clipboard;
    int copies = 0;
};

TEST_F(Widgets, ButtonClicksThroughThePeer)
{
    struct Case
    {
        const char* name;
        unsigned states;
        bool cycling;
        std::vector<int> clicks; // modifier and button flags of each click
        std::vector<int> reported;
        int alts, commands, toParent;
    };
    // With cycling, the state reported is the one after the click: three states starting at 0 give
    // 1, 2, 0, 1. Ctrl or Alt alone reports through its own signal and not through clicked, so the
    // reported list stays empty.
    const Case cases[] {
        {"no states: one state", 0, true, {left, left}, {0, 0}, 0, 0, 0},
        {"one state", 1, true, {left}, {0}, 0, 0, 0},
        {"three states cycle", 3, true, {left, left, left, left}, {1, 2, 0, 1}, 0, 0, 0},
        {"without cycling every click reports the state", 3, false, {left, left}, {0, 0}, 0, 0, 0},
        {"Ctrl alone", 2, true, {left | ctrl}, {}, 0, 1, 0},
        {"Alt alone", 2, true, {left | alt}, {}, 1, 0, 0},
        {"Shift is a plain click", 2, true, {left | shift}, {1}, 0, 0, 0},
        {"Ctrl and Alt together are a plain click", 2, true, {left | ctrl | alt}, {1}, 0, 0, 0},
        {"a right click goes to the parent", 2, true, {right}, {}, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& button = add(std::make_unique<KDJTextButton>(7, c.states), {10, 10, 40, 20});
        button.setCycling(c.cycling);
        Clicks clicks;
        button.clicked.connect(&Clicks::clicked, &clicks);
        button.altClicked.connect(&Clicks::altClicked, &clicks);
        button.commandClicked.connect(&Clicks::commandClicked, &clicks);
        button.tick(false);
        // The editor outlives the cases, so presses recorded for the previous one have to be
        // dropped before counting.
        editor->pressesFrom.clear();
        for (int flags : c.clicks)
        {
            // The entry is split in two: left | ctrl becomes the button left and the keys ctrl, so
            // that click() can release the button while Ctrl stays down.
            const int button_ = flags & (left | right);
            click(centreOf(button), flags & ~(left | right), button_);
        }
        EXPECT_EQ(clicks.states, c.reported);
        EXPECT_EQ(clicks.alts, c.alts);
        EXPECT_EQ(clicks.commands, c.commands);
        EXPECT_EQ(static_cast<int>(editor->pressesFrom.size()), c.toParent);
        if (!c.reported.empty())
        {
            EXPECT_EQ(button.getPainter()->layer(KDJTextButton::popLayer).progress.load(), 0.0f) << "a click pops";
        }
        // The cases share one rectangle, so the button leaves the window before the next is added.
        // It stays alive in owned until TearDown, longer than the Clicks object connected to it,
        // which ends with this iteration.
        editor->removeChildComponent(&button);
    }
}

TEST_F(Widgets, ReturnClicksAFocusedButtonAndTabMovesOn)
{
    std::vector<KDJTextButton*> buttons;
    for (int i = 0; i < 3; ++i)
    {
        auto& b = add(std::make_unique<KDJTextButton>(i, 2), {10 + 50 * i, 10, 40, 20});
        b.setWantsKeyboardFocus(true);
        buttons.push_back(&b);
    }
    Clicks clicks;
    buttons[0]->clicked.connect(&Clicks::clicked, &clicks);
    focus(*buttons[0]);
    EXPECT_TRUE(key(KeyPress::returnKey));
    // The button has two states and starts at 0, so its first click reports 1, just as a mouse
    // click would.
    EXPECT_EQ(clicks.states, std::vector<int> {1});
    EXPECT_TRUE(key(KeyPress::tabKey));
    EXPECT_TRUE(buttons[1]->hasKeyboardFocus(false));
    EXPECT_TRUE(key(KeyPress::tabKey, shift));
    EXPECT_TRUE(buttons[0]->hasKeyboardFocus(false));
    // Tab moves to the second button first, so that the backquote has somewhere to go back from:
    // it acts like Shift+Tab and returns the focus to the first.
    EXPECT_TRUE(key(KeyPress::tabKey));
    EXPECT_TRUE(key('`', 0, '`'));
    EXPECT_TRUE(buttons[0]->hasKeyboardFocus(false));

    // A disabled button, or one in a disabled parent, leaves Return to others; Tab and "`" still move.
    buttons[2]->setEnabled(false);
    // keyPressed is called directly, because key() would deliver to the first button, which holds
    // the focus.
    EXPECT_FALSE(buttons[2]->keyPressed(KeyPress(KeyPress::returnKey)));
    EXPECT_TRUE(buttons[2]->keyPressed(KeyPress(KeyPress::tabKey)));
    Component disabledParent;
    KDJTextButton inside(9, 2);
    disabledParent.addAndMakeVisible(inside);
    // The inner button's own flag stays enabled. The framework counts a component as enabled only
    // if its parents are too, and that is what this half checks.
    disabledParent.setEnabled(false);
    Clicks none;
    inside.clicked.connect(&Clicks::clicked, &none);
    EXPECT_FALSE(inside.keyPressed(KeyPress(KeyPress::returnKey)));
    EXPECT_TRUE(inside.keyPressed(KeyPress('`', {}, '`')));
    EXPECT_TRUE(none.states.empty());
}

TEST_F(Widgets, AClickOnAButtonGivesTheFocusBackToTheEditor)
{
    auto& field = add(std::make_unique<KDJTextEditor>(), {100, 100, 100, 26});
    auto& button = add(std::make_unique<KDJTextButton>(1, 1), {10, 10, 40, 20});
    // The focus starts in the text field so that finding it on the editor afterwards proves the
    // click moved it.
    focus(field);
    click(centreOf(button));
    EXPECT_TRUE(editor->hasKeyboardFocus(false));
}

TEST_F(Widgets, DimZoomButtonsLetClicksThrough)
{
    auto& banner = add(std::make_unique<KDJBannerToolbar>(), {0, 374, 450, 22});
    banner.resized();
    banner.updateZoomButtons(200, 100, 2000, 512);
    Clicks clicks;
    // Both zoom buttons report to the same object, so the count is their total: it stays at 0 for
    // the dim button 17, goes to 1 with 18, stays at 1 while 18 is dim, and reaches 2 with 17.
    for (const int id : {17, 18})
        banner.getButton(id)->clicked.connect(&Clicks::clicked, &clicks);
    editor->pressesFrom.clear();
    click(centreOf(*banner.getButton(17)));
    EXPECT_TRUE(clicks.states.empty()) << "the largest step: zoom in is dim";
    ASSERT_EQ(editor->pressesFrom.size(), 1u);
    EXPECT_EQ(editor->pressesFrom.front(), &banner) << "the press lands on the banner and goes on up";
    click(centreOf(*banner.getButton(18)));
    EXPECT_EQ(clicks.states, std::vector<int> {1});

    banner.updateZoomButtons(80, 100, 2000, 512);
    click(centreOf(*banner.getButton(18)));
    EXPECT_EQ(clicks.states.size(), 1u) << "the smallest step: zoom out is dim";
    click(centreOf(*banner.getButton(17)));
    EXPECT_EQ(clicks.states.size(), 2u);
}

TEST_F(Widgets, AHeadsUpClickIsOneGestureAndTheHostChangeComesBack)
{
    // Plays the part of the heads-up display's owner: the control itself announces an index and a
    // normalised value, and this slot applies them to the parameter.
    struct Setter : KDJSignals::Trackable
    {
        KDJAudioProcessor* processor = nullptr;
        // The owner's slot: the value set inside one mouse gesture, so one click is one host gesture.
        void chosen(unsigned index, float normalised)
        {
            auto& parameter = *processor->parameters[index];
            // The value and its notification must fall between begin and end, or the host would
            // see a change outside a gesture.
            parameter.beginGesture(0);
            parameter.setValue(normalised);
            parameter.sendValueChangedMessageToListeners(normalised);
            parameter.endGesture(0);
        }
    } setter;
    setter.processor = processor.get();
    const auto& row = hudTable.bounds;
    auto& hud = add(std::make_unique<KDJHUDControl>(hudTable),
                    {static_cast<int>(row.x), static_cast<int>(row.y), static_cast<int>(row.width), static_cast<int>(row.height)});
    hud.valueChosen.connect(&Setter::chosen, &setter);
    hud.setLanguage(0);
    auto& parameter = *processor->parameters[26];
    // Both sides start from the same value: the parameter is set to 0, and the control is told so
    // explicitly because nothing here forwards parameter changes to it.
    parameter.setValue(valueToNormalised(26, 0.0f));
    hud.parameterChanged(26, parameter.getValue());
    // The recorder is created after the initial value is set, so that the counts below cover the
    // click alone.
    GestureRecorder host(parameter);

    auto& button = *hud.getButtons().front();
    click(centreOf(button));
    EXPECT_EQ(button.getState(), 1u);
    EXPECT_EQ(parameter.getRealValue(), 1.0f);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(button.storedText, String::fromUTF8("Gate Mode: Ducking"));
    // This is the change coming back from the host. It carries the value just chosen, so the
    // button must stay in state 1 and not step on again.
    hud.parameterChanged(26, parameter.getValue());
    EXPECT_EQ(button.getState(), 1u);
}

TEST_F(Widgets, ALinkOpensOnlyItsCheckedAddress)
{
    std::vector<String> opened;
    const auto makeLink = [&](const String& address, int x) -> KDJClickableLink& {
        auto& link = add(std::make_unique<KDJClickableLink>(), {x, 10, 30, 34});
        // The function that opens a page is replaced by one that records the address, so no
        // browser starts during the test.
        link.openPage = [&opened](const String& url) { opened.push_back(url); };
        link.setTextAndTarget("?", address);
        return link;
    };
    auto& help = makeLink(manualAddress, 10);
    auto& empty = makeLink({}, 50);
    auto& foreign = makeLink("https://example.org/", 90);
    // The two links that must not open are clicked first, while an empty list still proves that
    // neither did.
    click(centreOf(empty));
    click(centreOf(foreign));
    EXPECT_TRUE(opened.empty());
    click(centreOf(help));
    EXPECT_EQ(opened, std::vector<String> {String(manualAddress)});
}

TEST_F(Widgets, IdlePanelsAnswerFalseAndAllocateNothing)
{
    auto& tasks = add(std::make_unique<KDJTaskButtons>(), {450, 0, 62, 396});
    auto& main = add(std::make_unique<KDJMainToolbar>(0), {0, 344, 450, 30});
    auto& banner = add(std::make_unique<KDJBannerToolbar>(), {0, 374, 450, 22});
    auto& hud = add(std::make_unique<KDJHUDControl>(hudTable), {458, 130, 46, 26});
    // The panels get their content before the warm-up, so the repaints it causes are over by the
    // time allocations are counted.
    main.presetNameChanged("Hall", false);
    main.modifiedChanged(false);
    hud.setLanguage(0);
    std::vector<KDJComponent*> panels {&tasks, &main, &banner, &hud};
    std::vector<KDJTextButton*> buttons;
    for (auto* panel : panels)
        for (auto* child : panel->getChildren())
            if (auto* button = dynamic_cast<KDJTextButton*>(child))
                buttons.push_back(button);
    // The count guards the loop above. A button that was not a direct child of a panel would be
    // missed, its layers would never be painted to their end, and the idle check would fail for a
    // misleading reason.
    ASSERT_EQ(buttons.size(), 20u);
    // At rest: the layers the constructors started have run out and been announced.
    auto scratch = gfx::Surface::make(4, 4);
    // Ticks and paints alternate as they would between the message and render threads. The extra
    // tick after the loop picks up whatever the last paint finished.
    for (int frame = 0; frame < 3; ++frame)
    {
        for (auto* panel : panels)
            panel->tick(false);
        for (auto* button : buttons)
            button->getPainter()->paint(&scratch->canvas());
    }
    for (auto* panel : panels)
        panel->tick(false);

    bool answered = false;
    startCountingAllocations();
    for (int frame = 0; frame < 10; ++frame)
        for (auto* panel : panels)
            answered = panel->tick(false) || answered;
    // Counting stops before any result is compared or reported, so the test framework's own
    // allocations stay out of the number.
    EXPECT_EQ(stopCountingAllocations(), 0);
    EXPECT_FALSE(answered);
}

TEST_F(Field, TheHintShowsUnfocusedAndEmptyAndTheCaretRestsAtTheMargin)
{
    field->setHint("Your name", 0x80FFFFFFu);
    EXPECT_EQ(shown(), String("Your name"));
    // The hint was set before the first tick, so this one publish covers both the new field and
    // its hint.
    EXPECT_TRUE(field->tick(false)) << "a new field publishes once";
    EXPECT_FALSE(field->tick(false)) << "an unfocused field at rest publishes nothing";
    focus(*field);
    EXPECT_EQ(shown(), String());
    EXPECT_EQ(caretLeft(), 7);
    EXPECT_TRUE(field->tick(false)) << "a focused field repaints for its caret";
    type("ab");
    // Taking the focus away is what would bring the hint back, so this is the moment to see that
    // text prevents it.
    editor->grabKeyboardFocus();
    EXPECT_EQ(shown(), String("ab")) << "no hint over text";
}

// The caret blinks through the ticks, and a focused field asks for a repaint only when it appears or
// disappears: a repaint at every tick redraws the whole window for a caret that did not change.
TEST_F(Field, AFocusedFieldRepaintsOnlyWhenItsCaretBlinks)
{
    focus(*field);
    // Uses up the repaint caused by gaining the focus, which would otherwise be counted as a
    // blink.
    field->tick(false);
    int repaints = 0;
    for (int t = 0; t < 2 * KDJTextEditor::blinkFrames; ++t)
        repaints += field->tick(false) ? 1 : 0;
    // The ticks cover two blink periods, each with one change to hidden and one to shown: 2 x 2 =
    // 4.
    EXPECT_EQ(repaints, 4) << "hidden and shown once per blink";

    // Ticks until the caret is dark, so that finding it lit after typing can be put down to the
    // edit and not to the blink's own phase.
    while (field->getPainter()->caretLit.load())
        field->tick(false);
    type("a");
    EXPECT_TRUE(field->tick(false));
    EXPECT_TRUE(field->getPainter()->caretLit.load()) << "an edit shows the caret at once";
}

TEST_F(Field, TypingPastTheEdgeScrollsAndDeletingScrollsBack)
{
    focus(*field);
    // The furthest right the caret may go: the field's width less both margins and the 7 pixels at
    // which unscrolled text starts.
    const int limit = 100 - 2 * KDJTextEditor::margin - 7;
    type("The quick brown fox jumps");
    ASSERT_GT(field->getParagraph()->getLongestLine(), static_cast<float>(limit));
    EXPECT_EQ(caretLeft(), limit);
    EXPECT_LT(field->getTextOffset().x, 7.0f);
    // Back while the text is wider than the field: its end stays at the limit.
    key(KeyPress::backspaceKey);
    key(KeyPress::backspaceKey);
    // Text starting at 7 puts the caret past the limit once it is wider than limit - 7. Glyph
    // widths depend on the font, so the check is skipped if two deletions already made the text
    // fit.
    if (field->getParagraph()->getLongestLine() > static_cast<float>(limit - 7))
    {
        EXPECT_EQ(caretLeft(), limit);
    }
    // The text had 25 characters; the two deletions above left 23, and twenty more leave the three
    // of "The".
    for (int i = 0; i < 20; ++i)
        key(KeyPress::backspaceKey);
    EXPECT_EQ(field->getText(), String("The"));
    EXPECT_EQ(field->getTextOffset().x, 7.0f) << "fits again: back at the margin";
    // Home shows the start again; End the end.
    type(" quick brown fox jumps over");
    key(KeyPress::homeKey);
    EXPECT_EQ(caretLeft(), 7);
    key(KeyPress::endKey);
    EXPECT_EQ(caretLeft(), limit);
}

TEST_F(Field, ArrowsCollapseOrExtendTheSelection)
{
    field->setText("hello world");
    focus(*field);
    struct Case
    {
        const char* name;
        int keyCode, mods;
        Range<int> expected;
        int caret;
    };
    const Case cases[] {
        {"Left collapses to the start", KeyPress::leftKey, 0, {2, 2}, 2},
        {"Right collapses to the end", KeyPress::rightKey, 0, {7, 7}, 7},
        {"Shift+Left moves the caret's end", KeyPress::leftKey, shift, {2, 6}, 6},
        {"Shift+Right moves the caret's end", KeyPress::rightKey, shift, {2, 8}, 8},
        {"Ctrl+Left goes to the start of the word", KeyPress::leftKey, ctrl, {6, 6}, 6},
        {"Ctrl+Right goes to the end of the word", KeyPress::rightKey, ctrl, {11, 11}, 11},
        {"Ctrl+Up goes to the start", KeyPress::upKey, ctrl, {0, 0}, 0},
        {"Shift+End extends to the end", KeyPress::endKey, shift, {2, 11}, 11},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the selection 2 to 7 with the caret at its right end: the second
        // call extends from the anchor left at 2. That is why Shift+Left gives 2 to 6 and
        // Ctrl+Left lands on 6, where "world" begins.
        field->placeCaret(2, false);
        field->placeCaret(7, true);
        EXPECT_TRUE(key(c.keyCode, c.mods));
        EXPECT_EQ(field->getHighlightedRegion(), c.expected);
        EXPECT_EQ(field->getCaretPosition(), c.caret);
    }
    // Over the space before a word in one press, as Linux fields do.
    field->placeCaret(6, false);
    // Position 6 is already a word start, so the jump crosses the space at 5 and the whole of
    // "hello".
    key(KeyPress::leftKey, ctrl);
    EXPECT_EQ(field->getCaretPosition(), 0);
    // Select all leaves the caret at the start; extending then moves the start.
    EXPECT_TRUE(key('a', ctrl));
    EXPECT_EQ(field->getHighlightedRegion(), Range<int>(0, 11));
    EXPECT_EQ(field->getCaretPosition(), 0);
    // With the caret at 0 the anchor is at 11, so extending to the right shrinks the selection
    // from its left end.
    key(KeyPress::rightKey, shift);
    EXPECT_EQ(field->getHighlightedRegion(), Range<int>(1, 11));
}

TEST_F(Field, EditsGoThroughOneInsertAndSignalOnce)
{
    field->setText("hello world");
    focus(*field);
    field->placeCaret(0, false);
    field->placeCaret(5, true);
    type("J");
    EXPECT_EQ(field->getText(), String("J world"));
    // The count also shows that setText above did not signal, since it ran with the signal already
    // connected.
    EXPECT_EQ(edits.changes, 1) << "typing over a selection is one edit";

    // Nothing to delete still reports an edit, and changes nothing.
    field->placeCaret(0, false);
    EXPECT_TRUE(key(KeyPress::backspaceKey));
    field->placeCaret(field->getTotalNumChars(), false);
    EXPECT_TRUE(key(KeyPress::deleteKey));
    EXPECT_EQ(field->getText(), String("J world"));
    // One for the replacement, one for Backspace at the start and one for Delete at the end.
    EXPECT_EQ(edits.changes, 3);

    // Undo and redo are the host's.
    EXPECT_FALSE(key('z', ctrl));
    EXPECT_FALSE(key('y', ctrl));
    EXPECT_FALSE(key('z', ctrl | shift));
    EXPECT_EQ(field->getText(), String("J world"));
    EXPECT_EQ(edits.changes, 3);
}

TEST_F(Field, ClipboardInAndOut)
{
    focus(*field);
    struct Case
    {
        const char* name;
        String pasted;
        String result;
    };
    const Case cases[] {{"surrounding white space goes", "  word  ", "word"},
                        {"white space alone pastes nothing", " \t\n ", ""},
                        {"a single line takes no line breaks", "two\nlines", "two lines"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        field->setText({});
        // The count is taken after the field is cleared, so the difference below belongs to the
        // paste alone.
        const int before = edits.changes;
        clipboard = c.pasted;
        EXPECT_TRUE(key('v', ctrl));
        EXPECT_EQ(field->getText(), c.result);
        // White space alone is trimmed to nothing. The shortcut is still consumed, but no
        // insertion happens and no change is signalled.
        EXPECT_EQ(edits.changes - before, c.result.isEmpty() ? 0 : 1);
    }
    field->setText("cut me");
    key('a', ctrl);
    EXPECT_TRUE(key('x', ctrl));
    EXPECT_EQ(clipboard, String("cut me"));
    EXPECT_EQ(field->getText(), String());
    field->setText("copy");
    key('a', ctrl);
    EXPECT_TRUE(key(KeyPress::insertKey, ctrl));
    EXPECT_EQ(clipboard, String("copy"));
    // The text is still selected, so the paste replaces it; without the selection the result would
    // be "copycopy".
    EXPECT_TRUE(key(KeyPress::insertKey, shift));
    EXPECT_EQ(field->getText(), String("copy"));
}

TEST_F(Field, PasswordsShowBulletsAndNeverLeave)
{
    field->setPasswordMode(true);
    field->setText("se cret");
    focus(*field);
    // The text has seven characters, its space included, so seven bullets are shown and the space
    // gives nothing away.
    EXPECT_EQ(shown(), String::repeatedString(String::fromUTF8("\xE2\x80\xA2"), 7));
    key('a', ctrl);
    key('c', ctrl);
    // Counting calls catches even a copy of an empty string, which comparing the clipboard's
    // content would miss.
    EXPECT_EQ(copies, 0);
    field->placeCaret(7, false);
    key(KeyPress::leftKey, ctrl);
    // Ordinary word movement would stop at 3, after the space, and so reveal where it is.
    EXPECT_EQ(field->getCaretPosition(), 0) << "a password is one word: its space does not show";
}

TEST_F(Field, TheMenuFollowsTheModes)
{
    struct Case
    {
        const char* name;
        bool password, readOnly, selection;
        // Ids in order; negative for a disabled item, 0 for the separator.
        std::vector<int> items;
    };
    // In password mode the items 4099 and 4100 are left out altogether, while a read-only field
    // keeps its editing items but disables them.
    const Case cases[] {
        {"plain, nothing selected", false, false, false, {4099, -4100, 4101, 4098, 0, 4102}},
        {"plain, with a selection", false, false, true, {4099, 4100, 4101, 4098, 0, 4102}},
        {"password", true, false, true, {4101, 4098, 0, 4102}},
        {"read-only", false, true, true, {-4099, 4100, -4101, -4098, 0, 4102}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        field->setPasswordMode(c.password);
        field->setReadOnly(c.readOnly);
        field->setText("some text");
        field->placeCaret(0, false);
        // Extending to 0 from a caret at 0 leaves the selection empty, so one call serves both
        // kinds of case.
        field->placeCaret(c.selection ? 4 : 0, true);
        std::vector<int> items;
        const auto menu = field->makeContextMenu();
        for (PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back(item.isSeparator ? 0 : item.isEnabled ? item.itemID : -item.itemID);
        }
        EXPECT_EQ(items, c.items);
    }
    // The last case leaves the field read-only, so the modes are reset before the menu actions are
    // tried. The actions are called directly, without opening the menu.
    field->setPasswordMode(false);
    field->setReadOnly(false);
    field->setText("abc");
    field->menuItemChosen(KDJTextEditor::selectAllItem);
    field->menuItemChosen(KDJTextEditor::deleteItem);
    EXPECT_EQ(field->getText(), String());
}

TEST_F(Field, ReadOnlyHasNoCaretAndTakesNoTyping)
{
    field->setText("fixed");
    field->setReadOnly(true);
    focus(*field);
    EXPECT_FALSE(field->getPainter()->mover.staging.showCaret);
    // The modifier decides: a plain "a" would be typing and is refused, while Ctrl+A below selects
    // and is accepted, since selecting and copying change nothing.
    EXPECT_FALSE(key('a', 0, 'a'));
    EXPECT_FALSE(key(KeyPress::backspaceKey));
    EXPECT_FALSE(key('v', ctrl));
    EXPECT_TRUE(key('a', ctrl));
    EXPECT_TRUE(key('c', ctrl));
    EXPECT_EQ(clipboard, String("fixed"));
    EXPECT_EQ(field->getText(), String("fixed"));
    EXPECT_FALSE(field->isTextInputActive());
}

TEST_F(Field, ReturnAndEscapeSignalAndAreConsumedOnlyWhenAsked)
{
    focus(*field);
    EXPECT_TRUE(key(KeyPress::returnKey));
    EXPECT_TRUE(key(KeyPress::escapeKey));
    EXPECT_TRUE(editor->keys.empty());
    field->setConsumeReturnAndEscape(false);
    EXPECT_FALSE(key(KeyPress::returnKey));
    // The second Return still signals although it is no longer consumed; the setting affects
    // whether the key travels on, not whether the field reports it.
    EXPECT_EQ(edits.returns, 2);
    EXPECT_EQ(edits.escapes, 1);
    ASSERT_EQ(editor->keys.size(), 1u) << "passed on to the form";
    EXPECT_EQ(editor->keys.front().getKeyCode(), KeyPress::returnKey);
}

TEST_F(Field, LosingTheFocusPutsTheCaretAtTheStart)
{
    field->setText("hello world");
    focus(*field);
    field->placeCaret(3, false);
    field->placeCaret(8, true);
    editor->grabKeyboardFocus();
    EXPECT_EQ(field->getCaretPosition(), 0);
    EXPECT_EQ(field->getHighlightedRegion(), Range<int>(0, 0));
}

TEST_F(Field, ThePointerPlacesTheCaretAndSelectsWords)
{
    field->setText("hello big world");
    click(rightHalfOf(2));
    ASSERT_TRUE(field->hasKeyboardFocus(false)) << "a click focuses the field";
    EXPECT_EQ(field->getCaretPosition(), 3) << "the nearer edge of the character clicked";
    // Shift keeps the anchor at 3 from the click before, and the right half of character 4 gives
    // position 5.
    click(rightHalfOf(4), shift);
    EXPECT_EQ(field->getHighlightedRegion(), Range<int>(3, 5));

    // Two quick clicks select the word, three the whole text.
    const auto onBig = rightHalfOf(7);
    // The default gap of a second starts a new click count here. The two clicks that follow come
    // 50 ms after the previous release, so they count as the second and third of one series.
    click(onBig);
    click(onBig, 0, left, 50);
    EXPECT_EQ(field->getHighlightedRegion(), Range<int>(6, 9));
    click(onBig, 0, left, 50);
    EXPECT_EQ(field->getHighlightedRegion(), Range<int>(0, 15));

    // Every character's box maps back to the character: hit tests and bounds agree.
    for (int i = 0; i < field->getTotalNumChars(); ++i)
    {
        const auto box = field->getTextBounds({i, i + 1}).getBounds();
        // One pixel inside the left edge must give the position before the character, and one
        // pixel inside the right edge the position after it.
        EXPECT_EQ(field->getCharIndexForPoint({box.getX() + 1, box.getCentreY()}), i) << i;
        EXPECT_EQ(field->getCharIndexForPoint({box.getRight() - 1, box.getCentreY()}), i + 1) << i;
    }
}
} // namespace widget_window_test
} // namespace
