/*
 * Checks the GL drawing path in three ways: against the shared repaint script, pixel by pixel
 * against the software path, and for the size of the textures it makes. The tests go through
 * drawFrame, which marks, renders and composites a snapshot into an offscreen target. Components
 * and snapshots are handled on the test thread, while the work on the context and its targets is
 * passed to onGL. Textures stay with the context between frames, so a test that asks about reuse
 * has to keep the same one throughout.
 */
#include "GLFixture.h"
#include "KDJGPUContext.h"
#include "RenderScript.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
namespace render_tree_gl_test
{
using namespace juce;

using RenderTreeGL = uitest::GLTest;

// Scaffolds hold weak references to their texture and target, so an expired one counts as having
// none. The script calls the probe outside onGL, which is why it reads plain members and makes no
// GL calls.
class GLProbe final : public uitest::PathProbe
{
public:
    bool isGL() const override { return true; }
    std::pair<int, int> contentSize(uitest::Scaffold& s) override
    {
        const auto texture = s.texture.lock();
        return texture != nullptr ? std::make_pair(texture->width, texture->height) : std::make_pair(0, 0);
    }
    bool hasTarget(uitest::Scaffold& s) override { return s.renderTarget.lock() != nullptr; }
};

// One frame as the editor's render callback draws it.
void drawFrame(KDJGPUContext& gpu, KDJRenderTarget& frame, const KDJRenderSnapshot& snapshot,
               uitest::FrameObservation* seen = nullptr)
{
    // The target stays pushed for the whole frame, and the matching pop at the end leaves the
    // context as it was for the next one.
    gpu.pushRenderTarget(&frame);
    uitest::clearTarget();
    uitest::premultipliedBlending();
    for (const auto& node : snapshot.nodes)
        markRenderNodesChanged(*node.scaffold, node);
    if (seen != nullptr)
        uitest::recordChanged(snapshot.nodes, *seen);
    // Only the render pass is counted: clearing before it and compositing after it call GL even in
    // an idle frame, so including them would break the script's demand for zero calls.
    const auto calls = KDJGL::callCount;
    for (const auto& node : snapshot.nodes)
        renderSkiaTree(*node.scaffold, &gpu);
    if (seen != nullptr)
        seen->renderGLCalls = KDJGL::callCount - calls;
    // Compositing waits until the whole snapshot is rendered, so it draws from content that is
    // already up to date.
    for (const auto& node : snapshot.nodes)
        compositeSkiaTree(*node.scaffold, &gpu);
    gpu.popRenderTarget();
}

TEST_F(RenderTreeGL, GLPassRepaintsOnlyWhatTheFrameNeeds)
{
    std::unique_ptr<KDJGPUContext> gpu;
    std::shared_ptr<KDJRenderTarget> frame;
    onGL([&] {
        gpu = std::make_unique<KDJGPUContext>();
        gpu->renderingScale = uitest::scriptRenderingScale;
        gpu->uiScale = uitest::scriptUiScale;
        // Room for the whole script tree: 200 by 120 points at 1.5 come to 300 by 180 pixels.
        frame = uitest::makeFrameTarget(300, 200);
    });
    ASSERT_TRUE(gpu->isUsable()) << gpu->getFailureReason();

    GLProbe probe;
    uitest::runRenderScript(probe, [&](KDJRenderSnapshot& snapshot, uitest::FrameObservation& seen) {
        // The same context and target serve every step, because the script judges what is kept
        // from one frame to the next.
        onGL([&] { drawFrame(*gpu, *frame, snapshot, &seen); });
    });
    onGL([&] {
        frame->release();
        gpu->releaseAll();
        gpu.reset();
    });
}

// Fills a rounded rectangle and a circle, anti-aliased, so sub-pixel placement shows.
class ShapePainter : public KDJSkiaComponent::PainterBase
{
public:
    ShapePainter(float w, float h, std::uint32_t c) : width(w), height(h), colour(c) {}
    // Draws in points, from the size given at construction. A 60 by 40 shape gets a rectangle from
    // 0.5 to 59.5 across and a circle of radius 12 around (30, 20), whose partial alpha also
    // exercises blending within one painter.
    void paint(gfx::Canvas* canvas) override
    {
        gfx::Paint fill(colour, true);
        canvas->drawRoundRect({gfx::Rect::ofXYWH(0.5f, 0.5f, width - 1.0f, height - 1.0f), 3.0f, 3.0f}, fill);
        fill.setColor(0xC0FFFFFFu);
        canvas->drawCircle(width * 0.5f, height * 0.5f, std::min(width, height) * 0.3f, fill);
    }
    float width, height;
    std::uint32_t colour;
};

class Shape : public KDJComponent
{
public:
    Shape(Component& parent, Rectangle<int> bounds, std::uint32_t colour, float alpha = 1.0f)
    {
        setBounds(bounds);
        setAlpha(alpha);
        setPainter(std::make_shared<ShapePainter>(static_cast<float>(bounds.getWidth()),
                                                  static_cast<float>(bounds.getHeight()), colour));
        // The parent does not own the shape; whoever creates it must keep it alive.
        parent.addAndMakeVisible(*this);
    }
};

// Ten drawn components: nested, translucent, partly clipped, at fractional positions.
struct AgreementTree
{
    Component root;
    Component holder;
    std::vector<std::unique_ptr<Shape>> shapes;

    AgreementTree()
    {
        root.setSize(120, 80);
        // The returned reference stays good while the vector grows, since the shapes live on the
        // heap and only their pointers move. That lets later calls use an earlier shape as parent.
        auto add = [&](Component& parent, Rectangle<int> b, std::uint32_t colour, float alpha = 1.0f) -> Shape& {
            return *shapes.emplace_back(std::make_unique<Shape>(parent, b, colour, alpha));
        };
        add(root, {0, 0, 120, 80}, 0xFF203040u);
        // Translucent through its own colour, unlike the shape with alpha 0.5 below, where the
        // component's opacity applies to its child as well.
        auto& panel = add(root, {10, 10, 60, 40}, 0x80FF8040u);
        auto& nested = add(panel, {5, 5, 20, 15}, 0xFF40C0FFu);
        add(nested, {2, 2, 8, 8}, 0xFFFFFF00u);
        // The panel is 60 by 40, so 20 by 10 points of this shape remain inside it.
        add(panel, {40, 30, 30, 20}, 0xFF80FF80u); // partly outside the panel
        auto& translucent = add(root, {75, 10, 40, 30}, 0xFFE04060u, 0.5f);
        add(translucent, {5, 5, 10, 10}, 0xFF2040FFu);
        holder.setBounds(10, 55, 100, 25);
        // At scale 1 this shifts by half a pixel across and a quarter down; at scale 2 it is a
        // whole pixel across and half a pixel down, so the two scales test different fractions.
        holder.setTransform(AffineTransform::translation(0.5f, 0.25f));
        root.addAndMakeVisible(holder);
        add(holder, {0, 0, 30, 20}, 0xFFA0A0F0u);
        add(holder, {35, 2, 21, 13}, 0xFFF0A0A0u, 0.75f);
        add(holder, {60, 1, 33, 17}, 0x90FFFFFFu);
    }
};

TEST_F(RenderTreeGL, GLAndSoftwarePathsAgree)
{
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        // Each path gets its own tree because scaffolds carry textures, surfaces and flags between
        // frames; with a shared tree the second path would start from what the first left behind.
        AgreementTree glTree;
        AgreementTree softwareTree;
        ASSERT_EQ(glTree.shapes.size(), 10u);
        const auto width = static_cast<int>(120 * scale);
        const auto height = static_cast<int>(80 * scale);

        // Two frames each: the second draws from what the first left.
        std::vector<std::uint32_t> glPixels;
        const auto glSnapshot = uitest::takeSnapshot(glTree.root);
        onGL([&] {
            KDJGPUContext gpu;
            ASSERT_TRUE(gpu.isUsable());
            gpu.renderingScale = scale;
            auto frame = uitest::makeFrameTarget(width, height);
            drawFrame(gpu, *frame, glSnapshot);
            drawFrame(gpu, *frame, glSnapshot);
            glPixels = uitest::readPixels(*frame);
            frame->release();
            gpu.releaseAll();
        });

        const auto softwareSnapshot = uitest::takeSnapshot(softwareTree.root);
        auto surface = gfx::Surface::make(width, height);
        for (int i = 0; i < 2; ++i)
        {
            uitest::renderSoftware(softwareSnapshot, scale);
            // Compositing blends over what is there, so without clearing, the second frame's
            // translucent shapes would be laid over the first's.
            surface->canvas().clear(0);
            uitest::compositeSoftware(softwareSnapshot, surface->canvas());
        }

        // A failed assertion inside the onGL lambda leaves only that lambda. The pixel array is
        // then empty, and this check ends the test before the loop reads from it.
        ASSERT_EQ(glPixels.size(), static_cast<size_t>(width * height));
        int worst = 0;
        int worstX = 0, worstY = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto a = glPixels[static_cast<size_t>(y * width + x)];
                const auto b = surface->pixel(x, y);
                // Channels are compared one byte at a time: 0x82 against 0x80 differs by 2 and
                // still passes, while a difference of 3 in any channel fails.
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const auto d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
                    if (d > worst)
                    {
                        worst = d;
                        worstX = x;
                        worstY = y;
                    }
                }
            }
        EXPECT_LE(worst, 2) << "at " << worstX << ", " << worstY;
        // Not two empty frames agreeing: the translucent node is there.
        EXPECT_NE(surface->pixel(static_cast<int>(95 * scale), static_cast<int>(25 * scale)), 0u);
    }
}

// Rows ten points tall, each in its own colour: 0xFF, row number in red and green.
class RowsPainter : public KDJSkiaComponent::PainterBase
{
public:
    // The row's low byte lands in green and its high byte in red: row 100 gives 0xFF006400 and row
    // 300 gives 0xFF012C00. Rows below 65536 all differ, which covers the 5000 drawn here.
    static std::uint32_t colourOf(int row) { return 0xFF000000u | static_cast<std::uint32_t>(row & 0xFFFF) << 8; }
    void paint(gfx::Canvas* canvas) override
    {
        for (int row = 0; row < 5000; ++row)
            canvas->drawRect(gfx::Rect::ofXYWH(0, row * 10.0f, 40, 10), gfx::Paint(colourOf(row)));
    }
};

TEST_F(RenderTreeGL, ContentIsOnlyAsLargeAsWhatShows)
{
    Component visibleArea;
    visibleArea.setSize(40, 100);
    KDJComponent list;
    list.setBounds(0, -1000, 40, 50000);
    list.setPainter(std::make_shared<RowsPainter>());
    visibleArea.addAndMakeVisible(list);

    std::unique_ptr<KDJGPUContext> gpu;
    std::shared_ptr<KDJRenderTarget> frame;
    onGL([&] {
        gpu = std::make_unique<KDJGPUContext>();
        frame = uitest::makeFrameTarget(40, 100);
    });

    struct Step
    {
        const char* name;
        int listTop;
        int firstRowShown;
    };
    const Step steps[] = {{"a long list gets a texture of the visible part", -1000, 100},
                          {"scrolling repaints the same texture with other rows", -2000, 200}};
    // Holding the first texture keeps its address from being reused, so equal pointers later prove
    // that it is the same texture.
    std::shared_ptr<KDJTexture> firstTexture;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        list.setTopLeftPosition(0, step.listTop);
        const auto snapshot = uitest::takeSnapshot(visibleArea);
        std::vector<std::uint32_t> pixels;
        std::shared_ptr<KDJTexture> texture;
        onGL([&] {
            drawFrame(*gpu, *frame, snapshot);
            pixels = uitest::readPixels(*frame);
            texture = list.getScaffold()->texture.lock();
        });
        ASSERT_NE(texture, nullptr);
        // One pixel more than the visible 40 by 100 on each axis, and nowhere near the list's full
        // height of 50000.
        EXPECT_EQ(texture->width, 41);
        EXPECT_EQ(texture->height, 101);
        if (firstTexture == nullptr)
            firstTexture = texture;
        EXPECT_EQ(texture, firstTexture);
        // The samples sit in the middle of the first and the tenth visible row, at y 5 and 95.
        // With the list at -1000, 1000 / 10 makes row 100 the first and row 109 the last.
        EXPECT_EQ(pixels[5 * 40 + 20], RowsPainter::colourOf(step.firstRowShown));
        EXPECT_EQ(pixels[95 * 40 + 20], RowsPainter::colourOf(step.firstRowShown + 9));
    }

    onGL([&] {
        // Visible wider than any texture can be: treated as having no size at all.
        auto scaffold = std::make_shared<KDJSkiaComponent::Scaffold>();
        scaffold->setPainter(std::make_shared<uitest::CountingPainter>());
        KDJRenderNode node;
        node.scaffold = scaffold;
        node.visible = true;
        node.bounds = {0, 0, gpu->getMaxTextureSize() + 1, 10};
        // The clip is as wide as the bounds; a narrower one would cut the visible part down to a
        // size that a texture can have.
        node.clip = node.bounds.toFloat();
        KDJRenderSnapshot wide;
        wide.nodes.push_back(node);
        drawFrame(*gpu, *frame, wide);
        EXPECT_EQ(scaffold->texture.lock(), nullptr);
        EXPECT_EQ(scaffold->surface, nullptr);
        EXPECT_EQ(scaffold->pixels.size(), 0u);

        frame->release();
        gpu->releaseAll();
        gpu.reset();
    });
}
} // namespace render_tree_gl_test
} // namespace
