/*
 * Lays out styled UTF-8 text as lines and answers drawing, hit-test, selection and word queries on
 * them. addText collects bytes and style spans; layout then shapes the text for its advances, asks
 * ICU for break opportunities and fills lines_, or builds one line with an ellipsis. The queries
 * read what layout left behind, so it has to run first. Positions count decoded characters, spans
 * and clusters count bytes, and ICU counts UTF-16 units; charByte_ and U16 convert between them.
 */
#include "gfx/TextLayout.h"

#include "gfx/Canvas.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace gfx {

namespace {

constexpr std::string_view ellipsisText = "\xE2\x80\xA6"; // U+2026

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }
bool isLineFeed(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

struct U16 {
    std::vector<UChar> units;
    std::vector<size_t> charOf;   // per unit
    std::vector<int32_t> unitOf;  // per character, plus the end
};

U16 toUtf16(const std::string& text, const std::vector<size_t>& charByte) {
    U16 u;
    for (size_t i = 0; i + 1 < charByte.size(); ++i) {
        size_t p = charByte[i];
        const char32_t c = decodeUtf8(text, p);
        u.unitOf.push_back(int32_t(u.units.size()));
        // A character above U+FFFF takes two units, both mapped back to it. For U+1F600 the offset
        // is 0xF600: its top bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            u.units.push_back(UChar(0xD800 + ((c - 0x10000) >> 10)));
            u.units.push_back(UChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
            u.charOf.push_back(i);
            u.charOf.push_back(i);
        } else {
            u.units.push_back(UChar(c));
            u.charOf.push_back(i);
        }
    }
    u.unitOf.push_back(int32_t(u.units.size()));
    // The extra entry lets a boundary at the very end of the text convert to the character count.
    u.charOf.push_back(charByte.empty() ? 0 : charByte.size() - 1);
    return u;
}

// Opening a break iterator builds it from the rules each time, which costs more than breaking a short
// text: each thread keeps one of each kind and gives it the next text.
UBreakIterator* breakIterator(UBreakIteratorType type, const U16& u) {
    struct Close {
        void operator()(UBreakIterator* b) const { ubrk_close(b); }
    };
    thread_local std::unique_ptr<UBreakIterator, Close> line, word;
    auto& kept = type == UBRK_LINE ? line : word;
    UErrorCode err = U_ZERO_ERROR;
    if (!kept) {
        kept.reset(ubrk_open(type, "", nullptr, 0, &err));
        if (U_FAILURE(err)) kept.reset();
        if (!kept) return nullptr;
    }
    // ICU reads these units in place, so u must outlive the use of the returned iterator. The
    // thread keeps ownership: callers must not close it, and the next call for the same kind moves
    // it to other text.
    ubrk_setText(kept.get(), u.units.data(), int32_t(u.units.size()), &err);
    return U_SUCCESS(err) ? kept.get() : nullptr;
}

} // namespace

void TextLayout::addText(std::string_view utf8, const TextStyle& style) {
    if (utf8.empty()) return;
    const size_t begin = text_.size();
    text_.append(utf8);
    // Spans stay in byte order without gaps: "ab" then "cd" gives [0,2) and [2,4). The ellipsis
    // code relies on that order.
    spans_.push_back({begin, text_.size(), style.font, style.color, style.features});
    laidOut_ = false;
}

void TextLayout::setAlign(TextAlign a) {
    if (a != align_) laidOut_ = false;
    align_ = a;
}

// Builds the character tables: charByte_ holds each character's first byte plus the text's end, so
// "aé" gives 0, 1, 3. prefix_ holds running sums of the advances, so a range is measured by one
// subtraction instead of a new shaping.
void TextLayout::indexText(const ShapedLine& all) {
    charByte_.clear();
    for (size_t p = 0; p < text_.size();) {
        charByte_.push_back(p);
        decodeUtf8(text_, p);
    }
    charByte_.push_back(text_.size());

    // Advance of every character, from one shaping of the whole text; a cluster's width goes to its first
    // character.
    const size_t n = charByte_.size() - 1;
    advance_.assign(n, 0.0f);
    for (const GlyphRun& r : all.runs) {
        for (size_t g = 0; g < r.glyphs.size(); ++g) {
            const size_t byte = r.textOffset + r.clusters[g];
            const size_t ci = size_t(std::lower_bound(charByte_.begin(), charByte_.end(), byte) - charByte_.begin());
            if (ci < n) advance_[ci] += r.advances[g];
        }
    }
    prefix_.assign(n + 1, 0.0f);
    for (size_t i = 0; i < n; ++i) prefix_[i + 1] = prefix_[i] + advance_[i];
}

// Trailing blanks count for neither fitting nor alignment: "ab" and two spaces with advances 10,
// 10, 4, 4 measure 20, not 28.
float TextLayout::trimmedWidth(size_t a, size_t b) const {
    while (b > a) {
        size_t p = charByte_[b - 1];
        const char32_t c = decodeUtf8(text_, p);
        if (!isSpace(c) && !isLineFeed(c)) break;
        --b;
    }
    return prefix_[b] - prefix_[a];
}

void TextLayout::measureCharacters(Line& line) const {
    const size_t count = line.end - line.begin;
    // -1 marks a character that no cluster has covered; the last loop replaces it.
    line.left.assign(count, -1.0f);
    line.right.assign(count, -1.0f);
    float x = 0.0f; // runs are in visual order: each starts where the one before ended
    for (const GlyphRun& r : line.shaped.runs) {
        std::vector<float> pens(r.glyphs.size());
        for (size_t g = 0; g < r.glyphs.size(); ++g) {
            pens[g] = x;
            x += r.advances[g];
        }
        // Each cluster spans the characters from its own to the next cluster's, shared out evenly.
        std::vector<uint32_t> sorted(r.clusters);
        // Right-to-left runs list clusters in falling order, so the next cluster in text order
        // comes from a sorted copy, not from the next glyph.
        std::sort(sorted.begin(), sorted.end());
        for (size_t g = 0; g < r.glyphs.size();) {
            size_t h = g + 1;
            float x0 = pens[g], x1 = pens[g] + r.advances[g];
            while (h < r.glyphs.size() && r.clusters[h] == r.clusters[g]) {
                x1 = pens[h] + r.advances[h];
                ++h;
            }
            const size_t byte = r.textOffset + r.clusters[g];
            const size_t c0 = size_t(std::lower_bound(charByte_.begin(), charByte_.end(), byte) - charByte_.begin());
            const auto next = std::upper_bound(sorted.begin(), sorted.end(), r.clusters[g]);
            const size_t nextByte = r.textOffset + (next != sorted.end() ? std::min<size_t>(*next, r.utf8.size()) : r.utf8.size());
            const size_t c1 = size_t(std::lower_bound(charByte_.begin(), charByte_.end(), nextByte) - charByte_.begin());
            const size_t m = std::max<size_t>(1, c1 - c0);
            for (size_t k = 0; k < m; ++k) {
                const size_t ci = c0 + k;
                if (ci < line.begin || ci >= line.end) continue;
                // A cluster of three characters from 10 to 22 gives left edges 10, 14, 18. In a
                // right-to-left run the first character gets 18 to 22 instead.
                const float a = r.rightToLeft ? x1 - (x1 - x0) * float(k + 1) / float(m) : x0 + (x1 - x0) * float(k) / float(m);
                const float b = a + (x1 - x0) / float(m);
                line.left[ci - line.begin] = a;
                line.right[ci - line.begin] = b;
            }
            g = h;
        }
    }
    // Characters without a glyph of their own sit at the edge of the one before.
    float last = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        if (line.left[i] < 0.0f) {
            line.left[i] = line.right[i] = last;
        } else {
            last = line.right[i];
        }
    }
}

void TextLayout::emitLine(ShapedParagraph& shaped, size_t a, size_t b, float& top) {
    Line line;
    line.begin = a;
    // A line feed ending the line belongs to no line.
    while (b > a) {
        size_t p = charByte_[b - 1];
        if (!isLineFeed(decodeUtf8(text_, p))) break;
        --b;
    }
    line.end = b;
    line.shaped = shaped.line(charByte_[a], charByte_[b]);
    line.width = trimmedWidth(a, b);
    measureCharacters(line);

    float ascent = 0, descent = 0, leading = 0;
    auto take = [&](const Font& f) {
        ascent = std::max(ascent, f.ascent());
        descent = std::max(descent, f.descent());
        leading = std::max(leading, f.leading());
    };
    bool any = false;
    for (const StyleSpan& s : spans_) {
        // An empty line still needs a height, so its range is widened to one byte: at byte 5 it
        // takes the font of the span holding byte 5.
        if (s.end > charByte_[a] && s.begin < std::max(charByte_[b], charByte_[a] + 1)) {
            take(s.font);
            any = true;
        }
    }
    if (!any && !spans_.empty()) take(spans_.back().font);
    line.top = top;
    line.ascent = ascent + 0.5f * leading;
    line.height = ascent + descent + leading;
    top += line.height;
    lines_.push_back(std::move(line));
}

bool TextLayout::layout(float width) {
    if (!(width >= 0.0f) || !std::isfinite(width)) width = 0.0f; // NaN too: one character per line
    // Only a new width, new text or a new alignment rebuilds the lines; the result tells the
    // caller whether that happened.
    if (laidOut_ && width == width_) return false;
    laidOut_ = true;
    width_ = width;
    ++layoutCount_;
    lines_.clear();
    height_ = 0;
    longestLine_ = 0;
    if (text_.empty()) return true;

    // The lines' glyphs are cut from the shaping that measures the text wherever that is exact.
    ShapedParagraph shaped(text_, spans_);
    indexText(shaped.whole());
    const size_t n = charByte_.size() - 1;
    const U16 u = toUtf16(text_, charByte_);

    // Break opportunities (character index, whether the break is forced).
    std::vector<std::pair<size_t, bool>> breaks;
    if (UBreakIterator* bi = breakIterator(UBRK_LINE, u)) {
        // ubrk_following returns the first boundary past the offset, so the one at the text's
        // start is never listed.
        for (int32_t b = ubrk_following(bi, 0); b != UBRK_DONE; b = ubrk_following(bi, b)) {
            const bool hard = ubrk_getRuleStatus(bi) >= UBRK_LINE_HARD;
            breaks.push_back({u.charOf[size_t(b)], hard});
        }
    }
    // Without an iterator the whole text becomes one piece, which the wrapping loop breaks between
    // characters.
    if (breaks.empty() || breaks.back().first != n) breaks.push_back({n, false});

    float top = 0.0f;
    // The allowance keeps rounding in the summed advances from breaking a line that just fits.
    const float limit = width + 1e-3f;
    if (ellipsis_) {
        // One line: up to the first forced break; cut with "…" when it does not fit.
        size_t end = n;
        for (const auto& [b, hard] : breaks) {
            if (hard) {
                end = b;
                break;
            }
        }
        size_t visible = end;
        while (visible > 0) {
            size_t p = charByte_[visible - 1];
            if (!isLineFeed(decodeUtf8(text_, p))) break;
            --visible;
        }
        // Text after a forced break is dropped, so "one\ntwo" gets an ellipsis even where "one"
        // fits: its break at 4 is not the end at 7.
        if (trimmedWidth(0, visible) <= limit && end == n) {
            emitLine(shaped, 0, end, top);
        } else {
            auto spanOfByte = [&](size_t byte) {
                size_t i = 0;
                while (i + 1 < spans_.size() && byte >= spans_[i].end) ++i;
                return i;
            };
            // The ellipsis takes the style of the last character kept, so its width depends on the cut.
            std::vector<float> dotsWidth(spans_.size(), -1.0f);
            auto dotsFor = [&](size_t si) {
                if (dotsWidth[si] < 0.0f) dotsWidth[si] = shapeText(ellipsisText, spans_[si].font).advance;
                return dotsWidth[si];
            };
            auto spanBefore = [&](size_t c) { return c > 0 ? spanOfByte(charByte_[c - 1]) : 0; };
            // With characters 10 wide, an ellipsis 8 wide and a width of 50, six characters need
            // 68 and five need 58, so four stay at 48. At cut 0 the ellipsis stands alone, even if
            // it is too wide itself.
            size_t cut = visible;
            while (cut > 0 && trimmedWidth(0, cut) + dotsFor(spanBefore(cut)) > limit) --cut;
            // No space between the last word kept and the ellipsis.
            while (cut > 0) {
                size_t p = charByte_[cut - 1];
                if (!isSpace(decodeUtf8(text_, p))) break;
                --cut;
            }
            // Dropping spaces may have moved the cut into an earlier span, so the style is looked
            // up again.
            const size_t spanIndex = spanBefore(cut);
            const size_t keepBytes = charByte_[cut];
            std::string shown = text_.substr(0, keepBytes);
            shown.append(ellipsisText);
            std::vector<StyleSpan> spans;
            for (const StyleSpan& s : spans_) {
                if (s.begin >= keepBytes) break;
                StyleSpan c = s;
                c.end = std::min(c.end, keepBytes);
                spans.push_back(c);
            }
            StyleSpan tail = spans_[spanIndex];
            tail.begin = keepBytes;
            tail.end = shown.size();
            // dotsFor measures the ellipsis with the font alone, so the tail is shaped without
            // features too.
            tail.features.clear();
            spans.push_back(tail);

            Line line;
            line.begin = 0;
            line.end = cut;
            line.ellipsized = true;
            line.shaped = shapeStyledLine(shown, 0, shown.size(), spans);
            // The runs name the spans of this cut copy; painting looks styles up in the paragraph's own
            // spans, where the ellipsis's style is the one it was copied from.
            const auto tailIndex = static_cast<uint32_t>(spans.size() - 1);
            for (GlyphRun& run : line.shaped.runs)
                if (run.styleIndex == tailIndex) run.styleIndex = static_cast<uint32_t>(spanIndex);
            line.width = trimmedWidth(0, cut) + dotsFor(spanIndex);
            measureCharacters(line);
            const Font& f = spans_[spanIndex].font;
            line.top = 0;
            line.ascent = f.ascent() + 0.5f * f.leading();
            line.height = f.ascent() + f.descent() + f.leading();
            top = line.height;
            lines_.push_back(std::move(line));
        }
    } else {
        // Greedy filling: start opens the current line, lastFit is the last break that fitted, and
        // the two are equal while nothing is placed. With characters 10 wide and a width of 50,
        // "ab cd ef" has breaks 3, 6 and 8: the first two measure 20 and 50, the third 80, so
        // [0,6) is emitted and break 8 is tried again from 6.
        size_t start = 0, lastFit = 0, i = 0;
        while (i < breaks.size()) {
            const auto [b, hard] = breaks[i];
            if (b <= start) {
                ++i;
                continue;
            }
            const float w = trimmedWidth(start, b);
            if (w <= limit || lastFit == start) {
                // The cut takes at least one character, so the loop advances even at width 0. With
                // characters 10 wide and a width of 25, "abcdef" becomes "ab", "cd" and "ef".
                if (w > limit) {
                    // One piece wider than the line: break it between characters.
                    size_t cut = start + 1;
                    while (cut < b && trimmedWidth(start, cut + 1) <= limit) ++cut;
                    // Spaces after the cut hang at the end of this line rather than open the next.
                    while (cut < b) {
                        size_t p = charByte_[cut];
                        if (!isSpace(decodeUtf8(text_, p))) break;
                        ++cut;
                    }
                    if (cut < b) {
                        emitLine(shaped, start, cut, top);
                        start = lastFit = cut;
                        continue;
                    }
                }
                lastFit = b;
                if (hard) {
                    emitLine(shaped, start, b, top);
                    start = lastFit = b;
                }
                ++i;
            } else {
                emitLine(shaped, start, lastFit, top);
                start = lastFit;
            }
        }
        if (start < n) emitLine(shaped, start, n, top);
    }

    height_ = top;
    for (Line& l : lines_) {
        longestLine_ = std::max(longestLine_, l.width);
        switch (align_) {
        case TextAlign::center: l.x = 0.5f * (width - l.width); break;
        case TextAlign::right: l.x = width - l.width; break;
        default: l.x = 0.0f; break;
        }
    }
    return true;
}

void TextLayout::paint(Canvas& canvas, float x, float y) const {
    if (!laidOut_) return;
    for (const Line& l : lines_) {
        for (const GlyphRun& r : l.shaped.runs) {
            const Color c = r.styleIndex < spans_.size() ? spans_[r.styleIndex].color : 0xFF000000;
            canvas.drawGlyphRun(r, x + l.x, y + l.top + l.ascent, Paint(c, true));
        }
    }
}

// Returns a caret index, not a character: for left-to-right characters at 0 to 10 and 10 to 20, x
// = 13 gives 1 and x = 17 gives 2. Points above or below the text use the first or last line.
size_t TextLayout::glyphPositionAt(float x, float y) const {
    if (lines_.empty()) return 0;
    size_t li = 0;
    while (li + 1 < lines_.size() && y >= lines_[li].top + lines_[li].height) ++li;
    const Line& l = lines_[li];
    const float lx = x - l.x;
    size_t best = l.begin;
    float bestDistance = INFINITY;
    // The caret goes to the nearer edge of the character under the point.
    for (size_t i = 0; i < l.left.size(); ++i) {
        const float a = l.left[i], b = l.right[i];
        if (lx >= std::min(a, b) && lx < std::max(a, b)) {
            const bool firstHalf = lx < 0.5f * (a + b);
            const bool rtl = a > b;
            return l.begin + i + ((firstHalf != rtl) ? 0 : 1);
        }
        const float d = std::min(std::fabs(lx - a), std::fabs(lx - b));
        if (d < bestDistance) {
            bestDistance = d;
            best = l.begin + i + (std::fabs(lx - a) <= std::fabs(lx - b) ? 0 : 1);
        }
    }
    if (l.left.empty()) return l.begin;
    return best;
}

std::vector<Rect> TextLayout::rectsForRange(size_t start, size_t end) const {
    std::vector<Rect> out;
    for (const Line& l : lines_) {
        const size_t a = std::max(start, l.begin), b = std::min(end, l.end);
        if (a >= b) continue;
        std::vector<std::pair<float, float>> boxes;
        for (size_t i = a; i < b; ++i) boxes.push_back({l.left[i - l.begin], l.right[i - l.begin]});
        // Sorted by x, touching boxes merge into one rectangle; text of mixed direction can leave
        // gaps and so yield several per line.
        std::sort(boxes.begin(), boxes.end());
        const size_t first = out.size();
        for (const auto& [x0, x1] : boxes) {
            // Boxes are relative to the line, hence the l.x taken off; first keeps a box from
            // merging into the line above.
            if (out.size() > first && x0 <= out.back().right - l.x + 0.01f) {
                out.back().right = std::max(out.back().right, l.x + x1);
            } else {
                out.push_back({l.x + x0, l.top, l.x + x1, l.top + l.height});
            }
        }
    }
    return out;
}

// Returns the [start, end) of the piece around index: in "hello world", 2 gives {0, 5} and 5, the
// space, gives {5, 6}.
std::pair<size_t, size_t> TextLayout::wordBoundary(size_t index) const {
    if (charByte_.size() < 2) return {0, 0};
    const size_t n = charByte_.size() - 1;
    if (index >= n) return {n, n};
    const U16 u = toUtf16(text_, charByte_);
    UBreakIterator* bi = breakIterator(UBRK_WORD, u);
    if (!bi) return {index, index + 1};
    const int32_t unit = u.unitOf[index];
    // ubrk_preceding looks strictly before the unit, so without the boundary test the first letter
    // of a word would yield the piece before it.
    int32_t s = ubrk_isBoundary(bi, unit) ? unit : ubrk_preceding(bi, unit);
    int32_t e = ubrk_following(bi, unit);
    if (s == UBRK_DONE) s = 0;
    if (e == UBRK_DONE) e = int32_t(u.units.size());
    return {u.charOf[size_t(s)], u.charOf[size_t(e)]};
}

} // namespace gfx
