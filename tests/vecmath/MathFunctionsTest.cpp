/*
 * Compares the vector math kernels with the C library, measuring the error in units in the last
 * place. Lists of cases pair a member of the kernel table with its reference function, and the
 * tests run each case on every table the processor supports, over chosen edge values and over
 * seeded random input. Calling the tables directly lets one run cover both the baseline and the
 * AVX code. The last test goes through the public functions instead and checks the order of their
 * arguments.
 */
#include "orv/vecmath/MathFunctions.h"

#include "MathKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vm = orv::vecmath;
using vm::detail::MathKernels;

namespace
{
namespace math_functions_test
{
// Distance in units in the last place; signed zeros count as equal only when both signs agree.
template <typename T>
std::int64_t ulpDistance(T a, T b)
{
    // Two NaNs match whatever their bits or sign. A NaN against a number gets the largest
    // distance, so no limit can accept it.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : std::numeric_limits<std::int64_t>::max();
    if (a == 0 && b == 0)
        return std::signbit(a) == std::signbit(b) ? 0 : 1;
    using I = std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>;
    // Turns the bit pattern into an integer that rises with the value, so neighbouring numbers
    // differ by 1. Negative patterns grow with magnitude and are therefore mirrored: the smallest
    // negative denormal becomes -1, both zeros 0 and the smallest positive denormal 1.
    auto ordered = [](T v) {
        const I bits = std::bit_cast<I>(v);
        return bits < 0 ? std::numeric_limits<I>::min() - bits : bits;
    };
    const std::int64_t d = std::int64_t(ordered(a)) - std::int64_t(ordered(b));
    return d < 0 ? -d : d;
}

// Values where kernels tend to go wrong: signed zeros, denormals, ties such as 2.5, infinities and
// NaN. Some matter for one type only: exp(700) is finite in double but infinite in float. The 42
// entries do not divide evenly into vectors of four or eight, so such vectors leave a tail; keep
// that when adding values.
template <typename T>
std::vector<T> unaryInputs()
{
    using L = std::numeric_limits<T>;
    return {T(0),       -T(0),        L::denorm_min(), -L::denorm_min(), L::min() / T(3), -L::min() / T(5),
            L::min(),   T(1e-30),     T(0.1),          T(0.5),           T(-0.5),          T(1),
            T(-1),      T(1.5),       T(2),            T(2.5),           T(-2.5),          T(3.0),
            T(3.14159), T(-3.14159),  T(6.28318),      T(10),            T(-10),           T(88.5),
            T(-87.5),   T(-103.5),    T(700),          T(-745),          T(1e5),           T(-1e5),
            T(1e10),    T(-1e10),     T(1e30),         L::max(),         L::lowest(),      L::infinity(),
            -L::infinity(), L::quiet_NaN(), T(123.456), T(-0.999),        T(4.0),           T(0.7853981)};
}

// Parallel arrays: a[i] and b[i] belong together, so both must keep the same length.
template <typename T>
struct BinaryInputs
{
    std::vector<T> a, b;
};

template <typename T>
BinaryInputs<T> binaryInputs()
{
    using L = std::numeric_limits<T>;
    // These pairs hit the special rules of pow and atan2. pow(1, NaN) and pow(NaN, 0) are 1, a
    // negative base with exponent 1/3 gives NaN, and atan2(0, -1) is pi while atan2(-0, -1) is
    // -pi. pow(2, -140) is a denormal in float but an ordinary number in double.
    const T inf = L::infinity(), nan = L::quiet_NaN();
    // (first, second) pairs: for pow base and exponent, for atan2 ordinate and abscissa.
    const std::vector<std::pair<T, T>> pairs = {
        {2, 3},          {2, 0.5},       {-2, 3},         {-8, T(1) / 3}, {0, -1},         {-T(0), -1},
        {0, 2},          {-T(0), 3},     {0, 0},          {-T(0), -T(0)}, {0, -T(0)},      {-T(0), 0},
        {1, nan},        {nan, 0},       {nan, 1},        {inf, -1},      {inf, 2},        {-inf, 3},
        {0.5, inf},      {0.5, -inf},    {-1, inf},       {1, 0},         {0, -1},         {3, 1e-3},
        {10, 30},        {10, -30},      {1.0001, 1e4},   {L::denorm_min(), 0.5}, {2, -140}, {inf, inf},
        {-inf, -inf},    {inf, -inf},    {1e30, 1e-30},   {-1e-30, 1e30}, {5, -7},         {0.25, 0.75},
        {L::min(), 1},   {-L::min(), -1}, {123.5, -0.01}, {7, 7}};
    BinaryInputs<T> r;
    for (auto [a, b] : pairs)
    {
        r.a.push_back(a);
        r.b.push_back(b);
    }
    return r;
}

template <typename T>
struct UnaryCase
{
    const char* name;
    // Names a member of the table and not a particular function, so the same case can be applied
    // to the baseline and the AVX table.
    typename MathKernels<T>::Unary MathKernels<T>::*fn;
    T (*reference)(T);
};

// The lambdas take T, which picks the matching overload: float kernels are judged by the float
// version of the C library. The rounding reference is nearbyint, which by default sends ties to
// even, so 2.5 gives 2 where std::round would give 3.
template <typename T>
std::vector<UnaryCase<T>> unaryCases()
{
    using K = MathKernels<T>;
    return {
        {"sqrt", &K::sqrt, [](T x) { return std::sqrt(x); }},
        {"reciprocalSqrt", &K::reciprocalSqrt, [](T x) { return T(1) / std::sqrt(x); }},
        {"exp", &K::exp, [](T x) { return std::exp(x); }},
        {"log", &K::log, [](T x) { return std::log(x); }},
        {"sin", &K::sin, [](T x) { return std::sin(x); }},
        {"cos", &K::cos, [](T x) { return std::cos(x); }},
        {"atan", &K::atan, [](T x) { return std::atan(x); }},
        {"floor", &K::floor, [](T x) { return std::floor(x); }},
        {"roundToNearest", &K::roundToNearest, [](T x) { return std::nearbyint(x); }},
    };
}

template <typename T>
struct BinaryCase
{
    const char* name;
    typename MathKernels<T>::Binary MathKernels<T>::*fn;
    T (*reference)(T, T);
};

// Two-argument counterpart of unaryCases. The order of a and b must match binaryInputs: ordinate
// or base first.
template <typename T>
std::vector<BinaryCase<T>> binaryCases()
{
    using K = MathKernels<T>;
    return {
        {"atan2", &K::atan2, [](T a, T b) { return std::atan2(a, b); }},
        {"pow", &K::pow, [](T a, T b) { return std::pow(a, b); }},
        {"copySign", &K::copySign, [](T a, T b) { return std::copysign(a, b); }},
    };
}

// Every table the build has that this processor can run.
template <typename T>
std::vector<std::pair<std::string, const MathKernels<T>*>> tables()
{
    std::vector<std::pair<std::string, const MathKernels<T>*>> r;
    if constexpr (std::is_same_v<T, float>)
    {
        r.emplace_back("baseline", &vm::detail::baselineFloatKernels());
        // The kernels are null in a build without AVX code, and the processor may lack AVX even if
        // the build has it. Both are checked here because the tests use every listed table without
        // looking again.
        if (__builtin_cpu_supports("avx") && vm::detail::avxFloatKernels() != nullptr)
            r.emplace_back("avx", vm::detail::avxFloatKernels());
    }
    else
    {
        r.emplace_back("baseline", &vm::detail::baselineDoubleKernels());
        if (__builtin_cpu_supports("avx") && vm::detail::avxDoubleKernels() != nullptr)
            r.emplace_back("avx", vm::detail::avxDoubleKernels());
    }
    return r;
}

template <typename T>
class MathFunctionsTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MathFunctionsTest, Precisions);

TYPED_TEST(MathFunctionsTest, UnaryFunctionsAgreeWithTheCLibraryWithinTwoUlp)
{
    using T = TypeParam;
    const auto x = unaryInputs<T>();
    for (const auto& [tableName, table] : tables<T>())
        for (const auto& c : unaryCases<T>())
        {
            // The whole table at once (whole vectors and a tail), in place, and element by element (tail only).
            std::vector<T> y(x.size()), inPlace = x;
            (table->*c.fn)(x.data(), y.data(), x.size());
            (table->*c.fn)(inPlace.data(), inPlace.data(), inPlace.size());
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                // A single element cannot fill a vector, so this runs the remainder code for each
                // input. It has to be close to the C library but need not equal the result from
                // the whole array.
                T single;
                (table->*c.fn)(&x[i], &single, 1);
                const T expected = c.reference(x[i]);
                EXPECT_LE(ulpDistance(y[i], expected), 2)
                    << tableName << " " << c.name << "(" << x[i] << ") = " << y[i] << ", C library " << expected;
                EXPECT_LE(ulpDistance(single, expected), 2) << tableName << " " << c.name << "(" << x[i] << ") alone";
                // Reading and writing the same array must not change the result at all, so no
                // distance is permitted here.
                EXPECT_EQ(ulpDistance(inPlace[i], y[i]), 0) << tableName << " " << c.name << "(" << x[i] << ") in place";
            }
        }
}

TYPED_TEST(MathFunctionsTest, UnaryFunctionsStayWithinTwoUlpOverRandomBitPatterns)
{
    using T = TypeParam;
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    // Uniform over bit patterns: every exponent, both signs, denormals, infinities and NaN all turn up.
    std::mt19937_64 rng(11);
    std::vector<T> x(20000);
    // For float the cast keeps the low 32 of the 64 random bits. Uniform real numbers would hardly
    // ever give a tiny value or a NaN.
    for (auto& v : x)
        v = std::bit_cast<T>(Bits(rng()));
    for (const auto& [tableName, table] : tables<T>())
        for (const auto& c : unaryCases<T>())
        {
            std::vector<T> y(x.size());
            (table->*c.fn)(x.data(), y.data(), x.size());
            // Five reports per function and table are enough; a broken kernel would otherwise
            // print up to 20000.
            int failures = 0;
            for (std::size_t i = 0; i < x.size() && failures < 5; ++i)
            {
                const T expected = c.reference(x[i]);
                if (ulpDistance(y[i], expected) > 2)
                {
                    ++failures;
                    ADD_FAILURE() << tableName << " " << c.name << "(" << x[i] << ") = " << y[i] << ", C library "
                                  << expected;
                }
            }
        }
}

TYPED_TEST(MathFunctionsTest, BinaryFunctionsStayWithinTwoUlpOverRandomArguments)
{
    using T = TypeParam;
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> moderate(-8.0, 8.0);
    // Pairs of random bit patterns, and pairs of moderate values where powers stay finite and interesting.
    std::vector<T> a(20000), b(20000);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // The two kinds alternate, so neighbouring elements, which a kernel may handle in one
        // vector, mix extreme and ordinary values.
        const bool bits = i % 2 == 0;
        // The base is made non-negative because a negative one with a fractional exponent gives
        // only NaN. At the upper end 8 to the power of 8 is 16777216, well within float.
        a[i] = bits ? std::bit_cast<T>(Bits(rng())) : T(std::fabs(moderate(rng)));
        b[i] = bits ? std::bit_cast<T>(Bits(rng())) : T(moderate(rng));
    }
    for (const auto& [tableName, table] : tables<T>())
        for (const auto& c : binaryCases<T>())
        {
            std::vector<T> y(a.size());
            (table->*c.fn)(a.data(), b.data(), y.data(), y.size());
            int failures = 0;
            for (std::size_t i = 0; i < y.size() && failures < 5; ++i)
            {
                const T expected = c.reference(a[i], b[i]);
                if (ulpDistance(y[i], expected) > 2)
                {
                    ++failures;
                    ADD_FAILURE() << tableName << " " << c.name << "(" << a[i] << ", " << b[i] << ") = " << y[i]
                                  << ", C library " << expected;
                }
            }
        }
}

// sinCos fills two outputs in one call, so it does not fit the one-output cases and gets its own
// loop. Each output is judged separately against the C library.
TYPED_TEST(MathFunctionsTest, SinCosAgreesWithTheCLibraryWithinTwoUlp)
{
    using T = TypeParam;
    const auto x = unaryInputs<T>();
    for (const auto& [tableName, table] : tables<T>())
    {
        std::vector<T> s(x.size()), c(x.size());
        table->sinCos(x.data(), s.data(), c.data(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            EXPECT_LE(ulpDistance(s[i], std::sin(x[i])), 2) << tableName << " sin(" << x[i] << ")";
            EXPECT_LE(ulpDistance(c[i], std::cos(x[i])), 2) << tableName << " cos(" << x[i] << ")";
        }
    }
}

TYPED_TEST(MathFunctionsTest, BinaryFunctionsAgreeWithTheCLibraryWithinTwoUlp)
{
    using T = TypeParam;
    const auto in = binaryInputs<T>();
    for (const auto& [tableName, table] : tables<T>())
        for (const auto& c : binaryCases<T>())
        {
            std::vector<T> y(in.a.size());
            (table->*c.fn)(in.a.data(), in.b.data(), y.data(), y.size());
            for (std::size_t i = 0; i < y.size(); ++i)
            {
                const T expected = c.reference(in.a[i], in.b[i]);
                // copySign only moves a sign bit, so it must be exact. The name is compared as a
                // std::string because comparing two char pointers would compare addresses and not
                // text.
                EXPECT_LE(ulpDistance(y[i], expected), c.name == std::string("copySign") ? 0 : 2)
                    << tableName << " " << c.name << "(" << in.a[i] << ", " << in.b[i] << ") = " << y[i]
                    << ", C library " << expected;
            }
        }
}

// Each input is chosen so that swapped arguments would give another answer.
TYPED_TEST(MathFunctionsTest, PublicFunctionsKeepTheirArgumentOrder)
{
    using T = TypeParam;
    const T a[] = {1, 0, 2, -3, 3};
    const T b[] = {0, -1, 3, 2, -T(0)};
    T y[5];
    // atan2(1, 0) is pi / 2 and atan2(0, -1) is pi; swapped, they would be 0 and -pi / 2.
    vm::atan2(a, b, y, 2); // ordinate first
    EXPECT_NEAR(y[0], T(1.5707963267948966), 1e-6);
    EXPECT_NEAR(y[1], T(3.141592653589793), 1e-6);
    // Uses a[2] = 2 and b[2] = 3: 2 cubed is 8, where the other order would give 9.
    vm::pow(a + 2, b + 2, y, 1); // base first
    EXPECT_NEAR(y[0], T(8), 1e-5);
    // The pairs are (-3, 2) and (3, -0). The second shows that a negative zero passes on its sign,
    // which a test for less than zero would miss.
    vm::copySign(a + 3, b + 3, y, 2); // magnitude first
    EXPECT_EQ(y[0], T(3));
    EXPECT_EQ(y[1], T(-3));

    const T x[] = {0, -0.5, 4};
    T s[3], c[3];
    // Only x[0] = 0 is used: sine 0 and cosine 1 tell the two outputs apart.
    vm::sinCos(x, s, c, 1);
    EXPECT_EQ(s[0], T(0));
    EXPECT_EQ(c[0], T(1));
    // -0.5 separates floor from truncation, which would give zero.
    vm::floor(x + 1, y, 1);
    EXPECT_EQ(y[0], T(-1));
    vm::reciprocalSqrt(x + 2, y, 1);
    EXPECT_EQ(y[0], T(0.5));
}
} // namespace math_functions_test
} // namespace
