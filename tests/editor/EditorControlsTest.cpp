// The window built from the parameter table: which control each parameter gets, where it sits, what a value
// shows, hides or deactivates, the locks and the pane the window opens with, the language it resolves.

#include "EditorTestSupport.h"
#include "KDJAudioParameter.h"
#include "KDJControlPainter.h"
#include "KDJRangeControl.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using editortest::EditorUnderTest;
using juce::KDJControl;

namespace
{
namespace editor_controls_test
{
// A "PluginState" element with the given attributes, restored as a host restores a session.
void restorePluginState(KDJAudioProcessor& processor, const std::map<juce::String, juce::String>& attributes)
{
    // The attributes go in as raw text, so a test can also restore what the plugin itself would
    // not write, such as malformed lock states.
    juce::XmlElement state(KDJPluginState::tagName);
    for (const auto& [name, value] : attributes)
        state.setAttribute(name, value);
    processor.pluginState.restore(state);
}

// Sets a parameter's plain value and shows it in the editor, as the timer does for a change it polled.
void showPlainValue(KDJAudioProcessorEditor& editor, unsigned index, float plain)
{
    // Tests speak in plain values such as 50 % or a list position, but the processor and the
    // editor both take the normalised one. The processor is set as well as the display, so the two
    // agree. The same number serves as both values of the pair that refreshControl hands on.
    const float normalised = valueToNormalised(index, plain);
    editor.audioProcessor.parameters[index]->setValue(normalised);
    editor.refreshControl(index, normalised, normalised);
}

// Returns parameter indices in a set, so a comparison with the expected set catches missing and
// extra controls alike, whatever their order.
std::set<unsigned> inactiveControls(const KDJAudioProcessorEditor& editor)
{
    std::set<unsigned> inactive;
    for (const auto& control : editor.controls)
        if (control->inactive.load())
            inactive.insert(control->getParameterIndex());
    return inactive;
}

TEST(EditorControls, OneControlPerParameterInItsLayerInDisplayOrder)
{
    EditorUnderTest t;
    auto& e = *t.editor;

    // Fatal, because the loop below indexes all 34 controls.
    ASSERT_EQ(e.controls.size(), 34u);
    for (unsigned i = 0; i < 34; ++i)
    {
        EXPECT_EQ(e.controls[i]->getParameterIndex(), i);
        const auto found = e.sketchHost.controlsByIndex.find(i);
        ASSERT_NE(found, e.sketchHost.controlsByIndex.end()) << i;
        EXPECT_EQ(found->second, e.controls[i]) << i;
    }

    // The filter range is one component holding both handles.
    auto* range = dynamic_cast<juce::KDJRangeControl*>(e.controls[7]->getParentComponent());
    // The cast gives null if the handles have another parent, and the lines below use the pointer.
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(&range->getLowHandle(), e.controls[7].get());
    EXPECT_EQ(&range->getHighHandle(), e.controls[8].get());
    EXPECT_EQ(range->getParentComponent(), &e.mainLayer);

    // Parameters 1 to 16 in the main layer, the pair as one: fifteen components, in display order.
    ASSERT_EQ(e.mainLayer.getNumChildComponents(), 15);
    EXPECT_EQ(e.mainLayer.getChildComponent(0), e.controls[1].get()) << "Verb Decay comes first";
    // Starts below any position from 0 up. The comparison is strict, so two components at the same
    // position fail as well.
    int lastPosition = -1;
    for (auto* child : e.mainLayer.getChildren())
    {
        const auto* control = dynamic_cast<KDJControl*>(child);
        // The range component is not a KDJControl, so its cast gives null; it is ranked by
        // parameter 7, its low handle.
        const auto index = control != nullptr ? control->getParameterIndex() : 7u;
        const auto position = parameterDefinitions[index].displayPosition;
        EXPECT_GT(position, lastPosition) << "parameter " << index;
        lastPosition = position;
    }

    ASSERT_EQ(e.upperLayer.getNumChildComponents(), 1);
    EXPECT_EQ(e.upperLayer.getChildComponent(0), e.controls[0].get()) << "Master On/Off alone";

    // The advanced pane's controls in its layer, moved by the layer's place (Dry Gain stands at design x 512).
    EXPECT_EQ(e.advancedLayer.getNumChildComponents(), 17);
    EXPECT_EQ(e.controls[17]->getParentComponent(), &e.advancedLayer);
    // The layer begins at design x 512, the width of the window without the pane, so Dry Gain at
    // 512 lands on 0 inside the layer.
    EXPECT_EQ(e.controls[17]->getX(), 0);
    EXPECT_EQ(e.controls[17]->getY(), 36);
}

TEST(EditorControls, OnlySlidersRangeHandlesAndNumberBoxesTakeTheWheel)
{
    // With the preference at 1 the control kind decides; with 0 no control may take the wheel.
    // Range handles are judged by the kind in their own definitions, like the rest.
    for (const int scrolling : {1, 0})
    {
        editortest::Preferences preferences;
        // Set before the editor is made, since the controls are checked as they stand right after
        // opening.
        preferences.scrolling = scrolling;
        EditorUnderTest t(preferences);
        for (const auto& control : t.editor->controls)
        {
            const auto kind = control->getDefinition().controlKind;
            const bool wheel = scrolling == 1 && (kind == kControlSlider || kind == kControlNumberBox);
            EXPECT_EQ(control->scrollEnabled, wheel)
                << "parameter " << control->getParameterIndex() << ", scrolling " << scrolling;
        }
    }
}

TEST(EditorControls, ValuesShowHideAndDeactivateOtherControls)
{
    EditorUnderTest t;
    auto& e = *t.editor;

    struct Visibility
    {
        const char* name;
        unsigned switchIndex;
        float plain;
        unsigned shown, hidden;
    };
    // Parameter 4 chooses between 2 and 3, parameter 15 between 14 and 13. Any note value other
    // than 0 shows the note control, and 0 the time control. The time rows follow note rows, so
    // each has to undo a change and cannot pass on the opening state alone.
    const Visibility switches[] {
        {"predelay as a note", 4, 1.0f, 3, 2},
        {"predelay as a note (dotted)", 4, 3.0f, 3, 2},
        {"predelay as a time", 4, 0.0f, 2, 3},
        {"gate time as a note", 15, 2.0f, 14, 13},
        {"gate time as a time", 15, 0.0f, 13, 14},
    };
    for (const auto& c : switches)
    {
        showPlainValue(e, c.switchIndex, c.plain);
        EXPECT_TRUE(e.controls[c.shown]->isVisible()) << c.name;
        EXPECT_FALSE(e.controls[c.hidden]->isVisible()) << c.name;
    }

    // Master On/Off leaves itself out: it has to stay usable, or it could not be switched on
    // again.
    std::set<unsigned> allButMaster;
    for (unsigned i = 1; i < 34; ++i)
        allButMaster.insert(i);
    // The controls that follow Gate On/Off, parameter 12, which is not in the set itself.
    const std::set<unsigned> gated {13, 14, 15, 23, 24, 25, 26, 27, 28, 29, 30, 31};

    struct Link
    {
        const char* name;
        unsigned index;
        float plain;
        std::set<unsigned> inactive;
    };
    // Gate On/Off starts off: its controls start inactive.
    const Link links[] {
        {"as opened", 16, 50.0f, gated},
        {"Master Mix at 0 %: no wet signal", 16, 0.0f, [&] { auto s = gated; s.insert(18); return s; }()},
        {"Master Mix just above 0 %", 16, 1.0f, gated},
        {"Master Mix at 100 %: no dry signal", 16, 100.0f, [&] { auto s = gated; s.insert(17); return s; }()},
        {"Master Mix just below 100 %", 16, 99.0f, gated},
        {"gate on", 12, 1.0f, {}},
        {"lo-fi off", 9, 0.0f, {10, 11}},
        {"master off", 0, 0.0f, allButMaster},
        {"master on again", 0, 1.0f, {10, 11}},
    };
    // The rows build on each other and their order matters, since each changes one parameter and
    // keeps what earlier rows set. The mix stays at 99 once the gate goes on, so nothing is
    // inactive then; lo-fi off adds 10 and 11, and these remain when the master is switched back
    // on, because lo-fi is still off.
    for (const auto& c : links)
    {
        showPlainValue(e, c.index, c.plain);
        EXPECT_EQ(inactiveControls(e), c.inactive) << c.name;
    }

    // Master On/Off off dims the visual's sections 2 and 8 (the table's list), not section 0, which follows
    // it too; on again lets them go.
    const std::map<unsigned, bool> dimmedWhenOff {{0u, false}, {2u, true}, {8u, true}};
    // Section 0 is in the map with false so that dimming too much is noticed, not only dimming too
    // little.
    for (const float plain : {0.0f, 1.0f})
    {
        showPlainValue(e, 0, plain);
        for (const auto& [section, dims] : dimmedWhenOff)
            EXPECT_EQ(e.sketchHost.getSectionDependencies().at(section).at(0), dims && plain == 0.0f)
                << "section " << section << ", master " << plain;
    }
}

TEST(EditorControls, AValueReachesTheControlTheVisualAndTheHeadsUpRow)
{
    EditorUnderTest t;
    auto& e = *t.editor;
    const float gateModeDucking = valueToNormalised(26, 1.0f);
    // Cleared first, because opening the editor may already have set it and the check below would
    // then prove nothing.
    e.sketchHost.parameterValuesChanged.store(false);
    // The two values differ so that a mix-up shows: the control has to show the first, while the
    // visual takes both.
    e.refreshControl(26, gateModeDucking, 0.25f);
    EXPECT_EQ(e.controls[26]->shownValue.load(), gateModeDucking);
    EXPECT_EQ(e.sketchHost.getParameterValue(26), std::make_pair(gateModeDucking, 0.25f));
    EXPECT_TRUE(e.sketchHost.parameterValuesChanged.load());
    EXPECT_EQ(e.hud->getButtons().front()->getState(), 1u) << "the heads-up button shows Ducking";

    // The same pair again changes nothing the visual must take.
    e.sketchHost.parameterValuesChanged.store(false);
    e.refreshControl(26, gateModeDucking, 0.25f);
    EXPECT_FALSE(e.sketchHost.parameterValuesChanged.load());
}

TEST(EditorControls, StoredLocksThatAControlRefusesAreCleared)
{
    struct Case
    {
        const char* name;
        const char* stored;
        std::set<unsigned> locked;
        bool rewritten;
    };
    // Parameter 0 refuses its lock in the first row, so the stored text is rewritten without it;
    // reading also stops at "x", which is why 2 stays unlocked. In the second row 1 is read before
    // the stop and 3 is not. No lock is refused there or in the last two rows, so their text stays
    // exactly as it was stored.
    const Case cases[] {
        {"Master On/Off cannot be locked", R"({"0":true,"1":"x","2":true})", {}, true},
        {"reading stops at the first member that is not a boolean", R"({"0":false,"1":true,"2":"x","3":true})", {1}, false},
        {"an array locks nothing", "[true,true,true]", {}, false},
        {"text that is not JSON locks nothing", "locked", {}, false},
    };
    for (const auto& c : cases)
    {
        // The state is restored on the processor before the window opens, as the locks are checked
        // in the state they have right after opening.
        EditorUnderTest t({}, [&](KDJAudioProcessor& p) {
            restorePluginState(p, {{KDJPluginState::parameterLockStatesAttribute, c.stored}});
        });
        std::set<unsigned> locked;
        for (const auto& control : t.editor->controls)
            if (control->getPainter()->staged.locked)
                locked.insert(control->getParameterIndex());
        EXPECT_EQ(locked, c.locked) << c.name;

        const auto text = t.processor->pluginState.getStateElement().getStringAttribute(
            KDJPluginState::parameterLockStatesAttribute);
        EXPECT_EQ(text != c.stored, c.rewritten) << c.name << ": " << text;
        // The controls and the session must agree for every parameter, so a lock that a control
        // refused may not survive in the stored states.
        const auto stored = t.processor->pluginState.getParameterLockStates();
        for (unsigned i = 0; i < 34; ++i)
            EXPECT_EQ(stored[i], c.locked.contains(i)) << c.name << ", parameter " << i;
    }
}

TEST(EditorConstruction, TheSavedPaneStateWinsOverTheOldAttributeAndThePreference)
{
    struct Case
    {
        const char* name;
        std::map<juce::String, juce::String> attributes;
        int preference;
        bool open;
    };
    // The new attribute decides whenever it is present, even when it says closed. Without it the
    // old attribute counts only if it says open; an old "0" is treated like nothing saved, and the
    // preference decides.
    const Case cases[] {
        {"saved closed, old attribute and preference open", {{"AdvancedPaneOpen", "0"}, {"AdvancedPaneIsOpen", "1"}}, 1, false},
        {"saved open", {{"AdvancedPaneOpen", "1"}}, 0, true},
        {"only the old attribute, open", {{"AdvancedPaneIsOpen", "1"}}, 0, true},
        {"only the old attribute, closed: the preference opens it", {{"AdvancedPaneIsOpen", "0"}}, 1, true},
        {"nothing saved, preference closed", {}, 0, false},
        {"nothing saved, preference open", {}, 1, true},
    };
    for (const auto& c : cases)
    {
        editortest::Preferences preferences;
        preferences.alwaysOpenAdvancedPane = c.preference;
        EditorUnderTest t(preferences, [&](KDJAudioProcessor& p) { restorePluginState(p, c.attributes); });
        auto& e = *t.editor;
        EXPECT_EQ(e.isAdvancedPaneOpen(), c.open) << c.name;
        // The pane adds 354 to the closed width of 512.
        EXPECT_EQ(e.getWidth(), c.open ? 866 : 512) << c.name;
        EXPECT_EQ(e.advancedLayer.isVisible(), c.open) << c.name;
        EXPECT_EQ(e.taskButtons->getButton(juce::advancedPaneButton)->getState(), c.open ? 1u : 0u) << c.name;
        // The state the window opened with is what the session saves next.
        const auto& state = t.processor->pluginState.getStateElement();
        // Both attributes are written, so they agree afterwards even where the session had only
        // one of them or, as in the first row, two that contradicted each other.
        EXPECT_EQ(state.getBoolAttribute("AdvancedPaneOpen"), c.open) << c.name;
        EXPECT_EQ(state.getBoolAttribute("AdvancedPaneIsOpen"), c.open) << c.name;
    }
}

TEST(EditorConstruction, TheLanguageFollowsThePreferenceOrTheHost)
{
    // One window serves all rows: resolveLanguage is called directly after its two inputs are
    // changed, so nothing has to be reopened.
    EditorUnderTest t;
    auto& e = *t.editor;
    struct Case
    {
        int preference;
        const char* host;
        unsigned language;
    };
    // Preference 12 follows the host, while 6 and 9 are taken as they are, whatever the host says.
    // For most host languages the part after the hyphen does not matter, but Chinese is split by
    // it: TW, HK, Hant and CHT give 9, while CN, Hans, CHS or nothing give 8. Unknown and empty
    // tags end at 0.
    const Case cases[] {
        {12, "en", 0},     {12, "en-GB", 0}, {12, "ko", 1},     {12, "ja-JP", 2},   {12, "pt-BR", 3},
        {12, "fr", 4},     {12, "it", 5},    {12, "es", 6},     {12, "ar", 7},      {12, "zh-CN", 8},
        {12, "zh-TW", 9},  {12, "zh-HK", 9}, {12, "zh-Hant-TW", 9}, {12, "zh-CHT", 9}, {12, "zh-CHS", 8},
        {12, "zh-Hans", 8}, {12, "zh", 8},   {12, "he", 0},     {12, "de", 0},
        {12, "", 0},       {6, "ko", 6},     {9, "en", 9},      {11, "en", 0},      {10, "en", 0},
    };
    for (const auto& c : cases)
    {
        // The cast lets through numbers such as 10 and 11, which must end at a language the window
        // can show.
        e.prefs.language.value = static_cast<KDJLanguage::Language>(c.preference);
        e.audioProcessor.hostLanguage = c.host;
        EXPECT_EQ(e.resolveLanguage(), c.language) << "preference " << c.preference << ", host \"" << c.host << "\"";
    }
}

TEST(EditorConstruction, FunctionsQueuedForAnEarlierWindowNeverRun)
{
    bool ran = false;
    EditorUnderTest t({}, [&](KDJAudioProcessor& p) {
        // A window that closed with a function still waiting for it.
        p.editorQueue.claimConsumer();
        // The lambda refers to ran, which is declared before t and so outlives the processor and
        // its queue.
        p.editorQueue.push([&ran](KDJAudioProcessorEditor*) { ran = true; });
        p.editorQueue.releaseConsumer();
    });
    // Called by hand, so the test needs no message loop to give a queued function its chance to
    // run.
    t.editor->timerCallback();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(t.processor->editorQueue.isConsumerActive());

    // Closing the window releases the ring and leaves MIDI learn disarmed on no parameter.
    t.processor->midiLearnArmed.store(true);
    // Set to a real parameter first, so that the -1 below can only come from closing the window.
    t.processor->midiLearnTarget.store(5);
    // Only the editor goes; the processor stays in t, and its state can still be looked at.
    t.editor.reset();
    EXPECT_FALSE(t.processor->editorQueue.isConsumerActive());
    EXPECT_FALSE(t.processor->midiLearnArmed.load());
    EXPECT_EQ(t.processor->midiLearnTarget.load(), -1);
}

TEST(EditorCallbacks, AHeadsUpClickIsOneGestureAndNoOtherWindowsFocusCounts)
{
    // Begin and end marks go into one string, so their order and number are checked together;
    // value changes are kept apart in changes.
    struct Gestures final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { changes.push_back(index); }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { events.append("b").append(std::to_string(index)); }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { events.append("e").append(std::to_string(index)); }
        std::vector<int> changes;
        std::string events;
    };
    EditorUnderTest t;
    Gestures gestures;
    t.processor->addListener(&gestures);
    t.editor->hudValueChanged(26, 1.0f);
    // gestures is destroyed before t, so it has to be taken off the processor first.
    t.processor->removeListener(&gestures);
    // One begin and one end. A click that opened a second gesture, or left one open, would change
    // the string.
    EXPECT_EQ(gestures.events, "b26e26");
    EXPECT_EQ(gestures.changes, std::vector<int> {26});
    EXPECT_EQ(t.processor->parameters[26]->getValue(), 1.0f);

    // The focus listener hears every window of the process: a control of another window is no parameter here.
    EditorUnderTest other;
    t.editor->globalFocusChanged(t.editor->controls[5].get());
    EXPECT_EQ(t.processor->midiLearnTarget.load(), 5);
    EXPECT_EQ(t.editor->sketchHost.focusIndex.value.load(), 5);
    // This control carries a valid parameter index, 9, so the index alone cannot tell it apart;
    // the editor has to check that the control is its own.
    t.editor->globalFocusChanged(other.editor->controls[9].get());
    EXPECT_EQ(t.processor->midiLearnTarget.load(), -1);
    EXPECT_EQ(t.editor->sketchHost.focusIndex.value.load(), -1);

    // Nor is a text field: MIDI learn and the visual's highlight let go of the last control.
    t.editor->globalFocusChanged(t.editor->controls[5].get());
    juce::TextEditor field;
    // The field is placed inside this editor, so it is refused for not being a control and not for
    // being in another window.
    t.editor->addChildComponent(field);
    t.editor->globalFocusChanged(&field);
    EXPECT_EQ(t.processor->midiLearnTarget.load(), -1);
    EXPECT_EQ(t.editor->sketchHost.focusIndex.value.load(), -1);
    t.editor->removeChildComponent(&field);
}

TEST(EditorCallbacks, TheHostLearnsTheParameterUnderThePointerUnlessAltIsHeldAlone)
{
    EditorUnderTest t;
    auto& e = *t.editor;
    // The modifiers are one static value for the whole process and are put back at the end. The
    // loop uses EXPECT, not ASSERT, so a failing row cannot skip that.
    const auto saved = juce::ModifierKeys::currentModifiers;
    struct Case
    {
        const char* name;
        juce::Component* component;
        int modifiers;
        int index;
    };
    // Mouse buttons do not count as company for Alt: Alt with the left button still gives -1,
    // while Alt with Shift gives the parameter. The range itself holds two parameters and so names
    // neither; only its handles do.
    const Case cases[] {
        {"a control", e.controls[5].get(), 0, 5},
        {"a range handle", e.controls[8].get(), 0, 8},
        {"with the mouse button down", e.controls[5].get(), juce::ModifierKeys::leftButtonModifier, 5},
        {"Alt alone", e.controls[5].get(), juce::ModifierKeys::altModifier, -1},
        {"Alt with the mouse button", e.controls[5].get(), juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier, -1},
        {"Alt and Shift", e.controls[5].get(), juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 5},
        {"the range itself", e.controls[7]->getParentComponent(), 0, -1},
        {"the main toolbar", e.mainToolbar.get(), 0, -1},
    };
    for (const auto& c : cases)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(c.modifiers);
        EXPECT_EQ(e.getControlParameterIndex(*c.component), c.index) << c.name;
    }
    juce::ModifierKeys::currentModifiers = saved;
}

TEST(EditorCallbacks, FilesAreOfferedToTheVisualOnlyOneAtATime)
{
    EditorUnderTest t;
    auto& e = *t.editor;
    // A drag of two files is refused before the visual is asked: with the visual's lock held elsewhere, the
    // answer still comes at once.
    std::atomic<bool> locked {false};
    std::atomic<bool> released {false};
    std::atomic<bool> gaveUp {false};
    // The mutex is recursive, so it must be held by another thread; this one could simply lock it
    // again. The holder gives up after 2000 waits of at least 1 ms each, so a call that does wait
    // for the lock makes the test fail and not hang.
    std::thread holder([&] {
        const std::lock_guard<std::recursive_mutex> lock(e.sketchHost.mutex);
        locked = true;
        for (int i = 0; i < 2000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gaveUp = !released;
    });
    // Until the holder has the lock, the calls below could pass without meeting it.
    while (!locked)
        std::this_thread::yield();
    EXPECT_FALSE(e.isInterestedInFileDrag({"/tmp/a.wav", "/tmp/b.wav"}));
    EXPECT_FALSE(e.isInterestedInFileDrag({}));
    // Read before released is set. The holder writes gaveUp while it still has the lock, so a call
    // that had to wait for the lock returns only after the value is in place.
    const bool answeredWhileLocked = !gaveUp;
    released = true;
    // The holder has to be finished before the next call, since a single file is put to the visual
    // and needs its lock.
    holder.join();
    EXPECT_TRUE(answeredWhileLocked);
    EXPECT_FALSE(e.isInterestedInFileDrag({"/tmp/a.wav"})) << "this visual takes no files";

    // While one of the editor's menus is open, clicks into the window do nothing.
    EXPECT_TRUE(e.hitTest(10, 10));
    // Sends the signal a control gives when its menu opens, without a real menu. The matching
    // false must follow, as clicks are refused until then.
    e.controls[27]->menuOpenChanged.emit(true);
    EXPECT_FALSE(e.hitTest(10, 10));
    e.controls[27]->menuOpenChanged.emit(false);
    EXPECT_TRUE(e.hitTest(10, 10));
}
} // namespace editor_controls_test
} // namespace
