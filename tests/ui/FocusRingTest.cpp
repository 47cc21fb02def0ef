/*
 * Paints focus rings into off-screen surfaces and reads the pixels back, drives the ring's overlay
 * through its timer and drawing steps, and checks where a tooltip window accepts hits. A record
 * from ring() goes into a painter, paintOnce() runs one frame of it, and Painted answers in the
 * control's coordinates. A painter's dashes move on from one paint to the next, so paintRing()
 * starts a new painter for each picture. The overlay tests play the message and drawing threads in
 * turn on one thread; reading the dirty flag also clears it, so a check sees only what happened
 * since the last read.
 */
#include "KDJFocusRingParent.h"
#include "KDJTooltipWindow.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace focus_ring_test
{
using namespace juce;

TEST(TooltipWindow, ItsOuterTwelvePixelsAreNotHit)
{
    struct Case
    {
        int width, height, x, y;
        bool hit;
    };
    // A point is hit when 12 <= x < width - 12, and likewise for y. A width of 100 accepts x from
    // 12 to 87; a width of 25 leaves only x = 12, since 25 - 12 = 13; a width of 24 leaves
    // nothing.
    const Case cases[] {
        {100, 50, 11, 25, false}, {100, 50, 12, 25, true},  {100, 50, 87, 25, true}, {100, 50, 88, 25, false},
        {100, 50, 50, 11, false}, {100, 50, 50, 12, true},  {100, 50, 50, 37, true}, {100, 50, 50, 38, false},
        {25, 50, 12, 25, true},   {24, 50, 12, 25, false},  {24, 50, 11, 25, false}, {100, 24, 50, 12, false},
        {0, 0, 0, 0, false},
    };
    KDJTooltipWindow window(nullptr, 700);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.x) + ", " +
                     std::to_string(c.y));
        window.setSize(c.width, c.height);
        EXPECT_EQ(window.hitTest(c.x, c.y), c.hit);
    }
    // Inside the area the framework's own rule still holds.
    window.setSize(100, 50);
    // With both flags false, JUCE's own hitTest refuses the point, so (50, 25) must now miss
    // although it lies inside the inset area. The resize comes first because the last case left
    // the window at 0 x 0, where a miss would prove nothing.
    window.setInterceptsMouseClicks(false, false);
    EXPECT_FALSE(window.hitTest(50, 25));
}

using Data = KDJFocusRing::Data;
constexpr float red = 1.0f;

// A visible ring round the rectangle (0, 0, width, height) of a control.
Data ring(std::int32_t shape, float width, float height)
{
    // Fields not set here keep the defaults of Data, and the tests lean on them: the extension of
    // 3 points that their expected edges contain is never set in this code.
    Data d;
    d.id = 1;
    d.colour = {red, 0.0f, 0.0f, 1.0f};
    d.visible = true;
    d.width = width;
    d.height = height;
    d.shape = shape;
    return d;
}

// Paints the overlay's painter as the drawing thread does, into a surface the size of the overlay plus room
// for transforms; the control's top-left corner is at (8, 8) of the surface.
struct Painted
{
    // Owned by the result, so a picture stays readable after its painter is gone, as happens in
    // paintRing().
    std::unique_ptr<gfx::Surface> surface;

    // The control's coordinates.
    std::uint8_t alphaAt(int x, int y) const
    {
        return surface->alphaAt(x + KDJFocusRingParent::margin, y + KDJFocusRingParent::margin);
    }
    // The range is half-open, and even a faint antialiased pixel counts as ink, so false means the
    // stretch is completely empty.
    bool inkInRow(int y, int x0, int x1) const
    {
        for (int x = x0; x < x1; ++x)
            if (alphaAt(x, y) != 0)
                return true;
        return false;
    }
    bool inkInColumn(int x, int y0, int y1) const
    {
        for (int y = y0; y < y1; ++y)
            if (alphaAt(x, y) != 0)
                return true;
        return false;
    }
    // Edges of every pixel with ink, in the control's coordinates: left, top, right, bottom (exclusive).
    std::vector<int> inkBounds() const
    {
        // The start values are inside out, so the first inked pixel replaces all four. Without ink
        // they survive: a 160 x 60 surface then gives {152, 52, -9, -9} once the margin of 8 is
        // taken off.
        int left = surface->width(), top = surface->height(), right = -1, bottom = -1;
        for (int y = 0; y < surface->height(); ++y)
            for (int x = 0; x < surface->width(); ++x)
                if (surface->alphaAt(x, y) != 0)
                {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    // Adding 1 turns a pixel's index into its far edge: a last inked column of 103
                    // gives a right edge of 104.
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
        const auto m = KDJFocusRingParent::margin;
        return {left - m, top - m, right - m, bottom - m};
    }
};

// The surface is new on each call but the painter is the caller's, so repeated calls with one
// painter give successive frames of its animation.
Painted paintOnce(KDJFocusRingParent::Painter& painter, int width = 160, int height = 60)
{
    Painted painted {gfx::Surface::make(width, height)};
    painter.paint(&painted.surface->canvas());
    return painted;
}

Painted paintRing(const Data& data, int width = 160, int height = 60)
{
    KDJFocusRingParent::Painter painter;
    painter.data = data;
    return paintOnce(painter, width, height);
}

TEST(FocusRing, ARoundedRectangleStandsOffTheControlByItsExtension)
{
    struct Case
    {
        const char* name;
        AffineTransform transform;
        float strokeWidth;
        std::vector<int> bounds;
    };
    // The outline runs at (-3, -3, 106, 26): a 2-point stroke inks one pixel either side of it.
    const Case cases[] {
        {"identity", {}, 2.0f, {-4, -4, 104, 24}},
        {"translated by JUCE's third and sixth values", AffineTransform::translation(6.0f, 2.0f), 2.0f,
         {2, -2, 110, 26}},
        {"wider stroke", {}, 4.0f, {-5, -5, 105, 25}},
    };
    // Half the stroke goes on each side of the outline: from x = -3 to 103, a stroke of 4 reaches
    // from -5 to 105. The translation adds 6 across and 2 down, so the box (-4, -4, 104, 24)
    // becomes (2, -2, 110, 26). Since any ink widens the box, one faint stray pixel fails the
    // comparison.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto d = ring(KDJFocusRing::roundedRectangle, 100.0f, 20.0f);
        d.transform = c.transform;
        d.strokeWidth = c.strokeWidth;
        const auto painted = paintRing(d);
        EXPECT_EQ(painted.inkBounds(), c.bounds);
        // Nothing on the control itself.
        EXPECT_EQ(painted.alphaAt(50 + static_cast<int>(c.transform.getTranslationX()), 10), 0);
    }
    // Corner radii grow with the outline.
    auto rounded = ring(KDJFocusRing::roundedRectangle, 100.0f, 20.0f);
    rounded.cornerRadius = 4.0f;
    const auto painted = paintRing(rounded);
    // This is the corner pixel of the ink box, which a square corner would fill. The row check
    // after it shows that the top edge is still drawn, so the empty corner does not come from an
    // empty picture.
    EXPECT_EQ(painted.alphaAt(-4, -4), 0); // the corner is cut by a radius of 7
    EXPECT_TRUE(painted.inkInRow(-4, 0, 100));
}

TEST(FocusRing, EachShapeDrawsItsOwnOutline)
{
    // Ink probes round a control at (0, 0, 60, 20), extension 3: each side of the box the outline could
    // take, and the diagonal a straight line takes.
    struct Case
    {
        const char* name;
        std::int32_t shape;
        bool top, bottom, left, right, lowerLine, diagonal;
    };
    const Case cases[] {
        {"rounded rectangle", KDJFocusRing::roundedRectangle, true, true, true, true, false, false},
        {"bracket, open to the left", KDJFocusRing::bracket, true, true, false, true, false, false},
        {"lines above and below, the lower 2 points lower", KDJFocusRing::linesAboveAndBelow, true, false, false,
         false, true, false},
        {"straight line", KDJFocusRing::straightLine, false, false, false, false, false, true},
        {"any other value: straight line", 7, false, false, false, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto painted = paintRing(ring(c.shape, 60.0f, 20.0f));
        // The probes stop short of the corners, rows at x = 10 to 49 and columns at y = 4 to 15,
        // so that the end of a vertical side is not taken for a top or bottom edge, or the
        // reverse.
        EXPECT_EQ(painted.inkInRow(-3, 10, 50), c.top);
        EXPECT_EQ(painted.inkInRow(23, 10, 50), c.bottom);
        EXPECT_EQ(painted.inkInColumn(-3, 4, 16), c.left);
        EXPECT_EQ(painted.inkInColumn(63, 4, 16), c.right);
        // The lower line is expected at 20 + 3 + 2 = 25. Row 23 has to be empty as well, so a
        // thick edge at the usual height that reaches down to row 25 does not pass for it.
        EXPECT_EQ(painted.inkInRow(25, 10, 50) && !painted.inkInRow(23, 10, 50), c.lowerLine);
        // A diagonal of the 60 x 20 box crosses its middle, x = 30 at y = 10. The other shapes
        // must leave this stretch empty.
        EXPECT_EQ(painted.inkInRow(10, 25, 35), c.diagonal);
    }
}

// The dashes of a 100-point line, as runs of ink along it.
int dashesOnALine(const Data& d)
{
    const auto painted = paintRing(d, 140, 30);
    int runs = 0;
    bool inside = false;
    // The scan goes a little past both ends of the line. With the margin of 8 it reads surface
    // columns 6 to 111, which stay inside the width of 140.
    for (int x = -2; x < 104; ++x)
    {
        // A fully covered pixel has an alpha of about 166, because the colour is drawn at 65
        // percent. Asking for more than 128 needs over three quarters coverage, so soft edge
        // pixels count as gap and neighbouring dashes do not merge.
        const bool ink = painted.alphaAt(x, 0) > 128;
        // Starts of runs are counted, not ends, so a dash that reaches the end of the line is
        // still included.
        runs += ink && !inside ? 1 : 0;
        inside = ink;
    }
    return runs;
}

TEST(FocusRing, AWholeNumberOfDashPeriodsFitsTheOutline)
{
    struct Case
    {
        float length, dash, gap;
        int dashes;
    };
    // The period is dash plus gap, and the number of periods is rounded. 100 / 7 = 14.3 gives 14
    // periods of about 7.14 points, while 2 / 7 = 0.29 gives none, and the solid line then reads
    // as one run.
    const Case cases[] {
        {100.0f, 4.0f, 3.0f, 14}, // 100 / 7 rounds to 14 periods of 100 / 14 points
        {100.0f, 6.0f, 4.0f, 10},
        {100.0f, 5.0f, 5.0f, 10},
        {2.0f, 4.0f, 3.0f, 1},    // not one whole period fits: drawn solid
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.dash) + " on " + std::to_string(c.gap) + " off over " + std::to_string(c.length));
        auto d = ring(KDJFocusRing::straightLine, c.length, 0.0f);
        d.dash = c.dash;
        d.gap = c.gap;
        EXPECT_EQ(dashesOnALine(d), c.dashes);
    }
    // A run count of 1 would also accept a 2-point line with just one inked pixel, so the second
    // pixel is probed here, this time with the default dash and gap.
    auto solid = ring(KDJFocusRing::straightLine, 2.0f, 0.0f);
    EXPECT_GT(paintRing(solid).alphaAt(1, 0), 128);
}

TEST(FocusRing, DashesComeBackAfterNinetyFramesAndMoveInBetween)
{
    KDJFocusRingParent::Painter painter;
    painter.data = ring(KDJFocusRing::roundedRectangle, 100.0f, 20.0f);
    std::vector<Painted> frames;
    // The loop paints 91 times with one painter, so frames[90] lies exactly ninety steps after
    // frames[0].
    for (int frame = 0; frame <= 90; ++frame)
        frames.push_back(paintOnce(painter));

    auto largestDifference = [](const Painted& a, const Painted& b) {
        int worst = 0;
        for (int y = 0; y < a.surface->height(); ++y)
            for (int x = 0; x < a.surface->width(); ++x)
                worst = std::max(worst, std::abs(a.surface->alphaAt(x, y) - b.surface->alphaAt(x, y)));
        return worst;
    };
    // A difference of 1 leaves room for rounding in the dash position. Alpha does not exceed about
    // 166 here, so a difference above 100 at frame 45 means some pixel changed between mostly
    // inked and mostly clear.
    EXPECT_LE(largestDifference(frames[0], frames[90]), 1);
    EXPECT_GT(largestDifference(frames[0], frames[45]), 100);
}

TEST(FocusRing, TheColourIsDrawnAtSixtyFivePercent)
{
    auto d = ring(KDJFocusRing::straightLine, 60.0f, 0.0f);
    // A stroke of 4 centred on y = 0 covers rows -2 to 1 completely, and x = 30 is far from both
    // ends, so the probed pixel has no antialiasing to lower its alpha.
    d.strokeWidth = 4.0f;
    d.dash = 60.0f; // one dash the whole length
    d.gap = 0.0f;
    const auto painted = paintRing(d);
    EXPECT_EQ(painted.alphaAt(30, 0), 166); // 0.65 × 255, rounded
    // The offset is added by hand because pixel() takes surface coordinates. Unpremultiplied red
    // would read 255 instead of 166.
    EXPECT_EQ(painted.surface->pixel(30 + 8, 8) & 0xFFFFFF, 166u << 16); // premultiplied red
    // An invisible record draws nothing at all.
    d.visible = false;
    EXPECT_EQ(paintRing(d).inkBounds(), (std::vector<int> {160 - 8, 60 - 8, -1 - 8, -1 - 8}));
}

// The overlay between the editor's timer (message thread) and the drawing thread.
struct Overlay
{
    KDJFocusRingParent parent;

    bool takeDirty() { return parent.getScaffold()->dirty.exchange(false); }
    // Captures the record that is current now. A later exchangeData() leaves the snapshot with the
    // older one, which the stale-frame step below depends on.
    KDJRenderSnapshot snapshot() const { return {{}, parent.getCurrentData()}; }
    bool painterShows() const { return parent.getPainter()->data.visible; }
};

TEST(FocusRingParent, TicksEveryFrameWhileARecordIsCurrentAndOnceAfter)
{
    Overlay overlay;
    // Both start as true, the opposite of what is expected, so the check fails if the call does
    // not write them.
    bool clicks = true, childClicks = true;
    overlay.parent.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks || childClicks);
    overlay.takeDirty();
    EXPECT_FALSE(overlay.parent.tick(false));
    EXPECT_TRUE(overlay.parent.tick(true));
    EXPECT_TRUE(overlay.takeDirty());

    const auto record = std::make_shared<const Data>(ring(0, 10.0f, 10.0f));
    EXPECT_TRUE(overlay.parent.exchangeData(record));
    EXPECT_FALSE(overlay.parent.exchangeData(record)); // the same record again is no change
    // Nothing new is published between these ticks, so each has to mark the overlay dirty by
    // itself; that keeps the dashes moving while the focus rests.
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_TRUE(overlay.parent.tick(false));
        EXPECT_TRUE(overlay.takeDirty());
    }
    EXPECT_TRUE(overlay.parent.exchangeData(nullptr));
    EXPECT_TRUE(overlay.parent.tick(false)); // the frame that takes the ring away
    EXPECT_FALSE(overlay.parent.tick(false));
}

TEST(FocusRingParent, ThePainterGetsTheSnapshotsRecordOnlyWhileItIsCurrent)
{
    Overlay overlay;
    const auto first = std::make_shared<const Data>(ring(0, 10.0f, 10.0f));
    auto moved = ring(0, 10.0f, 10.0f);
    moved.transform = AffineTransform::translation(1.0f, 0.0f);
    // A separate object with equal contents, which tells a comparison of values from one of
    // pointers.
    const auto sameAsFirst = std::make_shared<const Data>(*first);
    const auto transformed = std::make_shared<const Data>(moved);
    const auto second = std::make_shared<const Data>(ring(2, 30.0f, 10.0f));

    struct Step
    {
        const char* name;
        std::shared_ptr<const Data> published; // by the timer, before the snapshot
        // Null means that nothing more is published before drawing, not that the focus has left.
        std::shared_ptr<const Data> publishedAfter; // by a later timer tick, before the frame is drawn
        bool dirty;
        bool shows;
    };
    // All steps share one overlay, so their order matters: each expected dirty flag is relative to
    // what the painter held after the step before. In the fifth step the painter still shows the
    // transformed record, and hiding it is the change to repaint.
    const Step steps[] {
        {"a control gains the focus", first, nullptr, true, true},
        {"the same record again: nothing to repaint", first, nullptr, false, true},
        {"an equal new record: nothing to repaint", sameAsFirst, nullptr, false, true},
        {"a record that differs only in its transform", transformed, nullptr, true, true},
        {"the focus moved on after the snapshot: no ring on the stale frame", transformed, second, true, false},
        {"the next snapshot shows the new control", second, nullptr, true, true},
        {"the focus left the editor", nullptr, nullptr, true, false},
        {"still no focus", nullptr, nullptr, false, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        overlay.parent.exchangeData(step.published);
        const auto snapshot = overlay.snapshot();
        if (step.publishedAfter != nullptr)
            overlay.parent.exchangeData(step.publishedAfter);
        // Drops any mark left by publishing, so the next read reports only what applying the
        // snapshot did.
        overlay.takeDirty();
        overlay.parent.applySnapshotFocusData(snapshot);
        EXPECT_EQ(overlay.takeDirty(), step.dirty);
        EXPECT_EQ(overlay.painterShows(), step.shows);
        // In the last two steps the snapshot holds no record, so it may be dereferenced only when
        // a ring is expected.
        if (step.shows)
        {
            EXPECT_EQ(overlay.parent.getPainter()->data, *snapshot.focusData);
        }
    }
}

TEST(FocusRingControl, PublishesANewRecordOnlyForAChange)
{
    struct Control : KDJFocusRing
    {
    } control;
    EXPECT_EQ(control.getFocusRingData(), nullptr);
    control.setFocusRingData(ring(0, 10.0f, 10.0f));
    // Keeping this reference holds the first record alive, so its address cannot be reused and the
    // pointer comparisons below really tell an old record from a new one.
    const auto first = control.getFocusRingData();
    ASSERT_NE(first, nullptr);
    control.setFocusRingData(ring(0, 10.0f, 10.0f));
    EXPECT_EQ(control.getFocusRingData(), first);
    control.setFocusRingData(ring(0, 12.0f, 10.0f));
    EXPECT_NE(control.getFocusRingData(), first);
    EXPECT_EQ(first->width, 10.0f); // what was published stays as it was
}

} // namespace focus_ring_test
} // namespace
