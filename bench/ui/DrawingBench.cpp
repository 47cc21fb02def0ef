// The costs of the editor's static artwork: parsing the embedded drawing, reading every layer of one theme
// from it and painting the window's background.

#include "KDDrawingData.h"
#include "KDDrawingJSON.h"

#include "BinaryData.h"

#include "gfx/Canvas.h"
#include "gfx/Surface.h"

#include <benchmark/benchmark.h>


namespace
{
using nlohmann::json;

// Times three stages of the artwork: unpacking and parsing the JSON, turning its nodes into
// drawing data, and drawing that data on a canvas. The first stage parses anew in every iteration,
// while the other two share one document, parsed on the first call here and kept in a
// function-local static. They fetch it before their loops, so its parsing stays out of their
// figures.
const json& embedded()
{
    static const json doc = parseGzipJSON(BinaryData::KDDrawing_json_gz, std::size_t(BinaryData::KDDrawing_json_gzSize));
    return doc;
}

void ParseEmbeddedDrawing(benchmark::State& state)
{
    // Calls the parser directly, since embedded() would parse only once. The temporary document
    // dies at the end of the statement, so freeing it is timed too.
    for (auto _ : state)
        benchmark::DoNotOptimize(parseGzipJSON(BinaryData::KDDrawing_json_gz, std::size_t(BinaryData::KDDrawing_json_gzSize)));
    state.counters["gzip_bytes"] = BinaryData::KDDrawing_json_gzSize;
    // The size of the document written back without whitespace, which can differ from that of the
    // unpacked text.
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
    // at() throws if the section is missing, so a renamed key stops the run instead of lowering
    // the count. Each entry is taken whole, with no language to select.
    for (const auto& [key, cells] : doc.at("param-bgs").items())
        take(cells);
    for (const auto& [key, langs] : doc.at("param-labels").items())
        take(KDDrawingData::find(langs, {"en"}));
    // One level deeper than the labels above: each entry holds values, and each value its
    // languages.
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
    // Argument 100 gives 866 by 396 pixels, 200 gives 1732 by 792.
    auto surface = gfx::Surface::make(int(866 * scale), int(396 * scale));
    for (auto _ : state)
    {
        auto& canvas = surface->canvas();
        // Without save() and restore() the scale would multiply from one iteration to the next: at
        // 200 percent 2, then 4, then 8.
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

} // namespace
