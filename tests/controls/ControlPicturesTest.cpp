// Pictures of the controls on our artwork, for people to look at: the range, the number boxes, the toggles,
// the choices and a sketch-drawn control in every state, light and dark, at 100 % and 200 %, and the whole
// window with every control at rest. Written into the build folder (pictures/controls).

#include "ControlPicturesSupport.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using juce::KDJControl;

namespace
{
namespace control_pictures_test
{
// A row of the state sheet. stage() puts a control into the state. It treats rest and focused
// alike, because the focus ring is not part of the control: stateSheet draws it on top afterwards.
enum class State
{
    rest,
    hovered,
    changed,
    moving,
    focused,
    typing,
    locked,
    inactive
};

// The order here is the order of the sheet's rows, and the number of entries sets the sheet's
// height. A new State needs an entry here to be drawn and a case in stage() to look different from
// rest.
const std::vector<std::pair<State, const char*>> states {
    {State::rest, "at rest"},   {State::hovered, "hovered"}, {State::changed, "changed"},
    {State::moving, "moving"},  {State::focused, "focused"}, {State::typing, "typing"},
    {State::locked, "locked"},  {State::inactive, "inactive"},
};

juce::MouseEvent pointerEvent(juce::Component& component, juce::Point<float> at = {})
{
    // The same point serves as the pointer's position and as the place of the last press, with one
    // click and no drag, so the event reads as a plain move or enter. The point is in the
    // component's own coordinates.
    return {juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
            &component, juce::Time(), at, juce::Time(), 1, false};
}

// A parameter of the product drawn by a visual: the predelay as the reverb display would show it, a box with
// its value on a line that marks the time.
KDParameterDefinition sketchRow()
{
    // A copy, so the product table stays as it is for the other controls. The bounds are in the
    // window, while the two areas count from the control's own corner: the marker area keeps 2
    // pixels free on each side (2 + 226 = 230 - 2).
    auto row = parameterDefinitions[2];
    row.controlKind = kControlSketch;
    row.bounds = {0.0f, 36.0f, 230.0f, 48.0f};
    row.activeArea = {0.0f, 0.0f, 230.0f, 48.0f};
    row.markerArea = {2.0f, 2.0f, 226.0f, 44.0f};
    return row;
}

// One parameter for each row of the table, even when a single control is staged: makeControl looks
// parameters up by row index, and a range also needs its partner's.
struct Parameters
{
    Parameters()
    {
        for (unsigned i = 0; i < static_cast<unsigned>(kNumParameters); ++i)
        {
            owned.push_back(std::make_unique<KDJAudioParameter>(i, parameterDefinitions[i].defaultValue));
            // The pointer leads to the parameter on the heap, so it stays good when the vectors
            // grow.
            pointers.push_back(owned.back().get());
        }
    }

    std::vector<std::unique_ptr<KDJAudioParameter>> owned;
    std::vector<KDJAudioParameter*> pointers;
};

// The visual's part of the sketch-drawn control: the box filled in the row's colour and the time line.
void attachSketchDrawing(juce::KDJSketchControl& sketch)
{
    auto& painter = *sketch.getControlPainter();
    // The display is the visual's: the row's cell is not drawn over it.
    painter.drawsRowArtwork.store(false);
    // The box's place is worked out once, from the value shown now, and the draw function captures
    // it. After a change of value this function has to run again or the box stays where it was.
    // Value 0 puts the box at x 14, 0.5 at 99 and 1 at 184, where its right edge is 224 of the 230
    // pixels.
    const float v = sketch.shownValue.load();
    const float x = 14.0f + v * 170.0f;
    painter.drawnBox.store({x, 6.0f, 40.0f, 32.0f});
    painter.hitBox.store({x, 6.0f, 40.0f, 32.0f});
    painter.cornerRadius.store(4.0f);
    painter.setDrawFunction([x](gfx::Canvas& canvas, juce::KDJSketchControl::ControlPainter& p) {
        // Unlike the place, the colour is looked up at each paint, so a theme set after this call
        // still takes effect.
        const auto colour = p.themeColour(p.drawnData());
        gfx::Paint line(gfx::withAlpha(colour, 0x99), true);
        line.stroke(1.0f);
        // From the middle of the box's lower edge (x + 20, y 6 + 32 = 38) down to y 46.
        canvas.drawLine(x + 20.0f, 38.0f, x + 20.0f, 46.0f, line);
        canvas.drawRoundRect({gfx::Rect::ofXYWH(x, 6.0f, 40.0f, 32.0f), 4.0f, 4.0f}, gfx::Paint(colour, true));
    });
}

struct Subject
{
    // Heads the column, and also decides how the subject is built: see isSketch.
    const char* title;
    unsigned index;
};

// The columns, from left to right. A row listed here must be one makeControl builds something for,
// as stage() uses the result without a check; for a range that is the low row, 7, and not its
// partner.
const std::vector<Subject> subjects {
    {"Filter Range", 7}, {"Stereo Width Bass", 21}, {"Input Gain", 32}, {"Lofi On/Off", 9},
    {"Verb Mode", 6},   {"Master On/Off", 0},      {"Gate Detection", 27}, {"Sketch", 2},
};

bool isSketch(const Subject& s)
{
    // Told by the title, since index 2 is also an ordinary row of the table. With another title
    // the subject would get the table's own control and bounds.
    return std::string(s.title) == "Sketch";
}

KDRect boundsOf(const Subject& s)
{
    // Has to agree with the bounds stage() gives the control, because the sheet places both the
    // cell and the artwork by it.
    return isSketch(s) ? sketchRow().bounds : parameterDefinitions[s.index].bounds;
}

// A subject's control in a state, its parameters and the sketch's host kept with it.
struct Staged
{
    // Members go in reverse order, so the control is destroyed first, while the parameters and the
    // host it was given still exist.
    Parameters parameters;
    juce::Component host;
    std::unique_ptr<juce::KDJComponent> control;
};

juce::KDJControl* valueControl(juce::KDJComponent& component)
{
    // A range is represented by its low handle. The result is null for a component that is neither
    // a range nor a control, so callers check it.
    if (auto* range = dynamic_cast<juce::KDJRangeControl*>(&component))
        return &range->getLowHandle();
    return dynamic_cast<juce::KDJControl*>(&component);
}

void showParameters(juce::KDJComponent& component)
{
    // Hands the parameters' values to the controls directly, as no editor runs here to do it. A
    // range needs it for both handles.
    if (auto* range = dynamic_cast<juce::KDJRangeControl*>(&component))
    {
        for (auto* handle : {&range->getLowHandle(), &range->getHighHandle()})
            handle->setDisplayedValue(handle->getParameter()->getValue());
    }
    else if (auto* control = dynamic_cast<juce::KDJControl*>(&component))
    {
        control->setDisplayedValue(control->getParameter()->getValue());
    }
}

// A value other than the default, for the changed and moving states.
void changeValue(Parameters& p, unsigned index)
{
    // Takes the value in the parameter's own unit and stores it normalised.
    const auto set = [&p](unsigned i, float real) { p.pointers[i]->setValue(valueToNormalised(i, real)); };
    switch (index)
    {
        // Both ends of the range move, the low one in row 7 and the high one in row 8.
        case 7:
            set(7, 250.0f);
            set(8, 6300.0f);
            break;
        case 21: set(21, 160.0f); break;
        case 32: set(32, -7.5f); break;
        case 9: set(9, 0.0f); break;
        case 6: set(6, 0.0f); break;
        case 0: set(0, 0.0f); break;
        case 27: set(27, 2.0f); break;
        case 2: set(2, 120.0f); break;
        default: break;
    }
}

std::unique_ptr<Staged> stage(const Subject& subject, State state, int theme)
{
    // Builds the control, brings it to rest with its default value, applies the state and settles
    // again. The first settling gives a change something to move away from. Each call makes new
    // parameters and a new control, so no state carries over from one cell to the next.
    auto staged = std::make_unique<Staged>();
    if (isSketch(subject))
    {
        const auto row = sketchRow();
        auto sketch = std::make_unique<juce::KDJSketchControl>(staged->parameters.pointers[2], 2u, &staged->host, row);
        sketch->setBounds(0, 36, 230, 48);
        staged->control = std::move(sketch);
    }
    else
    {
        staged->control = pictures::makeControl(staged->parameters.pointers, subject.index);
    }
    auto& control = *staged->control;
    pictures::setDisplayOptions(control, theme);
    if (auto* sketch = dynamic_cast<juce::KDJSketchControl*>(&control))
        attachSketchDrawing(*sketch);
    pictures::settle(control);

    auto* valued = valueControl(control);
    switch (state)
    {
        case State::rest:
        case State::focused:
            break;
        case State::hovered:
            if (auto* range = dynamic_cast<juce::KDJRangeControl*>(&control))
            {
                range->getLowHandle().mouseEnter(pointerEvent(*range));
                range->getHighHandle().mouseEnter(pointerEvent(*range));
            }
            else if (auto* choice = dynamic_cast<juce::KDJIndexedControl*>(&control))
            {
                choice->mouseEnter(pointerEvent(*choice));
                // Entering alone gives the corner as the pointer's place; the move then takes it
                // to a point inside the choice.
                choice->mouseMove(pointerEvent(*choice, {95.0f, 25.0f}));
            }
            else if (valued != nullptr)
            {
                valued->mouseEnter(pointerEvent(*valued));
            }
            break;
        case State::changed:
        case State::moving:
            changeValue(staged->parameters, subject.index);
            showParameters(control);
            // The drawing still holds the place of the old value, so it is attached anew.
            if (auto* sketch = dynamic_cast<juce::KDJSketchControl*>(&control))
                attachSketchDrawing(*sketch);
            if (state == State::moving)
            {
                // A few frames into the move.
                auto scratch = gfx::Surface::make(4, 4);
                // Each frame is a tick followed by a paint, as in settle(), but stopped after two.
                // The pixels are thrown away, so a tiny surface will do.
                for (int frame = 0; frame < 2; ++frame)
                {
                    control.tick(true);
                    pictures::paintTree(scratch->canvas(), control, 0.0f, 0.0f);
                }
                if (auto* choice = dynamic_cast<juce::KDJIndexedControl*>(&control))
                {
                    // A choice gets one more step on top of the change, then three paints into
                    // that move.
                    choice->stepUp({});
                    control.tick(true);
                    for (int frame = 0; frame < 3; ++frame)
                        choice->getPainter()->paint(&scratch->canvas());
                }
                // Leaves before the settling below, which would run the movement to its end and
                // give the same picture as the changed state.
                return staged;
            }
            break;
        case State::typing:
            // A choice picked by digits takes no typed number, so its cell looks as it does at
            // rest. In a range only the low handle is typed into. Nothing commits the entry, so it
            // is still open when painted.
            if (valued != nullptr && valued->getOptions().entryKind != juce::choiceDigits)
                for (char c : std::string("12.5"))
                    valued->typeCharacter(static_cast<juce::juce_wchar>(c));
            break;
        case State::locked:
            if (auto* range = dynamic_cast<juce::KDJRangeControl*>(&control))
            {
                range->getLowHandle().setLocked(true);
                range->getHighHandle().setLocked(true);
            }
            else if (valued != nullptr)
            {
                valued->setLocked(true);
            }
            break;
        case State::inactive:
            if (auto* range = dynamic_cast<juce::KDJRangeControl*>(&control))
            {
                for (auto* handle : {&range->getLowHandle(), &range->getHighHandle()})
                {
                    handle->inactiveFlags[0].store(true);
                    handle->updateInactiveState();
                }
            }
            else if (valued != nullptr)
            {
                // Row 0 is made inactive through flag 1, all other rows through flag 0. Storing
                // the flag comes first, since updateInactiveState follows to take it up.
                valued->inactiveFlags[valued->getParameterIndex() == 0 ? 1 : 0].store(true);
                valued->updateInactiveState();
            }
            break;
    }
    // Lets whatever the state set off finish, so that the picture shows its final look.
    pictures::settle(control);
    return staged;
}

// The ring of the part that holds the focus: the range's bar, or the control.
void drawFocus(gfx::Canvas& canvas, juce::KDJComponent& component, float x, float y)
{
    // A component without a focus ring is left as painted.
    if (auto* ring = dynamic_cast<juce::KDJFocusRing*>(&component))
        pictures::drawFocusRing(canvas, *ring, x, y);
}

std::unique_ptr<gfx::Surface> stateSheet(int theme, float scale)
{
    constexpr float margin = 10.0f, labelWidth = 70.0f, titleHeight = 20.0f;
    std::vector<float> columnX;
    float width = labelWidth;
    float rowHeight = 0.0f;
    for (const auto& s : subjects)
    {
        // The left edge of the column. The first starts at 70, right of the state labels; a
        // subject 230 wide takes 230 + 20 = 250, one 60 wide takes 90 + 20 = 110.
        columnX.push_back(width);
        // Wide enough for the column's title.
        width += std::max(boundsOf(s).width, 90.0f) + 2.0f * margin;
        // All rows share the height of the tallest subject plus its margins.
        rowHeight = std::max(rowHeight, boundsOf(s).height + 2.0f * margin);
    }
    const float height = titleHeight + rowHeight * static_cast<float>(states.size());
    auto surface = gfx::Surface::make(static_cast<int>(width * scale), static_cast<int>(height * scale));
    auto& canvas = surface->canvas();
    // Only the surface grows with the scale; everything after this is laid out in unscaled units.
    canvas.scale(scale, scale);
    canvas.drawColor(theme == 1 ? 0xFF262626u : 0xFFDDDDDDu);

    for (std::size_t c = 0; c < subjects.size(); ++c)
        pictures::drawLabel(canvas, subjects[c].title, columnX[c] + margin, 2.0f, boundsOf(subjects[c]).width, theme);

    for (std::size_t r = 0; r < states.size(); ++r)
    {
        const float top = titleHeight + rowHeight * static_cast<float>(r);
        pictures::drawLabel(canvas, states[r].second, 6.0f, top + rowHeight / 2.0f - 8.0f, labelWidth - 8.0f, theme);
        for (std::size_t c = 0; c < subjects.size(); ++c)
        {
            const auto& subject = subjects[c];
            const auto b = boundsOf(subject);
            const float w = b.width + 2.0f * margin, h = b.height + 2.0f * margin;
            canvas.save();
            // Keeps the window's artwork, which is far larger than the cell, out of the
            // neighbouring cells. It comes before the translation because it is given in the
            // sheet's coordinates.
            canvas.clipRect(gfx::Rect::ofXYWH(columnX[c] + 1.0f, top + 1.0f, w - 2.0f, h - 2.0f));
            // Moves the window so that the subject's corner lands one margin inside the cell. For
            // the sketch at (0, 36) that is 10 right and 26 up from the cell's corner, so artwork
            // and control can both be drawn at their window positions.
            canvas.translate(columnX[c] + margin - b.x, top + margin - b.y);
            pictures::drawWindowArtwork(canvas, theme);
            const auto staged = stage(subject, states[r].first, theme);
            auto& control = *staged->control;
            pictures::paintTree(canvas, control, static_cast<float>(control.getX()), static_cast<float>(control.getY()));
            if (states[r].first == State::focused)
                drawFocus(canvas, control, static_cast<float>(control.getX()), static_cast<float>(control.getY()));
            canvas.restore();
        }
    }
    return surface;
}

// The window with every control at rest, and a sketch-drawn control in the reverb display.
std::unique_ptr<gfx::Surface> windowSheet(int theme, float scale)
{
    auto surface = gfx::Surface::make(static_cast<int>(kEditorWidth * scale), static_cast<int>(kEditorHeight * scale));
    auto& canvas = surface->canvas();
    canvas.scale(scale, scale);
    pictures::drawWindowArtwork(canvas, theme);

    // Declared before the controls, so that they outlive them.
    Parameters parameters;
    juce::Component host;
    std::vector<std::unique_ptr<juce::KDJComponent>> controls;
    for (unsigned i = 0; i < static_cast<unsigned>(kNumParameters); ++i)
    {
        // The note controls share their places with the time controls, which show by default.
        if (i == 3 || i == 14)
            continue;
        // Rows that give no control, such as the high end of a range, are skipped.
        if (auto control = pictures::makeControl(parameters.pointers, i))
            controls.push_back(std::move(control));
    }
    auto sketch = std::make_unique<juce::KDJSketchControl>(parameters.pointers[2], 2u, &host, sketchRow());
    sketch->setBounds(0, 36, 230, 48);
    attachSketchDrawing(*sketch);
    // Added last and therefore painted over any control it overlaps.
    controls.push_back(std::move(sketch));

    for (auto& control : controls)
    {
        pictures::setDisplayOptions(*control, theme);
        // Has to come before painting: it gives the painter its size and runs the layers out.
        pictures::settle(*control);
        pictures::paintTree(canvas, *control, static_cast<float>(control->getX()), static_cast<float>(control->getY()));
    }
    return surface;
}

TEST(ControlPictures, EveryKindAndStateLightAndDark)
{
    // Two sheets for each theme and scale, eight pictures in all; the dark theme at 2.0 gives
    // "control-states-dark-200" and "window-dark-200". The test checks only that they could be
    // written, not what they show.
    for (int theme : {0, 1})
        for (float scale : {1.0f, 2.0f})
        {
            const std::string suffix = std::string(theme == 1 ? "dark" : "light") + (scale == 1.0f ? "-100" : "-200");
            EXPECT_TRUE(pictures::writePng(*stateSheet(theme, scale), "control-states-" + suffix));
            EXPECT_TRUE(pictures::writePng(*windowSheet(theme, scale), "window-" + suffix));
        }
}
} // namespace control_pictures_test
} // namespace
