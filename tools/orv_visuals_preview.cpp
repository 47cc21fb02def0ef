// Writes proof sheets of the level meters on the window's artwork as PNG files, for people to review how
// the meters look in both themes:
//   meters-{light,dark}-{100,200}.png   the whole window with the meters as the product configures them
//   meters-pane-{light,dark}-200.png    the advanced pane at 200 %, where most meters live
// Usage: orv_visuals_preview [output folder]   (default: ./visuals-preview)

#include "ArtworkPreview.h"

#include "KDDrawingJSON.h"
#include "KDJImageSurface.h"
#include "QRVLEDMeter.h"
#include "QRVLevelIndicator.h"
#include "QRVLevelMeter.h"
#include "QRVSketchCompositor.h"

#include <gfx/Canvas.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Children = std::vector<std::shared_ptr<QRVSketch>>;
using Preset = QRVLevelMeter::ColorPreset;

// The meters as the product's main visual sets them up, caught mid-flight: the dry signal at -12 dB, the
// wet one just over 0 dB, the gate detector at 40 with its marker at the quietest recent level, 18 dB of
// gain reduction, four of six note values available, and the sidechain at -6 dB.
Children productMeters(bool dark)
{
    const gfx::Color4f faint {0.0f, 0.0f, 0.0f, 0.2f};
    auto dry = std::make_shared<QRVLevelMeter>(3, Preset::neutral);
    auto wet = std::make_shared<QRVLevelMeter>(4, Preset::neutral);

    KDSketchAudioParams audio;
    audio.dspSampleRate = 48000.0;
    auto indicator = std::make_shared<QRVLevelIndicator>(5, audio, 100.0f);
    indicator->mode = 2;
    indicator->markerSide = 3;
    indicator->vertical = false;
    indicator->markerColour = faint;
    indicator->hideAtThreshold = false;

    auto detector = std::make_shared<QRVLevelMeter>(6, Preset::neutral);
    detector->orientation = 1;
    detector->inverted = 1;
    detector->overIndicator = false;
    detector->lowColour = detector->highColour = detector->overColour = faint;
    detector->decibels = false;

    auto range = std::make_shared<QRVLevelMeter>(7, Preset::neutral);
    range->minimum = -72.0f;
    range->maximum = -0.0f;
    // Maps gain reduction to 0..1 on a logarithmic curve that grows as the value falls: 0 dB gives
    // log(1) / 4.7957907 = 0, -72 dB gives log(121) / 4.7957907 = 1, and the -18 dB fed in below
    // gives log(31) / 4.7957907, about 0.72. The divisor is log(121), so it has to change together
    // with minimum.
    range->mapping = [](float x) { return std::log((0.59999996f - x) / 0.6f) / 4.7957907f; };
    range->attackMs = range->releaseMs = 20.0f;
    range->lowColour = range->highColour = range->overColour = faint;

    auto notes = std::make_shared<QRVLevelMeter>(1, Preset::neutral);
    notes->rawValue = true;
    notes->decibels = false;
    notes->orientation = 1;
    notes->inverted = 1;
    notes->lowColour = notes->highColour = notes->overColour = {1.0f, 186.0f / 255.0f, 10.0f / 255.0f, 0.5f};

    auto led = std::make_shared<QRVLEDMeter>(8);
    led->ledOffsetX = -2.0f;
    led->ledOffsetY = 3.0f;
    led->lowColour = faint;
    const auto& sidechain = sectionDefinitions.at(8).colour;
    // Only red, green and blue come from the section's colour; the alpha is set to 1 here.
    led->highColour = led->overColour = {sidechain.red, sidechain.green, sidechain.blue, 1.0f};

    Children children {dry, wet, indicator, detector, range, notes, led};
    for (const auto& child : children)
    {
        // Meters in the sidebar strip get the light look in both themes, so the theme alone does
        // not decide this flag.
        child->dark = dark && !child->inSidebarStrip;
        child->reset();
    }

    SharedMeterTypes::DataPoint<float> point;
    SharedMeterTypes::DataArray<float> detectorRecord(2);
    detectorRecord.count = 2;
    detectorRecord.data[1] = 512.0f;
    // Ninety ticks of 1/60 s play 1.5 s of signal. The input is fed in again ahead of each tick,
    // so meters with attack and release times have run on it for a while when the picture is
    // taken.
    for (int frame = 0; frame < 90; ++frame)
    {
        // Points carry linear gain, not decibels: 20 * log10(0.25) is about -12 dB, 1.2 is about
        // +1.6 dB and 0.5 about -6 dB.
        point.value = 0.25f;
        dry->onPoint(point);
        point.value = 1.2f;
        wet->onPoint(point);
        // These three get their target directly instead of through onPoint, each in the unit its
        // settings call for: 40 with decibels off, -18 inside the range -72 to 0, and a plain
        // fraction, 4 / 6.
        detector->target = 40.0f;
        range->target = -18.0f;
        notes->target = 4.0f / 6.0f;
        point.value = 0.5f;
        led->onPoint(point);
        for (int record = 0; record < 2; ++record)
        {
            // One second at 32, then half a second at 44: the records end above their earlier low,
            // so the current level and a recent minimum lie apart in the picture.
            detectorRecord.data[0] = frame < 60 ? 32.0f : 44.0f;
            indicator->onMeterData(detectorRecord);
        }
        for (const auto& child : children)
            child->tick(1.0f / 60.0f);
    }
    return children;
}

// Draws one sheet in two passes on the same image, the artwork first and the meters over it. Theme
// 1 is dark, any other value light; a scale of 2 is the 200 % sheet.
juce::Image window(const nlohmann::json& document, int theme, float scale)
{
    const auto sheet = orv::artwork::renderWindow(document, {theme, scale, true});
    // The software type keeps the pixels in ordinary memory on every platform; the image starts
    // out cleared and has exactly the artwork's pixel size.
    juce::Image image(juce::Image::ARGB, sheet.surface->width(), sheet.surface->height(), true,
                      juce::SoftwareImageType());
    auto surface = juce::KDJImageSurface::wrap(image);
    surface->canvas().drawSurface(*sheet.surface, 0.0f, 0.0f);
    juce::KDJImageSurface::finish(*surface, image);

    // Each sheet gets new meters, so no level or marker carries over from the theme or scale drawn
    // before.
    const auto children = productMeters(theme == 1);
    QRVSketchCompositor compositor;
    compositor.prepare({nullptr, scale, 1.0f}, true, children);
    for (const auto& child : children)
        compositor.prepareChild(*child, 0.0f);
    compositor.render(children, true);
    juce::Graphics g(image);
    compositor.paintSoftware(g, children);
    return image;
}

bool write(const juce::Image& image, const std::filesystem::path& file)
{
    const juce::File out(file.string());
    // A FileOutputStream opens an existing file at its end, so without this a second run would
    // append the new picture to the old one.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    const bool ok = stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream);
    if (ok)
        std::printf("%s\n", file.c_str());
    else
        std::fprintf(stderr, "orv_visuals_preview: could not write %s\n", file.c_str());
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "visuals-preview";
    const auto document = KDDrawingJSON().document();
    if (document == nullptr || !document->is_object())
    {
        std::fprintf(stderr, "orv_visuals_preview: the drawing resource could not be read\n");
        return 1;
    }
    std::error_code ec;
    // A failure here does not throw and is not reported by itself; it shows up as failed writes
    // below, which decide the exit code.
    std::filesystem::create_directories(folder, ec);
    int failures = 0;
    for (int theme : {0, 1})
    {
        const std::string name = theme == 1 ? "dark" : "light";
        for (int percent : {100, 200})
        {
            const float scale = static_cast<float>(percent) / 100.0f;
            const auto image = window(*document, theme, scale);
            failures += !write(image, folder / ("meters-" + name + "-" + std::to_string(percent) + ".png"));
            if (percent == 200)
            {
                const auto& pane = editorAreas.advancedPane;
                // The pane's area is in unscaled window units while the image is in pixels, so it
                // is scaled first: a width of 300 becomes 600 pixels at 200 %.
                const auto crop = image.getClippedImage(juce::Rectangle<float>(pane.x, pane.y, pane.width, pane.height)
                                                            .transformedBy(juce::AffineTransform::scale(scale))
                                                            .toNearestInt());
                failures += !write(crop, folder / ("meters-pane-" + name + "-200.png"));
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
