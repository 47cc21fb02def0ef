// The costs of the editor's static artwork and of its texts: parsing the embedded drawing, reading every
// layer of one theme from it and painting the window's background, shaping the value texts of all 34
// parameters with our number face, and laying out a paragraph of 300 words.

#include "KDDrawingData.h"
#include "KDDrawingJSON.h"
#include "KDParameterDefinition.h"
#include "ValueTexts.h"

#include "BinaryData.h"

#include "gfx/Canvas.h"
#include "gfx/Face.h"
#include "gfx/Surface.h"
#include "gfx/Text.h"
#include "gfx/TextLayout.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
using nlohmann::json;

const json& embedded()
{
    static const json doc = parseGzipJSON(BinaryData::KDDrawing_json_gz, std::size_t(BinaryData::KDDrawing_json_gzSize));
    return doc;
}

void ParseEmbeddedDrawing(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseGzipJSON(BinaryData::KDDrawing_json_gz, std::size_t(BinaryData::KDDrawing_json_gzSize)));
    state.counters["gzip_bytes"] = BinaryData::KDDrawing_json_gzSize;
    state.counters["json_bytes"] = double(embedded().dump().size());
}
BENCHMARK(ParseEmbeddedDrawing)->Unit(benchmark::kMillisecond);

// Every list a window of one theme reads: backgrounds, group labels, and each parameter's cell, labels and
// value labels.
std::size_t readEveryLayer(const json& doc, const char* variant)
{
    std::size_t elements = 0;
    auto take = [&](const json& node) { elements += KDDrawingData::fromJSON(node, variant, {}).elements.size(); };
    take(KDDrawingData::find(doc, {"bg"}));
    take(KDDrawingData::find(doc, {"bg-adv"}));
    take(KDDrawingData::find(doc, {"clump-labels", "en"}));
    take(KDDrawingData::find(doc, {"clump-labels-adv", "en"}));
    for (const auto& [key, cells] : doc.at("param-bgs").items())
        take(cells);
    for (const auto& [key, langs] : doc.at("param-labels").items())
        take(KDDrawingData::find(langs, {"en"}));
    for (const auto& [key, values] : doc.at("param-string-translations").items())
        for (const auto& [v, langs] : values.items())
            take(KDDrawingData::find(langs, {"en"}));
    for (const auto& [key, items] : doc.at("hud-controls").items())
        for (const auto& [v, langs] : items.items())
            take(KDDrawingData::find(langs, {"en"}));
    return elements;
}

void BuildEveryLayerOfOneTheme(benchmark::State& state)
{
    const auto& doc = embedded();
    std::size_t elements = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(elements = readEveryLayer(doc, state.range(0) == 1 ? "dark" : "default"));
    state.counters["elements"] = double(elements);
}
BENCHMARK(BuildEveryLayerOfOneTheme)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void PaintWindowBackground(benchmark::State& state)
{
    const auto& doc = embedded();
    const auto adv = KDDrawingData::fromJSON(KDDrawingData::find(doc, {"bg-adv"}), "default", {});
    const auto bg = KDDrawingData::fromJSON(KDDrawingData::find(doc, {"bg"}), "default", {});
    const auto labels = KDDrawingData::fromJSON(KDDrawingData::find(doc, {"clump-labels", "en"}), "default", {});
    const float scale = float(state.range(0)) / 100.0f;
    auto surface = gfx::Surface::make(int(866 * scale), int(396 * scale));
    for (auto _ : state)
    {
        auto& canvas = surface->canvas();
        canvas.save();
        canvas.scale(scale, scale);
        adv.draw(canvas);
        bg.draw(canvas);
        labels.draw(canvas);
        canvas.restore();
        benchmark::DoNotOptimize(surface->pixel(10, 10));
    }
}
BENCHMARK(PaintWindowBackground)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void ShapeValueTexts(benchmark::State& state)
{
    const auto face = gfx::Face::fromMemory(BinaryData::QrvNumbersCompressed_ttf, std::size_t(BinaryData::QrvNumbersCompressed_ttfSize));
    const gfx::Font font(face, 17.0f);
    std::vector<std::string> texts;
    for (const auto& d : parameterDefinitions)
        texts.push_back(valueToText(unsigned(d.index), false, KDJLanguage::English, true, d.defaultValue).text.toStdString());
    const gfx::FeatureRange tabular {gfx::makeTag("tnum")};
    for (auto _ : state)
        for (const auto& t : texts)
            benchmark::DoNotOptimize(gfx::shapeText(t, font, {&tabular, 1}));
    state.counters["texts"] = double(texts.size());
}
BENCHMARK(ShapeValueTexts)->Unit(benchmark::kMicrosecond);

void LayOutParagraphOf300Words(benchmark::State& state)
{
    const auto face = gfx::Face::fromFile(std::string(ORV_INTER_DIR) + "/Inter-Regular.otf");
    const char* words[] = {"the", "tail", "of", "a", "room", "fades", "while", "its", "early", "echoes", "arrive",
                           "before", "decay", "gates", "shorten", "long", "reverbs", "into", "tight", "bursts"};
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += std::string(words[(i * 7) % 20]) + (i % 15 == 14 ? ". " : " ");
    const gfx::TextStyle style {gfx::Font(face, 14.0f), 0xD9000000, {{gfx::makeTag("tnum")}}};
    for (auto _ : state)
    {
        gfx::TextLayout paragraph;
        paragraph.addText(text, style);
        paragraph.layout(320.0f);
        benchmark::DoNotOptimize(paragraph.height());
    }
}
BENCHMARK(LayOutParagraphOf300Words)->Unit(benchmark::kMicrosecond);
} // namespace
