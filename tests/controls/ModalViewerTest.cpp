/*
 * Tests the modal viewer and the text button by calling their event handlers directly, with mouse
 * events built by clickOn, and reads the results from public fields. Viewer wraps a
 * KDJModalViewer, counts its dismiss requests and puts Content objects into it. A Content clears a
 * shared flag in its destructor, so a test can tell when it died after giving up its own pointer.
 * Content taken off the viewer waits in retiredContent until the message loop runs, so the
 * lifetime tests look once before turnTheMessageLoop and once after. The backdrop and glyph tests
 * draw to small surfaces and read back single pixels.
 */
#include "KDJModalViewer.h"
#include "KDJTextButton.h"
#include "../ui/UiTestSupport.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
namespace modal_viewer_test
{
using namespace juce;

// The component is both target and originator, and the press position equals the current one, so
// the event reads as a single press without travel. Empty mods give an event with no button held,
// which suits mouseEnter.
MouseEvent clickOn(Component& component, ModifierKeys mods = ModifierKeys::leftButtonModifier)
{
    const Point<float> at {2.0f, 2.0f};
    return MouseEvent(Desktop::getInstance().getMainMouseSource(), at, mods, MouseInputSource::defaultPressure,
                      MouseInputSource::defaultOrientation, MouseInputSource::defaultRotation,
                      MouseInputSource::defaultTiltX, MouseInputSource::defaultTiltY, &component, &component,
                      Time::getCurrentTime(), at, Time::getCurrentTime(), 1, false);
}

// Lets the message loop turn until nothing is pending.
void turnTheMessageLoop()
{
    // Runs the loop for about 20 milliseconds, enough for messages already queued. Work posted
    // with a longer delay would not be waited for.
    MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Modal content that says when it goes, answers keys as told and can run code from its click handler.
class Content : public Component
{
public:
    // The flag is shared so that it can still be read once this object is gone.
    explicit Content(std::shared_ptr<bool> alive, bool takesKeys = false)
        : aliveFlag(std::move(alive)), takes(takesKeys)
    {
        *aliveFlag = true;
    }
    ~Content() override { *aliveFlag = false; }

    bool keyPressed(const KeyPress&) override
    {
        // Counted even when the key is refused, so a test can tell content that was not asked from
        // content that declined.
        ++keys;
        return takes;
    }
    void mouseDown(const MouseEvent&) override
    {
        // The handler may close the viewer that owns this object. The increment below then still
        // touches a member, which is valid only while the viewer puts off the release.
        if (onClick)
            onClick();
        ++clicks; // still there after whatever the click did
    }

    std::shared_ptr<bool> aliveFlag;
    bool takes;
    int keys = 0;
    int clicks = 0;
    std::function<void()> onClick;
};

// Counts requests without acting on them: a dismiss request alone leaves the modal up, and a test
// that wants it gone calls close itself.
struct Viewer : KDJSignals::Trackable
{
    KDJModalViewer viewer;
    int dismisses = 0;

    Viewer() { viewer.dismissRequested.connect(&Viewer::dismissed, this); }
    void dismissed() { ++dismisses; }

    // The returned pointer is a second owner beside the viewer, so a test about when content dies
    // has to drop it first.
    std::shared_ptr<Content> show(std::shared_ptr<bool> alive, bool dismissable, bool takesKeys = false)
    {
        auto content = std::make_shared<Content>(std::move(alive), takesKeys);
        // One setting, key 0 with value 3, goes along so that tests can see it arrive and see
        // close clear it.
        viewer.showContent(content, {dismissable, {{0, 3}}}, false);
        return content;
    }
};

// The rows cross dismissable with content that takes keys. In the first the content would take
// Escape, yet its count stays 0 and one dismiss is requested. In the third the key reaches the
// content once and its true becomes the viewer's answer.
TEST(ModalViewer, EscapeDismissesOnlyADismissableModal)
{
    struct Case
    {
        const char* name;
        bool dismissable;
        bool contentTakesKeys;
        bool handled;
        int dismisses;
        int contentKeys;
    };
    const Case cases[] {
        {"dismissable: consumed whatever the content would do", true, true, true, 1, 0},
        {"dismissable, content that takes nothing", true, false, true, 1, 0},
        {"not dismissable: the content's answer", false, true, true, 0, 1},
        {"not dismissable, content that takes nothing", false, false, false, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Viewer v;
        const auto content = v.show(std::make_shared<bool>(), c.dismissable, c.contentTakesKeys);
        EXPECT_EQ(v.viewer.keyPressed(KeyPress(KeyPress::escapeKey)), c.handled);
        EXPECT_EQ(v.dismisses, c.dismisses);
        EXPECT_EQ(content->keys, c.contentKeys);
    }
    // With no content there is nobody to pass a key to, so Escape and a plain letter both come
    // back unhandled.
    Viewer empty;
    EXPECT_FALSE(empty.viewer.keyPressed(KeyPress(KeyPress::escapeKey)));
    EXPECT_FALSE(empty.viewer.keyPressed(KeyPress('a')));
}

// The click handler closes the viewer while Content::mouseDown is still on the stack. The viewer
// has to look empty at once but keep the object alive, or the code after onClick would write to
// freed memory.
TEST(ModalViewer, ContentHiddenFromItsOwnClickLivesUntilTheNextTurnOfTheMessageLoop)
{
    Viewer v;
    const auto alive = std::make_shared<bool>();
    {
        auto content = v.show(alive, true);
        content->onClick = [&v] { v.viewer.close(); };
        // Only the viewer owns the content once the shared pointer is reset. If the test kept its
        // own, the content would survive the click even if close let go of it immediately.
        auto* raw = content.get();
        content.reset();
        raw->mouseDown(clickOn(*raw));
        EXPECT_EQ(raw->clicks, 1);
    }
    // Only the destruction waits for the loop. Visibility, children and the options given to show
    // are already back to their empty state here.
    EXPECT_TRUE(*alive);
    EXPECT_FALSE(v.viewer.shown);
    EXPECT_FALSE(v.viewer.isVisible());
    EXPECT_EQ(v.viewer.getNumChildComponents(), 0);
    EXPECT_FALSE(v.viewer.dismissable);
    EXPECT_TRUE(v.viewer.settings.empty());
    turnTheMessageLoop();
    EXPECT_FALSE(*alive);
    EXPECT_TRUE(v.viewer.retiredContent.empty());
}

TEST(ModalViewer, ASecondModalRetiresTheFirst)
{
    Viewer v;
    const auto firstAlive = std::make_shared<bool>();
    const auto secondAlive = std::make_shared<bool>();
    // The returned pointer is dropped, so the test itself does not keep the first content alive.
    v.show(firstAlive, true);
    const auto second = v.show(secondAlive, false);
    // Replacing content retires it just as closing does: the first one is still held here and dies
    // when the loop turns.
    EXPECT_EQ(v.viewer.retiredContent.size(), 1u);
    ASSERT_EQ(v.viewer.getNumChildComponents(), 1); // no dismiss button: not dismissable
    EXPECT_EQ(v.viewer.getChildComponent(0), second.get());
    EXPECT_EQ(v.viewer.content, second);
    EXPECT_FALSE(v.viewer.dismissButton->isVisible());
    turnTheMessageLoop();
    EXPECT_FALSE(*firstAlive);
    EXPECT_TRUE(*secondAlive);
}

TEST(ModalViewer, TakesTheWindowSizeAndAResizeMovesOnlyTheContent)
{
    Viewer v;
    const auto content = v.show(std::make_shared<bool>(), true);
    ASSERT_EQ(v.viewer.getNumChildComponents(), 2);
    EXPECT_EQ(v.viewer.getChildComponent(0), content.get());
    EXPECT_EQ(v.viewer.getChildComponent(1), v.viewer.dismissButton.get()); // on top
    EXPECT_TRUE(v.viewer.shown);
    EXPECT_EQ(v.viewer.getBounds(), Rectangle<int>(0, 0, 512, 396));
    EXPECT_EQ(content->getBounds(), Rectangle<int>(0, 0, 512, 396));
    // The button is 28 square and keeps 4 from the top and right edges: 512 - 4 - 28 = 480.
    EXPECT_EQ(v.viewer.dismissButton->getBounds(), Rectangle<int>(480, 4, 28, 28));
    EXPECT_EQ(v.viewer.settings.at(0), var(3));

    // A resize stretches the content to the new width but leaves the button at 480, which is no
    // longer the right edge.
    v.viewer.setBounds(0, 0, 866, 396);
    EXPECT_EQ(content->getBounds(), Rectangle<int>(0, 0, 866, 396));
    EXPECT_EQ(v.viewer.dismissButton->getBounds(), Rectangle<int>(480, 4, 28, 28));

    // Showing the same content again places the button for the current width: 866 - 4 - 28 = 834.
    // The viewer keeps its wider bounds.
    v.viewer.showContent(content, {true, {}}, true);
    EXPECT_EQ(v.viewer.dismissButton->getBounds(), Rectangle<int>(834, 4, 28, 28));
    EXPECT_EQ(content->getBounds(), Rectangle<int>(0, 0, 866, 396));
}

TEST(ModalViewer, TheDismissButtonAsksForADismiss)
{
    Viewer v;
    v.show(std::make_shared<bool>(), true);
    auto& button = *v.viewer.dismissButton;
    // The tip is checked before the click as well, so that the empty tip afterwards proves a
    // change.
    button.mouseEnter(clickOn(button, {}));
    EXPECT_EQ(button.getTooltip(), String("Dismiss"));
    // The press alone sends the request; no release follows.
    button.mouseDown(clickOn(button));
    EXPECT_EQ(v.dismisses, 1);
    EXPECT_TRUE(button.getTooltip().isEmpty()); // a click takes the tip away
}

TEST(ModalViewer, TheBackdropReplacesThePixelsAtItsOpacity)
{
    struct Case
    {
        float alpha;
        std::uint32_t alphaByte;
    };
    // The byte is the opacity times 255, rounded: 0.925 gives 235.875, so 236, and 0.5 gives
    // 127.5, so 128. Values outside 0 to 1 are clamped.
    const Case cases[] {{0.925f, 236}, {0.5f, 128}, {0.0f, 0}, {-1.0f, 0}, {1.0f, 255}, {2.0f, 255}};
    KDJModalViewer viewer;
    // The colour is opaque, so the alpha read back depends on the painter's opacity alone.
    viewer.getScaffold()->setColour(KDJModalViewer::backdropColourId, 0xFF6F4580u);
    EXPECT_EQ(viewer.painter->alpha, 0.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.alpha);
        auto surface = gfx::Surface::make(4, 4);
        surface->canvas().clear(0xFFFFFFFFu); // what lay there before is replaced, not blended
        viewer.painter->alpha = c.alpha;
        viewer.painter->paint(&surface->canvas());
        // Blending over opaque white would leave 255 in every row, so the lower values show that
        // the pixels were replaced.
        EXPECT_EQ(surface->alphaAt(2, 2), c.alphaByte);
        if (c.alphaByte == 255)
        {
            EXPECT_EQ(surface->pixel(2, 2), 0xFF6F4580u);
        }
    }
    // Showing a modal draws at 0.925.
    viewer.showContent(nullptr, {}, false);
    // Showing sets the opacity even with null content, overriding the 2.0 the loop left behind.
    EXPECT_EQ(viewer.painter->alpha, 0.925f);
}

TEST(TextButton, PlainClicksCycleAndReportTheStateShown)
{
    struct Click
    {
        ModifierKeys mods;
        int expectedState; // -1: no click reported
    };
    struct Case
    {
        const char* name;
        unsigned states;
        bool cycling;
        std::vector<Click> clicks;
    };
    const auto left = ModifierKeys::leftButtonModifier;
    // The state reported is the one after the click: three states starting at 0 report 1, 2, 0, 1.
    // A count of 0 acts as a single state. In the modifier case refused clicks do not advance the
    // state, so Shift still reports 1, and Ctrl with Alt together counts as a click and reports 0.
    const Case cases[] {
        {"one state: state 0 every time", 0, true, {{left, 0}, {left, 0}}},
        {"three states cycle", 3, true, {{left, 1}, {left, 2}, {left, 0}, {left, 1}}},
        {"without cycling the state stays", 3, false, {{left, 0}, {left, 0}}},
        {"Ctrl or Alt alone is not a click; Shift is",
         2,
         true,
         {{left | ModifierKeys::ctrlModifier, -1},
          {left | ModifierKeys::altModifier, -1},
          {left | ModifierKeys::shiftModifier, 1},
          {left | ModifierKeys::ctrlModifier | ModifierKeys::altModifier, 0}}},
        {"a right click goes to the parent", 2, true, {{ModifierKeys::rightButtonModifier, -1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        struct Receiver : KDJSignals::Trackable
        {
            std::vector<int> states;
            void clicked(unsigned state, int id)
            {
                EXPECT_EQ(id, 7);
                states.push_back(static_cast<int>(state));
            }
        } receiver;
        struct Parent : Component
        {
            int presses = 0;
            void mouseDown(const MouseEvent&) override { ++presses; }
        } parent;
        // Declared after the receiver and the parent, so it is destroyed first, while both still
        // exist.
        KDJTextButton button(7, c.states);
        parent.addAndMakeVisible(button);
        button.setCycling(c.cycling);
        button.clicked.connect(&Receiver::clicked, &receiver);
        std::vector<int> expected;
        int toParent = 0;
        for (const auto& click : c.clicks)
        {
            button.mouseDown(clickOn(button, click.mods));
            if (click.expectedState >= 0)
                expected.push_back(click.expectedState);
            // An expected -1 is not enough to count here: a refused Alt click must not reach the
            // parent, while a popup click must.
            toParent += click.mods.isPopupMenu() ? 1 : 0;
        }
        EXPECT_EQ(receiver.states, expected);
        EXPECT_EQ(parent.presses, toParent);
    }
}

TEST(TextButton, DrawsItsGlyphCentredAndItsHoverRound)
{
    KDJTextButton button(0, 1);
    button.setBounds(0, 0, 28, 28);
    button.setText(KDJModalViewer::dismissGlyph, KDJTextStyle(KDJSymbols, 0xFFFFFFFFu, 1, 0xFF111111u, 0, 21.0f));
    Component root;
    root.setSize(40, 40);
    root.addAndMakeVisible(button);

    // Takes a new snapshot and a new surface each time, so nothing from the resting picture
    // carries over into the hovered one.
    auto paint = [&] {
        const auto snapshot = uitest::takeSnapshot(root);
        uitest::renderSoftware(snapshot, 1.0f);
        auto surface = gfx::Surface::make(40, 40);
        uitest::compositeSoftware(snapshot, surface->canvas());
        return surface;
    };
    const auto resting = paint();
    // The cross: ink at the centre, and none in the corners of the button.
    EXPECT_GT(resting->alphaAt(14, 14), 200);
    EXPECT_EQ(resting->alphaAt(1, 1), 0);
    EXPECT_EQ(resting->alphaAt(14, 3), 0);

    button.mouseEnter(clickOn(button, {}));
    // The tick sits between the enter and the picture: it takes up the hover and returns true for
    // the change.
    EXPECT_TRUE(button.tick(false));
    const auto hovered = paint();
    // (14, 3) is 11 above the centre, within the radius of 14, while (1, 1) is about 18 away and
    // stays clear.
    EXPECT_EQ(hovered->alphaAt(14, 3), 0x1a); // inside the circle, outside the cross
    EXPECT_EQ(hovered->alphaAt(1, 1), 0);     // outside the circle
    // Nothing has changed since the last tick, so this one reports nothing.
    EXPECT_FALSE(button.tick(false));
}
} // namespace modal_viewer_test
} // namespace
