// Checks of the artwork and fonts we ship against the product's tables: what the editor and the controls
// look up must be there, at the right places.

#include "KDDrawingData.h"
#include "KDDrawingJSON.h"
#include "KDJFontType.h"
#include "KDJLanguage.h"
#include "KDParameterDefinition.h"
#include "KDProductTables.h"

#include "BinaryData.h"

#include "gfx/Face.h"
#include "gfx/Font.h"
#include "gfx/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace our_resources_test
{
using nlohmann::json;

// The artwork is parsed once, on the first call, and later calls return the same object.
// References and pointers into it, such as those collectElements gathers, therefore stay valid
// until the program ends.
const json& document()
{
    static const json doc = *KDDrawingJSON().document();
    return doc;
}

struct Box
{
    float x, y, w, h;
};

// An element without "bounds" makes at() throw, which fails the test instead of measuring an empty
// box. The four numbers are read in the order x, y, width, height.
Box boundsOf(const json& element)
{
    const auto& b = element.at("bounds");
    return {b[0].get<float>(), b[1].get<float>(), b[2].get<float>(), b[3].get<float>()};
}

// The slack applies to each edge separately. With the default, a box from -0.01 to 10.01 counts as
// inside a range from 0 to 10, while one ending at 10.03 does not.
bool inside(const Box& b, const KDRect& r, float slack = 0.02f)
{
    return b.x >= r.x - slack && b.y >= r.y - slack && b.x + b.w <= r.x + r.width + slack &&
           b.y + b.h <= r.y + r.height + slack;
}

// The comparisons are strict, so boxes that only touch do not overlap: one ending at x = 10 is
// clear of one starting at x = 10.
bool overlaps(const Box& b, const KDRect& r)
{
    return b.x < r.x + r.width && r.x < b.x + b.w && b.y < r.y + r.height && r.y < b.y + b.h;
}

// A frame drawn for an area: its edge within a unit inside the area's edge, and no more than a few units
// outside it.
bool frames(const Box& b, const KDRect& r)
{
    // For an area from x = 100 to 150, the frame's left edge may lie from 96 to 101.01 and its
    // right edge from 148.99 to 154. The outer limit is what stops a large background from passing
    // as the frame of a small area within it.
    return b.x <= r.x + 1.01f && b.y <= r.y + 1.01f && b.x + b.w >= r.x + r.width - 1.01f &&
           b.y + b.h >= r.y + r.height - 1.01f && b.x >= r.x - 4 && b.y >= r.y - 4 &&
           b.x + b.w <= r.x + r.width + 4 && b.y + b.h <= r.y + r.height + 4;
}

// Walks the JSON depth first and stops at an object that has "sk_pts", so nothing nested in an
// element is collected separately. The path is built on the way down, for example "/bg[3]" for the
// fourth entry of "bg", and names the element in failure messages. The pointers in out refer into
// node, which must outlive them.
void collectElements(const json& node, const std::string& where, std::vector<std::pair<std::string, const json*>>& out)
{
    if (node.is_object() && node.contains("sk_pts"))
        out.emplace_back(where, &node);
    else if (node.is_object())
        for (const auto& [k, v] : node.items())
            collectElements(v, where + "/" + k, out);
    else if (node.is_array())
        for (std::size_t i = 0; i < node.size(); ++i)
            collectElements(node[i], where + "[" + std::to_string(i) + "]", out);
}

// JSON object keys are text, so tables numbered by parameter or value are looked up by the decimal
// string.
std::string key(int i) { return std::to_string(i); }

TEST(OurResources, EveryElementBuildsAPathInBothThemes)
{
    std::vector<std::pair<std::string, const json*>> elements;
    collectElements(document(), "", elements);
    // Without this lower bound, a walk that found nothing would let the loop below pass with no
    // element checked.
    EXPECT_GT(elements.size(), 150u);
    for (const auto& [where, el] : elements)
        for (const char* variant : {"default", "dark"})
        {
            // Each element is converted in an array of its own, so a failure points to that
            // element and the layer must hold exactly one result.
            const auto layer = KDDrawingData::fromJSON(json::array({*el}), variant, {});
            ASSERT_EQ(layer.elements.size(), 1u) << where;
            EXPECT_FALSE(layer.elements[0].path.isEmpty()) << where;
            // Of the numbers 0 to 5, verb 3 is the one refused. It is tested on the raw JSON
            // because the path built above is only checked for not being empty.
            for (auto verb : el->at("sk_verbs"))
                EXPECT_TRUE(verb == 0 || verb == 1 || verb == 2 || verb == 4 || verb == 5) << where;
        }
}

TEST(OurResources, EveryAreaSectionAndGroupHasItsFrame)
{
    // The advanced flag picks the background list that must hold the frame: "bg-adv" when set,
    // otherwise "bg".
    struct Named
    {
        std::string name;
        KDRect area;
        bool advanced;
    };
    std::vector<Named> areas = {
        {"main area", editorAreas.mainArea, false},     {"main toolbar", editorAreas.mainToolbar, false},
        {"banner", editorAreas.banner, false},          {"task-button column", editorAreas.sidebar, false},
        {"heads-up slot", hudTable.bounds, false},      {"advanced pane", editorAreas.advancedPane, true},
    };
    // Sections are taken from the product's table, so one added there needs a frame in the artwork
    // without a change to this test.
    for (const auto& [id, s] : sectionDefinitions.items)
        areas.push_back({s.name, s.bounds, s.inAdvancedPane});

    for (const auto& a : areas)
    {
        bool found = false;
        for (const auto& el : document().at(a.advanced ? "bg-adv" : "bg"))
            found = found || frames(boundsOf(el), a.area);
        EXPECT_TRUE(found) << a.name;
    }

    // The foot's corner right of the gains holds nothing: a frame there would be an empty box that does nothing.
    const KDRect corner {804, 374, 62, 22};
    // A larger frame that merely covers the corner does not count here, since frames() refuses a
    // box reaching more than 4 units past any side.
    for (const auto& el : document().at("bg-adv"))
        EXPECT_FALSE(frames(boundsOf(el), corner)) << "a frame in the advanced pane's empty corner";

    // A group's edge holds the cells of its parameters and no cell of another group.
    const std::vector<std::vector<int>> groups = {{1, 2, 3, 4, 5, 6}, {7, 8},   {9, 10, 11},
                                                  {12, 13, 14, 15},   {16},     {17, 18},
                                                  {19, 20, 21, 22},   {23, 24, 25, 26, 27, 28, 29, 30, 31},
                                                  {32, 33}};
    // The marker area is relative to its parameter's bounds, so it is shifted by them to compare
    // with the background's elements. Bounds at (100, 50) with a marker area at (4, 6) give a cell
    // at (104, 56).
    auto cell = [](int i) {
        const auto& d = parameterDefinitions[std::size_t(i)];
        return KDRect {d.bounds.x + d.markerArea.x, d.bounds.y + d.markerArea.y, d.markerArea.width, d.markerArea.height};
    };
    for (const auto& members : groups)
    {
        // The first member decides which background is searched for the whole group, so the
        // members of a group must share a pane.
        const bool advanced = parameterDefinitions[std::size_t(members[0])].pane >= kPaneAdvanced;
        bool found = false;
        for (const auto& el : document().at(advanced ? "bg-adv" : "bg"))
        {
            // The default value lets elements without a tag be passed over instead of throwing.
            if (el.value("tag", "") != "clump-edges")
                continue;
            const auto b = boundsOf(el);
            bool holds = true;
            // All parameters are tested against the edge, not just the members, so an edge drawn
            // too wide fails as surely as one drawn too small. Parameter 0 belongs to no group, so
            // its cell must stay clear of whichever edge is accepted.
            for (int i = 0; i < kNumParameters; ++i)
            {
                const bool member = std::find(members.begin(), members.end(), i) != members.end();
                const auto c = cell(i);
                const KDRect edge {b.x, b.y, b.w, b.h};
                // A foreign cell is shrunk by one unit on each side first, so neighbours may share
                // a border. A cell from x = 100 to 120 is tested as 101 to 119, and an edge ending
                // at 101 still leaves it clear.
                holds = holds && (member ? inside({c.x, c.y, c.width, c.height}, edge, 0.01f)
                                         : !overlaps({c.x + 1, c.y + 1, c.width - 2, c.height - 2}, edge));
            }
            found = found || holds;
        }
        EXPECT_TRUE(found) << "the group of parameter " << members[0];
    }
}

TEST(OurResources, ParameterLabelsLieInTheirBoxesClearOfTheActiveArea)
{
    const auto& labels = document().at("param-labels");
    const auto& cells = document().at("param-bgs");
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE(d.name);
        // Labels and cell backgrounds are drawn relative to their parameter, so the box starts at
        // the origin and the active area is used without a shift.
        const KDRect box {0, 0, d.bounds.width, d.bounds.height};
        // The English list must exist even for a parameter that shows no label, where it is empty.
        // The test stops here otherwise, because the lookup below would throw.
        ASSERT_TRUE(labels.contains(key(d.index)) && labels.at(key(d.index)).contains("en"));
        const auto& english = labels.at(key(d.index)).at("en");
        // Every parameter names itself, by a label or by its value labels, except the input and output
        // gains, whose boxes leave no room around their values: their group label names them.
        const bool valueLabels = document().at("param-string-translations").contains(key(d.index));
        if (!valueLabels && d.index != 32 && d.index != 33)
        {
            EXPECT_FALSE(english.empty());
        }
        for (const auto& el : english)
        {
            EXPECT_TRUE(inside(boundsOf(el), box));
            EXPECT_FALSE(overlaps(boundsOf(el), d.activeArea));
        }
        // The range's high end shares the low end's cell.
        EXPECT_EQ(cells.contains(key(d.index)), d.index != 8);
        // The guard keeps at() from throwing for parameter 8, which has no cell of its own.
        if (cells.contains(key(d.index)))
        {
            for (const auto& el : cells.at(key(d.index)))
                EXPECT_TRUE(inside(boundsOf(el), box));
        }
    }
}

TEST(OurResources, ValueLabelsCoverEveryValueAndFitTheirAreas)
{
    const auto& values = document().at("param-string-translations");
    // These are the parameters whose values are shown as words. The equal count, together with the
    // lookup of each one below, means the artwork has value labels for exactly this set.
    const int named[] = {0, 4, 6, 15, 26, 27, 28, 29, 30};
    EXPECT_EQ(values.size(), std::size(named));
    for (int i : named)
    {
        const auto& d = parameterDefinitions[std::size_t(i)];
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(values.contains(key(i)));
        // With the count equal to numValues and each key from "0" up looked up below, there can be
        // neither a gap nor a surplus value. The next assertion does the same for the areas and
        // keeps the indexing in range.
        ASSERT_EQ(values.at(key(i)).size(), std::size_t(d.numValues));
        ASSERT_EQ(d.valueAreas.size(), std::size_t(d.numValues));
        for (int v = 0; v < int(d.numValues); ++v)
        {
            const auto& english = values.at(key(i)).at(key(v)).at("en");
            ASSERT_EQ(english.size(), 1u) << "value " << v;
            const auto b = boundsOf(english[0]);
            // A value label is drawn at the origin, so comparing its width and height with the
            // area is enough to show that it fits.
            EXPECT_EQ(b.x, 0.0f);
            EXPECT_EQ(b.y, 0.0f);
            EXPECT_LE(b.w, d.valueAreas[std::size_t(v)].width);
            EXPECT_LE(b.h, d.valueAreas[std::size_t(v)].height);
        }
    }
    // The heads-up control has its own table with the same nesting, from value to language to
    // elements. Its labels are measured against the bounds of the whole control, not against an
    // area per value.
    const auto& hud = document().at("hud-controls").at("0");
    ASSERT_EQ(hud.size(), hudTable.items[0].values.size());
    for (std::size_t v = 0; v < hud.size(); ++v)
    {
        const auto b = boundsOf(hud.at(key(int(v))).at("en").at(0));
        EXPECT_LE(b.w, hudTable.items[0].bounds.width);
        EXPECT_LE(b.h, hudTable.items[0].bounds.height);
    }
}

// Every other language has every label of the overlay, drawn from its own table: a label whose outlines are
// the English ones is one left in English, and each language leaves exactly the ones its table keeps.
TEST(OurResources, TheOverlayTranslatesEveryLabelThatStudioUsageDoesNotKeepInEnglish)
{
    // The overlay is compressed, so it is read in binary mode to keep the bytes unchanged on
    // platforms that translate line ends.
    std::ifstream in(ORV_GENERATED_OVERLAY, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto overlay = parseGzipJSON(bytes.data(), bytes.size());
    ASSERT_TRUE(overlay.is_object());
    // The layout supplies the text of each label, while the overlay and the document supply its
    // outlines. The same keys lead to a label in all three.
    std::ifstream layoutFile(ORV_ARTWORK_LAYOUT);
    const auto layout = json::parse(layoutFile);
    const auto& doc = document();

    // Kept in every language: switch legends as printed on studio gear, the mode letters, a genre's name.
    const std::vector<std::string> everywhere {"A", "B", "C", "D", "LO-FI", "OFF", "ON", "ON\nOFF"};
    // Words a language's studio software takes from English, or spells as English does.
    const std::map<std::string, std::vector<std::string>> alsoKept {
        {"es", {"DIGITAL", "DRY", "DRY + WET", "DRY + WET PRE", "DUCK", "DUCKING", "EXT.", "GATE", "GATING", "INT.",
                "MIX", "PRE-DELAY", "REVERB", "SIDECHAIN", "WET", "WET PRE"}},
        {"pt", {"DIGITAL", "DRY", "DRY + WET", "DRY + WET PRE", "DUCK", "DUCKING", "EXT.", "GATE", "GATING", "INT.",
                "MIX", "PRE-DELAY", "REVERB", "SIDECHAIN", "WET", "WET PRE"}},
        {"fr", {"DRY", "DRY + WET", "DRY + WET PRE", "DUCK", "DUCKING", "EXT.", "GATE", "GATING", "INT.", "MIX",
                "MODE", "NOTE", "SIDECHAIN", "WET", "WET PRE"}},
        {"it", {"DRY", "DRY + WET", "DRY + WET PRE", "DUCK", "DUCKING", "EXT.", "GATE", "GATING", "INT.", "MIX",
                "PRE-DELAY", "SIDECHAIN", "STEREO", "WET", "WET PRE"}},
        {"ar", {"PRE-DELAY", "SIDECHAIN"}},
        {"ko", {}},
        {"ja", {}},
        {"zh-Hans", {}},
        {"zh-Hant", {}},
    };

    // Each English label of the overlay's lists: where it is, its text, and its drawn element.
    struct Label
    {
        // The keys from the root down to the object that holds one list per language. The language
        // code is added only at lookup, so one path serves the English and the translated
        // outlines.
        std::vector<std::string> path;
        std::size_t index;
        std::string text;
    };
    std::vector<Label> labels;
    // Records a label by its position in the English list. That position is used later in the
    // overlay and the document too, so the three must list their labels in the same order.
    const auto collect = [&](std::vector<std::string> path) {
        const json* node = &layout;
        for (const auto& k : path)
            node = &node->at(k);
        for (std::size_t i = 0; i < node->at("en").size(); ++i)
            labels.push_back({path, i, node->at("en").at(i).at("text").get<std::string>()});
    };
    collect({"clump-labels"});
    collect({"clump-labels-adv"});
    for (const auto& [p, langs] : layout.at("param-labels").items())
        if (langs.contains("en"))
            collect({"param-labels", p});
    // Inside this loop the name key is the section's name and hides the function key().
    for (const char* key : {"param-string-translations", "hud-controls"})
        for (const auto& [c, items] : layout.at(key).items())
            for (const auto& [i, langs] : items.items())
                collect({key, c, i});
    // Guards against a layout whose lists are nearly empty, which would leave the comparison below
    // with little to compare.
    ASSERT_GT(labels.size(), 60u);

    // Returns null when a key or the language is absent, so the caller can report the missing
    // label by its text instead of ending in an exception.
    const auto at = [](const json& root, const std::vector<std::string>& path, const std::string& code) -> const json* {
        const json* node = &root;
        for (const auto& k : path)
        {
            if (!node->contains(k))
                return nullptr;
            node = &node->at(k);
        }
        return node->contains(code) ? &node->at(code) : nullptr;
    };

    for (auto language : productLanguages)
    {
        if (language == KDJLanguage::English)
            continue;
        const std::string code(KDJLanguage::languageCode(static_cast<KDJLanguage::Language>(language)));
        SCOPED_TRACE(code);
        // Labels are gathered by text, so one that occurs in several places counts once. It counts
        // as kept in English as soon as one of those places has the English outlines.
        std::set<std::string> keptInEnglish;
        for (const auto& label : labels)
        {
            const auto* translated = at(overlay, label.path, code);
            const auto* english = at(doc, label.path, "en");
            ASSERT_NE(translated, nullptr) << label.text;
            ASSERT_NE(english, nullptr) << label.text;
            // The lists must be equally long before the index taken from the layout is used in
            // both.
            ASSERT_EQ(translated->size(), english->size()) << label.text;
            const auto& t = translated->at(label.index);
            const auto& e = english->at(label.index);
            // Only points and verbs are compared, since they make up the drawn shape. A difference
            // in style alone does not make a label translated.
            if (t.at("sk_pts") == e.at("sk_pts") && t.at("sk_verbs") == e.at("sk_verbs"))
                keptInEnglish.insert(label.text);
        }
        // The sets must match in both directions: a label left in English by oversight fails, and
        // so does a listed one that has since been translated.
        std::set<std::string> expected(everywhere.begin(), everywhere.end());
        // at() throws for a language without an entry, so a new product language needs one here,
        // even if it is empty as for Korean.
        expected.insert(alsoKept.at(code).begin(), alsoKept.at(code).end());
        std::string list;
        for (const auto& text : keptInEnglish)
        {
            auto shown = text;
            // A line break in a label is shown as a slash to keep the list on one line, so
            // "ON\nOFF" prints as [ON/OFF].
            std::replace(shown.begin(), shown.end(), '\n', '/');
            list += " [" + shown + "]";
        }
        std::cout << code << ": " << keptInEnglish.size() << " labels left in English:" << list << "\n";
        EXPECT_EQ(keptInEnglish, expected) << list;
    }
    EXPECT_FALSE(overlay.at("clump-labels").contains("en"));
    EXPECT_FALSE(overlay.at("clump-labels").contains("none"));
}

// The code points of UTF-8 text (the tables are ours and valid UTF-8).
std::u32string codePoints(const std::string& utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();)
    {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes follow, and the mask on the next line keeps its
        // payload bits. For 压, the bytes E5 8E 8B give extra = 2 and a mask of 0x0F, so c goes
        // from 0x5 to 0x14E to 0x538B.
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        // The second condition keeps the loop from reading past the end if the text stops within a
        // character.
        for (int k = 1; k <= extra && i + std::size_t(k) < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

// The inverse of codePoints: the lead byte takes the topmost bits and each following byte six
// more. U+0644 becomes D9 84.
std::string utf8Of(char32_t c)
{
    std::string out;
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
        out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
        out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else
        out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                char(0x80 | (c & 0x3F))};
    return out;
}

// A table of OpenCC's as text: a character, a tab, and the characters it converts to, blank separated.
std::map<char32_t, std::u32string> openccCharacters(const char* path)
{
    // A file that cannot be opened gives an empty table, which the size checks in
    // EachLanguageIsWrittenInItsOwnScript turn into a failure.
    std::map<char32_t, std::u32string> table;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        // Without a tab, the whole line lands in from and the line is skipped before tab + 1 is
        // used. Entries for more than one character are skipped too, since the check works
        // character by character.
        const auto tab = line.find('\t');
        const auto from = codePoints(line.substr(0, tab));
        if (tab == std::string::npos || from.size() != 1)
            continue;
        for (const char32_t c : codePoints(line.substr(tab + 1)))
            if (c != U' ')
                table[from[0]].push_back(c);
    }
    return table;
}

// A character the table converts, and never to itself, belongs to the other script only.
std::string foreignCharacters(const std::string& text, const std::map<char32_t, std::u32string>& table)
{
    // Characters absent from the table are accepted, as they do not tell the scripts apart.
    // Repeated offenders are added each time, and an empty result means none was found.
    std::string found;
    for (const char32_t c : codePoints(text))
        if (const auto it = table.find(c); it != table.end() && it->second.find(c) == std::u32string::npos)
            found += utf8Of(c);
    return found;
}

// Letters of the Arabic block, and nothing else: no vowel marks or tatweel, no presentation forms (the
// shaper picks the joined forms), no direction controls (the labels are shaped as one right-to-left run).
bool arabicLetter(char32_t c)
{
    // The gaps between the ranges matter: U+0640 is the tatweel, the vowel marks start at U+064B,
    // and the digits U+0660 to U+0669 and U+06F0 to U+06F9 are left out as well.
    return (c >= 0x0620 && c <= 0x063F) || (c >= 0x0641 && c <= 0x064A) || c == 0x066E || c == 0x066F
           || (c >= 0x0671 && c <= 0x06D3) || c == 0x06D5 || c == 0x06EE || c == 0x06EF || (c >= 0x06FA && c <= 0x06FC)
           || c == 0x06FF;
}

// An Arabic label is Arabic letters between blanks; one left in English is plain ASCII.
bool writtenAsArabicOrKeptInEnglish(const std::string& text)
{
    // The two forms cannot be mixed: in "رطب PRE" the Arabic letters rule out ASCII, and the P is
    // no Arabic letter. An empty text passes as ASCII, because all_of holds for an empty range.
    const auto points = codePoints(text);
    const bool ascii = std::all_of(points.begin(), points.end(), [](char32_t c) { return c < 0x80; });
    return ascii || std::all_of(points.begin(), points.end(), [](char32_t c) { return c == U' ' || c == U'\n' || arabicLetter(c); });
}

std::map<std::string, std::string> translationTable(const std::string& code)
{
    std::ifstream in(std::string(ORV_ARTWORK_I18N) + "/" + code + ".json");
    const auto table = json::parse(in);
    std::map<std::string, std::string> labels;
    // Keys that begin with an underscore are not labels and are skipped before their value is
    // read, so that value need not be a string. front() requires each key to have at least one
    // character.
    for (const auto& [english, translated] : table.items())
        if (english.front() != '_')
            labels[english] = translated.get<std::string>();
    return labels;
}

// Each table is written in its own script: Simplified Chinese holds no traditional-only character and
// Traditional Chinese no simplified-only one (by OpenCC's character tables), and Arabic holds only letters.
TEST(OurResources, EachLanguageIsWrittenInItsOwnScript)
{
    const auto toSimplified = openccCharacters(ORV_OPENCC_TRADITIONAL_TO_SIMPLIFIED);
    const auto toTraditional = openccCharacters(ORV_OPENCC_SIMPLIFIED_TO_TRADITIONAL);
    ASSERT_GT(toSimplified.size(), 2000u) << "OpenCC's tables (opencc, libopencc-data) did not load";
    ASSERT_GT(toTraditional.size(), 2000u) << "OpenCC's tables (opencc, libopencc-data) did not load";

    // The checks themselves catch what they are for.
    EXPECT_EQ(foreignCharacters("偏壓", toSimplified), "壓");
    EXPECT_EQ(foreignCharacters("偏压", toTraditional), "压");
    EXPECT_EQ(foreignCharacters("乾聲", toSimplified), "聲") << "乾 is also a simplified character";
    struct Sample
    {
        const char* what;
        const char* text;
        bool accepted;
    };
    // The invisible marks and the presentation form are written as bytes, because in the source
    // they would be missing or look like ordinary letters.
    const Sample samples[] = {
        {"letters", "المدة", true},
        {"two words", "جاف ورطب", true},
        {"kept in English", "PRE-DELAY", true},
        {"vowel marks", "العَرَبِيَّة", false},
        {"a presentation form", "\xEF\xBB\x9F\xD9\x85", false}, // U+FEDF, lam's initial form
        {"a right-to-left mark", "\xE2\x80\x8F" "المدة", false},
        {"an Arabic letter mark", "\xD8\x9C" "المدة", false},
        {"a tatweel", "\xD9\x80" "المدة", false},
        {"mixed with Latin", "رطب PRE", false},
    };
    for (const auto& s : samples)
        EXPECT_EQ(writtenAsArabicOrKeptInEnglish(s.text), s.accepted) << s.what;

    // The tables are paired crosswise: a character that converts to simplified is a traditional
    // one, so Simplified Chinese is checked against toSimplified and Traditional Chinese against
    // toTraditional.
    for (const auto& [code, other] : {std::pair {"zh-Hans", &toSimplified}, std::pair {"zh-Hant", &toTraditional}})
        for (const auto& [english, label] : translationTable(code))
            EXPECT_EQ(foreignCharacters(label, *other), "") << code << " " << english << ": " << label;
    for (const auto& [english, label] : translationTable("ar"))
        EXPECT_TRUE(writtenAsArabicOrKeptInEnglish(label)) << "ar " << english << ": " << label;
}

// The generator checks the artwork against its own copy of the controls' geometry: it must be the table's.
TEST(OurResources, TheArtworkSourceKnowsTheControlsAsTheTableDoes)
{
    std::ifstream in(ORV_ARTWORK_LAYOUT);
    const auto layout = json::parse(in);
    const auto& controls = layout.at("controls");
    auto rect = [](const json& j) { return KDRect {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()}; };
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(controls.contains(key(d.index)));
        const auto& c = controls.at(key(d.index));
        // The numbers are compared without a tolerance, so even a small rounding in the artwork's
        // copy is reported.
        EXPECT_EQ(rect(c.at("bounds")), d.bounds);
        EXPECT_EQ(rect(c.at("active")), d.activeArea);
        // A control without "values" counts as having none, which matches a parameter whose
        // valueAreas is empty.
        const auto sizes = c.value("values", json::array());
        ASSERT_EQ(sizes.size(), d.valueAreas.size());
        for (std::size_t v = 0; v < sizes.size(); ++v)
        {
            EXPECT_EQ(sizes[v][0].get<float>(), d.valueAreas[v].width);
            EXPECT_EQ(sizes[v][1].get<float>(), d.valueAreas[v].height);
        }
    }
}

// The result may be null if the data is no usable font, so both callers assert on it before use.
std::shared_ptr<const gfx::Face> embeddedFace(const char* data, int size)
{
    return gfx::Face::fromMemory(data, std::size_t(size));
}

TEST(OurFonts, EveryCodePointWeDrawHasAnOutline)
{
    std::u32string numbers = U"0123456789+-\u2212.,:/%\u2026\u2714\u266F\u266D";
    // Adding 32 to an ASCII capital gives its small letter: 65 for A becomes 97 for a.
    for (char32_t c = 'A'; c <= 'Z'; ++c)
        numbers += {c, char32_t(c + 32)};
    for (char32_t c : {0xE104, 0xE110, 0xE111, 0xE113, 0xE114, 0xE118, 0xE207, 0xE208, 0xE238, 0xE23A, 0xE23B, 0xE906, 0xE907})
        numbers += c;
    // Appends both ends of the range. These calls must come before the fonts array is built,
    // because it copies numbers as it stands at that point.
    auto range = [&](char32_t first, char32_t last) {
        for (char32_t c = first; c <= last; ++c)
            numbers += c;
    };
    range(0xE11B, 0xE120);
    range(0xE80A, 0xE80D);
    range(KDJSymbolGlyphs::plainSetFirst, KDJSymbolGlyphs::plainSetLast);
    range(KDJSymbolGlyphs::set1First, KDJSymbolGlyphs::set1Last);
    range(KDJSymbolGlyphs::set2First, KDJSymbolGlyphs::set2Last);

    const struct
    {
        const char* name;
        std::shared_ptr<const gfx::Face> face;
        std::u32string codes;
    } fonts[] = {
        {"numbers", embeddedFace(BinaryData::QrvNumbersCompressed_ttf, BinaryData::QrvNumbersCompressed_ttfSize), numbers},
        {"task-button marks", embeddedFace(BinaryData::PluginSymbols_otf, BinaryData::PluginSymbols_otfSize), U"ADG"},
        {"mode letters", embeddedFace(BinaryData::CustomEmbedFont_ttf, BinaryData::CustomEmbedFont_ttfSize), U"ABCD"},
    };
    for (const auto& f : fonts)
    {
        ASSERT_NE(f.face, nullptr) << f.name;
        for (char32_t c : f.codes)
        {
            const auto g = f.face->glyphFor(c);
            EXPECT_NE(g, 0u) << f.name << " U+" << std::hex << unsigned(c);
            EXPECT_FALSE(f.face->outline(g).isEmpty()) << f.name << " U+" << std::hex << unsigned(c);
            EXPECT_GT(f.face->advance(g), 0.0f) << f.name << " U+" << std::hex << unsigned(c);
        }
        // A blank has nothing to draw, so it is only looked up and kept out of the outline check
        // above.
        EXPECT_TRUE(f.face->hasGlyph(U' ')) << f.name;
    }
}

TEST(OurFonts, TabularDigitsAndTheOpenDigitSet)
{
    const auto face = embeddedFace(BinaryData::QrvNumbersCompressed_ttf, BinaryData::QrvNumbersCompressed_ttfSize);
    ASSERT_NE(face, nullptr);
    const gfx::Font font(face, 20.0f);
    // Shaping may split a line into several runs, so their glyphs and advances are joined in order
    // before digits are compared by position.
    auto shaped = [&](std::vector<gfx::FeatureRange> features) {
        const auto line = gfx::shapeText("0123456789", font, features);
        std::vector<std::uint32_t> glyphs;
        std::vector<float> advances;
        for (const auto& run : line.runs)
        {
            glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
            advances.insert(advances.end(), run.advances.begin(), run.advances.end());
        }
        return std::pair {glyphs, advances};
    };
    const auto plain = shaped({});
    const auto tabular = shaped({{gfx::makeTag("tnum")}});
    const auto open = shaped({{gfx::makeTag("ss01")}});
    // One advance per digit is required before they are compared, so each position stands for the
    // digit of the same value.
    ASSERT_EQ(tabular.second.size(), 10u);
    for (float a : tabular.second)
        EXPECT_FLOAT_EQ(a, tabular.second[0]);
    // If 0 and 1 were equally wide without the feature, the equal widths above would not show that
    // tnum has any effect.
    EXPECT_NE(plain.second[1], plain.second[0]) << "without tnum the digits are proportional";
    EXPECT_NE(open.first, plain.first) << "ss01 swaps in the open digits";
}
} // namespace our_resources_test
} // namespace
