/*
 * Checks the array routines of orv::vecmath in float and double against hand-worked values or a
 * plain double-precision loop, plus one test on 32-bit integers. Each test builds small vectors,
 * calls the routines on raw pointers with counts and strides, and either compares single values or
 * hands the whole result to a shared helper that copes with NaN and infinity. No state is shared
 * between tests, so their order does not matter. Beyond ordinary results they pin down edge
 * behaviour such as empty arrays, ties, NaN, negative strides and output that overwrites an input.
 */
#include "orv/vecmath/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace vm = orv::vecmath;

namespace
{
namespace vector_ops_test
{
template <typename T>
class VectorOpsTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
// Each typed test is instantiated once per precision. Expected values compared with zero tolerance
// must therefore be exact in float as well as in double, as small integers and quarters are.
TYPED_TEST_SUITE(VectorOpsTest, Precisions);

// With the default tolerance of 0 the values must be equal, though -0.0 still matches 0. A size
// mismatch returns from this helper only, before anything is read out of range; the calling test
// carries on.
template <typename T>
void expectArray(const std::vector<T>& actual, const std::vector<T>& expected, const char* name, double tol = 0)
{
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        // NaN compares unequal even to itself, so an expected NaN needs its own branch.
        if (std::isnan(expected[i]))
        {
            EXPECT_TRUE(std::isnan(actual[i])) << name << " [" << i << "] = " << actual[i];
        }
        else if (actual[i] != expected[i])
        {
            // Reached only by unequal values. Equal infinities must be filtered out beforehand,
            // because inf - inf is NaN and fails every tolerance.
            EXPECT_NEAR(actual[i], expected[i], tol) << name << " [" << i << "]";
        }
    }
}

TYPED_TEST(VectorOpsTest, ReductionsOverLongAndEmptyArrays)
{
    using T = TypeParam;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-4, 4);
    // Thirty-seven is no multiple of 2, 4, 8 or 16, so a loop working in blocks of such a size has
    // elements left over.
    std::vector<T> x(37);
    for (auto& v : x)
        v = T(d(rng));
    x[29] = T(-9); // a magnitude peak in the scalar tail

    double s = 0, sq = 0, mx = -1e9, mn = 1e9, mag = 0;
    for (T v : x)
    {
        s += v;
        sq += double(v) * v;
        mx = std::max(mx, double(v));
        mn = std::min(mn, double(v));
        mag = std::max(mag, std::fabs(double(v)));
    }
    const double n = double(x.size());
    // Extremes are input elements and must match exactly, while the sums below depend on the order
    // of additions and get a tolerance. The planted -9 lies outside the drawn range of -4 to 4,
    // which makes it both the minimum and the largest magnitude, 9.
    EXPECT_EQ(vm::maxValue(x.data(), x.size()), T(mx));
    EXPECT_EQ(vm::minValue(x.data(), x.size()), T(mn));
    EXPECT_EQ(vm::maxMagnitude(x.data(), x.size()), T(9));
    EXPECT_NEAR(vm::sum(x.data(), x.size()), s, 1e-4);
    EXPECT_NEAR(vm::mean(x.data(), x.size()), s / n, 1e-5);
    EXPECT_NEAR(vm::rootMeanSquare(x.data(), x.size()), std::sqrt(sq / n), 1e-5);

    // Empty input yields the neutral element of each reduction, so a null pointer is acceptable
    // with a count of 0. The mean and the root mean square give 0 rather than the NaN of 0 / 0.
    EXPECT_EQ(vm::maxValue<T>(nullptr, 0), -std::numeric_limits<T>::infinity());
    EXPECT_EQ(vm::minValue<T>(nullptr, 0), std::numeric_limits<T>::infinity());
    EXPECT_EQ(vm::maxMagnitude<T>(nullptr, 0), T(0));
    EXPECT_EQ(vm::sum<T>(nullptr, 0), T(0));
    EXPECT_EQ(vm::mean<T>(nullptr, 0), T(0));
    EXPECT_EQ(vm::rootMeanSquare<T>(nullptr, 0), T(0));
}

TYPED_TEST(VectorOpsTest, IndexSearchesReportTheRequestedEndOfATie)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<T> x;
        bool magnitude;
        T value;
        // Expected index when scanning from the start and from the end; the two differ only when
        // the winning value occurs more than once.
        std::size_t first, last;
    };
    // In the magnitude tie {-4, 4} the reported value is 4 even for index 0, so the search returns
    // the magnitude and not the signed element. Since -0.0 has magnitude 0, all three zeros tie,
    // giving indices 0 and 2.
    const Case cases[] = {
        {"max tie", {1, 5, 2, 5, 0}, false, 5, 1, 3},
        {"magnitude tie", {-4, 4}, true, 4, 0, 1},
        {"single", {-2}, false, -2, 0, 0},
        {"not-a-number never wins", {nan, 1, nan}, false, 1, 1, 1},
        {"zero magnitudes", {0, -0.0, 0}, true, 0, 0, 2},
    };
    for (const auto& c : cases)
    {
        auto search = c.magnitude ? vm::maxMagnitudeIndex<T> : vm::maxValueIndex<T>;
        const auto a = search(c.x.data(), c.x.size(), vm::ScanFrom::start);
        const auto b = search(c.x.data(), c.x.size(), vm::ScanFrom::end);
        EXPECT_EQ(a.value, c.value) << c.name;
        EXPECT_EQ(a.index, c.first) << c.name;
        EXPECT_EQ(b.value, c.value) << c.name;
        EXPECT_EQ(b.index, c.last) << c.name;
    }
    const std::vector<T> m = {2, 0, 0};
    // Without a scan argument the first of the tied minima is reported, here index 1 of {2, 0, 0}.
    const auto r = vm::minValueIndex(m.data(), m.size());
    EXPECT_EQ(r.value, T(0));
    EXPECT_EQ(r.index, 1u);
}

// Wraps every routine in one common signature, so that a single loop can run each case both into a
// separate output and in place. Routines with one input ignore the second operand, whose values
// are then mere filler.
TYPED_TEST(VectorOpsTest, ElementWiseRoutines)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    using Fn = std::function<void(const T*, const T*, T*, std::size_t)>;
    struct Case
    {
        const char* name;
        Fn fn;
        std::vector<T> a, b, expected;
    };
    const std::vector<T> a = {1, -2, 3.5, 0, -0.25, 6, 7, -8, 9};
    const std::vector<T> b = {4, 2, -1, 5, 0.5, -6, 0.5, 2, -3};
    // Some results traced: addThenScale gives (1 + 4) * 0.5 = 2.5, multiplySubtract 2 * 0.25 - 2 =
    // -1.5, and lerp at 0.25 from 4 to 0 gives 3. A value equal to a threshold counts as reaching
    // it. Clip lets NaN through, and fraction keeps the sign of its input (-2.75 gives -0.75) but
    // turns infinity into NaN.
    const Case cases[] = {
        {"divide", [](auto x, auto y, auto out, auto n) { vm::divide(x, y, out, n); }, {1, -6}, {4, 3}, {0.25, -2}},
        {"divideScalar", [](auto x, auto, auto out, auto n) { vm::divideScalar(x, 4, out, n); }, {1, -2, 0}, {0, 0, 0},
         {0.25, -0.5, 0}},
        {"addThenScale", [](auto x, auto y, auto out, auto n) { vm::addThenScale(x, y, 0.5, out, n); }, a, b,
         {2.5, 0, 1.25, 2.5, 0.125, 0, 3.75, -3, 3}},
        {"scaleOffset", [](auto x, auto, auto out, auto n) { vm::scaleOffset(x, -1, 1, out, n); }, a, b,
         {0, 3, -2.5, 1, 1.25, -5, -6, 9, -8}},
        {"multiplySubtract", [](auto x, auto y, auto out, auto n) { vm::multiplySubtract(x, y, x, out, n); }, {2},
         {0.25}, {-1.5}},
        {"negate", [](auto x, auto, auto out, auto n) { vm::negate(x, out, n); }, {1, -0.5, inf}, {0, 0, 0},
         {-1, 0.5, -inf}},
        {"absolute", [](auto x, auto, auto out, auto n) { vm::absolute(x, out, n); }, a, b,
         {1, 2, 3.5, 0, 0.25, 6, 7, 8, 9}},
        {"maximum", [](auto x, auto y, auto out, auto n) { vm::maximum(x, y, out, n); }, a, b,
         {4, 2, 3.5, 5, 0.5, 6, 7, 2, 9}},
        {"minimum", [](auto x, auto y, auto out, auto n) { vm::minimum(x, y, out, n); }, a, b,
         {1, -2, -1, 0, -0.25, -6, 0.5, -8, -3}},
        {"maximumMagnitude", [](auto x, auto y, auto out, auto n) { vm::maximumMagnitude(x, y, out, n); }, a, b,
         {4, 2, 3.5, 5, 0.5, 6, 7, 8, 9}},
        {"distance", [](auto x, auto y, auto out, auto n) { vm::distance(x, y, out, n); }, {3, -5, 0}, {4, 12, -2},
         {5, 13, 2}},
        {"lerp to a at 1", [](auto x, auto y, auto out, auto n) { vm::lerp(y, x, 1, out, n); }, a, b, a},
        {"lerp at 0.25", [](auto x, auto y, auto out, auto n) { vm::lerp(x, y, 0.25, out, n); }, {0, 4}, {8, 0},
         {2, 3}},
        {"thresholdToZero", [](auto x, auto, auto out, auto n) { vm::thresholdToZero(x, 0.5, out, n); },
         {-1, 0.5, 2}, {0, 0, 0}, {0, 0.5, 2}},
        {"thresholdToLimit", [](auto x, auto, auto out, auto n) { vm::thresholdToLimit(x, 0.5, out, n); },
         {-1, 0.5, 2}, {0, 0, 0}, {0.5, 0.5, 2}},
        {"thresholdSigned", [](auto x, auto, auto out, auto n) { vm::thresholdSigned(x, 0.5, 3, out, n); },
         {-1, 0.5, 2}, {0, 0, 0}, {-3, 3, 3}},
        {"clip", [](auto x, auto, auto out, auto n) { vm::clip(x, -1, 1, out, n); }, {-2, -1, 0.5, 1, 3, nan},
         {0, 0, 0, 0, 0, 0}, {-1, -1, 0.5, 1, 1, nan}},
        {"complexMagnitude", [](auto x, auto y, auto out, auto n) { vm::complexMagnitude(x, y, out, n); },
         {3, 0, -6}, {-4, 0, 8}, {5, 0, 10}},
        {"fraction", [](auto x, auto, auto out, auto n) { vm::fraction(x, out, n); },
         {2.75, -2.75, 0.5, -0.0, 1e30, -3, nan, inf}, {0, 0, 0, 0, 0, 0, 0, 0}, {0.75, -0.75, 0.5, 0, 0, 0, nan, nan}},
    };
    for (const auto& c : cases)
    {
        std::vector<T> y(c.expected.size());
        c.fn(c.a.data(), c.b.data(), y.data(), y.size());
        expectArray(y, c.expected, c.name, 1e-6);
        // The second run writes over its first operand, so a routine that read an element after
        // storing its result there would fail. For "lerp to a at 1" the overwritten array is the
        // second argument of lerp, because that case swaps the operands.
        std::vector<T> inPlace = c.a;
        c.fn(inPlace.data(), c.b.data(), inPlace.data(), inPlace.size());
        expectArray(inPlace, c.expected, c.name, 1e-6);
    }
}

TYPED_TEST(VectorOpsTest, FractionIsExactNearTheLargestFractionalValues)
{
    using T = TypeParam;
    const T big = T(1) / std::numeric_limits<T>::epsilon(); // first value without a fractional part
    // Just below big, neighbouring values are 0.5 apart, so big - 0.5 is the largest value that
    // still has a fraction. In float that is 8388607.5 with fraction 0.5; rounding in the wrong
    // direction on the way would show up as a whole unit.
    const std::vector<T> x = {big - T(0.5), -(big - T(0.5)), big, big / 2 + T(0.5), T(0.999999)};
    std::vector<T> y(x.size());
    vm::fraction(x.data(), y.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(y[i], x[i] - std::trunc(x[i])) << x[i];
}

TYPED_TEST(VectorOpsTest, RunningAndSlidingSums)
{
    using T = TypeParam;
    std::vector<T> x = {5, 1, 2}, y(3);
    // The sum starts at 0 and leaves out the first input: with scale 2 the 5 is ignored, then 2 *
    // 1 = 2 and 2 + 2 * 2 = 6.
    vm::runningSum(x.data(), 2, y.data(), 3);
    expectArray(y, {0, 2, 6}, "runningSum");
    vm::runningSum(x.data(), 1, x.data(), 3);
    expectArray(x, {0, 1, 3}, "runningSum in place");

    const std::vector<T> w = {1, 2, 3, 4};
    std::vector<T> s(3);
    // Three sums over a window of 2 read 3 + 2 - 1 = 4 inputs, so the input must be longer than
    // the output.
    vm::slidingWindowSum(w.data(), s.data(), 3, 2);
    expectArray(s, {3, 5, 7}, "slidingWindowSum");
}

TYPED_TEST(VectorOpsTest, ConvolutionWithStrides)
{
    using T = TypeParam;
    const std::vector<T> x = {1, 2, 3, 4, 5, 6};
    const std::vector<T> f = {1, 10, 100};
    std::vector<T> y(4);
    // Four results with three filter taps read all six inputs; the first is 1 * 1 + 2 * 10 + 3 *
    // 100 = 321. To run the filter backwards, the next call passes a pointer to its last tap and
    // stride -1, giving 100 + 20 + 3 = 123.
    vm::convolve(x.data(), 1, f.data(), 1, y.data(), 1, 4, 3);
    expectArray(y, {321, 432, 543, 654}, "correlation");
    vm::convolve(x.data(), 1, f.data() + 2, -1, y.data(), 1, 4, 3);
    expectArray(y, {123, 234, 345, 456}, "convolution");

    // Every second input sample, results into every second output slot.
    std::vector<T> z(4, T(-1));
    // The input stride applies both between taps and between results: 1 + 10 * 3 = 31, then 3 + 10
    // * 5 = 53. The -1 entries show that skipped output slots are not written.
    vm::convolve(x.data(), 2, f.data(), 1, z.data(), 2, 2, 2);
    expectArray(z, {31, -1, 53, -1}, "strided");
}

TYPED_TEST(VectorOpsTest, TablesAndInterpolation)
{
    using T = TypeParam;
    const std::vector<T> table = {0, 4, 8};
    const std::vector<T> positions = {1.25, 0, 1.999};
    std::vector<T> y(3);
    // Position 1.25 lies a quarter of the way from 4 to 8, hence 5. The index lookup after it
    // drops the fraction instead, so 1.999 still selects entry 1.
    vm::interpolateLinear(table.data(), positions.data(), y.data(), 1);
    EXPECT_NEAR(y[0], 5, 1e-6);
    vm::tableIndex(table.data(), positions.data(), y.data(), 3);
    expectArray(y, {4, 0, 4}, "tableIndex");

    const std::vector<T> q = {0, 1, 4};
    const T half = 0.5;
    // The three entries are the squares of 0, 1 and 2, so a parabola through them gives 0.25 at
    // 0.5, where a straight line would give 0.5.
    vm::interpolateQuadratic(q.data(), &half, y.data(), 1);
    EXPECT_NEAR(y[0], 0.25, 1e-6);

    // Fifty entries over seconds: index = 2.0408163 * s - 1.0204082, clamped at both ends.
    std::vector<T> entries(50);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = T(i * 10);
    const std::vector<T> seconds = {0.5, 25, 100, -3, std::numeric_limits<T>::quiet_NaN(), 0.745};
    std::vector<T> out(seconds.size());
    // At 25 seconds the index is about 50, past the last entry 49, so the result is 490. NaN ends
    // up at the first entry, and 0.745 gives an index near 0.5, halfway between 0 and 10.
    vm::tableLookupClamped(seconds.data(), T(2.0408163), T(-1.0204082), entries.data(), entries.size(), out.data(),
                           out.size());
    EXPECT_NEAR(out[0], 0, 1e-4);
    EXPECT_EQ(out[1], 490);
    EXPECT_EQ(out[2], 490);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 0);
    EXPECT_NEAR(out[5], 5, 1e-3);
}

TYPED_TEST(VectorOpsTest, SplitComplexHelpers)
{
    using T = TypeParam;
    const std::vector<T> re = {1, 2, 3}, im = {-1, -2, -3};
    std::vector<T> z(6);
    vm::interleave(re.data(), im.data(), 1, z.data(), 1, 3);
    expectArray(z, {1, -1, 2, -2, 3, -3}, "interleave");
    std::vector<T> r(3), i(3);
    vm::deinterleave(z.data(), 1, r.data(), i.data(), 1, 3);
    expectArray(r, re, "deinterleave re");
    expectArray(i, im, "deinterleave im");

    // Every second complex value, into every second split slot.
    std::vector<T> r2(4, 9), i2(4, 9);
    // The stride on the interleaved side counts complex pairs, not single values: stride 2 moves
    // from (1, -1) to (3, -3).
    vm::deinterleave(z.data(), 2, r2.data(), i2.data(), 2, 2);
    expectArray(r2, {1, 9, 3, 9}, "strided re");
    expectArray(i2, {-1, 9, -3, 9}, "strided im");

    std::vector<T> ar = {1, 0}, ai = {2, 1}, br = {3, 0}, bi = {4, 1};
    std::vector<T> yr(2), yi(2);
    vm::complexMultiply(ar.data(), ai.data(), br.data(), bi.data(), yr.data(), yi.data(), 2);
    expectArray(yr, {-5, -1}, "product re");
    expectArray(yi, {10, 0}, "product im");
    // The final flag conjugates the first factor: (1 - 2i)(3 + 4i) = 11 - 2i, whereas conjugating
    // the second would give 11 + 2i. As the output replaces that factor, both of its parts must be
    // read before either is stored.
    vm::complexMultiply(ar.data(), ai.data(), br.data(), bi.data(), ar.data(), ai.data(), 2, true);
    expectArray(ar, {11, 1}, "conjugate product re, in place");
    expectArray(ai, {-2, 0}, "conjugate product im, in place");
}

TYPED_TEST(VectorOpsTest, FillsRampsReverseAndWindow)
{
    using T = TypeParam;
    std::vector<T> y = {1, 1, 1, 1, 1};
    vm::clear(y.data(), 2, 3);
    expectArray(y, {0, 1, 0, 1, 0}, "clear strided");
    vm::ramp(0, 0.25, y.data(), 5);
    expectArray(y, {0, 0.25, 0.5, 0.75, 1}, "ramp");
    vm::reverse(y.data(), 5);
    expectArray(y, {1, 0.75, 0.5, 0.25, 0}, "reverse");

    std::vector<T> a = {1, 2, 3}, b = {10, 20, 30}, c(6, 0);
    vm::add(a.data(), 1, b.data() + 2, -1, c.data(), 2, 3);
    expectArray(c, {31, 0, 22, 0, 13, 0}, "add strided, b walked backwards");

    std::vector<T> w(4);
    // This is the periodic form, dividing by the length 4; the symmetric form would divide by 3
    // and end in 0. The small tolerance allows for rounding in the cosine.
    vm::hannWindow(w.data(), 4);
    expectArray(w, {0, 0.5, 1, 0.5}, "hann", 1e-7);
}

TEST(VectorOpsIntegers, AddWrapsAndFillFills)
{
    const std::int32_t a[] = {std::numeric_limits<std::int32_t>::max(), -5, 7};
    const std::int32_t b[] = {1, 5, -10};
    std::int32_t y[3];
    vm::add(a, b, y, 3);
    // Integer addition has to wrap around in two's complement: the largest value plus 1 becomes
    // the smallest.
    EXPECT_EQ(y[0], std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(y[1], 0);
    EXPECT_EQ(y[2], -3);
    vm::fill(y, 42, 3);
    EXPECT_EQ(y[2], 42);
}
} // namespace vector_ops_test
} // namespace
