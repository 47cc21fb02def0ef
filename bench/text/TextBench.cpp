// Costs of the editor's text: shaping the value texts of all parameters, as a full refresh of the controls
// does, and laying out a long paragraph, as the forms and the diagnostics report do.
#include "KDJParagraph.h"
#include "KDJShapedText.h"
#include "KDParameterDefinition.h"
#include "ValueTexts.h"

#include "gfx/Surface.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// Times shaping and drawing separately, for short value texts and for one long paragraph. The two
// value-text benchmarks start from the same list of text and style pairs, the two paragraph ones
// from the same 300-word string. Inputs are prepared before each timed loop, and the drawing
// benchmarks also shape or lay out there, so that their loops hold drawing alone.
struct ValueText
{
    std::string text;
    KDJTextStyle style;
};

// Each parameter's default value as its control shows it, in the face and size of its value-text style.
std::vector<ValueText> valueTexts()
{
    std::vector<ValueText> texts;
    for (unsigned i = 0; i < unsigned(kNumParameters); ++i)
    {
        const KDParameterDefinition& d = parameterDefinitions[i];
        // Only the first style counts; a parameter without styles gets a fixed one of size 14, so
        // an empty list is never indexed.
        const KDValueTextStyle ts = d.textStyles.empty() ? KDValueTextStyle { 4, 14.0f, {} } : d.textStyles[0];
        // If the unit is empty, the joining space is left at the end; trim() removes it below, so
        // it is not shaped with the value.
        const juce::String text = valueToText(i, false, KDJLanguage::English, false, d.defaultValue).text + " "
                                  + unitText(i, false, d.defaultValue);
        texts.push_back({ text.trim().toStdString(),
                          KDJTextStyle(ts.fontType, 0xd9000000, 1, KDJTextStyle::defaultOutlineColour, 0, ts.size) });
    }
    return texts;
}

void ShapeValueTexts(benchmark::State& state)
{
    const auto texts = valueTexts();
    // One object per text, kept across iterations, so building the vector is not timed.
    std::vector<KDJShapedText> shaped(texts.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < texts.size(); ++i)
            shaped[i].shape(texts[i].text, texts[i].style);
        benchmark::DoNotOptimize(shaped.data());
    }
    state.counters["texts"] = double(texts.size());
}
BENCHMARK(ShapeValueTexts)->Unit(benchmark::kMicrosecond);

void DrawValueTexts(benchmark::State& state)
{
    const auto texts = valueTexts();
    std::vector<KDJShapedText> shaped(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        shaped[i].shape(texts[i].text, texts[i].style);
    auto surface = gfx::Surface::make(120, 40);
    for (auto _ : state)
    {
        for (const KDJShapedText& t : shaped)
            t.draw(surface->canvas(), {}, { 0, 0, 120, 40 });
        benchmark::DoNotOptimize(surface->pixels());
    }
}
BENCHMARK(DrawValueTexts)->Unit(benchmark::kMicrosecond);

// 300 words of the kind the preset forms and the diagnostics report show.
std::string threeHundredWords()
{
    const juce::StringArray sentence = juce::StringArray::fromTokens(
        "The reverb keeps its decay and damping while the gate follows the sidechain, and the 4 algorithms "
        "share one pre-delay of 120 ms that follows the host's tempo when it is set as a note value.",
        false);
    juce::StringArray words;
    // Whole sentences are added until there are at least 300 words: the sentence has 36, so nine
    // copies give 324 and the last 24 are cut, ending the text inside the ninth copy.
    while (words.size() < 300)
        words.addArray(sentence);
    words.removeRange(300, words.size() - 300);
    return words.joinIntoString(" ").toStdString();
}

void LayOutParagraph(benchmark::State& state)
{
    const std::string text = threeHundredWords();
    const KDJTextStyle style(KDJTextRegular, 0xd9000000, 0, KDJTextStyle::defaultOutlineColour, 0, 14.0f);
    std::size_t lines = 0;
    for (auto _ : state)
    {
        // A new paragraph in each iteration, so the figure covers building it, adding the text and
        // breaking it into lines.
        KDJParagraph p;
        p.reset(false);
        p.addText(text, style);
        p.layout(280.0f);
        benchmark::DoNotOptimize(p.getHeight());
        lines = p.getLayout()->lineCount();
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(LayOutParagraph)->Unit(benchmark::kMicrosecond);

void DrawParagraph(benchmark::State& state)
{
    const KDJTextStyle style(KDJTextRegular, 0xd9000000, 0, KDJTextStyle::defaultOutlineColour, 0, 14.0f);
    KDJParagraph p;
    p.reset(false);
    p.addText(threeHundredWords(), style);
    p.layout(280.0f);
    // The height is known only after layout(). The cast drops its fraction, which the 12 extra
    // rows more than cover: 400.7 gives 412.
    auto surface = gfx::Surface::make(290, int(p.getHeight()) + 12);
    const gfx::Rect box { 0, 0, 290, float(surface->height()) };
    for (auto _ : state)
    {
        p.draw(surface->canvas(), 0, 0, box);
        benchmark::DoNotOptimize(surface->pixels());
    }
}
BENCHMARK(DrawParagraph)->Unit(benchmark::kMicrosecond);

} // namespace
