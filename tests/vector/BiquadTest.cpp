/*
 * Exercises cascades of second-order filter sections through the Scalar, Vectorized and Biquad
 * classes and through the bare kernel functions beneath them. The tests filter a repeatable signal
 * in place along two routes that must agree, then compare samples and delay states, often down to
 * the bit. Several tests repeat this for each kernel class that can be selected on the running
 * processor. That selection has to come before any filtering it is meant to cover, and the fixture
 * resets the wrapper after each test. Blocks are often cut in two, which works only if the states
 * carry over from one call to the next.
 */
#include "vector/vQRV_biquad.h"
#include "vector/vQRV_simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{
namespace biquad_test
{
using vQRV_biquad::Biquad;
using vQRV_biquad::Scalar;
using vQRV_biquad::Vectorized;

// Three lightly resonant sections, five doubles each (b0, b1, b2, a1, a2).
const std::vector<double> threeSections{0.2, 0.4, 0.2, -0.6, 0.25, 0.9, -1.7, 0.85, -1.8, 0.9, 0.3, 0.1, -0.05, 0.2, 0.1};

// The result depends on nothing but the length, so tests call it again whenever they need the same
// input. A sine with an extra 1 on every 17th sample, starting at sample 0, mixes a steady tone
// with sudden jumps.
std::vector<float> signal(unsigned n)
{
    std::vector<float> x(n);
    for (unsigned k = 0; k < n; ++k)
        x[k] = std::sin(0.37f * static_cast<float>(k)) + (k % 17 == 0 ? 1.0f : 0.0f);
    return x;
}

// Slots start at -1 so that a test can tell a state written as 0 from one getDelays left alone.
// With one active section out of two, for example, the result is two states followed by -1, -1.
template <typename C>
std::vector<float> delaysOf(const C& c)
{
    std::vector<float> d(c.getMaxDelayLength(), -1.0f);
    c.getDelays(d.data());
    return d;
}

// Stricter than ==, since 0.0 and -0.0 count as different while identical NaN patterns count as
// equal. Comparing the sizes first keeps memcmp within both arrays.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class BiquadTest : public ::testing::Test
{
protected:
    // Runs even when a fatal assertion ends a test early, so the reset still follows a
    // vQRV_vSSETestInit call made in that test.
    void TearDown() override { vQRV_wrapperReset(); }
};

// Every kernel class the processor runs: a block split in two equals one block, and the free function runs the
// same filter on bare arrays. Sample by sample equals the block form only where the kernel rounds every
// product, as the scalar filter does.
TEST_F(BiquadTest, BlockEqualsSamplesAndSplitBlocksEqualOneBlock)
{
    struct Kind
    {
        const char* name;
        int level;
        bool fma;
    };
    const Kind kinds[] = {{"QRVSSE41", 5, false},  {"QRVAVX", 7, false},      {"QRVAVXFMA", 7, true},
                          {"QRVAVX2FMA", 8, true}, {"QRVAVX512F", 9, true}};
    for (const Kind& kind : kinds)
    {
        // A false return means this kernel class cannot be tested here, so it is skipped and not
        // reported as a failure.
        if (!vQRV_vSSETestInit(kind.level, kind.fma))
            continue;
        SCOPED_TRACE(kind.name);
        Vectorized<float> block(4);
        block.setCoefficients(3, threeSections.data());
        Scalar<float> samples(4);
        samples.setCoefficients(3, threeSections.data());
        // Copied after the coefficients are set but before any sample is processed, so both
        // filters start from the same state.
        Vectorized<float> split(block);

        std::vector<float> a = signal(300), b = a, c = a;
        block.process(a.data(), 300);
        for (float& v : b)
            samples.processSample(&v);
        // 123 is odd, so the cut falls on no multiple of a vector width, and the second call must
        // pick up exactly where the first stopped.
        split.process(c.data(), 123);
        split.process(c.data() + 123, 177);

        EXPECT_TRUE(sameBits(a, c)) << "one block against two";
        EXPECT_TRUE(sameBits(delaysOf(block), delaysOf(split)));
        if (!kind.fma)
        {
            EXPECT_TRUE(sameBits(a, b)) << "block against sample by sample";
            EXPECT_TRUE(sameBits(delaysOf(block), delaysOf(samples)));
        }

        // The kernel takes six floats per section, 18 for three, and two states per section.
        // Reusing the converted coefficients of the class means that only the filtering itself is
        // compared.
        std::vector<float> coefficients(block.getCoefficients(), block.getCoefficients() + 18);
        std::vector<float> states(6, 0.0f), d = signal(300);
        vQRV_vBiquadProcess(d.data(), 300, coefficients.data(), states.data(), 3);
        EXPECT_TRUE(sameBits(a, d));
    }
}

TEST_F(BiquadTest, SectionCountChangesResetOnlyTheSectionsSwitchedOff)
{
    Biquad<float> cascade(4);
    cascade.setCoefficients(3, threeSections.data());
    std::vector<float> x = signal(64);
    cascade.process(x.data(), 64);
    // States lie in pairs, one pair per section in cascade order, so entries 0 and 1 belong to the
    // first section.
    const std::vector<float> running = delaysOf(cascade);

    cascade.setCoefficients(3, threeSections.data());
    EXPECT_TRUE(sameBits(delaysOf(cascade), running)) << "same count keeps the states";

    cascade.setCoefficients(1, threeSections.data());
    EXPECT_EQ(cascade.getDelayLength(), 2u);
    std::vector<float> all(8, -1.0f);
    // Going from three sections to one and back shows what the reduction erased: the first section
    // keeps its pair, while sections two and three come back with zeros instead of their old
    // states.
    cascade.setCoefficients(3, threeSections.data());
    cascade.getDelays(all.data());
    EXPECT_EQ(all[0], running[0]);
    EXPECT_EQ(all[1], running[1]);
    for (unsigned k = 2; k < 6; ++k)
        EXPECT_EQ(all[k], 0.0f) << k;

    cascade.setCoefficients(0, threeSections.data());
    std::vector<float> y = signal(16), unchanged = y;
    cascade.process(y.data(), 16);
    EXPECT_EQ(y, unchanged);
    EXPECT_EQ(delaysOf(cascade), std::vector<float>(8, 0.0f)) << "no section: 2 x maximum zeros";

    // The maximum given to the constructor is a hard limit: asking for five sections where four
    // are allowed throws instead of growing the storage.
    EXPECT_THROW(cascade.setCoefficients(5, threeSections.data()), std::length_error);
}

TEST_F(BiquadTest, NewAndIdentityCascadesPassSignalsUnchanged)
{
    // No coefficients are set here, so a new cascade must pass both blocks and single samples
    // through as they are.
    Biquad<float> fresh(4);
    std::vector<float> x = signal(40), y = x;
    fresh.process(y.data(), 40);
    for (float& v : y)
        fresh.processSample(&v);
    EXPECT_EQ(x, y);

    const double identity[] = {1, 0, 0, 0, 0};
    Biquad<float> one(2);
    one.setCoefficients(1, identity);
    one.process(y.data(), 40);
    EXPECT_EQ(x, y);
    // Both states remain 0 although non-zero samples went through, so they hold no raw past input.
    // They gather products with b1, b2, a1 and a2, all zero in this section.
    EXPECT_EQ(delaysOf(one), (std::vector<float>{0.0f, 0.0f, -1.0f, -1.0f})) << "states of the active section only";

    const double fine[] = {0.1, 0.2, 0.3, 0.4, 0.5};
    Biquad<float> rounded(1);
    rounded.setCoefficients(1, fine);
    // Five doubles become six floats per section: b0, b1, b2, a constant 1, then a1 and a2. That
    // is why 0.5, the fifth input, is found at index 5.
    const float* c = rounded.getCoefficients();
    EXPECT_EQ(c[0], 0.1f);
    EXPECT_EQ(c[3], 1.0f);
    EXPECT_EQ(c[5], 0.5f);
}

TEST_F(BiquadTest, CopiesAndAssignmentsCarryStates)
{
    Vectorized<float> source(4);
    source.setCoefficients(3, threeSections.data());
    std::vector<float> warmUp = signal(50);
    // Running the source first gives it non-zero states; otherwise a copy that lost them would
    // still pass.
    source.process(warmUp.data(), 50);

    Biquad<float> copy(source);
    std::vector<float> a = signal(80), b = a;
    source.process(a.data(), 80);
    copy.process(b.data(), 80);
    EXPECT_TRUE(sameBits(a, b)) << "a copy continues exactly like its source";

    Biquad<float> wide(6);
    Biquad<float> narrow(2);
    narrow.setCoefficients(1, threeSections.data());
    // Assignment also takes over the capacity, so the maximum drops from six sections to two and
    // the delay length from 12 to 4.
    wide = narrow;
    EXPECT_EQ(wide.getMaxSections(), 2u);
    EXPECT_EQ(wide.getMaxDelayLength(), 4u);

    Biquad<float> target(4);
    target.setCoefficients(3, threeSections.data());
    target.copyDelays(source);
    EXPECT_EQ(delaysOf(target), delaysOf(source));
    target.clear();
    // Clearing zeroes the states but keeps the three sections active: six zeros are written and
    // the last two slots stay at -1. With no active section all eight would have been zero.
    EXPECT_EQ(delaysOf(target), (std::vector<float>{0, 0, 0, 0, 0, 0, -1, -1}));
}

// Two cascades run in step give what each gives alone, states included, whether their section counts match or not.
TEST_F(BiquadTest, CascadesInStepEqualCascadesAlone)
{
    // The second cascade has the first one's sections in the opposite order, or only the last of them.
    std::vector<double> reversed;
    // Copies whole groups of five coefficients from last to first, keeping the order inside each
    // group. Taking one section from the result therefore yields the last section of the original.
    for (int k = 2; k >= 0; --k)
        reversed.insert(reversed.end(), threeSections.begin() + 5 * k, threeSections.begin() + 5 * k + 5);
    for (const unsigned secondSections : {3u, 1u})
    {
        Scalar<float> a(4), b(4), aloneA(4), aloneB(4);
        a.setCoefficients(3, threeSections.data());
        aloneA.setCoefficients(3, threeSections.data());
        b.setCoefficients(secondSections, reversed.data());
        aloneB.setCoefficients(secondSections, reversed.data());

        std::vector<float> xa = signal(200), xb = signal(200), ya = xa, yb = xb;
        std::reverse(xb.begin(), xb.end());
        std::reverse(yb.begin(), yb.end());
        // Both cascades advance by the same number of samples per call. The second call continues
        // at sample 120 with the states left by the first, and 120 + 80 covers all 200.
        Biquad<float>::filterRunPair(a, xa.data(), b, xb.data(), 120);
        Biquad<float>::filterRunPair(a, xa.data() + 120, b, xb.data() + 120, 80);
        for (float& v : ya)
            aloneA.processSample(&v);
        for (float& v : yb)
            aloneB.processSample(&v);
        EXPECT_TRUE(sameBits(xa, ya)) << secondSections;
        EXPECT_TRUE(sameBits(xb, yb)) << secondSections;
        EXPECT_TRUE(sameBits(delaysOf(a), delaysOf(aloneA)));
        EXPECT_TRUE(sameBits(delaysOf(b), delaysOf(aloneB)));
    }
}

// Every kernel class the processor runs: two cascades in step through the pair function give, to the bit, what
// the class's own block filter gives each of them alone, for every section count (beyond eight the pair hands
// each cascade to the kernel), with large and tiny values in the signal.
TEST_F(BiquadTest, KernelPairsEqualTwoSingleCascades)
{
    struct Kind
    {
        const char* name;
        int level;
        bool fma;
    };
    const Kind kinds[] = {{"QRVSSE41", 5, false},  {"QRVAVX", 7, false},      {"QRVAVXFMA", 7, true},
                          {"QRVAVX2FMA", 8, true}, {"QRVAVX512F", 9, true}};
    for (const Kind& kind : kinds)
    {
        if (!vQRV_vSSETestInit(kind.level, kind.fma))
            continue;
        SCOPED_TRACE(kind.name);
        for (unsigned sections = 1; sections <= 9; ++sections)
        {
            std::vector<float> c0(6 * sections), c1(6 * sections), d0(2 * sections), d1(2 * sections);
            for (unsigned j = 0; j < sections; ++j)
            {
                // In section0 the values -2r cos f and r * r put the poles at radius r and angle
                // f. With at most nine sections r stays at or below 0.82, inside the unit circle,
                // so the filter is stable.
                const float r = 0.5f + 0.04f * static_cast<float>(j);
                const float f = 0.3f + 0.2f * static_cast<float>(j);
                const float section0[6] = {0.3f, 0.11f * f, -0.2f, 1.0f, -2.0f * r * std::cos(f), r * r};
                const float section1[6] = {0.7f, -0.3f, 0.05f * f, 1.0f, -1.9f * r * std::cos(2.0f * f), 0.9f * r * r};
                std::copy(section0, section0 + 6, c0.begin() + 6 * j);
                std::copy(section1, section1 + 6, c1.begin() + 6 * j);
                // The first cascade gets non-zero values in its even slots, the second in its odd
                // ones, so mixing up the cascades or the two states of a section changes the
                // result from two sections on.
                d0[2 * j] = 0.01f * static_cast<float>(j);
                d1[2 * j + 1] = -0.02f * static_cast<float>(j);
            }
            std::vector<float> x0 = signal(257), x1 = signal(257);
            std::reverse(x1.begin(), x1.end());
            x0[5] = 3.0e30f;
            x1[9] = 1.0e-30f;
            // The reference runs need their own copies of samples and states, because the kernel
            // functions overwrite both.
            std::vector<float> y0 = x0, y1 = x1, e0 = d0, e1 = d1;
            vQRV_vBiquadProcess(y0.data(), 257, c0.data(), e0.data(), sections);
            vQRV_vBiquadProcess(y1.data(), 257, c1.data(), e1.data(), sections);
            vQRV_vBiquadProcessPair(x0.data(), x1.data(), 100, c0.data(), d0.data(), c1.data(), d1.data(), sections);
            vQRV_vBiquadProcessPair(x0.data() + 100, x1.data() + 100, 157, c0.data(), d0.data(), c1.data(),
                                    d1.data(), sections);
            EXPECT_TRUE(sameBits(x0, y0)) << sections;
            EXPECT_TRUE(sameBits(x1, y1)) << sections;
            EXPECT_TRUE(sameBits(d0, e0)) << sections;
            EXPECT_TRUE(sameBits(d1, e1)) << sections;
        }
    }
}

// Every kernel class the processor runs: four cascades in one vector, each pair with its own section count (the
// shorter pair taking its value early), give to the bit what the class's block filter gives each cascade alone.
// Counts the vector cannot take are refused and leave everything untouched.
TEST_F(BiquadTest, KernelFoursEqualFourSingleCascades)
{
    struct Kind
    {
        const char* name;
        int level;
        bool fma;
    };
    const Kind kinds[] = {{"QRVSSE41", 5, false},  {"QRVAVX", 7, false},      {"QRVAVXFMA", 7, true},
                          {"QRVAVX2FMA", 8, true}, {"QRVAVX512F", 9, true}};
    for (const Kind& kind : kinds)
    {
        if (!vQRV_vSSETestInit(kind.level, kind.fma))
            continue;
        SCOPED_TRACE(kind.name);
        for (unsigned first = 1; first <= 4; ++first)
            for (unsigned second = 1; second <= 4; ++second)
            {
                // Cascades 0 and 1 form one pair, 2 and 3 the other. Counts must match within a
                // pair but may differ between pairs; the loops cover all 16 combinations of one to
                // four sections.
                const unsigned counts[4] = {first, first, second, second};
                std::vector<float> c[4], d[4], x[4], y[4], e[4];
                for (unsigned k = 0; k < 4; ++k)
                {
                    for (unsigned j = 0; j < counts[k]; ++j)
                    {
                        const float r = 0.55f + 0.05f * static_cast<float>(j + k);
                        const float f = 0.2f + 0.15f * static_cast<float>(j) + 0.1f * static_cast<float>(k);
                        const float section[6] = {0.4f - 0.1f * static_cast<float>(k), 0.2f * f, -0.1f, 1.0f,
                                                  -2.0f * r * std::cos(f), r * r};
                        c[k].insert(c[k].end(), section, section + 6);
                        d[k].push_back(0.01f * static_cast<float>(j + 1));
                        d[k].push_back(-0.03f * static_cast<float>(k));
                    }
                    x[k] = signal(200);
                    // Each cascade gets its own shift of the signal, its own position for the huge
                    // sample and its own coefficients, so values that strayed from one vector lane
                    // into another would show.
                    std::rotate(x[k].begin(), x[k].begin() + 17 * k, x[k].end());
                    x[k][3 + k] = 2.0e25f;
                    y[k] = x[k];
                    e[k] = d[k];
                    vQRV_vBiquadProcess(y[k].data(), 200, c[k].data(), e[k].data(), counts[k]);
                }
                float* xs[4] = {x[0].data(), x[1].data(), x[2].data(), x[3].data()};
                const float* cs[4] = {c[0].data(), c[1].data(), c[2].data(), c[3].data()};
                float* ds[4] = {d[0].data(), d[1].data(), d[2].data(), d[3].data()};
                // A fatal check, since a refusal would leave the samples unfiltered and make the
                // comparisons below meaningless.
                ASSERT_TRUE(vQRV_vBiquadProcessFour(xs, 77, cs, ds, counts));
                // The caller moves the sample pointers on by the 77 samples already done. The
                // state pointers stay put, as the states are updated where they lie.
                for (float*& p : xs)
                    p += 77;
                ASSERT_TRUE(vQRV_vBiquadProcessFour(xs, 123, cs, ds, counts));
                for (unsigned k = 0; k < 4; ++k)
                {
                    EXPECT_TRUE(sameBits(x[k], y[k])) << first << "/" << second << " cascade " << k;
                    EXPECT_TRUE(sameBits(d[k], e[k])) << first << "/" << second << " cascade " << k;
                }
            }
        // Room for five sections, the largest count tried below: 6 * 5 coefficients and 2 * 5
        // states. All four cascades can share these buffers because a refused call must not write
        // to the samples.
        std::vector<float> one(6 * 5, 0.5f), states(10, 0.0f), z(8, 1.0f);
        float* xs[4] = {z.data(), z.data(), z.data(), z.data()};
        const float* cs[4] = {one.data(), one.data(), one.data(), one.data()};
        float* ds[4] = {states.data(), states.data(), states.data(), states.data()};
        // Three reasons for refusal: unequal counts within a pair, more than four sections, and a
        // pair with no section.
        for (const auto& counts : {std::vector<unsigned>{1, 2, 1, 1}, {5, 5, 1, 1}, {0, 0, 1, 1}})
        {
            EXPECT_FALSE(vQRV_vBiquadProcessFour(xs, 8, cs, ds, counts.data()));
            EXPECT_EQ(z, std::vector<float>(8, 1.0f));
        }
    }
}
} // namespace biquad_test
} // namespace
