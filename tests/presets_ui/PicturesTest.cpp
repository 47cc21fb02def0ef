/*
 * Builds one scene for each theme and scale and writes it twice: first at rest, then scrolled,
 * hovered and in the middle of a drag. The list is taken out of the browser's own root and handed
 * to a real viewport, laid out at the viewport's width first. The second picture builds on the
 * state the first left, so the order of the steps matters. Assertions on the scroll bar, the
 * scroll position and the drop line stop the test before it writes a picture of the wrong scene.
 */
#include "BrowserFixture.h"
#include "KDJViewport.h"

#include <gtest/gtest.h>

#include <iostream>

using presetsuitest::Browser;
using presetsuitest::json;
using presetsuitest::preset;

// The list in its viewport over the panel's background, light and dark, at 100 % and 200 %, written as
// pictures for people to look at; a few probes guard what they show.
namespace
{
namespace pictures_test
{
using namespace juce;

using presetsuitest::writePicture;
// Fills the area behind the viewport, so the list's translucent text and highlight blend with a
// panel colour instead of with nothing.
class Backdrop : public KDJComponent
{
public:
    class Painter : public KDJSkiaComponent::PainterBase
    {
    public:
        // The colour is looked up at every paint, so it follows the installed theme.
        void paint(gfx::Canvas* canvas) override { canvas->drawColor(gfx::Color(scaffold->findColour(0x3000008))); }
    };
    Backdrop() { setPainter(std::make_shared<Painter>()); }
};

// The favourite is the fourth preset and the test makes the third current, so mark and highlight
// show on different rows. The long note makes a row of several lines.
json userEntry()
{
    return entryJson({{"User",
                       {preset("Late Night Vocal", "u-vocal", {{1, 2.4}}, "soft tail, darker top"),
                        preset("Snare Bloom", "u-snare"),
                        preset("Wide Keys", "u-keys", {{1, 3.1}},
                               "a long shimmer for sparse piano parts, with the width opened up and the gate off"),
                        preset("Tight Booth", "u-booth"),
                        preset("Big Toms", "u-toms", {}, "gated")}}},
                     "u-booth");
}

json factoryEntry()
{
    return entryJson({{"Halls",
                       {preset("Concert Hall", "f-concert", {}, "the default"), preset("Dark Hall", "f-dark"),
                        preset("Stone Nave", "f-nave", {}, "very long"), preset("Wooden Hall", "f-wood")}},
                      {"Rooms", {preset("Small Room", "f-small"), preset("Live Room", "f-live")}},
                      {"Plates", {preset("Bright Plate", "f-bright"), preset("Vocal Plate", "f-vplate")}}});
}

TEST(PresetPictures, TheListInBothThemesAndScales)
{
    for (const int theme : {0, 1})
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE(theme);
            SCOPED_TRACE(scale);
            const auto lookAndFeel = presetsuitest::installTheme(theme);
            Browser b(userEntry(), factoryEntry());
            b.store().applyPresetByUuid("u-keys");
            // Opens Halls, the first factory section, so the pictures hold open and closed headers
            // and the list outgrows its viewport.
            b.header(1).toggleOpen();

            Component root;
            root.setSize(320, 250);
            Backdrop backdrop;
            root.addAndMakeVisible(backdrop);
            backdrop.setBounds(root.getLocalBounds());
            KDJViewport viewport;
            root.addAndMakeVisible(viewport);
            viewport.setBounds(10, 10, 300, 230);
            viewport.setScrollBarsShown(true, false);
            b.root.removeChildComponent(b.list.get());
            // Only the width is given; the layout works out the height from it.
            b.list->setSize(300, 0);
            b.list->updateLayout();
            viewport.setViewedComponent(b.list);
            ASSERT_TRUE(viewport.verticalScrollBar->isVisible());

            // The dark theme at scale 2 gives "dark-200".
            const auto suffix = std::string(theme == 1 ? "dark" : "light") + "-"
                              + std::to_string(static_cast<int>(scale * 100));
            writePicture(*presetsuitest::paintTree(root, scale), "preset-list-" + suffix);

            // Scrolled by a notch, the bar hovered, the second user preset dragged below the fourth.
            auto& row = b.row(0, 1);
            row.mouseWheelMove(presetsuitest::mouseAt(row, {10.0f, 5.0f}), presetsuitest::wheel(0.0f, -50.0f / 256.0f));
            // The wheel event went to a row, yet the whole list moved up by 44, so the row's event
            // reaches the viewport.
            ASSERT_EQ(b.list->getY(), -44);
            viewport.verticalScrollBar->mouseEnter(presetsuitest::mouseAt(*viewport.verticalScrollBar, {4.0f, 30.0f}));
            const Point<float> down(60.0f, 8.0f);
            // Pressed 8 px into the second row, the pointer ends 8 + 2 = 10 px into the fourth,
            // whatever the heights of the rows between.
            const auto dy = static_cast<float>(b.row(0, 3).getY() + 2 - row.getY());
            row.mouseDown(presetsuitest::mouseAt(row, down));
            row.mouseDrag(presetsuitest::mouseAt(row, down + Point<float>(0.0f, dy), ModifierKeys::leftButtonModifier,
                                                 down, true));
            auto& overlay = b.header(0).getDragOverlay();
            ASSERT_TRUE(overlay.painter->lineVisible);
            // The overlay counts from its own top, the row from the header's, so the overlay's
            // position is taken off.
            ASSERT_EQ(overlay.painter->lineY, b.row(0, 4).getY() - overlay.getY());
            const auto dragged = presetsuitest::paintTree(root, scale);
            writePicture(*dragged, "preset-list-drag-" + suffix);
            // The drop line: 3 px of the accent colour across the list at the top of the fifth row.
            const auto lineY = static_cast<int>((10.0f + static_cast<float>(b.list->getY() + b.header(0).getY()
                                                                               + b.row(0, 4).getY())) * scale);
            EXPECT_PRED3(presetsuitest::near, dragged->pixel(static_cast<int>(150 * scale), lineY), 0xFF2D8FADu, 2);
        }
}
} // namespace pictures_test
} // namespace
