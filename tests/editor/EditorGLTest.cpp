// The editor drawn by a real OpenGL context (Mesa's llvmpipe under xvfb-run): what its render thread asks of
// the visual host, when it repaints the artwork, and how it hands the window to the software frame.
#include "EditorTestSupport.h"
#include "KDJAudioParameter.h"
#include "KDJPresetView.h"
#include "KDJSketchAbstract.h"
#include "MeterMessaging.h"
#include "QRV0417KDJSketch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace uitest
{
std::vector<std::uint32_t> grabScreen(int x, int y, int width, int height);
}

namespace editortest
{
unsigned long createForeignWindow(int width, int height);
void destroyForeignWindow(unsigned long window);
void setForeignWindowMapped(unsigned long window, bool mapped);
}

namespace
{
namespace editor_gl_test
{
using Params = KDSketchAudioParams;

bool isPlaceholder(const Params& p)
{
    return p.dspBlockSize == 256 && p.maxBlockSize == 256 && p.dspSampleRate == 48000.0 && p.sampleRate == 48000.0
        && p.numInputChannels == 2 && p.numOutputChannels == 2 && p.latencySamples == 0 && p.inputLayoutKind == 1
        && p.outputLayoutKind == 1;
}

// One call of createSketch as the visual host saw it, with the frames the editor had completed before it.
struct Build
{
    Params params;
    bool withRegistry = false;
    int framesBefore = 0;
};

class EditorGL : public ::testing::Test
{
protected:
    // Opens the editor on the display; the host records every build and answers whether a visual exists.
    void open(const editortest::Preferences& preferences = {},
              const std::function<void(KDJAudioProcessorEditor&)>& beforeShow = {})
    {
        under = std::make_unique<editortest::EditorUnderTest>(preferences);
        auto& e = editor();
        e.checkGLErrors.store(true);
        // Holds the editor itself: the render thread may build once more while the editor closes, when `under`
        // already stands empty.
        e.sketchHost.onCreateSketch = [this, &e](const Params& p, bool withRegistry) {
            std::function<void(const Params&)> check;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                builds.push_back({p, withRegistry, e.framesRendered.load()});
                check = onBuild;
            }
            if (check)
                check(p);
        };
        // The product's visual where the test's answer says yes, none otherwise.
        e.sketchHost.visualFactory = [this, product = e.sketchHost.visualFactory](
                                         const QRVSketch::VisualParams& visual, const Params& p,
                                         MeterMessaging* registry) -> std::unique_ptr<KDJSketchAbstract> {
            bool wanted = false;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                wanted = answer && answer(p);
            }
            return wanted ? product(visual, p, registry) : nullptr;
        };
        if (beforeShow)
            beforeShow(e);
        e.setTopLeftPosition(0, 0);
        e.addToDesktop(0);
        e.setVisible(true);
    }

    void TearDown() override
    {
        if (under != nullptr)
        {
            EXPECT_EQ(editor().firstGLError.load(), 0u) << "GL error";
        }
        under.reset();
    }

    KDJAudioProcessorEditor& editor() { return *under->editor; }

    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
        while (!done())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        return true;
    }

    // Pumps until n more frames were completed.
    bool waitFrames(int n)
    {
        const int target = editor().framesRendered.load() + n;
        return pumpUntil([&] { return editor().framesRendered.load() >= target; });
    }

    std::vector<Build> recorded()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return builds;
    }

    void setAnswer(std::function<bool(const Params&)> newAnswer)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        answer = std::move(newAnswer);
    }

    std::unique_ptr<editortest::EditorUnderTest> under;
    std::mutex mutex;
    std::vector<Build> builds;
    std::function<bool(const Params&)> answer;
    std::function<void(const Params&)> onBuild;
};

TEST_F(EditorGL, ThePlaceholderWaitsSixFramesThenARealConfigurationReplacesIt)
{
    open();
    ASSERT_TRUE(waitFrames(10));
    EXPECT_EQ(editor().glState.load(), KDJAudioProcessorEditor::glStateRendered);

    auto seen = recorded();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().framesBefore, 6) << "the seventh frame tries the placeholder first";
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_TRUE(isPlaceholder(seen[i].params)) << i;
        EXPECT_FALSE(seen[i].withRegistry) << i;
        if (i > 0)
        {
            EXPECT_EQ(seen[i].framesBefore, seen[i - 1].framesBefore + 1) << "again on every frame without a visual";
        }
    }

    setAnswer([](const Params& p) { return !isPlaceholder(p); });
    under->processor->prepareToPlay(44100.0, 512);
    ASSERT_TRUE(pumpUntil([&] { return editor().sketchHost.hasSketch(); }));
    seen = recorded();
    EXPECT_EQ(seen.back().params.sampleRate, 44100.0);
    EXPECT_EQ(seen.back().params.maxBlockSize, 512);

    const auto count = seen.size();
    ASSERT_TRUE(waitFrames(5));
    EXPECT_EQ(recorded().size(), count) << "a visual exists: no placeholder, no second build";
}

TEST_F(EditorGL, TheArtworkRepaintsForANewSizeOrScaleOnly)
{
    open();
    ASSERT_TRUE(waitFrames(5));
    // A window placed or resized on a busy display may take the change in more than one step, each repainting
    // once: count from a quiet window.
    const auto settle = [this] {
        int settled = editor().layoutPaints.load();
        for (int i = 0; i < 5; ++i)
        {
            if (!waitFrames(3))
                break;
            const int now = editor().layoutPaints.load();
            if (now == settled)
                break;
            settled = now;
        }
        return settled;
    };
    const int settled = settle();
    EXPECT_GE(settled, 1);

    // Values, animations and new snapshots leave the artwork alone.
    under->processor->parameters[0]->setValueNotifyingHost(0.3f);
    ASSERT_TRUE(waitFrames(4));
    EXPECT_EQ(editor().layoutPaints.load(), settled);

    editor().setUIScalePercent(150.0f);
    const int resized = settle();
    EXPECT_GT(resized, settled);
    EXPECT_EQ(editor().layoutWidth, 768);
    EXPECT_EQ(editor().layoutHeight, 594);

    // The window's scale alone, at the same viewport (a host that kept the window's size).
    editor().uiScale.store(1.25f);
    EXPECT_GT(settle(), resized);
    EXPECT_EQ(editor().layoutWidth, 768);
}

TEST_F(EditorGL, WhileAModalShowsTheVisualRestsButTheWindowIsDrawn)
{
    open();
    ASSERT_TRUE(waitFrames(5));
    auto& host = editor().sketchHost;
    EXPECT_GT(host.preparedFrames.load(), 0);
    EXPECT_GT(host.renderedFrames.load(), 0);

    editor().modalViewer->showContent(nullptr, {}, false);
    ASSERT_TRUE(waitFrames(2));
    const int prepared = host.preparedFrames.load();
    const int rendered = host.renderedFrames.load();
    ASSERT_TRUE(waitFrames(6));
    EXPECT_EQ(host.preparedFrames.load(), prepared);
    EXPECT_EQ(host.renderedFrames.load(), rendered);

    editor().modalViewer->close();
    ASSERT_TRUE(waitFrames(3));
    EXPECT_GT(host.renderedFrames.load(), rendered);
}

TEST_F(EditorGL, AFrameWithoutAnySnapshotLeavesTheStateAlone)
{
    open({}, [](KDJAudioProcessorEditor& e) {
        // As if the timer had never ticked.
        e.stopTimer();
        std::destroy_at(&e.renderSnapshot);
        std::construct_at(&e.renderSnapshot);
    });
    ASSERT_TRUE(pumpUntil([&] {
        editor().openGLContext.triggerRepaint();
        return under->processor->renderLastFrameTime.load() != 0;
    }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(editor().glState.load(), KDJAudioProcessorEditor::glStateUnknown);
    EXPECT_EQ(editor().framesRendered.load(), 0);

    editor().startTimer(KDJAudioProcessorEditor::timerPeriodMs);
    ASSERT_TRUE(waitFrames(1));
    EXPECT_EQ(editor().glState.load(), KDJAudioProcessorEditor::glStateRendered);
}

TEST_F(EditorGL, AMeterThatThrowsCostsItsDataNotTheFrame)
{
    auto registry = std::make_shared<MeterMessaging>(1);
    std::atomic<int> deliveries {0};
    registry->consumerActive().store(true);
    open();

    KDJAudioProcessor::AudioParamsForUI config;
    config.dspBlockSize = config.maxBlockSize = 128;
    config.dspSampleRate = config.sampleRate = 96000.0;
    config.numInputChannels = config.numOutputChannels = 2;
    config.meterMessaging = registry;
    under->processor->renderParams.publish(config);

    // The host clears a registry's meters when it takes it; this one is registered afterwards.
    ASSERT_TRUE(pumpUntil([&] { return editor().sketchHost.registry == registry; }));
    registry->registerPointMeter(0, [&deliveries](const MeterData&) {
        ++deliveries;
        throw std::runtime_error("meter");
    });
    registry->resumeProducer();
    registry->pushPoint(0, 0.5f);
    const int rendered = editor().sketchHost.renderedFrames.load();
    ASSERT_TRUE(waitFrames(5));
    EXPECT_GT(deliveries.load(), 0);
    EXPECT_GT(editor().sketchHost.renderedFrames.load(), rendered);
    EXPECT_EQ(editor().glState.load(), KDJAudioProcessorEditor::glStateRendered);
}

TEST_F(EditorGL, AFrameThatThrowsHandsTheWindowToSoftwareForGood)
{
    std::atomic<bool> thrown {false};
    onBuild = [&thrown](const Params&) {
        if (!thrown.exchange(true))
            throw std::runtime_error("visual");
    };
    open();
    ASSERT_TRUE(pumpUntil([&] { return editor().glState.load() == KDJAudioProcessorEditor::glStateUnusable; }));
    ASSERT_TRUE(pumpUntil([&] { return !editor().openGLContext.isAttached(); }));
    EXPECT_FALSE(editor().isDrawnByOpenGL());
    EXPECT_EQ(editor().gpuContext, nullptr) << "the GPU objects went with their context";
    EXPECT_GT(editor().sketchHost.gpuReleases.load(), 0);

    // The timer now does the visual's work, and the state stays where it is.
    const int rendered = editor().sketchHost.renderedFrames.load();
    EXPECT_TRUE(pumpUntil([&] { return editor().sketchHost.renderedFrames.load() > rendered; }));
    EXPECT_EQ(editor().glState.load(), KDJAudioProcessorEditor::glStateUnusable);
    EXPECT_FALSE(editor().openGLContext.isAttached());
}

// A host that destroys its own window before it deletes the editor takes the editor's window and the context's
// along, often while a frame is being drawn: the editor stops its render thread without hanging, draws nothing
// into the dead window, and draws again once the host shows it in a new window.
TEST_F(EditorGL, AHostWindowDestroyedUnderTheEditorStopsItsFramesUntilItIsShownAgain)
{
    open();
    ASSERT_TRUE(waitFrames(3));
    auto& e = editor();
    e.removeFromDesktop();
    for (int cycle = 0; cycle < 8; ++cycle)
    {
        const auto hostWindow = editortest::createForeignWindow(600, 450);
        ASSERT_NE(hostWindow, 0u);
        e.addToDesktop(0, reinterpret_cast<void*>(hostWindow));
        ASSERT_TRUE(waitFrames(2)) << "no frames in window " << cycle;

        // Frames asked for just before the window goes, so that one is likely under way when it does.
        e.openGLContext.triggerRepaint();
        juce::Thread::sleep(cycle % 4);
        editortest::destroyForeignWindow(hostWindow);
        ASSERT_TRUE(pumpUntil([&] { return e.hostWindowLost; })) << "window " << cycle;
        EXPECT_FALSE(e.openGLContext.isAttached()) << "window " << cycle;
        const int frames = e.framesRendered.load();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        EXPECT_EQ(e.framesRendered.load(), frames) << "window " << cycle;
        e.removeFromDesktop();
    }
    EXPECT_NE(e.glState.load(), KDJAudioProcessorEditor::glStateUnusable);
}

// A window whose visual has come to rest draws only its heartbeat, under two frames a second, not one every tick;
// something the visual shows that changes (here a parameter value) is drawn at the next tick, not at the
// next heartbeat.
TEST_F(EditorGL, AVisualAtRestWaitsForTheHeartbeatAndAChangeIsDrawnAtOnce)
{
    setAnswer([](const Params&) { return true; });
    open();
    auto& e = editor();
    ASSERT_TRUE(pumpUntil([&] { return e.sketchHost.hasSketch(); }));
    ASSERT_TRUE(pumpUntil([&] { return !e.sketchHost.wantsFrame(); })) << "the visual never came to rest";
    int before = e.framesRendered.load();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1000);
    EXPECT_LE(e.framesRendered.load() - before, 3);

    // Just after a heartbeat frame, the editor's clock held a tenth of a second after it: no heartbeat can come
    // while it is held, however long a loaded machine takes, so only the change can draw the next frame.
    before = e.framesRendered.load();
    ASSERT_TRUE(pumpUntil([&] { return e.framesRendered.load() > before; }));
    const auto heldAt = e.lastFrameTime.load() + 100'000'000;
    e.clockNanoseconds = [heldAt] { return heldAt; };
    before = e.framesRendered.load();
    e.sketchHost.storeParameterValue(0, 0.25f, 0.75f);
    EXPECT_TRUE(pumpUntil([&] { return e.framesRendered.load() > before; }));
}

// Counts the timer periods the message loop runs: a loaded machine runs fewer of them in a second, so frames
// are counted against these rather than against time.
struct Ticks final : juce::Timer
{
    Ticks() { startTimer(KDJAudioProcessorEditor::timerPeriodMs); }
    ~Ticks() override { stopTimer(); }
    void timerCallback() override { ++count; }
    int count = 0;
};

// The audio of a running host, on a thread of its own: blocks of 256 samples at about their real rate, silence
// or a 1 kHz tone at -6 dBFS on every input.
class AudioThread
{
public:
    explicit AudioThread(KDJAudioProcessor& p) : processor(p)
    {
        processor.prepareToPlay(48000.0, 256);
        thread = std::thread([this] { run(); });
    }
    ~AudioThread()
    {
        stop.store(true);
        thread.join();
    }
    std::atomic<bool> tone {false};

private:
    void run()
    {
        const int channels = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (!stop.load())
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float v = tone.load() ? 0.5f * static_cast<float>(std::sin(phase)) : 0.0f;
                phase = std::fmod(phase + 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0,
                                  2.0 * juce::MathConstants<double>::pi);
                for (int c = 0; c < channels; ++c)
                    buffer.setSample(c, i, v);
            }
            processor.processBlock(buffer, midi);
            std::this_thread::sleep_for(std::chrono::microseconds(5333));
        }
    }

    KDJAudioProcessor& processor;
    std::atomic<bool> stop {false};
    std::thread thread;
};

// A host's audio runs whether anything plays or not, and every block brings meter data. Data that changes
// nothing on screen asks for no frame: with silence playing the window draws about its heartbeat, as with no
// audio at all. A tone is drawn from the next ticks on; when it stops, the meters' fall is drawn to its end,
// and then the window rests again.
TEST_F(EditorGL, MeterDataThatChangesNothingDrawnAsksForNoFrame)
{
    setAnswer([](const Params&) { return true; });
    // The meters are in the advanced pane.
    editortest::Preferences preferences;
    preferences.alwaysOpenAdvancedPane = 1;
    open(preferences);
    auto& e = editor();
    AudioThread audio(*under->processor);
    ASSERT_TRUE(pumpUntil([&] { return e.sketchHost.hasSketch() && e.sketchHost.registry != nullptr; }));
    // How far the LED of the signal feeding the gate's detector, and the most that any of the three level
    // meters, shows (0 to 1), read between frames. Below a ten-thousandth nothing shows.
    const auto shown = [&e](bool ledOnly) {
        const std::lock_guard<std::recursive_mutex> lock(e.sketchHost.mutex);
        const auto* visual = dynamic_cast<QRV0417KDJSketch*>(e.sketchHost.getSketch());
        if (visual == nullptr)
            return -1.0f;
        const float led = visual->sidechainLed->display;
        return ledOnly ? led : std::max({led, visual->dryMeter->display, visual->wetMeter->display});
    };
    constexpr float invisible = 1.0e-4f;
    const auto framesIn = [&e](int ticks) {
        const Ticks counted;
        const int before = e.framesRendered.load();
        pumpUntil([&] { return counted.count >= ticks; }, 60000);
        return e.framesRendered.load() - before;
    };

    // Opening animates; then silence rests.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1500);
    int frames = framesIn(120);
    EXPECT_LE(4 * frames, 120) << frames << " frames in 120 ticks of silence";
    EXPECT_LT(shown(false), invisible) << "silence";

    audio.tone.store(true);
    {
        const Ticks counted;
        const int before = e.framesRendered.load();
        ASSERT_TRUE(pumpUntil([&] { return shown(true) > 0.5f && e.framesRendered.load() > before; }));
        EXPECT_LE(counted.count, 10) << "the tone is drawn from the next ticks";
    }

    audio.tone.store(false);
    {
        const Ticks counted;
        const int before = e.framesRendered.load();
        // The LED's fall from -6 dB (250 ms release) until what is left is too small to see: drawn frame by
        // frame, as often as the render thread can draw. A loaded machine's software rasteriser draws a frame
        // in more than a tick and frames asked for meanwhile are drawn as one, so the bound sits well below a
        // frame a tick, and far above the resting window's one in thirty.
        ASSERT_TRUE(pumpUntil([&] { return shown(true) < invisible; }));
        EXPECT_GE(6 * (e.framesRendered.load() - before), counted.count)
            << e.framesRendered.load() - before << " frames in " << counted.count << " ticks of the fall";
    }
    // The wet meter follows the reverb's tail a little longer; then everything rests.
    ASSERT_TRUE(pumpUntil([&] { return shown(false) < invisible; }, 30000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    frames = framesIn(120);
    EXPECT_LE(4 * frames, 120) << frames << " frames in 120 ticks of silence after the tone";
}

// Nothing that shows over a resting window asks for a frame at every tick: with the Save form (its name
// field focused, its caret blinking), the browser in either pane or MIDI learn's blinking button, the window
// draws about its heartbeat and its blinks. Counted against the ticks the message loop ran: a loaded machine
// runs fewer ticks in a second while the heartbeat and the learn blink keep to the clock, so a window that
// draws at every tick still shows as one frame per tick, and a resting one as a small share of them.
TEST_F(EditorGL, AFormTheBrowserOrMidiLearnAtRestDrawOnlyAboutTheHeartbeat)
{
    using Editor = KDJAudioProcessorEditor;
    struct Case
    {
        const char* name;
        std::function<void(Editor&)> show;
    };
    const Case cases[] {
        {"Save form", [](Editor& e) { e.onModalRequest(Editor::presetFormModal, juce::makePresetModalSettings(0)); }},
        {"browser", [](Editor& e) { e.onModalRequest(Editor::presetBrowserModal, {}); }},
        {"browser, advanced pane",
         [](Editor& e) {
             e.setAdvancedPaneOpen(true, false);
             e.onModalRequest(Editor::presetBrowserModal, {});
         }},
        {"MIDI learn", [](Editor& e) { e.toggleMidiLearn(); }},
    };
    setAnswer([](const Params&) { return true; });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        open();
        auto& e = editor();
        ASSERT_TRUE(pumpUntil([&] { return e.sketchHost.hasSketch(); }));
        ASSERT_TRUE(pumpUntil([&] { return !e.sketchHost.wantsFrame(); }, 5000));
        c.show(e);
        // What opened animates in first.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(700);
        int frames = 0;
        int counted = 0;
        {
            const Ticks ticks;
            const int before = e.framesRendered.load();
            pumpUntil([&] { return ticks.count >= 120; }, 60000);
            frames = e.framesRendered.load() - before;
            counted = ticks.count;
        }
        EXPECT_GE(counted, 120);
        EXPECT_LE(2 * frames, counted) << frames << " frames in " << counted << " ticks";
        TearDown();
    }
}

// A window nobody can see draws nothing: hidden by the host, or inside a host window that is unmapped; shown
// again, it draws at once.
TEST_F(EditorGL, AWindowOffScreenDrawsNothingUntilItShowsAgain)
{
    open();
    auto& e = editor();
    e.removeFromDesktop();
    const auto hostWindow = editortest::createForeignWindow(600, 450);
    ASSERT_NE(hostWindow, 0u);
    e.addToDesktop(0, reinterpret_cast<void*>(hostWindow));
    ASSERT_TRUE(waitFrames(2));

    // The audio runs all the while, as in a host: its meter data must not wake a window nobody sees either.
    AudioThread audio(*under->processor);
    using Editor = KDJAudioProcessorEditor;
    struct Case
    {
        const char* name;
        std::function<void(bool)> show;
        // With the Save form open, its name field focused and its caret blinking.
        bool form;
    };
    const auto hide = [&e](bool shown) { e.setVisible(shown); };
    const auto unmap = [hostWindow](bool shown) { editortest::setForeignWindowMapped(hostWindow, shown); };
    const Case cases[] {
        {"the editor hidden", hide, false},
        {"the host's window unmapped", unmap, false},
        {"the editor hidden over the Save form", hide, true},
        {"the host's window unmapped over the Save form", unmap, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.form)
        {
            e.onModalRequest(Editor::presetFormModal, juce::makePresetModalSettings(0));
            juce::MessageManager::getInstance()->runDispatchLoopUntil(700);
        }
        c.show(false);
        ASSERT_TRUE(pumpUntil([&] { return e.offScreen; }, 2000));
        // A frame asked for just before may still be under way: settled once ten ticks pass without one.
        const Ticks ticks;
        int frames = e.framesRendered.load(), quietFrom = 0;
        ASSERT_TRUE(pumpUntil([&] {
            if (e.framesRendered.load() != frames)
            {
                frames = e.framesRendered.load();
                quietFrom = ticks.count;
            }
            return ticks.count - quietFrom >= 10;
        }));
        const int from = ticks.count;
        pumpUntil([&] { return ticks.count - from >= 60; }, 60000);
        EXPECT_EQ(e.framesRendered.load(), frames) << "sixty ticks off screen";
        c.show(true);
        EXPECT_TRUE(pumpUntil([&] { return !e.offScreen; }, 2000));
        EXPECT_TRUE(waitFrames(1));
        if (c.form)
            e.closeModal();
    }
    e.removeFromDesktop();
    editortest::destroyForeignWindow(hostWindow);
}

TEST_F(EditorGL, ReducedAccelerationNeverMakesAContext)
{
    editortest::Preferences preferences;
    preferences.gpuAcceleration = 0;
    open(preferences);
    EXPECT_TRUE(pumpUntil([&] { return editor().sketchHost.renderedFrames.load() > 0 && !recorded().empty(); }));
    EXPECT_FALSE(editor().openGLContext.isAttached());
    EXPECT_EQ(editor().framesRendered.load(), 0);
    EXPECT_GT(editor().sketchHost.renderedFrames.load(), 0) << "the timer draws the visual";
    EXPECT_FALSE(recorded().empty()) << "the placeholder is built without GL too";
}

TEST_F(EditorGL, OpenGLBefore32HandsTheWindowToSoftware)
{
    ::setenv("MESA_GL_VERSION_OVERRIDE", "3.1", 1);
    open();
    ASSERT_TRUE(pumpUntil([&] { return editor().glState.load() == KDJAudioProcessorEditor::glStateUnusable; }));
    ASSERT_TRUE(pumpUntil([&] { return !editor().openGLContext.isAttached(); }));
    EXPECT_EQ(editor().framesRendered.load(), 0);
    ::unsetenv("MESA_GL_VERSION_OVERRIDE");
}
// The picture a person sees from the OpenGL frame and from the software frame that takes over: the same, but
// for rounding (each channel within 2 on 99.5 % of the pixels), at 100 % and 200 %.
TEST_F(EditorGL, TheOpenGLFrameAndTheSoftwareFrameLookTheSame)
{
    for (const int scale : {100, 200})
    {
        editortest::Preferences preferences;
        preferences.uiScale = scale;
        open(preferences);
        const int width = editor().getWidth();
        const int height = editor().getHeight();
        ASSERT_TRUE(waitFrames(12)) << scale;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        const auto gl = uitest::grabScreen(0, 0, width, height);

        editor().glState.store(KDJAudioProcessorEditor::glStateUnusable);
        ASSERT_TRUE(pumpUntil([&] { return !editor().openGLContext.isAttached(); })) << scale;
        // The software frame on screen: the picture at rest (two grabs a tenth of a second apart alike).
        auto software = uitest::grabScreen(0, 0, width, height);
        ASSERT_TRUE(pumpUntil([&] {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
            auto next = uitest::grabScreen(0, 0, width, height);
            const bool same = next == software;
            software = std::move(next);
            return same;
        })) << scale;
        ASSERT_EQ(gl.size(), software.size());
        ASSERT_FALSE(gl.empty());

        const auto save = [&](const std::vector<std::uint32_t>& pixels, const char* name) {
            juce::Image image(juce::Image::ARGB, width, height, false);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    image.setPixelAt(x, y, juce::Colour(pixels[static_cast<std::size_t>(y * width + x)]));
            const juce::File file(juce::String(ORV_EDITOR_PICTURES_DIR) + "/" + name + "-" + juce::String(scale) + ".png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out(file);
            juce::PNGImageFormat().writeImageToStream(image, out);
        };
        save(gl, "editor-gl");
        save(software, "editor-software");

        std::size_t close = 0;
        for (std::size_t i = 0; i < gl.size(); ++i)
        {
            bool near = true;
            for (const int shift : {0, 8, 16})
            {
                const int a = static_cast<int>((gl[i] >> shift) & 0xFFu);
                const int b = static_cast<int>((software[i] >> shift) & 0xFFu);
                near = near && std::abs(a - b) <= 2;
            }
            close += near ? 1 : 0;
        }
        EXPECT_GE(static_cast<double>(close), 0.995 * static_cast<double>(gl.size()))
            << scale << " %: " << gl.size() - close << " pixels differ";
        under.reset();
    }
}
} // namespace editor_gl_test
} // namespace
