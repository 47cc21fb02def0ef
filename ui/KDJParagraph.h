#pragma once

#include "KDJTextStyle.h"
#include "QRVChecked.h"

#include "gfx/Canvas.h"
#include "gfx/TextLayout.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Multi-line text: styled runs collected, laid out at a width (wrapped, aligned as the last run asks) and
// drawn aligned in a box. Figures are tabular in every run, so numbers in forms and reports line up.
// Faces come from the process's font collection by the runs' family names; a style's own axis values play
// no part. One thread at a time; a paragraph handed to another thread is not changed afterwards.
class KDJParagraph
{
public:
    KDJParagraph() = default;
    KDJParagraph(KDJParagraph&&) noexcept = default;
    KDJParagraph& operator=(KDJParagraph&&) noexcept = default;
    // A deep copy: runs and layout alike, so a copy can take more text while the original is drawn.
    KDJParagraph(const KDJParagraph& other);
    KDJParagraph& operator=(const KDJParagraph& other);

    // Starts over: no text, centred, not laid out. With the ellipsis the text is one line that ends in "…"
    // where it does not fit.
    void reset(bool withEllipsis);
    // Does nothing before the first reset.
    void addText(const std::string& utf8, const KDJTextStyle& style);
    // Nothing to do when empty or already laid out at exactly this width.
    void layout(float width);
    // h and v: 0 start, 2 end, anything else centred; horizontally the layout width is placed, whatever the
    // lengths of the lines. Draws nothing unless laid out since the last text was added.
    void draw(gfx::Canvas& canvas, int horizontal, int vertical, const gfx::Rect& box) const;

    bool needsReset() const { return builder == nullptr; }
    bool isEmpty() const { return empty; }
    bool isLaidOut() const { return paragraph != nullptr && width.isValid(); }
    int getAlignment() const { return alignment; }
    const QRVChecked<float>& getWidth() const { return width; }
    // How often a layout was built: repeated layouts at one width build once.
    int getBuildCount() const { return builds; }
    void setDrawOffset(float x, float y) { offset = { x, y }; }

    // Of the last layout; 0 and nothing before one.
    float getHeight() const { return paragraph != nullptr ? paragraph->height() : 0.0f; }
    float getLongestLine() const { return paragraph != nullptr ? paragraph->longestLine() : 0.0f; }
    std::size_t getGlyphPositionAt(float x, float y) const;
    std::vector<gfx::Rect> getRectsForRange(std::size_t start, std::size_t end) const;
    std::pair<std::size_t, std::size_t> getWordBoundary(std::size_t index) const;
    const gfx::TextLayout* getLayout() const { return paragraph.get(); }

private:
    // The runs as added; each layout lays out a copy, so the runs can be laid out again at another width.
    std::unique_ptr<gfx::TextLayout> builder;
    std::unique_ptr<gfx::TextLayout> paragraph;
    QRVChecked<float> width;
    int alignment = 1;
    bool empty = true;
    gfx::Point offset;
    int builds = 0;
};

// A run of text in one style, as forms and reports list their lines.
struct KDJStyledRun
{
    juce::String text;
    KDJTextStyle style;
};

// Appends paragraphs for the runs, all drawn in one colour: runs with the same alignment share a paragraph
// and a change of alignment starts the next one. The last run of a paragraph loses everything from its
// first line feed on, so a trailing line feed makes no empty line. Each paragraph takes the alignment of
// its last run. The caller lays the paragraphs out and draws them.
void layoutStyledLines(const std::vector<KDJStyledRun>& runs, std::vector<KDJParagraph>& paragraphs,
                       uint32_t colour);
std::vector<KDJParagraph> layoutStyledLines(const std::vector<KDJStyledRun>& runs, uint32_t colour);
