#include "ArtworkPreview.h"

#include "KDDrawingJSON.h"
#include "KDProductTables.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
namespace artwork_preview_test
{
using orv::artwork::SheetOptions;

const nlohmann::json& embedded()
{
    static const nlohmann::json doc = *KDDrawingJSON().document();
    return doc;
}

int channelDistance(std::uint32_t a, std::uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

// Every label leaves visible ink inside its box, in both themes: none is hidden under artwork drawn later,
// drawn in the colour of what lies under it, or placed outside its box.
TEST(ArtworkPreview, EveryLabelShowsInk)
{
    for (int theme : {0, 1})
        for (auto render : {&orv::artwork::renderWindow, &orv::artwork::renderValueLabels})
        {
            const auto with = render(embedded(), SheetOptions {theme, 2.0f, true});
            const auto without = render(embedded(), SheetOptions {theme, 2.0f, false});
            ASSERT_GT(with.labelBoxes.size(), 20u);
            for (const auto& box : with.labelBoxes)
            {
                int inked = 0;
                for (int y = int(box.top * 2); y < int(std::ceil(box.bottom * 2)); ++y)
                    for (int x = int(box.left * 2); x < int(std::ceil(box.right * 2)); ++x)
                        if (channelDistance(with.surface->pixel(x, y), without.surface->pixel(x, y)) > 60)
                            ++inked;
                EXPECT_GE(inked, 6) << "theme " << theme << ", label at " << box.left << ", " << box.top;
            }
        }
}

TEST(ArtworkPreview, PanelsFollowTheThemes)
{
    const auto light = orv::artwork::renderWindow(embedded(), SheetOptions {0, 1.0f, false});
    const auto dark = orv::artwork::renderWindow(embedded(), SheetOptions {1, 1.0f, false});
    auto grey = [](std::uint32_t p) { return float((p >> 8) & 0xFF) / 255.0f; };
    // Free panel in the main area's top band and in the advanced pane's, and the toolbar.
    for (const auto& [x, y] : {std::pair {120, 12}, {560, 12}, {200, 360}})
    {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const auto l = light.surface->pixel(x, y), d = dark.surface->pixel(x, y);
        EXPECT_EQ(l >> 24, 0xFFu);
        EXPECT_EQ(d >> 24, 0xFFu);
        EXPECT_NEAR(grey(l), 0.95f, 0.05f);
        EXPECT_GE(grey(d), 0.14f);
        EXPECT_LE(grey(d), 0.25f);
    }
    // The sidebar keeps its colour in both themes: its labels are white.
    EXPECT_GT(channelDistance(light.surface->pixel(481, 200), 0xFFFFFFFF), 80);
    EXPECT_GT(channelDistance(dark.surface->pixel(481, 200), 0xFFFFFFFF), 80);
}
} // namespace artwork_preview_test
} // namespace
