#include "ControlPicturesSupport.h"
#include "ControlTestSupport.h"
#include "KDJControlPainter.h"
#include "KDJTextButton.h"
#include "KDJTextEditor.h"
#include "SliderTestSupport.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
    EXPECT_FLOAT_EQ(slider->getHandleRect().x, 0.0f * 250.0f + 110.0f - 20.0f);
}

// Every other kind of control hands its geometry, texts and animation state on while the render thread draws
// them: the range's bar, the number box's level, the toggle's highlight, the choice's hovered arrow and step
// pulse, the sketch-drawn control's boxes and drawing function.
TEST(ControlConcurrency, PaintingEveryKindWhileItChanges)
{
    std::vector<std::unique_ptr<KDJAudioParameter>> parameters;
    std::vector<KDJAudioParameter*> pointers;
    for (unsigned i = 0; i < static_cast<unsigned>(kNumParameters); ++i)
    {
        parameters.push_back(std::make_unique<KDJAudioParameter>(i, parameterDefinitions[i].defaultValue));
        pointers.push_back(parameters.back().get());
    }
    juce::Component host;
    auto sketchRow = parameterDefinitions[2];
    sketchRow.controlKind = kControlSketch;

    std::vector<std::unique_ptr<juce::KDJComponent>> controls;
    for (unsigned index : {7u, 21u, 9u, 6u, 27u})
        controls.push_back(pictures::makeControl(pointers, index));
    auto sketch = std::make_unique<juce::KDJSketchControl>(pointers[2], 2u, &host, sketchRow);
    sketch->setBounds(0, 36, 230, 48);
    auto& sketchPainter = *sketch->getControlPainter();
    controls.push_back(std::move(sketch));

    // The painters the render thread holds, children after their parents.
    std::vector<std::shared_ptr<juce::KDJSkiaComponent::PainterBase>> painters;
    for (auto& c : controls)
    {
        pictures::syncScaffolds(*c);
        pictures::setDisplayOptions(*c, 1);
        painters.push_back(c->getScaffold()->getPainter());
        for (auto* child : c->getChildren())
            if (auto* drawn = dynamic_cast<juce::KDJSkiaComponent*>(child))
                painters.push_back(drawn->getScaffold()->getPainter());
    }

    std::atomic<bool> done {false};
    std::atomic<int> frames {0};
    std::thread render([&] {
        auto surface = gfx::Surface::make(240, 220);
        while (!done.load())
        {
            for (auto& p : painters)
                p->paint(&surface->canvas());
            frames.fetch_add(1);
        }
    });

    auto& choice = dynamic_cast<juce::KDJIndexedControl&>(*controls[4]);
    for (int i = 1; i <= 200; ++i)
    {
        for (unsigned index : {7u, 8u, 21u, 9u, 6u, 27u, 2u})
            pointers[index]->setValue(static_cast<float>((i * 7 + static_cast<int>(index)) % 100) / 100.0f);
        for (auto& c : controls)
        {
            pictures::setDisplayOptions(*c, i % 2);
            if (auto* range = dynamic_cast<juce::KDJRangeControl*>(c.get()))
            {
                range->getLowHandle().setDisplayedValue(pointers[7]->getValue());
                range->getHighHandle().setDisplayedValue(pointers[8]->getValue());
            }
            else if (auto* control = dynamic_cast<juce::KDJControl*>(c.get()))
            {
                control->setDisplayedValue(control->getParameter()->getValue());
                control->setLocked(i % 5 == 0);
            }
            c->tick(true);
        }
        choice.mouseMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {i % 2 == 0 ? 95.0f : 50.0f, 25.0f},
                                          {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &choice, &choice, juce::Time(), {}, juce::Time(), 1, false));
        choice.stepUp({});
        const float x = static_cast<float>(i % 150);
        sketchPainter.drawnBox.store({x, 6.0f, 40.0f, 32.0f});
        sketchPainter.hitBox.store({x, 6.0f, 40.0f, 32.0f});
        sketchPainter.angle.store(static_cast<float>(i % 3) * 0.1f);
        sketchPainter.hidden.store(i % 11 == 0);
        sketchPainter.setDrawFunction([x](gfx::Canvas& canvas, juce::KDJSketchControl::ControlPainter& p) {
            canvas.drawRect(gfx::Rect::ofXYWH(x, 6.0f, 40.0f, 32.0f), gfx::Paint(p.themeColour(p.drawnData()), true));
        });
    }
    while (frames.load() < 10)
        std::this_thread::yield();
    done.store(true);
    render.join();
    EXPECT_GE(frames.load(), 10);
}

// A text button's content, state and flash change while the render thread draws it; a text field's text,
// caret and selection too. Nothing is locked: records, contents and paragraphs are handed over whole.
TEST(ControlConcurrency, PaintingButtonsAndFieldsWhileTheyChange)
{
    juce::KDJTextButton button(3, 3);
    button.setBounds(0, 0, 60, 26);
    button.getScaffold()->bounds = button.getBounds();
    juce::KDJTextEditor field;
    field.setBounds(0, 0, 120, 26);
    field.getScaffold()->bounds = field.getBounds();
    field.getScaffold()->focusState = 1;
    const auto buttonPainter = button.getPainter();
    const auto fieldPainter = field.getPainter();
    std::atomic<bool> done {false};
    std::atomic<int> frames {0};

    std::thread render([&] {
        auto surface = gfx::Surface::make(120, 26);
        while (!done.load())
        {
            buttonPainter->paint(&surface->canvas());
            fieldPainter->paint(&surface->canvas());
            frames.fetch_add(1);
        }
    });

    const KDJTextStyle style(KDJTextRegular, 0xFF000000u, 1, KDJTextStyle::defaultOutlineColour, 0, 14.0f);
    for (int i = 1; i <= 300; ++i)
    {
        button.setStateText(static_cast<unsigned>(i % 3), std::to_string(i), style, true);
        button.setState(static_cast<unsigned>(i % 3), i % 2 == 0);
        button.setShape(static_cast<juce::KDJTextButton::Shape>(i % 4));
        if (i % 50 == 0)
            button.getPainter()->layer(juce::KDJTextButton::flashLayer).start();
        button.tick(false);
        field.insertTextAtCaret(juce::String(i % 10));
        field.placeCaret(i % 7, i % 2 == 0);
        field.tick(true);
    }
    while (frames.load() < 10)
        std::this_thread::yield();
    done.store(true);
    render.join();
}
