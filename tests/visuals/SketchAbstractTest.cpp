/*
 * Drives the abstract main visual with probe children and a clock the test moves, and checks
 * smoothing, visibility, input routing, refresh timing and error handling. TestVisual publishes
 * normalised value pairs and its frame() repeats the host's sequence of pull, set-up, render and
 * smoother step; some tests call those steps singly to look at the state between them. InputSketch
 * records what reaches a child, and dispatchMouse reports value changes and gesture marks through
 * vectors owned by the test. The section ids given to the children decide their bounds and whether
 * the advanced pane hides them.
 */
#include "KDJAudioParameter.h"
#include "KDJControl.h"
#include "KDJSketchAbstract.h"
#include "ValueCurves.h"
#include "VisualsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using visualstest::ProbeSketch;

namespace
{
namespace sketch_abstract_test
{
using ValuePair = KDJSketchAbstract::ValuePair;

// A child that counts its activations, takes the mouse where the test says and reports what it received.
class InputSketch : public ProbeSketch
{
public:
    explicit InputSketch(int sketchId, bool lazy = false) : ProbeSketch(sketchId, lazy) {}

    // Records the event before deciding anything, so the lists also show events the child then
    // declines. Only a drag can report a change, and only when the test has set dragChanges to a
    // parameter index; -1 turns that off.
    bool handleMouse(int kind, const juce::MouseEvent& event, std::vector<ValueChange>& changes) override
    {
        events.push_back(kind);
        positions.push_back(event.position);
        if (kind == mouseDrag && dragChanges >= 0)
            changes.push_back({dragChanges, 0.5f, event.mods.getRawFlags(), true});
        return takesMouse;
    }

    // Offers its parameters whatever key is passed and appends to what is already in the list.
    // Refusing a key such as 'x' is therefore not this child's doing.
    void collectArrowKeyParameters(const juce::KeyPress&, std::vector<int>& parameters) override
    {
        parameters.insert(parameters.end(), arrowParameters.begin(), arrowParameters.end());
    }

    // Counts calls in both directions: becoming active and becoming inactive each add one.
    void activeChanged() override { ++activations; }

    std::vector<int> events;
    std::vector<juce::Point<float>> positions;
    bool takesMouse = true;
    int dragChanges = -1;
    std::vector<int> arrowParameters;
    int activations = 0;
};

// The main visual with a clock the test moves, and the host's part of a frame.
class TestVisual : public KDJSketchAbstract
{
public:
    // The clock lambda reads now through this, so a test moves the visual's time by assigning now,
    // and the object has to stay where it was built.
    TestVisual() : KDJSketchAbstract({866, 396, false}, [this] { return now; }) {}

    // Pull, set-up, render and the host's steps after the frame (software path).
    void frame(bool valuesChanged = false, bool rebuild = false)
    {
        // The pull has to come first, since set-up and render work on the values it computes.
        // Advancing the smoother last means this frame is drawn with the level it was pulled at.
        pullParameterValues(valuesChanged, values);
        setupGPU({nullptr, 1.0f, 1.0f}, rebuild || firstFrame);
        firstFrame = false;
        render({nullptr, 1.0f, 1.0f}, std::nullopt, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        smoother.advance();
        refreshAll = false;
    }

    // Takes normalised values, the latest first. Different numbers imitate a parameter that moved
    // twice between two pulls.
    void publish(int index, float latest, float earlier) { values[static_cast<std::size_t>(index)].store({latest, earlier}); }

    double now = 0.0;
    ParameterValues values {};
    bool firstFrame = true;
};

// The event carries no component, so positions are in the visual's own units. downAt is separate
// from at because a drag has to keep its press point while it moves.
juce::MouseEvent mouse(juce::Point<float> at, juce::Point<float> downAt, int clicks = 1,
                       juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return {juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr,
            juce::Time(), downAt, juce::Time(), clicks, false};
}

TEST(SketchAbstract, SmootherStartsAtASixthPerFrame)
{
    KDJSketchAbstract::Smoother smoother;
    // At 60 frames a second a frame lasts 16.7 ms, a sixth of 100 ms. The coefficient equals
    // exp(-5 / 6), so six frames leave exp(-5), about 0.7 %, of a change. Doubling the time halves
    // the step.
    EXPECT_FLOAT_EQ(smoother.timeMs.load(), 100.0f);
    EXPECT_FLOAT_EQ(smoother.step.load(), 1.0f / 6.0f);
    EXPECT_NEAR(smoother.coefficient.load(), 0.4345982f, 1e-7f);
    smoother.setTimeMs(200.0f);
    EXPECT_FLOAT_EQ(smoother.step.load(), 1.0f / 12.0f);
}

TEST(SketchAbstract, FirstPullTakesEveryValueWithoutAFade)
{
    TestVisual visual;
    for (int i = 0; i < 34; ++i)
        visual.publish(i, 0.25f, 0.75f);
    // The flag says nothing changed, yet the first pull reads each of the 34 values. It uses only
    // the latest half, so the 0.75 in the earlier half causes neither a rise nor a fall.
    visual.pullParameterValues(false, visual.values);
    for (int i = 0; i < 34; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_TRUE(visual.changed[k] && visual.smoothedChanged[k]) << i;
        EXPECT_EQ(visual.smoothedNormalised[k], 0.25f) << i;
        EXPECT_EQ(*visual.targetView[k].value, snapValue(k, normalisedToValue(k, 0.25f))) << i;
        EXPECT_EQ(*visual.smoothedView[k].value, *visual.targetView[k].value) << i;
        EXPECT_FALSE(*visual.targetView[k].rising || *visual.targetView[k].falling) << i;
    }
    EXPECT_FALSE(visual.smoother.active.load());
    // The pair the editor published is left alone: nothing has been consumed.
    EXPECT_EQ(visual.values[0].load().earlier, 0.75f);
}

TEST(SketchAbstract, PairSeenInPassingRisesAndFallsAndIsConsumed)
{
    TestVisual visual;
    visual.publish(5, 0.5f, 0.5f);
    // Settles the target at 0.5 first. From there the earlier value 0.2 is a fall and the latest
    // value 0.7 a rise, which is why both flags are expected after the next pull.
    visual.pullParameterValues(false, visual.values);

    // The editor saw 0.2 and then 0.7: the target passes through both.
    visual.publish(5, 0.7f, 0.2f);
    visual.pullParameterValues(true, visual.values);
    EXPECT_TRUE(visual.changed[5]);
    EXPECT_TRUE(visual.rising[5]);
    EXPECT_TRUE(visual.falling[5]);
    EXPECT_TRUE(visual.smoothedRising[5] && visual.smoothedFalling[5]);
    EXPECT_EQ(visual.targetNormalised[5], 0.7f);
    // The pull writes the latest value over the earlier one, so a following pull does not report
    // the same detour again.
    const auto pair = visual.values[5].load();
    EXPECT_EQ(pair.latest, 0.7f);
    EXPECT_EQ(pair.earlier, 0.7f);
    // Untouched parameters are not flagged.
    EXPECT_FALSE(visual.changed[4] || visual.rising[4] || visual.falling[4]);
}

TEST(SketchAbstract, ChangeIsSmoothedOverSixFramesThenSettles)
{
    TestVisual visual;
    visual.publish(2, 0.2f, 0.2f);
    visual.frame();
    visual.publish(2, 0.8f, 0.8f);

    // Each frame of the fade keeps 0.4346 of the distance left; the pull after it settles on the target.
    float expected = 0.2f;
    int smoothingFrames = 0;
    for (int frame = 0; frame < 10; ++frame)
    {
        // Only the first pull is flagged; the later ones must carry the fade on by themselves.
        visual.pullParameterValues(frame == 0, visual.values);
        if (visual.smoother.level.load() != 1.0f)
        {
            ++smoothingFrames;
            // The first frame gives 0.8 - 0.6 x 0.4346 = 0.539 and the second 0.8 - 0.6 x 0.1889 =
            // 0.687. The level reaches 1 after six steps, and the pull then takes the target
            // exactly instead of creeping toward it.
            expected = 0.8f + (expected - 0.8f) * 0.4345982f;
            EXPECT_NEAR(visual.smoothedNormalised[2], expected, 1e-6f) << "frame " << frame;
            EXPECT_TRUE(visual.smoothedChanged[2]) << "frame " << frame;
            EXPECT_NE(*visual.smoothedView[2].value, *visual.targetView[2].value) << "frame " << frame;
        }
        else
        {
            EXPECT_EQ(visual.smoothedNormalised[2], 0.8f) << "frame " << frame;
            EXPECT_EQ(*visual.smoothedView[2].value, *visual.targetView[2].value) << "frame " << frame;
        }
        visual.smoother.advance();
    }
    EXPECT_EQ(smoothingFrames, 6);
    EXPECT_FALSE(visual.smoother.active.load());

    // A flagged pull with nothing different restarts the fade for six frames, and its end is announced.
    int finished = 0;
    struct Counter : KDJSignals::Trackable
    {
        int* count;
        void hit() { ++*count; }
    } counter;
    counter.count = &finished;
    visual.smoother.onFinished.connect(&Counter::hit, &counter);
    int frames = 0;
    visual.pullParameterValues(true, visual.values);
    while (visual.smoother.level.load() != 1.0f && frames < 20)
    {
        ++frames;
        visual.smoother.advance();
        visual.pullParameterValues(false, visual.values);
    }
    EXPECT_EQ(frames, 6);
    // Goes one step past the end, to show that the announcement has come exactly once by then and
    // is not repeated.
    visual.smoother.advance();
    visual.pullParameterValues(false, visual.values);
    EXPECT_EQ(finished, 1);
}

TEST(SketchAbstract, WithSmoothingOffEveryChangeJumps)
{
    TestVisual visual;
    // Uses up the first pull, which jumps to its values in any case; only a later change can show
    // that switching smoothing off has an effect.
    visual.frame();
    visual.smoother.enabled = false;
    visual.publish(9, 0.9f, 0.9f);
    visual.pullParameterValues(true, visual.values);
    EXPECT_EQ(visual.smoothedNormalised[9], 0.9f);
    EXPECT_TRUE(visual.smoothedChanged[9]);
}

TEST(SketchAbstract, ClosedPaneHidesItsSectionsAndDeactivatesThemOnce)
{
    TestVisual visual;
    auto reverb = std::make_shared<InputSketch>(0);
    auto dry = std::make_shared<InputSketch>(3);
    reverb->fill(0, 0xFF00FF00u);
    dry->fill(0, 0xFFFF0000u);
    visual.children = {reverb, dry};
    visual.advancedPaneOpen = true;
    visual.frame();
    ASSERT_EQ(visual.visibleChildren.size(), 2u);
    EXPECT_TRUE(dry->active);
    EXPECT_EQ(dry->activations, 1);

    visual.advancedPaneOpen = false;
    // Several frames with the pane closed show that the child is told once about the change, not
    // once per frame.
    for (int i = 0; i < 3; ++i)
        visual.frame();
    ASSERT_EQ(visual.visibleChildren.size(), 1u);
    EXPECT_EQ(visual.visibleChildren[0], reverb);
    EXPECT_FALSE(dry->active);
    EXPECT_EQ(dry->activations, 2) << "one call when the pane closes, none in the frames after";
    EXPECT_EQ(reverb->activations, 1);
    // Nor does it take the mouse while hidden.
    std::vector<QRVSketch::ValueChange> changes;
    std::vector<KDJSketchAbstract::GestureMark> marks;
    visual.dispatchMouse(QRVSketch::mouseDown, mouse({550, 100}, {550, 100}), changes, marks);
    EXPECT_TRUE(dry->events.empty());

    // Coming back forces a full redraw of the section.
    visual.advancedPaneOpen = true;
    // Stops before render so that forceRedraw can be read as set-up left it.
    visual.pullParameterValues(false, visual.values);
    visual.setupGPU({nullptr, 1.0f, 1.0f}, false);
    EXPECT_TRUE(dry->forceRedraw);
    EXPECT_EQ(dry->activations, 3);
}

TEST(SketchAbstract, DragStaysWithTheChildUnderThePressAndOpensOneGesture)
{
    TestVisual visual;
    auto reverb = std::make_shared<InputSketch>(0);  // (0, 36, 230, 48)
    auto sidebar = std::make_shared<InputSketch>(2); // (454, 64, 54, 54)
    reverb->dragChanges = 7;
    visual.children = {reverb, sidebar};
    std::vector<QRVSketch::ValueChange> changes;
    std::vector<KDJSketchAbstract::GestureMark> marks;

    const juce::Point<float> press {10.0f, 40.0f};
    EXPECT_TRUE(visual.dispatchMouse(QRVSketch::mouseDown, mouse(press, press), changes, marks));
    // The child gets an enter before its first press, because the pointer was over no child until
    // then. The position below is the press less the section's origin: (10, 40) - (0, 36) = (10,
    // 4).
    EXPECT_EQ(reverb->events, (std::vector<int> {QRVSketch::mouseEnter, QRVSketch::mouseDown}));
    EXPECT_EQ(reverb->positions.back(), juce::Point<float>(10.0f, 4.0f)) << "in section units";
    EXPECT_EQ(visual.focusedChild.load(), 0);

    // Dragged over the sidebar: still the reverb's drag, one begin for the parameter however many moves.
    for (int i = 0; i < 3; ++i)
        visual.dispatchMouse(QRVSketch::mouseDrag, mouse({470.0f, 80.0f}, press), changes, marks);
    EXPECT_TRUE(sidebar->events.empty());
    // The enter and the press plus three drags. The first drag that reports parameter 7 opens its
    // gesture, and the following ones find it open and add no mark.
    EXPECT_EQ(reverb->events.size(), 5u);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].parameter, 7);
    EXPECT_TRUE(marks[0].begin);

    // The release also goes to the child that was pressed, although the pointer is over the
    // sidebar, and it closes the gesture with a mark whose begin is false.
    visual.dispatchMouse(QRVSketch::mouseUp, mouse({470.0f, 80.0f}, press), changes, marks);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].parameter, 7);
    EXPECT_FALSE(marks[1].begin);
    EXPECT_TRUE(visual.openGestures.empty());

    // A move onto the sidebar: the reverb hears its exit, the sidebar its enter and the move.
    visual.dispatchMouse(QRVSketch::mouseMove, mouse({470.0f, 80.0f}, {470.0f, 80.0f}), changes, marks);
    EXPECT_EQ(reverb->events.back(), QRVSketch::mouseExit);
    EXPECT_EQ(sidebar->events, (std::vector<int> {QRVSketch::mouseEnter, QRVSketch::mouseMove}));
    // Off every child: the sidebar's exit, and the event is not the visual's.
    EXPECT_FALSE(visual.dispatchMouse(QRVSketch::mouseMove, mouse({300.0f, 300.0f}, {300.0f, 300.0f}), changes, marks));
    EXPECT_EQ(sidebar->events.back(), QRVSketch::mouseExit);
}

TEST(SketchAbstract, SectionsWithAControlOfTheirOwnAreNotHitTested)
{
    TestVisual visual;
    auto wet = std::make_shared<InputSketch>(4);
    visual.children = {wet};
    // With the pane open the section is visible, so a refused press cannot be put down to hiding.
    visual.advancedPaneOpen = true;
    std::vector<QRVSketch::ValueChange> changes;
    std::vector<KDJSketchAbstract::GestureMark> marks;
    EXPECT_FALSE(visual.dispatchMouse(QRVSketch::mouseDown, mouse({600, 100}, {600, 100}), changes, marks));
    EXPECT_TRUE(wet->events.empty());
}

TEST(SketchAbstract, DoubleClickFocusTakesTwoClicks)
{
    struct Case
    {
        const char* name;
        bool doubleClick;
        int clicks;
        int focusedBefore;
        int expected;
    };
    // The press lands on section 0. In double-click mode one click there keeps a focus it already
    // has, but with section 1 focused it clears the focus to -1 without giving it to section 0.
    const Case cases[] = {
        {"single-click mode", false, 1, -1, 0},
        {"double-click mode, one click", true, 1, -1, -1},
        {"double-click mode, two clicks", true, 2, -1, 0},
        {"double-click mode, one click keeps it", true, 1, 0, 0},
        {"double-click mode, one click on another", true, 1, 1, -1},
    };
    for (const auto& c : cases)
    {
        TestVisual visual;
        visual.children = {std::make_shared<InputSketch>(0), std::make_shared<InputSketch>(2)};
        visual.doubleClickFocus = c.doubleClick;
        visual.focusedChild = c.focusedBefore;
        std::vector<QRVSketch::ValueChange> changes;
        std::vector<KDJSketchAbstract::GestureMark> marks;
        visual.dispatchMouse(QRVSketch::mouseDown, mouse({10, 40}, {10, 40}, c.clicks), changes, marks);
        EXPECT_EQ(visual.focusedChild.load(), c.expected) << c.name;
    }
}

TEST(SketchAbstract, HeldArrowKeyStepsEachPressAndReleasesOnce)
{
    TestVisual visual;
    auto reverb = std::make_shared<InputSketch>(0);
    reverb->arrowParameters = {1};
    visual.children = {reverb};
    KDJAudioParameter parameter(1, parameterDefinitions[1].defaultValue);
    juce::KDJBlankControl control(&parameter, 1, {});
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override { ++values; }
        void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
        int values = 0, begins = 0, ends = 0;
    } recorder;
    parameter.addListener(&recorder);
    visual.controlLookup = [&](unsigned index) -> juce::KDJControl* { return index == 1 ? &control : nullptr; };
    visual.focusedChild = 0;
    juce::Component originator;
    bool down = true;
    // Stands in for the real keyboard: the visual asks this whether a held key is still down, so
    // the test releases the key by changing down.
    visual.setKeyDownQuery([&](int) { return down; });

    const float start = parameter.getValue();
    EXPECT_TRUE(visual.keyPressed(juce::KeyPress(juce::KeyPress::upKey), &originator));
    // A second press without a release in between acts like key repeat: the value steps again, but
    // the key is recorded once and the gesture stays open, so begins remains 1.
    EXPECT_TRUE(visual.keyPressed(juce::KeyPress(juce::KeyPress::upKey), &originator));
    EXPECT_GT(parameter.getValue(), start);
    EXPECT_EQ(recorder.values, 2) << "stepped twice";
    ASSERT_EQ(visual.heldArrowKeys.size(), 1u);
    EXPECT_EQ(visual.heldArrowKeys.begin()->second, std::vector<int> {1}) << "recorded once";
    EXPECT_EQ(recorder.begins, 1);
    // The control's own tick keeps the gesture open while the visual holds the key.
    control.tick(false);
    EXPECT_EQ(recorder.ends, 0);

    down = false;
    EXPECT_TRUE(visual.keyStateChanged(false, &originator));
    EXPECT_EQ(recorder.ends, 1) << "released once";
    EXPECT_TRUE(visual.heldArrowKeys.empty());
    // A key no child collects is not the visual's.
    EXPECT_FALSE(visual.keyPressed(juce::KeyPress('x'), &originator));
    // The recorder is declared after the parameter and so destroyed before it; without this the
    // parameter would keep a pointer to a listener that is gone.
    parameter.removeListener(&recorder);
}

TEST(SketchAbstract, RefreshAllLastsOneFrameEachSecondAndAfterAMeterReset)
{
    TestVisual visual;
    auto lazy = std::make_shared<ProbeSketch>(0, true);
    const auto paints = lazy->fill(0, 0xFF00FF00u);
    visual.children = {lazy};

    struct Step
    {
        double at;
        bool reset;
        bool refresh;
    };
    // The stamp starts at 0: the first full refresh comes a second later, then every second; a reset
    // refreshes at once and restarts the second.
    const Step steps[] = {{0, false, true},  {500, false, false}, {999, false, false}, {1000, false, true},
                          {1016, false, false}, {1500, true, true}, {2400, false, false}, {2500, false, true}};
    bool firstFrame = true;
    for (const auto& step : steps)
    {
        visual.now = step.at;
        if (step.reset)
            visual.resetMeters();
        // Marked dirty in each step, so a missing repaint can only mean that the lazy child was
        // held back, not that it had nothing to draw.
        lazy->layers[0].state = 1;
        const int before = *paints;
        visual.pullParameterValues(false, visual.values);
        visual.setupGPU({nullptr, 1.0f, 1.0f}, firstFrame);
        EXPECT_EQ(visual.refreshAll, step.refresh) << "at " << step.at;
        visual.render({nullptr, 1.0f, 1.0f}, std::nullopt, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        // A lazy child's dirty layer is repainted only in a refreshing frame (or its first).
        EXPECT_EQ(*paints > before, step.refresh || firstFrame) << "at " << step.at;
        visual.refreshAll = false;
        firstFrame = false;
    }
}

TEST(SketchAbstract, ThrowingChildLeavesTheFrameAndTheOthersGoOn)
{
    TestVisual visual;
    auto bad = std::make_shared<InputSketch>(0);
    auto good = std::make_shared<InputSketch>(2);
    bad->setLayerDrawFunction(0, [](gfx::Canvas*) { throw std::runtime_error("draw failed"); });
    const auto goodPaints = good->fill(0, 0xFFFF0000u);
    visual.children = {bad, good};
    visual.frame();
    // The exception comes up during the first frame's drawing; this second one shows that the
    // visual carries on with the remaining child.
    visual.frame();
    EXPECT_TRUE(visual.hasFailed(0));
    ASSERT_EQ(visual.visibleChildren.size(), 1u);
    EXPECT_EQ(visual.visibleChildren[0], good);
    EXPECT_FALSE(bad->active);

    // The image starts out transparent and has the visual's size, so section coordinates can be
    // used directly: (10, 40) lies in section 0 and (460, 70) in section 2.
    juce::Image image(juce::Image::ARGB, 866, 396, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    visual.paintSoftware(g);
    EXPECT_EQ(image.getPixelAt(10, 40).getAlpha(), 0) << "the failed child shows nothing";
    EXPECT_EQ(image.getPixelAt(460, 70).getARGB(), 0xFFFF0000u);
    EXPECT_GE(*goodPaints, 1);
}

TEST(SketchAbstract, DependenciesDimTheirSectionWhileAnyFlagIsSet)
{
    TestVisual visual;
    auto reverb = std::make_shared<InputSketch>(0);
    auto sidebar = std::make_shared<InputSketch>(2);
    visual.children = {reverb, sidebar};
    // One set flag is enough to dim: parameter 4 is off here but 12 is on. The sidebar has no
    // entry and stays as it was.
    visual.setSectionDependencies({{0, {{4, false}, {12, true}}}});
    EXPECT_TRUE(reverb->effectiveDimmed && reverb->dimChanged);
    EXPECT_FALSE(sidebar->effectiveDimmed);
    // Cleared by hand so that the next checks see only changes made after this point; a call that
    // leaves the dimming alone must not set it again.
    reverb->dimChanged = false;
    visual.setSectionDependencies({{2, {{4, false}}}});
    EXPECT_TRUE(reverb->effectiveDimmed) << "a section without an entry keeps its state";
    EXPECT_FALSE(reverb->dimChanged);
    visual.setSectionDependencies({{0, {{4, false}, {12, false}}}});
    EXPECT_FALSE(reverb->effectiveDimmed);
    EXPECT_TRUE(reverb->dimChanged);
}
} // namespace sketch_abstract_test
} // namespace
