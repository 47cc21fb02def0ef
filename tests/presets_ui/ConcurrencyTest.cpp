/*
 * Runs one thread that reads against one that writes, to show that a scroll bar's thumb geometry
 * can be handed over while it changes. The first test inspects every record its reader loads. The
 * second paints a real bar on a second thread while the test's own thread scrolls it and moves the
 * mouse over it. In both, an atomic flag ends the thread's loop, and the join comes before the
 * results are checked.
 */
#include "KDJScrollBar.h"
#include "PresetsUiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace concurrency_test
{
using namespace juce;

TEST(ThumbHandOver, TheReaderNeverSeesHalfOfOneRecordAndHalfOfAnother)
{
    KDJRecordHandOver<KDJScrollBar::ThumbRecord> handOver;
    std::atomic<bool> done {false};
    std::atomic<int> torn {0};
    std::atomic<int> reads {0};
    std::thread reader([&] {
        while (!done)
        {
            // The writer puts one number into all four fields, so a mix of two records shows up as
            // unequal fields.
            const auto r = handOver.load();
            if (r.thumbStart != r.thumbAreaSize || r.thumbSize != r.thumbAreaSize || r.minimumThumbSize != r.thumbAreaSize)
                ++torn;
            ++reads;
        }
    });
    // Writes go on until the reader has read many times meanwhile.
    std::int32_t k = 0;
    // Writes alone could run out before the reader gets going, so both counts must reach 10000.
    while (k < 10000 || reads < 10000)
    {
        ++k;
        handOver.store({k, k, k, k});
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(handOver.load().thumbAreaSize, k);
}

TEST(ThumbHandOver, ABarScrolledWhileItsPainterDraws)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    KDJScrollBar bar(true);
    bar.setBounds(0, 0, 8, 100);
    bar.setTotal(1000.0);
    bar.setVisibleRange({0.0, 100.0});
    bar.setVisible(true);
    // What the render side copies from the snapshot before it paints.
    bar.getScaffold()->bounds = bar.getBounds();

    auto surface = gfx::Surface::make(8, 100);
    std::atomic<bool> done {false};
    std::atomic<int> paints {0};
    std::thread render([&] {
        while (!done)
        {
            surface->canvas().clear(0);
            bar.getPainter()->paint(&surface->canvas());
            ++paints;
        }
    });
    for (int i = 0; i < 20000 || paints < 100; ++i)
    {
        bar.setVisibleRange(Range<double>::withStartAndLength(static_cast<double>(i % 900), 100.0));
        if (i % 7 == 0)
            bar.mouseEnter(presetsuitest::mouseAt(bar, {4.0f, 50.0f}));
        // x 40 lies outside the bar, which is 8 wide.
        if (i % 11 == 0)
            bar.mouseExit(presetsuitest::mouseAt(bar, {40.0f, 50.0f}));
    }
    done = true;
    render.join();
    EXPECT_GT(paints, 0);
}
} // namespace concurrency_test
} // namespace
