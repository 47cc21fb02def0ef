// The preset browser and every preset form as people see them, light and dark, at 100 % and 200 %, written
// as pictures; a few probes guard what they show.
#include "FormTestSupport.h"
#include "KDJModalViewer.h"
#include "KDJPresetView.h"
#include "PresetsUiTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
namespace form_pictures_test
{
using namespace juce;
using namespace formtest;

using presetsuitest::writePicture;
// What lies under the browser and the forms: the window's own background.
class Window : public KDJComponent
{
public:
    class Painter : public KDJSkiaComponent::PainterBase
    {
    public:
        void paint(gfx::Canvas* canvas) override { canvas->drawColor(gfx::Color(scaffold->findColour(0x300000B))); }
    };
    Window()
    {
        setPainter(std::make_shared<Painter>());
        setSize(KDJModalViewer::basicWidth, KDJModalViewer::height);
    }
};

// The tree drawn as the editor's software path draws it, the given components shown as focused.
std::unique_ptr<gfx::Surface> paint(Component& root, float scale, const std::vector<Component*>& focused = {})
{
    // The surface is measured in pixels: a root 450 wide gives 900 at scale 2. A fraction of a
    // pixel is cut off.
    auto surface = gfx::Surface::make(static_cast<int>(static_cast<float>(root.getWidth()) * scale),
                                      static_cast<int>(static_cast<float>(root.getHeight()) * scale));
    const auto snapshot = uitest::takeSnapshot(root);
    for (const auto& node : snapshot.nodes)
        markRenderNodesChanged(*node.scaffold, node);
    // Focus is written straight into the scaffold, after the snapshot and before the rendering, so
    // that a tree without a focused window can still be drawn with it. Components that are not
    // drawn through Skia are passed over.
    for (auto* c : focused)
        if (auto* drawn = dynamic_cast<KDJSkiaComponent*>(c))
            drawn->getScaffold()->focusState = 1;
    // Each node is rendered by itself first; only then can the compositing put the results
    // together on the surface.
    for (const auto& node : snapshot.nodes)
        renderSkiaTreeSoftware(*node.scaffold, scale);
    uitest::compositeSoftware(snapshot, surface->canvas());
    return surface;
}

std::string suffixOf(int theme, float scale)
{
    // Theme 1 is the dark one, and the scale becomes a percentage: theme 1 at 2.0 gives
    // "dark-200".
    return std::string(theme == 1 ? "dark" : "light") + "-" + std::to_string(static_cast<int>(scale * 100));
}

// Four user presets, two of them with notes of very different length. The favourite is
// "f-concert", which is a preset of the factory entry below, so the two entries belong together.
json browserUser()
{
    auto vocal = presetJson("Late Night Vocal", "u-vocal", {{1, 2.4}});
    vocal["note"] = "soft tail, darker top";
    auto keys = presetJson("Wide Keys", "u-keys", {{1, 3.1}});
    keys["note"] = "a long shimmer for sparse piano parts, with the width opened up and the gate off";
    return entryJson({{"User", {vocal, presetJson("Snare Bloom", "u-snare"), keys, presetJson("Tight Booth", "u-booth")}}},
                     "f-concert");
}

// Three factory sections of four, two and two presets.
json browserFactory()
{
    auto concert = presetJson("Concert Hall", "f-concert");
    concert["note"] = "the default";
    return entryJson({{"Halls", {concert, presetJson("Dark Hall", "f-dark"), presetJson("Stone Nave", "f-nave"),
                                 presetJson("Wooden Hall", "f-wood")}},
                      {"Rooms", {presetJson("Small Room", "f-small"), presetJson("Live Room", "f-live")}},
                      {"Plates", {presetJson("Bright Plate", "f-bright"), presetJson("Vocal Plate", "f-vplate")}}});
}

// Ticks the component by hand before a picture is taken, as no window drives it here. Call it
// again after each change that is to be seen in the next picture.
void settle(KDJComponent& component)
{
    for (int i = 0; i < 3; ++i)
        component.tick(true);
}

TEST(PresetBrowserPictures, TheBrowserInBothThemesAndScales)
{
    // Each of the four rounds has its own store and view and goes through four states in a fixed
    // order: plain list, failed write, refused drop, damaged user file. Each state has to clear
    // away or build on what the one before left in the folder.
    for (const int theme : {0, 1})
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE(suffixOf(theme, scale));
            const auto lookAndFeel = presetsuitest::installTheme(theme);
            Store s(browserUser(), browserFactory());
            // Applied before the view is built, so the view starts out with a current preset.
            s.store().applyPresetByUuid("u-keys");
            Window window;
            KDJPresetView view(s.t->store);
            window.addAndMakeVisible(view);
            view.setBounds(0, 0, 450, 344);
            // Lets messages that are already posted be delivered before the ticks and the picture.
            MessageManager::getInstance()->runDispatchLoopUntil(10);
            settle(view);
            const auto picture = paint(window, scale);
            writePicture(*picture, "preset-browser-" + suffixOf(theme, scale));

            // Takes layout coordinates and turns them into pixels, so one probe serves both
            // scales: (200, 3) reads pixel (400, 6) at scale 2. The premultiplication is undone to
            // make the result comparable with a palette colour.
            const auto px = [&](int x, int y) {
                return presetsuitest::unpremultiplied(picture->pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)));
            };
            // The title bar in its colour, opaque; the panel below it a little lighter than its shadow.
            const auto bar = lookAndFeel->lookAndFeel.paletteColour(0x3000009) | 0xFF000000u;
            // The expected colour has its alpha forced to full, so a title bar that let the
            // background through would fail here.
            EXPECT_PRED3(presetsuitest::near, px(200, 3), bar, 2);

            // The failure line at the bottom, in the title bar's colours.
            ASSERT_TRUE(s.lockFile().deleteFile() && s.lockFile().createDirectory());
            // A folder now stands where the lock file was. The view is shown again first, and the
            // message only comes with the write that the key asks for.
            view.setVisible(true);
            MessageManager::getInstance()->runDispatchLoopUntil(10);
            view.keyPressed(KeyPress('f', 0, 'f'));
            ASSERT_EQ(view.getMessage(), PresetFiles::errorLock);
            settle(view);
            const auto failed = paint(window, scale);
            writePicture(*failed, "preset-browser-message-" + suffixOf(theme, scale));
            // The line's position is asked of the component and not written down as a number. The
            // probe sits close to its left top corner, at 3 across and 2 down.
            const int lineTop = view.getMessageLine().getY();
            EXPECT_PRED3(presetsuitest::near,
                         presetsuitest::unpremultiplied(failed->pixel(static_cast<int>(3 * scale),
                                                                      static_cast<int>((lineTop + 2) * scale))),
                         bar, 2);

            // A drop on a list another window reordered since it was shown.
            ASSERT_TRUE(s.lockFile().deleteRecursively());
            // The lock has to be usable again before this point, because the other store needs it
            // for its move. Showing the view here makes it list the old order.
            view.setVisible(true);
            MessageManager::getInstance()->runDispatchLoopUntil(10);
            {
                // A second store over the same files moves the last user preset to the top. It
                // must do so after the view was shown, or the view would already know the new
                // order and accept the drop.
                StoreUnderTest other;
                other.store->init();
                ASSERT_TRUE(other.store->moveUserPreset(listedWithUuid(*other.store, "u-booth"), 0));
            }
            // The first row is dragged two row heights down: with a row 30 high, the pointer goes
            // from y 5 to y 65. The start point is handed to the drag and the release as well.
            auto& row = *view.getList()->headers.at(0)->getRows().at(0);
            const Point<float> down(50.0f, 5.0f);
            const auto to = down + Point<float>(0.0f, 2.0f * static_cast<float>(row.getHeight()));
            row.mouseDown(presetsuitest::mouseAt(row, down));
            row.mouseDrag(presetsuitest::mouseAt(row, to, ModifierKeys::leftButtonModifier, down, true));
            row.mouseUp(presetsuitest::mouseAt(row, to, ModifierKeys::leftButtonModifier, down, true));
            ASSERT_EQ(view.getMessage(), PresetFiles::errorListChanged);
            MessageManager::getInstance()->runDispatchLoopUntil(10);
            settle(view);
            writePicture(*paint(window, scale), "preset-browser-list-changed-" + suffixOf(theme, scale));

            // The longest a load says: a key written twice, before anything was tried.
            auto doubled = json {{"OV3X", browserUser()}}.dump();
            // The text ends in two closing braces, the outer one last. Searching backwards from
            // the last but one character finds the brace that closes the entry, and the second
            // "favorite" goes in before it. The text has to be edited because a json object cannot
            // hold a key twice.
            doubled.insert(doubled.rfind('}', doubled.size() - 2), R"(, "favorite": "u-keys")");
            writeFile(s.locations.userFile(), doubled);
            view.setVisible(true);
            MessageManager::getInstance()->runDispatchLoopUntil(10);
            // No key was pressed in between: showing the view is enough to bring up this message.
            ASSERT_EQ(view.getMessage(), PresetFiles::errorDoubledKeyAtLoad);
            settle(view);
            writePicture(*paint(window, scale), "preset-browser-doubled-key-" + suffixOf(theme, scale));
        }
}

// One form to draw twice, plain and with an error. An empty fill leaves the form as its request
// built it.
struct FormPicture
{
    std::string name;
    // Called anew for each picture, so that no round sees values another one changed.
    std::function<KDJModalViewer::ModalSettings()> settings;
    std::function<void(KDJPresetModal&)> fill;
    // Put in by hand through showError, so no store has to fail for it.
    std::string error;
};

TEST(PresetBrowserPictures, EveryFormWithAndWithoutAnError)
{
    const std::vector<FormPicture> pictures {
        {"save", [] { return request(0); },
         [](KDJPresetModal& f) {
             type(*field(f, "Preset Name"), "Cathedral Shimmer");
             // 17 is the length of "Cathedral Shimmer", so the caret stands at its end.
             field(f, "Preset Name")->placeCaret(17, false);
             type(*field(f, "Notes"), "long hall for strings");
             makeDefaultBox(f)->setState(1);
         },
         PresetFiles::errorLock},
        {"save-empty", [] { return request(0); }, nullptr, KDJPresetModal::nameRequired},
        {"update", [] { return request(1, "u-a"); }, nullptr, PresetFiles::errorPresetChanged},
        {"edit", [] { return request(2, "u-a"); }, nullptr, PresetFiles::errorSharedIdentity},
        {"delete", [] { return request(3, "u-a"); }, nullptr, PresetFiles::errorLock},
        // Back from a Replace question about a preset another window changed meanwhile.
        {"save-back",
         [] {
             // In a request's values, 1 is the name, 2 the notes and 4 whether to make the preset
             // the default. The message entry makes the form open with an error already showing.
             auto r = request(0);
             r.values[1] = "Wide Keys";
             r.values[2] = "mine";
             r.values[4] = false;
             r.values[KDJPresetModal::messageKey] = PresetFiles::errorPresetChanged;
             return r;
         },
         nullptr, PresetFiles::errorNameTaken},
        {"replace",
         [] {
             auto r = request(4, "u-a");
             r.values[1] = "A";
             r.values[2] = "";
             r.values[4] = false;
             return r;
         },
         nullptr, PresetFiles::errorPresetChanged},
    };
    // Apart from each form being built, nothing is asserted here: the pictures are for people to
    // look at.
    for (const int theme : {0, 1})
        for (const float scale : {1.0f, 2.0f})
        {
            const auto lookAndFeel = presetsuitest::installTheme(theme);
            Store s;
            for (const auto& p : pictures)
            {
                SCOPED_TRACE(p.name + " " + suffixOf(theme, scale));
                Window window;
                KDJModalViewer viewer;
                window.addAndMakeVisible(viewer);
                const auto settings = p.settings();
                auto form = s.form(settings);
                ASSERT_NE(form, nullptr);
                if (p.fill)
                    p.fill(*form);
                viewer.showContent(form, settings, false);
                settle(viewer);
                // The first component in the form's focus order is drawn as focused in both
                // pictures.
                const std::vector<Component*> focused {form->focusOrder.front().get()};
                const auto plain = paint(window, scale, focused);
                writePicture(*plain, "preset-form-" + p.name + "-" + suffixOf(theme, scale));

                // The same form is used again, so the two pictures of a pair differ by the error
                // and the room it takes.
                form->showError(p.error);
                settle(viewer);
                writePicture(*paint(window, scale, focused), "preset-form-" + p.name + "-error-" + suffixOf(theme, scale));
            }
        }
}
} // namespace form_pictures_test
} // namespace
