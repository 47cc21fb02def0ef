// Keys sent the way the window system sends them: through a real window's peer, so that the framework's focus,
// key-listener and key-state handling run as in a host. Needs a display (xvfb-run).

#include "../processor/AllocationCounter.h"
#include "ControlTestSupport.h"
#include "KDJAudioProcessor.h"
#include "KDJControlPainter.h"
#include "SliderTestSupport.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

using controltest::GestureRecorder;
using juce::KDJControl;
using juce::KeyPress;

namespace
{
namespace control_keys_window_test
{
// What the plug-in's editor is to a control: the component the keyboard focus goes back to.
class StandInEditor final : public juce::AudioProcessorEditor
{
public:
    explicit StandInEditor(juce::AudioProcessor& p) : AudioProcessorEditor(p)
    {
        setWantsKeyboardFocus(true);
        setSize(900, 400);
    }
};

class ControlKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<KDJAudioProcessor>();
        processor->undoManager.clock = [this] { return nowMs; };
        editor = std::make_unique<StandInEditor>(*processor);
        editor->addToDesktop(0);
        editor->setVisible(true);
    }

    void TearDown() override
    {
        controls.clear();
        editor.reset();
        processor.reset();
    }

    // A control in the editor, in the focus order of creation.
    KDJControl& addControl(unsigned index, KDJControl::Options options = {})
    {
        auto control = std::make_unique<juce::KDJBlankControl>(processor->parameters[index], index, options);
        control->setKeyDownQuery([this](int code) { return down.count(code) > 0; });
        control->setBounds(static_cast<int>(controls.size()) * 60, 10, 50, 50);
        editor->addAndMakeVisible(*control);
        controls.push_back(std::move(control));
        return *controls.back();
    }

    void focus(KDJControl& control)
    {
        control.grabKeyboardFocus();
        for (int i = 0; i < 50 && !control.hasKeyboardFocus(false); ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            control.grabKeyboardFocus();
        }
        ASSERT_TRUE(control.hasKeyboardFocus(false)) << "the window did not take the keyboard focus";
    }

    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    // A key goes down (or repeats while down) and stays down until release.
    bool press(const KeyPress& key)
    {
        down.insert(key.getKeyCode());
        const bool used = peer().handleKeyPress(key);
        showValues();
        return used;
    }

    void release(int keyCode)
    {
        down.erase(keyCode);
        peer().handleKeyUpOrDown(false);
    }

    bool tap(const KeyPress& key)
    {
        const bool used = press(key);
        release(key.getKeyCode());
        return used;
    }

    void typeText(const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
            tap(KeyPress(*c, 0, static_cast<juce::juce_wchar>(*c)));
    }

    // What the editor's timer does with every parameter change.
    void showValues()
    {
        for (auto& c : controls)
            c->setDisplayedValue(c->getParameter()->getValue());
    }

    KDJAudioParameter& parameter(unsigned index) { return *processor->parameters[index]; }
    std::size_t undoSteps() const { return processor->undoManager.actionSets.size(); }

    std::unique_ptr<KDJAudioProcessor> processor;
    std::unique_ptr<StandInEditor> editor;
    std::vector<std::unique_ptr<KDJControl>> controls;
    std::set<int> down;
    std::int64_t nowMs = 50'000'000;
};

const KeyPress upKey(KeyPress::upKey);
const KeyPress downKey(KeyPress::downKey);

TEST_F(ControlKeys, ArrowPressesAreGesturesAndGroupIntoUndoSteps)
{
    auto& control = addControl(16);
    focus(control);
    GestureRecorder host(parameter(16));
    const float start = parameter(16).getRealValue();

    // One press and release: one gesture, one step up.
    EXPECT_TRUE(tap(upKey));
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(parameter(16).getRealValue(), start + 1.0f);

    // Held with auto-repeat: every repeat steps, the gesture stays one.
    nowMs += 2000;
    press(upKey);
    press(upKey);
    press(upKey);
    EXPECT_EQ(host.begins, 2);
    EXPECT_EQ(host.ends, 1);
    release(KeyPress::upKey);
    EXPECT_EQ(host.ends, 2);
    EXPECT_EQ(parameter(16).getRealValue(), start + 4.0f);
    EXPECT_EQ(undoSteps(), 2u);

    // Three presses within 400 ms are one undo step; a fourth 600 ms later is another.
    nowMs += 2000;
    for (int i = 0; i < 3; ++i)
    {
        tap(downKey);
        nowMs += 200;
    }
    EXPECT_EQ(undoSteps(), 3u);
    nowMs += 400;
    tap(downKey);
    EXPECT_EQ(undoSteps(), 4u);
    EXPECT_EQ(host.begins, 6);
    EXPECT_EQ(host.ends, 6);
    EXPECT_EQ(parameter(16).getRealValue(), start);
}

TEST_F(ControlKeys, AStepThatChangesNothingLeavesNoUndoStep)
{
    auto& control = addControl(16);
    focus(control);
    parameter(16).setValue(1.0f);
    showValues();
    GestureRecorder host(parameter(16));
    tap(upKey);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_EQ(parameter(16).getRealValue(), 100.0f);
}

TEST_F(ControlKeys, ATypedCommitIsOneGestureAndOneUndoStep)
{
    KDJControl::Options options;
    options.entryKind = juce::numberEntry;
    auto& control = addControl(13, options);
    focus(control);
    GestureRecorder host(parameter(13));
    const float start = parameter(13).getRealValue();

    typeText("1.5k");
    EXPECT_EQ(control.typedText.text, "1.5k");
    EXPECT_EQ(host.begins, 0);
    EXPECT_TRUE(tap(KeyPress(KeyPress::returnKey)));
    EXPECT_EQ(parameter(13).getRealValue(), 1500.0f);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    ASSERT_EQ(undoSteps(), 1u);

    processor->undoManager.undo();
    EXPECT_EQ(parameter(13).getRealValue(), start);

    // Return with nothing typed is the host's in single-click mode.
    EXPECT_FALSE(tap(KeyPress(KeyPress::returnKey)));
}

TEST_F(ControlKeys, FocusLossAndDestructionEndAHeldArrowsGesture)
{
    auto& first = addControl(16);
    focus(first);
    GestureRecorder host(parameter(16));
    press(upKey);
    EXPECT_EQ(parameter(16).openGestureCount(1), 1);
    peer().handleFocusLoss();
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(parameter(16).openGestureCount(1), 0);
    release(KeyPress::upKey);
    EXPECT_EQ(host.ends, 1); // the release after the focus left ends nothing twice

    down.clear();
    auto& second = addControl(5);
    focus(second);
    GestureRecorder other(parameter(5));
    press(downKey);
    EXPECT_EQ(other.begins, 1);
    controls.pop_back(); // destroyed with the key held and the focus on it
    EXPECT_EQ(other.ends, 1);
    EXPECT_EQ(parameter(5).openGestureCount(1), 0);
}

// The key handler reports only the first of several keys let go in one key-state change; the gesture of the
// other ends by the next tick instead of staying open until the focus leaves.
TEST_F(ControlKeys, TwoArrowsLetGoTogetherEndBothGestures)
{
    auto& control = addControl(16);
    focus(control);
    GestureRecorder host(parameter(16));
    press(upKey);
    press(downKey);
    EXPECT_EQ(parameter(16).openGestureCount(1), 2);
    down.clear();
    peer().handleKeyUpOrDown(false);
    EXPECT_EQ(parameter(16).openGestureCount(1), 1);
    control.tick(false);
    EXPECT_EQ(parameter(16).openGestureCount(1), 0);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_TRUE(control.hasKeyboardFocus(false));
}

TEST_F(ControlKeys, KeysThatMoveTheFocusOrPassToTheHost)
{
    KDJControl::Options options;
    options.entryKind = juce::numberEntry;
    auto& first = addControl(16, options);
    auto& second = addControl(19, options);
    addControl(25, options);
    focus(second);

    // A key without a text is not typing: the host gets it.
    EXPECT_FALSE(tap(KeyPress(KeyPress::F1Key)));
    EXPECT_TRUE(second.typedText.text.isEmpty());
    EXPECT_FALSE(tap(KeyPress('x', 0, 'x')));

    // Shift-Tab commits and moves back.
    typeText("12");
    tap(KeyPress(KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ(parameter(19).getRealValue(), 12.0f);
    EXPECT_TRUE(first.hasKeyboardFocus(false));

    // Tab moves on; the grave accent with nothing typed moves back.
    tap(KeyPress(KeyPress::tabKey));
    EXPECT_TRUE(second.hasKeyboardFocus(false));
    tap(KeyPress('`', 0, '`'));
    EXPECT_TRUE(first.hasKeyboardFocus(false));

    // Escape in double-click mode gives the focus back to the editor and keeps the value.
    first.keyEntryMode = 1;
    const float before = parameter(16).getRealValue();
    typeText("7");
    EXPECT_TRUE(tap(KeyPress(KeyPress::escapeKey)));
    EXPECT_TRUE(editor->hasKeyboardFocus(false));
    EXPECT_EQ(parameter(16).getRealValue(), before);
    EXPECT_TRUE(first.typedText.text.isEmpty());

    // Return in double-click mode commits and gives the focus back too.
    focus(first);
    typeText("33");
    EXPECT_TRUE(tap(KeyPress(KeyPress::returnKey)));
    EXPECT_EQ(parameter(16).getRealValue(), 33.0f);
    EXPECT_TRUE(editor->hasKeyboardFocus(false));

    // With no editor wanting the focus, it is given away.
    editor->setWantsKeyboardFocus(false);
    focus(first);
    tap(KeyPress(KeyPress::escapeKey));
    EXPECT_FALSE(first.hasKeyboardFocus(false));
}

TEST_F(ControlKeys, WithoutTheFocusNoKeyIsTaken)
{
    KDJControl::Options options;
    options.entryKind = juce::numberEntry;
    auto& control = addControl(16, options);
    editor->grabKeyboardFocus();
    juce::KDJKeyHandler::HeldKey key;
    key.key = KeyPress('1', 0, '1');
    key.originatingComponent = &control;
    EXPECT_FALSE(control.keyDownForOwner(key));
    EXPECT_TRUE(control.typedText.text.isEmpty());
}

// Every control of the product, shown and at rest: the editor's timer ticks them all every 16 ms.
TEST_F(ControlKeys, IdleTicksAllocateNothing)
{
    for (unsigned i = 0; i < kNumParameters; ++i)
        addControl(i);
    auto surface = gfx::Surface::make(8, 8);
    for (int frame = 0; frame < 30; ++frame)
    {
        for (auto& c : controls)
        {
            c->tick(false);
            c->getPainter()->paint(&surface->canvas());
        }
    }

    int repaints = 0;
    startCountingAllocations();
    for (int frame = 0; frame < 100; ++frame)
        for (auto& c : controls)
            repaints += c->tick(false) ? 1 : 0;
    const long allocations = stopCountingAllocations();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(repaints, 0);

    // A value change makes exactly that control ask for a frame.
    controls[16]->setDisplayedValue(0.125f);
    EXPECT_TRUE(controls[16]->tick(false));
    EXPECT_FALSE(controls[15]->tick(false));
}

// A slider at rest is ticked every frame; its painter-data update then does nothing that allocates.
TEST_F(ControlKeys, AnIdleSlidersUpdateAllocatesNothing)
{
    auto slider = slidertest::makeSlider(processor->parameters[16], 16);
    slider->setDisplayOptions({0, 0}, true);
    editor->addAndMakeVisible(*slider);
    slidertest::syncScaffold(*slider);
    slidertest::settle(*slider);

    startCountingAllocations();
    for (int frame = 0; frame < 100; ++frame)
        slider->updatePainterData();
    const long allocations = stopCountingAllocations();
    EXPECT_EQ(allocations, 0);
}
} // namespace control_keys_window_test
} // namespace
