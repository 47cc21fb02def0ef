// The pure helpers of the editor's rendering: the OpenGL version check and the series exponential.
#include "KDJAudioProcessorEditor.h"
#include "glVersionAtLeast.h"
#include "seriesExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace render_helpers_test
{
// The pairs probe where a number may end: each major and minor is read whole, so "3.10" is minor
// ten and "3.2x" is refused, while a space, a dot or the end of the text may follow the minor. A
// null pointer and text that does not start with a digit count as no version.
TEST(GLVersion, ReadsMajorAndMinorFromTheStartOfTheText)
{
    const std::pair<const char*, bool> cases[] = {
        {"3.2 Mesa", true},
        {"3.1 Mesa", false},
        {"4.5 (Core Profile) Mesa 22.3.6", true},
        {"3.2.0 NVIDIA 535.54", true},
        {"3.10 Future", true}, // ten is later than two
        {"10.0", true},
        {"3", false},
        {"2.1", false},
        {"", false},
        {"abc", false},
        {"OpenGL ES 3.2", false},
        {" 3.2", false},
        {"3.", false},
        {"3.2x", false},
        {nullptr, false},
    };
    for (const auto& [text, atLeast] : cases)
        EXPECT_EQ(glVersionAtLeast(text, 3, 2), atLeast) << (text != nullptr ? text : "null");
    // A lone major counts as minor 0, so "3" meets 3.0 here but fails 3.2 above.
    EXPECT_TRUE(glVersionAtLeast("3", 3, 0));
    // A major too large for an integer type must still compare as later, not wrap round to a small
    // number.
    EXPECT_TRUE(glVersionAtLeast("99999999999999999999.0", 3, 2));
}

TEST(SeriesExp, AlwaysReturnsAndFollowsExpWhereItCounts)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // The step of 0.125 is exact in binary, so the loop lands on 20 itself. Dividing by the
    // expected value makes the tolerance relative, from about 2e-9 up to 4.9e8.
    for (float x = -20.0f; x <= 20.0f; x += 0.125f)
    {
        const double expected = std::exp(static_cast<double>(x));
        EXPECT_NEAR(seriesExp(x) / expected, 1.0, 1e-5) << x;
    }
    for (const float x : {0.0f, 1.0f, -1.0f, 10.0f, -10.0f, 20.0f})
        EXPECT_NEAR(seriesExp(x) / std::exp(static_cast<double>(x)), 1.0, 1e-5) << x;
    EXPECT_EQ(seriesExp(0.0f), 1.0f);

    // Further out it still returns, and stays a plausible exponential.
    EXPECT_NEAR(seriesExp(88.0f) / std::exp(88.0), 1.0, 1e-3);
    EXPECT_NEAR(seriesExp(-50.0f) / std::exp(-50.0), 1.0, 1e-3);
    // e^89 is about 4.5e38, past the largest float of about 3.4e38; e^88, about 1.7e38, still
    // fits.
    EXPECT_EQ(seriesExp(89.0f), inf);
    EXPECT_EQ(seriesExp(inf), inf);
    EXPECT_EQ(seriesExp(-200.0f), 0.0f);
    EXPECT_EQ(seriesExp(-inf), 0.0f);
    EXPECT_TRUE(std::isnan(seriesExp(nan)));
    EXPECT_TRUE(std::isnan(seriesExp(-nan)));
}

TEST(GPULoad, FramesPublishTheRunningMeanOfTheirShareOfA60HzFrame)
{
    KDJAudioProcessor::CPUUsage load;
    // A 60 Hz frame lasts 16.67 ms, so 1, 2 and 3 ms are 6, 12 and 18 percent of it, with running
    // means 6, 9 and 12. The same load object goes through all three calls because it carries the
    // count and sums between them.
    const std::pair<std::int64_t, float> frames[] = {{1'000'000, 6.0f}, {2'000'000, 9.0f}, {3'000'000, 12.0f}};
    for (const auto& [nanoseconds, mean] : frames)
    {
        KDJAudioProcessorEditor::finishFrameLoad(load, nanoseconds);
        EXPECT_FLOAT_EQ(load.mean.load(), mean) << nanoseconds;
    }
    // 6, 12 and 18 lie 6, 0 and 6 from their mean: the running sum of squared deviations is 72.
    EXPECT_DOUBLE_EQ(load.newSpread, 72.0);
}
} // namespace render_helpers_test
} // namespace
