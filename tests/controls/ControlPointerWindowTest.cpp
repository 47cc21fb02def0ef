// Pointer and wheel input sent the way the window system sends it: through a real window's peer, so that the
// framework's hit testing, click counting and drag detection run as in a host. Needs a display (xvfb-run).

#include "ControlTestSupport.h"
#include "KDJAudioProcessor.h"
#include "SliderTestSupport.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using controltest::GestureRecorder;
using juce::KDJControl;
using juce::KDJSlider;
using juce::ModifierKeys;

namespace
{
namespace control_pointer_window_test
{
constexpr int left = ModifierKeys::leftButtonModifier;
constexpr int right = ModifierKeys::rightButtonModifier;
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int alt = ModifierKeys::altModifier;

// One notch of a mouse wheel as X11 reports it.
constexpr float notch = 50.0f / 256.0f;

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

// A control of no look of its own that takes modifier clicks as every control kind does.
class ClickControl final : public juce::KDJBlankControl
{
public:
    using KDJBlankControl::KDJBlankControl;

    void mouseDown(const juce::MouseEvent& event) override
    {
        if (!handleMouseDown(event))
            handleModifierClick(event.mods);
    }
};

// Every test's events lie far after the last test's, so the pointer's click history never joins them.
juce::int64 nextEpoch()
{
    static juce::int64 epoch = 1'000'000'000;
    epoch += 10'000'000;
    return epoch;
}

class Pointer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nowMs = nextEpoch();
        processor = std::make_unique<KDJAudioProcessor>();
        processor->undoManager.clock = [this] { return nowMs; };
        editor = std::make_unique<StandInEditor>(*processor);
        editor->addToDesktop(0);
        editor->setVisible(true);
    }

    void TearDown() override
    {
        send({860.0f, 390.0f}, 0);
        ModifierKeys::currentModifiers = {};
        controls.clear();
        editor.reset();
        processor.reset();
    }

    KDJAudioParameter& parameter(unsigned index) { return *processor->parameters[index]; }

    template <typename C>
    C& add(std::unique_ptr<C> control)
    {
        control->scrollEnabled = true;
        editor->addAndMakeVisible(*control);
        auto& added = *control;
        controls.push_back(std::move(control));
        return added;
    }

    KDJSlider& addSlider(unsigned index, float real)
    {
        setReal(index, real);
        return add(slidertest::makeSlider(processor->parameters[index], index));
    }

    ClickControl& addClickControl(unsigned index, float real, KDJControl::Options options, const KDParameterDefinition& row)
    {
        setReal(index, real);
        auto control = std::make_unique<ClickControl>(processor->parameters[index], index, options, row);
        const auto& b = row.bounds;
        control->setBounds(juce::Rectangle<float>(b.x, b.y, b.width, b.height).toNearestInt());
        return add(std::move(control));
    }

    void setReal(unsigned index, float real)
    {
        parameter(index).setValue(valueToNormalised(index, real));
        showValues();
    }

    // What the editor's timer does between events: every control shows its parameter's value.
    void showValues()
    {
        for (auto& c : controls)
        {
            c->setDisplayedValue(c->getParameter()->getValue());
            c->tick(false);
        }
    }

    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    // The window system's modifier state travels with every event.
    void send(juce::Point<float> at, int flags)
    {
        const ModifierKeys mods(flags);
        ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nowMs);
        showValues();
    }

    static juce::Point<float> at(const juce::Component& c, float x, float y) { return c.getPosition().toFloat() + juce::Point<float>(x, y); }

    void press(juce::Point<float> p, int keys = 0, int button = left) { send(p, keys | button); }
    void moveTo(juce::Point<float> p, int keys = 0, int button = left)
    {
        nowMs += 10;
        send(p, keys | button);
    }
    void release(juce::Point<float> p, int keys = 0)
    {
        nowMs += 10;
        send(p, keys);
    }
    void click(juce::Point<float> p, int keys = 0, int button = left)
    {
        press(p, keys, button);
        release(p, keys);
    }

    void wheel(juce::Point<float> p, float deltaY, bool smooth = false, int keys = 0)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        ModifierKeys::currentModifiers = ModifierKeys(keys);
        peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p, nowMs, details);
        showValues();
    }

    std::size_t undoSteps() const { return processor->undoManager.actionSets.size(); }

    std::unique_ptr<KDJAudioProcessor> processor;
    std::unique_ptr<StandInEditor> editor;
    std::vector<std::unique_ptr<KDJControl>> controls;
    juce::int64 nowMs = 0;
};

// The centre of a slider's handle, in the window.
juce::Point<float> handleCentreOf(const KDJSlider& slider)
{
    return slider.handleCentre();
}

TEST_F(Pointer, ClicksDoubleClicksAndModifierClicks)
{
    enum class Action
    {
        doubleClick,
        altClick,
        shiftAltClick,
        ctrlClick,
        rightClickAndDrag,
        doubleClickAndDrag
    };
    struct Case
    {
        const char* name;
        unsigned index;
        float start;
        Action action;
        int keyEntryMode;
        bool tapTempoClick; // a control that taps on clicks (not a slider)
        bool midiLearn;
        float expected;
        int pairs;          // begin and end pairs the host sees from the last click
        bool focused;
        int passedOn;       // presses the editor received
    };
    const Case cases[] = {
        {"double click resets", 16, 80, Action::doubleClick, 0, false, false, 50, 1, false, 0},
        {"double click on a tapping control taps instead", 13, 500, Action::doubleClick, 0, true, false, 160, 1, false, 0},
        {"double click in double-click mode focuses", 16, 80, Action::doubleClick, 1, false, false, 80, 0, true, 0},
        {"alt click resets a discrete control", 3, 4, Action::altClick, 0, false, false, 0, 1, false, 0},
        {"shift alt click negates", 17, -6, Action::shiftAltClick, 0, false, false, 6, 1, false, 0},
        {"negating clamps to the range", 17, -30, Action::shiftAltClick, 0, false, false, 12, 1, false, 0},
        {"shift alt click resets what cannot be negative", 16, 80, Action::shiftAltClick, 0, false, false, 50, 1, false, 0},
        {"ctrl click is no menu request", 16, 80, Action::ctrlClick, 0, false, false, 80, 1, false, 0},
        {"right click goes to the parent", 16, 80, Action::rightClickAndDrag, 0, false, false, 80, 0, false, 1},
        {"midi learn neither resets nor drags", 16, 80, Action::doubleClickAndDrag, 0, false, true, 80, 0, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        nowMs += 10'000;
        KDJControl* control = nullptr;
        if (c.tapTempoClick)
        {
            KDJControl::Options options;
            options.gestureOnDrag = true;
            options.tapTempo = true;
            options.tapTempoClick = true;
            control = &addClickControl(c.index, c.start, options, parameterDefinitions[c.index]);
        }
        else
        {
            control = &addSlider(c.index, c.start);
        }
        control->keyEntryMode = c.keyEntryMode;
        control->midiLearnActive = c.midiLearn;
        // A click taking the focus is the framework's doing: here only what the control does with the focus.
        control->setMouseClickGrabsKeyboardFocus(false);
        editor->grabKeyboardFocus();
        editor->pressesFrom.clear();
        GestureRecorder host(parameter(c.index));

        // On the handle where there is one, so that a plain click moves nothing.
        const auto* slider = dynamic_cast<KDJSlider*>(control);
        const auto p = slider != nullptr ? handleCentreOf(*slider) : at(*control, 10.0f, 10.0f);
        int begins = 0;
        switch (c.action)
        {
            case Action::doubleClick:
            case Action::doubleClickAndDrag:
                click(p);
                nowMs += 150;
                begins = host.begins;
                press(p);
                if (c.action == Action::doubleClickAndDrag)
                    moveTo(p + juce::Point<float>(40.0f, -40.0f));
                release(p);
                break;
            case Action::altClick:
                click(p, alt);
                break;
            case Action::shiftAltClick:
                click(p, shift | alt);
                break;
            case Action::ctrlClick:
                click(p, ctrl);
                break;
            case Action::rightClickAndDrag:
                press(p, 0, right);
                moveTo(p + juce::Point<float>(40.0f, -40.0f), 0, right);
                release(p);
                break;
        }
        EXPECT_NEAR(parameter(c.index).getRealValue(), c.expected, 1e-4f);
        EXPECT_EQ(host.begins - begins, c.pairs);
        EXPECT_EQ(host.ends, host.begins);
        for (int source : {0, 1, 2})
            EXPECT_EQ(parameter(c.index).openGestureCount(source), 0) << "source " << source;
        EXPECT_EQ(control->hasKeyboardFocus(false), c.focused);
        ASSERT_EQ(static_cast<int>(editor->pressesFrom.size()), c.passedOn);
        if (c.passedOn > 0)
        {
            EXPECT_EQ(editor->pressesFrom.front(), control);
        }
        controls.clear();
    }
}

// Over the handle the tooltip shows; off it, and on leaving, it goes. Hover markers follow the pointer.
TEST_F(Pointer, HoverAndTooltip)
{
    auto& mix = addSlider(16, 50.0f);
    mix.tooltipsEnabled = true;
    const auto grip = handleCentreOf(mix);
    auto& painter = *mix.getPainter();
    bool isNew = false;

    send(at(mix, 20.0f, 50.0f), 0);
    EXPECT_TRUE(painter.take(isNew).data.hovered);
    EXPECT_TRUE(mix.getTooltip().isEmpty());
    nowMs += 10;
    send(grip, 0);
    EXPECT_EQ(mix.getTooltip(), "Master Mix");
    nowMs += 10;
    send(at(mix, 20.0f, 50.0f), 0);
    EXPECT_TRUE(mix.getTooltip().isEmpty());
    nowMs += 10;
    send(grip, 0);
    EXPECT_EQ(mix.getTooltip(), "Master Mix");
    // A press hides it until the pointer comes in again.
    click(grip);
    EXPECT_TRUE(mix.getTooltip().isEmpty());
    nowMs += 10;
    send({860.0f, 390.0f}, 0);
    EXPECT_FALSE(painter.take(isNew).data.hovered);

    mix.tooltipsEnabled = false;
    nowMs += 10;
    send(grip, 0);
    EXPECT_TRUE(mix.getTooltip().isEmpty());
}

TEST_F(Pointer, ADragIsOneGestureAndOneUndoStep)
{
    auto& mix = addSlider(16, 50.0f);
    GestureRecorder host(parameter(16));
    const auto start = handleCentreOf(mix);
    press(start);
    for (int dx = 10; dx <= 50; dx += 10)
        moveTo(start + juce::Point<float>(static_cast<float>(dx), 0.0f));
    release(start + juce::Point<float>(50.0f, 0.0f));
    // The handle follows the pointer: 50 of the value area's 250 pixels.
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 70.0f);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(undoSteps(), 1u);
    processor->undoManager.undo();
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 50.0f);
}

// A handle held off its centre keeps that offset: a change of modifiers moves nothing and the drag goes on
// from there by the pointer's travel.
TEST_F(Pointer, AChangeOfModifiersReanchorsWithoutAJump)
{
    auto& mix = addSlider(16, 50.0f);
    const auto grip = handleCentreOf(mix) + juce::Point<float>(8.0f, 0.0f);
    const auto to = [&](float dx) { return grip + juce::Point<float>(dx, 0.0f); };
    press(grip);
    moveTo(to(25.0f));
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 60.0f);
    moveTo(to(35.0f), shift);
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 60.0f);
    // Coarse now: 25 pixels are 10 %.
    moveTo(to(60.0f), shift);
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 70.0f);
    moveTo(to(65.0f));
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 70.0f);
    moveTo(to(75.0f));
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 74.0f);
    release(to(75.0f));
}

TEST_F(Pointer, AnInvertedRowMovesTheOtherWay)
{
    for (bool reversed : {false, true})
    {
        nowMs += 10'000;
        auto row = parameterDefinitions[10];
        row.reversed = reversed;
        setReal(10, 50.0f);
        auto& analog = add(std::make_unique<KDJSlider>(processor->parameters[10], 10u, KDJSlider::standAlone, 40, row));
        analog.setBounds(230, 142, 66, 142);
        showValues();
        const auto grip = handleCentreOf(analog);
        press(grip);
        moveTo(grip + juce::Point<float>(0.0f, -10.0f));
        moveTo(grip + juce::Point<float>(0.0f, -20.0f));
        release(grip + juce::Point<float>(0.0f, -20.0f));
        // The press at y 63.5 anchors at pixel 63; 19.5 of the value area's 91 pixels up are 21 % more, or less.
        EXPECT_FLOAT_EQ(parameter(10).getRealValue(), reversed ? 29.0f : 71.0f) << "reversed " << reversed;
        controls.clear();
    }
}

TEST_F(Pointer, ADragEndsItsGestureWhenTheSliderGoes)
{
    for (bool destroy : {true, false})
    {
        nowMs += 10'000;
        auto& mix = addSlider(16, 50.0f);
        GestureRecorder host(parameter(16));
        const auto grip = handleCentreOf(mix);
        press(grip);
        moveTo(grip + juce::Point<float>(20.0f, 0.0f));
        EXPECT_EQ(parameter(16).openGestureCount(0), 1);
        if (destroy)
            controls.clear();
        else
            mix.setVisible(false);
        EXPECT_EQ(host.ends, 1) << "destroyed " << destroy;
        EXPECT_EQ(parameter(16).openGestureCount(0), 0);
        moveTo(grip + juce::Point<float>(40.0f, 0.0f));
        release(grip + juce::Point<float>(40.0f, 0.0f));
        EXPECT_EQ(host.begins, 1) << "destroyed " << destroy;
        EXPECT_EQ(host.ends, 1) << "destroyed " << destroy;
        controls.clear();
    }
}

// Shift+Alt negates on the press; a drag with the same keys still held has no anchor to move from and
// must neither move the value nor let an exception out of the framework's callback.
TEST_F(Pointer, ADragAfterANegatingClickMovesNothing)
{
    auto& dry = addSlider(17, -6.0f);
    const auto grip = handleCentreOf(dry);
    press(grip, shift | alt);
    EXPECT_FLOAT_EQ(parameter(17).getRealValue(), 6.0f);
    moveTo(grip + juce::Point<float>(0.0f, -30.0f), shift | alt);
    moveTo(grip + juce::Point<float>(0.0f, -40.0f), shift | alt);
    EXPECT_FLOAT_EQ(parameter(17).getRealValue(), 6.0f);
    release(grip);
    EXPECT_EQ(parameter(17).openGestureCount(0), 0);
}

TEST_F(Pointer, WheelAndTrackpad)
{
    struct Case
    {
        const char* name;
        unsigned index;
        float start;
        std::vector<float> deltas; // one event each
        int gapMs;
        bool smooth;
        int keys;
        float expected;
    };
    const Case cases[] = {
        {"a notch drags five pixels", 16, 50, {notch}, 100, false, 0, 52},
        {"a notch down", 16, 50, {-notch}, 100, false, 0, 48},
        {"a notch too small for the grid steps once", 3, 0, {notch}, 100, false, 0, 1},
        {"a fine notch too small for the grid steps once", 3, 0, {notch}, 100, false, ctrl, 1},
        {"trackpad deltas add up", 16, 50, {0.002f, 0.002f}, 100, true, 0, 51},
        {"a pause starts the trackpad over", 16, 50, {0.002f, 0.002f}, 200, true, 0, 50},
        {"an event at the same time counts once", 16, 50, {notch, notch}, 0, false, 0, 52},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        nowMs += 10'000;
        auto& slider = addSlider(c.index, c.start);
        const auto p = at(slider, 5.0f, 5.0f);
        for (float d : c.deltas)
        {
            wheel(p, d, c.smooth, c.keys);
            nowMs += c.gapMs;
        }
        EXPECT_NEAR(parameter(c.index).getRealValue(), c.expected, 1e-4f);
        EXPECT_TRUE(slider.hasKeyboardFocus(false));
        controls.clear();
    }
}

TEST_F(Pointer, WheelNotchesCloseTogetherAreOneUndoStep)
{
    auto& mix = addSlider(16, 50.0f);
    GestureRecorder host(parameter(16));
    const auto p = at(mix, 5.0f, 5.0f);
    for (int i = 0; i < 3; ++i)
    {
        wheel(p, notch);
        nowMs += 100;
    }
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 56.0f);
    EXPECT_EQ(host.begins, 3);
    EXPECT_EQ(host.ends, 3);
    EXPECT_EQ(undoSteps(), 1u);
    nowMs += 600;
    wheel(p, notch);
    EXPECT_EQ(undoSteps(), 2u);

    // Not while dragging, not in MIDI learn, not with scrolling off.
    const auto grip = handleCentreOf(mix);
    press(grip);
    wheel(grip, notch);
    release(grip);
    mix.midiLearnActive = true;
    nowMs += 100;
    wheel(p, notch);
    mix.midiLearnActive = false;
    mix.scrollEnabled = false;
    nowMs += 100;
    wheel(p, notch);
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 58.0f);
}

// A control of whole steps (kind 13) steps at most once in 150 ms however fast the trackpad swipes.
TEST_F(Pointer, ASteppedControlStepsAtMostOncePerPause)
{
    auto row = parameterDefinitions[6]; // Verb Mode: four values
    row.controlKind = 13;
    auto& mode = addClickControl(6, 0.0f, {}, row);
    const auto p = at(mode, 10.0f, 10.0f);
    for (int i = 0; i < 10; ++i)
    {
        wheel(p, 0.05f, true);
        nowMs += 20;
    }
    // Steps at 0 ms and 160 ms.
    EXPECT_FLOAT_EQ(parameter(6).getRealValue(), 2.0f);
    // Small swipes stay below its threshold of 3 pixels.
    nowMs += 1000;
    wheel(p, 0.01f, true);
    EXPECT_FLOAT_EQ(parameter(6).getRealValue(), 2.0f);
}

TEST_F(Pointer, ValueMarksOnTheTrack)
{
    constexpr float pointer = -1.0f;
    struct Case
    {
        unsigned index;
        float start;
        float x;
        float expected; // the mark's value, or where the pointer is
    };
    // Verb Decay's marks: 0.5 s strictly between 17 and 33, 25 s strictly between 139 and 155. Verb Damping's
    // (the same places, and 0 % between 78 and 94) show the edges, where the decay's curve would give the
    // same values.
    const Case cases[] = {
        {1, 8, 25, 0.5f},    {1, 8, 18, 0.5f},    {1, 8, 32, 0.5f},    {1, 8, 147, 25},
        {1, 8, 154, 25},     {1, 8, 139, pointer}, {5, 50, 33, pointer}, {5, 50, 17.5f, -100},
        {5, 50, 78, pointer}, {5, 50, 86, 0},     {5, 50, 94, pointer},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.index << " x " << c.x);
        nowMs += 10'000;
        auto& slider = addSlider(c.index, c.start);
        click(at(slider, c.x, 28.0f));
        if (c.expected != pointer)
        {
            EXPECT_FLOAT_EQ(parameter(c.index).getRealValue(), c.expected);
        }
        else
        {
            // The handle's centre jumped to the pointer (to within the anchor's whole pixel and the grid).
            EXPECT_NEAR(parameter(c.index).getValue(), (c.x - 25.0f) / 122.0f, 2.5f / 122.0f);
            EXPECT_NEAR(slider.handleCentre().x - static_cast<float>(slider.getX()), c.x, 2.5f);
        }
        controls.clear();
    }
}

TEST_F(Pointer, APressOnTheHandleMovesNothingAndOffItTheHandleJumps)
{
    auto& mix = addSlider(16, 50.0f);
    const auto grip = handleCentreOf(mix);
    click(grip + juce::Point<float>(6.0f, -6.0f));
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 50.0f);
    nowMs += 1000;
    // Between the value marks at 25 % and 50 %.
    click(at(mix, 210.0f, 30.0f));
    EXPECT_FLOAT_EQ(parameter(16).getRealValue(), 40.0f);
    EXPECT_FLOAT_EQ(mix.handleCentre().x, 210.0f);
}

TEST_F(Pointer, CtrlDragsInWholeFineSteps)
{
    auto& mix = addSlider(16, 50.0f);
    const auto grip = handleCentreOf(mix);
    press(grip, ctrl);
    float last = parameter(16).getRealValue();
    for (int dx = 1; dx <= 20; ++dx)
    {
        moveTo(grip + juce::Point<float>(static_cast<float>(dx), 0.0f), ctrl);
        const float now = parameter(16).getRealValue();
        // 1 % per step; a step every two step widths (2 x 2.5 pixels), rounded.
        EXPECT_TRUE(now == last || now == last + 1.0f) << "at " << dx << ": " << last << " to " << now;
        last = now;
    }
    release(grip + juce::Point<float>(20.0f, 0.0f), ctrl);
    EXPECT_GT(last, 52.0f);
    EXPECT_LT(last, 58.0f); // a plain drag of 20 pixels makes 8 %
}

// Presses within 5.5 pixels of a range's centre line are the range's, not a handle's.
TEST_F(Pointer, RangeHandlesLeaveTheCentreBand)
{
    auto& low = addSlider(7, 100.0f);
    auto& high = addSlider(8, 2900.0f);
    struct Case
    {
        float y; // from the range's centre line, down
        unsigned hits; // the parameter whose gesture begins; 0 for none
    };
    const Case cases[] = {{-7, 7}, {-6, 7}, {-5, 0}, {0, 0}, {5, 0}, {6, 8}, {7, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.y);
        nowMs += 10'000;
        GestureRecorder lowHost(parameter(7));
        GestureRecorder highHost(parameter(8));
        editor->pressesFrom.clear();
        const juce::Point<float> p {static_cast<float>(low.getX()) + 120.0f, 36.0f + 35.0f + c.y};
        press(p);
        EXPECT_EQ(lowHost.begins, c.hits == 7 ? 1 : 0);
        EXPECT_EQ(highHost.begins, c.hits == 8 ? 1 : 0);
        EXPECT_EQ(editor->pressesFrom.size(), c.hits == 0 ? 1u : 0u);
        release(p);
    }
    (void) high;
}
} // namespace control_pointer_window_test
} // namespace
