/*
 * Checks a text block's defaults, its hand-over of text to the painter, and its alignment. Text is
 * added to the block's own paragraph under the current style, and the painter shows it only after
 * publish(). The tests therefore look at both sides: the block's paragraph, and the painter's
 * paragraph with the pixels it draws.
 */
#include "KDJTextBlock.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
namespace text_block_test
{
using namespace juce;

// What the painter draws now, as the render thread would.
std::unique_ptr<gfx::Surface> paintNow(KDJTextBlock& block)
{
    // Surfaces are at least one pixel each way, so a block without a size can be painted too.
    auto surface = gfx::Surface::make(std::max(block.getWidth(), 1), std::max(block.getHeight(), 1));
    block.getScaffold()->getPainter()->paint(&surface->canvas());
    return surface;
}

// Counts partly covered edge pixels as well, so it serves to compare amounts of text, not to
// measure an exact area.
int inkedPixels(const gfx::Surface& s)
{
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            n += s.alphaAt(x, y) > 0 ? 1 : 0;
    return n;
}

TEST(TextBlock, DefaultsToWhiteLeftAlignedItalicAt14)
{
    KDJTextBlock block;
    EXPECT_EQ(block.style.fontType, 1);
    EXPECT_EQ(block.style.colour, 0xFFFFFFFFu);
    EXPECT_EQ(block.style.alignment, 0);
    EXPECT_EQ(block.style.outlineColour, 0xFF111111u);
    EXPECT_EQ(block.style.outlineWidth, 0);
    EXPECT_EQ(block.style.size, 14.0f);
    EXPECT_EQ(block.getScaffold()->getPainter(), block.getPainter()) << "installed as the block's painter";
    EXPECT_EQ(block.getPainter()->scaffold, block.getScaffold().get());
}

TEST(TextBlock, PaintsOnlyWhatWasPublished)
{
    KDJTextBlock block;
    block.setSize(280, 60);
    block.addText("Saved in the user presets");
    EXPECT_EQ(inkedPixels(*paintNow(block)), 0) << "added but never published";

    // Cleared by hand, so that the flag found set below can only come from publish().
    block.getScaffold()->dirty = false;
    block.publish();
    EXPECT_TRUE(block.getScaffold()->dirty.load());
    const auto shown = block.getPainter()->getParagraph();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getWidth().value, 280.0f) << "laid out at the block's width";
    const int firstInk = inkedPixels(*paintNow(block));
    EXPECT_GT(firstInk, 0);

    // More text while the render thread may be drawing the published paragraph: it must stay as it is.
    block.style.colour = 0xFFFF0000u;
    block.addText(" and shared by every product");
    EXPECT_EQ(shown->getLayout()->text(), "Saved in the user presets");
    EXPECT_TRUE(shown->isLaidOut());
    // An unchanged count shows that the painter still draws the old paragraph, though the block
    // already holds the longer text.
    EXPECT_EQ(inkedPixels(*paintNow(block)), firstInk);

    block.publish();
    const auto again = block.getPainter()->getParagraph();
    EXPECT_NE(again, shown);
    EXPECT_EQ(again->getLayout()->text(), "Saved in the user presets and shared by every product");
    EXPECT_GT(inkedPixels(*paintNow(block)), firstInk);
    EXPECT_GT(block.getTextHeight(), 0.0f);
}

TEST(TextBlock, TakesTheAlignmentOfItsLastText)
{
    KDJTextBlock block;
    block.setSize(200, 40);
    block.publish();
    EXPECT_EQ(block.getPainter()->getParagraph(), nullptr) << "nothing added: nothing to show";
    block.addText("Left, ");
    // The first piece was added with alignment 0; the paragraph as a whole must follow the 2 in
    // force at the last addText.
    block.style.alignment = 2;
    block.addText("Right");
    EXPECT_EQ(block.getParagraph()->getAlignment(), 2);
    block.publish();
    const auto surface = paintNow(block);
    int leftmost = surface->width();
    for (int y = 0; y < surface->height(); ++y)
        for (int x = 0; x < surface->width(); ++x)
            if (surface->alphaAt(x, y) > 0)
                leftmost = std::min(leftmost, x);
    // Both pieces must lie in the right half of the 200 pixels; aligned left, the ink would begin
    // near column 0.
    EXPECT_GT(leftmost, 100) << "aligned right in the block's width";
}
} // namespace text_block_test
} // namespace
