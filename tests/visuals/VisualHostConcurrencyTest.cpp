/*
 * Runs one host from three threads at once, so that a thread checker can watch the locking between
 * meter pushes, frame rendering and user input. The audio and render threads loop until a shared
 * stop flag is set, while the test's own thread plays the message thread and ends the run once
 * enough time has passed and enough frames are drawn. The only value checked is the frame count;
 * the rest of the test lies in the overlap of the calls.
 */
#include "KDJAudioProcessor.h"
#include "KDJSketchPublic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
namespace visual_host_concurrency_test
{
KDSketchAudioParams config(double rate)
{
    KDSketchAudioParams a;
    a.dspBlockSize = a.maxBlockSize = 128;
    a.dspSampleRate = a.sampleRate = rate;
    a.numInputChannels = a.numOutputChannels = 2;
    return a;
}

// Under ThreadSanitizer: the audio thread pushes meter records, the render thread rebuilds the visual on two
// registries in turn, drains, prepares and draws frames and releases the GPU objects now and then, while the
// message thread drags over the visual and writes settings, values and dependencies.
TEST(VisualHostConcurrency, PushesRebuildsMouseAndSettingsAtOnce)
{
    KDJAudioProcessor processor;
    KDJSketchPublic host(processor, false);
    host.setBounds(0, 0, 866, 396);
    const auto registries = std::array {std::make_shared<MeterMessaging>(9), std::make_shared<MeterMessaging>(9)};
    std::atomic<bool> stop {false};

    std::thread audio([&] {
        QRVAudioBuffer block(2);
        block.allocate(128);
        const float gains[128] = {};
        const float detector[2] = {40.0f, 128.0f};
        // Both registries are fed in every round, so pushes go on to the one in use and to the one
        // the host has just left or is about to take.
        while (!stop.load())
            for (const auto& registry : registries)
            {
                registry->pushArray(0, gains, 128);
                registry->pushAudioBuffer(3, &block, 128);
                registry->pushAudioBuffer(4, &block, 128);
                registry->pushArray(5, detector, 2);
                registry->pushPoint(6, 40.0f);
                registry->pushArray(7, gains, 128);
                registry->pushAudioBuffer(8, &block, 128);
            }
    });

    std::atomic<int> frames {0};
    std::thread render([&] {
        // Null stands where a GL context would go, so the frames run without a window or a
        // graphics driver.
        const QRVRenderContext context {nullptr, 1.0f, 1.0f};
        for (int i = 0; !stop.load(); ++i)
        {
            // Switches every 25 frames: 0 to 24 use the first registry at 48000, 25 to 49 the
            // second at 44100, and 50 starts over.
            const int turn = (i / 25) % 2;
            host.createSketch(registries[static_cast<std::size_t>(turn)], config(turn == 0 ? 48000.0 : 44100.0));
            if (host.registry != nullptr)
                host.registry->drain();
            host.setHostPosition(i * 0.1, 100.0 + turn);
            host.prepareFrame(context);
            host.renderFrame(context);
            // The periods of 40 and 60 make the release and the reset fall on separate frames at
            // first, such as 39 and 59, and on the same one at 119.
            if (i % 40 == 39)
                host.releaseGPU();
            if (i % 60 == 59)
                host.resetVisuals();
            // Counted at the end of the loop body, so the message thread sees only finished
            // frames.
            frames.fetch_add(1);
        }
    });

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto event = [&](juce::Point<float> at, juce::Point<float> down) {
        return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &host,
                                &host, juce::Time(), down, juce::Time(), 1, false);
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    // Both conditions must be met: at least 400 ms of overlap, and 100 frames however slow the
    // machine is. A hundred frames include three registry switches, two GPU releases and one
    // reset.
    for (int i = 0; std::chrono::steady_clock::now() < until || frames.load() < 100; ++i)
    {
        // The press wanders over x 0 to 229 while each drag ends at the same point, so successive
        // drags start in different places.
        const juce::Point<float> press {static_cast<float>(i % 230), 60.0f};
        host.mouseMove(event(press, press));
        host.mouseDown(event(press, press));
        host.mouseDrag(event({470.0f, 80.0f}, press));
        host.mouseUp(event({470.0f, 80.0f}, press));
        host.theme.set(i % 2);
        host.metering.set(i % 3 != 0);
        // Runs from -1 to 28, so having no focus is among the values written.
        host.focusIndex.set(i % 30 - 1);
        host.advancedPaneOpen.set(i % 4 != 0);
        host.storeParameterValue(static_cast<unsigned>(i % 34), static_cast<float>(i % 10) / 10.0f, 0.5f);
        host.setParameterDependency(0, 12, i % 2 == 0);
        host.setPaneOffset(static_cast<float>(i % 5));
    }
    // Both threads use the host, the registries and the flag by reference, so they must be stopped
    // and joined before those locals are destroyed.
    stop.store(true);
    audio.join();
    render.join();
    EXPECT_GE(frames.load(), 100);
}
} // namespace visual_host_concurrency_test
} // namespace
