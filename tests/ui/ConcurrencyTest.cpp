/*
 * Runs the changing side and the drawing side on two threads, with the test's own thread as the
 * message thread. Snapshots pass through a triple buffer, while colours, painters and dirty flags
 * pass through each Scaffold, which both threads use directly. Apart from the few value checks,
 * the tests rely on a thread sanitizer build to report races. The test thread sets the stop flag
 * and joins the drawing thread before the objects that thread uses go out of scope.
 */
#include "KDJFocusRingParent.h"
#include "KDJLookAndFeelWrapper.h"
#include "KDJTextBlock.h"
#include "TripleBuffer.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
namespace concurrency_test
{
using namespace juce;

// Paints in the colour its component publishes through the Scaffold's palette.
class PalettePainter : public KDJSkiaComponent::PainterBase
{
public:
    // Forces full alpha, since the published colours have arbitrary upper bits and an id that was
    // never set gives 0.
    void paint(gfx::Canvas* canvas) override { canvas->drawColor(gfx::Color(scaffold->findColour(1) | 0xFF000000u)); }
};

// The message thread changes components, painters, colours and dirty flags and publishes snapshots while
// the drawing thread draws whatever snapshot is newest, in software. Run under the thread sanitizer.
TEST(RenderNodesAcrossThreads, SnapshotsPaintersColoursAndFlagsCrossWithoutRaces)
{
    // Held for the whole test so the shared look and feel outlives its use on both threads.
    const auto lookAndFeel = KDJLookAndFeelWrapper::getInstance();
    Component root;
    root.setSize(120, 60);
    std::vector<std::unique_ptr<KDJComponent>> widgets;
    for (int i = 0; i < 6; ++i)
    {
        auto widget = std::make_unique<uitest::Widget>();
        widget->setBounds(i * 20, 0, 20, 30);
        root.addAndMakeVisible(*widget);
        widgets.push_back(std::move(widget));
    }
    auto parent = widgets[0].get();
    uitest::Widget nested;
    nested.setBounds(2, 2, 10, 10);
    // A child inside the first widget gives the snapshot a second level to walk.
    parent->addAndMakeVisible(nested);

    TripleBuffer<KDJRenderSnapshot> snapshots;
    std::atomic<bool> stop {false};
    std::atomic<int> framesDrawn {0};
    std::thread drawing([&] {
        auto frame = gfx::Surface::make(120, 60);
        while (!stop.load())
        {
            const auto taken = snapshots.takeNewest();
            // Nothing has been published yet when the thread starts, so it gives way until the
            // first snapshot arrives.
            if (taken.value == nullptr)
            {
                std::this_thread::yield();
                continue;
            }
            uitest::renderSoftware(*taken.value, 1.5f);
            frame->canvas().clear(0);
            uitest::compositeSoftware(*taken.value, frame->canvas());
            ++framesDrawn;
        }
    });

    for (int tick = 0; tick < 400; ++tick)
    {
        // The widget is tick modulo 6 and the change tick modulo 5. They have no common factor, so
        // every 30 ticks each widget goes through each kind of change, and 400 ticks repeat that
        // 13 times.
        auto& widget = *widgets[static_cast<size_t>(tick) % widgets.size()];
        switch (tick % 5)
        {
            case 0: widget.setPainter(std::make_shared<PalettePainter>()); break;
            case 1: widget.getScaffold()->setColour(1, static_cast<std::uint32_t>(tick) * 0x10203u); break;
            case 2: widget.getScaffold()->markDirty(); break;
            case 3: widget.setAlpha(tick % 2 == 0 ? 0.5f : 1.0f); break;
            case 4: widget.setTopLeftPosition(widget.getX(), (tick / 5) % 7); break;
        }
        // Published after each change, so the drawing thread may skip snapshots but never works on
        // one that is still being filled.
        snapshots.publish(uitest::takeSnapshot(root));
        if (tick % 50 == 0)
            std::this_thread::yield();
    }
    // The 400 ticks may be over before the drawing thread has got going. Waiting for ten frames
    // makes sure that drawing took place.
    while (framesDrawn.load() < 10)
        std::this_thread::yield();
    stop = true;
    drawing.join();
}

TEST(ColorPaletteAcrossThreads, WritersAddingDifferentIdsLoseNothing)
{
    KDJSkiaComponent::Scaffold scaffold;
    // The writers add ids 0 to 59 and 60 to 119. Adding an id replaces the whole palette, so two
    // writers that start from the same old one could drop each other's entry.
    constexpr int perWriter = 60;
    auto writer = [&](int first) {
        for (int id = first; id < first + perWriter; ++id)
            scaffold.setColour(id, static_cast<std::uint32_t>(id));
    };
    std::thread reader([&] {
        // The ids may not be there yet, so the result is ignored; the reads only have to overlap
        // with the writers' palette swaps.
        for (int i = 0; i < 2000; ++i)
            (void) scaffold.findColour(i % (2 * perWriter));
    });
    std::thread one(writer, 0);
    std::thread two(writer, perWriter);
    one.join();
    two.join();
    reader.join();
    // A lost entry shows here first, as a size below 120.
    ASSERT_EQ(scaffold.getPalette()->size(), static_cast<size_t>(2 * perWriter));
    for (int id = 0; id < 2 * perWriter; ++id)
        EXPECT_EQ(scaffold.findColour(id), static_cast<std::uint32_t>(id));
}
// Focusable controls publish new ring records while the editor's timer hands the focused one to the ring and
// takes snapshots, and the drawing thread applies each snapshot's record and paints. Records are never
// changed once published, so the drawing thread's copy races with nothing. Run under the thread sanitizer.
TEST(FocusRingAcrossThreads, ControlsSwapRecordsWhileTheDrawingThreadAppliesSnapshots)
{
    struct Control : uitest::Widget, KDJFocusRing
    {
    };
    const auto lookAndFeel = KDJLookAndFeelWrapper::getInstance();
    Component root;
    root.setSize(200, 80);
    std::vector<std::unique_ptr<Control>> controls;
    for (int i = 0; i < 2; ++i)
    {
        auto control = std::make_unique<Control>();
        control->setBounds(20 + i * 100, 20, 60, 40);
        root.addAndMakeVisible(*control);
        controls.push_back(std::move(control));
    }
    KDJFocusRingParent ring;
    root.addAndMakeVisible(ring);

    TripleBuffer<KDJRenderSnapshot> snapshots;
    std::atomic<bool> stop {false};
    std::atomic<int> framesDrawn {0};
    std::thread drawing([&] {
        auto frame = gfx::Surface::make(200, 80);
        while (!stop.load())
        {
            const auto taken = snapshots.takeNewest();
            if (taken.value == nullptr)
            {
                std::this_thread::yield();
                continue;
            }
            // Applied before rendering, on the drawing thread, so the ring is painted with the
            // record that belongs to this snapshot.
            ring.applySnapshotFocusData(*taken.value);
            uitest::renderSoftware(*taken.value, 1.0f);
            frame->canvas().clear(0);
            uitest::compositeSoftware(*taken.value, frame->canvas());
            ++framesDrawn;
        }
    });

    for (int tick = 0; tick < 400; ++tick)
    {
        auto& changing = *controls[static_cast<size_t>(tick) % controls.size()];
        KDJFocusRing::Data record;
        record.id = tick;
        record.visible = true;
        record.colour = {0.2f, 0.5f, 0.7f, 1.0f};
        record.width = 60.0f;
        record.height = 40.0f;
        record.shape = tick % 4;
        record.dash = static_cast<float>(2 + tick % 5);
        // The record is a fresh local each time and is handed over whole, so a record the drawing
        // thread already has isn't edited.
        changing.setFocusRingData(record);

        // The timer's focus step: focus moves every few ticks, and now and then leaves the controls.
        Control* focused = tick % 11 == 10 ? nullptr : controls[static_cast<size_t>(tick / 3) % controls.size()].get();
        // Focus stays on one control for three ticks: 0 to 2 on the first, 3 to 5 on the second.
        // Tick 10 and every eleventh after it has none, which passes null. The bounds follow only
        // when the exchange reports true and a control has the focus; the margin leaves room for
        // the ring outside the control.
        if (ring.exchangeData(focused != nullptr ? focused->getFocusRingData() : nullptr) && focused != nullptr)
            ring.setBounds(focused->getBounds().expanded(KDJFocusRingParent::margin));
        ring.tick(false);
        auto snapshot = uitest::takeSnapshot(root);
        // Filled in after the snapshot is taken and before it is published, because from then on
        // the drawing thread may read it.
        snapshot.focusData = ring.getCurrentData();
        snapshots.publish(snapshot);
        if (tick % 50 == 0)
            std::this_thread::yield();
    }
    while (framesDrawn.load() < 10)
        std::this_thread::yield();
    stop = true;
    drawing.join();
}

// The editor switches the theme while painters read theme colours through their Scaffolds.
TEST(LookAndFeelAcrossThreads, ThemeChangesWhilePaintersReadColours)
{
    const auto lookAndFeel = KDJLookAndFeelWrapper::getInstance();
    KDJSkiaComponent::Scaffold scaffold;
    std::atomic<bool> stop {false};
    std::atomic<int> reads {0};
    std::thread drawing([&] {
        while (!stop.load())
        {
            const auto text = scaffold.findColour(PopupMenu::textColourId);
            // A switch can fall at any moment, so the text colour of either theme is right. Any
            // other value would mean a missing or half-changed palette.
            EXPECT_TRUE(text == 0xD9000000u || text == 0xD9FFFFFFu) << std::hex << text;
            ++reads;
        }
    });
    // Does at least 200 switches and goes on until 100 reads have been counted, so a slow start of
    // the thread can't leave the two sides without overlap.
    for (int i = 0; i < 200 || reads.load() < 100; ++i)
        lookAndFeel->lookAndFeel.setTheme(i % 2);
    stop = true;
    drawing.join();
    // Comes after the join, so the reader's check for the two colours never meets this theme.
    lookAndFeel->lookAndFeel.setTheme(2);
}

// A text block takes more text and publishes it again while the drawing thread paints what it published.
TEST(TextBlockAcrossThreads, AddingTextNeverTouchesThePaintedParagraph)
{
    KDJTextBlock block;
    block.setSize(200, 100);
    block.addText("Preset saved");
    // Published before the thread starts, so the first frame already has a paragraph to paint.
    block.publish();
    std::atomic<bool> stop {false};
    std::atomic<int> frames {0};
    std::thread drawing([&] {
        auto surface = gfx::Surface::make(200, 100);
        while (!stop.load())
        {
            surface->canvas().clear(0);
            // Fetches the painter anew for each frame and goes only through the Scaffold, so the
            // block's own text is never read on this thread.
            block.getScaffold()->getPainter()->paint(&surface->canvas());
            ++frames;
        }
    });
    for (int i = 0; i < 40 || frames.load() < 20; ++i)
    {
        block.addText(" and shared");
        // Two of three additions stay unpublished for a while, so the text grows while the drawing
        // thread is still painting the older paragraph.
        if (i % 3 == 0)
            block.publish();
    }
    stop = true;
    drawing.join();
}
} // namespace concurrency_test
} // namespace
