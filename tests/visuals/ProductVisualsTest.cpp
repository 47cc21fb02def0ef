/*
 * Builds the reverb display, the sidebar and the whole product visual in software and checks the
 * numbers and pixels they produce. The display tests push gain records into onGateHistory and read
 * back either the history or a drawn surface; the sidebar tests call setters and inspect
 * opacities, grid cells and block points. The product tests go through Product, where set() stores
 * a parameter value and frame() pulls it, renders and moves a fake clock. A change after the first
 * frame is smoothed, so switching something on later takes several frames to arrive.
 */
#include "MeterMessaging.h"
#include "QRV0417KDJSketch.h"
#include "QRV0417ReverbSketch.h"
#include "QRV0417SidebarSketch.h"
#include "ValueCurves.h"
#include "VisualsTestSupport.h"

#include <gfx/Canvas.h>
#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <typeinfo>
#include <vector>

namespace
{
namespace product_visuals_test
{
using P = QRV0417KDJSketch::Parameter;

// The buffer gets at least one slot even for n = 0, while count still says 0: that is how a record
// without samples is made. The fill covers capacity, not just count, so no slot is left unset.
SharedMeterTypes::DataArray<float> gains(unsigned n, float gain)
{
    SharedMeterTypes::DataArray<float> record(std::max(n, 1u));
    record.count = n;
    std::fill(record.data.get(), record.data.get() + record.capacity, gain);
    return record;
}

// Points pushed into the history so far: the history's write position moves by one per point.
unsigned pointsAfter(QRV0417ReverbSketch& display, unsigned records, unsigned length)
{
    const float* before = display.historyInOrder();
    const auto record = gains(length, 1.0f);
    for (unsigned i = 0; i < records; ++i)
        display.onGateHistory(record);
    // Once the write position wraps, this difference is negative; adding historyPoints before the
    // remainder turns it back into a count. The result is known only modulo historyPoints, so a
    // caller has to push fewer points than that.
    const auto moved = display.historyInOrder() - before;
    return static_cast<unsigned>((moved + QRV0417ReverbSketch::historyPoints) % QRV0417ReverbSketch::historyPoints);
}

KDSketchAudioParams audio48k()
{
    KDSketchAudioParams a;
    a.dspBlockSize = a.maxBlockSize = 512;
    a.dspSampleRate = a.sampleRate = 48000.0;
    a.numInputChannels = a.numOutputChannels = 2;
    return a;
}

// The main visual driven as its host drives it without GL, with values set in real units.
struct Product
{
    explicit Product(MeterMessaging* registry = nullptr) : visual({866, 396, false}, audio48k(), registry, [this] { return now; })
    {
        for (int i = 0; i < 34; ++i)
            set(i, parameterDefinitions[static_cast<std::size_t>(i)].defaultValue);
        visual.advancedPaneOpen = true;
    }

    // Both halves of the stored pair get the same number, so the visual sees a plain step to the
    // new value, not one that went elsewhere in between.
    void set(int index, float real)
    {
        const float n = valueToNormalised(static_cast<unsigned>(index), real);
        values[static_cast<std::size_t>(index)].store({n, n});
        changed = true;
    }

    // The order matters: the pull computes the smoothed values, set-up and render use them, and
    // only then does the smoother advance. Clearing refreshAll afterwards limits a full refresh to
    // one frame. The clock moves by 16.7 ms per call.
    void frame()
    {
        visual.pullParameterValues(changed, values);
        changed = false;
        visual.setupGPU({nullptr, 1.0f, 1.0f}, first);
        first = false;
        visual.render({nullptr, 1.0f, 1.0f}, std::nullopt, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        visual.smoother.advance();
        visual.refreshAll = false;
        now += 1000.0 / 60.0;
    }

    // Declared before visual because members are initialised in this order, and the clock lambda
    // given to visual's constructor reads it.
    double now = 0.0;
    QRV0417KDJSketch visual;
    KDJSketchAbstract::ParameterValues values {};
    bool changed = true;
    bool first = true;
};

bool isBarColour(std::uint32_t pixel)
{
    // The section's colour (45, 143, 173), opaque.
    return pixel == 0xFF2D8FADu;
}

TEST(ReverbDisplay, RecordsBecomeOnePointEach120thOfASecond)
{
    // The quotient is rounded down: 48000 / 120 = 400, and 44100 / 120 = 367.5 gives 367. At 60 Hz
    // it is 0.5 and is raised to 1, so that a point still consumes a sample.
    EXPECT_EQ(QRV0417ReverbSketch::samplesPerPoint(48000.0f), 400u);
    EXPECT_EQ(QRV0417ReverbSketch::samplesPerPoint(44100.0f), 367u);
    EXPECT_EQ(QRV0417ReverbSketch::samplesPerPoint(60.0f), 1u) << "never below one sample";

    struct Case
    {
        unsigned length;
        unsigned records;
        unsigned points;
    };
    // 512 examines 400 and skips the rest; 128 completes a point every fourth record; 1024 makes two.
    const Case cases[] = {{512, 8, 8}, {128, 8, 2}, {1024, 8, 16}, {0, 8, 0}};
    for (const auto& c : cases)
    {
        // A fresh display per case keeps samples of an unfinished point out of the next one. The
        // totals show that the rest of a long record is dropped: eight records of 512 hold 4096
        // samples, enough for ten points if it were carried over, yet they give eight.
        QRV0417ReverbSketch display(0, 48000.0f);
        EXPECT_EQ(pointsAfter(display, c.records, c.length), c.points) << c.length << " samples";
    }

    // The point is the square of the largest gain since the last one; a wrong record changes nothing.
    QRV0417ReverbSketch display(0, 48000.0f);
    auto record = gains(400, 0.25f);
    // The largest magnitude counts, not the largest signed value: -0.5 squared is 0.25, while the
    // 0.25 around it would give 0.0625. Index 479 is the newest point.
    record.data[17] = -0.5f;
    display.onGateHistory(record);
    EXPECT_EQ(display.historyInOrder()[479], 0.25f);
    const float* before = display.historyInOrder();
    // The handler needs an array record, so a single point fails its cast. The unchanged pointer
    // and the zero sample count below show that the exception leaves the state as it was.
    EXPECT_THROW(display.onGateHistory(SharedMeterTypes::DataPoint<float> {}), std::bad_cast);
    EXPECT_EQ(display.historyInOrder(), before);
    EXPECT_EQ(display.samplesSincePoint, 0u);
}

TEST(ReverbDisplay, TimeAxisGivesTheFirstSecondHalfTheWidth)
{
    // The axis is linear at these first two points and then flattens: the second second gets about
    // 0.27 of the width, the third 0.15 and the fourth 0.08.
    EXPECT_FLOAT_EQ(QRV0417ReverbSketch::timeWarp(500.0f), 0.25f);
    EXPECT_FLOAT_EQ(QRV0417ReverbSketch::timeWarp(1000.0f), 0.5f);
    EXPECT_NEAR(QRV0417ReverbSketch::timeWarp(2000.0f), 0.7688796f, 1e-6f);
    EXPECT_NEAR(QRV0417ReverbSketch::timeWarp(3000.0f), 0.9176131f, 1e-6f);
    EXPECT_FLOAT_EQ(QRV0417ReverbSketch::timeWarp(4000.0f), 1.0f);

    QRV0417ReverbSketch display(0, 48000.0f);
    const auto& axis = display.warpImage;
    ASSERT_EQ(axis.width(), 230);
    ASSERT_EQ(axis.height(), 1);
    // Column 115 starts at 1000 ms: a quarter of 4 s, at 8 bits.
    EXPECT_EQ((axis.pixel(115, 0) >> 16) & 0xFF, 64u);
    // Every column filled, with the time that lands in it (to within the 8 bits' 15.7 ms).
    std::uint32_t previous = 0;
    for (int x = 0; x < axis.width(); ++x)
    {
        const auto red = (axis.pixel(x, 0) >> 16) & 0xFF;
        EXPECT_EQ(axis.pixel(x, 0) >> 24, 0xFFu) << "column " << x << " is filled";
        EXPECT_GE(red, previous) << "column " << x;
        // Turns the red level back into milliseconds and warps it to a column. In the first second
        // 115 columns cover 1000 ms, so one red step of 15.7 ms is about 1.8 columns, hence the
        // tolerance of 2.
        EXPECT_NEAR(QRV0417ReverbSketch::timeWarp(static_cast<float>(red) / 255.0f * 4000.0f) * 230.0f, x, 2.0f)
            << "column " << x;
        previous = red;
    }
}

TEST(ReverbDisplay, ModesDrawTheirReflectionsAfterThePredelay)
{
    struct Case
    {
        int mode;
        int bars;
    };
    const Case cases[] = {{0, 1}, {1, 23}, {2, 16}, {3, 17}};
    // Bars start 10 ms apart on average, about 1.15 units, which is too close to tell apart at one
    // pixel per unit. At this scale they are some 11 pixels apart and can be counted as runs.
    constexpr float scale = 10.0f;
    for (const auto& c : cases)
    {
        QRV0417ReverbSketch display(0, 48000.0f);
        display.reverbMode = c.mode;
        // The shown pre-delay is the real one less 15 ms, so this stands for 100 ms and puts the
        // first bar at 105 ms.
        display.predelayShownMs = 100.0f - 15.0f;
        display.decaySeconds = 3.0f;
        const auto surface = visualstest::drawOnce(display, scale);
        // Runs of opaque bar colour just above the bottom edge of the well.
        const int y = static_cast<int>(46.5f * scale);
        int runs = 0;
        bool inRun = false;
        int first = -1;
        int last = -1;
        for (int x = 0; x < surface->width(); ++x)
        {
            const bool bar = isBarColour(surface->pixel(x, y));
            runs += bar && !inRun;
            inRun = bar;
            if (bar)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_EQ(runs, c.bars) << "mode " << c.mode;
        // The first bar starts at the pre-delay plus 5 ms; the last is 18 ms wide.
        EXPECT_NEAR(first, QRV0417ReverbSketch::timeWarp(105.0f) * 230.0f * scale, 1.5) << "mode " << c.mode;
        // In mode 1 the last of 23 bars starts at 10 x 22 + 105 = 325 ms and ends at 343 ms.
        // Below, last + 1 turns the last bar pixel into the bar's right edge.
        const float lastStart = 10.0f * static_cast<float>(c.bars - 1) + 105.0f;
        EXPECT_NEAR(last + 1, QRV0417ReverbSketch::timeWarp(lastStart + 18.0f) * 230.0f * scale, 1.5) << "mode " << c.mode;
    }
}

TEST(ReverbDisplay, BandOpacityIsTheSquaredGainTimesPointFour)
{
    for (const bool dark : {false, true})
    {
        QRV0417ReverbSketch display(0, 48000.0f);
        display.reverbMode = 0;
        display.dark = dark;
        display.gateOn = true;
        const auto half = gains(400, 0.5f);
        for (unsigned i = 0; i < QRV0417ReverbSketch::historyPoints; ++i)
            display.onGateHistory(half);
        const auto surface = visualstest::drawOnce(display);
        // Right of the envelope, between grid lines, inside the band.
        const auto pixel = surface->pixel(150, 44);
        // 0.5 squared x 0.4 = 0.1, and 0.1 x 255 = 25.5. The dark style's grey is multiplied by
        // the same opacity: 0.9 x 25.5 is about 23.
        EXPECT_NEAR(static_cast<int>(pixel >> 24), 26, 1) << "0.25 x 0.4 of full opacity";
        const int grey = static_cast<int>((pixel >> 16) & 0xFF);
        EXPECT_NEAR(grey, dark ? 23 : 0, 1) << "premultiplied 0.9 in the dark style, black in the light";
        EXPECT_EQ(surface->pixel(150, 39) >> 24, 0u) << "nothing above the band";
        for (const int x : {0, 229})
            EXPECT_EQ(surface->pixel(x, 47) >> 24, 0u) << "the band keeps inside the well's rounded corners, x " << x;

        // NaN and values beyond full scale are clamped.
        const auto bad = gains(400, std::numeric_limits<float>::quiet_NaN());
        for (unsigned i = 0; i < QRV0417ReverbSketch::historyPoints; ++i)
            display.onGateHistory(bad);
        // Marks the band's layer by hand so that it is drawn again whether or not the display
        // noticed a change; otherwise the check could read pixels of the previous picture.
        display.layers[1].state = 1;
        EXPECT_EQ(visualstest::drawOnce(display)->pixel(150, 44) >> 24, 0u);

        // Gate off: the band is empty.
        display.gateOn = false;
        for (unsigned i = 0; i < QRV0417ReverbSketch::historyPoints; ++i)
            display.onGateHistory(half);
        display.layers[1].state = 1;
        EXPECT_EQ(visualstest::drawOnce(display)->pixel(150, 44) >> 24, 0u);
    }
}

TEST(Sidebar, LettersFadeInThreeFramesAndOutInEighteen)
{
    QRV0417SidebarSketch sidebar(2);
    sidebar.setMode(2);
    // Each step keeps the cube root of 0.1, about 0.464, of the distance left: 1 - 0.464 = 0.536,
    // then 1 - 0.215 = 0.785, then 1 - 0.1 = 0.9.
    const float expected[] = {0.5358412f, 0.7845566f, 0.9f};
    // One step of the fade per drawing; the sketch asks for the drawings while it fades.
    auto frame = [&sidebar] {
        sidebar.tick(1.0f / 60.0f);
        visualstest::drawOnce(sidebar);
    };
    for (const float e : expected)
    {
        frame();
        EXPECT_NEAR(sidebar.letterOpacity[2], e, 1e-6f);
    }
    // Ten more steps bring the distance well below 0.001, where the opacity lands on exactly 1 and
    // the animation ends, so the exact comparison below holds.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(sidebar.letterOpacity[2], 1.0f);
    EXPECT_FALSE(sidebar.letterAnimating);

    // C to A: redrawn every frame until C is within 0.001 of nothing.
    sidebar.setMode(0);
    int frames = 0;
    while (frames < 200)
    {
        sidebar.tick(1.0f / 60.0f);
        // Read between tick and render: the tick marks the layer while the fade runs, and drawing
        // clears the mark again.
        if (sidebar.layers[0].state == 0)
            break;
        sidebar.render(&visualstest::sectionSurface(sidebar)->canvas(), false);
        ++frames;
    }
    // Eighteen frames leave a tenth of the opacity, so 54 leave 0.1 cubed = 0.001, which is the
    // threshold itself; rounding decides whether one more frame is needed.
    EXPECT_GE(frames, 54);
    EXPECT_LE(frames, 55);
    EXPECT_EQ(sidebar.letterOpacity[0], 1.0f);
    EXPECT_EQ(sidebar.letterOpacity[2], 0.0f);
}

TEST(Sidebar, PicturesOfTheFocusedParameter)
{
    QRV0417SidebarSketch sidebar(2);
    const float w = sidebar.section->bounds.width;
    const float h = sidebar.section->bounds.height;
    EXPECT_THROW(sidebar.setDamping(0.0f, false), std::runtime_error) << "the damping needs the filter range";

    // The open filter range is flat at 0 dB: one dot per column, all in the row of 0 dB.
    sidebar.setFilterRange(20.0f, 12000.0f);
    // Rows are measured between cell centres: with twelve rows filling the height, 0.5 + 48 / 60 x
    // 11 = 9.3, which truncates to row 9. Cells are numbered row by row, so k / 12 below is the
    // row of cell k.
    const int zeroRow = static_cast<int>((sidebar.cellSize / 2.0f + 48.0f / 60.0f * (h - sidebar.cellSize)) / sidebar.cellSize);
    for (int k = 0; k < QRV0417SidebarSketch::cellCount; ++k)
        EXPECT_EQ(sidebar.cellLayers[QRV0417SidebarSketch::filterLayer][static_cast<std::size_t>(k)], k / 12 == zeroRow ? 1.0f : 0.0f)
            << "cell " << k;

    sidebar.setWidth(100.0f, 100.0f);
    for (const float j : sidebar.widthScratch)
        EXPECT_NEAR(j, 0.5956622f, 1e-6f);
    sidebar.setWidth(200.0f, 200.0f);
    EXPECT_EQ(sidebar.cellLayers[QRV0417SidebarSketch::widthLeftLayer][0], 1.0f) << "the outer columns at 200 %";
    EXPECT_EQ(sidebar.cellLayers[QRV0417SidebarSketch::widthRightLayer][11], 1.0f);

    sidebar.setCrosstalk(100.0f);
    EXPECT_EQ(sidebar.cellLayers[QRV0417SidebarSketch::crosstalkLeftLayer],
              sidebar.cellLayers[QRV0417SidebarSketch::crosstalkRightLayer])
        << "one circle in the middle";

    // Bias toward the right shrinks the left block to 0.18 of its size around the same centre.
    sidebar.setBias(100.0f);
    auto extent = [](const auto& points, auto member) {
        const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                                  [member](const auto& a, const auto& b) { return a.*member < b.*member; });
        // Centres of a 12 x 12 sub-grid span 22 of its 24 half-cells.
        return ((*hi).*member - (*lo).*member) * 24.0f / 22.0f;
    };
    // 0.18 x 0.4 = 0.072 of the width and 0.18 x 0.75 = 0.135 of the height; the right block keeps
    // its 0.4 by 0.75.
    EXPECT_NEAR(extent(sidebar.biasBlocks[0], &gfx::Point::x), 0.072f * w, 1e-4f);
    EXPECT_NEAR(extent(sidebar.biasBlocks[0], &gfx::Point::y), 0.135f * h, 1e-4f);
    EXPECT_NEAR(extent(sidebar.biasBlocks[1], &gfx::Point::x), 0.4f * w, 1e-4f);
    EXPECT_NEAR(extent(sidebar.biasBlocks[1], &gfx::Point::y), 0.75f * h, 1e-4f);

    // Points off the grid light nothing.
    QRV0417SidebarSketch::CellLayer layer {};
    // The edge cases of turning a position into a cell: -0.1 would truncate to column 0 if cast
    // before a range check, 54 is the section's height and so one row too far, and NaN has no
    // integer value at all.
    sidebar.litCell(layer, -0.1f, 10.0f);
    sidebar.litCell(layer, 10.0f, 54.0f);
    sidebar.litCell(layer, std::numeric_limits<float>::quiet_NaN(), 1.0f);
    EXPECT_EQ(std::count(layer.begin(), layer.end(), 1.0f), 0);
}

TEST(Sidebar, FocusWithoutAPictureShowsTheLetters)
{
    // The 20 drawings let the letter fade finish, so that two of these pictures can differ only
    // through the focus.
    auto picture = [](int focus) {
        QRV0417SidebarSketch sidebar(2);
        sidebar.setFilterRange(100.0f, 2900.0f);
        sidebar.setMode(1);
        sidebar.setFocusIndex(focus);
        std::unique_ptr<gfx::Surface> surface;
        for (int i = 0; i < 20; ++i)
            surface = visualstest::drawOnce(sidebar, 2.0f);
        return surface;
    };
    const auto none = picture(-1);
    const auto decay = picture(P::verbDecay);
    const auto filter = picture(P::filterLow);
    int same = 0;
    int differing = 0;
    for (int y = 0; y < none->height(); ++y)
        for (int x = 0; x < none->width(); ++x)
        {
            same += none->pixel(x, y) == decay->pixel(x, y);
            differing += none->pixel(x, y) != filter->pixel(x, y);
        }
    EXPECT_EQ(same, none->width() * none->height());
    EXPECT_GT(differing, 100);
}

TEST(ProductVisual, NineChildrenInDrawingOrderWithoutARegistry)
{
    Product product;
    std::vector<int> ids;
    for (const auto& child : product.visual.children)
        ids.push_back(child->id);
    EXPECT_EQ(ids, (std::vector<int> {2, 0, 3, 4, 5, 6, 7, 1, 8}));
    // The note meter shows only in note mode and the range meter only with the gate on, so both
    // have to be switched on before nine shown sections can be expected.
    product.set(P::verbPredelaySync, 1.0f);
    product.set(P::gateOnOff, 1.0f);
    for (int i = 0; i < 10; ++i)
        product.frame();
    EXPECT_EQ(product.visual.visibleChildren.size(), 9u);
    for (const auto& child : product.visual.children)
        EXPECT_TRUE(product.visual.getCompositor().isShown(*child)) << "section " << child->id;
}

TEST(ProductVisual, RangeMappingFollowsTheGateRangeScale)
{
    // The scale runs backwards and is not linear: the first 6 dB of the 72 take half of it.
    EXPECT_NEAR(QRV0417KDJSketch::rangeMapping(-6.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(QRV0417KDJSketch::rangeMapping(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(QRV0417KDJSketch::rangeMapping(-72.0f), 1.0f, 1e-6f);
}

TEST(ProductVisual, NoteSyncedPredelayAtTheHostTempo)
{
    struct Case
    {
        const char* name;
        float sync;
        float note;
        double tempo;
        float shownMs;
        float available;
    };
    // A quarter at 120 lasts 500 ms, so 1/16 is 125 ms, shown as 110. At 30 only four notes are
    // available in the dotted case although note 5 is asked for, and 1485 is what a dotted 1/8
    // gives: 1000 x 1.5 - 15. Note 0 and a missing tempo both count as no pre-delay, leaving -15.
    const Case cases[] = {
        {"1/16 at 120", 1.0f, 3.0f, 120.0, 110.0f, 6.0f},
        {"dotted 1/4 at 30", 2.0f, 5.0f, 30.0, 1485.0f, 4.0f},
        {"triplet 1/8 at 90", 3.0f, 4.0f, 90.0, 30000.0f / 90.0f * 0.6666667f - 15.0f, 6.0f},
        {"note 0", 1.0f, 0.0f, 120.0, -15.0f, 6.0f},
        {"no tempo", 1.0f, 3.0f, 0.0, -15.0f, 0.0f},
        {"time mode", 0.0f, 3.0f, 30.0, 40.0f - 15.0f, 5.0f},
    };
    for (const auto& c : cases)
    {
        Product product;
        product.set(P::verbPredelay, 40.0f);
        product.set(P::verbPredelaySync, c.sync);
        product.set(P::verbPredelayNote, c.note);
        product.visual.setHostPosition(0.0, c.tempo);
        product.frame();
        EXPECT_NEAR(product.visual.reverbDisplay->predelayShownMs, c.shownMs, 1e-3f) << c.name;
        EXPECT_EQ(product.visual.availableNotes, c.available) << c.name;
        EXPECT_NEAR(product.visual.predelayNoteMeter->target, c.available / 6.0f, 1e-6f) << c.name;
        // The meter shows only in note mode.
        EXPECT_EQ(product.visual.predelayNoteMeter->layers[0].hidden, c.sync == 0.0f) << c.name;
    }

    // A tempo change alone moves a note-synced pre-delay.
    Product product;
    product.set(P::verbPredelaySync, 1.0f);
    product.set(P::verbPredelayNote, 3.0f);
    product.frame();
    // No parameter is set between the two frames, so the new value can come only from the tempo: a
    // quarter at 100 lasts 600 ms and a sixteenth 150 ms.
    product.visual.setHostPosition(8.0, 100.0);
    product.frame();
    EXPECT_NEAR(product.visual.reverbDisplay->predelayShownMs, 150.0f - 15.0f, 1e-3f);
}

TEST(ProductVisual, GateCountsAsOnOnlyOnceItsFadeArrived)
{
    Product product;
    product.frame();
    EXPECT_FALSE(product.visual.reverbDisplay->gateOn);
    EXPECT_EQ(product.visual.sidechainLed->ledAlpha, 0.3f);
    EXPECT_TRUE(product.visual.rangeMeter->layers[0].hidden) << "hidden at once before its first drawing";

    product.set(P::gateOnOff, 1.0f);
    int framesOff = 0;
    for (int i = 0; i < 20 && !product.visual.reverbDisplay->gateOn; ++i)
    {
        product.frame();
        framesOff += !product.visual.reverbDisplay->gateOn;
    }
    EXPECT_GE(framesOff, 5) << "off while the switch is being smoothed";
    EXPECT_TRUE(product.visual.reverbDisplay->gateOn);
    EXPECT_EQ(product.visual.sidechainLed->ledAlpha, 1.0f);
    EXPECT_TRUE(product.visual.sensitivityIndicator->enabled);
    EXPECT_FALSE(product.visual.rangeMeter->layers[0].hidden);
    EXPECT_EQ(product.visual.reverbDisplay->layers[1].state, 0) << "drawn this frame";
}

// With the gate on the band shows the gain's history: once a steady gain fills it, a further point of the same
// gain scrolls an unchanged picture and marks nothing to draw, so a quiet session asks for no frames; any other
// gain draws again.
TEST(ProductVisual, TheGateBandIsDrawnOnlyWhenTheHistoryItShowsChanged)
{
    Product product;
    product.set(P::gateOnOff, 1.0f);
    // Waits out the gate's own fade first, so that the marks checked below come from the history.
    // The limit of 20 keeps a gate that stays off from hanging the test.
    for (int i = 0; i < 20 && !product.visual.reverbDisplay->gateOn; ++i)
        product.frame();
    auto& display = *product.visual.reverbDisplay;
    ASSERT_TRUE(display.gateOn);
    ASSERT_EQ(QRV0417ReverbSketch::samplesPerPoint(48000.0f), 400u);

    struct Step
    {
        const char* name;
        float gain;
        unsigned points;
        bool drawn;
    };
    const Step steps[] {
        {"a new gain", 0.5f, 1, true},
        {"the same gain, the history not yet full of it", 0.5f, 1, true},
        {"the same gain filling the history", 0.5f, QRV0417ReverbSketch::historyPoints, true},
        {"the same gain again", 0.5f, 1, false},
        {"and again", 0.5f, 3, false},
        {"another gain", 0.25f, 1, true},
        {"no data", 0.0f, 0, false},
    };
    for (const auto& step : steps)
    {
        const auto record = gains(400, step.gain);
        for (unsigned i = 0; i < step.points; ++i)
            display.onGateHistory(record);
        // Does the marking without the drawing, so the layer's state can still be read. The
        // frame() after the check then draws and clears it for the next step.
        product.visual.stepWithoutFrame();
        EXPECT_EQ(display.layers[1].state != 0, step.drawn) << step.name;
        product.frame();
    }
}

TEST(ProductVisual, MetersReachTheirChildrenThroughTheRegistry)
{
    // Has room for the section ids 0 to 8. Declared before product, so it is destroyed after the
    // visual that was given its address.
    MeterMessaging registry(9);
    Product product(&registry);
    registry.resumeProducer();
    product.frame();
    // 512 samples complete one point of 0.5 squared = 0.25, and the level meters turn the same 0.5
    // into about -6 dB.
    const auto record = gains(512, 0.5f);
    registry.pushArray(0, record.data.get(), 512);
    registry.pushArray(7, record.data.get(), 512);
    registry.pushPoint(6, 37.0f);
    const float detector[] = {37.0f, 512.0f};
    registry.pushArray(5, detector, 2);
    QRVAudioBuffer block(2);
    block.allocate(512);
    std::fill(block.channels[0], block.channels[0] + 512, 0.5f);
    registry.pushAudioBuffer(3, &block, 512);
    registry.pushAudioBuffer(8, &block, 512);
    // Ids 1 and 2 carry nothing.
    registry.pushPoint(1, 1.0f);
    registry.pushPoint(2, 1.0f);
    registry.drain();

    EXPECT_EQ(product.visual.reverbDisplay->historyInOrder()[479], 0.25f);
    EXPECT_NEAR(product.visual.rangeMeter->target, 20.0f * std::log10(0.5f), 1e-4f);
    EXPECT_EQ(product.visual.sensitivityMeter->target, 37.0f);
    EXPECT_NEAR(product.visual.dryMeter->target, 20.0f * std::log10(0.5f), 1e-4f);
    EXPECT_NEAR(product.visual.sidechainLed->target, 20.0f * std::log10(0.5f), 1e-4f);
    // Id 4 is left out of the pushes above, so this meter has to stay where it started.
    EXPECT_EQ(product.visual.wetMeter->target, product.visual.wetMeter->minimum) << "nothing pushed for it";
    EXPECT_FALSE(registry.hasOverflow());
}
} // namespace product_visuals_test
} // namespace
