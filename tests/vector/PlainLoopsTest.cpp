/*
 * Runs free array functions on small hand-written inputs and compares the results with literal
 * values. The tests loop over case tables or make direct calls, with a fresh output buffer for
 * each table case. Float results that involve NaN or a signed zero go through expectSame, since
 * plain equality rejects NaN and cannot tell -0 from 0. Prefilled outputs and counts below the
 * buffer length show which elements a call leaves alone.
 */
#include "vector/vQRV_PlainLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace plain_loops_test
{
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Compares with NaN equal to NaN and the sign of zero significant.
void expectSame(const std::vector<float>& got, const std::vector<float>& want, const char* what)
{
    // A failed ASSERT returns from this helper only, so the calling test goes on; here it keeps
    // want[k] from being read out of bounds.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k)
    {
        if (std::isnan(want[k]))
            EXPECT_TRUE(std::isnan(got[k])) << what << " [" << k << "]";
        else
            EXPECT_TRUE(got[k] == want[k] && std::signbit(got[k]) == std::signbit(want[k]))
                << what << " [" << k << "]: " << got[k] << " instead of " << want[k];
    }
}

TEST(PlainLoops, CircShift)
{
    const std::vector<float> x{1, 2, 3, 4, 5};
    struct Case
    {
        unsigned shift;
        std::vector<float> want;
    };
    // Elements move towards higher indices and wrap round: shift 2 puts x[0] = 1 at y[2]. A shift
    // equal to or above the length writes nothing, so the prefilled 9s must survive.
    const Case cases[] = {{2, {4, 5, 1, 2, 3}}, {0, {1, 2, 3, 4, 5}}, {4, {2, 3, 4, 5, 1}}, {5, {9, 9, 9, 9, 9}}, {7, {9, 9, 9, 9, 9}}};
    for (const Case& c : cases)
    {
        std::vector<float> y(5, 9.0f);
        vQRV_vCircShift(x.data(), c.shift, y.data(), 5);
        expectSame(y, c.want, ("shift " + std::to_string(c.shift)).c_str());
    }

    std::vector<double> same{1, 2, 3};
    try
    {
        // In-place use must be refused before the first write, which is why the source is compared
        // again after the catch.
        vQRV_vCircShift(same.data(), 1, same.data(), 3);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Overlapping arrays in vQRV_vCircShift");
    }
    EXPECT_EQ(same, (std::vector<double>{1, 2, 3}));
}

TEST(PlainLoops, RunningMaxima)
{
    struct Case
    {
        const char* name;
        std::vector<float> x;
        bool magnitude;
        bool fromEnd;
        std::vector<float> want;
    };
    // From the end, y[k] is the maximum of x[k] and all later elements. Magnitude cases return
    // absolute values, so {-3, 1, -4} gives 3, 3, 4. A comparison with NaN is false, so a leading
    // NaN is kept and a later one is skipped.
    const Case cases[] = {
        {"from the start", {1, 3, 2, 5, 4}, false, false, {1, 3, 3, 5, 5}},
        {"from the end", {1, 3, 2, 5, 4}, false, true, {5, 5, 5, 5, 4}},
        {"magnitudes", {-3, 1, -4}, true, false, {3, 3, 4}},
        {"magnitudes from the end", {-3, 1, -4}, true, true, {4, 4, 4}},
        {"NaN start stays", {nan, 1}, false, false, {nan, nan}},
        {"NaN never replaces", {1, nan, 2}, false, false, {1, 1, 2}},
        {"one element", {-7}, true, true, {7}},
        {"empty", {}, false, true, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> y(c.x.size());
        if (c.magnitude)
            vQRV_vRunningMaxMag(c.x.data(), y.data(), static_cast<unsigned>(y.size()), c.fromEnd);
        else
            vQRV_vRunningMax(c.x.data(), y.data(), static_cast<unsigned>(y.size()), c.fromEnd);
        expectSame(y, c.want, c.name);
    }
}

TEST(PlainLoops, UndenormalizeAndScalarMinimum)
{
    // 1e-40 and -1e-45 are subnormal and become +0, as does -0; the smallest normal number must
    // stay, sign included.
    std::vector<float> x{1e-40f, -0.0f, 1.0f, inf, nan, -std::numeric_limits<float>::min(), -1e-45f};
    vQRV_vUndenormalize(x.data(), x.data(), static_cast<unsigned>(x.size()));
    expectSame(x, {0, 0, 1, inf, nan, -std::numeric_limits<float>::min(), 0}, "undenormalize in place");

    std::vector<double> d{4.9e-324, 2.2250738585072014e-308};
    vQRV_vUndenormalize(d.data(), d.data(), 2);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[1], 2.2250738585072014e-308);

    const std::vector<float> m{1, 5, nan};
    std::vector<float> y(3);
    // The results follow x < s ? x : s: a NaN element gives the scalar 3, while a NaN scalar gives
    // NaN everywhere.
    vQRV_vsMin(m.data(), 3.0f, y.data(), 3);
    expectSame(y, {1, 3, 3}, "vsMin");
    vQRV_vsMin(m.data(), nan, y.data(), 3);
    expectSame(y, {nan, nan, nan}, "vsMin with NaN s");
}

TEST(PlainLoops, Predicates)
{
    const float zeros[] = {0.0f, -0.0f};
    const float zeroAndNaN[] = {0.0f, nan};
    EXPECT_TRUE(vQRV_isZero(zeros, 2));
    EXPECT_FALSE(vQRV_isZero(zeroAndNaN, 2));
    EXPECT_TRUE(vQRV_isZero(static_cast<const double*>(nullptr), 0));
    // Both arguments are the same address, so equal pointers may not be used as a shortcut: NaN
    // differs from itself.
    EXPECT_FALSE(vQRV_equals(zeroAndNaN + 1, zeroAndNaN + 1, 1));
    EXPECT_TRUE(vQRV_equals(zeros, zeros + 1, 1)) << "-0 equals 0";
    EXPECT_TRUE(vQRV_equals(zeros, zeroAndNaN, 1));
    EXPECT_FALSE(vQRV_containsNaN(zeroAndNaN, 0));
    EXPECT_TRUE(vQRV_containsNaN(zeroAndNaN, 2));
    EXPECT_FALSE(vQRV_containsNaN(zeros, 2));
}

TEST(PlainLoops, CopiesClearsAndFills)
{
    const bool flags[] = {true, false, true};
    bool copied[3] = {};
    vQRV_vCopy(flags, copied, 3);
    EXPECT_TRUE(copied[0] && !copied[1] && copied[2]);

    std::vector<float> overlap{1, 2, 3, 4, 5};
    // Source and destination overlap by three elements; a plain ascending copy would spread the
    // first value and give 1, 1, 1, 1, 1.
    vQRV_vMove(overlap.data(), overlap.data() + 1, 4);
    EXPECT_EQ(overlap, (std::vector<float>{1, 1, 2, 3, 4}));

    std::vector<short> s(5, 9);
    vQRV_vFill(s.data(), short(-3), 4);
    EXPECT_EQ(s, (std::vector<short>{-3, -3, -3, -3, 9}));
    vQRV_vClr(s.data(), 2);
    EXPECT_EQ(s, (std::vector<short>{0, 0, -3, -3, 9}));

    char c[2] = {'x', 'y'};
    vQRV_vFill(c, 'q', 0);
    EXPECT_EQ(c[0], 'x');
    vQRV_vFill(c, 'q', 1);
    EXPECT_EQ(c[0], 'q');
    EXPECT_EQ(c[1], 'y');

    std::vector<unsigned> u(3, 1);
    vQRV_vFill(u.data(), 0xFFFFFFFFu, 3);
    EXPECT_EQ(u[2], 0xFFFFFFFFu);
    vQRV_pause();
}
} // namespace plain_loops_test
} // namespace
