// The diagnostics panel in a real pop-up menu on the virtual display: a click copies the report, the
// confirmation shows, and the menu closes on its own a little later without choosing anything.
#include "KDJAudioProcessor.h"
#include "KDJDiagnostic.h"
#include "KDJPopupMenu.h"
#include "TextCaches.h"

#include "WindowTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>

namespace editortest
{
// Defined in another source file. A test clears it before an action and then reads from it what
// the action copied.
extern juce::String clipboard;
}

namespace
{
namespace diagnostic_menu_window_test
{
using Clock = std::chrono::steady_clock;
using windowtest::clickAt;
using windowtest::findOnDesktop;
using windowtest::pumpFor;
using windowtest::pumpUntil;

// A window with the keyboard focus, as the editor a person works in: a menu closes at once while the
// application is not in front.
class DiagnosticMenuWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setBounds(40, 40, 200, 120);
        window.setWantsKeyboardFocus(true);
        window.addToDesktop(0);
        window.setVisible(true);
        // Each poll asks for the focus again, so a request that came too early is repeated and not
        // lost.
        pumpUntil(
            [this] {
                window.grabKeyboardFocus();
                return juce::Process::isForegroundProcess();
            },
            30000);
        // A fatal failure in SetUp keeps the test body from running, so no menu test starts in a
        // background process.
        ASSERT_TRUE(juce::Process::isForegroundProcess());
    }

    void TearDown() override
    {
        // A menu still open here has window as its target, so it is dismissed, and its messages
        // pumped, before the fixture destroys window.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpFor(50);
    }

    juce::Component window;
};

struct MenuRun
{
    void show(juce::PopupMenu menu, juce::Component& target)
    {
        // showMenuAsync returns at once and the callback keeps this, so a MenuRun must stay where
        // it is until the menu has reported.
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target), [this](int chosen) {
            result = chosen;
            finished = true;
            finishedAt = Clock::now();
        });
    }

    // Differs from 0, which a dismissed menu reports, and from the item IDs used here, so a result
    // that was never set stands out.
    int result = -1;
    bool finished = false;
    // Holds a usable time only once finished is true.
    Clock::time_point finishedAt;
};

TEST_F(DiagnosticMenuWindow, AClickCopiesConfirmsAndClosesTheMenuLater)
{
    KDJAudioProcessor processor;
    KDJDiagnostic::Source source;
    source.processor = &processor;
    source.dspLoad = processor.dspLoad;
    source.gpuLoad = processor.gpuLoad;
    juce::LookAndFeel_V4 lookAndFeel;
    editortest::clipboard.clear();

    MenuRun run;
    run.show(getDiagnosticsMenu(source, lookAndFeel), window);
    TextCaches* panel = nullptr;
    // The search is repeated on each poll and assigns panel as it goes, because the menu's window
    // appears only after messages have run.
    pumpUntil([&panel] { return (panel = findOnDesktop<TextCaches>()) != nullptr && panel->isShowing(); }, 30000);
    ASSERT_NE(panel, nullptr);
    pumpFor(300);

    clickAt(*panel, {20.0f, 20.0f});
    const auto clicked = Clock::now();
    // This wait has to stay shorter than panelDismissDelayMs, or the menu would be gone before the
    // check of run.finished below.
    pumpFor(300);
    EXPECT_TRUE(editortest::clipboard.startsWith("# Orvalume Info\n")) << editortest::clipboard;
    EXPECT_TRUE(panel->copied);
    EXPECT_FALSE(run.finished) << "the confirmation shows before the menu closes";

    pumpUntil([&run] { return run.finished; }, 30000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, 0) << "the panel is never the menu's result";
    // The time is taken after clickAt returns, a little later than the press itself, so the
    // measured span can fall short of the delay; 50 ms allow for that.
    EXPECT_GE(run.finishedAt - clicked, std::chrono::milliseconds(KDJDiagnostic::panelDismissDelayMs - 50));
}

TEST_F(DiagnosticMenuWindow, AnItemWithoutDismissDelayNeverClosesTheMenu)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize(120, 40);
    // Taken before the move below, since the menu item owns the content from then on.
    auto* inside = content.get();
    juce::PopupMenu menu;
    // The second constructor argument is the dismiss delay, and 0 means none. Choosing the item
    // would report 5, so the 0 expected at the end can only come from the dismissal.
    menu.addCustomItem(5, std::make_unique<KDJPopupMenu::CustomComponent>(std::move(content), 0), nullptr, {});

    MenuRun run;
    run.show(menu, window);
    pumpUntil([inside] { return inside->isShowing(); }, 30000);
    ASSERT_TRUE(inside->isShowing());
    pumpFor(300);

    clickAt(*inside, {20.0f, 20.0f});
    pumpFor(1500);
    EXPECT_FALSE(run.finished);

    juce::PopupMenu::dismissAllActiveMenus();
    // Waiting here lets the callback write to run while run still exists.
    pumpUntil([&run] { return run.finished; }, 30000);
    EXPECT_EQ(run.result, 0);
}
} // namespace diagnostic_menu_window_test
} // namespace
