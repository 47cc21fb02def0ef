/*
 * Turns a font type into a face. getTypeface reduces the type to a slot and fills it once through
 * loadFace, which opens an embedded resource or a static text instance picked by weight and slant.
 * loadTextInstance keeps a second cache keyed by path, so types that pick the same file start from
 * one face. The textAxes table drives the face, fontTypeWeight and textFaceFile alike, so an
 * edited row moves all three. A failed load is a null face, and both caches keep that null until
 * the process ends.
 */
#include "KDJTypefaces.h"

#include "BinaryData.h"
#include "InstallPaths.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <system_error>

namespace
{

struct AxisValues
{
    float weight, width, slant;
};

// wght, wdth, slnt of the types drawn from the text face; the others ignore their row.
constexpr std::array<AxisValues, numFontTypes> textAxes { {
    { 600, 90, 0 },   // 0 regular
    { 500, 90, -10 }, // 1 italic
    { 800, 100, 0 },  // 2 bold
    { 0, 0, 0 },      // 3 symbols (embedded)
    { 0, 0, 0 },      // 4 numbers (embedded)
    { 0, 0, 0 },      // 5 narrow numbers (embedded)
    { 0, 0, 0 },      // 6 plug-in symbols (embedded)
    { 800, 60, 0 },   // 7 bold narrow
    { 800, 50, 0 },   // 8 bold numbers
    { 500, 50, -10 }, // 9 narrowest
    { 550, 80, 0 },   // 10 table numbers
    { 700, 50, 0 },   // 11 Swiss numbers
    { 0, 0, 0 },      // 12 custom (embedded)
    { 400, 100, 0 },  // 13 the second text face, as stored
} };

// Has to agree with the filled rows of textAxes: a type accepted here with a zero row would ask
// for weight 0 and get the Thin instance.
bool isVariableTextType(unsigned t)
{
    return t <= 2 || (t >= 7 && t <= 11);
}

// The second text face: the regular instance, without axis values.
constexpr char secondTextFaceFile[] = "Inter-Regular.otf";

constexpr char numbersResource[] = "QrvNumbersCompressed_ttf";
constexpr char pluginSymbolsResource[] = "PluginSymbols_otf";
constexpr char customEmbedResource[] = "CustomEmbedFont_ttf";

// Entry i is named by instanceNames[i], so both arrays change together. The ascending order lets a
// forward scan find the next weight up and a reverse scan the next one down. No entry may be 0,
// which the searches return for no match.
constexpr std::array<int, 9> instanceWeights { 100, 200, 300, 400, 500, 600, 700, 800, 900 };
constexpr std::array<const char*, 9> instanceNames { "Thin",   "ExtraLight", "Light",     "Regular", "Medium",
                                                     "SemiBold", "Bold",     "ExtraBold", "Black" };

// CSS font matching for weight: from 400 to 500 look upwards to 500 first, then downwards, then above 500;
// below 400 look downwards first; above 500 look upwards first.
int nearestInstanceWeight(float desired)
{
    // NaN fails each comparison below, so without this the result would be 0, which is no
    // instance.
    if (! std::isfinite(desired))
        desired = 400.0f;
    auto firstAtOrAbove = [](float w, float limit) -> int {
        for (int v : instanceWeights)
            if (float(v) >= w && float(v) <= limit)
                return v;
        return 0;
    };
    auto lastBelow = [](float w) -> int {
        for (auto it = instanceWeights.rbegin(); it != instanceWeights.rend(); ++it)
            if (float(*it) < w)
                return *it;
        return 0;
    };
    auto lastAtOrBelow = [](float w) -> int {
        for (auto it = instanceWeights.rbegin(); it != instanceWeights.rend(); ++it)
            if (float(*it) <= w)
                return *it;
        return 0;
    };

    // 450 gives 500, and 400 gives 400 itself.
    if (desired >= 400.0f && desired <= 500.0f)
    {
        if (int v = firstAtOrAbove(desired, 500.0f))
            return v;
        if (int v = lastBelow(desired))
            return v;
        return firstAtOrAbove(500.0f, 1e9f);
    }
    // 350 gives 300; 50 has nothing at or below it and goes up to 100.
    if (desired < 400.0f)
    {
        if (int v = lastAtOrBelow(desired))
            return v;
        return firstAtOrAbove(desired, 1e9f);
    }
    // 950 has nothing above it and falls back to 900.
    if (int v = firstAtOrAbove(desired, 1e9f))
        return v;
    return lastBelow(desired);
}

KDJTypeface embeddedFace(const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resourceName, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return makeTypefaceFromData(data, std::size_t(size));
}

KDJTypeface loadFace(unsigned slot)
{
    if (isVariableTextType(slot))
    {
        const AxisValues& a = textAxes[slot];
        return makeVariableTypeface(a.weight, a.width, a.slant);
    }
    // The two number types have no case because getTypeface has already turned them into
    // KDJSymbols; passed here directly they would give null.
    switch (slot)
    {
        case KDJSymbols:
            return embeddedFace(numbersResource);
        case KDJPluginSymbols:
            return embeddedFace(pluginSymbolsResource);
        case KDJCustomEmbed:
            return embeddedFace(customEmbedResource);
        case KDJTextVariable:
            return loadTextInstance(secondTextFaceFile, textFaceFolders());
        default:
            return nullptr;
    }
}

} // namespace

const std::string& getFontFamilyName(unsigned fontType)
{
    // Built on the first call and never changed, so the returned references stay valid while the
    // process runs.
    static const std::array<std::string, numFontTypes> names = [] {
        std::array<std::string, numFontTypes> n;
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = fontFamilyNames[i];
        return n;
    }();
    return names[normalisedFontType(fontType)];
}

KDJTypeface getTypeface(unsigned fontType)
{
    struct Slot
    {
        // One flag per slot: loading one face does not hold up threads that want another.
        std::once_flag once;
        KDJTypeface face;
    };
    static std::array<Slot, numFontTypes> slots;

    unsigned slot = normalisedFontType(fontType);
    // The two number types are the symbol face under other names: one face, one glyph cache.
    if (slot == KDJNumbers || slot == KDJNumbersNarrow)
        slot = KDJSymbols;
    Slot& s = slots[slot];
    // Threads that arrive during the load wait for it, and call_once makes the finished face
    // visible to them, so the read below needs no lock.
    std::call_once(s.once, [&s, slot] { s.face = loadFace(slot); });
    return s.face;
}

int fontTypeWeight(unsigned fontType)
{
    // Text types answer from the table without loading anything; an embedded type loads its face
    // on the first call.
    const unsigned t = normalisedFontType(fontType);
    if (isVariableTextType(t))
        return int(std::lround(textAxes[t].weight));
    if (t == KDJTextVariable)
        return 400;
    const KDJTypeface face = getTypeface(t);
    return face != nullptr ? face->weight() : 400;
}

KDJTypeface makeVariableTypeface(float weight, float width, float slant)
{
    // Width has no part in choosing the file: types 2, 7 and 8 all have weight 800 and no slant,
    // so they open the same Inter-ExtraBold.otf, and their widths of 100, 60 and 50 tell only if
    // the face has a wdth axis.
    const KDJTypeface face = loadTextInstance(textInstanceFileName(weight, slant), textFaceFolders());
    if (face == nullptr)
        return nullptr;
    const std::array<gfx::VariationAxis, 3> axes { { { gfx::makeTag("wght"), weight },
                                                     { gfx::makeTag("wdth"), width },
                                                     { gfx::makeTag("slnt"), slant } } };
    return applyVariationAxes(face, axes);
}

KDJTypeface makeTypefaceFromData(const void* data, std::size_t size)
{
    return gfx::Face::fromMemory(data, size);
}

KDJTypeface applyVariationAxes(const KDJTypeface& face, std::span<const gfx::VariationAxis> axes)
{
    // Covers null as well, so callers can pass on a failed load unchecked and get null back.
    if (face == nullptr || axes.empty())
        return face;
    const std::vector<uint32_t> own = face->axisTags();
    const bool anyApplies = std::any_of(axes.begin(), axes.end(), [&own](const gfx::VariationAxis& a) {
        return std::find(own.begin(), own.end(), a.tag) != own.end();
    });
    if (! anyApplies)
        return face;
    // If the variation cannot be made, the text keeps the unvaried face rather than losing it.
    KDJTypeface varied = face->withVariations(axes);
    return varied != nullptr ? varied : face;
}

std::string textInstanceFileName(float weight, float slant)
{
    const int w = nearestInstanceWeight(weight);
    const auto at = std::size_t(std::find(instanceWeights.begin(), instanceWeights.end(), w) - instanceWeights.begin());
    const std::string name = instanceNames[std::min(at, instanceNames.size() - 1)];
    // The regular italic has no weight in its name: 400 with a slant of -10 gives
    // Inter-Italic.otf, while 500 gives Inter-MediumItalic.otf.
    if (slant < 0.0f)
        return "Inter-" + (name == "Regular" ? std::string() : name) + "Italic.otf";
    return "Inter-" + name + ".otf";
}

std::vector<std::filesystem::path> textFaceFolders()
{
    std::vector<std::filesystem::path> folders;
    // With no bundle folder known, only the system folder is searched.
    const auto bundle = orv::defaultInstallLocations().bundleResources;
    if (! bundle.empty())
        folders.push_back(bundle / ".assets" / "inter");
    folders.emplace_back("/usr/share/fonts/opentype/inter");
    return folders;
}

std::filesystem::path textFaceFile(unsigned fontType)
{
    const unsigned t = normalisedFontType(fontType);
    std::string fileName;
    if (isVariableTextType(t))
        fileName = textInstanceFileName(textAxes[t].weight, textAxes[t].slant);
    else if (t == KDJTextVariable)
        fileName = secondTextFaceFile;
    else
        return {};
    // The same folder order and file test as loadTextInstance, so both settle on the same file.
    for (const auto& folder : textFaceFolders())
    {
        // The error code overload reports an unreadable folder as no file instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder / fileName, ec))
            return folder / fileName;
    }
    return {};
}

KDJTypeface loadTextInstance(const std::string& fileName, std::span<const std::filesystem::path> folders)
{
    static std::mutex mutex;
    static std::map<std::string, KDJTypeface> opened;

    for (const auto& folder : folders)
    {
        const auto path = folder / fileName;
        std::error_code ec;
        if (! std::filesystem::is_regular_file(path, ec))
            continue;
        // Held through the file read as well, so two threads asking for the same path cannot both
        // open it.
        std::lock_guard lock(mutex);
        auto [it, isNew] = opened.try_emplace(path.string());
        // The first folder that has the file decides: if it holds no font, the null is stored and
        // returned, and later folders are not tried.
        if (isNew)
            it->second = gfx::Face::fromFile(path.string());
        return it->second;
    }
    return nullptr;
}
