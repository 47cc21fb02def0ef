#include "BrowserFixture.h"
#include "GLFixture.h"
#include "KDJGPUContext.h"
#include "KDJViewport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

using presetsuitest::Browser;
using presetsuitest::json;
using presetsuitest::preset;

// The framework's GLX attachment never frees the visual list it asks Xlib for: every attach leaks it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:XGetVisualInfo\n";
}

// The list with an open section of a thousand presets, more than 20,000 points tall, in its viewport and
// through the GL passes the editor draws with: every texture stays within the visible part.
namespace
{
namespace tall_list_gl_test
{
using namespace juce;

// The GL driver keeps what it allocates for a context in its own globals, and goes when the process ends
// before the leak check looks: pinned, its memory stays reachable and only true leaks are reported.
void keepTheGLDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string_view::npos || name.find("libgallium") != std::string_view::npos)
                static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            return 0;
        },
        &drivers);
    for (const auto& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

class TallListGL : public uitest::GLTest
{
protected:
    void SetUp() override
    {
        uitest::GLTest::SetUp();
        keepTheGLDriverLoaded();
    }
};

json thousandPresets()
{
    std::vector<json> presets;
    for (int i = 0; i < 1000; ++i)
        presets.push_back(preset("Preset " + std::to_string(i), "u-" + std::to_string(i), {{1, 2.0 + i % 20}},
                                 i % 3 == 0 ? "a note that runs over the width of the list and wraps once" : ""));
    return entryJson({{"User", presets}}, "u-0");
}

void drawFrame(KDJGPUContext& gpu, KDJRenderTarget& frame, const KDJRenderSnapshot& snapshot)
{
    gpu.pushRenderTarget(&frame);
    uitest::clearTarget();
    uitest::premultipliedBlending();
    for (const auto& node : snapshot.nodes)
        markRenderNodesChanged(*node.scaffold, node);
    for (const auto& node : snapshot.nodes)
        renderSkiaTree(*node.scaffold, &gpu);
    for (const auto& node : snapshot.nodes)
        compositeSkiaTree(*node.scaffold, &gpu);
    gpu.popRenderTarget();
}

struct Textures
{
    int largestWidth = 0;
    int largestHeight = 0;
    int painted = 0;
    int withTexture = 0;
};

// The largest texture below the nodes, in pixels, how many of the nodes paint and how many have a texture.
void survey(const std::vector<KDJRenderNode>& nodes, Textures& textures)
{
    for (const auto& node : nodes)
    {
        if (node.scaffold->getPainter() != nullptr)
            ++textures.painted;
        if (const auto texture = node.scaffold->texture.lock())
        {
            textures.largestWidth = std::max(textures.largestWidth, texture->width);
            textures.largestHeight = std::max(textures.largestHeight, texture->height);
            ++textures.withTexture;
        }
        survey(node.children, textures);
    }
}

TEST_F(TallListGL, ScrollingAThousandPresetsKeepsEveryTextureWithinTheView)
{
    const auto lookAndFeel = presetsuitest::installTheme(0);
    Browser b(thousandPresets(), entryJson({{"Halls", {preset("Hall", "f-hall")}}}));
    ASSERT_GT(b.header(0).getHeight(), 20000);

    constexpr int viewWidth = 300;
    constexpr int viewHeight = 230;
    Component root;
    root.setSize(viewWidth, viewHeight);
    KDJViewport viewport;
    root.addAndMakeVisible(viewport);
    viewport.setBounds(root.getLocalBounds());
    viewport.setScrollBarsShown(true, false);
    b.root.removeChildComponent(b.list.get());
    viewport.setViewedComponent(b.list);
    auto& list = *b.list;
    const auto end = viewport.getContentHolder().getHeight() - list.getHeight();

    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        std::unique_ptr<KDJGPUContext> gpu;
        std::shared_ptr<KDJRenderTarget> frame;
        const auto frameWidth = static_cast<int>(viewWidth * scale);
        const auto frameHeight = static_cast<int>(viewHeight * scale);
        onGL([&] {
            gpu = std::make_unique<KDJGPUContext>();
            gpu->renderingScale = scale;
            frame = uitest::makeFrameTarget(frameWidth, frameHeight);
        });
        ASSERT_TRUE(gpu->isUsable()) << gpu->getFailureReason();

        const auto frameAndCheck = [&](const char* when) {
            SCOPED_TRACE(when);
            const auto snapshot = uitest::takeSnapshot(root);
            onGL([&] { drawFrame(*gpu, *frame, snapshot); });
            Textures textures;
            survey(snapshot.nodes, textures);
            // Every node that paints has its pixels, the section's header too, though it is far taller than
            // any texture may be; the list and the viewport paint nothing and have none.
            EXPECT_GT(textures.painted, 5);
            EXPECT_EQ(textures.withTexture, textures.painted);
            EXPECT_NE(b.header(0).getScaffold()->texture.lock(), nullptr);
            EXPECT_EQ(b.list->getScaffold()->texture.lock(), nullptr);
            EXPECT_LE(textures.largestWidth, frameWidth + 1);
            EXPECT_LE(textures.largestHeight, frameHeight + 1);
        };

        list.setTopLeftPosition(0, 0);
        frameAndCheck("at the top");

        // Down to the end by wheel notches over a row, a frame after every few.
        auto& row = b.row(0, 0);
        for (int notch = 0; list.getY() > end && notch < 1000; ++notch)
        {
            row.mouseWheelMove(presetsuitest::mouseAt(row, {10.0f, 5.0f}), presetsuitest::wheel(0.0f, -3.0f));
            if (notch % 16 == 0)
                frameAndCheck("wheeling");
        }
        EXPECT_EQ(list.getY(), end);
        frameAndCheck("at the end by wheel");

        // Back to the top, then to the end by the thumb.
        list.setTopLeftPosition(0, 0);
        frameAndCheck("back at the top");
        auto& bar = *viewport.verticalScrollBar;
        const Point<float> onThumb(4.0f, static_cast<float>(bar.getThumbStart() + bar.getThumbSize() / 2));
        bar.mouseDown(presetsuitest::mouseAt(bar, onThumb));
        ASSERT_TRUE(bar.isDraggingThumb());
        for (const float y : {50.0f, 120.0f, 400.0f})
        {
            bar.mouseDrag(presetsuitest::mouseAt(bar, {4.0f, y}, ModifierKeys::leftButtonModifier, onThumb, true));
            frameAndCheck("dragging the thumb");
        }
        bar.mouseUp(presetsuitest::mouseAt(bar, {4.0f, 400.0f}));
        EXPECT_EQ(list.getY(), end);
        frameAndCheck("at the end by the thumb");

        onGL([&] {
            frame->release();
            gpu->releaseAll();
            gpu.reset();
        });
    }
}
} // namespace tall_list_gl_test
} // namespace
