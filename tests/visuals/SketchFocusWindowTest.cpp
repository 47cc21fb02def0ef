#include "KDJAudioParameter.h"
#include "KDJControl.h"
#include "KDJSketchAbstract.h"
#include "KDProductTables.h"
#include "VisualsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
namespace sketch_focus_window_test
{
// A child whose keyboard focus belongs to the control of one parameter.
class FocusSketch : public visualstest::ProbeSketch
{
public:
    FocusSketch() : ProbeSketch(0) {}
    // The 1 matches index 1 in the window's controls, the middle of the three.
    FocusParameter getFocusParameter() override { return {1, true}; }
};

// Focus moves only between components that show: a real window with three controls in a row, the middle one
// the child's, and the component that stands for the visual host.
struct Window : juce::Component
{
    Window()
    {
        // The controls start at x 10, 70 and 130 and are 50 wide, so the last ends at 180, inside
        // the window's width of 200.
        for (unsigned i = 0; i < 3; ++i)
        {
            parameters.push_back(std::make_unique<KDJAudioParameter>(i, parameterDefinitions[i].defaultValue));
            controls.push_back(std::make_unique<juce::KDJBlankControl>(parameters.back().get(), i, juce::KDJControl::Options {}));
            controls.back()->setBounds(10 + 60 * static_cast<int>(i), 10, 50, 30);
            controls.back()->setWantsKeyboardFocus(true);
            addAndMakeVisible(*controls.back());
        }
        host.setBounds(10, 60, 170, 30);
        host.setWantsKeyboardFocus(true);
        addAndMakeVisible(host);
        setSize(200, 100);
        // The window needs a native peer before any component in it counts as showing and can take
        // the focus.
        addToDesktop(0);
        setVisible(true);
    }

    ~Window() override { removeFromDesktop(); }

    // Declared before the controls, which hold raw pointers to these objects: members are
    // destroyed in reverse order, so the controls go first.
    std::vector<std::unique_ptr<KDJAudioParameter>> parameters;
    std::vector<std::unique_ptr<juce::KDJBlankControl>> controls;
    juce::Component host;
};

class FocusVisual : public KDJSketchAbstract
{
public:
    FocusVisual() : KDJSketchAbstract({866, 396, false}) {}
};

TEST(SketchFocusWindow, TabLeavesTheChildsControlAndShiftTabGoesToIt)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys modifiers;
        int focused; // index of the control that ends with the focus
    };
    // Both cases are counted from the child's control at index 1: Shift-Tab lands on it, Tab on
    // its neighbour at index 2.
    const Case cases[] = {
        {"Shift-Tab", juce::ModifierKeys::shiftModifier, 1},
        {"Tab", juce::ModifierKeys::noModifiers, 2},
    };
    for (const auto& c : cases)
    {
        // A new window for each case, so that the focus left by the previous case cannot satisfy
        // this one.
        Window window;
        FocusVisual visual;
        visual.children = {std::make_shared<FocusSketch>()};
        visual.controlLookup = [&](unsigned index) -> juce::KDJControl* {
            return index < window.controls.size() ? window.controls[index].get() : nullptr;
        };
        window.host.grabKeyboardFocus();
        ASSERT_TRUE(window.host.hasKeyboardFocus(false)) << "the window does not show: run under xvfb-run";

        // With -1 no child is focused, and the same key that is taken below must be refused here.
        visual.focusedChild = -1;
        EXPECT_FALSE(visual.keyPressed(juce::KeyPress(juce::KeyPress::tabKey, c.modifiers, 0), &window.host))
            << c.name << ": without a focused child the key is not the visual's";
        visual.focusedChild = 0;
        EXPECT_TRUE(visual.keyPressed(juce::KeyPress(juce::KeyPress::tabKey, c.modifiers, 0), &window.host)) << c.name;
        EXPECT_TRUE(window.controls[static_cast<std::size_t>(c.focused)]->hasKeyboardFocus(false)) << c.name;
    }
}
} // namespace sketch_focus_window_test
} // namespace
