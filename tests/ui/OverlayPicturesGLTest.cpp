/*
 * Builds small component trees, draws them with the GL passes in four variants of theme and scale,
 * saves each result as a PNG and checks a few of its pixels. A test first installs its theme, then
 * builds a Window of knobs, puts the modal viewer or the focus ring over it as a later child of
 * the root, and hands the root to drawWindow. The pixels come back as rows of 0xAARRGGBB values,
 * top row first, and the probes address them in points through at. Drawing code works in points
 * throughout; the scale enters only in drawWindow and the probes.
 */
#include "GLFixture.h"
#include "KDJFocusRingParent.h"
#include "KDJGPUContext.h"
#include "KDJLookAndFeelWrapper.h"
#include "KDJModalViewer.h"
#include "KDJShapedText.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The modal viewer and the focus ring as a window draws them, through the GL passes, light and dark, at
// 100 % and 200 %; each frame is written as a picture for people to look at, and a few probes guard it.
namespace
{
namespace overlay_pictures_gl_test
{
using namespace juce;

// The theme colours these pictures use, light (0) and dark (1).
std::vector<KDJColorPalette::Entry> themeColours(int theme)
{
    const bool dark = theme == 1;
    // The probes repeat some of these values as literals: 0x3000006 (window background), 0x300000B
    // (card) and the red and blue of 0x3000002 (backdrop). A colour changed here has to change
    // there too.
    return {
        {0x3000001, 0xFF2D8FADu},
        {0x3000002, 0xFF6F4580u},
        {0x3000003, 0xF2FFFFFFu},
        {0x3000004, 0xBFFFFFFFu},
        {0x3000005, dark ? 0xD9FFFFFFu : 0xD9000000u},
        {0x3000006, dark ? 0xFF0D0D0Du : 0xFFF2F2F2u},
        {0x300000B, dark ? 0xFF1A1A1Au : 0xFFF7F7F7u},
        {0x3000008, dark ? 0xFF393939u : 0xFFF2F2F2u},
        {0x3000009, dark ? 0xFF2A2A2Au : 0xFFF2F2F2u},
    };
}

// Installs a look and feel with the theme's colours as the one every Scaffold made afterwards shares.
std::shared_ptr<KDJLookAndFeelWrapper> installTheme(int theme)
{
    // Both tests keep the returned pointer in a local declared before the window, so the theme
    // outlives every component drawn with it.
    auto lookAndFeel = std::make_shared<KDJLookAndFeelWrapper>(themeColours(theme));
    KDJLookAndFeelWrapper::processHolder().instance = lookAndFeel;
    return lookAndFeel;
}

using PaintFunction = std::function<void(gfx::Canvas&, float width, float height, KDJSkiaComponent::Scaffold&)>;

// Adapts a plain callable to the painter interface, so each control can be written as a lambda.
// The size passed on is the scaffold's bounds in points, which is why the same lambda serves both
// scales. The painter must be attached to a scaffold before paint runs, and the function must not
// be empty.
class FunctionPainter : public KDJSkiaComponent::PainterBase
{
public:
    explicit FunctionPainter(PaintFunction f) : function(std::move(f)) {}
    void paint(gfx::Canvas* canvas) override
    {
        function(*canvas, static_cast<float>(scaffold->bounds.getWidth()),
                 static_cast<float>(scaffold->bounds.getHeight()), *scaffold);
    }
    PaintFunction function;
};

class Drawn : public KDJComponent
{
public:
    explicit Drawn(PaintFunction f) { setPainter(std::make_shared<FunctionPainter>(std::move(f))); }
};

// The arguments are reordered on the way to KDJTextStyle, which takes the alignment before the
// size. Numbers convert silently into one another, so a swapped pair would still compile.
void text(gfx::Canvas& canvas, const char* utf8, int fontType, std::uint32_t colour, float size, int alignment,
          gfx::Rect box)
{
    drawShapedText(canvas, utf8, KDJTextStyle(fontType, colour, alignment, 0xFF111111u, 0, size), 1, box);
}

// A knob-like control: a track ring, a coloured value arc, a label under it.
void drawKnob(gfx::Canvas& canvas, float width, float height, std::uint32_t colour, float value, const char* label,
              KDJSkiaComponent::Scaffold& scaffold)
{
    // The ring is fitted into what remains above an 18 point strip kept for the label. For a 64 by
    // 82 knob the radius is 64 / 2 - 4 = 28 and the centre (32, 32); half the 4 point stroke
    // reaches 30, so the ring stays 2 points inside the edge.
    const auto cx = width * 0.5f;
    const auto radius = std::min(width, height - 18.0f) * 0.5f - 4.0f;
    const auto cy = radius + 4.0f;
    gfx::Paint track(gfx::withAlpha(scaffold.findColour(0x3000005), 0x26), true);
    track.stroke(4.0f);
    track.cap = gfx::StrokeCap::round;
    const auto oval = gfx::Rect::ofXYWH(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    canvas.drawPath(gfx::Path().addArc(oval, 135.0f, 270.0f), track);
    gfx::Paint arc(colour, true);
    arc.stroke(4.0f);
    arc.cap = gfx::StrokeCap::round;
    // Starts at the same angle as the track and covers a share of its 270 degrees: a value of 0.5
    // sweeps 135. The value isn't clamped, so it has to lie between 0 and 1 for the arc to stay on
    // the track.
    canvas.drawPath(gfx::Path().addArc(oval, 135.0f, 270.0f * value), arc);
    canvas.drawCircle(cx, cy, radius - 7.0f, gfx::Paint(scaffold.findColour(0x300000B), true));
    text(canvas, label, KDJTextRegular, scaffold.findColour(0x3000005), 11.0f, 1,
         gfx::Rect::ofXYWH(0.0f, height - 16.0f, width, 14.0f));
}

// An editor-like window: a background, a header and rows of coloured controls.
struct Window
{
    // Adding a child to a Component doesn't transfer ownership, so the pointers below own the
    // controls. Members are destroyed in reverse order: the knobs go first, then the background,
    // then the root.
    Component root;
    std::unique_ptr<Drawn> background;
    std::vector<std::unique_ptr<Drawn>> controls;

    Window(int width, int height)
    {
        root.setSize(width, height);
        background = std::make_unique<Drawn>([](gfx::Canvas& c, float w, float, KDJSkiaComponent::Scaffold& s) {
            // Source mode replaces whatever the surface held, alpha included, so the bare window
            // has exactly the theme's opaque colour. The probes that compare for equality depend
            // on that.
            c.drawColor(s.findColour(0x3000006), gfx::BlendMode::src);
            c.drawRect(gfx::Rect::ofXYWH(0.0f, 0.0f, w, 36.0f), gfx::Paint(s.findColour(0x300000B)));
            const gfx::Paint rule(gfx::withAlpha(s.findColour(0x3000005), 0x1A));
            c.drawRect(gfx::Rect::ofXYWH(0.0f, 36.0f, w, 1.0f), rule);
            text(c, "Orvalume 3", KDJTextBold, s.findColour(0x3000005), 15.0f, 0,
                 gfx::Rect::ofXYWH(14.0f, 0.0f, w, 36.0f));
        });
        background->setBounds(root.getLocalBounds());
        root.addAndMakeVisible(*background);
    }

    // Adds one knob and returns a reference that stays valid as more are added, because the vector
    // moves only the owning pointers. The painter copies the label's pointer, not its characters,
    // so the label must outlive the knob; the callers pass literals.
    Drawn& addKnob(Rectangle<int> bounds, std::uint32_t colour, float value, const char* label)
    {
        auto knob = std::make_unique<Drawn>([=](gfx::Canvas& c, float w, float h, KDJSkiaComponent::Scaffold& s) {
            drawKnob(c, w, h, colour, value, label, s);
        });
        knob->setBounds(bounds);
        // The knobs belong to the background rather than the root, so anything added to the root
        // later lies over all of them.
        background->addAndMakeVisible(*knob);
        return *controls.emplace_back(std::move(knob));
    }

    // Places six knobs 64 points wide, so a step below 64 would make them overlap. With left 34
    // and step 76 the last one spans 414 to 478. The values climb by 0.12 from 0.25 to 0.85.
    void addControlRow(int top, int left, int step)
    {
        const std::array<std::pair<std::uint32_t, const char*>, 6> row {{{0xFF2D8FADu, "Decay"},
                                                                         {0xFFE0913Cu, "Pre-delay"},
                                                                         {0xFF9B6BD6u, "Damping"},
                                                                         {0xFF4DB27Au, "Width"},
                                                                         {0xFFD95C6Bu, "Lo-fi"},
                                                                         {0xFF3F7FE0u, "Mix"}}};
        for (size_t i = 0; i < row.size(); ++i)
        {
            const auto n = static_cast<int>(i);
            addKnob({left + n * step, top, 64, 82}, row[i].first, 0.25f + 0.12f * static_cast<float>(n), row[i].second);
        }
    }
};

// The content of a modal: a form card in the middle of the window.
std::shared_ptr<Drawn> makeFormContent()
{
    return std::make_shared<Drawn>([](gfx::Canvas& c, float w, float h, KDJSkiaComponent::Scaffold& s) {
        const auto ink = s.findColour(0x3000005);
        // Rounding keeps the card on whole points when the area has an odd size. In an area of 512
        // by 396 the card's corner is at (106, 118).
        const auto card =
            gfx::Rect::ofXYWH(std::round(w * 0.5f - 150.0f), std::round(h * 0.5f - 80.0f), 300.0f, 160.0f);
        // Only the card is drawn inside the shadowed layer. It is closed before the text, field
        // and buttons follow, so they cast no shadow of their own.
        c.saveLayer(1.0f, gfx::DropShadow {0.0f, 4.0f, 10.0f, 10.0f, 0x40000000u});
        c.drawRoundRect({card, 8.0f, 8.0f}, gfx::Paint(s.findColour(0x300000B), true));
        c.restore();
        text(c, "Save Preset", KDJTextBold, ink, 16.0f, 0,
             gfx::Rect::ofXYWH(card.left + 20.0f, card.top + 14.0f, 260.0f, 24.0f));
        text(c, "Name", KDJTextRegular, gfx::withAlpha(ink, 0x99), 11.0f, 0,
             gfx::Rect::ofXYWH(card.left + 20.0f, card.top + 48.0f, 260.0f, 14.0f));
        const auto field = gfx::Rect::ofXYWH(card.left + 20.0f, card.top + 66.0f, 260.0f, 28.0f);
        c.drawRoundRect({field, 4.0f, 4.0f}, gfx::Paint(gfx::withAlpha(ink, 0x0F), true));
        text(c, "Long Hall", KDJTextRegular, ink, 13.0f, 0, field.offset(10.0f, 0.0f));
        const auto save = gfx::Rect::ofXYWH(card.right - 100.0f, card.bottom - 46.0f, 80.0f, 28.0f);
        c.drawRoundRect({save, 4.0f, 4.0f}, gfx::Paint(s.findColour(0x3000001), true));
        text(c, "Save", KDJTextBold, 0xFFFFFFFFu, 12.0f, 1, save);
        // Shifted by the button's width of 80 plus a gap of 12.
        const auto cancel = save.offset(-92.0f, 0.0f);
        text(c, "Cancel", KDJTextRegular, ink, 12.0f, 1, cancel);
    });
}

class OverlayPictures : public uitest::GLTest
{
protected:
    // Draws the root's tree through the GL passes, twice (the second frame draws from what the first left),
    // and returns the frame's pixels.
    std::vector<std::uint32_t> drawWindow(const std::string& picture, Component& root, float scale,
                                          KDJFocusRingParent* ring = nullptr)
    {
        // The size in pixels. The tests work out the same width for at, which uses it as the row
        // length, so the two calculations must agree.
        const auto width = static_cast<int>(static_cast<float>(root.getWidth()) * scale);
        const auto height = static_cast<int>(static_cast<float>(root.getHeight()) * scale);
        std::vector<std::uint32_t> pixels;
        onGL([&] {
            KDJGPUContext gpu;
            ASSERT_TRUE(gpu.isUsable()) << gpu.getFailureReason();
            gpu.renderingScale = scale;
            auto frame = uitest::makeFrameTarget(width, height);
            for (int i = 0; i < 2; ++i)
            {
                auto snapshot = uitest::takeSnapshot(root);
                if (ring != nullptr)
                {
                    // The tick comes before the data is read, so the snapshot carries the ring's
                    // state as of this frame. Both the data and its application to the nodes have
                    // to be in place before the passes below use the snapshot.
                    ring->tick(false);
                    snapshot.focusData = ring->getCurrentData();
                    ring->applySnapshotFocusData(snapshot);
                }
                // Clearing and blending act on the current target, so the frame is pushed first.
                // Each round clears it again, so the picture read at the end comes from the second
                // round alone.
                gpu.pushRenderTarget(frame.get());
                uitest::clearTarget();
                uitest::premultipliedBlending();
                // Each pass finishes for all top-level nodes before the next begins: changes are
                // marked, the nodes' own contents are drawn, then these are laid into the frame in
                // snapshot order, later nodes over earlier ones.
                for (const auto& node : snapshot.nodes)
                    markRenderNodesChanged(*node.scaffold, node);
                for (const auto& node : snapshot.nodes)
                    renderSkiaTree(*node.scaffold, &gpu);
                for (const auto& node : snapshot.nodes)
                    compositeSkiaTree(*node.scaffold, &gpu);
                gpu.popRenderTarget();
            }
            // Reading and releasing both happen inside onGL, because GL objects can be used and
            // deleted only while their context is current. The copied pixels outlive them.
            pixels = uitest::readPixels(*frame);
            frame->release();
            gpu.releaseAll();
        });
        writePicture(picture, pixels, width, height);
        return pixels;
    }

    // Returns void because the ASSERT macros need it. A failed one ends only this function, so
    // drawWindow still returns the pixels and the probes still run.
    void writePicture(const std::string& picture, const std::vector<std::uint32_t>& pixels, int width, int height)
    {
        const File folder(ORV_UI_PICTURES_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile(picture + ".png");
        // Left uncleared, since the loop overwrites every pixel. The inner block ends the bitmap's
        // access before the encoder reads the image.
        Image image(Image::ARGB, width, height, false);
        {
            const Image::BitmapData bitmap(image, Image::BitmapData::writeOnly);
            for (int y = 0; y < height; ++y)
            {
                // Copied row by row because the image's rows may be padded, while those in pixels
                // follow each other directly.
                auto* line = reinterpret_cast<std::uint32_t*>(bitmap.getLinePointer(y));
                std::copy_n(pixels.begin() + y * width, width, line);
            }
        }
        // FileOutputStream appends to an existing file, so the picture of an earlier run has to go
        // first.
        file.deleteFile();
        FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk()) << file.getFullPathName();
        ASSERT_TRUE(PNGImageFormat().writeImageToStream(image, stream));
        std::cout << "picture: " << file.getFullPathName() << std::endl;
    }
};

// One combination to draw. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct Variant
{
    const char* name;
    int theme;
    float scale;
};

std::string variantName(const ::testing::TestParamInfo<Variant>& info)
{
    return info.param.name;
}

const Variant variants[] {{"Light100", 0, 1.0f}, {"Light200", 0, 2.0f}, {"Dark100", 1, 1.0f}, {"Dark200", 1, 2.0f}};

// Gives every variant its own file: "modal-viewer" with theme 1 at scale 2 becomes
// "modal-viewer-dark-200".
std::string pictureName(const char* subject, const Variant& variant)
{
    return std::string(subject) + (variant.theme == 1 ? "-dark-" : "-light-") +
           std::to_string(static_cast<int>(variant.scale * 100.0f));
}

class ModalPicture : public OverlayPictures, public ::testing::WithParamInterface<Variant>
{
};

// Takes x and y in points but width in pixels, and doesn't check the range. At scale 2 in a frame
// 1024 pixels wide, (3, 390) is index 780 * 1024 + 6 = 798726.
std::uint32_t at(const std::vector<std::uint32_t>& pixels, int width, float scale, float x, float y)
{
    return pixels[static_cast<size_t>(static_cast<int>(y * scale) * width + static_cast<int>(x * scale))];
}

// Shift 16 gives red, 8 green and 0 blue: for 0xFF6F4580 these are 0x6F, 0x45 and 0x80.
int channel(std::uint32_t argb, int shift)
{
    return static_cast<int>((argb >> shift) & 0xFF);
}

TEST_P(ModalPicture, OverColouredControls)
{
    const auto& variant = GetParam();
    const auto lookAndFeel = installTheme(variant.theme);
    Window editor(KDJModalViewer::basicWidth, KDJModalViewer::height);
    for (const int top : {62, 178, 294})
        editor.addControlRow(top, 34, 76);
    KDJModalViewer viewer;
    editor.root.addChildComponent(viewer);
    // The viewer was added without being made visible, so this call has to show it; a hidden
    // component gets no node and the probes would find no backdrop.
    viewer.showContent(makeFormContent(), {true, {}}, false);

    const auto width = static_cast<int>(KDJModalViewer::basicWidth * variant.scale);
    const auto pixels = drawWindow(pictureName("modal-viewer", variant), editor.root, variant.scale);

    // The backdrop: the palette's purple at 236 over what lies below.
    const auto corner = at(pixels, width, variant.scale, 3.0f, 390.0f);
    const auto below = variant.theme == 1 ? 0x0D : 0xF2;
    // The corner lies left of and below every knob, so only the grey background is underneath. In
    // the dark theme red is (111 * 236 + 13 * 19 + 127) / 255 = 104, in the light one 121; the 127
    // rounds to nearest.
    EXPECT_NEAR(channel(corner, 16), (0x6F * 236 + below * 19 + 127) / 255, 2);
    EXPECT_NEAR(channel(corner, 0), (0x80 * 236 + below * 19 + 127) / 255, 2);
    // The dismiss cross: near-white ink at the button's centre, backdrop beside the cross's arms.
    const auto cross = at(pixels, width, variant.scale, 494.0f, 18.0f);
    // Green is the purple's weakest channel and so differs most from white: the backdrop over the
    // header stays near 82 in the light theme and 66 in the dark one.
    EXPECT_GT(channel(cross, 8), 0xD0);
    const auto besideCross = at(pixels, width, variant.scale, 494.0f, 8.0f);
    EXPECT_LT(channel(besideCross, 8), 0x80);
    // The form card in the middle.
    const auto card = at(pixels, width, variant.scale, 256.0f + 130.0f, 198.0f);
    // Exact, because the card is opaque. With the card centred on x 256 its field ends at 386, so
    // this pixel is the first one to the field's right, in the plain margin.
    EXPECT_EQ(card, variant.theme == 1 ? 0xFF1A1A1Au : 0xFFF7F7F7u);
}

INSTANTIATE_TEST_SUITE_P(Themes, ModalPicture, ::testing::ValuesIn(variants), variantName);

class FocusRingPicture : public OverlayPictures, public ::testing::WithParamInterface<Variant>
{
};

TEST_P(FocusRingPicture, AroundAControl)
{
    const auto& variant = GetParam();
    const auto lookAndFeel = installTheme(variant.theme);
    Window editor(300, 150);
    const std::array<std::pair<std::uint32_t, const char*>, 3> row {
        {{0xFF2D8FADu, "Decay"}, {0xFFE0913Cu, "Pre-delay"}, {0xFF9B6BD6u, "Damping"}}};
    for (int i = 0; i < 3; ++i)
    {
        const auto& [colour, label] = row[static_cast<size_t>(i)];
        editor.addKnob({38 + i * 80, 52, 64, 82}, colour, 0.3f + 0.2f * static_cast<float>(i), label);
    }

    // The middle control has the focus: the overlay lies over it, 8 points out on every side, and its record
    // rounds the control's whole area.
    auto& focused = *editor.controls[1];
    KDJFocusRingParent ring;
    editor.root.addAndMakeVisible(ring);
    // The knob's bounds are relative to the background and the ring's to the root, hence the
    // translation. Here (118, 52, 64, 82) becomes (110, 44, 80, 98), which stays clear of the
    // neighbours ending at 102 and starting at 198.
    ring.setBounds(focused.getBounds().translated(editor.background->getX(), editor.background->getY()).expanded(8));
    KDJFocusRing::Data record;
    record.id = 1;
    record.colour = gfx::Color4f::fromColor(variant.theme == 1 ? 0xFF5CC4E6u : 0xFF2D8FADu);
    record.visible = true;
    // The record takes the size of the control, not of the larger overlay.
    record.width = static_cast<float>(focused.getWidth());
    record.height = static_cast<float>(focused.getHeight());
    record.cornerRadius = 6.0f;
    record.strokeWidth = 1.5f;
    ring.exchangeData(std::make_shared<const KDJFocusRing::Data>(record));

    const auto width = static_cast<int>(300 * variant.scale);
    const auto pixels = drawWindow(pictureName("focus-ring", variant), editor.root, variant.scale, &ring);

    // The outline runs 3 points outside the control; look for its ink along the control's left edge.
    const auto left = static_cast<float>(focused.getX() - 3);
    int inked = 0;
    // Takes 132 samples, staying 8 points away from the control's top and bottom and so from the
    // rounded corners. At scale 1 each pixel is read twice, at scale 2 once.
    for (float y = 60.0f; y < 126.0f; y += 0.5f)
    {
        const auto pixel = at(pixels, width, variant.scale, left, y);
        // The ring's blue exceeds its red by 128 in the light theme and 138 in the dark one, while
        // the grey background has no difference at all.
        inked += channel(pixel, 0) > channel(pixel, 16) + 40 ? 1 : 0; // bluish: the ring's colour
    }
    EXPECT_GT(inked, 40);
    // Nothing round the unfocused neighbour.
    const auto neighbour = at(pixels, width, variant.scale, static_cast<float>(editor.controls[0]->getX() - 3), 90.0f);
    EXPECT_EQ(neighbour, variant.theme == 1 ? 0xFF0D0D0Du : 0xFFF2F2F2u);
}

INSTANTIATE_TEST_SUITE_P(Themes, FocusRingPicture, ::testing::ValuesIn(variants), variantName);
} // namespace overlay_pictures_gl_test
} // namespace
