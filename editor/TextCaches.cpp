/*
 * Lays out a styled text report inside a popup menu, sizes the component to fit it, and swaps it
 * for a confirmation once clicked. The runs are the shared state: paint() formats them afresh from
 * the map and the two load records, then draw() lays them out, while measure() takes the size from
 * whatever runs are there. The constructor leaves them empty, so they must be filled before
 * measure() is called.
 */
#include "TextCaches.h"

#include "KDJDiagnostic.h"
#include "drawSkiaInGraphics.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr float layoutWidth = 1000.0f;
constexpr float paragraphGap = 8.0f;
constexpr float inset = 4.0f;

// Replaces the top byte and keeps the colour: 0xff102030 with alpha 0x26 becomes 0x26102030.
std::uint32_t withAlpha(std::uint32_t argb, std::uint32_t alpha)
{
    return (argb & 0x00ffffffu) | (alpha << 24);
}
} // namespace

TextCaches::TextCaches(std::map<std::string, juce::String> report, std::weak_ptr<KDJAudioProcessor::CPUUsage> dsp,
                       std::weak_ptr<KDJAudioProcessor::CPUUsage> gpu, std::function<void()> onClick)
    : map(std::move(report)), dspLoad(std::move(dsp)), gpuLoad(std::move(gpu)), clickAction(std::move(onClick))
{
}

TextCaches::~TextCaches() = default;

void TextCaches::measure()
{
    // Colour 0 will do, since these paragraphs are only measured and never drawn.
    auto paragraphs = layoutStyledLines(runs, 0u);
    float widest = 0.0f;
    float height = 0.0f;
    for (auto& paragraph : paragraphs)
    {
        paragraph.layout(layoutWidth);
        widest = std::max(widest, paragraph.getLongestLine());
        // The gap goes between paragraphs, not before the first: heights 40 and 30 give 40 + 8 +
        // 30 = 78. draw() must advance by the same amounts or the last paragraph misses the edge.
        if (height != 0.0f)
            height += paragraphGap;
        height += paragraph.getHeight();
    }
    textWidth = widest + 20.0f;
    textHeight = height;
    // The extra 4 makes room for the inset that draw() shifts by: a widest line of 300 gives a
    // text width of 320 and a component width of 324.
    setSize(static_cast<int>(textWidth) + 4, static_cast<int>(textHeight) + 4);
}

void TextCaches::paint(juce::Graphics& g)
{
    // A record whose owner has gone reads as nothing measured.
    runs = KDJDiagnostic::format(map, dspLoad.lock(), gpuLoad.lock(), true);
    juce::drawSkiaInGraphics(
        g, [this](gfx::Canvas* canvas) { draw(*canvas); }, {0.0f, 0.0f},
        {static_cast<float>(getWidth()), static_cast<float>(getHeight())});
}

void TextCaches::draw(gfx::Canvas& canvas) const
{
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const std::uint32_t textColour = findColour(juce::PopupMenu::textColourId).getARGB();

    if (copied)
    {
        const auto background = findColour(juce::PopupMenu::backgroundColourId).getARGB();
        // Alpha 0xe6 is about 90 percent, so what lies behind still shows faintly.
        canvas.drawRect(gfx::Rect::ofXYWH(0.0f, 0.0f, width, height), gfx::Paint(withAlpha(background, 0xe6), true));
        KDJParagraph confirmation;
        confirmation.reset(false);
        confirmation.addText(KDJDiagnostic::copiedText,
                             KDJTextStyle(1, textColour, 1, KDJTextStyle::defaultOutlineColour, 0, 18.0f));
        confirmation.layout(width - 20.0f);
        confirmation.draw(canvas, 1, 1, gfx::Rect::ofXYWH(0.0f, 0.0f, width, height));
        return;
    }

    auto paragraphs = layoutStyledLines(runs, textColour);
    if (paragraphs.empty())
        return;
    // Wraps at the measured width, not at 1000, so a line that has grown stays inside the fixed
    // component.
    for (auto& paragraph : paragraphs)
        paragraph.layout(textWidth);

    canvas.save();
    canvas.translate(inset, inset);
    paragraphs.front().draw(canvas, 1, 0, gfx::Rect {0.0f, 0.0f, width - inset, paragraphs.front().getHeight()});
    float y = paragraphs.front().getHeight();
    gfx::Paint separator(withAlpha(textColour, 0x26), true);
    separator.stroke(1.0f);
    for (std::size_t i = 1; i < paragraphs.size(); ++i)
    {
        // Half of the 8 unit gap, so the line runs midway between two paragraphs.
        canvas.drawLine(0.0f, y + 4.0f, width - 8.0f, y + 4.0f, separator);
        y += paragraphGap;
        paragraphs[i].draw(canvas, 1, 0, gfx::Rect {0.0f, y, width - inset, y + paragraphs[i].getHeight()});
        y += paragraphs[i].getHeight();
    }
    canvas.restore();
}

void TextCaches::mouseDown(const juce::MouseEvent& event)
{
    // The report is copied by the action: without one there is nothing to confirm, and nothing to close for.
    if (!clickAction)
        return;
    clickAction();
    // Nothing here sets this back, so later paints keep showing the confirmation.
    copied = true;
    repaint();
    if (auto* parent = getParentComponent())
        parent->mouseDown(event.getEventRelativeTo(parent));
}
