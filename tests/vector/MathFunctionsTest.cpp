/*
 * Compares the library's array functions with scalar references computed element by element. The
 * general functions may differ from the C library by two units in the last place, measured by
 * ulpDistance over the values of edgeInputs, while conversions must match fixed results. The
 * logarithm and exponential made to reproduce the C library are held to its exact bits, with
 * denormals flushed and not. The integer all-pass step is checked against its scalar formula, in
 * place as well as into a separate array.
 */
#include "vector/QRVAVX2FMA.h"
#include "vector/QRVAVX512F.h"
#include "vector/QRVCPUDetect.h"
#include "vector/vQRV_MathFunctions.h"
#include "vector/vQRV_dazftzSentry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
namespace math_functions_test
{
// Holds no state; it exists so that the typed tests are instantiated for both float and double.
template <typename T>
class MathFunctions : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MathFunctions, Precisions);

// Distance in units in the last place; the two zeros are one point, NaN matches only NaN.
template <typename T>
std::int64_t ulpDistance(T a, T b)
{
    // A NaN on one side gives the largest distance, which fails whatever tolerance the caller
    // uses.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : std::numeric_limits<std::int64_t>::max();
    using I = std::conditional_t<std::is_same_v<T, float>, std::int32_t, std::int64_t>;
    // Read as integers, positive floating-point values are already in order, but negative ones run
    // backwards. Subtracting them from the minimum turns them round: -0.0 has the bits of the
    // minimum and becomes 0, the smallest negative denormal becomes -1. The smallest denormals of
    // either sign are thus 2 apart, and infinity is one step beyond the largest finite value.
    auto ordered = [](T v) {
        I i;
        std::memcpy(&i, &v, sizeof(v));
        return i < 0 ? std::int64_t(std::numeric_limits<I>::min()) - std::int64_t(i) : std::int64_t(i);
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

template <typename T>
std::vector<T> edgeInputs()
{
    const T inf = std::numeric_limits<T>::infinity();
    const T denormal = std::numeric_limits<T>::denorm_min();
    const T smallest = std::numeric_limits<T>::min();
    // Besides zeros, denormals and infinities, the list holds ties for rounding (0.5, 2.5), large
    // arguments for the reduction in sine and cosine (1e22, 1e30), and values around the limits of
    // exp: 88.5 is just below overflow for float, while 700 overflows float but not double.
    return {T(0),     T(-0.0),  denormal,   -denormal * 3, smallest, T(0.5),   T(-0.5), T(1),       T(-1),
            T(2.5),   T(-2.5),  T(3),       T(10),         T(-10),   T(88.5),  T(-87),  T(700),     T(1e10),
            T(-1e10), T(1e22),  T(1e30),    std::numbers::pi_v<T>,   T(1e-20), T(-3.75), inf,        -inf,
            std::numeric_limits<T>::quiet_NaN()};
}

TYPED_TEST(MathFunctions, AgreeWithTheCLibraryWithinTwoUlp)
{
    using T = TypeParam;
    using Wide = std::conditional_t<std::is_same_v<T, float>, double, long double>;
    const auto x = edgeInputs<T>();
    const auto n = unsigned(x.size());
    struct Case
    {
        const char* name;
        void (*vector)(const T*, T*, unsigned);
        T (*scalar)(T);
    };
    // The reference for invSqrt is computed in the wider type and rounded to T at the end, so it
    // does not add the error of two roundings in T. nearbyint sends ties to the even neighbour in
    // the default rounding mode: 2.5 must give 2, where std::round would give 3.
    const Case cases[] = {
        {"sqrt", vQRV_vSqrt, [](T v) { return std::sqrt(v); }},
        {"invSqrt", vQRV_vInvSqrt, [](T v) { return T(Wide(1) / std::sqrt(Wide(v))); }},
        {"exp", vQRV_vExp, [](T v) { return std::exp(v); }},
        {"log", vQRV_vLog, [](T v) { return std::log(v); }},
        {"sin", vQRV_vSin, [](T v) { return std::sin(v); }},
        {"cos", vQRV_vCos, [](T v) { return std::cos(v); }},
        {"atan", vQRV_vAtan, [](T v) { return std::atan(v); }},
        {"floor", vQRV_vFloor, [](T v) { return std::floor(v); }},
        {"round", vQRV_vRound, [](T v) { return std::nearbyint(v); }},
        {"frac", vQRV_vFrac, [](T v) { return std::isinf(v) ? T(0) * v : v - std::trunc(v); }},
        {"clipWrapI", vQRV_vClipWrapI, [](T v) { return std::isinf(v) ? T(0) * v : v - std::trunc(v); }},
    };
    for (const Case& c : cases)
    {
        std::vector<T> y(n);
        c.vector(x.data(), y.data(), n);
        for (unsigned k = 0; k < n; ++k)
        {
            const T want = c.scalar(x[k]);
            // The infinite argument of frac has no fraction; any NaN or zero will do.
            if (std::isinf(x[k]) && (c.name == std::string("frac") || c.name == std::string("clipWrapI")))
                continue;
            EXPECT_LE(ulpDistance(y[k], want), 2) << c.name << "(" << x[k] << ") = " << y[k] << ", C library " << want;
        }
    }

    // The combined function has two outputs, and each is held to the same tolerance as the
    // separate sine and cosine.
    std::vector<T> s(n), co(n);
    vQRV_vSinCos(x.data(), s.data(), co.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_LE(ulpDistance(s[k], std::sin(x[k])), 2) << "sinCos sine " << x[k];
        EXPECT_LE(ulpDistance(co[k], std::cos(x[k])), 2) << "sinCos cosine " << x[k];
    }
}

TYPED_TEST(MathFunctions, TwoArgumentFunctionsKeepTheirArgumentOrder)
{
    using T = TypeParam;
    const auto values = edgeInputs<T>();
    // Pairs the 27 edge values with 7 second arguments, 189 pairs in all. Both zeros and both
    // signs are among the second arguments because atan2 picks its quadrant from them, and 0.5
    // makes pow of a negative finite base NaN.
    std::vector<T> a, b;
    for (T u : values)
        for (T v : {T(0), T(-0.0), T(2), T(-3), T(0.5), std::numeric_limits<T>::infinity(), T(-1e10)})
        {
            a.push_back(u);
            b.push_back(v);
        }
    const auto n = unsigned(a.size());
    struct Case
    {
        const char* name;
        void (*vector)(const T*, const T*, T*, unsigned);
        T (*scalar)(T, T);
    };
    const Case cases[] = {
        {"atan2", vQRV_vAtan2, [](T p, T q) { return std::atan2(p, q); }},
        {"pow", vQRV_vPow, [](T p, T q) { return std::pow(p, q); }},
        {"copySign", vQRV_vCopySign, [](T p, T q) { return std::copysign(p, q); }},
    };
    for (const Case& c : cases)
    {
        std::vector<T> y(n);
        c.vector(a.data(), b.data(), y.data(), n);
        for (unsigned k = 0; k < n; ++k)
            EXPECT_LE(ulpDistance(y[k], c.scalar(a[k], b[k])), 2)
                << c.name << "(" << a[k] << ", " << b[k] << ") = " << y[k];
    }

    // These arguments give different results when swapped: atan2(1, 0) is pi/2 but atan2(0, 1) is
    // 0, 2 to the power 3 is 8 but 3 squared is 9. The expected values are written out, so they do
    // not depend on the argument order in the table above.
    const T one = 1, zero = 0, minusOne = -1, two = 2, three = 3, minusThree = -3, minusZero = T(-0.0);
    T y;
    vQRV_vAtan2(&one, &zero, &y, 1);
    // Floats near pi/2 are about 1.2e-7 apart, so for float this tolerance admits no neighbouring
    // value.
    EXPECT_NEAR(y, std::numbers::pi_v<T> / 2, 1e-7);
    vQRV_vAtan2(&zero, &minusOne, &y, 1);
    EXPECT_NEAR(y, std::numbers::pi_v<T>, 1e-6);
    vQRV_vPow(&two, &three, &y, 1);
    EXPECT_EQ(y, T(8));
    vQRV_vCopySign(&minusThree, &two, &y, 1);
    EXPECT_EQ(y, T(3));
    // The sign has to come from the sign bit: a comparison with zero would take -0.0 for positive
    // and return 3.
    vQRV_vCopySign(&three, &minusZero, &y, 1);
    EXPECT_EQ(y, T(-3));
}

TEST(Conversions, TypedAndStrided)
{
    const std::vector<float> f{2.7f, -2.7f, 2.5f, -1e10f};
    const std::vector<double> d{2.7, -2.7, 2.5, 1e10};
    struct Case
    {
        const char* name;
        vQRV_RoundingMode mode;
        std::vector<int> wantInt;
        std::vector<short> wantShort;
    };
    // Out-of-range values saturate; halves go to the even neighbour.
    const Case cases[] = {{"truncate", vQRV_Truncate, {2, -2, 2, -2147483647 - 1}, {2, -2, 2, -32768}},
                          {"round", vQRV_Round, {3, -3, 2, -2147483647 - 1}, {3, -3, 2, -32768}},
                          {"other mode rounds", vQRV_RoundingMode(5), {3, -3, 2, -2147483647 - 1}, {3, -3, 2, -32768}}};
    for (const Case& c : cases)
    {
        std::vector<int> i(4);
        std::vector<short> s(4);
        vQRV_vCopy(f.data(), i.data(), 4, c.mode);
        EXPECT_EQ(i, c.wantInt) << c.name << " float";
        vQRV_vCopy(f.data(), s.data(), 4, c.mode);
        EXPECT_EQ(s, c.wantShort) << c.name << " float";
        // Three elements only: the fourth expected integer belongs to the float input -1e10,
        // whereas the double input ends in +1e10. The positive end is checked with shorts below.
        vQRV_vCopy(d.data(), i.data(), 3, c.mode);
        EXPECT_EQ(std::vector<int>(i.begin(), i.begin() + 3), std::vector<int>(c.wantInt.begin(), c.wantInt.begin() + 3))
            << c.name << " double";
        vQRV_vCopy(d.data(), s.data(), 4, c.mode);
        EXPECT_EQ(s[3], short(32767)) << c.name << " double saturates";
    }

    const short shorts[] = {-32768, 32767};
    float sf[2];
    double sd[2];
    // Shorts are converted by value, without scaling to the range -1 to 1, and float holds them
    // exactly.
    vQRV_vCopy(shorts, sf, 2);
    vQRV_vCopy(shorts, sd, 2);
    EXPECT_EQ(sf[0], -32768.0f);
    EXPECT_EQ(sf[1], 32767.0f);
    EXPECT_EQ(sd[0], -32768.0);
    EXPECT_EQ(sd[1], 32767.0);

    // 16777217 is 2^24 + 1, one more bit than a float's significand holds. It lies midway between
    // 16777216 and 16777218 and goes to the even one; double keeps it.
    const int ints[] = {16777217, -5, 7};
    float fi[3];
    double di[3];
    vQRV_vCopy(ints, fi, 3);
    vQRV_vCopy(ints, di, 3);
    EXPECT_EQ(fi[0], 16777216.0f) << "rounded to nearest";
    EXPECT_EQ(di[0], 16777217.0);
    float fs[4] = {9, 9, 9, 9};
    // The arguments are source, source stride, destination, destination stride and count. Elements
    // 0 and 2 are read and written to 0 and 2, and the 9 left in fs[1] shows that the gap is not
    // touched.
    vQRV_vCopy(ints, 2, fs, 2, 2);
    EXPECT_EQ(fs[0], 16777216.0f);
    EXPECT_EQ(fs[1], 9.0f);
    EXPECT_EQ(fs[2], 7.0f);
    double ds[2];
    vQRV_vCopy(ints + 1, 1, ds, 1, 2);
    EXPECT_EQ(ds[1], 7.0);

    const float strided[] = {1, 9, 2, 9, 3};
    float packed[3];
    vQRV_vCopy(strided, 2u, packed, 1u, 3);
    EXPECT_EQ(std::vector<float>(packed, packed + 3), (std::vector<float>{1, 2, 3}));
    const double dstrided[] = {1, 9, 2, 9, 3};
    double dspread[6] = {};
    // With stride 2 on both sides the values land in elements 0, 2 and 4, and the zeros between
    // them must survive.
    vQRV_vCopy(dstrided, 2u, dspread, 2u, 3);
    EXPECT_EQ(std::vector<double>(dspread, dspread + 6), (std::vector<double>{1, 0, 2, 0, 3, 0}));

    const float truncs[] = {-2.7f, 9, 3.9f};
    int ti[2];
    // The strided conversion to int takes no rounding mode and truncates towards zero; rounding
    // would give -3 and 4.
    vQRV_vCopy(truncs, 2, ti, 1, 2);
    EXPECT_EQ(ti[0], -2);
    EXPECT_EQ(ti[1], 3);
    const double dtruncs[] = {-2.7, 9, 3.9};
    vQRV_vCopy(dtruncs, 2, ti, 1, 2);
    EXPECT_EQ(ti[1], 3);

    const double narrow[] = {0.1};
    float nf;
    vQRV_vCopy(narrow, &nf, 1);
    EXPECT_EQ(nf, 0.1f);
    double wide;
    vQRV_vCopy(&nf, &wide, 1);
    // Widening is exact, so it returns the float nearest to 0.1, not the double 0.1.
    EXPECT_EQ(wide, double(0.1f));
}

// The reverb's level follower takes these for its logarithms and exponentials: they must be the C library's
// values exactly (NaN for NaN), on every sort of input, with and without denormals flushed, whichever form
// runs. One float in 509 of all 2^32 (an odd stride, so every field's values come round), the edges, and short
// runs that end in every tail of a group of four or eight.
TEST(MathFunctionsAsLibm, GiveTheCLibrarysLogAndExpToTheBit)
{
    std::vector<float> x;
    // The counter has 64 bits because a 32-bit one would wrap before reaching 2^32 and the loop
    // would not end. The stride yields 8438050 values.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 509)
    {
        const auto b = static_cast<std::uint32_t>(bits);
        float v;
        std::memcpy(&v, &b, sizeof v);
        x.push_back(v);
    }
    for (float v : edgeInputs<float>())
        x.push_back(v);
    // Neighbours of 1, where the logarithm passes through zero, and the limits of exp: near
    // 88.72283 the result is about to overflow, near -103.97208 it falls to zero.
    for (float v : {1.0f, 1.0000001f, 0.99999994f, 88.0f, -88.0f, 88.72283f, -103.97208f, 1.5848932e-5f})
        x.push_back(v);
    std::vector<float> y(x.size());
    // Comparing bytes tells -0.0 from 0.0, which == would not; NaNs match whatever their payload.
    const auto same = [](float a, float b) {
        return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
    };
    // The dispatch, and each kernel's own form wherever the processor runs it and the library is the one they
    // reproduce (the dispatch takes only one of them).
    struct Form
    {
        const char* name;
        void (*log)(const float*, float*, unsigned);
        void (*exp)(const float*, float*, unsigned);
        bool runs;
    };
    const bool reproduced = vQRV_libmFormsInUse() && QRVCPUDetect::hasFMA3();
    const int level = QRVCPUDetect::instrset_detect();
    const Form forms[] = {{"dispatch", vQRV_vLogAsLibm, vQRV_vExpAsLibm, true},
                          {"QRVAVX2FMA", QRVAVX2FMA::libmLog, QRVAVX2FMA::libmExp, reproduced && level >= 8},
                          {"QRVAVX512F", QRVAVX512F::libmLog, QRVAVX512F::libmExp, reproduced && level >= 9}};
    for (bool flushing : {false, true})
    {
        // The sentry lives until the end of this pass, so the std::log and std::exp calls that
        // serve as reference run with the same flags as the forms under test.
        const std::optional<vQRV_dazftzSentry> sentry =
            flushing ? std::optional<vQRV_dazftzSentry>(std::in_place) : std::nullopt;
        // The whole sweep, then short runs from every offset for the tails of the groups of four and eight.
        for (unsigned offset = 0; offset <= 8; ++offset)
        {
            // Offset 0 takes the whole array. Offsets 1 to 8 take 9 to 16 elements, which covers
            // the remainders of division by 4 and by 8, and read from the edge values appended
            // last; offset 8 ends exactly at the end of the array.
            const auto n = offset == 0 ? static_cast<unsigned>(x.size()) : 8 + offset;
            const float* in = offset == 0 ? x.data() : x.data() + x.size() - 24 + offset;
            for (const Form& form : forms)
            {
                if (!form.runs)
                    continue;
                form.log(in, y.data(), n);
                // ASSERT stops at the first mismatch, which keeps a broken form from printing
                // millions of failures.
                for (unsigned k = 0; k < n; ++k)
                    ASSERT_TRUE(same(y[k], std::log(in[k])))
                        << form.name << ": log of " << in[k] << (flushing ? ", flushing" : "");
                form.exp(in, y.data(), n);
                for (unsigned k = 0; k < n; ++k)
                    ASSERT_TRUE(same(y[k], std::exp(in[k])))
                        << form.name << ": exp of " << in[k] << (flushing ? ", flushing" : "");
            }
        }
    }
}

// The integer all-pass step as the reverb's own arithmetic writes it, element by element: truncation towards
// zero for odd negative differences, wrapping of differences and sums past 32 bits, and every tail length.
TEST(AllpassHalving, TruncatesAndWrapsAsTheScalarStep)
{
    // Keeps the low 32 bits, computed in 64 bits because overflow of int is undefined in C++.
    // 2147483647 - (-1) is 2^31 and becomes -2147483648.
    const auto wrap = [](std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); };
    const int edges[] = {0, 1, -1, 2, -3, 7, -7, 2147483647, -2147483647 - 1, 1073741824, -1073741825};
    std::vector<int> x, yd, xd;
    for (int a : edges)
        for (int b : edges)
        {
            x.push_back(a);
            yd.push_back(b);
            // The third operand is derived from the other two and wrapped, so large edges bring
            // large addends and the final sum can overflow too.
            xd.push_back(wrap(std::int64_t{a} * 3 + b));
        }
    // A fixed seed with unsigned arithmetic that wraps gives the same 1000 triples in every run,
    // so a failure can be repeated.
    std::uint32_t seed = 5;
    for (int k = 0; k < 1000; ++k)
        for (auto* v : {&x, &yd, &xd})
        {
            seed = seed * 1664525u + 1013904223u;
            v->push_back(static_cast<int>(seed));
        }
    // The 121 edge triples and 1000 generated ones make 1121 elements, one more than a multiple of
    // 8; the short lengths add runs below one group of eight and runs with other remainders.
    for (bool negative : {false, true})
        for (unsigned n : {static_cast<unsigned>(x.size()), 1u, 7u, 9u, 15u})
        {
            std::vector<int> y(n), inPlace(x.begin(), x.begin() + n);
            vQRV_vAllpassHalving(x.data(), yd.data(), xd.data(), y.data(), negative, n);
            // The output overwrites the first input, so the expected value below is taken from x,
            // which is left intact.
            vQRV_vAllpassHalving(inPlace.data(), yd.data(), xd.data(), inPlace.data(), negative, n);
            for (unsigned k = 0; k < n; ++k)
            {
                // The difference wraps before it is halved, and / truncates: a difference of -3
                // gives -1, where an arithmetic shift would give -2. The half is at least
                // -1073741824, so negating it cannot overflow.
                const int half = wrap(std::int64_t{x[k]} - yd[k]) / 2;
                const int want = wrap(std::int64_t{negative ? -half : half} + xd[k]);
                ASSERT_EQ(y[k], want) << x[k] << " " << yd[k] << " " << xd[k] << (negative ? " by -2" : " by 2");
                ASSERT_EQ(inPlace[k], want) << "in place, element " << k;
            }
        }
}
} // namespace math_functions_test
} // namespace
