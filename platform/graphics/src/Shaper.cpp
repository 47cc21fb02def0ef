#include "gfx/Text.h"

#include "gfx/FontFallback.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstdio>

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

// `shaping` is the text as given to the shaper (control characters turned into spaces, same byte offsets),
// `text` the text as the caller gave it.
void shapeItem(std::string_view shaping, std::string_view text, size_t begin, size_t end, const Char& first,
               const StyleSpan& span, const std::shared_ptr<const Face>& face, GlyphRun& run) {
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, shaping.data(), int(shaping.size()), unsigned(begin), int(end - begin));
    hb_buffer_set_direction(buf, (first.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, toHb(first.script));
    hb_buffer_set_language(buf, hb_language_get_default());
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    std::vector<hb_feature_t> feats;
    for (const FeatureRange& f : span.features) {
        // Clusters are byte offsets in the whole text; a span's features are in the span's own offsets.
        const size_t s = span.begin + std::min(f.start, span.end - span.begin);
        const size_t e = f.end >= span.end - span.begin ? span.end : span.begin + f.end;
        feats.push_back({hb_tag_t(f.tag), f.value, unsigned(s), unsigned(e)});
    }
    hb_shape(face->shapingFont(), buf, feats.data(), unsigned(feats.size()));
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    run.font = Font(face, span.font.size());
    const float k = run.font.scale();
    run.utf8.assign(text.substr(begin, end - begin));
    run.textOffset = begin;
    run.rightToLeft = (first.level & 1) != 0;
    run.styleIndex = first.span;
    float pen = 0.0f;
    for (unsigned i = 0; i < n; ++i) {
        run.glyphs.push_back(info[i].codepoint);
        run.clusters.push_back(uint32_t(info[i].cluster - begin));
        run.positions.push_back({pen + float(pos[i].x_offset) * k, -float(pos[i].y_offset) * k});
        run.advances.push_back(float(pos[i].x_advance) * k);
        pen += float(pos[i].x_advance) * k;
    }
    run.advance = pen;
    hb_buffer_destroy(buf);
}

} // namespace

ShapedLine shapeStyledLine(std::string_view text, size_t begin, size_t end, std::span<const StyleSpan> spans) {
    ShapedLine line;
    end = std::min(end, text.size());
    if (begin >= end || spans.empty()) return line;

    // Tabs, line feeds and other controls shape as spaces: fonts draw them as missing-glyph boxes otherwise.
    std::string cleaned;
    std::string_view shaping = text;
    for (size_t i = begin; i < end; ++i) {
        if (isControl(char32_t(uint8_t(text[i])))) {
            if (cleaned.empty()) cleaned.assign(text);
            cleaned[i] = ' ';
        }
    }
    if (!cleaned.empty()) shaping = cleaned;

    std::vector<Char> chars;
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
    if (visualRuns.empty()) {
        std::puts("no bidi");
        visualRuns.push_back({0, chars.size()});
    }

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

    float pen = 0.0f;
    for (const auto& [c0, c1] : visualRuns) {
        // Items inside one bidi run, in logical order: split where script, face or style changes.
        std::vector<std::pair<size_t, size_t>> items;
        size_t s = c0;
        for (size_t i = c0 + 1; i <= c1; ++i) {
            if (i == c1 || chars[i].script != chars[s].script || chars[i].face != chars[s].face ||
                chars[i].span != chars[s].span) {
                items.push_back({s, i});
                s = i;
            }
        }
        const bool rtl = (chars[c0].level & 1) != 0;
        if (rtl) std::reverse(items.begin(), items.end());
        for (const auto& [i0, i1] : items) {
            const Char& first = chars[i0];
            if (!first.faceRef) continue;
            const size_t b0 = first.byte, b1 = i1 < chars.size() ? chars[i1].byte : end;
            GlyphRun run;
            shapeItem(shaping, text, b0, b1, first, spans[first.span], first.faceRef, run);
            for (Point& p : run.positions) p.x += pen;
            pen += run.advance;
            line.capHeight = std::max(line.capHeight, run.font.capHeight());
            line.runs.push_back(std::move(run));
        }
    }
    line.advance = pen;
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
