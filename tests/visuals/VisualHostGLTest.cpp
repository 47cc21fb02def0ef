#include "GLDriverPin.h"
#include "KDJAudioProcessor.h"
#include "KDJSketchPublic.h"
#include "QRV0417KDJSketch.h"

#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace
{
namespace visual_host_gl_test
{
KDSketchAudioParams config()
{
    KDSketchAudioParams a;
    a.dspBlockSize = a.maxBlockSize = 256;
    a.dspSampleRate = a.sampleRate = 48000.0;
    a.numInputChannels = a.numOutputChannels = 2;
    return a;
}

// Under AddressSanitizer freed memory waits in quarantine, so resident memory says nothing there; the leak
// check at exit speaks for it instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool residentMemoryTells = false;
#else
constexpr bool residentMemoryTells = true;
#endif

// Resident memory in bytes.
long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The least growth of resident memory over three runs of `cycles` cycles each (none when a cycle failed). A leak
// grows every run alike; the driver's and the allocator's caches step up now and then by a megabyte or so, in
// one run, which a single measurement took for a leak on a loaded machine.
template <typename Cycle>
std::optional<long> leastGrowth(int cycles, Cycle&& cycle)
{
    long least = std::numeric_limits<long>::max();
    for (int run = 0; run < 3; ++run)
    {
        const long before = residentBytes();
        for (int i = 0; i < cycles; ++i)
            if (!cycle())
                return std::nullopt;
        least = std::min(least, residentBytes() - before);
    }
    return least;
}

// The editor's part around the host: its render callback builds the visual with the last configuration
// every frame, drains the registry and draws; a closing context releases the visual's GPU objects.
class Window : public juce::Component, public juce::OpenGLRenderer
{
public:
    Window(KDJAudioProcessor& processor, std::shared_ptr<MeterMessaging> meters)
        : host(processor, true), registry(std::move(meters))
    {
        setSize(866, 396);
        host.setBounds(getLocalBounds());
        addAndMakeVisible(host);
    }

    void newOpenGLContextCreated() override { host.releaseGPU(); }

    void renderOpenGL() override
    {
        // A display refreshes at 60 Hz and the editor draws no faster; Xvfb waits for nothing, so the frames are
        // paced here, and "five frames" means what it means in a window.
        std::this_thread::sleep_until(nextFrame);
        nextFrame = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
        const QRVRenderContext context {attached, static_cast<float>(attached->getRenderingScale()), 1.0f};
        host.createSketch(registry, config());
        if (host.registry != nullptr)
        {
            try
            {
                host.registry->drain();
            }
            catch (...)
            {
            }
        }
        juce::gl::glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        juce::gl::glClear(juce::gl::GL_COLOR_BUFFER_BIT);
        host.prepareFrame(context);
        host.renderFrame(context);
        if (auto* visual = dynamic_cast<QRV0417KDJSketch*>(host.getSketch()))
        {
            // A new visual starts at rest; only a level that changes on the same visual is a delivery.
            const float level = visual->dryMeter->target;
            if (visual == lastVisual && level != lastLevel && firstMove.load() < 0)
                firstMove.store(frames.load());
            lastVisual = visual;
            lastLevel = level;
        }
        glErrors += juce::gl::glGetError() != juce::gl::GL_NO_ERROR;
        frames.fetch_add(1);
    }

    void openGLContextClosing() override { host.releaseGPU(); }

    KDJSketchPublic host;
    std::shared_ptr<MeterMessaging> registry;
    juce::OpenGLContext* attached = nullptr;
    std::atomic<int> frames {0};
    // The first frame in which the meter moved since the test last set this to -1.
    std::atomic<int> firstMove {-1};
    std::atomic<int> glErrors {0};
    const QRV0417KDJSketch* lastVisual = nullptr;
    float lastLevel = 0.0f;
    std::chrono::steady_clock::time_point nextFrame {};
};

class VisualHostGL : public ::testing::Test
{
protected:
    VisualHostGL()
    {
        window.addToDesktop(0);
        window.setVisible(true);
        window.attached = &context;
        context.setOpenGLVersionRequired(juce::OpenGLContext::openGL3_2);
        context.setComponentPaintingEnabled(false);
        context.setContinuousRepainting(true);
        context.setRenderer(&window);
        audio = std::thread([this] {
            // The DSP's dry meter: blocks of alternating level, about one every 5 ms.
            QRVAudioBuffer block(2);
            block.allocate(256);
            for (int n = 0; !stop.load(); ++n)
            {
                const float level = n % 2 == 0 ? 0.5f : 0.25f;
                for (unsigned c = 0; c < 2; ++c)
                    std::fill(block.channels[c], block.channels[c] + 256, level);
                registry->pushAudioBuffer(3, &block, 256);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

    ~VisualHostGL() override
    {
        context.detach();
        stop.store(true);
        audio.join();
    }

    // Attaches a context to a window and waits until the window has drawn the given number of frames.
    static bool attachAndDraw(juce::OpenGLContext& glContext, Window& shown, int count)
    {
        const int start = shown.frames.load();
        glContext.attachTo(shown);
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (shown.frames.load() - start < count && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        visualstest::keepTheGLDriverLoaded();
        return shown.frames.load() - start >= count;
    }

    bool attachAndDraw(int count) { return attachAndDraw(context, window, count); }

    // An editor's life around the host: a window with its own host and context, shown, drawn and closed.
    bool openAndClose()
    {
        Window opened(processor, registry);
        opened.addToDesktop(0);
        opened.setVisible(true);
        juce::OpenGLContext glContext;
        opened.attached = &glContext;
        glContext.setOpenGLVersionRequired(juce::OpenGLContext::openGL3_2);
        glContext.setComponentPaintingEnabled(false);
        glContext.setContinuousRepainting(true);
        glContext.setRenderer(&opened);
        const bool drawn = attachAndDraw(glContext, opened, 3);
        glContext.detach();
        glErrors += opened.glErrors.load();
        return drawn;
    }

    KDJAudioProcessor processor;
    std::shared_ptr<MeterMessaging> registry = std::make_shared<MeterMessaging>(9);
    Window window {processor, registry};
    juce::OpenGLContext context;
    std::atomic<bool> stop {false};
    std::thread audio;
    int glErrors = 0;
};

TEST_F(VisualHostGL, MetersMoveAgainWithinFiveFramesOfANewContext)
{
    ASSERT_TRUE(attachAndDraw(20)) << "no OpenGL context could be made: these tests need a display (xvfb-run)";
    EXPECT_GE(window.firstMove.load(), 0) << "the meter follows the pushes";
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        context.detach();
        EXPECT_FALSE(registry->isActive()) << "a closed context clears the registrations";
        const int reattachedAt = window.frames.load();
        window.firstMove.store(-1);
        ASSERT_TRUE(attachAndDraw(12));
        EXPECT_GE(window.firstMove.load(), reattachedAt) << "cycle " << cycle;
        EXPECT_LT(window.firstMove.load() - reattachedAt, 5) << "cycle " << cycle;
    }
    EXPECT_EQ(window.glErrors.load(), 0);
}

TEST_F(VisualHostGL, DetachCyclesDoNotGrowMemory)
{
    // The first cycles warm the driver's and the framework's caches.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        ASSERT_TRUE(attachAndDraw(3));
        context.detach();
    }
    const auto grown = leastGrowth(25, [this] {
        const bool drawn = attachAndDraw(3);
        context.detach();
        return drawn;
    });
    ASSERT_TRUE(grown.has_value()) << "a cycle drew nothing";
    if (residentMemoryTells)
    {
        EXPECT_LT(*grown, 1024L * 1024) << *grown / 1024 << " KiB after 25 cycles, the least of three runs";
    }
    EXPECT_EQ(window.glErrors.load(), 0);
}

TEST_F(VisualHostGL, OpeningAndClosingHostsDoesNotGrowMemory)
{
    for (int open = 0; open < 3; ++open)
        ASSERT_TRUE(openAndClose());
    const auto grown = leastGrowth(25, [this] { return openAndClose(); });
    ASSERT_TRUE(grown.has_value()) << "a host did not open and close";
    if (residentMemoryTells)
    {
        EXPECT_LT(*grown, 1024L * 1024) << *grown / 1024 << " KiB after 25 opens, the least of three runs";
    }
    EXPECT_EQ(glErrors, 0);
    EXPECT_FALSE(registry->isActive()) << "a closed host leaves no registration behind";
}
} // namespace visual_host_gl_test
} // namespace
