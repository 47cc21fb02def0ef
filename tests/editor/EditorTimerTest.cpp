// The editor's timer, driven by hand: the audio configuration and what it hides, the host's tempo, the
// parameters' values; and the window's size, scale and advanced pane.

#include "EditorTestSupport.h"
#include "KDJAudioParameter.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

using editortest::EditorUnderTest;

namespace
{
namespace editor_timer_test
{
KDJAudioProcessor::AudioParamsForUI configuration(double sampleRate)
{
    KDJAudioProcessor::AudioParamsForUI c;
    c.dspBlockSize = 256;
    c.maxBlockSize = 256;
    c.dspSampleRate = sampleRate;
    c.sampleRate = sampleRate;
    c.numInputChannels = 2;
    c.numOutputChannels = 2;
    c.latencySamples = 0;
    c.inputLayoutKind = 1;
    c.outputLayoutKind = 1;
    return c;
}

TEST(EditorTimer, OnlyANewAudioConfigurationHidesAndDisablesControls)
{
    EditorUnderTest t;
    auto& e = *t.editor;
    auto& p = *t.processor;

    p.editorParams.publish(configuration(48000.0));
    e.timerCallback();
    ASSERT_TRUE(e.timerHasConfig);
    EXPECT_TRUE(e.hiddenParameters.empty());

    // The channel layout now hides Stereo Bias and fixes Stereo Crosstalk, but the snapshot is the same.
    p.parameters[20]->setHidden(true);
    p.parameters[19]->setEnabled(false);
    e.layoutDirty.store(false);
    p.editorParams.publish(configuration(48000.0));
    e.timerCallback();
    EXPECT_TRUE(e.hiddenParameters.empty());
    EXPECT_TRUE(e.basicLayout.staging().hiddenParameters.empty());
    EXPECT_TRUE(e.controls[20]->isVisible());
    EXPECT_TRUE(e.controls[19]->isEnabled());
    EXPECT_FALSE(e.layoutDirty.load());

    // A different snapshot runs the pass.
    p.editorParams.publish(configuration(44100.0));
    e.timerCallback();
    EXPECT_EQ(e.hiddenParameters, (std::set<unsigned> {20}));
    EXPECT_EQ(e.basicLayout.staging().hiddenParameters, (std::set<unsigned> {20}));
    EXPECT_EQ(e.advancedLayout.staging().hiddenParameters, (std::set<unsigned> {20}));
    EXPECT_TRUE(e.layoutDirty.load());
    EXPECT_FALSE(e.controls[20]->isVisible());
    EXPECT_FALSE(e.controls[19]->isEnabled());
    EXPECT_TRUE(e.controls[19]->inactive.load());

    // And back: what the table showed shows again; a control a value hid stays hidden.
    p.parameters[20]->setHidden(false);
    p.parameters[19]->setEnabled(true);
    p.editorParams.publish(configuration(48000.0));
    e.timerCallback();
    EXPECT_TRUE(e.hiddenParameters.empty());
    EXPECT_TRUE(e.controls[20]->isVisible());
    EXPECT_TRUE(e.controls[19]->isEnabled());
    EXPECT_FALSE(e.controls[19]->inactive.load());
    EXPECT_FALSE(e.controls[3]->isVisible()) << "Verb Predelay Note, hidden while the predelay is a time";
}

TEST(EditorTimer, TheControlsSeeTheLastTempoOfATickAndTheTickSeesBothDirections)
{
    EditorUnderTest t;
    auto& e = *t.editor;
    auto& ring = t.processor->editorQueue;
    ASSERT_TRUE(ring.isConsumerActive());
    EXPECT_EQ(e.controls[2]->hostTempo.get(), 120.0) << "Verb Predelay takes note values; 120 until the host tells";

    bool rose = false;
    bool fell = false;
    // The ring's producer is the audio thread; here the test stands in for it.
    ring.push([](KDJAudioProcessorEditor* editor) { editor->hostTransportChanged(4.0, 130.0); });
    ring.push([](KDJAudioProcessorEditor* editor) { editor->hostTransportChanged(4.5, 125.0); });
    ring.push([&](KDJAudioProcessorEditor* editor) {
        rose = editor->hostTempo.rose;
        fell = editor->hostTempo.fell;
    });
    e.timerCallback();
    EXPECT_TRUE(rose);
    EXPECT_TRUE(fell);
    for (const auto& control : e.controls)
    {
        if (control->takesNoteValues())
            EXPECT_EQ(control->hostTempo.get(), 125.0) << control->getParameterIndex();
        else
            EXPECT_FALSE(control->hostTempo.isValid()) << control->getParameterIndex();
    }
    EXPECT_FALSE(e.hostTempo.changed || e.hostTempo.rose || e.hostTempo.fell);
    EXPECT_EQ(e.hostTempo.previous, 125.0);
}

TEST(EditorTimer, ChangedParametersReachTheirControlsAndTheTickIsTimed)
{
    EditorUnderTest t;
    auto& e = *t.editor;
    std::int64_t now = 1'000'000'000;
    e.clockNanoseconds = [&now] { return now; };

    t.processor->parameters[1]->setValue(0.75f);
    e.timerCallback();
    EXPECT_EQ(e.controls[1]->shownValue.load(), t.processor->parameters[1]->getValueForUI());
    EXPECT_EQ(t.processor->editorLastTickTime.load(), now);
    now += 16'000'000;
    e.timerCallback();
    EXPECT_EQ(t.processor->editorLastTickTime.load(), now);

    // Without a GL context the frame is the software one: the snapshot is kept for it.
    EXPECT_FALSE(e.isDrawnByOpenGL());
    EXPECT_FALSE(e.softwareSnapshot.nodes.empty());
}

TEST(EditorSize, TheWindowScalesWithinItsWidthLimits)
{
    struct Case
    {
        const char* name;
        bool open;
        float scale;
        int width, height;
        float uiScale;
    };
    const Case cases[] {
        {"100 %, pane open", true, 1.0f, 866, 396, 1.0f},
        {"100 %, pane closed", false, 1.0f, 512, 396, 1.0f},
        {"80 %, pane closed", false, 0.8f, 409, 316, 409.0f / 512.0f},
        {"200 %, pane open", true, 2.0f, 1732, 792, 2.0f},
        {"10 %, pane closed: the narrowest window", false, 0.1f, 100, 77, 100.0f / 512.0f},
        {"300 %, pane open: the widest window", true, 3.0f, 2000, 914, 2000.0f / 866.0f},
        {"not a number", false, std::numeric_limits<float>::quiet_NaN(), 100, 77, 100.0f / 512.0f},
        {"negative", false, -1.0f, 100, 77, 100.0f / 512.0f},
        {"infinite", true, std::numeric_limits<float>::infinity(), 2000, 914, 2000.0f / 866.0f},
    };
    EditorUnderTest t;
    auto& e = *t.editor;
    for (const auto& c : cases)
    {
        EXPECT_TRUE(e.applyWindowSize(c.open, c.scale)) << c.name;
        EXPECT_EQ(e.getWidth(), c.width) << c.name;
        EXPECT_EQ(e.getHeight(), c.height) << c.name;
        EXPECT_EQ(e.requestedWidth, c.width) << c.name;
        EXPECT_FLOAT_EQ(e.uiScale.load(), c.uiScale) << c.name;
        EXPECT_EQ(e.rootLayer.getTransform(), juce::AffineTransform::scale(c.uiScale)) << c.name;
    }

    // The preference follows only a size the window took; the pane's state keeps its size.
    e.setUIScalePercent(119.6f);
    EXPECT_EQ(e.prefs.uiScale.value, 120);
    EXPECT_EQ(e.getWidth(), 614);
    e.setAdvancedPaneOpen(true, false);
    EXPECT_EQ(e.getWidth(), 1039);
    EXPECT_EQ(e.getHeight(), 475);
    EXPECT_EQ(e.rootLayer.getBounds(), juce::Rectangle<int>(0, 0, 866, 396));
    EXPECT_TRUE(e.sketchHost.advancedPaneOpen.value.load());
    e.setAdvancedPaneOpen(false, false);
    EXPECT_EQ(e.getWidth(), 614);
    EXPECT_FALSE(e.sketchHost.advancedPaneOpen.value.load());
}

TEST(EditorSize, AHostThatRefusesTheWiderWindowLeavesThePaneClosed)
{
    // A host that keeps the window at the size it has, as some hosts do for plug-in windows.
    struct Refusing final : juce::ComponentListener
    {
        void componentMovedOrResized(juce::Component& c, bool, bool wasResized) override
        {
            if (wasResized && refusing && c.getWidth() != width)
                c.setSize(width, height);
        }
        bool refusing = true;
        int width = 512;
        int height = 396;
    };
    EditorUnderTest t;
    auto& e = *t.editor;
    Refusing host;
    e.addComponentListener(&host);

    e.taskButtons->getButton(juce::advancedPaneButton)->setState(1);
    e.handleTaskButton(juce::advancedPaneButton, 1);
    EXPECT_FALSE(e.isAdvancedPaneOpen());
    EXPECT_FALSE(e.advancedLayer.isVisible());
    EXPECT_EQ(e.taskButtons->getButton(juce::advancedPaneButton)->getState(), 0u);
    EXPECT_EQ(e.getWidth(), 512);
    EXPECT_FLOAT_EQ(e.uiScale.load(), 1.0f);
    EXPECT_FALSE(t.processor->pluginState.getStateElement().getBoolAttribute("AdvancedPaneOpen"));

    // A host that sets its own size: the editor adopts it, and its scale follows the width.
    host.width = 768;
    host.height = 594;
    EXPECT_FALSE(e.applyWindowSize(false, 1.2f));
    EXPECT_EQ(e.getWidth(), 768);
    EXPECT_FLOAT_EQ(e.uiScale.load(), 1.5f);
    EXPECT_EQ(e.requestedWidth, 768);
    EXPECT_EQ(e.rootLayer.getTransform(), juce::AffineTransform::scale(1.5f));
    e.removeComponentListener(&host);
}

// A size from outside (a host's or a window manager's) is drawn at once with the whole pane fitted into it,
// and at the next tick becomes the nearest window scale, its aspect kept: never the old layout in a new size.
TEST(EditorSize, ASizeFromOutsideSnapsToTheNearestWindowScale)
{
    struct Case
    {
        const char* name;
        bool open;
        int hostWidth, hostHeight;
        float fitted;
        int width, height, percent;
    };
    const Case cases[] {
        {"larger, basic: 156 % fits, 140 % is nearest", false, 800, 650, 800.0f / 512.0f, 716, 553, 140},
        {"smaller, basic: the height limits", false, 400, 300, 300.0f / 396.0f, 409, 316, 80},
        {"advanced pane in a basic-sized window", true, 800, 650, 800.0f / 866.0f, 866, 396, 100},
        {"much larger", false, 1100, 800, 800.0f / 396.0f, 1024, 792, 200},
        {"a little larger", false, 600, 450, 450.0f / 396.0f, 614, 474, 120},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditorUnderTest t;
        auto& e = *t.editor;
        e.setAdvancedPaneOpen(c.open, false);
        e.setSize(c.hostWidth, c.hostHeight);
        EXPECT_FLOAT_EQ(e.uiScale.load(), c.fitted);
        EXPECT_EQ(e.rootLayer.getTransform(), juce::AffineTransform::scale(c.fitted));
        EXPECT_TRUE(e.layoutDirty.load()) << "the artwork is drawn again at the new size";

        e.timerCallback();
        EXPECT_EQ(e.getWidth(), c.width);
        EXPECT_EQ(e.getHeight(), c.height);
        EXPECT_EQ(e.prefs.uiScale.value, c.percent);
        EXPECT_EQ(e.rootLayer.getTransform(), juce::AffineTransform::scale(e.uiScale.load()));
        EXPECT_EQ(e.isAdvancedPaneOpen(), c.open);
        EXPECT_EQ(e.advancedLayer.isVisible(), c.open);
        EXPECT_EQ(e.rootLayer.getBounds().getWidth(), c.open ? 866 : 512);

        // A host that insists on its size keeps it, fitted: the editor asks only once.
        e.setSize(c.hostWidth, c.hostHeight);
        e.timerCallback();
        EXPECT_EQ(e.getWidth(), c.hostWidth);
        EXPECT_FLOAT_EQ(e.uiScale.load(), c.fitted);
    }
}

TEST(EditorSize, TheHostsScaleFactorIsTakenWhenItIsAScaleTheEditorOffers)
{
    EditorUnderTest t;
    auto& e = *t.editor;
    struct Case
    {
        float factor;
        float kept;
    };
    const Case cases[] {
        {2.0f, 2.0f},
        {std::numeric_limits<float>::quiet_NaN(), 2.0f},
        {std::numeric_limits<float>::infinity(), 2.0f},
        {0.0f, 2.0f},
        {-1.5f, 2.0f},
        {1.25f, 1.25f},
        // Held to the window scales the editor offers.
        {0.5f, 0.8f},
        {3.0f, 2.0f},
        {1000.0f, 2.0f},
        {1.0e9f, 2.0f},
        {std::numeric_limits<float>::max(), 2.0f},
        {std::numeric_limits<float>::denorm_min(), 0.8f},
        {0.8f, 0.8f},
    };
    for (const auto& c : cases)
    {
        e.setScaleFactor(c.factor);
        EXPECT_EQ(e.hostScale.load(), c.kept) << c.factor;
        EXPECT_EQ(e.getTransform(), juce::AffineTransform::scale(c.kept)) << c.factor;
    }
}
} // namespace editor_timer_test
} // namespace
