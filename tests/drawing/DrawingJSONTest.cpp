/*
 * Follows the drawing document from gzip bytes to labels on a surface. The first tests cover
 * parsing with its size and nesting limits, the embedded document and the lifetime of its shared
 * instance. The Overlay fixture then builds a small English document and installs a static locator
 * that hands out a test's overlay file and counts the calls. Painting in another language triggers
 * the merge of that file, so its tests compare label counts, document contents and the number of
 * look-ups.
 */
#include "KDDrawingData.h"
#include "KDDrawingJSON.h"
#include "KDJLanguage.h"
#include "KDJLayoutPainter.h"
#include "NestingLimit.h"
#include "TestDrawing.h"

#include "BinaryData.h"

#include "gfx/Surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
namespace drawing_json_test
{
using nlohmann::json;
using testdrawing::gzip;
using testdrawing::rectElement;
using testdrawing::writeTemp;

// An object whose "clump-labels" language entry holds arrays, so that the document nests depth levels deep.
std::string labelsNestedTo(int depth)
{
    // The outer object and the "clump-labels" object take two levels, the arrays the rest: depth 5
    // gives three arrays. A depth below 2 would wrap to a huge size.
    const auto arrays = static_cast<std::size_t>(depth - 2);
    return R"({"clump-labels": {"ko": )" + std::string(arrays, '[') + std::string(arrays, ']') + "}}";
}

TEST(ParseGzipJSON, ReadsOnlyGzipJSONWithinTheSizeCap)
{
    const std::string object = R"({"bg": [], "n": 1})";
    // Leading spaces are legal JSON, so padding changes the length and nothing else: cap - 2
    // spaces and two braces make exactly the cap, and one more space passes it.
    const std::string nearCap = std::string(maxDrawingTextBytes - 2, ' ') + "{}";
    const std::string overCap = std::string(maxDrawingTextBytes - 1, ' ') + "{}";
    const std::string whole = gzip(object);
    struct Case
    {
        const char* name;
        std::string bytes;
        bool parses;
    };
    const Case cases[] = {
        {"a gzip JSON object", whole, true},
        {"a gzip JSON array", gzip("[1, 2]"), true},
        {"nothing", "", false},
        {"JSON that is not compressed", object, false},
        {"a gzip cut short", whole.substr(0, whole.size() / 2), false},
        {"gzip text that is not JSON", gzip("{bg: }"), false},
        {"gzip JSON with a comment", gzip("{} // note"), false},
        {"text exactly at the cap", gzip(nearCap), true},
        {"text a byte over the cap (a bomb)", gzip(overCap), false},
        {"nesting at the limit", gzip(labelsNestedTo(orv::nesting::maximumDepth)), true},
        {"nesting one past the limit", gzip(labelsNestedTo(orv::nesting::maximumDepth + 1)), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = parseGzipJSON(c.bytes.data(), c.bytes.size());
        // A null value is how the parser reports failure; it does not throw for these inputs.
        EXPECT_EQ(!result.is_null(), c.parses);
    }
    EXPECT_EQ(parseGzipJSON(whole.data(), whole.size()), json::parse(object));
    EXPECT_TRUE(parseGzipJSON(nullptr, 0).is_null());
}

TEST(KDDrawingJSON, TheEmbeddedDocumentHasEveryList)
{
    const KDDrawingJSON drawing;
    const auto doc = drawing.document();
    ASSERT_TRUE(doc && doc->is_object());
    for (const char* key : {"bg", "bg-adv", "clump-labels", "clump-labels-adv", "param-labels", "param-bgs",
                            "param-string-translations", "hud-controls", "flags", "md5"})
        EXPECT_TRUE(doc->contains(key)) << key;
    EXPECT_EQ(doc->at("flags"), json({{"arm", json::array()}}));
    EXPECT_EQ(doc->at("md5").get<std::string>().size(), 32u);
}

// The weak pointer watches the instance without owning it, so it expires once a, b and data have
// left the block. The drawing data must therefore share the instance and no hidden static may hold
// on to it.
TEST(KDDrawingJSON, OneInstanceWhileOwnedAndAFreshOneAfterwards)
{
    std::weak_ptr<KDDrawingJSON> first;
    {
        auto a = KDDrawingJSON::getInstance();
        auto b = KDDrawingJSON::getInstance();
        EXPECT_EQ(a, b);
        first = a;
        auto data = KDDrawingData::getInstance();
        EXPECT_EQ(data, KDDrawingData::getInstance());
        EXPECT_EQ(data->json(), a);
    }
    EXPECT_TRUE(first.expired());
    EXPECT_NE(KDDrawingJSON::getInstance(), nullptr);
}

TEST(KDDrawingJSON, TheProcessorsHolderKeepsOneDocumentAlive)
{
    std::once_flag once;
    std::unique_ptr<std::shared_ptr<KDDrawingJSON>> keeper;
    KDDrawingJSON::keepAlive(once, keeper);
    ASSERT_TRUE(keeper && *keeper);
    const auto kept = *keeper;
    // With the same once_flag the second call has to leave the holder as it is, not load another
    // document.
    KDDrawingJSON::keepAlive(once, keeper);
    EXPECT_EQ(*keeper, kept);
    // Editors come and go; the document (with any merged translations) stays.
    EXPECT_EQ(KDDrawingJSON::getInstance(), kept);
}

// Documents with English group labels only, and overlays found through a counting locator.
class Overlay : public ::testing::Test
{
protected:
    // English has exactly one label in each list, which lets a test tell it from an overlay with
    // two.
    void SetUp() override
    {
        const json label = rectElement(1, 1, 4, 4, {{"fill", {"f", 0xFF000000u}}});
        english = {{"bg", json::array({rectElement(0, 0, 8, 8, {{"fill", {"f", 0xFFFFFFFFu}}})})},
                   {"clump-labels", {{"en", {label}}}},
                   {"param-labels", {{"1", {{"en", {label}}}}}}};
        drawing = std::make_shared<KDDrawingJSON>(english);
        // The locator reads overlayFile when it is called, so a test can set the file after SetUp,
        // as long as it does so before the first paint in another language.
        KDDrawingJSON::setOverlayLocator([this]() -> std::optional<std::filesystem::path> {
            ++lookups;
            return overlayFile;
        });
    }
    // The locator is static and captures this fixture, so it must go before the fixture does.
    void TearDown() override { KDDrawingJSON::setOverlayLocator(nullptr); }

    // Runs the whole path for one language: stage, publish, paint, then count. The count has to
    // come after paint, because painting is what takes the published state and rebuilds the label
    // layer.
    std::size_t labelsAt(KDJLayoutPainter& painter, int language)
    {
        painter.staging().language = language;
        painter.publish();
        auto surface = gfx::Surface::make(8, 8);
        painter.paint(surface->canvas());
        return painter.labelLayer().elements.size();
    }

    json english;
    std::shared_ptr<KDDrawingJSON> drawing;
    std::optional<std::filesystem::path> overlayFile;
    // Atomic because the locator may be called from the worker threads of the merge test.
    std::atomic<int> lookups {0};
};

TEST_F(Overlay, EnglishNeverLooksForIt)
{
    KDJLayoutPainter painter(0, 0, false, std::make_shared<KDDrawingData>(drawing));
    EXPECT_EQ(labelsAt(painter, 0), 1u);
    EXPECT_EQ(labelsAt(painter, 0), 1u);
    EXPECT_EQ(lookups, 0);
}

// Without a usable overlay a window in another language is drawn with the English labels, never blank.
TEST_F(Overlay, WithoutOneOtherLanguagesShowEnglishAndItIsLookedForOnce)
{
    KDJLayoutPainter painter(0, 0, false, std::make_shared<KDDrawingData>(drawing));
    EXPECT_EQ(labelsAt(painter, 1), 1u);
    EXPECT_EQ(labelsAt(painter, 2), 1u);
    EXPECT_EQ(labelsAt(painter, 1), 1u);
    // Three paints in two languages cost one search: a search that found nothing is remembered and
    // not repeated.
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(labelsAt(painter, 0), 1u);
}

TEST_F(Overlay, ThatCannotBeReadLeavesEveryLanguageItsEnglishLabels)
{
    overlayFile = writeTemp("unreadable.gz", "not gzip at all");
    const auto data = std::make_shared<KDDrawingData>(drawing);
    KDJLayoutPainter painter(0, 0, false, data);
    EXPECT_EQ(labelsAt(painter, KDJLanguage::Korean), 1u);
    EXPECT_EQ(labelsAt(painter, KDJLanguage::Arabic), 1u);
    // The parameter labels' reader falls back in the same way.
    const auto document = drawing->document();
    // Asks for Korean in a document that has English alone, so findLabels has to return the "en"
    // list for the count of one below.
    const auto& labels = KDDrawingData::findLabels(KDDrawingData::find(*document, {"param-labels", "1"}), "ko");
    EXPECT_EQ(KDDrawingData::fromJSON(labels, "default", {}).elements.size(), 1u);
    EXPECT_EQ(lookups, 1);
}

TEST_F(Overlay, AddsItsLanguagesAndKeepsEnglish)
{
    // Two Korean labels against one English label, so the count shows which list was painted.
    const json korean = rectElement(2, 2, 3, 3, {{"fill", {"f", 0xFF0000FFu}}});
    overlayFile = writeTemp("ko.gz", gzip(json({{"clump-labels", {{"ko", {korean, korean}}}},
                                                {"param-labels", {{"1", {{"ko", {korean}}}}}}})
                                              .dump()));
    KDJLayoutPainter painter(0, 0, false, std::make_shared<KDDrawingData>(drawing));
    EXPECT_EQ(labelsAt(painter, KDJLanguage::Korean), 2u);
    EXPECT_EQ(labelsAt(painter, KDJLanguage::English), 1u);
    const auto doc = drawing->document();
    EXPECT_EQ(doc->at("param-labels").at("1").size(), 2u) << "objects merge: English stays beside Korean";
    EXPECT_EQ(doc->at("bg"), english.at("bg"));
    EXPECT_EQ(lookups, 1);
}

TEST_F(Overlay, WithWrongTypedElementsShowsTheGoodOnesAndKeepsEnglish)
{
    const json good = rectElement(2, 2, 3, 3, {{"fill", {"f", 0xFF0000FFu}}});
    // Three bad entries and a good one: a style that is a number, a colour given as text, a bare
    // 7, then the good rectangle. The bad ones are dropped singly and do not spoil the list.
    const json wrong = json::array({json({{"default", 5}}), rectElement(0, 0, 1, 1, {{"fill", {"f", "blue"}}}), 7, good});
    overlayFile = writeTemp("wrong.gz", gzip(json({{"clump-labels", {{"ko", wrong}, {"ja", "not a list"}}}}).dump()));
    KDJLayoutPainter painter(0, 0, false, std::make_shared<KDDrawingData>(drawing));
    EXPECT_EQ(labelsAt(painter, KDJLanguage::Korean), 1u);
    EXPECT_EQ(labelsAt(painter, KDJLanguage::Japanese), 1u) << "no list of Japanese labels: the English ones";
    EXPECT_EQ(labelsAt(painter, KDJLanguage::English), 1u);
}

TEST_F(Overlay, ThatIsNotAnObjectOfOursLeavesEnglish)
{
    // A valid object followed by enough spaces to pass the text cap. It compresses to little, so
    // it is the unpacked size that has to stop it.
    const std::string bomb = gzip("{\"clump-labels\": {\"ko\": []}}" + std::string(maxDrawingTextBytes, ' '));
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a JSON array", gzip(R"([{"clump-labels": {"ko": []}}])")},
        {"JSON null", gzip("null")},
        {"not gzip", R"({"clump-labels": {"ko": []}})"},
        {"a gzip bomb", bomb},
        {"a file over the size cap", bomb + std::string(maxOverlayFileBytes, '\0')},
        {"an empty file", ""},
        {"arrays nested one past the limit", gzip(labelsNestedTo(orv::nesting::maximumDepth + 1))},
        {"arrays nested 500000 deep", gzip(labelsNestedTo(500000))},
        {"objects nested 500000 deep",
         gzip(R"({"clump-labels": )" + [] {
             // Opens 500000 objects around one empty array and closes them again. A reader that
             // recursed once per level would need as many stack frames, so the depth must be
             // refused early.
             std::string text;
             for (int i = 0; i < 500000; ++i)
                 text += R"({"ko":)";
             return text + "[]" + std::string(500000, '}');
         }() + "}")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A document merges once in its life, so each case needs a new one; a shared one would
        // ignore every file after the first.
        auto fresh = std::make_shared<KDDrawingJSON>(english);
        const auto before = fresh->document();
        overlayFile = writeTemp("bad.gz", c.bytes);
        EXPECT_NO_THROW(fresh->mergeTranslationsOnce());
        // The same pointer means the document was not replaced; the comparison with english below
        // also catches a change made in place.
        EXPECT_EQ(fresh->document(), before);
        EXPECT_EQ(*fresh->document(), english);
    }
}

TEST_F(Overlay, MergesOnceWhenTwoThreadsAskTogether)
{
    overlayFile = writeTemp("two.gz", gzip(R"({"clump-labels": {"ja": []}})"));
    std::atomic<bool> go {false};
    std::vector<std::thread> threads;
    std::atomic<int> sawJapanese {0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Holds the threads back until all four exist, so that they reach the merge as close
            // together as possible.
            while (!go)
                std::this_thread::yield();
            drawing->mergeTranslationsOnce();
            // Whoever returns from the merge sees the merged document.
            if (drawing->document()->at("clump-labels").contains("ja"))
                ++sawJapanese;
        });
    go = true;
    for (auto& t : threads)
        t.join();
    // One thread does the search, and the others must wait for its result instead of returning
    // early, or some of them would miss the "ja" key.
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(sawJapanese, 4);
}
} // namespace drawing_json_test
} // namespace
