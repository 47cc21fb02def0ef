/*
 * Turns one preset record into a row of the browser's list and keeps it in step with the store.
 * layoutForWidth shapes name and note into a paragraph, hands it to the painter and sizes the row
 * to fit, while the store's signals put the current and favourite indices into the painter's
 * atomics. paint compares those indices with its own row and draws highlight, mark and text, in
 * that order. Mouse events are passed on through rowMouse with a flag for the release.
 */
#include "KDJPresetElement.h"

#include "KDJLookAndFeelWrapper.h"
#include "KDJTextStyle.h"
#include "drawSymbolText.h"

namespace juce
{
namespace
{
// The favourite mark's box: the gutter, one line of text high.
constexpr float markLeft = 4.0f;
constexpr float markRight = 28.0f;
constexpr float markBottom = 20.0f;
constexpr float markSize = 18.0f;

// Alpha of the separator and of the note over the text colour's own red, green and blue.
constexpr std::uint32_t separatorAlpha = 0x40;
constexpr std::uint32_t noteAlpha = 0x80;

// Replaces the alpha instead of scaling it: 0xFFE0E0E0 with 0x80 gives 0x80E0E0E0.
std::uint32_t withAlpha(std::uint32_t argb, std::uint32_t alpha)
{
    return alpha << 24 | (argb & 0x00FFFFFFu);
}

int defaultScrollBarWidth(const KDJSkiaComponent::Scaffold& scaffold)
{
    return scaffold.lookAndFeel != nullptr ? scaffold.lookAndFeel->lookAndFeel.getDefaultScrollbarWidth() : 8;
}
} // namespace

KDJPresetElement::KDJPresetElement(std::shared_ptr<KDJPresetController> store,
                                   const KDJPresetController::Preset& record, unsigned int index)
    : controller(std::move(store)), preset(record), presetIndex(index),
      painter(std::make_shared<Painter>(static_cast<int>(index)))
{
    if (controller != nullptr)
        if (const auto found = controller->listedAt(index); found.isValid())
            listed = found.value;
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);
    setPainter(painter);
    if (controller != nullptr)
    {
        controller->presetSelected.connect(&KDJPresetElement::setCurrentIndex, this);
        controller->favoriteChanged.connect(&KDJPresetElement::updateFavorite, this);
        // The signals report later changes only, so the state at construction is read here;
        // without this, a row built after a selection would stay plain until the next one.
        painter->favoriteIndex = static_cast<int>(controller->favoriteIndex);
        const auto current = controller->current();
        painter->currentIndex = current.isValid() ? static_cast<int>(current.value) : -1;
    }
}

KDJPresetElement::~KDJPresetElement() = default;

void KDJPresetElement::mouseDown(const MouseEvent& event)
{
    rowMouse.emit(*this, event, false);
}

void KDJPresetElement::mouseDrag(const MouseEvent& event)
{
    rowMouse.emit(*this, event, false);
}

void KDJPresetElement::mouseUp(const MouseEvent& event)
{
    rowMouse.emit(*this, event, true);
}

void KDJPresetElement::resized()
{
    // Only a new width makes the text stale: the list's own layout sets the width the text was laid out
    // for, and must not make every row lay out twice.
    if (getWidth() != cachedWidth)
        cachedWidth = 0;
}

int KDJPresetElement::layoutForWidth(int width)
{
    if (width != cachedWidth)
    {
        const auto colour = scaffold->findColour(textColourId);
        auto paragraph = std::make_shared<KDJParagraph>();
        paragraph->reset(false);
        paragraph->addText(preset.name.toStdString(), KDJTextStyle(KDJTextRegular, colour, 0, 0, 0, textSize));
        if (preset.note.isNotEmpty())
        {
            paragraph->addText(noteSeparator,
                               KDJTextStyle(KDJTextItalic, withAlpha(colour, separatorAlpha), 0, 0, 0, textSize));
            paragraph->addText(preset.note.toStdString(),
                               KDJTextStyle(KDJTextItalic, withAlpha(colour, noteAlpha), 0, 0, 0, textSize));
        }
        // Room for the scroll bar is left whether or not one shows, so its appearance does not
        // rewrap the text. A width of 300 with a bar of 8 leaves 300 - 8 - 28 = 264 for the text.
        paragraph->layout(static_cast<float>(width - defaultScrollBarWidth(*scaffold)) - textLeft);
        // The cast drops the fraction and the padding takes it up: a text 17.6 high counts as 17,
        // the row is 20, and the text drawn from 1.25 ends at 18.85. A failed layout leaves a row
        // of the padding alone.
        textHeight = paragraph->isLaidOut() ? static_cast<int>(paragraph->getHeight()) : 0;
        // Set before setBounds below, which runs resized: with the old width still here, the fresh
        // layout would be marked stale at once.
        cachedWidth = width;
        painter->paragraph.store(std::move(paragraph));
    }
    setBounds(getX(), getY(), width, textHeight + padding);
    return textHeight + padding;
}

// The row that was current before stores the new index too, and so loses its highlight without a
// separate signal.
void KDJPresetElement::setCurrentIndex(unsigned int index)
{
    painter->currentIndex = static_cast<int>(index);
}

void KDJPresetElement::updateFavorite()
{
    if (controller != nullptr)
        painter->favoriteIndex = static_cast<int>(controller->favoriteIndex);
}

std::uint32_t KDJPresetElement::Painter::barColour(std::uint32_t highlight)
{
    const auto darken = [](std::uint32_t channel) {
        // Truncates, so 255 becomes 212 and 128 becomes 106.
        return static_cast<std::uint32_t>(static_cast<float>(channel) * 0.8333333f);
    };
    return 0xFF000000u | darken((highlight >> 16) & 0xFFu) << 16 | darken((highlight >> 8) & 0xFFu) << 8
         | darken(highlight & 0xFFu);
}

void KDJPresetElement::Painter::paint(gfx::Canvas* canvas)
{
    const auto width = static_cast<float>(scaffold->bounds.getWidth());
    const auto height = static_cast<float>(scaffold->bounds.getHeight());

    if (rowIndex == currentIndex.load())
    {
        const auto highlight = scaffold->findColour(highlightColourId);
        canvas->drawRect(gfx::Rect::ofXYWH(0.0f, 0.0f, width, height), gfx::Paint(highlight));
        canvas->drawRect(gfx::Rect::ofXYWH(0.0f, 0.0f, 4.0f, height), gfx::Paint(barColour(highlight)));
    }
    if (rowIndex == favoriteIndex.load())
        drawSymbolText(canvas, favouriteGlyph, scaffold->findColour(textColourId), {markLeft, 0.0f},
                       {markRight, markBottom}, markSize);
    // Loaded once and held for the whole draw, so a layout publishing another paragraph meanwhile
    // cannot change the one being drawn. Before the first layout there is none, and the row draws
    // without text.
    if (const auto text = paragraph.load(); text != nullptr && text->isLaidOut())
        text->draw(*canvas, 0, 0,
                   gfx::Rect::ofXYWH(textLeft, textTop, text->getWidth().value, text->getHeight()));
}
} // namespace juce
