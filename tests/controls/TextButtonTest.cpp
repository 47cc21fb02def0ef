// The text button without a window: states and content, the click-through rule, what tick answers, the flash
// and the pixels of its shapes.

#include "KDJTextButton.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using juce::KDJTextButton;

namespace
{
namespace text_button_test
{
// The defaults give opaque black at size 20. That is enough for tests that only need some content;
// the flash test builds its own white style because it reads the colour of the ink.
KDJTextStyle glyph(std::uint32_t colour = 0xFF000000u, float size = 20.0f)
{
    return KDJTextStyle(KDJSymbols, colour, 1, KDJTextStyle::defaultOutlineColour, 0, size);
}

// Frames until no layer runs and the last finished one has been announced: the button at rest.
void settle(KDJTextButton& button)
{
    // A tick comes before each paint, and the loop ends on the first tick that answers false, so a
    // caller's next tick(false) is expected to be false as well. The cap of 200 frames keeps a
    // layer that never ends from hanging the test; settle reports nothing then, and the caller's
    // own checks have to notice.
    auto scratch = gfx::Surface::make(4, 4);
    for (int i = 0; i < 200 && button.tick(false); ++i)
        button.getPainter()->paint(&scratch->canvas());
}

struct FlashCounter : KDJSignals::Trackable
{
    // The argument is ignored: the tests only ask how often the signal was raised.
    void finished(int) { ++count; }
    int count = 0;
};

// Highest alpha in a rectangle whose right and bottom edges are exclusive: (4, 5, 10, 8) reads x 4
// to 13 and y 5 to 12. A negative width or height means up to the surface's edge, and an empty
// rectangle gives 0. Nothing is clipped, so the caller must keep the rectangle inside the surface.
std::uint8_t maxAlpha(const gfx::Surface& s, int left = 0, int top = 0, int width = -1, int height = -1)
{
    const int right = width < 0 ? s.width() : left + width;
    const int bottom = height < 0 ? s.height() : top + height;
    std::uint8_t most = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            most = std::max(most, s.alphaAt(x, y));
    return most;
}

TEST(TextButtonStates, CountsAndColoursFromTheConstructor)
{
    struct Case
    {
        unsigned asked;
        unsigned states;
        std::uint32_t fillOn, outlineOn;
    };
    // Asking for no states still gives one. The on colours are set only from two states up, as a
    // single-state button keeps them at 0.
    const Case cases[] {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 2, 0x66000000u, 0x40000000u}, {3, 3, 0x66000000u, 0x40000000u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        KDJTextButton button(4, c.asked);
        EXPECT_EQ(button.getStateCount(), c.states);
        const auto& scaffold = *button.getScaffold();
        EXPECT_EQ(scaffold.findColour(KDJTextButton::fillOff), 0u);
        EXPECT_EQ(scaffold.findColour(KDJTextButton::outlineOff), 0u);
        EXPECT_EQ(scaffold.findColour(KDJTextButton::fillOn), c.fillOn);
        EXPECT_EQ(scaffold.findColour(KDJTextButton::outlineOn), c.outlineOn);
        EXPECT_EQ(scaffold.findColour(KDJTextButton::hoverFill), 0x1a000000u);
        EXPECT_EQ(scaffold.findColour(KDJTextButton::hoverOutline), 0u);
        EXPECT_EQ(button.getPainterData().shape, KDJTextButton::circle);
        EXPECT_FALSE(button.getPainterData().outlined || button.getPainterData().dropShadow);
    }
}

TEST(TextButtonStates, StatesShowTheirOwnContentAndOutOfRangeChangesNothing)
{
    KDJTextButton button(4, 3);
    settle(button);
    button.setText("x", glyph());
    const auto shared = button.getStateData(0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(button.getStateData(2), shared) << "one content for every state";
    // Giving state 1 its own text must replace only that state's pointer; states 0 and 2 go on
    // sharing the first content.
    button.setStateText(1, "y", glyph());
    button.setStateText(3, "z", glyph()); // no such state
    EXPECT_EQ(button.getStateData(0), shared);
    EXPECT_NE(button.getStateData(1), shared);
    EXPECT_EQ(button.getStateData(3), nullptr);
    // No tick has run since setText, so the setter itself has to hand the content to the painter.
    // It is still the shared one, because state 0 is showing and the text for state 1 must not
    // displace it.
    EXPECT_EQ(button.getPainter()->content.load(), shared);

    // With three states the valid ones are 0 to 2. A 7 is ignored, not clamped to 2, so the button
    // stays in state 0.
    button.setState(7);
    EXPECT_EQ(button.getState(), 0u);
    button.setState(1);
    EXPECT_EQ(button.getState(), 1u);
    EXPECT_TRUE(button.getPainterData().isOn);
    EXPECT_EQ(button.getPainter()->content.load(), button.getStateData(1));
    ASSERT_TRUE(button.getStateData(1)->text.has_value());
    EXPECT_EQ(button.getStateData(1)->text->runs.front().getText(), "y");

    // The same state again with animation replays only the pop.
    settle(button);
    button.setState(1, true);
    const auto& pop = button.getPainter()->layer(KDJTextButton::popLayer);
    // Read before any tick or paint, so the layer must be started from 0 inside setState.
    EXPECT_TRUE(pop.running.load());
    EXPECT_EQ(pop.progress.load(), 0.0f);
    EXPECT_EQ(button.getState(), 1u);
}

TEST(TextButtonStates, ClicksPassThroughOnlyInTheFirstStateOnceAsked)
{
    juce::Component parent;
    KDJTextButton button(17, 2);
    parent.addAndMakeVisible(button);
    bool self = false, children = false;
    // Reads both flags afresh and requires them to agree, so a click that passes through the
    // button passes its children too.
    const auto takes = [&] {
        button.getInterceptsMouseClicks(self, children);
        EXPECT_EQ(self, children);
        return self;
    };
    button.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    button.setFirstStateClickThrough();
    EXPECT_FALSE(takes());
    button.setState(1);
    EXPECT_TRUE(takes());
    // Disabling wins over the state: state 1 took clicks a moment ago. Enabling must then work the
    // answer out again from the current state instead of leaving it off.
    button.setEnabled(false);
    EXPECT_FALSE(takes()) << "disabled takes nothing";
    button.setEnabled(true);
    EXPECT_TRUE(takes());
    button.setState(0);
    EXPECT_FALSE(takes());
}

TEST(TextButtonTick, AnswersOnlyWhileSomethingChangedOrRuns)
{
    KDJTextButton button(1, 2);
    button.setSize(40, 20);
    EXPECT_TRUE(button.tick(false)) << "a new button draws once";
    settle(button);
    EXPECT_FALSE(button.tick(false));
    EXPECT_TRUE(button.tick(true)) << "forced";
    // A forced tick answers true for itself alone and must leave no frame pending.
    EXPECT_FALSE(button.tick(false));

    button.setShape(KDJTextButton::rectangle);
    EXPECT_TRUE(button.tick(false));
    EXPECT_FALSE(button.tick(false));
    // Unlike the shape change above, an animated state change needs more than one frame, so the
    // button is settled before the next false is expected.
    button.setState(1, true);
    EXPECT_TRUE(button.tick(false));
    settle(button);
    EXPECT_FALSE(button.tick(false));
}

TEST(TextButtonTick, AFlashDipsTheContentAndReportsItsEndOnce)
{
    KDJTextButton button(9, 2);
    button.setSize(40, 20);
    FlashCounter counter;
    button.flashFinished.connect(&FlashCounter::finished, &counter);
    settle(button);

    auto& flash = button.getPainter()->layer(KDJTextButton::flashLayer);
    flash.start();
    EXPECT_EQ(flash.progress.load(), 0.0f) << "a flash is never skipped";
    // Progress is set by hand so that alpha is sampled at exact points, independent of frame
    // timing. The tick that follows turns the progress into the painter's alpha.
    flash.progress = 0.5f;
    EXPECT_TRUE(button.tick(false));
    EXPECT_NEAR(button.getPainterData().alpha, KDJTextButton::flashLowest, 1e-6f);
    flash.progress = 0.25f;
    button.tick(false);
    // A quarter of the way through, the dip is half done: 0.5 x 0.65 + 0.35 = 0.675.
    EXPECT_NEAR(button.getPainterData().alpha, 0.5f * 0.65f + 0.35f, 1e-5f);

    settle(button);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(button.getPainterData().alpha, 1.0f) << "back to full once it ended";
    EXPECT_FALSE(button.tick(false));
    // The extra tick at rest must not announce the same end a second time.
    EXPECT_EQ(counter.count, 1);
}

TEST(TextButtonTick, PopAmountComesFromTheAreaAndNoAreaDrawsNothing)
{
    struct Case
    {
        int w, h;
        float pop;
    };
    // The pop is 5 divided by the square root of the area: 20 x 20 gives 5 / 20 = 0.25, and 46 x
    // 26 has an area of 1196. An empty area has to give 0, not a division by zero.
    const Case cases[] {{20, 20, 0.25f}, {46, 26, 5.0f / std::sqrt(1196.0f)}, {0, 20, 0.0f}, {20, 0, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        KDJTextButton button(0, 2);
        button.setText("x", glyph());
        button.setSize(c.w, c.h);
        EXPECT_FLOAT_EQ(button.getPainterData().popAmount, c.pop);
        if (c.w == 0 || c.h == 0)
        {
            button.setState(1, true);
            button.tick(false);
            // Larger than the button in both directions, so drawing that strays outside the empty
            // bounds would show too.
            auto surface = gfx::Surface::make(30, 30);
            auto& scaffold = *button.getScaffold();
            // The painter takes the size from the scaffold, which is filled in by hand here
            // because no window does it.
            scaffold.bounds = button.getBounds();
            button.getPainter()->paint(&surface->canvas());
            EXPECT_EQ(maxAlpha(*surface), 0);
            settle(button);
            EXPECT_FALSE(button.tick(false)) << "the layers still run out";
        }
    }
}

TEST(TextButtonPixels, OnFillFlashAndTheCheckBox)
{
    // A two-state button in state 1 fills with black at 0x66; a one-state button has no state 1 to fill.
    {
        KDJTextButton button(0, 2);
        button.setShape(KDJTextButton::rectangle);
        button.setSize(20, 20);
        button.setState(1);
        EXPECT_EQ(widgettest::paintAlone(button)->pixel(10, 10), 0x66000000u);
    }

    // Mid-flash the content draws at 0.35 of its opacity; the background does not fade.
    {
        KDJTextButton button(0, 2);
        button.setShape(KDJTextButton::rectangle);
        // Opaque blue under white ink: red and green then come from the glyph alone, so they
        // measure its opacity. Blue is 255 in both colours and would tell nothing.
        button.getScaffold()->setColour(KDJTextButton::fillOff, 0xFF0000FFu);
        button.setText("X", KDJTextStyle(KDJTextBold, 0xFFFFFFFFu, 1, KDJTextStyle::defaultOutlineColour, 0, 30.0f));
        button.setSize(40, 40);
        settle(button);
        const auto rest = widgettest::paintAlone(button);
        int inkX = -1, inkY = -1;
        // Takes the first pure white pixel in reading order, so the test does not depend on where
        // the font places its strokes. The break leaves only the inner loop; the outer condition
        // on inkX ends the search.
        for (int y = 0; y < 40 && inkX < 0; ++y)
            for (int x = 0; x < 40; ++x)
                if (rest->pixel(x, y) == 0xFFFFFFFFu)
                {
                    inkX = x;
                    inkY = y;
                    break;
                }
        ASSERT_GE(inkX, 0) << "a fully inked pixel of the glyph";
        auto& flash = button.getPainter()->layer(KDJTextButton::flashLayer);
        flash.start();
        flash.progress = 0.5f;
        button.tick(false);
        flash.stopRequest = false;
        const auto dipped = widgettest::paintAlone(button);
        // White at 0.35 over blue: red and green at 0.35 of full.
        EXPECT_NEAR(gfx::redOf(dipped->pixel(inkX, inkY)), 89, 1);
        // A corner pixel clear of the glyph shows the background alone, still at full opacity.
        EXPECT_EQ(dipped->pixel(1, 1), 0xFF0000FFu);
    }

    // The box is 16.5 px wide at most (15 x 1.1), centred: y 1.75 in 20 px, 11.75 in 40 px; 2 px wide with
    // the focus. A 1 px line centred on y 1.75 covers three quarters of pixel row 1 (anti-aliasing takes a
    // few levels either way; half a pixel off would be 128 or 255).
    struct Case
    {
        int height;
        bool focused;
        int topRow; // the row three quarters covered by the top edge
    };
    const Case cases[] {{20, false, 1}, {40, false, 11}, {20, true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.height << (c.focused ? " focused" : ""));
        KDJTextButton button(0, 2);
        button.setShape(KDJTextButton::checkBox);
        button.setOutlined(true);
        button.setSize(30, c.height);
        const auto box = widgettest::paintAlone(button, c.focused ? 1 : 0);
        const int bottomRow = c.topRow + 17; // 1.75 + 16.5 = 18.25
        if (!c.focused)
        {
            // Unfocused, the top line covers y 1.25 to 2.25 in the 20 px case, so row 1 gets 0.75
            // x 255 = 191 and row 0 nothing. The bottom line covers 17.75 to 18.75, which gives
            // row 18 the same share and leaves row 19 empty.
            EXPECT_NEAR(box->alphaAt(8, c.topRow), 191, 8);
            EXPECT_EQ(box->alphaAt(8, c.topRow - 1), 0);
            EXPECT_NEAR(box->alphaAt(8, bottomRow), 191, 8);
            EXPECT_EQ(box->alphaAt(8, bottomRow + 1), 0);
            EXPECT_EQ(box->alphaAt(0, c.height / 2), 255) << "the left edge at x 0.5";
            EXPECT_EQ(box->alphaAt(18, c.height / 2), 0) << "the right edge at x 17";
        }
        else
        {
            // The 2 px line keeps its centre at y 1.75 and covers 0.75 to 2.75: a quarter of row
            // 0, about 64, and all of row 1.
            EXPECT_NEAR(box->alphaAt(8, 0), 64, 8);
            EXPECT_EQ(box->alphaAt(8, 1), 255);
            EXPECT_EQ(box->pixel(8, 1), 0xFFFFFFFFu) << "the focused outline colour";
        }
        EXPECT_EQ(box->alphaAt(8, c.height / 2), 0) << "no tick while off";
        button.setState(1);
        const auto ticked = widgettest::paintAlone(button, c.focused ? 1 : 0);
        // The rectangle starts four pixels in from the left and four rows below the top edge, so
        // neither outline width reaches it and only the tick can supply the alpha.
        EXPECT_GT(maxAlpha(*ticked, 4, c.topRow + 4, 10, 8), 200) << "the tick inside the box";
    }
}
} // namespace text_button_test
} // namespace
