#include "KDJTextBlock.h"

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

void KDJTextBlock::publish()
{
    if (paragraph != nullptr)
        paragraph->layout(static_cast<float>(getWidth()));
    painter->publish(paragraph);
    paragraphPublished = paragraph != nullptr;
    scaffold->markDirty();
    repaint();
}

void KDJTextBlock::Painter::paint(gfx::Canvas* canvas)
{
    const auto shown = paragraph.load();
    if (canvas == nullptr || shown == nullptr || shown->isEmpty() || !shown->isLaidOut())
        return;
    shown->draw(*canvas, 0, 0, {});
}
} // namespace juce
