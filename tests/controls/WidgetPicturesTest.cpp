// Pictures of the framework's widgets on our artwork, for people to look at: the text button in every shape and
// state, the three panels and the heads-up row in the window, and a form's labelled fields and link over the
// modal backdrop; light and dark, at 100 % and 200 %. Written into the build folder (pictures/controls).

#include "KDJBannerToolbar.h"
#include "KDJClickableLink.h"
#include "KDJComponentWithLabel.h"
#include "KDJHUDControl.h"
#include "KDJLookAndFeelWrapper.h"
#include "KDJMainToolbar.h"
#include "KDJModalViewer.h"
#include "KDJTaskButtons.h"
#include "KDJTextButton.h"
#include "KDJTextEditorWithLabel.h"
#include "KDProductConstants.h"
#include "KDProductTables.h"
#include "PictureSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using picturetest::drawWindowArtwork;
using picturetest::writePng;

namespace
{
namespace widget_pictures_test
{
using namespace juce;

// Colours are ARGB. Both values carry alpha 0xD9, about 85 %, so the artwork shows faintly through
// the text. The button kinds below mask or fill that alpha, so changing it here changes them too.
std::uint32_t textColour(int theme)
{
    return theme == 1 ? 0xD9FFFFFFu : 0xD9000000u;
}

// Draws straight onto the sheet in sheet units, so the canvas must already carry the sheet's
// scale. The text is 10 units high in a box of 16; the column heads pass alignment 1 with the
// whole cell as width, the row titles keep 0.
void drawLabel(gfx::Canvas& canvas, const std::string& text, float x, float y, float width, int theme, int alignment = 0)
{
    const KDJTextStyle style(KDJTextBold, textColour(theme), alignment, KDJTextStyle::defaultOutlineColour, 0, 10.0f);
    drawShapedText(canvas, text.c_str(), style, 1, gfx::Rect::ofXYWH(x, y, width, 16.0f));
}

// Sets the theme on the shared look-and-feel for as long as the object lives. The theme number
// handed to the sheet functions has to match it: they choose their own colours from the number,
// while formSheet also reads the palette from the shared instance.
struct Theme
{
    explicit Theme(int theme) : lookAndFeel(KDJLookAndFeelWrapper::getInstance())
    {
        lookAndFeel->lookAndFeel.setTheme(theme);
    }
    // Goes back to theme 0, not to whichever theme was set before, so whatever runs next starts
    // from light.
    ~Theme() { lookAndFeel->lookAndFeel.setTheme(0); }
    std::shared_ptr<KDJLookAndFeelWrapper> lookAndFeel;
};

// Theme 1 at scale 2 gives "dark-200". Any scale but 1 is named "-200", so a third scale would
// need its own suffix or it would write over those pictures.
std::string suffixOf(int theme, float scale)
{
    return std::string(theme == 1 ? "dark" : "light") + (scale == 1.0f ? "-100" : "-200");
}

// ---- the text button in every shape and state ----

enum class Look
{
    off,
    on,
    hovered,
    hoveredOn,
    // Not a state of the button itself: stage treats it like off, and buttonSheet passes the
    // button to paintTree in the set of focused components.
    focused,
    flashing,
    popping
};

// The columns of the button sheet, left to right. Its length sets the width of the sheet, so a
// look added here also needs its case in stage.
const std::vector<std::pair<Look, const char*>> looks {
    {Look::off, "off"},         {Look::on, "on"},             {Look::hovered, "hovered"}, {Look::hoveredOn, "hovered, on"},
    {Look::focused, "focused"}, {Look::flashing, "mid-flash"}, {Look::popping, "mid-pop"},
};

// One row of the button sheet. The title is more than a caption: buttonSheet looks for "icon" and
// "check" in it to choose the tile's colour, so rewording a title can change the background.
struct Kind
{
    const char* title;
    unsigned states;
    int width, height;
    // Runs before the button has bounds or a parent. The theme comes in as an argument because the
    // list is built once and serves both themes.
    std::function<void(KDJTextButton&, int theme)> style;
};

KDJTextStyle glyphStyle(std::uint32_t colour, float size)
{
    return KDJTextStyle(KDJSymbols, colour, 1, KDJTextStyle::defaultOutlineColour, 0, size);
}

std::string utf8(char32_t c)
{
    return utf8Of(c);
}

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> list {
        {"round, one state", 1, 28, 28,
         [](KDJTextButton& b, int theme) { b.setText(KDJModalViewer::dismissGlyph, glyphStyle(textColour(theme), 21.0f)); }},
        {"round, outlined", 2, 28, 28,
         [](KDJTextButton& b, int theme) {
             b.setText(utf8(0xE118), glyphStyle(textColour(theme), 18.0f));
             b.setOutlined(true);
         }},
        {"rounded, outlined", 2, 46, 24,
         [](KDJTextButton& b, int theme) {
             // Off is dim and on is opaque, so the letter alone tells the states apart. The mask
             // gives alpha 0x59 because 0xD9 & 0x59 is 0x59; with another text alpha the AND could
             // give a different value.
             b.setStateText(0, "A", glyphStyle(textColour(theme) & 0x59FFFFFFu, 15.0f));
             b.setStateText(1, "A", glyphStyle(textColour(theme) | 0xFF000000u, 15.0f));
             b.setShape(KDJTextButton::roundedRectangle);
             b.setOutlined(true);
         }},
        {"rectangle", 2, 40, 30,
         [](KDJTextButton& b, int theme) {
             b.setText(utf8(0xE80B), glyphStyle(textColour(theme), 18.0f));
             b.setShape(KDJTextButton::rectangle);
         }},
        {"paragraph", 2, 96, 30,
         [](KDJTextButton& b, int theme) {
             auto content = std::make_shared<KDJTextButton::ButtonData>();
             auto& p = content->paragraph.emplace();
             p.reset(true);
             p.addText("Cathedral Shimmer", KDJTextStyle(KDJTextItalic, textColour(theme), 1, KDJTextStyle::defaultOutlineColour, 0, 14.0f));
             // Laid out once the text is in, at 76 units, which leaves 20 of the button's 96 free
             // at the sides.
             p.layout(76.0f);
             // Both states share one content object, so a later change to it would show in both.
             b.setStateData(0, content);
             b.setStateData(1, content);
             b.setShape(KDJTextButton::rectangle);
         }},
        {"icon, shadowed", 2, 46, 26,
         [](KDJTextButton& b, int) {
             const auto document = KDDrawingJSON::getInstance()->document();
             for (unsigned s = 0; s < 2; ++s)
             {
                 // Each state gets its own content, since the icon is looked up under the state's
                 // number.
                 auto content = std::make_shared<KDJTextButton::ButtonData>();
                 content->icon = KDDrawingData::fromJSON(
                     KDDrawingData::find(*document, {"hud-controls", "0", std::to_string(s), "en"}), "default", {});
                 b.setStateData(s, content);
             }
             b.setShape(KDJTextButton::roundedRectangle);
             b.setDropShadow(true);
             // Colour 0 is fully transparent, so the on state has neither fill nor outline and is
             // told by its icon.
             b.getScaffold()->setColour(KDJTextButton::fillOn, 0);
             b.getScaffold()->setColour(KDJTextButton::outlineOn, 0);
         }},
        {"check box 20", 2, 60, 20, [](KDJTextButton& b, int) {
             b.setShape(KDJTextButton::checkBox);
             b.setOutlined(true);
         }},
        {"check box 40", 2, 60, 40, [](KDJTextButton& b, int) {
             b.setShape(KDJTextButton::checkBox);
             b.setOutlined(true);
         }},
    };
    return list;
}

// A made-up event at the origin with no modifiers, so hovering can be shown by calling mouseEnter
// directly, without a window or a real pointer.
juce::MouseEvent pointerEvent(juce::Component& component)
{
    return {juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
            &component, juce::Time(), {}, juce::Time(), 1, false};
}

// The button at rest in the look; the icon row sits on the brand colour, as the heads-up row does.
void stage(KDJTextButton& button, Look look)
{
    button.tick(false);
    switch (look)
    {
        case Look::off:
        case Look::focused:
            break;
        case Look::on:
            button.setState(1);
            break;
        case Look::hovered:
            button.mouseEnter(pointerEvent(button));
            break;
        case Look::hoveredOn:
            button.setState(1);
            button.mouseEnter(pointerEvent(button));
            break;
        case Look::flashing:
        {
            // The flash is frozen halfway instead of being left to run, so the picture doesn't
            // depend on timing. Progress is set after start, so 0.5 stands whatever start puts
            // there.
            auto& flash = button.getPainter()->layer(KDJTextButton::flashLayer);
            flash.start();
            flash.progress = 0.5f;
            break;
        }
        case Look::popping:
        {
            auto& pop = button.getPainter()->layer(KDJTextButton::popLayer);
            pop.start();
            pop.progress = 0.5f;
            break;
        }
    }
    // Ticks once more with the look applied, before the sheet is painted.
    button.tick(false);
}

// Captions and tiles are drawn at once, while the buttons are gathered under a root and painted
// over them at the end. Seven looks and eight kinds make 96 + 7 * 104 = 824 by 22 + 8 * 54 = 454
// units, twice that in pixels at scale 2.
std::unique_ptr<gfx::Surface> buttonSheet(int theme, float scale)
{
    // A tile is 8 units smaller than its cell each way, 96 by 46, which just holds the widest
    // button (96) and leaves room for the tallest (40). A larger kind needs a larger cell.
    constexpr float labelWidth = 96.0f, cell = 104.0f, rowHeight = 54.0f, titleHeight = 22.0f;
    const float width = labelWidth + cell * static_cast<float>(looks.size());
    const float height = titleHeight + rowHeight * static_cast<float>(kinds().size());
    auto surface = gfx::Surface::make(static_cast<int>(width * scale), static_cast<int>(height * scale));
    auto& canvas = surface->canvas();
    canvas.scale(scale, scale);
    canvas.drawColor(theme == 1 ? 0xFF2A2A2Du : 0xFFF2F2F2u);
    for (std::size_t c = 0; c < looks.size(); ++c)
        drawLabel(canvas, looks[c].second, labelWidth + cell * static_cast<float>(c), 3.0f, cell, theme, 1);

    Component root;
    root.setSize(static_cast<int>(width), static_cast<int>(height));
    // The root doesn't own its children, so this list keeps the buttons alive until paintTree has
    // run.
    std::vector<std::unique_ptr<KDJTextButton>> buttons;
    std::set<const KDJSkiaComponent*> focused;
    for (std::size_t r = 0; r < kinds().size(); ++r)
    {
        const auto& kind = kinds()[r];
        const float top = titleHeight + rowHeight * static_cast<float>(r);
        drawLabel(canvas, kind.title, 8.0f, top + rowHeight / 2.0f - 8.0f, labelWidth - 10.0f, theme);
        // The heads-up labels sit on the brand colour, the check boxes on a form's backdrop.
        const std::string title = kind.title;
        const bool onBrand = title.find("icon") != std::string::npos || title.find("check") != std::string::npos;
        for (std::size_t c = 0; c < looks.size(); ++c)
        {
            const float left = labelWidth + cell * static_cast<float>(c);
            const auto tile = gfx::Rect::ofXYWH(left + 4.0f, top + 4.0f, cell - 8.0f, rowHeight - 8.0f);
            canvas.drawRoundRect({tile, 4.0f, 4.0f}, gfx::Paint(onBrand ? 0xFF6F4580u : theme == 1 ? 0xFF3A3A3Eu : 0xFFE4E4E8u, true));

            auto& button = *buttons.emplace_back(std::make_unique<KDJTextButton>(static_cast<int>(r), kind.states));
            kind.style(button, theme);
            // Centres the button in its cell: a 28 by 28 one in the first cell lands at 96 + 38 =
            // 134 and 22 + 13 = 35. Even sizes keep these whole; an odd one would be cut down to a
            // whole unit.
            button.setBounds(static_cast<int>(left + (cell - static_cast<float>(kind.width)) / 2.0f),
                             static_cast<int>(top + (rowHeight - static_cast<float>(kind.height)) / 2.0f), kind.width,
                             kind.height);
            root.addAndMakeVisible(button);
            stage(button, looks[c].first);
            if (looks[c].first == Look::focused)
                focused.insert(&button);
        }
    }
    // paintTree is given the scale itself, so the canvas goes back to plain pixels first.
    canvas.resetMatrix();
    widgettest::paintTree(root, canvas, scale, focused);
    return surface;
}

// ---- the panels and the heads-up row in the window ----

std::unique_ptr<gfx::Surface> windowSheet(int theme, float scale)
{
    constexpr int basicWidth = 512;
    auto surface = gfx::Surface::make(static_cast<int>(basicWidth * scale), static_cast<int>(kEditorHeight * scale));
    auto& canvas = surface->canvas();
    canvas.save();
    canvas.scale(scale, scale);
    drawWindowArtwork(canvas, theme);
    canvas.restore();

    Component root;
    root.setSize(basicWidth, static_cast<int>(kEditorHeight));
    KDJTaskButtons tasks;
    KDJMainToolbar main(0);
    KDJBannerToolbar banner;
    KDJHUDControl hud(hudTable);
    // The list's type is spelled out because pointers to four different classes have no common
    // type to deduce.
    for (auto* panel : std::initializer_list<Component*> {&tasks, &main, &banner, &hud})
        root.addAndMakeVisible(*panel);
    const auto place = [](Component& c, const KDRect& r) {
        c.setBounds(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height));
    };
    place(tasks, editorAreas.sidebar);
    place(main, editorAreas.mainToolbar);
    place(banner, editorAreas.banner);
    place(hud, hudTable.bounds);

    main.presetNameChanged("Cathedral Shimmer", false);
    main.modifiedChanged(true);
    // Nothing here runs a message loop, so the timer's callback is called by hand to bring the
    // toolbar up to date before it is painted.
    main.getDeferredRefresh().timerCallback();
    main.undoStateChanged(true, false);
    banner.updateZoomButtons(100, 100, 2000, basicWidth);
    hud.setLanguage(0);
    hud.parameterChanged(26, 1.0f);
    // The pane button open, the preferences menu open, and the pointer over "Next Preset".
    tasks.getButton(advancedPaneButton)->setState(1);
    banner.getButton(12)->setState(1);
    main.getButton(8)->mouseEnter(pointerEvent(*main.getButton(8)));
    // Ticked after all the changes above, so that the panels are painted in their new state.
    for (KDJComponent* panel : std::initializer_list<KDJComponent*> {&tasks, &main, &banner, &hud})
        panel->tick(true);

    widgettest::paintTree(root, canvas, scale);
    return surface;
}

// ---- a form: labelled fields, a labelled check box and the help link over the modal backdrop ----

std::unique_ptr<gfx::Surface> formSheet(int theme, float scale)
{
    constexpr int width = 512, height = 220;
    auto surface = gfx::Surface::make(static_cast<int>(width * scale), static_cast<int>(height * scale));
    auto& canvas = surface->canvas();
    canvas.save();
    canvas.scale(scale, scale);
    // Comes after the scale, so the 40 are window units, 80 pixels at scale 2: the strip from 40
    // to 260 lies behind the form. The backdrop drawn next has alpha 236 of 255, which leaves
    // about 7 % of it visible.
    canvas.translate(0.0f, -40.0f);
    drawWindowArtwork(canvas, theme);
    canvas.restore();
    // The modal backdrop as the viewer draws it.
    canvas.drawColor((236u << 24) | (KDJLookAndFeelWrapper::getInstance()->lookAndFeel.paletteColour(0x3000002) & 0xFFFFFFu));

    Component root;
    root.setSize(width, height);
    KDJTextEditorWithLabel name("Preset Name", false);
    KDJTextEditorWithLabel notes("Notes", true);
    KDJTextEditorWithLabel empty("Author", true);
    auto box = std::make_shared<KDJTextButton>(0, 2);
    box->setShape(KDJTextButton::checkBox);
    box->setOutlined(true);
    box->setState(1);
    KDJComponentWithLabel<KDJTextButton> favourite(box, "Favourite", false);
    KDJClickableLink link;
    for (auto* c : std::initializer_list<Component*> {&name, &notes, &empty, &favourite, &link})
        root.addAndMakeVisible(*c);
    // The rows stand 38 units apart and keep the size they gave themselves; the link is given its
    // full bounds.
    name.setTopLeftPosition(100, 24);
    notes.setTopLeftPosition(100, 62);
    empty.setTopLeftPosition(100, 100);
    favourite.setTopLeftPosition(100, 138);
    link.setBounds(400, 24, 30, 34);

    for (auto* row : {&name, &notes, &empty})
    {
        // White in both themes, since the fields lie on the backdrop and not on the window.
        KDJTextStyle style(KDJTextRegular, 0xFFFFFFFFu, 0, KDJTextStyle::defaultOutlineColour, 0, 18.0f);
        row->editor->setTextStyle(style);
    }
    name.editor->setText("Cathedral Shimmer");
    // Selects "Shimmer": the first call puts the caret after the ten characters of "Cathedral ",
    // the second extends the selection to the end at 17.
    name.editor->placeCaret(10, false);
    name.editor->placeCaret(17, true);
    notes.editor->setText("A long hall for strings, with the shimmer kept low and a slow pre-delay");
    // This field gets no text, so the hint shows, in half-transparent white.
    empty.editor->setHint("Your name", 0x80FFFFFFu);
    link.setTextAndTarget("?", manualAddress);

    for (auto* row : {&name, &notes, &empty})
        row->tick(true);
    favourite.tick(true);
    // Focus is handed over as a set, so a field and the check box can both be shown focused in one
    // picture, which real keyboard focus wouldn't allow.
    widgettest::paintTree(root, canvas, scale, {name.editor.get(), favourite.getChild().get()});
    return surface;
}

// Writes twelve pictures, three sheets for each theme and scale. It checks that each was written,
// not how it looks, and one failure doesn't stop the rest.
TEST(WidgetPictures, ButtonsPanelsAndFormsLightAndDark)
{
    for (int theme : {0, 1})
    {
        // Must outlive the sheets drawn in this pass, as they read the shared theme while
        // painting.
        const Theme themed(theme);
        for (float scale : {1.0f, 2.0f})
        {
            const auto suffix = suffixOf(theme, scale);
            EXPECT_TRUE(writePng(*buttonSheet(theme, scale), "widgets-buttons-" + suffix));
            EXPECT_TRUE(writePng(*windowSheet(theme, scale), "widgets-window-" + suffix));
            EXPECT_TRUE(writePng(*formSheet(theme, scale), "widgets-form-" + suffix));
        }
    }
}
} // namespace widget_pictures_test
} // namespace
