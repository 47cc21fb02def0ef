/*
 * Drives a KDJSketchPublic component with no window and no GL context, calling its build, frame
 * and mouse entry points directly on the test thread. The tests hand a meter registry and an audio
 * configuration to createSketch and run a frame where values stored on the host have to reach the
 * visual. They then look behind the host, either at the product's visual or at a small substitute
 * that the host's visualFactory returns. A substitute's factory has to be in place before
 * createSketch, since that call runs it.
 */
#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDJControl.h"
#include "KDJSketchControl.h"
#include "KDJSketchPublic.h"
#include "QRV0417KDJSketch.h"
#include "ValueCurves.h"
#include "ValueSteps.h"
#include "VisualsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace
{
namespace visual_host_test
{
// The null first member stands for the GL context, so these frames are software ones; the second
// member is the scale, here one pixel per unit.
constexpr QRVRenderContext software {nullptr, 1.0f, 1.0f};

// Only the rate and the output count vary. Two calls with the same arguments therefore give equal
// configurations, which the tests of the build key rely on.
KDSketchAudioParams config(double rate = 48000.0, int outputs = 2)
{
    KDSketchAudioParams a;
    a.dspBlockSize = a.maxBlockSize = 256;
    a.dspSampleRate = a.sampleRate = rate;
    a.numInputChannels = 2;
    a.numOutputChannels = outputs;
    return a;
}

// The reference cast throws std::bad_cast for a visual of another type instead of returning null.
// The host must already have a visual, and the returned reference ends with it, so fetch it again
// after a rebuild.
QRV0417KDJSketch& product(KDJSketchPublic& host)
{
    return dynamic_cast<QRV0417KDJSketch&>(*host.getSketch());
}

// A child that takes the mouse and, on a drag, asks for one parameter at the value it was given.
class DraggableSketch : public visualstest::ProbeSketch
{
public:
    DraggableSketch() : ProbeSketch(0) {}

    // Only a drag adds a change; press and release are taken without one, so the parameter can
    // move only between them. The raw modifier flags travel with the change because they help
    // decide its granularity.
    bool handleMouse(int kind, const juce::MouseEvent& event, std::vector<ValueChange>& changes) override
    {
        if (kind == mouseDrag)
            changes.push_back({parameter, value, event.mods.getRawFlags(), quantise});
        return kind == mouseDown || kind == mouseDrag || kind == mouseUp;
    }

    int parameter = 0;
    float value = 0.5f;
    bool quantise = true;
};

// The child is held twice: in children, where the base class finds it, and under its own type, so
// that a test can set its fields between events.
class DragVisual : public KDJSketchAbstract
{
public:
    explicit DragVisual(const QRVSketch::VisualParams& p) : KDJSketchAbstract(p)
    {
        child = std::make_shared<DraggableSketch>();
        children.push_back(child);
    }

    // Throws from within the host's frame while the flag is set, so one visual can fail in one
    // frame and work in the next.
    void updateVisualState(float) override
    {
        if (throwInFrame)
            throw std::runtime_error("frame failed");
    }

    std::shared_ptr<DraggableSketch> child;
    bool throwInFrame = false;
};

class VisualHost : public ::testing::Test
{
protected:
    VisualHost() { host->setBounds(0, 0, 866, 396); }

    // Both halves run in order on the calling thread, so the effect of a setter can be checked as
    // soon as this returns.
    void frame()
    {
        host->prepareFrame(software);
        host->renderFrame(software);
    }

    // The host is both the event's component and its originator, so positions are in the host's
    // coordinates. Within one gesture downAt must stay at the press while at moves.
    juce::MouseEvent mouse(juce::Point<float> at, juce::Point<float> downAt, juce::ModifierKeys mods)
    {
        return {juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, host.get(),
                host.get(), juce::Time(), downAt, juce::Time(), 1, false};
    }

    // Declared before the host, which is built from it, so that the host is destroyed first.
    KDJAudioProcessor processor;
    std::unique_ptr<KDJSketchPublic> host = std::make_unique<KDJSketchPublic>(processor, false);
};

TEST_F(VisualHost, BuildsOncePerRegistryAndConfiguration)
{
    auto first = std::make_shared<MeterMessaging>(9);
    host->createSketch(first, config());
    ASSERT_TRUE(host->hasSketch());
    // Kept to compare addresses: an equal key must leave this very object in place.
    auto* built = host->getSketch();
    EXPECT_TRUE(first->isActive());
    EXPECT_FALSE(first->isSuspended());
    host->createSketch(first, config());
    EXPECT_EQ(host->getSketch(), built) << "an equal key builds nothing";

    // A new sample rate comes with a new DSP and registry: the old one is cleared, the new one runs.
    auto second = std::make_shared<MeterMessaging>(9);
    // Both parts of the key change here, the registry and the sample rate. The rate check on the
    // display below then proves that the new visual got the new configuration.
    host->createSketch(second, config(44100.0));
    ASSERT_TRUE(host->hasSketch());
    EXPECT_EQ(product(*host).reverbDisplay->sampleRate, 44100.0f);
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(first->isSuspended());
    EXPECT_TRUE(second->isActive());
    EXPECT_FALSE(second->isSuspended());

    // No outputs: no visual, the registry stays cleared; a usable configuration builds again.
    host->createSketch(second, config(44100.0, 0));
    // The registry is the same as in the build before and only the output count differs, so the
    // configuration alone is enough to drop the visual.
    EXPECT_FALSE(host->hasSketch());
    EXPECT_FALSE(second->isActive());
    host->createSketch(second, config(44100.0));
    EXPECT_TRUE(host->hasSketch());

    // After a GL context went, the same call builds again and the meters are back.
    host->releaseGPU();
    EXPECT_FALSE(second->isActive());
    // This key equals that of the last build, which by itself would build nothing; it takes effect
    // only because of the release before it.
    host->createSketch(second, config(44100.0));
    EXPECT_TRUE(second->isActive());
    EXPECT_FALSE(second->isSuspended());

    // An expired registry counts as none.
    std::weak_ptr<MeterMessaging> expired;
    {
        // The block destroys the only owner, so the weak pointer did once have a registry but can
        // no longer be locked when the host gets it.
        auto gone = std::make_shared<MeterMessaging>(9);
        expired = gone;
    }
    host->createSketch(expired, config());
    EXPECT_TRUE(host->hasSketch());
    // The visual is still built, only without a registry.
    EXPECT_EQ(host->registry, nullptr);
}

TEST_F(VisualHost, FailedBuildIsNotRetriedUntilTheKeyChanges)
{
    int builds = 0;
    // The count goes up before the throw, so failed attempts are counted too. The return type is
    // spelled out because a body that only throws would be deduced as void.
    host->visualFactory = [&builds](const QRVSketch::VisualParams&, const KDSketchAudioParams&,
                                    MeterMessaging*) -> std::unique_ptr<KDJSketchAbstract> {
        ++builds;
        throw std::bad_alloc();
    };
    auto registry = std::make_shared<MeterMessaging>(9);
    // Three calls with one key must give one attempt; otherwise a build that fails would be
    // repeated on every call. No exception may leave createSketch either, or the loop would end
    // the test.
    for (int frame = 0; frame < 3; ++frame)
        host->createSketch(registry, config());
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(host->hasSketch());
    // A failed build must not leave the registry active, as no visual is there to read it.
    EXPECT_FALSE(registry->isActive());
    frame(); // nothing to draw, nothing thrown
    host->createSketch(registry, config(96000.0));
    EXPECT_EQ(builds, 2);
}

// The first visual's frame uses up the pending changes, so the second can show the settings only
// if the build itself passes on the current values. No frame runs between that build and the
// checks.
TEST_F(VisualHost, ARebuiltVisualShowsEverySettingAtOnce)
{
    auto registry = std::make_shared<MeterMessaging>(9);
    host->createSketch(registry, config());
    host->theme.set(1);
    host->language.set(3);
    host->metering.set(false);
    host->focusIndex.set(7);
    host->advancedPaneOpen.set(true);
    host->keyboardFocusMode.set(1);
    host->setParameterDependency(0, 12, true);
    host->setHostPosition(4.0, 90.0);
    frame(); // the first visual takes every flag

    auto next = std::make_shared<MeterMessaging>(9);
    host->createSketch(next, config(44100.0));
    auto& visual = product(*host);
    EXPECT_TRUE(visual.advancedPaneOpen.load());
    EXPECT_EQ(visual.focusIndex, 7);
    EXPECT_EQ(visual.sidebar->focusIndex, 7);
    // Keyboard focus mode 1 arrives in the visual as doubleClickFocus being true.
    EXPECT_TRUE(visual.doubleClickFocus.load());
    EXPECT_EQ(visual.hostTempo, 90.0f);
    for (const auto& child : visual.children)
    {
        EXPECT_EQ(child->dark, child->id != 2) << "dark except the sidebar strip, section " << child->id;
        EXPECT_EQ(child->language, 3) << child->id;
        EXPECT_FALSE(child->metering) << child->id;
        EXPECT_TRUE(child->doubleClickFocus) << child->id;
        // The dependency set on section 0 dims the child of that section and must leave the others
        // undimmed.
        EXPECT_EQ(child->effectiveDimmed, child->id == 0) << child->id;
    }
}

TEST_F(VisualHost, SettingsAndDependenciesCrossOnceWithTheirLatestValue)
{
    host->createSketch(std::make_shared<MeterMessaging>(9), config());
    frame();
    auto& visual = product(*host);
    host->theme.set(1);
    host->theme.set(0);
    frame();
    EXPECT_FALSE(visual.dryMeter->dark) << "two changes before a frame: the later one";

    host->setParameterDependency(3, 16, true);
    frame();
    EXPECT_TRUE(visual.dryMeter->effectiveDimmed);
    // The frame just before took the flag down, so it can be up again only if this repeated call
    // raised it.
    host->setParameterDependency(3, 16, true);
    EXPECT_FALSE(host->dependenciesChanged.load()) << "the value already stored raises nothing";

    // An unchanged transport raises nothing either.
    host->setHostPosition(1.0, 100.0);
    frame();
    EXPECT_EQ(visual.hostTempo, 100.0f);
    // A marker written behind the host's back: if the host handed over 100 again, the 90 would be
    // gone after the next frame.
    visual.hostTempo = 90.0f;
    host->setHostPosition(1.0, 100.0);
    frame();
    EXPECT_EQ(visual.hostTempo, 90.0f) << "the same transport again is not handed over";
    // The visual draws the tempo, not the position: a transport rolling at one tempo asks for no frame.
    host->setHostPosition(2.0, 100.0);
    // This relies on the frame above having lowered the flag. Position 1 became 2 while the tempo
    // stayed at 100, so the flag must still be down.
    EXPECT_FALSE(host->inputArrived.load()) << "the position moved, the tempo did not";
    host->setHostPosition(2.0, 120.0);
    EXPECT_TRUE(host->inputArrived.load()) << "a new tempo";
    frame();
    EXPECT_EQ(visual.hostTempo, 120.0f);

    // A value pair stored again raises nothing; a changed one does.
    for (const auto& [current, before, raised] : {std::tuple {0.25f, 0.5f, true}, {0.25f, 0.5f, false}, {0.25f, 0.25f, true}})
    {
        // The flag is lowered by hand since no frame runs in this loop. The stored pair carries
        // over from case to case: 0.25, 0.5 is new, the same pair again is quiet, and 0.25, 0.25
        // differs only in its second value but still counts as a change.
        host->parameterValuesChanged.store(false);
        // The result tells whether the parameter exists, not whether the pair changed, so it is
        // true for the repeated pair as well.
        EXPECT_TRUE(host->storeParameterValue(26, current, before));
        EXPECT_EQ(host->parameterValuesChanged.load(), raised) << current << ", " << before;
        EXPECT_EQ(host->getParameterValue(26), std::make_pair(current, before));
    }
    EXPECT_FALSE(host->storeParameterValue(34, 1.0f, 1.0f)) << "no such parameter";

    // Metering back on resets every meter.
    visual.dryMeter->target = -3.0f;
    // The target of -3 was written by the test alone, so its survival shows that nothing was
    // reset, and finding the minimum later shows that something was.
    host->metering.set(false);
    frame();
    EXPECT_EQ(visual.dryMeter->target, -3.0f) << "switching off resets nothing";
    host->metering.set(true);
    frame();
    EXPECT_EQ(visual.dryMeter->target, visual.dryMeter->minimum);
}

TEST_F(VisualHost, DraggedValuesFollowTheGranularityAndMidiLearn)
{
    DragVisual* visual = nullptr;
    // The host owns the visual; the raw pointer only lets the test reach it and is valid until the
    // host replaces or drops it.
    host->visualFactory = [&visual](const QRVSketch::VisualParams& p, const KDSketchAudioParams&, MeterMessaging*) {
        auto made = std::make_unique<DragVisual>(p);
        visual = made.get();
        return made;
    };
    host->createSketch({}, config());
    ASSERT_NE(visual, nullptr);
    // Dry Gain at -9.6 dB: fine -9.7, standard -9.5, coarse -9, so the cases tell the levels apart.
    auto& parameter = *processor.parameters[17];
    const float dragged = 0.5123f;
    visual->child->parameter = 17;
    visual->child->value = dragged;
    // If neighbouring levels rounded 0.5123 to the same value, a case that picked the wrong one
    // would still pass.
    ASSERT_NE(quantiseNormalised(17, 0, dragged), quantiseNormalised(17, 1, dragged));
    ASSERT_NE(quantiseNormalised(17, 1, dragged), quantiseNormalised(17, 2, dragged));

    using M = juce::ModifierKeys;
    struct Case
    {
        const char* name;
        int preference; // 1 coarse
        int modifiers;
        bool quantise;
        // The level passed to quantiseNormalised for the expected value: 0 is fine, 1 standard, 2
        // coarse.
        int level;
    };
    // Shift swaps coarse and standard, and Ctrl gives fine under either preference. With both held
    // the coarse preference stays coarse, so the result is not simply that of Ctrl. A change that
    // is not to be quantised is expected on the fine step even though the preference is coarse.
    const Case cases[] = {
        {"coarse", 1, 0, true, 2},
        {"coarse, Shift", 1, M::shiftModifier, true, 1},
        {"coarse, Ctrl", 1, M::ctrlModifier, true, 0},
        {"coarse, Ctrl+Shift", 1, M::ctrlModifier | M::shiftModifier, true, 2},
        {"standard", 0, 0, true, 1},
        {"standard, Shift", 0, M::shiftModifier, true, 2},
        {"standard, Ctrl", 0, M::ctrlModifier, true, 0},
        {"not quantised", 1, 0, false, 0},
    };
    const juce::Point<float> press {20.0f, 50.0f};
    for (const auto& c : cases)
    {
        host->granularity.set(c.preference);
        visual->child->quantise = c.quantise;
        // Back to 0 first, since several cases expect the same value and a leftover from an
        // earlier one could pass for a result.
        parameter.setValueNotifyingHost(0.0f);
        const int openBefore = parameter.openGestureCount(0);
        const M mods(c.modifiers | M::leftButtonModifier);
        host->mouseDown(mouse(press, press, mods));
        host->mouseDrag(mouse({30.0f, 50.0f}, press, mods));
        EXPECT_EQ(parameter.openGestureCount(0), openBefore + 1) << c.name;
        // A second drag of the same gesture: after the single release the count must still be back
        // at openBefore.
        host->mouseDrag(mouse({40.0f, 50.0f}, press, mods));
        host->mouseUp(mouse({40.0f, 50.0f}, press, mods));
        EXPECT_EQ(parameter.getValue(), quantiseNormalised(17, c.level, dragged)) << c.name;
        EXPECT_EQ(parameter.openGestureCount(0), openBefore) << c.name << ": the gesture ends with the release";
    }

    // MIDI learn: nothing changes and no gesture opens.
    host->midiLearnActive = true;
    parameter.setValueNotifyingHost(0.0f);
    const float before = parameter.getValue();
    host->mouseDown(mouse(press, press, M::leftButtonModifier));
    host->mouseDrag(mouse({30.0f, 50.0f}, press, M::leftButtonModifier));
    // Compared with zero, not with a baseline: the cases above must have closed whatever they
    // opened.
    EXPECT_EQ(parameter.openGestureCount(0), 0);
    host->mouseUp(mouse({30.0f, 50.0f}, press, M::leftButtonModifier));
    EXPECT_EQ(parameter.getValue(), before);
}

TEST_F(VisualHost, EventsTheVisualDoesNotTakeReachTheEditor)
{
    struct Parent : juce::Component
    {
        void mouseDown(const juce::MouseEvent& e) override { downs.push_back(e.position); }
        std::vector<juce::Point<float>> downs;
    } parent;
    parent.setBounds(0, 0, 866, 396);
    // The parent only refers to the host, which the fixture still owns. They are parted at the end
    // of the test, while both exist.
    parent.addAndMakeVisible(*host);
    host->createSketch({}, config());
    frame();
    // The sensitivity section has a control of its own; the reverb display does not take a click.
    host->mouseDown(mouse({700.0f, 50.0f}, {700.0f, 50.0f}, juce::ModifierKeys::leftButtonModifier));
    host->mouseDown(mouse({20.0f, 50.0f}, {20.0f, 50.0f}, juce::ModifierKeys::leftButtonModifier));
    // Both presses must arrive. The point 20, 50 is also where DraggableSketch takes the press in
    // the drag test, so it is the visual's answer that decides, not the position alone.
    EXPECT_EQ(parent.downs.size(), 2u);
    parent.removeChildComponent(host.get());
}

TEST_F(VisualHost, AFrameThatThrowsIsSkipped)
{
    DragVisual* visual = nullptr;
    host->visualFactory = [&visual](const QRVSketch::VisualParams& p, const KDSketchAudioParams&, MeterMessaging*) {
        auto made = std::make_unique<DragVisual>(p);
        visual = made.get();
        return made;
    };
    host->createSketch({}, config());
    visual->throwInFrame = true;
    // The exception from updateVisualState has to stop inside the host.
    EXPECT_NO_THROW(frame());
    visual->throwInFrame = false;
    // The same visual is used again, so the host must have kept it after the failed frame.
    frame();
    EXPECT_TRUE(visual->child->active);
}

TEST_F(VisualHost, DestroyedHostClearsItsRegistrations)
{
    auto registry = std::make_shared<MeterMessaging>(9);
    host->createSketch(registry, config());
    // A weak pointer adds no owner, so after the reset it has expired only if nobody else still
    // holds the child.
    std::weak_ptr<QRVSketch> child = host->getSketch()->children.front();
    EXPECT_TRUE(registry->isActive());
    // From here on the fixture's host is null, so frame() and mouse() must not be called any more.
    host.reset();
    EXPECT_FALSE(registry->isActive());
    EXPECT_TRUE(registry->isSuspended());
    EXPECT_TRUE(child.expired()) << "no delivery function keeps a child alive";
}

// A child of a section that draws parameter 2 itself; it takes every key its controls forward.
class KeyedSketch : public visualstest::ProbeSketch
{
public:
    KeyedSketch() : ProbeSketch(0)
    {
        drawn.parameters = {2};
        // The pointer leads into this very object, so a copy would still refer to the original's
        // definition. Building it with make_shared keeps it in one place.
        section = &drawn;
    }

    bool keyPressed(const juce::KeyPress&, juce::Component* control) override
    {
        originators.push_back(control);
        return true;
    }

    // A copy, so that replacing the parameters leaves the shared table as it is. It is initialised
    // before the constructor body runs.
    KDSectionDefinition drawn = sectionDefinitions.at(0);
    std::vector<juce::Component*> originators;
};

// A visual that hands the host's sketch-drawn controls on to its children.
class AttachingVisual : public KDJSketchAbstract
{
public:
    explicit AttachingVisual(const QRVSketch::VisualParams& p) : KDJSketchAbstract(p)
    {
        child = std::make_shared<KeyedSketch>();
        children.push_back(child);
    }

    // Each child gets the full list and picks out for itself the controls it draws.
    void attachControls(std::vector<std::shared_ptr<juce::KDJControl>> controls) override
    {
        for (const auto& c : children)
            c->attachControls(controls);
    }

    std::shared_ptr<KeyedSketch> child;
};

TEST_F(VisualHost, KeysOfTheControlsASketchDrawsReachThatSketch)
{
    KDJAudioParameter predelay(2, parameterDefinitions[2].defaultValue);
    KDJAudioParameter decay(1, parameterDefinitions[1].defaultValue);
    auto drawnHere = std::make_shared<juce::KDJSketchControl>(&predelay, 2u, host.get());
    auto drawnElsewhere = std::make_shared<juce::KDJSketchControl>(&decay, 1u, host.get());
    // It has the same parameter as drawnHere but is not a sketch control, so choosing by parameter
    // alone would attach it too.
    auto plain = std::make_shared<juce::KDJBlankControl>(&predelay, 2u, juce::KDJControl::Options {});
    // The braced list needs one common type, so the plain control is added on its own. All three
    // are added before a visual exists, so the build has to pass them on.
    for (const auto& control : {drawnHere, drawnElsewhere})
        host->addSketchControl(control);
    host->addSketchControl(plain);

    AttachingVisual* visual = nullptr;
    host->visualFactory = [&visual](const QRVSketch::VisualParams& p, const KDSketchAudioParams&, MeterMessaging*) {
        auto made = std::make_unique<AttachingVisual>(p);
        visual = made.get();
        return made;
    };
    EXPECT_FALSE(host->keyForwarder.keyPressed(juce::KeyPress('a'), drawnHere.get())) << "no visual yet";
    host->createSketch(std::make_shared<MeterMessaging>(9), config());
    ASSERT_NE(visual, nullptr);
    ASSERT_EQ(visual->child->controls.size(), 1u) << "only the sketch-drawn control of the section's parameter";
    EXPECT_EQ(visual->child->controls[0], drawnHere);

    // A key on the attached control goes to its sketch; on another control it is not the visual's.
    EXPECT_TRUE(host->keyForwarder.keyPressed(juce::KeyPress('a'), drawnHere.get()));
    // Exactly one entry: the key sent before the visual was built has not been kept and delivered
    // late.
    EXPECT_EQ(visual->child->originators, std::vector<juce::Component*> {drawnHere.get()});
    EXPECT_FALSE(host->keyForwarder.keyPressed(juce::KeyPress('a'), drawnElsewhere.get()));
    EXPECT_FALSE(host->keyForwarder.keyPressed(juce::KeyPress('a'), plain.get()));
}
} // namespace visual_host_test
} // namespace
