#pragma once

#include "KDJAtomicShared.h"
#include "KDJComponent.h"
#include "KDJParagraph.h"
#include "KDJTextStyle.h"

#include <memory>
#include <string>

namespace juce
{
// A component that shows one paragraph: texts are added in the current style (which may change between
// additions), laid out at the block's width and handed to the painter as a whole.
class KDJTextBlock : public KDJComponent
{
public:
    // Paints the paragraph last published to it, on whichever thread draws the tree.
    class Painter : public KDJSkiaComponent::PainterBase
    {
    public:
        void paint(gfx::Canvas* canvas) override;
        void publish(std::shared_ptr<const KDJParagraph> laidOut) { paragraph.store(std::move(laidOut)); }
        std::shared_ptr<const KDJParagraph> getParagraph() const { return paragraph.load(); }

    private:
        KDJAtomicShared<const KDJParagraph> paragraph;
    };

    KDJTextBlock();
    ~KDJTextBlock() override;

    // Appends the text in the current style; an empty paragraph starts over first.
    void addText(const std::string& utf8);
    // Forgets the text, so the next text added replaces what shows (once published). The painter keeps
    // drawing the old paragraph until then.
    void clear();
    // Lays the text out at the block's width, hands it to the painter and asks for a repaint. Text added
    // afterwards goes into a copy, never into the paragraph being drawn. Message thread.
    void publish();
    // Of the last layout; 0 before one.
    float getTextHeight() const { return paragraph != nullptr ? paragraph->getHeight() : 0.0f; }

    const std::shared_ptr<Painter>& getPainter() const { return painter; }
    const std::shared_ptr<KDJParagraph>& getParagraph() const { return paragraph; }

    // Type 1, white, left aligned, size 14.
    KDJTextStyle style;
    // Balanced lines: a text that wraps is laid out at the narrowest width that keeps its number of lines,
    // centred in the block, so no line is left with a word or two under longer ones.
    bool balanced = false;

private:
    std::shared_ptr<Painter> painter;
    std::shared_ptr<KDJParagraph> paragraph;
    // The paragraph the painter holds: adding to it would change what the render thread is drawing.
    bool paragraphPublished = false;
};
} // namespace juce
