// Pictures of the sliders on our artwork, for people to look at: every slider style in every state, light and
// dark, at 100 % and 200 %. Written into the build folder (pictures/controls).

#include "ControlPicturesSupport.h"
#include "SliderTestSupport.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using juce::KDJControl;
using juce::KDJSlider;
using slidertest::makeSlider;

namespace
{
namespace slider_pictures_test
{
using pictures::drawWindowArtwork;
using pictures::readArtwork;
using pictures::writePng;

// The range draws its cell and labels under its two handles.
void drawRangeArtwork(gfx::Canvas& canvas, int theme)
{
    // The layers are drawn relative to the range's corner. Row 7, the low handle's, supplies the
    // bounds for the whole range.
    const auto& b = parameterDefinitions[7].bounds;
    canvas.save();
    canvas.translate(b.x, b.y);
    // The cell goes first so that the labels lie on top of it.
    readArtwork({"param-bgs", "7"}, theme).draw(canvas);
    readArtwork({"param-labels", "7", "en"}, theme).draw(canvas);
    canvas.restore();
}

// stage puts a slider into one of these states; the focus ring is the exception and is added by
// stateSheet when it paints.
enum class State
{
    rest,
    hovered,
    dragged,
    focused,
    typing,
    locked,
    inactive
};

// The sheet's rows come from this list, in this order. A new State shows up only when it is added
// here as well as to the switch in stage.
const std::vector<std::pair<State, const char*>> states {
    {State::rest, "at rest"},       {State::hovered, "hovered"}, {State::dragged, "dragged"},
    {State::focused, "focused"},    {State::typing, "typing"},   {State::locked, "locked"},
    {State::inactive, "inactive"},
};

juce::MouseEvent pointerEvent(juce::Component& component)
{
    // No button is held and the position is the origin, which is enough for the mouseEnter calls
    // here.
    return {juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
            &component, juce::Time(), {}, juce::Time(), 1, false};
}

// One column of the sheet: a stand-alone slider, or the range's two handles.
struct Subject
{
    // Indices into parameterDefinitions, low handle first. Two entries mean a range, and the code
    // below tests for exactly that size.
    std::vector<unsigned> rows;
    const char* title;
};

const std::vector<Subject> subjects {
    {{1}, "Verb Decay"}, {{13}, "Gate Time"}, {{17}, "Dry Gain"}, {{7, 8}, "Filter Range"}};

KDRect subjectBounds(const Subject& s)
{
    // The first row stands for the whole subject, so rows must not be empty.
    return parameterDefinitions[s.rows.front()].bounds;
}

struct Staged
{
    // The sliders are built on raw pointers to these parameters, so this member is declared first
    // and destroyed last. Holding them by unique_ptr keeps their addresses steady while the vector
    // grows.
    std::vector<std::unique_ptr<KDJAudioParameter>> parameters;
    std::vector<std::unique_ptr<KDJSlider>> sliders;
};

// Builds the subject's sliders at their default values and settles them, then applies the state
// and settles again, so that the state starts from a slider at rest and is complete before
// painting.
Staged stage(const Subject& subject, State state, int theme)
{
    Staged staged;
    for (unsigned index : subject.rows)
    {
        staged.parameters.push_back(std::make_unique<KDJAudioParameter>(index, parameterDefinitions[index].defaultValue));
        auto slider = makeSlider(staged.parameters.back().get(), index);
        slider->setDisplayOptions({0, theme}, true);
        slidertest::syncScaffold(*slider);
        slidertest::settle(*slider);
        staged.sliders.push_back(std::move(slider));
    }
    for (std::size_t i = 0; i < staged.sliders.size(); ++i)
    {
        auto& slider = *staged.sliders[i];
        auto& parameter = *staged.parameters[i];
        switch (state)
        {
            // Focus changes nothing on the slider itself here, so both states leave it as it was
            // built.
            case State::rest:
            case State::focused:
                break;
            case State::hovered:
                slider.mouseEnter(pointerEvent(slider));
                break;
            case State::dragged:
                // A dragged handle is also under the pointer, so the hover comes first.
                slider.mouseEnter(pointerEvent(slider));
                parameter.setValue(i == 0 ? 0.78f : 0.3f);
                // A range overrides the value just set, spreading its handles to 0.25 and 0.8; a
                // single slider stays at 0.78.
                if (subject.rows.size() == 2)
                    parameter.setValue(i == 0 ? 0.25f : 0.8f);
                // Passed to the slider directly, so that it shows the new value when it settles.
                slider.setDisplayedValue(parameter.getValue());
                break;
            case State::typing:
                // Only one handle of a range can be typed into at a time, so the second stays at
                // rest.
                if (i == 0)
                    for (char c : std::string("12.5"))
                        slider.typeCharacter(static_cast<juce::juce_wchar>(c));
                break;
            case State::locked:
                slider.setLocked(true);
                break;
            case State::inactive:
                // The flag is stored before the update, which could not take it into account
                // otherwise.
                slider.inactiveFlags[0].store(true);
                slider.updateInactiveState();
                break;
        }
        slidertest::settle(slider);
    }
    return staged;
}

using pictures::drawLabel;

void drawFocusRing(gfx::Canvas& canvas, const KDJSlider& slider, float x, float y)
{
    pictures::drawFocusRing(canvas, slider, x, y);
}

// Every state of every subject: rows of states, columns of subjects, each on the artwork around it.
std::unique_ptr<gfx::Surface> stateSheet(int theme, float scale)
{
    constexpr float margin = 10.0f, labelWidth = 70.0f, titleHeight = 20.0f;
    std::vector<float> columnX;
    float width = labelWidth;
    float rowHeight = 0.0f;
    for (const auto& s : subjects)
    {
        // The column starts at the width reached so far, before its own is added: the first one
        // begins at 70, right after the row labels.
        columnX.push_back(width);
        width += subjectBounds(s).width + 2.0f * margin;
        // All rows share the height of the tallest subject plus a margin above and below.
        rowHeight = std::max(rowHeight, subjectBounds(s).height + 2.0f * margin);
    }
    const float height = titleHeight + rowHeight * static_cast<float>(states.size());
    // Layout stays in unscaled units: the surface grows by the scale and the canvas is scaled to
    // match, so no later coordinate has to be multiplied. A fractional size is cut down to whole
    // pixels.
    auto surface = gfx::Surface::make(static_cast<int>(width * scale), static_cast<int>(height * scale));
    auto& canvas = surface->canvas();
    canvas.scale(scale, scale);
    canvas.drawColor(theme == 1 ? 0xFF262626u : 0xFFDDDDDDu);

    for (std::size_t c = 0; c < subjects.size(); ++c)
        drawLabel(canvas, subjects[c].title, columnX[c] + margin, 2.0f, subjectBounds(subjects[c]).width, theme);

    for (std::size_t r = 0; r < states.size(); ++r)
    {
        const float top = titleHeight + rowHeight * static_cast<float>(r);
        drawLabel(canvas, states[r].second, 6.0f, top + rowHeight / 2.0f - 8.0f, labelWidth - 8.0f, theme);
        for (std::size_t c = 0; c < subjects.size(); ++c)
        {
            const auto& subject = subjects[c];
            const auto b = subjectBounds(subject);
            const float cellX = columnX[c], cellY = top;
            const float w = b.width + 2.0f * margin, h = b.height + 2.0f * margin;
            // The artwork around the control, as it lies in the window.
            canvas.save();
            // Keeps the window's artwork from spilling into neighbouring cells. The inset of 1 on
            // each side leaves a gap of 2 between them.
            canvas.clipRect(gfx::Rect::ofXYWH(cellX + 1.0f, cellY + 1.0f, w - 2.0f, h - 2.0f));
            // Moves the window so that the control's corner lands one margin inside the cell. With
            // cellX 70 and b.x 230 the shift is 70 + 10 - 230 = -150, which puts the corner at 80.
            canvas.translate(cellX + margin - b.x, cellY + margin - b.y);
            drawWindowArtwork(canvas, theme);
            if (subject.rows.size() == 2)
                drawRangeArtwork(canvas, theme);
            // Every cell gets sliders of its own, so no state carries over from the row above.
            const auto staged = stage(subject, states[r].first, theme);
            // The range dims its two handles as a whole, as it will when it holds them.
            const bool dimmedRange = subject.rows.size() == 2 && states[r].first == State::inactive;
            // Both handles go into one layer that is dimmed once. Dimming them singly would let
            // one show through the other where they overlap.
            if (dimmedRange)
                canvas.saveLayer(0.4f);
            for (const auto& slider : staged.sliders)
            {
                // The slider's bounds are in window coordinates, which the translated canvas now
                // uses, so they need no further offset.
                const auto at = slider->getBounds().toFloat();
                slidertest::paintAt(canvas, *slider, at.getX(), at.getY());
                // The ring goes on after its slider, and only on a range's first handle.
                if (states[r].first == State::focused && slider == staged.sliders.front())
                    drawFocusRing(canvas, *slider, at.getX(), at.getY());
            }
            // Closes the layer before the outer restore, which then drops the cell's clip and
            // shift.
            if (dimmedRange)
                canvas.restore();
            canvas.restore();
        }
    }
    return surface;
}

TEST(SliderPictures, EveryStyleAndStateLightAndDark)
{
    // Two themes at two scales give four sheets, each with its own file name so that none
    // overwrites another.
    for (int theme : {0, 1})
        for (float scale : {1.0f, 2.0f})
        {
            const std::string suffix = std::string(theme == 1 ? "dark" : "light") + (scale == 1.0f ? "-100" : "-200");
            const auto sheet = stateSheet(theme, scale);
            // Only the writing is checked; how the sheets look is left to the eye. A failed write
            // does not stop the remaining ones.
            EXPECT_TRUE(writePng(*sheet, "slider-states-" + suffix));
        }
}
} // namespace slider_pictures_test
} // namespace
