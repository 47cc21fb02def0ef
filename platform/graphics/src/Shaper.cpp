#include "gfx/Text.h"

#include "gfx/FontFallback.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <optional>

namespace gfx {

char32_t decodeUtf8(std::string_view s, size_t& pos) {
    const auto b0 = uint8_t(s[pos]);
    auto cont = [&](size_t i) { return i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80; };
    if (b0 < 0x80) {
        pos += 1;
        return b0;
    }
    int n = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) { n = 1; c = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { n = 2; c = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { n = 3; c = b0 & 0x07; }
    else { pos += 1; return 0xFFFD; }
    for (int i = 1; i <= n; ++i) {
        if (!cont(pos + size_t(i))) { pos += 1; return 0xFFFD; }
        c = (c << 6) | (uint8_t(s[pos + size_t(i)]) & 0x3F);
    }
    static constexpr char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (c < minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) { pos += 1; return 0xFFFD; }
    pos += size_t(n) + 1;
    return c;
}

namespace {

struct Char {
    char32_t cp;
    size_t byte;   // offset in the whole text
    UBiDiLevel level;
    UScriptCode script;
    uint32_t span;
    const Face* face; // null: no face has it
    std::shared_ptr<const Face> faceRef;
    bool common;      // spaces, punctuation, digits, marks: belong to no one script
};

bool isCommonScript(UScriptCode s) { return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN; }

hb_script_t toHb(UScriptCode s) {
    if (isCommonScript(s)) return HB_SCRIPT_COMMON;
    return hb_script_from_string(uscript_getShortName(s), -1);
}

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// One piece of a line that HarfBuzz shapes in one go: one direction, script, face and style.
struct Item {
    size_t begin = 0, end = 0; // bytes of the whole text
    bool rightToLeft = false;
    UScriptCode script = USCRIPT_COMMON;
    uint32_t span = 0;
    std::shared_ptr<const Face> face;
};

struct Itemized {
    // The text as given to the shaper: control characters in the range turned into spaces, byte offsets
    // kept. `cleaned` holds it when it differs from the caller's text.
    std::string cleaned;
    std::string_view shaping;
    std::vector<Item> items; // in visual order
};

// A glyph as HarfBuzz gave it: cluster is a byte offset in the whole text, positions in font units.
struct RawGlyph {
    uint32_t glyph = 0;
    uint32_t cluster = 0;
    uint32_t flags = 0;
    int32_t xAdvance = 0, xOffset = 0, yOffset = 0;
};

// Bidi runs from the first strong character of the range (left to right when there is none), script
// runs, and faces with fallback, split into items in visual order.
void itemize(std::string_view text, size_t begin, size_t end, std::span<const StyleSpan> spans, Itemized& out) {
    // Tabs, line feeds and other controls shape as spaces: fonts draw them as missing-glyph boxes otherwise.
    out.shaping = text;
    for (size_t i = begin; i < end; ++i) {
        if (isControl(char32_t(uint8_t(text[i])))) {
            if (out.cleaned.empty()) out.cleaned.assign(text);
            out.cleaned[i] = ' ';
        }
    }
    if (!out.cleaned.empty()) out.shaping = out.cleaned;
    const std::string_view shaping = out.shaping;

    std::vector<Char> chars;
    chars.reserve(end - begin);
    for (size_t p = begin; p < end;) {
        const size_t at = p;
        const char32_t c = decodeUtf8(shaping, p);
        uint32_t span = 0;
        while (span + 1 < spans.size() && at >= spans[span].end) ++span;
        UErrorCode err = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(UChar32(c), &err);
        chars.push_back({c, at, 0, script, span, nullptr, nullptr, isCommonScript(script)});
    }

    // Bidi levels, computed on UTF-16 as the library wants it.
    std::vector<UChar> u16;
    std::vector<size_t> u16ToChar;
    u16.reserve(chars.size());
    u16ToChar.reserve(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i].cp;
        if (c >= 0x10000) {
            u16.push_back(UChar(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(UChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
            u16ToChar.push_back(i);
            u16ToChar.push_back(i);
        } else {
            u16.push_back(UChar(c));
            u16ToChar.push_back(i);
        }
    }
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(int32_t(u16.size()), 0, &err);
    std::vector<std::pair<size_t, size_t>> visualRuns; // char ranges in visual order
    if (U_SUCCESS(err)) ubidi_setPara(bidi, u16.data(), int32_t(u16.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
    if (U_SUCCESS(err)) {
        const int32_t count = ubidi_countRuns(bidi, &err);
        for (int32_t r = 0; U_SUCCESS(err) && r < count; ++r) {
            int32_t start = 0, length = 0;
            const UBiDiDirection dir = ubidi_getVisualRun(bidi, r, &start, &length);
            const size_t c0 = u16ToChar[size_t(start)], c1 = u16ToChar[size_t(start + length - 1)] + 1;
            for (size_t i = c0; i < c1; ++i) chars[i].level = dir == UBIDI_RTL ? 1 : 0;
            visualRuns.push_back({c0, c1});
        }
    }
    if (bidi) ubidi_close(bidi);
    if (visualRuns.empty()) visualRuns.push_back({0, chars.size()});

    // Common characters (spaces, punctuation, marks) take the script of what they follow, else of what follows.
    UScriptCode current = USCRIPT_COMMON;
    for (Char& c : chars) {
        if (isCommonScript(c.script)) c.script = current;
        else current = c.script;
    }
    current = USCRIPT_COMMON;
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        if (isCommonScript(it->script)) it->script = current;
        else current = it->script;
    }

    // Faces: a common character stays with the face in use when that face has it (a space between two
    // fallback words stays with them); otherwise the span's own face when it has the character, else the
    // system's fallback.
    std::shared_ptr<const Face> prevRef;
    uint32_t prevSpan = 0;
    for (Char& c : chars) {
        const std::shared_ptr<const Face>& own = spans[c.span].font.face();
        if (c.common && prevRef && prevSpan == c.span && prevRef->hasGlyph(c.cp)) {
            c.faceRef = prevRef;
        } else if (own && own->hasGlyph(c.cp)) {
            c.faceRef = own;
        } else if (auto fb = FontFallback::instance().faceFor(c.cp, own ? own->weight() : 400)) {
            c.faceRef = fb;
        } else {
            c.faceRef = own; // drawn as the font's missing-glyph box
        }
        c.face = c.faceRef.get();
        prevRef = c.faceRef;
        prevSpan = c.span;
    }

    for (const auto& [c0, c1] : visualRuns) {
        // Items inside one bidi run, in logical order: split where script, face or style changes.
        const size_t first = out.items.size();
        size_t s = c0;
        for (size_t i = c0 + 1; i <= c1; ++i) {
            if (i == c1 || chars[i].script != chars[s].script || chars[i].face != chars[s].face ||
                chars[i].span != chars[s].span) {
                const Char& c = chars[s];
                if (c.faceRef) {
                    out.items.push_back({c.byte, i < chars.size() ? chars[i].byte : end, (c.level & 1) != 0,
                                         c.script, c.span, c.faceRef});
                }
                s = i;
            }
        }
        if ((chars[c0].level & 1) != 0) std::reverse(out.items.begin() + ptrdiff_t(first), out.items.end());
    }
}

void shapeItem(std::string_view shaping, const Item& item, const StyleSpan& span, std::vector<RawGlyph>& out) {
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, shaping.data(), int(shaping.size()), unsigned(item.begin), int(item.end - item.begin));
    hb_buffer_set_direction(buf, item.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, toHb(item.script));
    hb_buffer_set_language(buf, hb_language_get_default());
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    std::vector<hb_feature_t> feats;
    for (const FeatureRange& f : span.features) {
        // Clusters are byte offsets in the whole text; a span's features are in the span's own offsets.
        const size_t s = span.begin + std::min(f.start, span.end - span.begin);
        const size_t e = f.end >= span.end - span.begin ? span.end : span.begin + f.end;
        feats.push_back({hb_tag_t(f.tag), f.value, unsigned(s), unsigned(e)});
    }
    hb_shape(item.face->shapingFont(), buf, feats.data(), unsigned(feats.size()));
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    out.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        out[i] = {info[i].codepoint, info[i].cluster, uint32_t(hb_glyph_info_get_glyph_flags(&info[i])),
                  pos[i].x_advance, pos[i].x_offset, pos[i].y_offset};
    }
    hb_buffer_destroy(buf);
}

// Appends the item's glyphs as a run placed after the line's runs so far.
void appendRun(std::string_view text, const Item& item, const StyleSpan& span, std::span<const RawGlyph> glyphs,
               ShapedLine& line) {
    GlyphRun run;
    run.font = Font(item.face, span.font.size());
    const float k = run.font.scale();
    run.utf8.assign(text.substr(item.begin, item.end - item.begin));
    run.textOffset = item.begin;
    run.rightToLeft = item.rightToLeft;
    run.styleIndex = item.span;
    run.glyphs.reserve(glyphs.size());
    run.clusters.reserve(glyphs.size());
    run.positions.reserve(glyphs.size());
    run.advances.reserve(glyphs.size());
    float pen = 0.0f;
    for (const RawGlyph& g : glyphs) {
        run.glyphs.push_back(g.glyph);
        run.clusters.push_back(uint32_t(g.cluster - item.begin));
        run.positions.push_back({pen + float(g.xOffset) * k, -float(g.yOffset) * k});
        run.advances.push_back(float(g.xAdvance) * k);
        pen += float(g.xAdvance) * k;
    }
    run.advance = pen;
    for (Point& p : run.positions) p.x += line.advance;
    line.advance += run.advance;
    line.capHeight = std::max(line.capHeight, run.font.capHeight());
    line.runs.push_back(std::move(run));
}

// HarfBuzz reads up to five characters of context either side of what it shapes, each at most four bytes.
constexpr size_t contextBytes = 5 * 4;

bool hasControl(std::string_view text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (isControl(char32_t(uint8_t(text[i])))) return true;
    return false;
}

} // namespace

ShapedLine shapeStyledLine(std::string_view text, size_t begin, size_t end, std::span<const StyleSpan> spans) {
    ShapedLine line;
    end = std::min(end, text.size());
    if (begin >= end || spans.empty()) return line;
    Itemized itemized;
    itemize(text, begin, end, spans, itemized);
    std::vector<RawGlyph> glyphs;
    for (const Item& item : itemized.items) {
        shapeItem(itemized.shaping, item, spans[item.span], glyphs);
        appendRun(text, item, spans[item.span], glyphs, line);
    }
    return line;
}

struct ShapedParagraph::KeptItem {
    Item item;
    std::vector<RawGlyph> glyphs;
    bool monotone = true; // clusters ascending (left to right) or descending (right to left)
};

ShapedParagraph::ShapedParagraph(std::string_view text, std::span<const StyleSpan> spans)
    : text_(text), spans_(spans) {
    if (text.empty() || spans.empty()) return;
    Itemized itemized;
    itemize(text, 0, text.size(), spans, itemized);
    items_.reserve(itemized.items.size());
    for (const Item& item : itemized.items) {
        KeptItem& kept = items_.emplace_back();
        kept.item = item;
        shapeItem(itemized.shaping, item, spans[item.span], kept.glyphs);
        appendRun(text, item, spans[item.span], kept.glyphs, whole_);
        for (size_t g = 1; g < kept.glyphs.size(); ++g) {
            const uint32_t a = kept.glyphs[g - 1].cluster, b = kept.glyphs[g].cluster;
            if (item.rightToLeft ? a < b : a > b) kept.monotone = false;
        }
    }
    std::sort(items_.begin(), items_.end(), [](const KeptItem& a, const KeptItem& b) { return a.item.begin < b.item.begin; });
}

ShapedParagraph::~ShapedParagraph() = default;

ShapedLine ShapedParagraph::line(size_t begin, size_t end) {
    end = std::min(end, text_.size());
    if (begin == 0 && end == text_.size()) return whole_;
    ShapedLine line;
    if (begin >= end || spans_.empty()) return line;
    Itemized itemized;
    itemize(text_, begin, end, spans_, itemized);

    // The glyphs of the whole shaping for the bytes [a, b) of an item of it, if they are what shaping those
    // bytes alone gives.
    auto cut = [&](const Item& piece) -> std::optional<std::span<const RawGlyph>> {
        auto it = std::upper_bound(items_.begin(), items_.end(), piece.begin,
                                   [](size_t b, const KeptItem& i) { return b < i.item.begin; });
        if (it == items_.begin()) return std::nullopt;
        const KeptItem& from = *(it - 1);
        const Item& whole = from.item;
        if (piece.end > whole.end || !from.monotone || piece.rightToLeft != whole.rightToLeft ||
            piece.script != whole.script || piece.span != whole.span || piece.face != whole.face)
            return std::nullopt;
        // Control characters beyond the line are spaces to the whole shaping but not to the line's: the
        // context HarfBuzz reads around the piece has to be the same.
        if (hasControl(text_, piece.begin - std::min(piece.begin, contextBytes), std::min(piece.begin, begin)) ||
            hasControl(text_, std::max(piece.end, end), std::min(text_.size(), piece.end + contextBytes)))
            return std::nullopt;
        const std::vector<RawGlyph>& g = from.glyphs;
        const bool rtl = whole.rightToLeft;
        // Glyph indexes of the clusters in [lo, hi): glyphs are in visual order, so clusters ascend left to
        // right and descend right to left.
        auto glyphsOf = [&](size_t lo, size_t hi) {
            auto at = [&](size_t byte) {
                return size_t(std::partition_point(g.begin(), g.end(), [&](const RawGlyph& x) {
                                  return rtl ? x.cluster >= byte : x.cluster < byte;
                              }) - g.begin());
            };
            return rtl ? std::pair{at(hi), at(lo)} : std::pair{at(lo), at(hi)};
        };
        // A break inside the item must fall where a cluster starts whose glyphs HarfBuzz marks safe to break.
        auto safeAt = [&](size_t byte) {
            const auto [a, b] = glyphsOf(byte, byte + 1);
            if (a >= b) return false;
            for (size_t i = a; i < b; ++i)
                if (g[i].flags & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) return false;
            return true;
        };
        if (piece.begin > whole.begin && !safeAt(piece.begin)) return std::nullopt;
        if (piece.end < whole.end && !safeAt(piece.end)) return std::nullopt;
        const auto [a, b] = glyphsOf(piece.begin, piece.end);
        return std::span<const RawGlyph>(g.data() + a, b - a);
    };

    std::vector<RawGlyph> shaped;
    for (const Item& piece : itemized.items) {
        std::span<const RawGlyph> glyphs;
        if (const auto kept = cut(piece)) {
            glyphs = *kept;
            ++cut_;
        } else {
            shapeItem(itemized.shaping, piece, spans_[piece.span], shaped);
            glyphs = shaped;
            ++shapedAgain_;
        }
        appendRun(text_, piece, spans_[piece.span], glyphs, line);
    }
    return line;
}
ShapedLine shapeText(std::string_view utf8, const Font& font, std::span<const FeatureRange> features) {
    StyleSpan span{0, utf8.size(), font, 0xFF000000, {features.begin(), features.end()}};
    ShapedLine line = shapeStyledLine(utf8, 0, utf8.size(), std::span<const StyleSpan>(&span, 1));
    if (line.runs.empty()) line.capHeight = font.capHeight();
    return line;
}

void appendGlyphOutlines(const GlyphRun& run, float x, float y, Path& dst) {
    if (!run.font.face()) return;
    const float k = run.font.scale();
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const Path& outline = run.font.face()->outline(run.glyphs[i]);
        if (outline.isEmpty()) continue;
        dst.addPath(outline, Affine{k, 0, x + run.positions[i].x, 0, k, y + run.positions[i].y});
    }
}

} // namespace gfx
