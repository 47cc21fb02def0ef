// The diagnostics panel without a display: the menu it makes, its size, what a paint and a click do, and the
// custom menu item that hosts it.
#include "KDJDiagnostic.h"
#include "KDJPopupMenu.h"
#include "TextCaches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
namespace diagnostic_panel_test
{
using Load = KDJDiagnostic::Load;

// Load records carry steady-clock times, so a test must stamp them from this clock; wall-clock
// time has another starting point.
std::int64_t nanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A load record of running audio: its latest block came just now.
Load loadOf(float mean)
{
    auto load = std::make_shared<KDJAudioProcessor::CPUUsage>();
    load->mean = mean;
    // Without a recent time the DSP line would read "Audio not running" whatever the mean is.
    load->lastBlockNanoseconds = nanosecondsNow();
    return load;
}

// Values are already text, as the formatter takes them: the sample rate is in kHz, so latency 0 at
// 48 gives "0 (0 ms)".
const KDJDiagnostic::Map report {
    {"architecture", "x86_64"}, {"version", "3.15.0"}, {"format", "VST3"}, {"sampleRate", "48"},
    {"bufferSize", "512"}, {"channels", "Stereo -> Stereo"}, {"latency", "0"}, {"scale", "1.00"},
};

// The one item of a panel menu, with its content.
struct Panel
{
    // Looks into the member menu, not the moved-from argument, and keeps pointers into it, so a
    // Panel must not be copied or moved. An empty menu or another component type leaves caches
    // null; a non-null caches therefore proves item and custom as well, and tests assert only that
    // one.
    explicit Panel(juce::PopupMenu m) : menu(std::move(m))
    {
        juce::PopupMenu::MenuItemIterator items(menu);
        if (!items.next())
            return;
        item = &items.getItem();
        custom = dynamic_cast<KDJPopupMenu::CustomComponent*>(item->customComponent.get());
        caches = custom != nullptr ? dynamic_cast<TextCaches*>(custom->content.get()) : nullptr;
    }

    // A line is split into runs of different style, so the texts are joined before a test looks
    // for a whole line. Needs a non-null caches.
    juce::String runsText() const
    {
        juce::String text;
        for (const auto& run : caches->runs)
            text << run.text;
        return text;
    }

    juce::PopupMenu menu;
    const juce::PopupMenu::Item* item = nullptr;
    KDJPopupMenu::CustomComponent* custom = nullptr;
    TextCaches* caches = nullptr;
};

juce::Image paintOf(juce::Component& component)
{
    // The image starts fully transparent, so a pixel with alpha 0 afterwards is one that nothing
    // painted.
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

TEST(DiagnosticPanel, OneItemThatShowsLoadingUntilBothOwnersMeasureAgain)
{
    juce::LookAndFeel_V4 lookAndFeel;
    // The means 3 and 4 look measured on purpose: making the menu has to set both back to -1,
    // which the checks below could not show with records that were unmeasured from the start.
    const auto dsp = loadOf(3.0f);
    const auto gpu = loadOf(4.0f);
    Panel panel(KDJDiagnostic::getPopupMenu(report, dsp, gpu, lookAndFeel, [] {}));
    ASSERT_NE(panel.caches, nullptr);
    EXPECT_EQ(panel.menu.getNumItems(), 1);
    EXPECT_EQ(panel.item->itemID, KDJDiagnostic::panelItemId);
    EXPECT_EQ(panel.item->subMenu, nullptr);
    EXPECT_FALSE(panel.custom->isTriggeredAutomatically()) << "a click must not choose the item";
    EXPECT_TRUE(panel.custom->isTimerRunning());
    EXPECT_EQ(panel.custom->getTimerInterval(), KDJDiagnostic::panelRepaintMs);

    EXPECT_TRUE(panel.runsText().contains("DSP Usage: Loading...\nGPU Usage: Loading...\n")) << panel.runsText();
    // The list copies the shared pointers, not the records, so these are the same records the menu
    // was given.
    for (const auto& load : {dsp, gpu})
    {
        EXPECT_TRUE(load->enabled.load());
        EXPECT_EQ(load->mean.load(), -1.0f);
    }

    // Once measured, the next paint shows it; a record whose owner has gone reads as not measured.
    dsp->mean = 2.44f;
    // The two owners format differently: 2.44 is shown with one decimal as 2.4%, while 12.9 loses
    // its fraction and is shown as 12%.
    gpu->mean = 12.9f;
    // The image is not needed. The paint is called because it rebuilds runs from the current
    // loads, which runsText then reads.
    paintOf(*panel.caches);
    EXPECT_TRUE(panel.runsText().contains("DSP Usage: 2.4%\nGPU Usage: 12%\n")) << panel.runsText();
    EXPECT_TRUE(panel.runsText().contains("Latency: 0 (0 ms)\n"));
}

TEST(DiagnosticPanel, IsSizedToItsThreeParagraphs)
{
    juce::LookAndFeel_V4 lookAndFeel;
    Panel panel(KDJDiagnostic::getPopupMenu(report, nullptr, nullptr, lookAndFeel, [] {}));
    ASSERT_NE(panel.caches, nullptr);

    auto paragraphs = layoutStyledLines(KDJDiagnostic::format(report, nullptr, nullptr, true), 0u);
    ASSERT_EQ(paragraphs.size(), 3u) << "heading, the lines, the click hint";
    float widest = 0.0f;
    float heights = 0.0f;
    for (auto& paragraph : paragraphs)
    {
        // 1000 is far wider than these short lines, so nothing wraps and the longest line is the
        // natural width.
        paragraph.layout(1000.0f);
        widest = std::max(widest, paragraph.getLongestLine());
        heights += paragraph.getHeight();
    }
    // Guards the comparisons below: with no usable font every size could be near zero and the sums
    // would still agree.
    ASSERT_GT(widest, 100.0f);
    // The fraction is cut before the last 4 is added. A widest line of 180.6 gives 200.6, then
    // 200, then 204; heights of 150.5 give 166.5, then 166, then 170.
    EXPECT_EQ(panel.caches->getWidth(), static_cast<int>(widest + 20.0f) + 4);
    EXPECT_EQ(panel.caches->getHeight(), static_cast<int>(heights + 16.0f) + 4);

    int width = 0;
    int height = 0;
    panel.custom->getIdealSize(width, height);
    EXPECT_EQ(width, panel.caches->getWidth());
    EXPECT_EQ(height, panel.caches->getHeight());
    EXPECT_EQ(panel.caches->getParentComponent(), panel.custom);
    EXPECT_TRUE(panel.caches->isVisible());
}

// Builds a single left click without a real mouse. The position is in the component's own
// coordinates and serves as both the current and the mouse-down place, so the event is no drag.
juce::MouseEvent clickOn(juce::Component& component, juce::Point<float> at)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
}

// The panel in a stand-in for its menu item, which hears the click next (the real item closes the menu
// later: the window test clicks that).
struct ItemStandIn : juce::Component
{
    void mouseDown(const juce::MouseEvent& event) override
    {
        ++clicks;
        position = event.position;
    }
    int clicks = 0;
    juce::Point<float> position;
};

TEST(DiagnosticPanel, AClickCopiesAndShowsTheConfirmation)
{
    juce::LookAndFeel_V4 lookAndFeel;
    int clicks = 0;
    TextCaches caches(report, {}, {}, [&clicks] { ++clicks; });
    // The runs must be set before measure, which takes the panel's size from them; the item below
    // is then sized from the panel.
    caches.runs = KDJDiagnostic::format(report, nullptr, nullptr, true);
    caches.measure();
    ItemStandIn item;
    item.setSize(caches.getWidth() + 10, caches.getHeight() + 10);
    item.addAndMakeVisible(caches);
    // The offset makes the two coordinate systems differ: a click at 10, 10 in the panel has to
    // arrive at 15, 15 in the item.
    caches.setTopLeftPosition(5, 5);
    const auto background = caches.findColour(juce::PopupMenu::backgroundColourId).withAlpha(1.0f);

    const auto painted = paintOf(caches);
    caches.mouseDown(clickOn(caches, {10.0f, 10.0f}));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(caches.copied);
    EXPECT_EQ(item.clicks, 1);
    EXPECT_EQ(item.position, juce::Point<float>(15.0f, 15.0f)) << "in the item's own coordinates";

    // The popup background at alpha 0xe6 over the whole panel, the confirmation in the middle.
    const auto confirmed = paintOf(caches);
    const auto corner = confirmed.getPixelAt(1, 1);
    EXPECT_NEAR(corner.getAlpha(), 0xe6, 1);
    // The mask drops the alpha byte and the low four bits of each colour channel, because a
    // half-transparent pixel loses precision when its colour is stored multiplied by alpha.
    // Channel values 0x2b and 0x2d, for example, both compare as 0x20.
    EXPECT_EQ(corner.withAlpha(1.0f).getARGB() & 0xf0f0f0u, background.getARGB() & 0xf0f0f0u);
    int inkInMiddle = 0;
    int inkAtTop = 0;
    // Counts pixels that differ from the plain corner in two bands of 20 rows: one from middle -
    // 10 to middle + 9, the other the top rows 0 to 19, where the heading stood. From a height of
    // 60 up the bands do not overlap.
    const int middle = caches.getHeight() / 2;
    for (int x = 0; x < caches.getWidth(); ++x)
        for (int y = 0; y < 20; ++y)
        {
            inkInMiddle += confirmed.getPixelAt(x, middle - 10 + y) != corner ? 1 : 0;
            inkAtTop += confirmed.getPixelAt(x, y) != corner ? 1 : 0;
        }
    EXPECT_GT(inkInMiddle, 100) << "the confirmation stands in the middle";
    EXPECT_EQ(inkAtTop, 0) << "and nothing of the report is left";
    EXPECT_NE(painted.getPixelAt(1, 1).getAlpha(), 0xe6);
}

TEST(DiagnosticPanel, WithoutAClickActionAClickDoesNothing)
{
    TextCaches caches(report, {}, {}, nullptr);
    ItemStandIn item;
    item.addAndMakeVisible(caches);
    // Sized by hand, since this panel has no runs to measure.
    caches.setSize(100, 40);
    caches.mouseDown(clickOn(caches, {5.0f, 5.0f}));
    EXPECT_FALSE(caches.copied);
    EXPECT_EQ(item.clicks, 0) << "nothing copied, nothing to close the menu for";
}

TEST(DiagnosticPanel, TheCustomItemFillsItsHighlightOnePointInside)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> area;
    };
    // One point comes off each side: 20 by 10 leaves 18 by 8. A width of 1 would leave -1, so it
    // is held at 0, and the origin stays at 1, 1 even for an empty item.
    const Case cases[] = {
        {20, 10, {1.0f, 1.0f, 18.0f, 8.0f}},
        {1, 10, {1.0f, 1.0f, 0.0f, 8.0f}},
        {2, 2, {1.0f, 1.0f, 0.0f, 0.0f}},
        {0, 0, {1.0f, 1.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KDJPopupMenu::CustomComponent::highlightArea(c.width, c.height), c.area) << c.width;

    auto content = std::make_unique<juce::Component>();
    content->setSize(20, 10);
    KDJPopupMenu::CustomComponent item(std::move(content), 0);
    item.setSize(20, 10);
    const auto highlight = item.findColour(juce::PopupMenu::highlightedBackgroundColourId);

    EXPECT_EQ(paintOf(item).getPixelAt(5, 5).getAlpha(), 0) << "not highlighted: nothing";
    item.setHighlighted(true);
    const auto painted = paintOf(item);
    // The area starts at 1 and is 18 wide, so the filled columns are 1 to 18; 0 and 19 stay clear,
    // and the rows likewise run from 1 to 8.
    EXPECT_EQ(painted.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(painted.getPixelAt(19, 9).getAlpha(), 0);
    EXPECT_EQ(painted.getPixelAt(1, 1), highlight);
    EXPECT_EQ(painted.getPixelAt(18, 8), highlight);

    // A highlight that did not stop at zero width could spill into the only column there is.
    item.setSize(1, 10);
    const auto narrow = paintOf(item);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(narrow.getPixelAt(0, y).getAlpha(), 0) << y;
}

} // namespace diagnostic_panel_test
} // namespace
