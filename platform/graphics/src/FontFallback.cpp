/*
 * Asks fontconfig for a face that covers a character or best matches a family name, and remembers
 * the answers. Each lookup takes mutex_, checks its own cache, runs the query and loads the chosen
 * file through open, whose cache both lookups share. Failures are cached as null pointers, so a
 * fruitless search is not repeated for the same key.
 */
#include "gfx/FontFallback.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>

namespace gfx {

FontFallback& FontFallback::instance() {
    static FontFallback* f = new FontFallback(); // lives to the end of the process, like the faces it holds
    return *f;
}

// Call with mutex_ held. The index is part of the key because one collection file can hold several
// faces.
std::shared_ptr<const Face> FontFallback::open(const std::string& path, int index) {
    const std::string key = path + "#" + std::to_string(index);
    auto it = files_.find(key);
    if (it != files_.end()) return it->second;
    auto face = Face::fromFile(path, {}, index);
    files_.emplace(key, face);
    return face;
}

namespace {

// Converts to fontconfig's own scale, where 400 becomes 80 and 700 becomes 200.
int fcWeight(int css) { return FcWeightFromOpenType(std::clamp(css, 1, 1000)); }

} // namespace

std::shared_ptr<const Face> FontFallback::faceFor(char32_t c, int weight) {
    std::lock_guard lock(mutex_);
    const uint64_t key = (uint64_t(weight) << 32) | c;
    if (auto it = byChar_.find(key); it != byChar_.end()) return it->second;
    std::shared_ptr<const Face> result;
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, c);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    FcPatternAddInteger(pat, FC_WEIGHT, fcWeight(weight));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the search: they apply the configured rules and fill in
    // what the pattern leaves open.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    // FcFalse keeps the list untrimmed. It is sorted by closeness, so the first usable entry is
    // the best one.
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    if (set != nullptr) {
        for (int i = 0; i < set->nfont && !result; ++i) {
            FcCharSet* fcs = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &fcs) != FcResultMatch || !FcCharSetHasChar(fcs, c))
                continue;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            auto face = open(reinterpret_cast<const char*>(file), index);
            // The opened face is asked too, as its own lookup decides whether the character can be
            // drawn. file belongs to the set and must be used before the set is destroyed.
            if (face && face->hasGlyph(c)) result = face;
        }
        FcFontSetDestroy(set);
    }
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
    byChar_.emplace(key, result);
    return result;
}

std::shared_ptr<const Face> FontFallback::faceForFamily(const std::string& family, int weight) {
    std::lock_guard lock(mutex_);
    const std::string key = family + "#" + std::to_string(weight);
    if (auto it = byFamily_.find(key); it != byFamily_.end()) return it->second;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, fcWeight(weight));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    // FcFontMatch returns the nearest font, so an unknown family yields a substitute. The weight
    // steers this choice alone; open passes no axis values.
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    std::shared_ptr<const Face> result;
    if (match != nullptr) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            result = open(reinterpret_cast<const char*>(file), index);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    byFamily_.emplace(key, result);
    return result;
}

} // namespace gfx
