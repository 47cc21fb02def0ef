// The three panels without a window: names and tooltips, restyling on a theme switch, the preset name and its
// delayed modified mark, the zoom buttons and their scale steps, the menu buttons and the task buttons.

#include "KDJBannerToolbar.h"
#include "KDJLookAndFeelWrapper.h"
#include "KDJMainToolbar.h"
#include "KDJTaskButtons.h"
#include "KDProductTables.h"
#include "findScaleSteps.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace
{
namespace toolbar_test
{
using namespace juce;

// The shared look and feel in a theme for the test's length.
struct Themed
{
    // The theme lives in the shared instance, so the destructor must put theme 0 back, or a later
    // test could start in this one's colours. The shared_ptr member keeps that instance alive
    // until the destructor body has run.
    explicit Themed(int theme) : wrapper(KDJLookAndFeelWrapper::getInstance()) { wrapper->lookAndFeel.setTheme(theme); }
    ~Themed() { wrapper->lookAndFeel.setTheme(0); }
    void switchTo(int theme) { wrapper->lookAndFeel.setTheme(theme); }
    std::shared_ptr<KDJLookAndFeelWrapper> wrapper;
};

// Reads the colour of the first run only. A state without content, text or runs gives 0, a value
// no test here expects, so a missing label fails the comparison instead of crashing it.
std::uint32_t labelColour(const KDJTextButton& button, unsigned state)
{
    const auto content = button.getStateData(state);
    if (content == nullptr || !content->text.has_value() || content->text->runs.empty())
        return 0;
    return content->text->runs.front().getStyle().colour;
}

// Returns the content object of the state the button is in now, not its text. Comparing two
// results compares addresses: equal means the name was not built again, unequal means it was, even
// when the words are the same.
std::shared_ptr<const KDJTextButton::ButtonData> nameContent(const KDJMainToolbar& toolbar)
{
    const auto* button = toolbar.getButton(KDJMainToolbar::nameButton);
    return button->getStateData(button->getState());
}

// Places a panel where the editor puts it.
void place(Component& panel, const KDRect& r)
{
    panel.setBounds(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height));
}

TEST(Toolbars, EveryButtonIsNamedForItsTooltip)
{
    KDJMainToolbar main(0);
    KDJBannerToolbar banner;
    // Id 10 is left out because its text changes with the lit side. The ids split at 12: 4 to 11
    // belong to the main toolbar and 12 to 19 to the banner, eight each, which is what the two
    // size checks count.
    const std::pair<int, const char*> names[] {
        {4, "Undo"},         {5, "Redo"},         {6, "Prev Preset"},   {7, "Presets"},  {8, "Next Preset"},
        {9, "Toggle A/B"},   {11, "Toggle A/B"},  {12, "Preferences"},  {13, "Diagnostics"}, {14, "Manual"},
        {15, "Language"},    {16, "Settings URL"}, {17, "Zoom"},        {18, "Zoom"},    {19, "MIDI Learn"},
    };
    for (const auto& [id, name] : names)
    {
        SCOPED_TRACE(id);
        const auto* button = id < 12 ? main.getButton(id) : banner.getButton(id);
        // Ends the test on a null button, since the next checks read through the pointer.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->storedText, String(name));
        EXPECT_FALSE(button->getWantsKeyboardFocus());
    }
    // An id whose text is not fixed and an id that has no button both give an empty name.
    EXPECT_EQ(main.getButtonName(10), "");
    EXPECT_EQ(main.getButtonName(42), "");
    EXPECT_EQ(main.getButtons().size(), 8u);
    EXPECT_EQ(banner.getButtons().size(), 8u);

    // The copy button names the direction of the copy; the lit side follows.
    EXPECT_EQ(main.getButton(10)->storedText, String("Copy A to B"));
    EXPECT_EQ(main.getButton(9)->getState(), 1u);
    EXPECT_EQ(main.getButton(11)->getState(), 0u);
    main.setABState(true);
    EXPECT_EQ(main.getButton(10)->storedText, String("Copy B to A"));
    EXPECT_EQ(main.getButton(9)->getState(), 0u);
    EXPECT_EQ(main.getButton(11)->getState(), 1u);
    // The constructor's argument picks the side, 0 for A and 1 for B, and the copy text must be
    // right without any call to setABState.
    KDJMainToolbar startingOnB(1);
    EXPECT_EQ(startingOnB.getButton(10)->storedText, String("Copy B to A"));
}

TEST(Toolbars, ButtonsSitAtTheirTablePlacesInsideThePanels)
{
    KDJMainToolbar main(0);
    KDJBannerToolbar banner;
    KDJTaskButtons tasks;
    place(main, editorAreas.mainToolbar);
    place(banner, editorAreas.banner);
    place(tasks, editorAreas.sidebar);
    // A child's bounds are relative to its parent, so these are places inside the panel, not in
    // the window.
    EXPECT_EQ(main.getButton(7)->getBounds(), Rectangle<int>(85, 0, 276, 30));
    EXPECT_EQ(main.getButton(9)->getBounds(), Rectangle<int>(390, 3, 21, 24));
    EXPECT_EQ(banner.getButton(17)->getBounds(), Rectangle<int>(422, 0, 24, 22));
    // The task column takes off its x only: its top is the window's.
    EXPECT_EQ(tasks.getButton(advancedPaneButton)->getBounds(), Rectangle<int>(11, 274, 40, 40));
    EXPECT_EQ(tasks.getButton(currentSettingsButton)->getBounds(), Rectangle<int>(0, 0, 62, 62));
}

TEST(Toolbars, AThemeSwitchRestylesEveryButtonAndKeepsTheStates)
{
    // Declared before the panels so that it is destroyed after them: both are built under theme 0
    // and are gone when the destructor sets the theme again.
    Themed theme(0);
    KDJMainToolbar main(0);
    KDJBannerToolbar banner;
    place(main, editorAreas.mainToolbar);
    main.presetNameChanged("Hall", false);
    main.modifiedChanged(false);
    main.undoStateChanged(true, false);
    main.setABState(true);
    banner.getButton(12)->setState(1);
    // Holding this pointer keeps the old content alive, so the new content cannot be given the
    // same address. Otherwise the later check for a different pointer could fail by chance.
    const auto nameBefore = nameContent(main);

    // The colours have their alpha first. The switch turns the ink from black to white and keeps
    // the alpha: D9, about 85 %, for the previous-preset button at rest and FF for undo when it is
    // on. Undo when off has 59, about 35 %.
    EXPECT_EQ(labelColour(*main.getButton(6), 0), 0xD9000000u);
    EXPECT_EQ(labelColour(*main.getButton(4), 1), 0xFF000000u);
    theme.switchTo(1);
    // The two panels have no common parent here, so each gets its own call, which then reaches the
    // panel's children.
    main.sendLookAndFeelChange();
    banner.sendLookAndFeelChange();

    EXPECT_EQ(labelColour(*main.getButton(6), 0), 0xD9FFFFFFu);
    EXPECT_EQ(labelColour(*main.getButton(4), 1), 0xFFFFFFFFu);
    EXPECT_EQ(labelColour(*main.getButton(4), 0), 0x59FFFFFFu);
    EXPECT_EQ(labelColour(*main.getButton(10), 0), 0xD9FFFFFFu);
    // Undo and redo were set to different states so that a mix-up shows. B lit is the opposite of
    // what a panel built with 0 starts with, so a restyle that fell back to the starting states
    // would fail here.
    EXPECT_EQ(main.getButton(4)->getState(), 1u);
    EXPECT_EQ(main.getButton(5)->getState(), 0u);
    EXPECT_EQ(main.getButton(9)->getState(), 0u) << "B stays lit";
    EXPECT_EQ(main.getButton(11)->getState(), 1u);
    EXPECT_EQ(main.getButton(10)->storedText, String("Copy B to A"));
    EXPECT_EQ(banner.getButton(12)->getState(), 1u);
    EXPECT_NE(nameContent(main), nameBefore) << "the same name drawn again, in the new colour";
    EXPECT_EQ(main.getButton(7)->getScaffold()->findColour(KDJTextButton::fillOn), 0x26FFFFFFu);
}

TEST(Toolbars, NothingIsDrawnOrThrownBeforeTheNameAndFlagAreKnown)
{
    KDJMainToolbar main(0);
    EXPECT_NO_THROW(main.sendLookAndFeelChange());
    EXPECT_NO_THROW(main.updatePresetName(true));
    // A name is shown once both it and the flag are known, in either order: here the flag comes
    // first, in the next test the name does. The delay applies only to a change on a name that is
    // already shown.
    main.modifiedChanged(true);
    EXPECT_FALSE(main.getDeferredRefresh().isTimerRunning()) << "no name yet";
    EXPECT_FALSE(main.hasShownName());
    main.presetNameChanged("Plate", false);
    EXPECT_TRUE(main.hasShownName());
    EXPECT_TRUE(main.showsModifiedName()) << "a flag seeded before the name shows at once";
}

TEST(Toolbars, TheModifiedMarkAppearsLaterAndGoesAtOnce)
{
    KDJMainToolbar main(0);
    place(main, editorAreas.mainToolbar);
    main.presetNameChanged("Hall", false);
    main.modifiedChanged(false);
    ASSERT_TRUE(main.hasShownName());
    EXPECT_FALSE(main.showsModifiedName());
    auto& refresh = main.getDeferredRefresh();

    // Modified: the italic name comes with the deferred refresh, 300 ms later.
    const auto regular = nameContent(main);
    main.modifiedChanged(true);
    EXPECT_TRUE(refresh.isTimerRunning());
    EXPECT_EQ(refresh.getTimerInterval(), 300);
    EXPECT_FALSE(main.showsModifiedName());
    EXPECT_EQ(nameContent(main), regular);
    main.modifiedChanged(true); // a repeat changes nothing
    // Called by hand in place of the 300 ms wait, so the test needs no message loop. The callback
    // must stop its own timer, or the refresh would repeat every 300 ms.
    refresh.timerCallback();
    EXPECT_FALSE(refresh.isTimerRunning());
    EXPECT_TRUE(main.showsModifiedName());
    EXPECT_NE(nameContent(main), regular);

    // Not modified: regular at once.
    main.modifiedChanged(false);
    EXPECT_FALSE(main.showsModifiedName());

    // Modified and back within the 300 ms: the name never leaves regular, and the refresh finds nothing.
    main.modifiedChanged(true);
    main.modifiedChanged(false);
    const auto settled = nameContent(main);
    main.modifiedChanged(true);
    EXPECT_TRUE(refresh.isTimerRunning()) << "still the first refresh";
    main.modifiedChanged(false);
    // The callback goes by the flag as it is now, not as it was when the timer started. Started by
    // true and run after false, it finds the regular name already shown and leaves the same
    // content object in place.
    refresh.timerCallback();
    EXPECT_FALSE(main.showsModifiedName());
    EXPECT_EQ(nameContent(main), settled);
}

TEST(Toolbars, ARepeatedNameDoesNothingAndALongOneIsCut)
{
    KDJMainToolbar main(0);
    // The cut depends on the width of the button, so the panel gets its bounds before the long
    // name is set.
    place(main, editorAreas.mainToolbar);
    main.modifiedChanged(false);
    main.presetNameChanged("Hall", false);
    const auto shown = nameContent(main);
    // Only the bool differs from the call before, and it does not cause a new drawing by itself:
    // the content stays the same object.
    main.presetNameChanged("Hall", true);
    EXPECT_EQ(nameContent(main), shown);

    main.presetNameChanged("A Very Long Preset Name That Cannot Possibly Fit On The Button At All", false);
    const auto content = nameContent(main);
    ASSERT_TRUE(content != nullptr && content->paragraph.has_value());
    const auto* layout = content->paragraph->getLayout();
    ASSERT_NE(layout, nullptr);
    // A single line whose range ends before the last character means the name was cut, not
    // wrapped. Its room is the button's width of 276 less 20, which is 256, and the extra 0.01
    // allows for float rounding.
    ASSERT_EQ(layout->lineCount(), 1u);
    EXPECT_LT(layout->lineRange(0).second, layout->characterCount()) << "cut";
    EXPECT_LE(layout->longestLine(), 256.01f) << "within the button less 20";
    // Every state shows the name.
    EXPECT_EQ(main.getButton(7)->getStateData(0), main.getButton(7)->getStateData(1));
}

TEST(Toolbars, ScaleStepsAroundTheCurrentScale)
{
    struct Case
    {
        const char* name;
        int current, minimum, maximum, base;
        ScaleSteps expected;
    };
    // The expected values are canGrow, canShrink, smaller and larger. The steps are 80, 100, 120,
    // 140 and 200, and one fits when base * step / 100 lies within the limits, ends included. With
    // base 866 and a maximum of 1511, 140 gives about 1212 and fits, while 200 gives 1732 and does
    // not. A blocked direction repeats the current step.
    const Case cases[] {
        {"110 %, all five fit: 100 is nearest (a tie keeps the smaller)", 110, 100, 2000, 512, {true, true, 80, 120}},
        {"at the largest", 200, 100, 2000, 512, {false, true, 140, 200}},
        {"at the smallest", 80, 100, 2000, 512, {true, false, 80, 100}},
        {"the wide pane in the narrow host limits: 200 % does not fit", 140, 453, 1511, 866, {false, true, 120, 140}},
        {"80 % is below the narrow host's minimum width", 100, 453, 1511, 512, {true, false, 100, 120}},
        {"nothing fits", 100, 5000, 6000, 512, {false, false, 100, 100}},
        {"a width exactly at the limits fits", 100, 512, 512, 512, {false, false, 100, 100}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto s = findScaleSteps(c.current, c.minimum, c.maximum, c.base);
        EXPECT_EQ(s.canGrow, c.expected.canGrow);
        EXPECT_EQ(s.canShrink, c.expected.canShrink);
        EXPECT_EQ(s.smaller, c.expected.smaller);
        EXPECT_EQ(s.larger, c.expected.larger);
    }
}

TEST(Toolbars, NearestScaleStepWithinTheLimits)
{
    struct Case
    {
        const char* name;
        float percent;
        int minimum, maximum, base;
        int expected;
    };
    // A step that does not fit does not count, however near it is: 190 is only 10 from 200, but
    // 866 * 2 = 1732 is above 1511, so the answer is 140. Comparisons with NaN are false, so it
    // has no nearest step and must give 100, as when nothing fits.
    const Case cases[] {
        {"between 140 and 200, nearer 140", 156.25f, 100, 2000, 512, 140},
        {"a tie keeps the smaller", 110.0f, 100, 2000, 512, 100},
        {"below the smallest", 10.0f, 100, 2000, 512, 80},
        {"above the largest", 900.0f, 100, 2000, 512, 200},
        {"200 % of the wide pane is beyond the host's maximum", 190.0f, 453, 1511, 866, 140},
        {"nothing fits", 120.0f, 5000, 6000, 512, 100},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 100, 2000, 512, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestScaleStep(c.percent, c.minimum, c.maximum, c.base), c.expected) << c.name;
}

TEST(Toolbars, ZoomButtonsDimWhereTheWindowCannotGoAndNameTheNextStep)
{
    struct Case
    {
        const char* name;
        int percent, minimum, maximum;
        unsigned zoomIn, zoomOut;
        const char *inTip, *outTip;
    };
    // The tips give the step as a factor without trailing zeros: 120 reads 1.2x and 200 reads 2x.
    // A dim button names the step the window is already at, so zooming in at 200 still says 2x.
    const Case cases[] {
        {"110 %", 110, 100, 2000, 1, 1, "Zoom: 1.2x", "Zoom: 0.8x"},
        {"largest", 200, 100, 2000, 0, 1, "Zoom: 2x", "Zoom: 1.4x"},
        {"smallest", 80, 100, 2000, 1, 0, "Zoom: 1x", "Zoom: 0.8x"},
        {"no step fits", 100, 5000, 6000, 0, 0, "Zoom: 1x", "Zoom: 1x"},
    };
    KDJBannerToolbar banner;
    // These references are used again after the theme switch, so the banner has to restyle its
    // button objects in place. Replacing them would leave the references dangling.
    auto& zoomIn = *banner.getButton(17);
    auto& zoomOut = *banner.getButton(18);
    bool takes = false, children = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        banner.updateZoomButtons(c.percent, c.minimum, c.maximum, 512);
        EXPECT_EQ(zoomIn.getState(), c.zoomIn);
        EXPECT_EQ(zoomOut.getState(), c.zoomOut);
        EXPECT_EQ(zoomIn.storedText, String(c.inTip));
        EXPECT_EQ(zoomOut.storedText, String(c.outTip));
        // The call fills in both arguments. Only the first matters here, whether the button itself
        // takes clicks, and it has to change together with the state.
        zoomIn.getInterceptsMouseClicks(takes, children);
        EXPECT_EQ(takes, c.zoomIn == 1) << "a dim zoom button lets clicks through";
        zoomOut.getInterceptsMouseClicks(takes, children);
        EXPECT_EQ(takes, c.zoomOut == 1);
    }
    // A theme switch keeps the factors.
    banner.updateZoomButtons(110, 100, 2000, 512);
    // No zoom update follows the switch, so the restyle itself must leave the tip with its factor.
    banner.sendLookAndFeelChange();
    EXPECT_EQ(zoomIn.storedText, String("Zoom: 1.2x"));
}

TEST(Toolbars, MenuButtonsGoOffWhenTheMenuCloses)
{
    KDJBannerToolbar banner;
    // These four can stay in state 1 and depend on resetMenuButtons to return to 0. The manual and
    // settings URL buttons do not cycle, so the reset is not checked for them.
    for (const int id : {12, 13, 15, 19})
    {
        EXPECT_TRUE(banner.getButton(id)->isCycling()) << id;
        banner.getButton(id)->setState(1);
    }
    EXPECT_FALSE(banner.getButton(14)->isCycling());
    EXPECT_FALSE(banner.getButton(16)->isCycling());
    banner.resetMenuButtons();
    for (const int id : {12, 13, 15, 19})
        EXPECT_EQ(banner.getButton(id)->getState(), 0u) << id;
    // MIDI learn flashes until stopped.
    const auto& flash = banner.getButton(19)->getPainter()->layer(KDJTextButton::flashLayer);
    EXPECT_EQ(flash.time.load(), 1000.0f);
    EXPECT_EQ(flash.repeatLimit, 1);
    EXPECT_EQ(flash.repeatStep, 0);
}

TEST(Toolbars, TaskButtonsFromTheirRows)
{
    KDJTaskButtons tasks;
    EXPECT_EQ(tasks.getButtons().size(), 3u) << "no prerelease row in this product";
    EXPECT_EQ(tasks.getButton(prereleaseButton), nullptr);
    const std::pair<KDTaskButtonId, const char*> labels[] {{advancedPaneButton, "Advanced Controls"},
                                                           {pluginOptionsButton, "Show Plugin Options"},
                                                           {currentSettingsButton, "Get Current Settings"},
                                                           {prereleaseButton, "Prerelease Version"}};
    for (const auto& [id, label] : labels)
    {
        EXPECT_EQ(KDJTaskButtons::getButtonLabel(id), String(label));
        // The prerelease label is checked although this product has no such button: getButtonLabel
        // is static and answers without a row, while getButton gives null.
        if (const auto* button = tasks.getButton(id))
        {
            EXPECT_EQ(button->storedText, String(label));
            EXPECT_FALSE(button->getWantsKeyboardFocus());
            // The advanced pane button is the one with an on and an off state, so it alone cycles.
            // The others have a single state and show the pointing hand instead.
            EXPECT_EQ(button->getStateCount(), id == advancedPaneButton ? 2u : 1u);
            EXPECT_EQ(button->isCycling(), id == advancedPaneButton);
            EXPECT_EQ(button->hasPointingHandCursor(), id != advancedPaneButton);
        }
    }
    EXPECT_EQ(KDJTaskButtons::getButtonLabel(static_cast<KDTaskButtonId>(1)), String());
    // The starting values are the opposite of the expected ones, so the call must write both. The
    // column lets clicks through between its buttons, while the buttons still take theirs.
    bool takes = true, children = false;
    tasks.getInterceptsMouseClicks(takes, children);
    EXPECT_FALSE(takes);
    EXPECT_TRUE(children);
}

TEST(Toolbars, TheSlotsTakeThePresetStoreAndUndoHistorySignals)
{
    // The signals as the preset store and the undo history declare them.
    KDJSignals::Signal<void(juce::String const&, bool)> presetNameChanged;
    KDJSignals::Signal<void(bool)> modifiedChanged;
    KDJSignals::Signal<void(bool, bool), KDJSignals::Lib::CollectorDefault<void>> undoStateChanged;
    KDJMainToolbar main(0);
    // The slots are connected as member pointers, so this test also stops building when a slot's
    // parameters no longer suit its signal.
    presetNameChanged.connect(&KDJMainToolbar::presetNameChanged, &main);
    modifiedChanged.connect(&KDJMainToolbar::modifiedChanged, &main);
    undoStateChanged.connect(&KDJMainToolbar::undoStateChanged, &main);
    modifiedChanged.emit(false);
    presetNameChanged.emit("Room", false);
    // The order is undo, then redo, so this pair must light button 5 and leave button 4 off.
    undoStateChanged.emit(false, true);
    EXPECT_EQ(main.getPresetName().get(), String("Room"));
    EXPECT_TRUE(main.hasShownName());
    EXPECT_EQ(main.getButton(4)->getState(), 0u);
    EXPECT_EQ(main.getButton(5)->getState(), 1u);
}
} // namespace toolbar_test
} // namespace
