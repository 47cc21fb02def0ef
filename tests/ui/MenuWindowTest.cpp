// A real window under the virtual display with our look and feel installed: a pop-up menu (header,
// drawn value labels, separator, ticked, disabled, icon and sub-menu items) and a tooltip, in both themes at
// 100 % and 200 %. The screen is grabbed as a person would see it, written as PNGs and probed.
#include "KDDrawingData.h"
#include "KDJDrawableCustomComponent.h"
#include "KDJLookAndFeelWrapper.h"
#include "KDJShapedText.h"
#include "drawSkiaInGraphics.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifndef ORV_UI_PICTURES_DIR
#define ORV_UI_PICTURES_DIR "pictures"
#endif

namespace uitest
{
std::vector<std::uint32_t> grabScreen(int x, int y, int width, int height);
void paintDesktop(std::uint32_t rgb);
void movePointer(int x, int y);
}

namespace
{
namespace menu_window_test
{
using namespace juce;

constexpr float labelRowHeight = 22.0f;

// A value label of a parameter from the drawing resource, in the theme's variant, as a choice menu shows it:
// at twice its size on the control, its capitals centred in a row of the menu.
KDDrawingLayer valueLabel(unsigned parameter, int value, int theme)
{
    const auto document = KDDrawingJSON::getInstance()->document();
    const auto& node = KDDrawingData::find(
        *document, {"param-string-translations", std::to_string(parameter), std::to_string(value), "en"});
    auto layer = KDDrawingData::fromJSON(node, theme == 1 ? "dark" : "default", {});
    gfx::Rect outline;
    for (const auto& e : layer.elements)
        outline = outline.joined(e.path.bounds());
    constexpr float scale = 2.0f;
    const auto placed = gfx::Affine::translation(4.0f - outline.left * scale,
                                                 std::round(labelRowHeight / 2 - outline.centerY() * scale))
                        * gfx::Affine::scaling(scale, scale);
    for (auto& e : layer.elements)
    {
        e.path.transform(placed);
        e.bounds = {0.0f, 0.0f, e.path.bounds().right + 4.0f, labelRowHeight};
    }
    return layer;
}

// A section title in a menu: measured and drawn as an item with the header flag, never chosen.
class MenuHeader : public PopupMenu::CustomComponent
{
public:
    explicit MenuHeader(const String& text) : PopupMenu::CustomComponent(false), title(text) {}

    void getIdealSize(int& width, int& height) override
    {
        if (auto* ours = dynamic_cast<KDJLookAndFeel*>(&getLookAndFeel()))
            ours->getPopupItemSize(title, false, -1, width, height, PopupMenu::Options(), true);
    }

    void paint(Graphics& g) override
    {
        auto* ours = dynamic_cast<KDJLookAndFeel*>(&getLookAndFeel());
        if (ours == nullptr)
            return;
        PopupMenu::Item titleItem(title);
        drawSkiaInGraphics(
            g,
            [&](gfx::Canvas* canvas) {
                ours->drawPopupItem(canvas, {0, 0, getWidth(), getHeight()}, false, titleItem, PopupMenu::Options(),
                                    true);
            },
            {0.0f, 0.0f}, {float(getWidth()), float(getHeight())});
    }

private:
    String title;
};

// A strip of the editor: three knobs in their parameters' colours and a choice box, drawn with our text.
class Scene : public Component, public TooltipClient
{
public:
    explicit Scene(float scaleFactor) : scale(scaleFactor)
    {
        setOpaque(true);
        setSize(360, 180);
    }

    float getDesktopScaleFactor() const override { return scale; }
    String getTooltip() override { return {}; }

    void paint(Graphics& g) override
    {
        auto& ours = static_cast<KDJLookAndFeel&>(getLookAndFeel());
        drawSkiaInGraphics(
            g, [&](gfx::Canvas* canvas) { drawScene(*canvas, ours); }, {0.0f, 0.0f},
            {float(getWidth()), float(getHeight())});
    }

    // Where the knobs and the choice box are, in the scene's coordinates.
    static Rectangle<int> knobArea(int i) { return {24 + i * 84, 36, 64, 64}; }
    static Rectangle<int> choiceArea() { return {24, 132, 150, 28}; }

private:
    void drawScene(gfx::Canvas& canvas, KDJLookAndFeel& ours) const
    {
        const auto colour = [&](std::int32_t id) { return ours.paletteColour(id); };
        canvas.drawColor(colour(KDJColour11));
        const std::uint32_t text = colour(KDJColour5);
        const auto label = [&](const char* s, float x, float y, float w, int type, float size, int align = 1) {
            drawShapedText(canvas, s, KDJTextStyle(type, text, align, KDJTextStyle::defaultOutlineColour, 0, size),
                           1, gfx::Rect::ofXYWH(x, y, w, 14.0f));
        };
        label("REVERB", 24.0f, 12.0f, 200.0f, KDJTextBold, 11.0f, 0);

        struct Knob
        {
            unsigned parameter;
            const char* name;
            float value;
        };
        const Knob knobs[] = {{1, "Decay", 0.62f}, {5, "Damping", 0.35f}, {31, "Range", 0.8f}};
        for (int i = 0; i < 3; ++i)
        {
            const auto area = knobArea(i).toFloat();
            const float cx = area.getCentreX(), cy = area.getCentreY(), r = 24.0f;
            const gfx::Rect oval {cx - r, cy - r, cx + r, cy + r};
            gfx::Paint track((text & 0x00FFFFFFu) | 0x1F000000u, true);
            track.stroke(5.0f);
            track.cap = gfx::StrokeCap::round;
            gfx::Path back;
            back.addArc(oval, 135.0f, 270.0f);
            canvas.drawPath(back, track);
            gfx::Paint value(ours.getControlColour(knobs[i].parameter).getARGB(), true);
            value.stroke(5.0f);
            value.cap = gfx::StrokeCap::round;
            gfx::Path arc;
            arc.addArc(oval, 135.0f, 270.0f * knobs[i].value);
            canvas.drawPath(arc, value);
            label(knobs[i].name, area.getX() - 10.0f, area.getBottom() + 4.0f, area.getWidth() + 20.0f, 0, 12.0f);
        }

        const auto box = choiceArea().toFloat();
        gfx::Paint fill(colour(KDJColour9) == colour(KDJColour11) ? 0xFFFFFFFFu : colour(KDJColour9), true);
        canvas.drawRoundRect({gfx::Rect::ofXYWH(box.getX(), box.getY(), box.getWidth(), box.getHeight()), 5, 5}, fill);
        gfx::Paint edge(ours.getControlColour(27).getARGB(), true);
        edge.stroke(1.5f);
        canvas.drawRoundRect(
            {gfx::Rect::ofXYWH(box.getX() + 0.75f, box.getY() + 0.75f, box.getWidth() - 1.5f, box.getHeight() - 1.5f),
             5, 5},
            edge);
        label("Detection: Classic", box.getX() + 10.0f, box.getY() + 7.0f, box.getWidth() - 30.0f, 0, 13.0f, 0);
        drawSymbolTextIn(canvas, text, box);
        label("Sidechain", 220.0f, 138.0f, 110.0f, KDJTextItalic, 12.0f);
    }

    static void drawSymbolTextIn(gfx::Canvas& canvas, std::uint32_t colour, const Rectangle<float>& box)
    {
        const KDJTextStyle style(KDJSymbols, colour, 1, KDJTextStyle::defaultOutlineColour, 0, 14.0f);
        gfx::Affine turn = gfx::Affine::rotation(90.0f);
        canvas.save();
        canvas.translate(box.getRight() - 14.0f, box.getCentreY());
        canvas.concat(turn);
        drawShapedText(canvas, "\xEE\x88\xB8", style, 1, gfx::Rect::ofXYWH(-7.0f, -7.0f, 14.0f, 14.0f));
        canvas.restore();
    }

    float scale;
};

// A control with a tooltip.
class Hotspot : public Component, public SettableTooltipClient
{
};

void pump(int milliseconds)
{
    const auto end = Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (Time::getMillisecondCounter() < end)
        MessageManager::getInstance()->runDispatchLoopUntil(10);
}

// Pumps until the condition holds, at most thirty seconds (a loaded machine is slow, not wrong).
bool pumpUntil(const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        pump(10);
    }
    return true;
}

std::vector<Component*> menuWindows()
{
    std::vector<Component*> found;
    auto& desktop = Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isVisible())
            found.push_back(c);
    return found;
}

// The screen in physical pixels.
struct Shot
{
    Rectangle<int> area;
    Image image;

    Colour at(Point<int> physical) const { return image.getPixelAt(physical.x - area.getX(), physical.y - area.getY()); }
};

Shot grab(Rectangle<int> area)
{
    const auto pixels = uitest::grabScreen(area.getX(), area.getY(), area.getWidth(), area.getHeight());
    Image image(Image::RGB, area.getWidth(), area.getHeight(), true, SoftwareImageType());
    if (pixels.size() == size_t(area.getWidth()) * size_t(area.getHeight()))
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt(x, y, Colour(pixels[size_t(y * area.getWidth() + x)]));
    return {area, image};
}

void writePng(const Image& image, const std::string& name)
{
    const File folder(ORV_UI_PICTURES_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile(name);
    file.deleteFile();
    FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
    PNGImageFormat().writeImageToStream(image, out);
}

// Screen coordinates are the display's pixels (the desktop's own scale is 1 here); a window's scale only
// changes its own coordinates.
Rectangle<int> physicalBounds(const Component& c)
{
    return c.getScreenBounds();
}

int distance(Colour a, Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

// The colour over an opaque background, as a window shows it.
Colour over(std::uint32_t argb, std::uint32_t background)
{
    return Colour(background).overlaidWith(Colour(argb));
}

// Pixels in a physical area that differ strongly from the background: glyph ink.
int inkIn(const Shot& shot, Rectangle<int> physical, Colour background)
{
    int n = 0;
    for (int y = physical.getY(); y < physical.getBottom(); ++y)
        for (int x = physical.getX(); x < physical.getRight(); ++x)
            n += distance(shot.at({x, y}), background) > 90 ? 1 : 0;
    return n;
}

struct Config
{
    const char* name;
    int theme;
    int percent;
};

void PrintTo(const Config& config, std::ostream* out)
{
    *out << config.name;
}

class MenuWindow : public ::testing::TestWithParam<Config>
{
protected:
    void SetUp() override
    {
        lookAndFeel = KDJLookAndFeelWrapper::getInstance();
        lnf().setTheme(GetParam().theme);
        lnf().scalePercent.store(GetParam().percent);
        scale = float(GetParam().percent) / 100.0f;
        // Out of the way of the menus, so that no item is highlighted by the pointer.
        uitest::movePointer(1270, 1010);
        scene = std::make_unique<Scene>(scale);
        scene->setTopLeftPosition(int(24 / scale), int(24 / scale));
        scene->addToDesktop(0);
        scene->setVisible(true);
        // Only now: while no other client holds the display, the virtual server forgets it on closing.
        uitest::paintDesktop(0x4A5058);
        pump(100);
        // The window has the keyboard focus, as an editor a person works in: a menu closes, and no tooltip
        // shows, while the application is not in front. The window must be mapped before it can take it.
        scene->setWantsKeyboardFocus(true);
        const auto deadline = Time::getMillisecondCounter() + 30000;
        while (!Process::isForegroundProcess() && Time::getMillisecondCounter() < deadline)
        {
            scene->grabKeyboardFocus();
            pump(20);
        }
        ASSERT_TRUE(Process::isForegroundProcess());
        pump(50);
    }

    void TearDown() override
    {
        PopupMenu::dismissAllActiveMenus();
        pump(50);
        scene.reset();
        pump(20);
        lookAndFeel.reset();
    }

    KDJLookAndFeel& lnf() { return lookAndFeel->lookAndFeel; }

    std::string fileName(const char* what) const
    {
        return std::string(what) + "-" + (GetParam().theme == 1 ? "dark" : "light") + "-"
               + std::to_string(GetParam().percent) + ".png";
    }

    std::shared_ptr<KDJLookAndFeelWrapper> lookAndFeel;
    std::unique_ptr<Scene> scene;
    float scale = 1.0f;
};

PopupMenu makeMenu(int theme)
{
    PopupMenu menu;
    PopupMenu::Item header("Gate Detection");
    header.itemID = 0;
    header.isEnabled = false;
    header.customComponent = new MenuHeader("Gate Detection");
    menu.addItem(header);
    // The gate's detection control: its values as the artwork labels them, the current one ticked.
    int id = 1;
    for (const char* value : {"Transient", "Classic", "Dynamic"})
    {
        PopupMenu::Item item(value);
        item.itemID = id;
        item.isTicked = id == 2;
        const auto label = valueLabel(27, id - 1, theme);
        EXPECT_FALSE(label.empty()) << "the drawing resource labels value " << id - 1;
        item.customComponent = new KDJDrawableCustomComponent(item, label, label);
        menu.addItem(item);
        ++id;
    }
    menu.addSeparator();
    menu.addItem(10, "MIDI Learn");
    menu.addItem(11, "Lock Parameter", true, true);
    menu.addItem(12, "Paste Value", false, false);
    menu.addSeparator();
    PopupMenu languages;
    languages.addItem(20, "Deutsch");
    languages.addItem(21, "English", true, true);
    languages.addItem(22, String(CharPointer_UTF8("Espa\xc3\xb1ol")));
    languages.addItem(23, String(CharPointer_UTF8("Fran\xc3\xa7" "ais")));
    languages.addItem(24, "Italiano");
    menu.addSubMenu("Language", languages);
    menu.addItem(13, "Preferences");
    menu.addItem(14, "Orvalume 3 Manual");
    return menu;
}

TEST_P(MenuWindow, ShowsEveryKindOfItem)
{
    auto menu = makeMenu(GetParam().theme);
    auto target = std::make_unique<Component>();
    target->setBounds(Scene::choiceArea());
    scene->addAndMakeVisible(*target);
    menu.showMenuAsync(PopupMenu::Options().withTargetComponent(target.get()));
    pumpUntil([] { return !menuWindows().empty(); });
    auto windows = menuWindows();
    ASSERT_EQ(windows.size(), 1u) << "the menu opened as a window of its own";
    Component& main = *windows.front();
    EXPECT_NEAR(main.getDesktopScaleFactor(), scale, 0.001f) << "the menu scales with the window it belongs to";

    // Down to "Language" (the header, the disabled item and the separators are skipped), then open it.
    for (int i = 0; i < 6; ++i)
        main.keyPressed(KeyPress(KeyPress::downKey));
    main.keyPressed(KeyPress(KeyPress::rightKey));
    pumpUntil([] { return menuWindows().size() >= 2; });
    windows = menuWindows();
    ASSERT_EQ(windows.size(), 2u) << "the sub-menu opened";
    Component& sub = *(windows[0] == &main ? windows[1] : windows[0]);
    for (auto* peer : {main.getPeer(), sub.getPeer(), scene->getPeer()})
        if (peer != nullptr)
            peer->performAnyPendingRepaintsNow();
    pump(100);

    auto area = physicalBounds(*scene).getUnion(physicalBounds(main)).getUnion(physicalBounds(sub));
    area = area.expanded(int(16 * scale)).getIntersection({0, 0, 1280, 1024});
    const auto shot = grab(area);
    writePng(shot.image, fileName("menu"));

    ASSERT_EQ(main.getNumChildComponents(), 12) << "one component per item but the last separator";
    const auto item = [&](Component& window, int index) { return physicalBounds(*window.getChildComponent(index)); };
    const auto s = [&](int v) { return int(std::round(float(v) * scale)); };
    const auto background = lnf().paletteColour(PopupMenu::backgroundColourId);
    const auto highlight = over(lnf().paletteColour(PopupMenu::highlightedBackgroundColourId), background);

    // The highlight fills the item inside a one-point border, left of the tick column.
    for (const auto& [window, index, highlighted] :
         std::vector<std::tuple<Component*, int, bool>> {{&main, 9, true}, {&main, 5, false}, {&sub, 0, true},
                                                         {&sub, 1, false}})
    {
        SCOPED_TRACE(testing::Message() << (window == &main ? "menu" : "sub-menu") << " item " << index);
        const auto bounds = item(*window, index);
        const Point<int> inside(bounds.getX() + s(2), bounds.getCentreY());
        EXPECT_LE(distance(shot.at(inside), highlighted ? highlight : Colour(background)), 2)
            << shot.at(inside).toDisplayString(true);
    }

    const auto textColour = over(lnf().paletteColour(PopupMenu::textColourId), background);
    const auto columns = [&](Rectangle<int> b, int from, int to) {
        return b.withX(b.getX() + s(from)).withWidth(s(to - from)).reduced(0, s(2));
    };
    struct Ink
    {
        const char* what;
        Component* window;
        int index;
        int from, to; // item columns in points
        bool expected;
    };
    const int width = main.getChildComponent(5)->getWidth();
    const Ink inks[] = {
        {"tick of the ticked item", &main, 6, 3, 18, true},
        {"no tick on the plain item", &main, 5, 3, 18, false},
        {"icon of MIDI Learn", &main, 5, width - 36, width - 6, true},
        {"arrow of the sub-menu", &main, 9, width - 20, width - 6, true},
        {"tick of the drawn label", &main, 2, 3, 18, true},
        {"drawn label, 16 in", &main, 2, 20, 60, true},
        {"drawn label of another value", &main, 1, 20, 60, true},
        {"no tick on another value", &main, 1, 3, 18, false},
        {"header text", &main, 0, 8, 60, true},
        {"tick in the sub-menu", &sub, 1, 3, 18, true},
    };
    for (const auto& ink : inks)
    {
        SCOPED_TRACE(ink.what);
        const auto bounds = columns(item(*ink.window, ink.index), ink.from, ink.to);
        const int n = inkIn(shot, bounds, ink.window == &main && ink.index == 9 ? highlight : Colour(background));
        EXPECT_EQ(n > 0, ink.expected) << n << " ink pixels";
    }
    // The disabled item is drawn at half alpha: its darkest text is far lighter than an enabled item's.
    const auto darkest = [&](Rectangle<int> b) {
        int best = 0;
        for (int y = b.getY(); y < b.getBottom(); ++y)
            for (int x = b.getX(); x < b.getRight(); ++x)
                best = std::max(best, distance(shot.at({x, y}), Colour(background)));
        return best;
    };
    const int enabledInk = darkest(columns(item(main, 6), 20, 80));
    const int disabledInk = darkest(columns(item(main, 7), 20, 80));
    EXPECT_NEAR(disabledInk, enabledInk / 2, 12) << "enabled " << enabledInk << ", disabled " << disabledInk;
    EXPECT_GE(enabledInk, distance(textColour, Colour(background)) - 8);
}

TEST_P(MenuWindow, ShowsATooltipBelowThePointer)
{
    // The editor's tooltip window: no parent, 700 ms. It takes its scale from the component under the
    // pointer, and the look and feel divides the screen's area by the editor's scale to match.
    TooltipWindow tooltip(nullptr, 700);
    Hotspot knob;
    knob.setBounds(Scene::knobArea(0));
    knob.setTooltip("Decay: how long the reverb tail rings on");
    scene->addAndMakeVisible(knob);

    // Hover the knob's centre and wait, as a person would.
    const auto pointer = knob.getScreenBounds().getCentre();
    uitest::movePointer(pointer.x, pointer.y);
    const auto deadline = Time::getMillisecondCounter() + 30000;
    while (!tooltip.isVisible() && Time::getMillisecondCounter() < deadline)
        pump(20);
    ASSERT_TRUE(tooltip.isVisible());
    pump(100);
    if (auto* peer = tooltip.getPeer())
        peer->performAnyPendingRepaintsNow();
    pump(50);
    EXPECT_NEAR(tooltip.getDesktopScaleFactor(), scale, 0.001f);

    const auto box = physicalBounds(tooltip);
    auto area = physicalBounds(*scene).getUnion(box).expanded(int(16 * scale)).getIntersection({0, 0, 1280, 1024});
    const auto shot = grab(area);
    writePng(shot.image, fileName("tooltip"));

    // Below right of the pointer: 8 across and 18 down, in the window's points.
    EXPECT_EQ(tooltip.getPosition(), (pointer.toFloat() / scale).roundToInt() + Point<int>(8, 18));
    const auto background = Colour(lnf().paletteColour(TooltipWindow::backgroundColourId));
    const auto s = [&](int v) { return int(std::round(float(v) * scale)); };
    EXPECT_LE(distance(shot.at(box.getTopLeft() + Point<int>(s(2), s(2))), background), 1);
    EXPECT_LE(distance(shot.at(box.getBottomRight() - Point<int>(s(2) + 1, s(2) + 1)), background), 1);
    EXPECT_EQ(inkIn(shot, box.withWidth(s(4)).reduced(s(1)), background), 0) << "text starts 5 in";
    EXPECT_GT(inkIn(shot, box.withTrimmedLeft(s(5)), background), 20 * scale * scale) << "the text shows";
    tooltip.hideTip();
    uitest::movePointer(1270, 1010);
}

INSTANTIATE_TEST_SUITE_P(Themes, MenuWindow,
                         ::testing::Values(Config {"light100", 0, 100}, Config {"dark100", 1, 100},
                                           Config {"light200", 0, 200}, Config {"dark200", 1, 200}),
                         [](const auto& config) { return std::string(config.param.name); });
} // namespace menu_window_test
} // namespace
