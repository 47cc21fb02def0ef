// Costs of the drawing primitives the editor's painters use, and of one whole editor frame made of them.
#include "gfx/Canvas.h"
#include "gfx/Surface.h"
#include "gfx/Text.h"
#include "gfx/TextLayout.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using namespace gfx;

// Times single drawing and text operations, then a frame that combines many of them. Surfaces,
// fonts and fixed inputs are prepared before each timed loop, so what is built inside a loop is
// part of the measured cost. The drawing benchmarks reuse one surface for all their passes, and
// only EditorFrame clears it; the others paint over earlier results. Handing the pixels or the
// layout height to DoNotOptimize keeps the work from being dropped.
const char* const fontPath = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";

// The static loads the face on the first call and shares it afterwards. Callers fetch it before
// their timed loops, so reading the file is not measured.
std::shared_ptr<const Face> benchFace() {
    static auto face = Face::fromFile(fontPath);
    return face;
}

// Gives segments + 1 points ending exactly at x = w. The sine product stays within ±1, so y keeps
// 4 units from either edge: 4 to 252 for a height of 256.
Path wave(int segments, float w, float h) {
    Path p;
    p.moveTo(0, h / 2);
    for (int i = 1; i <= segments; ++i) {
        const float x = w * float(i) / float(segments);
        const float y = h / 2 + (h / 2 - 4) * std::sin(float(i) * 0.37f) * std::cos(float(i) * 0.05f);
        p.lineTo(x, y);
    }
    return p;
}

void FillPath200(benchmark::State& state) {
    auto s = Surface::make(256, 256);
    Path p = wave(199, 256, 256);
    // The two bottom corners close the curve into an area, making 202 points in all.
    p.lineTo(256, 256).lineTo(0, 256).close();
    const Paint paint(0xFF3080C0, true);
    for (auto _ : state) {
        s->canvas().drawPath(p, paint);
        benchmark::DoNotOptimize(s->pixels());
    }
}
BENCHMARK(FillPath200);

void StrokePath200(benchmark::State& state) {
    auto s = Surface::make(256, 256);
    const Path p = wave(200, 256, 256);
    Paint paint(0xFF3080C0, true);
    paint.stroke(2.0f);
    // The open path has 199 inner corners, and each takes a round join.
    paint.join = StrokeJoin::round;
    for (auto _ : state) {
        s->canvas().drawPath(p, paint);
        benchmark::DoNotOptimize(s->pixels());
    }
}
BENCHMARK(StrokePath200);

void BlurMask256(benchmark::State& state) {
    auto s = Surface::make(256, 256);
    Paint paint(0x80000000, true);
    paint.blur = Blur{4.0f, true};
    for (auto _ : state) {
        s->canvas().drawRoundRect({{12, 12, 244, 244}, 8, 8}, paint);
        benchmark::DoNotOptimize(s->pixels());
    }
}
BENCHMARK(BlurMask256);

void DropShadowLayer256(benchmark::State& state) {
    auto s = Surface::make(256, 256);
    for (auto _ : state) {
        Canvas& c = s->canvas();
        // The shadow belongs to the layer, not to the rectangle's paint. Each saveLayer needs its
        // restore within the pass, or layers would pile up over the iterations.
        c.saveLayer(1.0f, DropShadow{0, 0, 4, 4, 0x80000000});
        c.drawRoundRect({{16, 16, 240, 240}, 8, 8}, Paint(0xFFE0E0E0, true));
        c.restore();
        benchmark::DoNotOptimize(s->pixels());
    }
}
BENCHMARK(DropShadowLayer256);

void ShapeAndDrawLabel40(benchmark::State& state) {
    auto s = Surface::make(400, 40);
    const Font font(benchFace(), 14);
    const std::string label = "Pre-delay 125 ms, decay 2.40 s (mode A)";
    // Both ranges end well past the 39 characters of the label, so tabular figures and kerning
    // apply to all of it.
    const FeatureRange features[] = {{makeTag("tnum"), 1, 0, 100}, {makeTag("kern"), 1, 0, 1000}};
    for (auto _ : state) {
        // Shaped anew in every pass, unlike in DrawShapedLabel40. That one also passes no
        // features, so the difference between the two is not purely the cost of shaping.
        const ShapedLine line = shapeText(label, font, features);
        s->canvas().drawShapedLine(line, 4, 28, Paint(0xFF111111, true));
        benchmark::DoNotOptimize(s->pixels());
    }
}
BENCHMARK(ShapeAndDrawLabel40);

void DrawShapedLabel40(benchmark::State& state) {
    auto s = Surface::make(400, 40);
    const ShapedLine line = shapeText("Pre-delay 125 ms, decay 2.40 s (mode A)", Font(benchFace(), 14));
    for (auto _ : state) {
        s->canvas().drawShapedLine(line, 4, 28, Paint(0xFF111111, true));
        benchmark::DoNotOptimize(s->pixels());
    }
}
BENCHMARK(DrawShapedLabel40);

std::string words(int n) {
    static const char* const vocabulary[] = {"reverb", "tail", "decay", "the", "of", "a", "bright", "room",
                                             "gate", "closes", "while", "pre-delay", "holds", "early", "echoes"};
    std::string s;
    for (int i = 0; i < n; ++i) {
        // A fixed scramble gives the same text on every run, starting "reverb room echoes room".
        // The 15 must match the vocabulary's length.
        s += vocabulary[(i * 7 + i / 3) % 15];
        s += (i % 17 == 16) ? ". " : " ";
    }
    return s;
}

void LayoutParagraph300(benchmark::State& state) {
    const std::string text = words(300);
    const TextStyle style{Font(benchFace(), 14), 0xFFFFFFFF, {{makeTag("tnum"), 1, 0, SIZE_MAX}}};
    for (auto _ : state) {
        // A new layout per pass, so adding the text is timed along with breaking it into lines and
        // no earlier result can be reused.
        TextLayout t;
        t.addText(text, style);
        t.layout(280);
        benchmark::DoNotOptimize(t.height());
    }
}
BENCHMARK(LayoutParagraph300);

// One editor frame: 866 × 396, about 60 controls (body, outline, value arc, label), their labels, a few
// blurred shadows and two translucent layers, drawn from shaped labels as the painters keep them.
void EditorFrame(benchmark::State& state) {
    auto s = Surface::make(866, 396);
    const Font font(benchFace(), 11);
    std::vector<ShapedLine> labels;
    // Shaped ahead of the loop, so the frame pays only for drawing the labels.
    for (int i = 0; i < 60; ++i) labels.push_back(shapeText("Control " + std::to_string(i) + " 12.5 dB", font));
    const auto gradient = Shading::linearGradient(Point{0, 0}, Point{0, 396}, Color{0xFF2A2D33}, Color{0xFF15171A});
    Paint background;
    background.shading = gradient;
    Paint shadow(0x60000000, true);
    shadow.blur = Blur{blurSigmaForRadius(6), true};
    Paint body(0xFF3A3F47, true);
    Paint outline(0xFF5A606B, true);
    outline.stroke(1.0f);
    Paint arc(0xFF4FC3F7, true);
    arc.stroke(3.0f);
    arc.cap = StrokeCap::round;
    const Paint text(0xFFE0E0E0, true);
    for (auto _ : state) {
        Canvas& c = s->canvas();
        c.clear();
        c.drawRect({0, 0, 866, 396}, background);
        // Four panels 190 wide at a pitch of 210: the last spans 650 to 840, inside the 866 of the
        // surface.
        for (int i = 0; i < 4; ++i) c.drawRoundRect({{20.0f + i * 210.0f, 20, 210.0f + i * 210.0f, 370}, 6, 6}, shadow);
        for (int i = 0; i < 60; ++i) {
            // Twelve columns by five rows: control 13 lands in column 1, row 1, at (98, 106).
            const float x = 30.0f + float(i % 12) * 68.0f, y = 40.0f + float(i / 12) * 66.0f;
            c.save();
            c.translate(x, y);
            c.drawRoundRect({{0, 0, 60, 44}, 5, 5}, body);
            // The half-pixel inset centres the 1-pixel stroke on whole pixels; on the edge itself
            // it would smear across two.
            c.drawRoundRect({{0.5f, 0.5f, 59.5f, 43.5f}, 5, 5}, outline);
            Path a;
            // Sweeps run from 10 to 253 degrees, and the added 10 keeps the arc from being empty
            // when i % 10 is 0.
            a.addArc({18, 4, 42, 28}, 135, 270.0f * float(i % 10) / 10.0f + 10);
            c.drawPath(a, arc);
            c.drawShapedLine(labels[size_t(i)], 2, 40, text);
            // Undoes the translation, since the next control's x and y count from the surface's
            // origin.
            c.restore();
        }
        c.saveLayer(0.925f);
        c.drawRoundRect({{650, 300, 850, 380}, 8, 8}, body);
        c.restore();
        benchmark::DoNotOptimize(s->pixels());
    }
}
BENCHMARK(EditorFrame)->Unit(benchmark::kMillisecond);

} // namespace
