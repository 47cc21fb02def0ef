/*
 * Collects styled runs in one layout object and wraps a copy of it at the width asked for. The
 * calls build on each other: reset, addText for the runs, layout, then draw or the position
 * queries. A valid width marks the wrapped copy as current, so addText clears it and layout sets
 * it again. layoutStyledLines works on top of this and sorts a list of runs into paragraphs.
 */
#include "KDJParagraph.h"

#include "KDJFontCollection.h"

#include <cmath>

namespace
{

// An unknown code means left here, while draw's horizontal and vertical codes treat one as
// centred.
gfx::TextAlign toTextAlign(int alignment)
{
    switch (alignment)
    {
        case 1:
            return gfx::TextAlign::center;
        case 2:
            return gfx::TextAlign::right;
        default:
            return gfx::TextAlign::left;
    }
}

} // namespace

KDJParagraph::KDJParagraph(const KDJParagraph& other)
    : builder(other.builder != nullptr ? std::make_unique<gfx::TextLayout>(*other.builder) : nullptr),
      paragraph(other.paragraph != nullptr ? std::make_unique<gfx::TextLayout>(*other.paragraph) : nullptr),
      width(other.width),
      alignment(other.alignment),
      empty(other.empty),
      offset(other.offset),
      builds(other.builds)
{
}

KDJParagraph& KDJParagraph::operator=(const KDJParagraph& other)
{
    // The copy is made in full before anything here changes, so a failed allocation leaves this
    // paragraph as it was; the move that follows cannot throw.
    if (this != &other)
        *this = KDJParagraph(other);
    return *this;
}

void KDJParagraph::reset(bool withEllipsis)
{
    // The draw offset and the build count are not touched and carry over to the new text.
    width.clear();
    alignment = 1;
    empty = true;
    builder = std::make_unique<gfx::TextLayout>(withEllipsis);
    paragraph.reset();
}

void KDJParagraph::addText(const std::string& utf8, const KDJTextStyle& style)
{
    if (builder == nullptr)
        return;
    gfx::TextStyle run;
    run.font = gfx::Font(KDJFontCollection::shared()->faceForFamily(getFontFamilyName(unsigned(style.fontType))), style.size);
    run.color = style.colour;
    run.features = { { gfx::makeTag("tnum"), 1 } };
    builder->addText(utf8, run);
    alignment = style.alignment;
    // Without this, layout at the same width would return early: laid out at 200, then given more
    // text, layout(200) must build again.
    width.clear();
    empty = false;
}

void KDJParagraph::layout(float newWidth)
{
    if (empty || builder == nullptr)
        return;
    if (width.isValid() && width.value == newWidth)
        return;
    width = newWidth;
    paragraph = std::make_unique<gfx::TextLayout>(*builder);
    paragraph->setAlign(toTextAlign(alignment));
    paragraph->layout(newWidth);
    ++builds;
}

void KDJParagraph::draw(gfx::Canvas& canvas, int horizontal, int vertical, const gfx::Rect& box) const
{
    // Text added since the last layout is not in the laid-out paragraph: drawing the old one would show
    // stale text, and this runs where nothing may throw, so it draws nothing until laid out again.
    if (paragraph == nullptr || paragraph->isEmpty() || ! width.isValid())
        return;
    const float w = width.value;
    const float h = paragraph->height();
    // With a box from 10 to 110 and a layout width of 60, start gives x = 10, end 110 - 60 = 50,
    // and centred 10 + 50 - 30 = 30.
    float x = horizontal == 0 ? box.left : horizontal == 2 ? box.right - w : box.left + box.width() / 2 - w / 2;
    float y = vertical == 0 ? box.top : vertical == 2 ? box.bottom - h : box.top + box.height() / 2 - h / 2;
    x += offset.x;
    y += offset.y;
    if (! std::isfinite(x) || ! std::isfinite(y))
        return;
    paragraph->paint(canvas, x, y);
}

std::size_t KDJParagraph::getGlyphPositionAt(float x, float y) const
{
    return paragraph != nullptr ? paragraph->glyphPositionAt(x, y) : 0;
}

std::vector<gfx::Rect> KDJParagraph::getRectsForRange(std::size_t start, std::size_t end) const
{
    return paragraph != nullptr ? paragraph->rectsForRange(start, end) : std::vector<gfx::Rect> {};
}

std::pair<std::size_t, std::size_t> KDJParagraph::getWordBoundary(std::size_t index) const
{
    return paragraph != nullptr ? paragraph->wordBoundary(index) : std::pair<std::size_t, std::size_t> {};
}

void layoutStyledLines(const std::vector<KDJStyledRun>& runs, std::vector<KDJParagraph>& paragraphs,
                       uint32_t colour)
{
    // False until some text has been added, so the first run opens a paragraph whatever its
    // alignment and the 0 below is not compared.
    bool started = false;
    int currentAlignment = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const KDJStyledRun& run = runs[i];
        std::string text = run.text.toStdString();
        const bool endsParagraph = i + 1 == runs.size() || runs[i + 1].style.alignment != run.style.alignment;
        if (endsParagraph)
            text = text.substr(0, text.find('\n'));

        // A last paragraph that already holds text is not extended here; an empty one is used
        // again, so a run with no text does not leave an extra paragraph before the next
        // alignment.
        if (! started || run.style.alignment != currentAlignment)
        {
            if (paragraphs.empty() || ! paragraphs.back().isEmpty())
                paragraphs.emplace_back().reset(false);
            // An empty paragraph the caller handed in unreset would swallow the text.
            else if (paragraphs.back().needsReset())
                paragraphs.back().reset(false);
        }
        if (text.empty())
            continue;

        KDJTextStyle style = run.style;
        style.colour = colour;
        paragraphs.back().addText(text, style);
        started = true;
        currentAlignment = run.style.alignment;
    }
}

std::vector<KDJParagraph> layoutStyledLines(const std::vector<KDJStyledRun>& runs, uint32_t colour)
{
    std::vector<KDJParagraph> paragraphs;
    layoutStyledLines(runs, paragraphs, colour);
    return paragraphs;
}
