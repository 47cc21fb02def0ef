// The heads-up row without a window: its button, labels by language, the states a parameter's value shows,
// what a click reports, and the items that remember the value before their special one.

#include "KDJHUDControl.h"
#include "KDProductTables.h"
#include "ValueCurves.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
namespace hud_control_test
{
using namespace juce;

// Keeps each report of valueChosen in order, as parameter index and normalised value, so a test
// can check both how often the row reported and what.
struct Chosen : KDJSignals::Trackable
{
    void chosen(unsigned index, float normalised) { values.emplace_back(index, normalised); }
    std::vector<std::pair<unsigned, float>> values;
};

// Builds a single left press at (2, 2), inside the 46 by 26 button, so that mouseDown can be
// called directly without a window or a peer.
MouseEvent clickOn(Component& component)
{
    return MouseEvent(Desktop::getInstance().getMainMouseSource(), {2.0f, 2.0f}, ModifierKeys::leftButtonModifier,
                      MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation,
                      MouseInputSource::defaultRotation, MouseInputSource::defaultTiltX, MouseInputSource::defaultTiltY,
                      &component, &component, Time(), {2.0f, 2.0f}, Time(), 1, false);
}

// Answers 0 both for a state without content and for content without an icon, so a missing label
// always counts as 0.
std::size_t labelElements(const KDJTextButton& button, unsigned state)
{
    const auto content = button.getStateData(state);
    return content != nullptr && content->icon.has_value() ? content->icon->elements.size() : 0;
}

// A remembering item over the mix (0 to 100 %): its special value is 100.
KDHudTable rememberingTable()
{
    // State 0 stands for 0 and state 1 for 100. A value between them, such as 40, shows state 0
    // and is the one worth remembering.
    return {{458, 130, 46, 26}, {KDHudItem {true, 16, {458, 130, 46, 26}, {{0.0f, "Off"}, {100.0f, "Full"}}}}};
}

TEST(HUDControl, OneCyclingButtonPerItemAtItsPlaceInTheRow)
{
    KDJHUDControl hud(hudTable);
    ASSERT_EQ(hud.getButtons().size(), 1u);
    const auto& button = *hud.getButtons().front();
    EXPECT_EQ(button.getId(), 0);
    EXPECT_EQ(button.getStateCount(), 2u);
    EXPECT_TRUE(button.isCycling());
    EXPECT_EQ(button.getPainterData().shape, KDJTextButton::roundedRectangle);
    EXPECT_TRUE(button.getPainterData().dropShadow);
    // A colour of 0 has no alpha, so the on state adds neither fill nor outline of its own.
    EXPECT_EQ(button.getScaffold()->findColour(KDJTextButton::fillOn), 0u);
    EXPECT_EQ(button.getScaffold()->findColour(KDJTextButton::outlineOn), 0u);
    // The position is relative to the row, so the only item starts at the origin wherever the row
    // itself lies.
    EXPECT_EQ(button.getBounds(), Rectangle<int>(0, 0, 46, 26));
    EXPECT_FALSE(hud.tick(true)) << "the row's own plate never changes";

    // An item for a parameter the row cannot serve has to fail while the row is being built, not
    // later at a click.
    const KDHudTable foreign {{0, 0, 10, 10}, {KDHudItem {false, 34, {0, 0, 10, 10}, {{0.0f, "x"}}}}};
    EXPECT_THROW(KDJHUDControl {foreign}, std::out_of_range);
}

TEST(HUDControl, LabelsComeFromTheDrawingInTheLanguageOrInEnglish)
{
    KDJHUDControl hud(hudTable);
    const auto& button = *hud.getButtons().front();
    hud.setLanguage(0);
    // The element counts serve as a fingerprint of the two labels. The checks for more than 0
    // matter: without them two blank labels would also compare equal in the loop below.
    const auto english = std::pair {labelElements(button, 0), labelElements(button, 1)};
    EXPECT_GT(english.first, 0u);
    EXPECT_GT(english.second, 0u);
    // A language the drawing has no label for shows the English one rather than a blank switch.
    for (const int language : {12, 99})
    {
        hud.setLanguage(language);
        EXPECT_EQ(std::pair(labelElements(button, 0), labelElements(button, 1)), english) << language;
    }
}

TEST(HUDControl, TheParameterValueSetsTheStateWithoutAnimation)
{
    KDJHUDControl hud(hudTable);
    auto& button = *hud.getButtons().front();
    hud.setLanguage(0);
    button.tick(false);
    // Held as a reference, so the check further down reads the progress as it stands after the
    // changes and not a copy from before them.
    const auto& pop = button.getPainter()->layer(KDJTextButton::popLayer);

    hud.parameterChanged(26, valueToNormalised(26, 1.0f));
    EXPECT_EQ(button.getState(), 1u);
    EXPECT_EQ(button.storedText, String::fromUTF8("Gate Mode: Ducking"));
    hud.parameterChanged(26, valueToNormalised(26, 0.0f));
    EXPECT_EQ(button.getState(), 0u);
    EXPECT_EQ(button.storedText, String::fromUTF8("Gate Mode: Gating"));
    // Progress at 0 would mean that a pop had just been started.
    EXPECT_NE(pop.progress.load(), 0.0f) << "a host change does not pop";

    // For parameter 26 the value 1 would select state 1, so an unchanged state shows that the
    // index is looked at first.
    hud.parameterChanged(25, 1.0f); // not listed
    EXPECT_EQ(button.getState(), 0u);
}

TEST(HUDControl, AClickReportsTheValueOfTheNewState)
{
    KDJHUDControl hud(hudTable);
    Chosen chosen;
    hud.valueChosen.connect(&Chosen::chosen, &chosen);
    auto& button = *hud.getButtons().front();
    // The press alone switches the state and sends the report; no mouseUp follows.
    button.mouseDown(clickOn(button));
    EXPECT_EQ(button.getState(), 1u);
    ASSERT_EQ(chosen.values.size(), 1u);
    EXPECT_EQ(chosen.values[0].first, 26u);
    // Compared exactly: the report has to be the very float that valueToNormalised gives for the
    // new state's value.
    EXPECT_EQ(chosen.values[0].second, valueToNormalised(26, 1.0f));
    EXPECT_EQ(button.storedText, String::fromUTF8("Gate Mode: Ducking"));

    hud.buttonClicked(0, 5); // no such button
    EXPECT_EQ(chosen.values.size(), 1u);
}

TEST(HUDControl, ARememberingItemRestoresTheValueBeforeItsSpecialOne)
{
    struct Case
    {
        const char* name;
        float before; // the parameter's value when the row first hears of it
        float restored;
    };
    // Traced for 40: the first click reports 100, and the second goes back and reports 40.
    // Starting from 0, the second click reports 0, the first state's own value.
    const Case cases[] {{"a value of its own is remembered", 40.0f, 40.0f},
                        {"at the first value nothing else is remembered", 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KDJHUDControl hud(rememberingTable());
        Chosen chosen;
        hud.valueChosen.connect(&Chosen::chosen, &chosen);
        auto& button = *hud.getButtons().front();
        // The row has to hear of the value before the click, since this call is what gives it
        // something to remember.
        hud.parameterChanged(16, valueToNormalised(16, c.before));
        EXPECT_EQ(button.getState(), 0u);
        // Remembered values are plain ones, while the signal carries normalised ones.
        EXPECT_EQ(hud.getRememberedValues()[0], c.before);

        button.mouseDown(clickOn(button));
        ASSERT_EQ(chosen.values.size(), 1u);
        EXPECT_EQ(chosen.values[0].second, valueToNormalised(16, 100.0f));
        // The host confirms: the special value shows state 1 and is not remembered.
        hud.parameterChanged(16, valueToNormalised(16, 100.0f));
        EXPECT_EQ(button.getState(), 1u);
        // If 100 replaced the remembered 40 here, the next click would have nothing to go back to.
        EXPECT_EQ(hud.getRememberedValues()[0], c.before);

        button.mouseDown(clickOn(button));
        ASSERT_EQ(chosen.values.size(), 2u);
        EXPECT_EQ(button.getState(), 0u);
        // The restored value has been turned from normalised to plain and back, so the comparison
        // allows for rounding.
        EXPECT_FLOAT_EQ(chosen.values[1].second, valueToNormalised(16, c.restored));
    }
}

TEST(HUDControl, ThePlateIsASoftSunkenRectangle)
{
    KDJHUDControl hud(hudTable);
    // Painting needs a size; with this one the pixel (23, 13) is the centre and (23, 0) the middle
    // of the top edge.
    hud.setBounds(0, 0, 46, 26);
    const auto plate = widgettest::paintAlone(hud);
    // The fill's alpha is 13 of 255, about 5 percent. The edge is measured against it and the
    // corner against the edge, so neither needs an exact number.
    EXPECT_EQ(plate->alphaAt(23, 13), 0x0d) << "a faint fill in the middle";
    EXPECT_GT(plate->alphaAt(23, 0), 0x0d) << "darker at the edge";
    EXPECT_LT(plate->alphaAt(0, 0), plate->alphaAt(23, 0)) << "clipped to the rounded corner";
}
} // namespace hud_control_test
} // namespace
