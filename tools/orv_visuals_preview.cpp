// Writes proof sheets of the live visuals on the window's artwork as PNG files, for people to review how
// they look in both themes:
//   window-{light,dark}-{100,200}.png        the window as the user sees it: artwork, the main visual with
//                                           audio running and the gate at work, and the controls over them
//   visuals-{light,dark}-{100,200}.png      the whole window, the main visual mid-flight (gate open)
//   visuals-pane-{light,dark}-200.png       the advanced pane at 200 %, where the meters live
//   reverb-{light,dark}-{100,200}.png       the reverb display: the four modes, gate history on and off,
//                                           time and note pre-delay, short and long decay
//   sidebar-{100,200}.png                   the sidebar: the mode letters mid-fade and every picture
// Usage: orv_visuals_preview [output folder]   (default: ./visuals-preview)

#include "ArtworkPreview.h"
// The controls as the editor builds them from the product table, shared with the controls' picture sheets.
#include "ControlPicturesSupport.h"

#include "KDDrawingJSON.h"
#include "KDJImageSurface.h"
#include "MeterData.h"
#include "QRV0417KDJSketch.h"
#include "ValueCurves.h"

#include <gfx/Canvas.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using P = QRV0417KDJSketch::Parameter;

// The main visual as the host drives it without GL, with parameter values set in real units.
struct Scene
{
    Scene(bool darkTheme, float pixelScale)
        : visual({866, 396, false}, audio(), nullptr), dark(darkTheme), scale(pixelScale)
    {
        for (int i = 0; i < 34; ++i)
            set(i, parameterDefinitions[static_cast<std::size_t>(i)].defaultValue);
        visual.advancedPaneOpen = true;
        for (const auto& child : visual.children)
        {
            child->dark = dark && !child->inSidebarStrip;
            child->themeChanged();
        }
        visual.resetMeters();
    }

    static KDSketchAudioParams audio()
    {
        KDSketchAudioParams a;
        a.dspBlockSize = a.maxBlockSize = 512;
        a.dspSampleRate = a.sampleRate = 48000.0;
        a.numInputChannels = a.numOutputChannels = 2;
        return a;
    }

    void set(int index, float real)
    {
        realValues[static_cast<std::size_t>(index)] = real;
        const float n = valueToNormalised(static_cast<unsigned>(index), real);
        values[static_cast<std::size_t>(index)].store({n, n});
        changed = true;
    }

    void focus(int parameter)
    {
        visual.focusIndex = parameter;
        for (const auto& child : visual.children)
            child->setFocusIndex(parameter);
    }

    void frame()
    {
        visual.pullParameterValues(changed, values);
        changed = false;
        visual.setupGPU({nullptr, scale, 1.0f}, first);
        first = false;
        visual.render({nullptr, scale, 1.0f}, std::nullopt, std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::max());
        visual.smoother.advance();
        visual.refreshAll = false;
    }

    void frames(int n, const std::function<void(int)>& feed = {})
    {
        for (int i = 0; i < n; ++i)
        {
            if (feed)
                feed(i);
            frame();
        }
    }

    // Gate gains for the history: bursts of the given seconds open, then closed, with short ramps.
    void feedGateHistory(const std::function<float(float seconds)>& gain, float seconds)
    {
        SharedMeterTypes::DataArray<float> record(400);
        record.count = 400;
        const int points = static_cast<int>(seconds * 120.0f);
        for (int p = 0; p < points; ++p)
        {
            const float t = static_cast<float>(p) / 120.0f;
            for (unsigned s = 0; s < 400; ++s)
                record.data[s] = gain(t);
            visual.reverbDisplay->onGateHistory(record);
        }
    }

    // Mid-flight levels of the meters, fed as the registry would each frame.
    void feedMeters()
    {
        SharedMeterTypes::DataPoint<float> point;
        point.value = 0.25f;
        visual.dryMeter->onPoint(point);
        point.value = 0.7f;
        visual.wetMeter->onPoint(point);
        point.value = 40.0f;
        visual.sensitivityMeter->onPoint(point);
        SharedMeterTypes::DataArray<float> gains(1);
        gains.count = 1;
        gains.data[0] = 0.125f;
        visual.rangeMeter->onArray(gains);
        point.value = 0.5f;
        visual.sidechainLed->onPoint(point);
        SharedMeterTypes::DataArray<float> detector(2);
        detector.count = 2;
        detector.data[0] = 36.0f;
        detector.data[1] = 512.0f;
        visual.sensitivityIndicator->onMeterData(detector);
        visual.sensitivityIndicator->onMeterData(detector);
    }

    // The frame as the editor's paint shows it without GL, over the artwork.
    juce::Image paint(const nlohmann::json& document) const
    {
        const auto sheet = orv::artwork::renderWindow(document, {dark ? 1 : 0, scale, true});
        juce::Image image(juce::Image::ARGB, sheet.surface->width(), sheet.surface->height(), true,
                          juce::SoftwareImageType());
        auto surface = juce::KDJImageSurface::wrap(image);
        surface->canvas().drawSurface(*sheet.surface, 0.0f, 0.0f);
        juce::KDJImageSurface::finish(*surface, image);
        juce::Graphics g(image);
        visual.paintSoftware(g);
        return image;
    }

    QRV0417KDJSketch visual;
    std::array<float, 34> realValues {};
    KDJSketchAbstract::ParameterValues values {};
    bool changed = true;
    bool first = true;
    bool dark;
    float scale;
};

// The gate opens for a second, closes for a second, ..., newest at the end.
float bursts(float t)
{
    const float phase = std::fmod(t, 2.0f);
    if (phase < 1.0f)
        return std::min(1.0f, phase / 0.05f);
    return std::max(0.0f, 1.0f - (phase - 1.0f) / 0.25f);
}

bool write(const juce::Image& image, const std::filesystem::path& file)
{
    const juce::File out(file.string());
    out.deleteFile();
    juce::FileOutputStream stream(out);
    const bool ok = stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream);
    if (ok)
        std::printf("%s\n", file.c_str());
    else
        std::fprintf(stderr, "orv_visuals_preview: could not write %s\n", file.c_str());
    return ok;
}

juce::Rectangle<int> pixels(const KDRect& r, float scale, float margin = 0.0f)
{
    return juce::Rectangle<float>(r.x - margin, r.y - margin, r.width + 2 * margin, r.height + 2 * margin)
        .transformedBy(juce::AffineTransform::scale(scale))
        .toNearestInt();
}

// Tiles laid out in a grid on a neutral background, each with a caption.
class Sheet
{
public:
    Sheet(int tileWidth, int tileHeight, int columns, int rows, juce::Colour background)
        : w(tileWidth), h(tileHeight),
          image(juce::Image::ARGB, columns * (tileWidth + gap) + gap, rows * (tileHeight + caption + gap) + gap, true,
                juce::SoftwareImageType()),
          columnCount(columns)
    {
        juce::Graphics g(image);
        g.fillAll(background);
        text = background.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white;
    }

    void add(const juce::Image& tile, const juce::String& title)
    {
        const int x = gap + (count % columnCount) * (w + gap);
        const int y = gap + (count / columnCount) * (h + caption + gap);
        juce::Graphics g(image);
        g.drawImageAt(tile, x, y + caption);
        g.setColour(text);
        g.setFont(13.0f);
        g.drawText(title, x, y, w, caption - 2, juce::Justification::bottomLeft);
        ++count;
    }

    const juce::Image& get() const { return image; }

private:
    static constexpr int gap = 12;
    static constexpr int caption = 18;
    int w, h;
    juce::Image image;
    int columnCount;
    int count = 0;
    juce::Colour text;
};

// The window as the editor composes it: the layout's artwork, the visual's frame over it, then the controls
// (at the scene's values, settled) over both.
juce::Image productWindow(const Scene& scene)
{
    const int theme = scene.dark ? 1 : 0;
    juce::Image image(juce::Image::ARGB, static_cast<int>(kEditorWidth * scene.scale),
                      static_cast<int>(kEditorHeight * scene.scale), true, juce::SoftwareImageType());
    {
        auto surface = juce::KDJImageSurface::wrap(image);
        surface->canvas().scale(scene.scale, scene.scale);
        pictures::drawWindowArtwork(surface->canvas(), theme);
        juce::KDJImageSurface::finish(*surface, image);
    }
    {
        juce::Graphics g(image);
        scene.visual.paintSoftware(g);
    }
    std::vector<std::unique_ptr<KDJAudioParameter>> owned;
    std::vector<KDJAudioParameter*> parameters;
    for (unsigned i = 0; i < 34; ++i)
    {
        owned.push_back(std::make_unique<KDJAudioParameter>(i, scene.realValues[i]));
        parameters.push_back(owned.back().get());
    }
    auto surface = juce::KDJImageSurface::wrap(image);
    auto& canvas = surface->canvas();
    canvas.scale(scene.scale, scene.scale);
    const bool noteSync = scene.realValues[P::verbPredelaySync] != 0.0f;
    for (unsigned i = 0; i < 34; ++i)
    {
        // A time control and its note control share a place: the one the sync mode shows.
        if ((i == 2 && noteSync) || (i == 3 && !noteSync) || i == 14)
            continue;
        if (auto control = pictures::makeControl(parameters, i))
        {
            pictures::setDisplayOptions(*control, theme);
            pictures::settle(*control);
            pictures::paintTree(canvas, *control, static_cast<float>(control->getX()), static_cast<float>(control->getY()));
        }
    }
    juce::KDJImageSurface::finish(*surface, image);
    return image;
}

// The product at work: mode B, a 40 ms pre-delay, the gate on and audio in bursts, the advanced pane open.
int productWindows(const std::filesystem::path& folder)
{
    int failures = 0;
    for (bool dark : {false, true})
        for (int percent : {100, 200})
        {
            Scene scene(dark, static_cast<float>(percent) / 100.0f);
            scene.set(P::verbMode, 1.0f);
            scene.set(P::verbPredelay, 40.0f);
            scene.set(P::verbDecay, 2.5f);
            scene.set(P::gateOnOff, 1.0f);
            scene.visual.setHostPosition(0.0, 120.0);
            scene.frames(10);
            scene.feedGateHistory(bursts, 4.0f);
            scene.frames(60, [&](int) { scene.feedMeters(); });
            failures += !write(productWindow(scene), folder / ("window-" + std::string(dark ? "dark" : "light") + "-"
                                                               + std::to_string(percent) + ".png"));
        }
    return failures;
}

int windows(const nlohmann::json& document, const std::filesystem::path& folder)
{
    int failures = 0;
    for (bool dark : {false, true})
    {
        const std::string theme = dark ? "dark" : "light";
        for (int percent : {100, 200})
        {
            const float scale = static_cast<float>(percent) / 100.0f;
            Scene scene(dark, scale);
            scene.set(P::verbMode, 1.0f);
            scene.set(P::verbPredelay, 40.0f);
            scene.set(P::gateOnOff, 1.0f);
            scene.set(P::verbPredelaySync, 1.0f);
            scene.set(P::verbPredelayNote, 4.0f);
            scene.visual.setHostPosition(0.0, 45.0);
            scene.frames(10);
            scene.feedGateHistory(bursts, 4.0f);
            scene.frames(60, [&](int) { scene.feedMeters(); });
            const auto image = scene.paint(document);
            failures += !write(image, folder / ("visuals-" + theme + "-" + std::to_string(percent) + ".png"));
            if (percent == 200)
                failures += !write(image.getClippedImage(pixels(editorAreas.advancedPane, scale)),
                                   folder / ("visuals-pane-" + theme + "-200.png"));
        }
    }
    return failures;
}

int reverbSheets(const nlohmann::json& document, const std::filesystem::path& folder)
{
    struct State
    {
        const char* title;
        std::function<void(Scene&)> setUp;
    };
    const std::vector<State> states = {
        {"Mode A, 15 ms, 4 s", [](Scene& s) { s.set(P::verbMode, 0.0f); }},
        {"Mode B, 15 ms, 4 s", [](Scene& s) { s.set(P::verbMode, 1.0f); }},
        {"Mode C, 15 ms, 4 s", [](Scene& s) { s.set(P::verbMode, 2.0f); }},
        {"Mode D, 15 ms, 4 s", [](Scene& s) { s.set(P::verbMode, 3.0f); }},
        {"Mode C, 250 ms, 1.2 s",
         [](Scene& s) {
             s.set(P::verbPredelay, 250.0f);
             s.set(P::verbDecay, 1.2f);
         }},
        {"Mode B, 1/8 dotted at 100 BPM, 25 s",
         [](Scene& s) {
             s.set(P::verbMode, 1.0f);
             s.set(P::verbPredelaySync, 2.0f);
             s.set(P::verbPredelayNote, 4.0f);
             s.set(P::verbDecay, 25.0f);
             s.visual.setHostPosition(0.0, 100.0);
         }},
        {"Gate on: bursts of 1 s", [](Scene& s) { s.set(P::gateOnOff, 1.0f); }},
        {"Gate on: closed for the last 1.5 s", [](Scene& s) { s.set(P::gateOnOff, 1.0f); }},
    };

    int failures = 0;
    for (bool dark : {false, true})
    {
        for (int percent : {100, 200})
        {
            const float scale = static_cast<float>(percent) / 100.0f;
            const auto& r = sectionDefinitions.at(0).bounds;
            const auto area = pixels(r, scale, 6.0f);
            Sheet sheet(area.getWidth(), area.getHeight(), 2, 4, dark ? juce::Colour(0xff262626) : juce::Colour(0xffe6e6e6));
            for (std::size_t i = 0; i < states.size(); ++i)
            {
                Scene scene(dark, scale);
                states[i].setUp(scene);
                scene.frames(10);
                if (i == 6)
                    scene.feedGateHistory(bursts, 4.0f);
                if (i == 7)
                    scene.feedGateHistory([](float t) { return t < 2.5f ? bursts(t) : 0.0f; }, 4.0f);
                scene.frames(2);
                sheet.add(scene.paint(document).getClippedImage(area), states[i].title);
            }
            const std::string name = std::string("reverb-") + (dark ? "dark" : "light") + "-" + std::to_string(percent);
            failures += !write(sheet.get(), folder / (name + ".png"));
        }
    }
    return failures;
}

int sidebarSheets(const nlohmann::json& document, const std::filesystem::path& folder)
{
    struct State
    {
        const char* title;
        int focus;
        std::function<void(Scene&)> setUp;
        int frames;
    };
    const std::vector<State> states = {
        {"Mode C", -1, [](Scene&) {}, 60},
        {"C to A, 2 frames", -1, [](Scene& s) { s.set(P::verbMode, 0.0f); }, 2},
        {"C to A, 12 frames", -1, [](Scene& s) { s.set(P::verbMode, 0.0f); }, 12},
        {"Filter 100 Hz - 2.9 kHz", 7, [](Scene&) {}, 2},
        {"Filter 20 Hz - 12 kHz", 8,
         [](Scene& s) {
             s.set(P::filterLow, 20.0f);
             s.set(P::filterHigh, 12000.0f);
         },
         12},
        {"Damping +60 %", 5, [](Scene& s) { s.set(P::verbDamping, 60.0f); }, 12},
        {"Damping -70 %", 5, [](Scene& s) { s.set(P::verbDamping, -70.0f); }, 12},
        {"Width 100 / 100 %", 21, [](Scene&) {}, 2},
        {"Width 30 / 180 %", 22,
         [](Scene& s) {
             s.set(P::stereoWidthBass, 30.0f);
             s.set(P::stereoWidthTreble, 180.0f);
         },
         12},
        {"Crosstalk 50 %", 19, [](Scene&) {}, 2},
        {"Crosstalk 0 %", 19, [](Scene& s) { s.set(P::stereoCrosstalk, 0.0f); }, 12},
        {"Bias +100", 20, [](Scene& s) { s.set(P::stereoBias, 100.0f); }, 12},
        {"Bias -40", 20, [](Scene& s) { s.set(P::stereoBias, -40.0f); }, 12},
    };

    int failures = 0;
    for (int percent : {100, 200})
    {
        const float scale = static_cast<float>(percent) / 100.0f;
        const auto& r = sectionDefinitions.at(2).bounds;
        const auto area = pixels(r, scale, 4.0f);
        Sheet sheet(area.getWidth(), area.getHeight(), 5, 3, juce::Colour(0xffe6e6e6));
        for (const auto& state : states)
        {
            Scene scene(false, scale);
            scene.frames(60);
            state.setUp(scene);
            scene.focus(state.focus);
            scene.frames(state.frames);
            sheet.add(scene.paint(document).getClippedImage(area), state.title);
        }
        failures += !write(sheet.get(), folder / ("sidebar-" + std::to_string(percent) + ".png"));
    }
    return failures;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const std::filesystem::path folder = argc > 1 ? argv[1] : "visuals-preview";
    const auto document = KDDrawingJSON().document();
    if (document == nullptr || !document->is_object())
    {
        std::fprintf(stderr, "orv_visuals_preview: the drawing resource could not be read\n");
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int failures = productWindows(folder);
    failures += windows(*document, folder);
    failures += reverbSheets(*document, folder);
    failures += sidebarSheets(*document, folder);
    return failures == 0 ? 0 : 1;
}
