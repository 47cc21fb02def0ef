/*
 * Checks scrolling without a window: how a viewport shares its space with its bars, where wheel
 * events end up, and how a bar sizes, moves and paints its thumb. Scroller puts a viewport inside
 * a parent that records the wheel events left over, and BarUnderTest sets up a lone vertical bar
 * and records the positions it reports. The content's y is the scroll position negated, so content
 * at -22 must match a visible area and a bar range that both start at 22. Mouse events go directly
 * to the component under test, so no hit testing takes place and points outside it are possible.
 */
#include "KDJViewport.h"
#include "PresetsUiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using presetsuitest::mouseAt;
using presetsuitest::wheel;

namespace
{
namespace scrolling_test
{
using namespace juce;

// Records the wheel events that reach it.
class WheelCatcher : public Component
{
public:
    // Doesn't call the base class, which would hand the event on to the next parent. An event is
    // recorded here when nothing below has used it.
    void mouseWheelMove(const MouseEvent&, const MouseWheelDetails& details) override { caught.push_back(details); }
    std::vector<MouseWheelDetails> caught;
};

// The content is shared with the viewport, so a test can still look at it after the viewport has
// let it go.
struct Scroller : KDJSignals::Trackable
{
    WheelCatcher parent;
    KDJViewport viewport;
    std::shared_ptr<Component> content = std::make_shared<Component>();

    Scroller(int contentWidth, int contentHeight, bool horizontal = false)
    {
        parent.setSize(300, 200);
        parent.addAndMakeVisible(viewport);
        // The size and the bar settings come before the content, so its first layout is already
        // done against a 200 × 100 view.
        viewport.setBounds(0, 0, 200, 100);
        viewport.setScrollBarsShown(true, horizontal);
        content->setSize(contentWidth, contentHeight);
        viewport.setViewedComponent(content);
    }

    // 0 at the top and negative once scrolled down.
    int top() const { return content->getY(); }
};

TEST(Viewport, BarsShowOnlyWhereTheContentDoesNotFit)
{
    struct Case
    {
        const char* name;
        int width, height;
        bool horizontalOn;
        bool vertical, horizontal;
        Rectangle<int> holder;
    };
    // A bar takes 8 px, which can call for the other one: content of 260 × 95 is too wide for 200,
    // the horizontal bar leaves 92 of the height, 95 no longer fits, and the vertical bar then
    // cuts the width to 192. At a height of 50 the second bar isn't needed.
    const Case cases[] {
        {"no larger than the view", 200, 100, false, false, false, {0, 0, 200, 100}},
        {"smaller", 150, 60, true, false, false, {0, 0, 200, 100}},
        {"1 px taller: the vertical bar takes 8 px of width", 200, 101, false, true, false, {0, 0, 192, 100}},
        {"wider only, horizontal off: nothing to scroll it with", 260, 100, false, false, false, {0, 0, 200, 100}},
        {"wider only, horizontal on", 260, 50, true, false, true, {0, 0, 200, 92}},
        {"wider, and the horizontal bar makes it too tall", 260, 95, true, true, true, {0, 0, 192, 92}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scroller s(c.width, c.height, c.horizontalOn);
        EXPECT_EQ(s.viewport.verticalScrollBar->isVisible(), c.vertical);
        EXPECT_EQ(s.viewport.horizontalScrollBar->isVisible(), c.horizontal);
        EXPECT_EQ(s.viewport.getContentHolder().getBounds(), c.holder);
        EXPECT_EQ(s.content->getPosition(), Point<int>());
        // In the content's coordinates and cut to its size: content of 150 × 60 gives 150 × 60,
        // not the holder's 200 × 100.
        EXPECT_EQ(s.viewport.getLastVisibleArea(),
                  Rectangle<int>(0, 0, std::min(c.width, c.holder.getWidth()), std::min(c.height, c.holder.getHeight())));
    }
}

TEST(Viewport, WheelScrollsByTheScaledDeltaAndPassesOnWhatItCannotUse)
{
    struct Case
    {
        const char* name;
        float dx, dy;
        ModifierKeys mods;
        bool overBar;
        int startTop;
        int expectedTop;
        bool passedOn;
    };
    const auto none = ModifierKeys();
    // A negative dy scrolls down and makes the top more negative. The end is 1000 - 100 = 900.
    // Over the bar a notch gives 160 × 50 / 256 = 31.25, so 31 px, while 160 × 0.01 = 1.6 is
    // raised to a step of 16; over the content the least is 1 px.
    const Case cases[] {
        {"0.1 scrolls 22 px", 0.0f, -0.1f, none, false, 0, -22, false},
        {"a tiny delta still 1 px", 0.0f, -0.0001f, none, false, 0, -1, false},
        {"one notch (50/256) scrolls 44 px", 0.0f, -50.0f / 256.0f, none, false, 0, -44, false},
        {"upwards, clamped at the top", 0.0f, 0.5f, none, false, -30, 0, false},
        {"downwards, clamped at the end", 0.0f, -10.0f, none, false, 0, -900, false},
        {"Shift changes nothing without a horizontal bar", 0.0f, -0.1f, ModifierKeys::shiftModifier, false, 0,
         -22, false},
        {"horizontal only, horizontal bar off: the parent's", 0.3f, 0.0f, none, false, 0, 0, true},
        {"Ctrl: the parent's", 0.0f, -0.1f, ModifierKeys::ctrlModifier, false, 0, 0, true},
        {"Alt: the parent's", 0.0f, -0.1f, ModifierKeys::altModifier, false, 0, 0, true},
        {"over the bar: 16 × 10 × 0.1", 0.0f, -0.1f, none, true, 0, -16, false},
        {"over the bar: 16 × 10 × notch", 0.0f, -50.0f / 256.0f, none, true, 0, -31, false},
        {"over the bar: at least one step", 0.0f, -0.01f, none, true, 0, -16, false},
        {"over the bar: upwards", 0.0f, 0.3f, none, true, -100, -52, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 192 is the view's width less the 8 px bar, so the content fits across and only its
        // height needs scrolling.
        Scroller s(192, 1000);
        // Content below the view's right edge, as the list reaches it: the wheel comes up from a child.
        auto row = std::make_unique<Component>();
        s.content->addAndMakeVisible(*row);
        row->setBounds(0, 0, 192, 1000);
        s.content->setTopLeftPosition(0, c.startTop);
        ASSERT_EQ(s.top(), c.startTop);

        // The cast gives both branches one type. The row has no wheel handling of its own, so its
        // event climbs through the content to the viewport, whereas the bar gets its event
        // directly.
        Component& target = c.overBar ? static_cast<Component&>(*s.viewport.verticalScrollBar) : *row;
        target.mouseWheelMove(mouseAt(target, {3.0f, 3.0f}, c.mods), wheel(c.dx, c.dy));
        EXPECT_EQ(s.top(), c.expectedTop);
        // An event is either used or passed on once, never both.
        EXPECT_EQ(s.parent.caught.size(), c.passedOn ? 1u : 0u);
        EXPECT_EQ(s.viewport.getLastVisibleArea().getY(), -c.expectedTop);
        EXPECT_EQ(s.viewport.verticalScrollBar->getVisibleRange().getStart(), -c.expectedTop);
    }
}

TEST(Viewport, WithoutBarsEveryWheelGoesToTheParent)
{
    Scroller s(150, 80);
    s.content->mouseWheelMove(mouseAt(*s.content, {1.0f, 1.0f}), wheel(0.0f, -0.5f));
    // 150 × 80 fits into the view, so there is no bar and the viewport must leave the wheel alone
    // instead of swallowing it.
    EXPECT_EQ(s.parent.caught.size(), 1u);
    EXPECT_EQ(s.top(), 0);
}

TEST(Viewport, NewContentStartsAtTheTopAndFollowsItsOwnResizes)
{
    Scroller s(192, 1000);
    s.content->setTopLeftPosition(0, -500);
    // The content was moved directly, not through the viewport, which has to notice and update its
    // visible area.
    EXPECT_EQ(s.viewport.getLastVisibleArea().getY(), 500);

    auto other = std::make_shared<Component>();
    other->setSize(192, 400);
    s.viewport.setViewedComponent(other);
    // The old offset of 500 must not carry over; content 400 tall could be scrolled by 300 at
    // most.
    EXPECT_EQ(other->getPosition(), Point<int>());
    EXPECT_EQ(s.viewport.getLastVisibleArea(), Rectangle<int>(0, 0, 192, 100));
    EXPECT_EQ(s.viewport.verticalScrollBar->getVisibleRange(), Range<double>(0.0, 100.0));
    EXPECT_EQ(s.content->getParentComponent(), nullptr);

    // Scrolled to the end, the content shrinks (a section closes): it is pulled back into the view.
    other->setTopLeftPosition(0, -300);
    other->setSize(192, 250);
    // At 250 tall the furthest position is 250 - 100 = 150, so the former 300 is cut back to that.
    EXPECT_EQ(other->getY(), -150);
    EXPECT_EQ(s.viewport.getLastVisibleArea(), Rectangle<int>(0, 150, 192, 100));
    // And shrinks below the view's height: the bar goes and the content returns to the top.
    other->setSize(192, 90);
    EXPECT_EQ(other->getY(), 0);
    EXPECT_FALSE(s.viewport.verticalScrollBar->isVisible());
    // The holder gets back the 8 px that the bar had taken.
    EXPECT_EQ(s.viewport.getContentHolder().getWidth(), 200);
}

struct BarUnderTest : KDJSignals::Trackable
{
    KDJScrollBar bar {true};
    std::vector<double> starts;

    BarUnderTest(int length, double total, double visible)
    {
        bar.scrolled.connect(&BarUnderTest::moved, this);
        bar.setBounds(0, 0, 8, length);
        bar.setTotal(total);
        bar.setVisibleRange({0.0, visible});
        bar.setVisible(true);
        // Drops whatever the setup reported, so starts holds just what the test itself causes.
        starts.clear();
    }
    void moved(KDJScrollBar*, double start) { starts.push_back(start); }
};

TEST(ScrollBar, ThumbKeepsItsMinimumAndStaysInsideItsArea)
{
    struct Case
    {
        const char* name;
        int length;
        double total, visibleStart, visible;
        int areaSize, thumbStart, thumbSize;
    };
    // The thumb gets the visible share of the length, 100 × 100 / 400 = 25, but at least 16. Its
    // start runs over what the thumb leaves free: at the end of a total of 100000 it is 100 - 16 =
    // 84, where a plain proportional start of 99.9 would push the thumb out of the bar.
    const Case cases[] {
        // Left to itself the rule would make the thumb one pixel shorter than its empty area.
        {"47 px: no thumb area, no thumb", 47, 1000, 0, 100, 0, 23, 0},
        {"48 px: the whole length", 48, 1000, 0, 100, 48, 0, 16},
        {"proportional", 100, 400, 0, 100, 100, 0, 25},
        {"proportional, at the end", 100, 400, 300, 100, 100, 75, 25},
        {"never below 16", 100, 100000, 0, 100, 100, 0, 16},
        {"never below 16, at the end", 100, 100000, 99900, 100, 100, 84, 16},
        {"total no longer than the view: the whole area", 100, 100, 0, 100, 100, 0, 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BarUnderTest b(c.length, c.total, c.visible);
        // The constructor's range starts at 0; this moves it to the case's start with the same
        // length.
        b.bar.setVisibleRange(Range<double>::withStartAndLength(c.visibleStart, c.visible));
        EXPECT_EQ(b.bar.getThumbAreaSize(), c.areaSize);
        EXPECT_EQ(b.bar.getThumbStart(), c.thumbStart);
        EXPECT_EQ(b.bar.getThumbSize(), c.thumbSize);
        EXPECT_LE(b.bar.getThumbStart() + b.bar.getThumbSize(), b.bar.getThumbAreaStart() + std::max(c.areaSize, 0));
    }
}

TEST(ScrollBar, PagingMovesOneVisibleLengthClampedAndReportsOnlyChanges)
{
    BarUnderTest b(100, 1000, 100);
    ASSERT_EQ(b.bar.getThumbSize(), 16);
    // Works out the point anew on every call, since the thumb moves after each page. It lies 2 px
    // past the thumb's end, so the press pages and doesn't grab the thumb.
    const auto below = [&b] {
        const auto y = static_cast<float>(b.bar.getThumbStart() + b.bar.getThumbSize() + 2);
        b.bar.mouseDown(mouseAt(b.bar, {4.0f, y}));
        b.bar.mouseUp(mouseAt(b.bar, {4.0f, y}));
    };
    const auto above = [&b] {
        const auto y = static_cast<float>(b.bar.getThumbStart() - 2);
        b.bar.mouseDown(mouseAt(b.bar, {4.0f, y}));
        b.bar.mouseUp(mouseAt(b.bar, {4.0f, y}));
    };

    // At the top, a click above the thumb (there is none above it) changes nothing and reports nothing.
    b.bar.mouseDown(mouseAt(b.bar, {4.0f, -1.0f}));
    EXPECT_TRUE(b.starts.empty());

    below();
    EXPECT_EQ(b.starts, std::vector<double>({100.0}));
    b.bar.setVisibleRange({850.0, 950.0});
    // Clears any report from the setVisibleRange above, so that the 900 checked later can come
    // from paging alone.
    b.starts.clear();
    below();
    // A full page from 850 would start at 950 and run past the total, so it stops at 1000 - 100 =
    // 900.
    EXPECT_EQ(b.bar.getVisibleRange(), Range<double>(900.0, 1000.0));
    below();
    // The second click at the end changes nothing, so 900 is reported once.
    EXPECT_EQ(b.starts, std::vector<double>({900.0}));
    above();
    EXPECT_EQ(b.bar.getVisibleRange(), Range<double>(800.0, 900.0));
}

TEST(ScrollBar, DraggingTheThumbMapsItsTravelOntoTheRange)
{
    BarUnderTest b(100, 500, 100);
    ASSERT_EQ(b.bar.getThumbSize(), 20);
    b.bar.mouseDown(mouseAt(b.bar, {4.0f, 10.0f}));
    ASSERT_TRUE(b.bar.isDraggingThumb());
    // 80 px of travel for 400 of range: 5 per pixel.
    b.bar.mouseDrag(mouseAt(b.bar, {4.0f, 30.0f}, ModifierKeys::leftButtonModifier, {4.0f, 10.0f}, true));
    // The pointer went from 10 to 30, and 20 px × 5 = 100. What counts is the distance from the
    // press, so the thumb doesn't jump when it is grabbed away from its top edge.
    EXPECT_EQ(b.bar.getVisibleRange().getStart(), 100.0);
    b.bar.mouseDrag(mouseAt(b.bar, {4.0f, 500.0f}, ModifierKeys::leftButtonModifier, {4.0f, 10.0f}, true));
    // 490 px × 5 would be 2450; the start is held at 500 - 100 = 400.
    EXPECT_EQ(b.bar.getVisibleRange().getStart(), 400.0);
    EXPECT_EQ(b.bar.getThumbStart(), 80);
    b.bar.mouseUp(mouseAt(b.bar, {4.0f, 500.0f}));
    EXPECT_FALSE(b.bar.isDraggingThumb());
    // No drag without a press on the thumb.
    b.bar.mouseDrag(mouseAt(b.bar, {4.0f, 0.0f}, ModifierKeys::leftButtonModifier, {4.0f, 500.0f}, true));
    EXPECT_EQ(b.bar.getVisibleRange().getStart(), 400.0);
}

TEST(ScrollBar, PaintsTrackAndThumbInTheThemeAndLighterWhenHovered)
{
    for (const int theme : {0, 1})
    {
        SCOPED_TRACE(theme);
        const auto lookAndFeel = presetsuitest::installTheme(theme);
        const auto thumb = theme == 1 ? 0xFFA6A6A6u : 0xFF737373u;
        const auto track = theme == 1 ? 0x26FFFFFFu : 0x26000000u;
        Component root;
        root.setSize(8, 100);
        BarUnderTest b(100, 400, 100);
        root.addAndMakeVisible(b.bar);
        // 100 to 200 out of 400 on a 100 px bar puts the thumb at 25 to 50, with bare track on
        // both sides for the pixel checks.
        b.bar.setVisibleRange({100.0, 200.0});
        ASSERT_EQ(b.bar.getThumbStart(), 25);
        ASSERT_EQ(b.bar.getThumbSize(), 25);

        // The plain state has to come first: mouseEnter is never followed by an exit, so the bar
        // stays hovered from then on.
        for (const bool hover : {false, true})
        {
            SCOPED_TRACE(hover);
            if (hover)
                b.bar.mouseEnter(mouseAt(b.bar, {4.0f, 50.0f}));
            const auto surface = presetsuitest::paintTree(root);
            // Exactly 255 − (255 − c) × 0.8 per channel, give or take the rounding of the truncation.
            const auto expected = hover ? 0xFF000000u | [thumb] {
                std::uint32_t rgb = 0;
                // Goes through blue, green and red; alpha is set apart. For 0x73 (115): 140 × 4 /
                // 5 = 112, and 255 - 112 = 143, or 0x8F.
                for (int shift = 0; shift < 24; shift += 8)
                    rgb |= static_cast<std::uint32_t>(255 - (255 - static_cast<int>((thumb >> shift) & 0xFF)) * 4 / 5)
                         << shift;
                return rgb;
            }() : thumb;
            EXPECT_PRED3(presetsuitest::near, surface->pixel(4, 37), expected, 1);
            // The thumb starts and ends a pixel inside its place, and leaves the last column free.
            EXPECT_EQ(surface->alphaAt(4, 25), 0);
            EXPECT_EQ(surface->alphaAt(4, 49), 0);
            EXPECT_GE(surface->alphaAt(4, 26), 0xF0);
            EXPECT_GE(surface->alphaAt(4, 48), 0xF0);
            EXPECT_EQ(surface->alphaAt(7, 37), 0);
            EXPECT_EQ(surface->alphaAt(1, 37), 0);
            // The track line down the left edge.
            EXPECT_PRED3(presetsuitest::near, presetsuitest::unpremultiplied(surface->pixel(0, 5)), track, 2);
        }
    }
}

TEST(ScrollBar, TooShortABarDrawsNothing)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    Component root;
    root.setSize(8, 47);
    BarUnderTest b(47, 400, 40);
    root.addAndMakeVisible(b.bar);
    // Makes sure that the blank result comes from the painting and not from a hidden bar.
    ASSERT_TRUE(b.bar.isVisible());
    const auto surface = presetsuitest::paintTree(root);
    // At 47 px the track is left out as well as the thumb, so even column 0 must be empty.
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(surface->pixel(x, y), 0u) << x << ", " << y;
}
} // namespace scrolling_test
} // namespace
