#pragma once

// Controls in a real window, driven through its peer the way the window system drives them, so that the
// framework's hit testing, click counting, drag detection, focus and key handling run as in a host. The
// processor's undo history (its clock replaced) and parameter listeners see the gestures. Needs a display.

#include "ControlTestSupport.h"
#include "KDJAudioProcessor.h"
#include "KDJIndexedControl.h"
#include "KDJNumberControl.h"
#include "KDJRangeControl.h"
#include "KDJSketchControl.h"
#include "KDJSlider.h"
#include "KDJToggle.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace controltest
{
// The plug-in's editor as far as the controls see it: it takes the keyboard focus back and receives the
// presses the controls pass on (the context menu's).
class StandInEditor final : public juce::AudioProcessorEditor
{
public:
    explicit StandInEditor(juce::AudioProcessor& p) : AudioProcessorEditor(p)
    {
        setWantsKeyboardFocus(true);
        setSize(866, 396);
    }

    void mouseDown(const juce::MouseEvent& event) override { pressesFrom.push_back(event.originalComponent); }

    std::vector<juce::Component*> pressesFrom;
};

class ControlWindow : public ::testing::Test
{
public:
    // A point in a component (nested or not), in the window.
    static juce::Point<float> at(const juce::Component& c, float x, float y)
    {
        return c.getScreenPosition().toFloat() - c.getTopLevelComponent()->getScreenPosition().toFloat() + juce::Point<float>(x, y);
    }

protected:
    static constexpr int left = juce::ModifierKeys::leftButtonModifier;
    static constexpr int shift = juce::ModifierKeys::shiftModifier;
    static constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

    void SetUp() override
    {
        // Every test's events lie far after the last test's, so the pointer's click history never joins them.
        static juce::int64 epoch = 2'000'000'000;
        epoch += 10'000'000;
        nowMs = epoch;
        processor = std::make_unique<KDJAudioProcessor>();
        processor->undoManager.clock = [this] { return nowMs; };
        editor = std::make_unique<StandInEditor>(*processor);
        editor->addToDesktop(0);
        editor->setVisible(true);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
        send({860.0f, 390.0f}, 0);
        juce::ModifierKeys::currentModifiers = {};
        components.clear();
        editor.reset();
        processor.reset();
    }

    KDJAudioParameter& parameter(unsigned index) { return *processor->parameters[index]; }

    void setReal(unsigned index, float real)
    {
        parameter(index).setValue(valueToNormalised(index, real));
        showValues();
    }

    // A control (or the range) at its row's place; its clocks and key state are the test's.
    template <typename C>
    C& add(std::unique_ptr<C> component, unsigned index)
    {
        const auto& b = parameterDefinitions[index].bounds;
        component->setBounds(static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.width), static_cast<int>(b.height));
        prepare(*component);
        editor->addAndMakeVisible(*component);
        auto& added = *component;
        components.push_back(std::move(component));
        showValues();
        return added;
    }

    juce::KDJRangeControl& addRange()
    {
        return add(std::make_unique<juce::KDJRangeControl>(processor->parameters[7], 7u, processor->parameters[8], 8u), 7);
    }

    juce::KDJNumberControl& addNumberBox(unsigned index)
    {
        return add(std::make_unique<juce::KDJNumberControl>(processor->parameters[index], index), index);
    }

    juce::KDJToggle& addToggle(unsigned index)
    {
        return add(std::make_unique<juce::KDJToggle>(processor->parameters[index], index, parameterDefinitions[index].valueAreas), index);
    }

    juce::KDJIndexedControl& addChoice(unsigned index)
    {
        return add(std::make_unique<juce::KDJIndexedControl>(processor->parameters[index], index), index);
    }

    // What the editor's timer does between events: every control shows its parameter's value and ticks.
    void showValues()
    {
        for (auto& c : components)
        {
            forEachControl(*c, [](juce::KDJControl& control) { control.setDisplayedValue(control.getParameter()->getValue()); });
            if (auto* ticking = dynamic_cast<juce::KDJComponent*>(c.get()))
                ticking->tick(false);
        }
    }

    static void forEachControl(juce::Component& component, const std::function<void(juce::KDJControl&)>& visit)
    {
        if (auto* control = dynamic_cast<juce::KDJControl*>(&component))
            visit(*control);
        for (auto* child : component.getChildren())
            forEachControl(*child, visit);
    }

    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    // The window system's modifier state travels with every event.
    void send(juce::Point<float> at, int flags)
    {
        const juce::ModifierKeys mods(flags);
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nowMs);
    }

    // Events without the editor's tick in between: what a quick click between two of its frames does.
    void press(juce::Point<float> p, int keys = 0) { send(p, keys | left); }
    void moveTo(juce::Point<float> p, int keys = 0)
    {
        nowMs += 10;
        send(p, keys | left);
    }
    void release(juce::Point<float> p, int keys = 0)
    {
        nowMs += 10;
        send(p, keys);
    }
    void hover(juce::Point<float> p)
    {
        nowMs += 10;
        send(p, 0);
    }
    void click(juce::Point<float> p, int keys = 0)
    {
        press(p, keys);
        release(p, keys);
        showValues();
    }

    // A key goes down (or repeats while down) and stays down until released.
    bool pressKey(const juce::KeyPress& key)
    {
        down.insert(key.getKeyCode());
        const bool used = peer().handleKeyPress(key);
        showValues();
        return used;
    }
    void releaseKey(int keyCode)
    {
        down.erase(keyCode);
        peer().handleKeyUpOrDown(false);
        showValues();
    }
    bool tapKey(const juce::KeyPress& key)
    {
        const bool used = pressKey(key);
        releaseKey(key.getKeyCode());
        return used;
    }

    void focus(juce::Component& component)
    {
        component.grabKeyboardFocus();
        for (int i = 0; i < 50 && !component.hasKeyboardFocus(false); ++i)
        {
            pump();
            component.grabKeyboardFocus();
        }
        ASSERT_TRUE(component.hasKeyboardFocus(false)) << "the window did not take the keyboard focus";
    }

    // Lets asynchronous work run: menu results, focus changes.
    static void pump(int milliseconds = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

    std::size_t undoSteps() const { return processor->undoManager.actionSets.size(); }

    std::unique_ptr<KDJAudioProcessor> processor;
    std::unique_ptr<StandInEditor> editor;
    std::vector<std::unique_ptr<juce::Component>> components;
    std::set<int> down;
    juce::int64 nowMs = 0;

private:
    void prepare(juce::Component& component)
    {
        if (auto* keys = dynamic_cast<juce::KDJKeyHandler*>(&component))
            keys->setKeyDownQuery([this](int code) { return down.count(code) > 0; });
        forEachControl(component, [this](juce::KDJControl& control) {
            control.wallClockMs = [this] { return static_cast<std::int64_t>(nowMs); };
            control.setKeyDownQuery([this](int code) { return down.count(code) > 0; });
            control.scrollEnabled = true;
        });
    }
};
} // namespace controltest
