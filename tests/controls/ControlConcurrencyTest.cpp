#include "ControlTestSupport.h"
#include "KDJControlPainter.h"
#include "SliderTestSupport.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using controltest::Bench;
using juce::KDJControl;

// The render thread paints (takes the published state and advances the layers) while the message thread
// publishes values, starts layers and ticks. The thread sanitizer build runs this too.
TEST(ControlConcurrency, PaintingWhilePublishing)
{
    Bench bench(16);
    auto& control = *bench.control;
    // From the lowest value up: a render thread that starts before the first change sees this one first.
    control.setDisplayedValue(0.0f);
    auto painter = control.getPainter();
    std::atomic<bool> done {false};
    std::atomic<int> frames {0};
    std::atomic<bool> wentBack {false};

    std::thread render([&] {
        auto surface = gfx::Surface::make(8, 8);
        float last = -1.0f;
        while (!done.load())
        {
            bool isNew = false;
            const auto& state = painter->take(isNew);
            // Values are published in rising order: a take never hands back an older state.
            if (state.data.value < last)
                wentBack.store(true);
            last = state.data.value;
            painter->paint(&surface->canvas());
            frames.fetch_add(1);
        }
    });

    for (int i = 1; i <= 4000; ++i)
    {
        control.setDisplayedValue(static_cast<float>(i) / 4000.0f);
        control.setCovered(i % 2 == 0);
        control.inactiveFlags[0].store(i % 3 == 0);
        control.updateInactiveState();
        control.tick(true);
    }
    while (frames.load() < 10)
        std::this_thread::yield();
    done.store(true);
    render.join();
    EXPECT_FALSE(wentBack.load());
}

// A slider hands its handle rectangle and value texts on while the render thread draws them.
TEST(ControlConcurrency, PaintingASliderWhileItMoves)
{
    KDJAudioParameter parameter(16, 50.0f);
    auto slider = slidertest::makeSlider(&parameter, 16);
    slider->setDisplayOptions({0, 0}, true);
    auto painter = slider->getPainter();
    std::atomic<bool> done {false};
    std::atomic<int> frames {0};

    std::thread render([&] {
        auto surface = gfx::Surface::make(450, 60);
        while (!done.load())
        {
            painter->paint(&surface->canvas());
            frames.fetch_add(1);
        }
    });

    for (int i = 1; i <= 300; ++i)
    {
        slider->setDisplayedValue(static_cast<float>(i % 100) / 100.0f);
        slider->setLocked(i % 7 == 0);
        slider->tick(true);
    }
    while (frames.load() < 10)
        std::this_thread::yield();
    done.store(true);
    render.join();
    EXPECT_FLOAT_EQ(slider->getHandleRect().x, 0.0f * 250.0f + 100.0f - 20.0f);
}
