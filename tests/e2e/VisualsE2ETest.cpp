// The live visuals as a host shows them: the built VST3 fed audio in real time beside its open window on a
// virtual display, drawn through OpenGL and in software. A burst must move the meters, the level indicator and
// the sidechain LED; silence must bring the meters back to rest; a new reverb mode must redraw the envelope.

#include "EditorHost.h"
#include "KDJUserPrefs.h"
#include "KDProductTables.h"
#include "RenderHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace
{
namespace visuals_e2_e_test
{
// A transport that is always playing at 120 BPM in 4/4. It does not advance by itself: the test
// moves `samples` on after each block.
class Tempo120 final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature {4, 4});
        info.setIsPlaying(true);
        info.setTimeInSamples(samples);
        info.setTimeInSeconds(static_cast<double>(samples) / 48000.0);
        // Two quarter notes pass per second at this tempo, so 24000 samples at 48 kHz give
        // position 1.0.
        info.setPpqPosition(static_cast<double>(samples) / 48000.0 * 2.0);
        return info;
    }

    juce::int64 samples = 0;
};

// A section's area in the picture's pixels; the picture is the window at its scale.
juce::Rectangle<int> sectionArea(int id, const juce::Image& picture)
{
    const auto& b = sectionDefinitions.at(id).bounds;
    // In a picture twice the editor's width the scale is 2, so a section at x 10 with width 50
    // covers pixels 20 to 120. Fractional edges are rounded outwards, and the intersection then
    // keeps the area inside the picture.
    const float scale = static_cast<float>(picture.getWidth()) / kEditorWidth;
    return juce::Rectangle<float>(b.x, b.y, b.width, b.height).transformedBy(juce::AffineTransform::scale(scale))
        .getSmallestIntegerContainer()
        .getIntersection(picture.getBounds());
}

// Pixels of the area whose channels differ by more than a tolerance.
int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            // One channel past the tolerance is enough, and a pixel counts once however many
            // channels differ. With a tolerance of 16 a difference of 16 is ignored and 17 counts.
            if (std::abs(p.getRed() - q.getRed()) > tolerance || std::abs(p.getGreen() - q.getGreen()) > tolerance
                || std::abs(p.getBlue() - q.getBlue()) > tolerance)
                ++count;
        }
    return count;
}

void keep(const juce::Image& picture, const juce::String& name)
{
    const auto folder = juce::File(ORV_PICTURES_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    // A JUCE file stream opens an existing file at its end, so without this a second run would
    // append its picture to the old one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(picture, out);
}

class VisualsE2E : public ::testing::TestWithParam<int>
{
};

TEST_P(VisualsE2E, ABurstMovesTheMetersAndSilenceBringsThemBackToRest)
{
    const int gpuAcceleration = GetParam();
    const juce::String tag = gpuAcceleration == 0 ? "software" : "gl";
    {
        // The preferences are set before the plug-in is loaded, in a scope that ends first, so
        // this object is gone by the time the plug-in exists.
        juce::KDJUserPrefs prefs;
        prefs.uiScale.set(100);
        prefs.gpuAcceleration.set(static_cast<juce::KDJUserPrefs::GPUAcceleration>(gpuAcceleration));
    }
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = orv::host::loadPlugin(formats, juce::File(ORV_VST3_BUNDLE), 48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 256);
    Tempo120 playHead;
    plugin->setPlayHead(&playHead);
    // Set before the editor is created; the check of the picture's proportions below depends on
    // the pane being open.
    ASSERT_TRUE(orv::host::setPluginStateAttribute(*plugin, "AdvancedPaneOpen", "1"));
    auto* const gate = orv::host::parameterNamed(*plugin, "Gate On/Off");
    auto* const sync = orv::host::parameterNamed(*plugin, "Verb Predelay Sync");
    auto* const mode = orv::host::parameterNamed(*plugin, "Verb Mode");
    ASSERT_TRUE(gate != nullptr && sync != nullptr && mode != nullptr);
    gate->setValueNotifyingHost(1.0f);
    sync->setValueNotifyingHost(1.0f / 3.0f);
    mode->setValueNotifyingHost(0.0f);

    // Processing works in place, so the buffer needs as many channels as the larger of the input
    // and output counts.
    juce::AudioBuffer<float> buffer(std::max(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                    256);
    juce::MidiBuffer midi;
    // The fixed seed gives the same noise on each run.
    juce::Random noise(36);
    const auto processBlock = [&](bool loud) {
        // The previous block's output is still in the buffer, so it has to be cleared or silence
        // would feed that output back in.
        buffer.clear();
        if (loud)
            for (int channel = 0; channel < std::min(2, buffer.getNumChannels()); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(channel, i, 0.8f * (2.0f * noise.nextFloat() - 1.0f));
        plugin->processBlock(buffer, midi);
        // Advanced after the block, so the plug-in sees the position of the block's first sample.
        playHead.samples += buffer.getNumSamples();
    };
    // Blocks processed from the message thread between pumps, as many as keep up with the wall clock.
    const auto feed = [&](double seconds, bool loud) {
        const auto start = std::chrono::steady_clock::now();
        juce::int64 fed = 0;
        for (;;)
        {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (elapsed >= seconds)
                break;
            // Catches up with the clock in whole blocks: after 10 ms 480 samples are due, so two
            // blocks bring the count to 512. The count starts afresh with each call, so time spent
            // capturing between calls is not made up.
            for (; static_cast<double>(fed) < elapsed * 48000.0; fed += 256)
                processBlock(loud);
            // Lets timers and repaints run for about 5 ms; without it the window would not follow
            // the audio, since this loop holds the message thread.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
    };
    // The parameters reach the plug-in with a block.
    processBlock(false);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    // The window sits at the top left, so the pointer is sent far away to keep hover effects out
    // of the pictures.
    orv::host::movePointerTo(1919, 1079);

    feed(0.3, false);
    const auto before = orv::host::captureWhenSettled(*editor);
    ASSERT_TRUE(before.has_value());
    // Compares proportions by cross-multiplying, which holds at any scale and needs no rounding:
    // for an editor of 1000 by 600, a picture of 2000 by 1200 gives 1,200,000 on both sides.
    ASSERT_EQ(before->getWidth() * static_cast<int>(kEditorHeight), before->getHeight() * static_cast<int>(kEditorWidth))
        << "the advanced pane is not open";
    feed(0.7, true);
    // Captured without waiting for the window to settle, as it keeps changing while the noise is
    // shown.
    const auto during = orv::host::captureWindow(*editor);
    feed(0.3, true);
    // Three seconds of silence give the meters time to fall before the picture of the resting
    // state.
    feed(3.0, false);
    const auto after = orv::host::captureWhenSettled(*editor);
    ASSERT_TRUE(during.has_value() && after.has_value());
    // Written before the comparisons, so the pictures are there to look at when one of them fails.
    keep(*before, "visuals-" + tag + "-before");
    keep(*during, "visuals-" + tag + "-during");
    keep(*after, "visuals-" + tag + "-after");

    struct Area
    {
        int section;
        const char* name;
        // True where the area must also return to its first look. The level indicator is checked
        // for movement only.
        bool meter;
    };
    for (const auto& area : {Area {3, "dry meter", true}, Area {4, "wet meter", true}, Area {7, "range meter", true},
                             Area {5, "level indicator", false}, Area {8, "sidechain LED", true}})
    {
        const auto pixels = sectionArea(area.section, *before);
        // At least 20 pixels must change clearly, so a few stray pixels do not pass as movement.
        EXPECT_GE(differingPixels(*before, *during, pixels, 16), 20) << area.name << " did not move";
        if (area.meter)
        {
            // Rest allows one pixel in 200 to differ, by a tighter tolerance than for movement: an
            // area of 100 by 40 may have 20. The division rounds down, so an area under 200 pixels
            // may have none.
            EXPECT_LE(differingPixels(*before, *after, pixels, 8), pixels.getWidth() * pixels.getHeight() / 200)
                << area.name << " is not back at rest";
        }
    }

    mode->setValueNotifyingHost(1.0f / 3.0f);
    // One silent block carries the new mode to the plug-in, as with the first parameters. The
    // comparison uses the settled picture from before the change, so meter movement plays no part
    // in it.
    processBlock(false);
    const auto modeB = orv::host::captureWhenSettled(*editor);
    ASSERT_TRUE(modeB.has_value());
    keep(*modeB, "visuals-" + tag + "-mode-b");
    EXPECT_GE(differingPixels(*after, *modeB, sectionArea(0, *after), 16), 20) << "the envelope did not change";

    // The editor goes first because it refers to its processor, which must still exist while the
    // editor is destroyed.
    orv::host::closeEditor(editor);
    plugin->releaseResources();
    // Done by hand while the play head still exists: locals are destroyed in reverse order, which
    // would end the play head before the plug-in that points to it.
    plugin.reset();
}

// Runs the whole test once for each drawing path. The generator turns the number into a readable
// suffix, which GoogleTest requires to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Drawing, VisualsE2E, ::testing::Values(1, 0),
                         [](const auto& test) { return std::string(test.param == 0 ? "Software" : "OpenGL"); });
} // namespace visuals_e2_e_test
} // namespace
