/*
 * Feeds small hand-made arrays through the conversions between floating-point and integer samples
 * and compares the results with values worked out by hand. The typed tests run once for float and
 * once for double; the last one covers narrowing from double to float and widening back. Each test
 * owns its arrays and shares nothing with the others, so their order does not matter.
 */
#include "orv/vecmath/Conversions.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vm = orv::vecmath;

namespace
{
namespace conversions_test
{
template <typename T>
class ConversionsTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ConversionsTest, Precisions);

TYPED_TEST(ConversionsTest, ToIntegersTruncateOrRoundAndSaturate)
{
    using T = TypeParam;
    constexpr auto i32max = std::numeric_limits<std::int32_t>::max(), i32min = std::numeric_limits<std::int32_t>::min();
    const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
    // Nine values: two whole vectors and a tail.
    const std::vector<T> x = {2.7, -2.7, 2.5, -2.5, 3e9, -3e9, nan, inf, 40000.4};
    struct Case
    {
        const char* name;
        void (*fn32)(const T*, std::int32_t*, std::size_t);
        void (*fn16)(const T*, std::int16_t*, std::size_t);
        std::vector<std::int32_t> expected32;
        std::vector<std::int16_t> expected16;
    };
    // Rounding sends ties to the even neighbour: 2.5 gives 2, while 2.7 gives 3. NaN is expected
    // as the lowest integer, and 3e9 stops at the int32 maximum. 40000.4 fits in 32 bits but not
    // in 16, so only the second list clamps it to 32767.
    const Case cases[] = {
        {"truncate", vm::truncateToInt32<T>, vm::truncateToInt16<T>,
         {2, -2, 2, -2, i32max, i32min, i32min, i32max, 40000},
         {2, -2, 2, -2, 32767, -32768, -32768, 32767, 32767}},
        {"round", vm::roundToInt32<T>, vm::roundToInt16<T>,
         {3, -3, 2, -2, i32max, i32min, i32min, i32max, 40000},
         {3, -3, 2, -2, 32767, -32768, -32768, 32767, 32767}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::int32_t> y32(x.size());
        std::vector<std::int16_t> y16(x.size());
        c.fn32(x.data(), y32.data(), x.size());
        c.fn16(x.data(), y16.data(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            EXPECT_EQ(y32[i], c.expected32[i]) << c.name << " int32 of " << x[i];
            EXPECT_EQ(y16[i], c.expected16[i]) << c.name << " int16 of " << x[i];
        }
    }

    // Strided truncation: every second input into every third output.
    std::vector<std::int32_t> y(7, 99);
    // Reads x[0], x[2] and x[4] (2.7, 2.5, 3e9) and writes y[0], y[3] and y[6]; the 99s left
    // between show that the gaps stay untouched.
    vm::truncateToInt32(x.data(), 2, y.data(), 3, 3);
    EXPECT_EQ(y, (std::vector<std::int32_t>{2, 99, 99, 2, 99, 99, i32max}));
}

TYPED_TEST(ConversionsTest, FromIntegersAndStridedCopies)
{
    using T = TypeParam;
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold.
    const std::int32_t ints[] = {16777217, -3, 0, 7};
    T y[4];
    vm::convert(ints, y, 4);
    EXPECT_EQ(y[0], T(16777217)); // rounds to nearest for float, exact for double
    EXPECT_EQ(y[1], T(-3));
    T strided[4] = {9, 9, 9, 9};
    // Takes ints[1] and ints[3]; strided[2] must keep its 9 because only two values are asked for.
    vm::convert(ints + 1, 2, strided, 1, 2);
    EXPECT_EQ(strided[0], T(-3));
    EXPECT_EQ(strided[1], T(7));
    EXPECT_EQ(strided[2], T(9));

    const std::int16_t shorts[] = {-32768, 32767, 1};
    vm::convert(shorts, y, 3);
    EXPECT_EQ(y[0], T(-32768));
    EXPECT_EQ(y[1], T(32767));

    const T source[] = {1, 9, 2, 9, 3};
    T dest[3];
    vm::copyStrided(source, 2, dest, 1, 3);
    EXPECT_EQ(dest[0], 1);
    EXPECT_EQ(dest[1], 2);
    EXPECT_EQ(dest[2], 3);
    // A negative stride starts at the last element wanted and walks back: source[4], source[2],
    // source[0].
    vm::copyStrided(source + 4, -2, dest, 1, 3);
    EXPECT_EQ(dest[0], 3);
    EXPECT_EQ(dest[2], 1);
}

TEST(Conversions, BetweenFloatingPointTypes)
{
    const double d[] = {0.1, 1e300, -2.5};
    float f[3];
    vm::convert(d, f, 3);
    EXPECT_EQ(f[0], 0.1f);
    EXPECT_EQ(f[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(f[2], -2.5f);
    double back[3];
    vm::convert(f, back, 3);
    // Widening is exact, so the value stays the float nearest to 0.1, which differs from the
    // double 0.1.
    EXPECT_EQ(back[0], double(0.1f));
}
} // namespace conversions_test
} // namespace
