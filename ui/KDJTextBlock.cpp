/*
 * Collects text into a paragraph, lays it out at the block's width and passes it to a painter that
 * may run on another thread. Added text shows only after publish, and the first addition after
 * that works on a copy.
 */
#include "KDJTextBlock.h"

#include <algorithm>

namespace juce
{
KDJTextBlock::KDJTextBlock()
    : style(KDJTextItalic, 0xFFFFFFFFu, 0, KDJTextStyle::defaultOutlineColour, 0, 14.0f),
      painter(std::make_shared<Painter>())
{
    setPainter(painter);
}

KDJTextBlock::~KDJTextBlock() = default;

void KDJTextBlock::addText(const std::string& utf8)
{
    if (paragraph == nullptr)
    {
        paragraph = std::make_shared<KDJParagraph>();
        paragraph->reset(false);
    }
    else if (paragraphPublished)
    {
        paragraph = std::make_shared<KDJParagraph>(*paragraph);
        paragraphPublished = false;
    }
    if (paragraph->isEmpty())
        paragraph->reset(false);
    paragraph->addText(utf8, style);
}

void KDJTextBlock::clear()
{
    paragraph.reset();
    paragraphPublished = false;
}

namespace
{
// Lays the paragraph out at the narrowest width (to a tenth of a unit) at which it is no taller than at the
// full width, and places that width in the middle of the full one.
void balanceLines(KDJParagraph& paragraph, float fullWidth)
{
    paragraph.layout(fullWidth);
    const float height = paragraph.getHeight();
    float fits = fullWidth;
    // Half the longest line is taken as too narrow without a test. With a full width of 300 and a
    // longest line of 280, the search starts between 140 and 300 and ends after 11 halvings.
    float tooNarrow = std::max(0.0f, paragraph.getLongestLine() / 2.0f);
    while (fits - tooNarrow > 0.1f)
    {
        const float middle = (fits + tooNarrow) / 2.0f;
        paragraph.layout(middle);
        (paragraph.getHeight() <= height ? fits : tooNarrow) = middle;
    }
    // The last width tried may have been too narrow, so the paragraph is laid out again at the one
    // that fits.
    paragraph.layout(fits);
    paragraph.setDrawOffset(paragraph.getAlignment() == 1 ? (fullWidth - fits) / 2.0f : 0.0f, 0.0f);
}
} // namespace

void KDJTextBlock::publish()
{
    if (paragraph != nullptr && balanced)
        balanceLines(*paragraph, static_cast<float>(getWidth()));
    else if (paragraph != nullptr)
        paragraph->layout(static_cast<float>(getWidth()));
    painter->publish(paragraph);
    paragraphPublished = paragraph != nullptr;
    scaffold->markDirty();
    repaint();
}

void KDJTextBlock::Painter::paint(gfx::Canvas* canvas)
{
    // A single load keeps this paragraph alive until the draw ends, even if another is published
    // meanwhile.
    const auto shown = paragraph.load();
    if (canvas == nullptr || shown == nullptr || shown->isEmpty() || !shown->isLaidOut())
        return;
    shown->draw(*canvas, 0, 0, {});
}
} // namespace juce
