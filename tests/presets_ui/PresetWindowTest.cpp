// The browser and a form in a real window: the framework's own menu, focus and key routing through the
// window's peer, as a host drives them. Needs a display.
#include "FormTestSupport.h"
#include "KDJModalViewer.h"
#include "KDJPresetView.h"

#include <gtest/gtest.h>

namespace
{
namespace preset_window_test
{
using namespace juce;
using namespace formtest;

class PresetWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setSize(512, 396);
        window.addToDesktop(0);
        window.setVisible(true);
        pump();
    }

    void TearDown() override
    {
        PopupMenu::dismissAllActiveMenus();
        pump();
        window.removeAllChildren();
    }

    static void pump(int milliseconds = 20) { MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

    bool press(const KeyPress& key) { return window.getPeer()->handleKeyPress(key); }

    // Without a window manager the window takes the focus once the server has mapped it.
    void waitForFocus(Component& component)
    {
        for (int i = 0; i < 50 && !component.hasKeyboardFocus(false); ++i)
        {
            pump();
            component.grabKeyboardFocus();
        }
        ASSERT_TRUE(component.hasKeyboardFocus(false)) << "the window did not take the keyboard focus";
    }

    Component window;
};

struct Recorder : KDJSignals::Trackable
{
    void menu(bool open) { menuStates.push_back(open); }
    void form(KDJModalViewer::ModalSettings settings) { kinds.push_back(static_cast<int>(settings.values[0])); }
    std::vector<bool> menuStates;
    std::vector<int> kinds;
};

TEST_F(PresetWindow, AMenuShownAndDismissedReportsBackAndLeavesTheButtons)
{
    Store s;
    s.store().applyPresetByUuid("u-a");
    KDJPresetView view(s.t->store);
    Recorder recorder;
    view.menuOpenChanged.connect(&Recorder::menu, &recorder);
    window.addAndMakeVisible(view);
    view.setBounds(0, 0, 450, 344);
    pump();

    auto& gear = *view.getToolbarButtons()[1].button;
    gear.mouseEnter(MouseEvent(Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                               0.0f, &gear, &gear, Time::getCurrentTime(), {5.0f, 5.0f}, Time::getCurrentTime(), 1,
                               false));
    view.showPresetMenu({});
    pump();
    EXPECT_EQ(recorder.menuStates, std::vector<bool> {true});
    EXPECT_TRUE(PopupMenu::dismissAllActiveMenus());
    pump(50);
    EXPECT_EQ(recorder.menuStates, (std::vector<bool> {true, false}));
    EXPECT_TRUE(gear.getPainterData().hovered);

    // A row's menu for a preset that went meanwhile never opens.
    view.showPresetMenu(unlistedPreset());
    pump();
    EXPECT_FALSE(PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ(recorder.menuStates.size(), 2u);
}

TEST_F(PresetWindow, TheListTakesTheFocusAndKeysTravelUpToThePanel)
{
    Store s;
    s.store().applyPresetByUuid("u-a");
    KDJPresetView view(s.t->store);
    Recorder recorder;
    view.presetFormRequested.connect(&Recorder::form, &recorder);
    window.addAndMakeVisible(view);
    // No width yet: nothing laid out, the list takes the focus all the same. Showing the panel reloaded
    // the store; its rebuild comes first.
    view.setBounds(0, 0, 0, 344);
    pump();
    waitForFocus(*view.getList());
    const auto* before = view.getList().get();
    view.refresh();
    EXPECT_NE(view.getList().get(), before);
    EXPECT_TRUE(view.getList()->hasKeyboardFocus(false));
    EXPECT_EQ(view.getList()->getHeight(), 0);

    view.setBounds(0, 0, 450, 344);
    // The list's arrows first, then the panel's letters, through the window's own key routing.
    EXPECT_TRUE(press(KeyPress(KeyPress::downKey)));
    EXPECT_EQ(s.store().current().get(), s.store().indexOfUuid("u-b").get());
    EXPECT_TRUE(press(KeyPress('e', 0, 'e')));
    EXPECT_TRUE(press(KeyPress('n', ModifierKeys::ctrlModifier, 'n')));
    EXPECT_EQ(recorder.kinds, (std::vector<int> {2, 0}));
}

TEST_F(PresetWindow, TabWalksAFormRoundAndReturnSubmitsFromAField)
{
    Store s;
    KDJModalViewer viewer;
    window.addAndMakeVisible(viewer);
    const auto form = s.form(request(0));
    viewer.showContent(form, request(0), false);
    auto* name = field(*form, "Preset Name");
    waitForFocus(*name);

    const auto& order = form->focusOrder;
    for (std::size_t i = 1; i <= order.size(); ++i)
    {
        press(KeyPress(KeyPress::tabKey));
        EXPECT_TRUE(order[i % order.size()]->hasKeyboardFocus(false)) << describe(*form, order[i % order.size()].get());
    }
    press(KeyPress(KeyPress::tabKey, ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE(order.back()->hasKeyboardFocus(false));
    press(KeyPress(KeyPress::tabKey));
    ASSERT_TRUE(name->hasKeyboardFocus(false));

    // Return in the empty name field reaches the form, which says what is missing.
    EXPECT_TRUE(press(KeyPress(KeyPress::returnKey, 0, '\r')));
    EXPECT_EQ(errorOf(*form), KDJPresetModal::nameRequired);
    EXPECT_TRUE(s.opener.closes.empty());
    for (const char c : std::string("Hush"))
        press(KeyPress(c, 0, static_cast<juce_wchar>(c)));
    EXPECT_TRUE(press(KeyPress(KeyPress::returnKey, ModifierKeys::shiftModifier, '\r')));
    EXPECT_EQ(s.opener.closes, std::vector<unsigned int> {1});
    EXPECT_FALSE(s.userPreset("Hush").is_null());
}
} // namespace preset_window_test
} // namespace
