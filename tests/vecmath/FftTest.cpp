/*
 * Checks the transforms against a slow direct DFT in long double, against simple signals with
 * known spectra and by round trips that must restore the input. In the usual path a seeded random
 * signal is copied into aligned buffers, a setup of the right length and kind runs on it with
 * scratch memory sized by that setup, and the result is compared within a tolerance. Further tests
 * cover misaligned and split data, moved setups, the split and join passes for each usable
 * instruction set, and several threads working at once.
 */
#include "orv/vecmath/Fft.h"

#include "Cpu.h"
#include "FftPasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using orv::vecmath::FftDirection;
using orv::vecmath::FftKind;
using orv::vecmath::FftSetup;
using orv::vecmath::SplitPointers;

namespace
{
namespace fft_test
{
// 64-byte aligned storage, optionally shifted by one element to exercise the planner's unaligned code.
template <typename T>
class Buffer
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is rounded
    // up to 64. The extra element leaves room for the shift: 16 floats need 17 * 4 = 68 bytes,
    // which becomes 128.
    explicit Buffer(std::size_t n, bool shifted = false)
        : storage(static_cast<T*>(std::aligned_alloc(64, ((n + 1) * sizeof(T) + 63) / 64 * 64))),
          p(storage + (shifted ? 1 : 0)), count(n)
    {
        // Tests rely on the zeros, for instance as an imaginary part they never fill or to notice
        // an unwanted write.
        std::fill(p, p + n, T(0));
    }
    // Frees storage and not p, which may point one element into the block.
    ~Buffer() { std::free(storage); }
    // A copy would free the same block twice.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    T* data() { return p; }
    T& operator[](std::size_t i) { return p[i]; }
    std::size_t size() const { return count; }

private:
    // Must stay declared before p: members are initialised in this order and p is computed from
    // storage.
    T* storage;
    T* p;
    std::size_t count;
};

// The two work arrays a transform needs, as long as the given setup asks for. One object can serve
// many calls on that setup, but not two calls at the same time.
template <typename T>
struct Scratch
{
    explicit Scratch(const FftSetup<T>& s, bool shifted = false)
        : re(s.scratchLength(), shifted), im(s.scratchLength(), shifted)
    {
    }
    // The pointers are borrowed: the Scratch has to outlive the transform that uses them.
    SplitPointers<T> pointers() { return {re.data(), im.data()}; }
    Buffer<T> re, im;
};

// The same seed gives the same signal on each run, so a failure can be repeated. Values are drawn
// as double and then narrowed, so the float and double tests see the same signal up to rounding.
template <typename T>
std::vector<T> randomSignal(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<T> v(n);
    for (auto& x : v)
        x = T(d(rng));
    return v;
}

// Unnormalised DFT in long double: sign -1 forward, +1 inverse.
std::vector<std::complex<long double>> directDft(const std::vector<std::complex<long double>>& x, int sign)
{
    const std::size_t n = x.size();
    std::vector<std::complex<long double>> y(n);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<long double> acc = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // Taking k * j modulo n keeps the angle within one turn, where sine and cosine lose no
            // accuracy to a large argument. For n = 8, k = 3, j = 5 the product 15 becomes 7,
            // which is 7/8 of a turn.
            const long double angle = sign * 2 * pi * (long double)((k * j) % n) / (long double)n;
            acc += x[j] * std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        y[k] = acc;
    }
    return y;
}

// Base error bound for values of about size one. Tests that compare spectra multiply it by a
// factor for the larger size of the bins.
template <typename T>
constexpr double tolerance()
{
    return std::is_same_v<T, float> ? 1e-5 : 1e-12;
}

template <typename T>
class FftTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FftTest, Precisions);

// A real signal has purely real DC and Nyquist bins, so the Nyquist value is stored in im[0],
// where the zero imaginary part of DC would be. The whole spectrum then fits in n / 2 values per
// array. Every value is twice that of the plain DFT, hence the factor 2 in the expectations.
TYPED_TEST(FftTest, RealForwardMatchesDirectDftInPackedLayout)
{
    using T = TypeParam;
    for (unsigned log2n = 1; log2n <= 10; ++log2n)
    {
        const std::size_t n = std::size_t(1) << log2n, half = n / 2;
        FftSetup<T> setup(log2n, FftKind::real);
        Scratch<T> scratch(setup);
        const auto x = randomSignal<T>(n, log2n);
        Buffer<T> in(n), re(half), im(half);
        std::copy(x.begin(), x.end(), in.data());
        setup.realForward(in.data(), re.data(), im.data(), T(1), scratch.pointers());

        std::vector<std::complex<long double>> xc(x.begin(), x.end());
        const auto X = directDft(xc, -1);
        long double peak = 0;
        for (const auto& v : X)
            peak = std::max(peak, std::abs(v));
        // Rounding errors grow with the largest bin, so small bins are judged by the peak and not
        // by their own size.
        const double tol = tolerance<T>() * double(peak);
        EXPECT_NEAR(re[0], double(2 * X[0].real()), tol) << "N " << n << " DC";
        EXPECT_NEAR(im[0], double(2 * X[half].real()), tol) << "N " << n << " Nyquist";
        // For N = 2 half is 1, so there is only the packed bin 0 and this loop does not run.
        for (std::size_t k = 1; k < half; ++k)
        {
            EXPECT_NEAR(re[k], double(2 * X[k].real()), tol) << "N " << n << " bin " << k;
            EXPECT_NEAR(im[k], double(2 * X[k].imag()), tol) << "N " << n << " bin " << k;
        }
    }
}

// Starts at length 1, where the transform must hand back its input. Unlike the real transform, the
// complex one carries no factor of 2, and neither direction divides by N.
TYPED_TEST(FftTest, ComplexTransformsMatchDirectDft)
{
    using T = TypeParam;
    for (unsigned log2n = 0; log2n <= 10; ++log2n)
    {
        const std::size_t n = std::size_t(1) << log2n;
        FftSetup<T> setup(log2n, FftKind::complex);
        Scratch<T> scratch(setup);
        const auto xr = randomSignal<T>(n, 100 + log2n), xi = randomSignal<T>(n, 200 + log2n);
        std::vector<std::complex<long double>> xc(n);
        for (std::size_t k = 0; k < n; ++k)
            xc[k] = {xr[k], xi[k]};
        for (auto direction : {FftDirection::forward, FftDirection::inverse})
        {
            Buffer<T> inRe(n), inIm(n), outRe(n), outIm(n);
            std::copy(xr.begin(), xr.end(), inRe.data());
            std::copy(xi.begin(), xi.end(), inIm.data());
            setup.complexTransform(direction, inRe.data(), inIm.data(), outRe.data(), outIm.data(), T(1),
                                   scratch.pointers());
            const auto X = directDft(xc, direction == FftDirection::forward ? -1 : 1);
            // Bins of a random signal grow roughly with the square root of n, and the permitted
            // error grows with them.
            const double tol = tolerance<T>() * std::sqrt(double(n)) * 2;
            for (std::size_t k = 0; k < n; ++k)
            {
                EXPECT_NEAR(outRe[k], double(X[k].real()), tol) << "N " << n << " bin " << k;
                EXPECT_NEAR(outIm[k], double(X[k].imag()), tol) << "N " << n << " bin " << k;
            }
        }
    }
}

TYPED_TEST(FftTest, RoundTripsRestoreTheSignalUpTo32768)
{
    using T = TypeParam;
    for (unsigned log2n = 1; log2n <= 15; ++log2n)
    {
        const std::size_t n = std::size_t(1) << log2n, half = n / 2;
        const auto x = randomSignal<T>(n, 7 * log2n);
        // For n = 8 the two factors are 2 and 8, so the scale is 1/16.
        const T inverseScale = T(1) / T(2 * n); // forward gives 2X, inverse of X gives N x
        double peak = 1;

        FftSetup<T> real(log2n, FftKind::real);
        Scratch<T> rs(real);
        Buffer<T> in(n), re(half), im(half), out(n);
        std::copy(x.begin(), x.end(), in.data());
        real.realForward(in.data(), re.data(), im.data(), T(1), rs.pointers());
        real.realInverse(re.data(), im.data(), out.data(), inverseScale, rs.pointers());
        // ASSERT leaves the test at the first bad sample; with EXPECT a broken length could print
        // up to 32768 failures.
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_NEAR(out[k], x[k], tolerance<T>() * peak) << "real N " << n << " sample " << k;

        FftSetup<T> complex(log2n, FftKind::complex);
        Scratch<T> cs(complex);
        const auto y = randomSignal<T>(n, 9 * log2n);
        Buffer<T> cr(n), ci(n);
        std::copy(x.begin(), x.end(), cr.data());
        std::copy(y.begin(), y.end(), ci.data());
        // Input and output are the same buffers, so this also checks the in-place case. The
        // complex forward adds no factor of 2, and the inverse below therefore scales by 1 / n and
        // not by 1 / (2 * n).
        complex.complexTransform(FftDirection::forward, cr.data(), ci.data(), cr.data(), ci.data(), T(1),
                                 cs.pointers());
        complex.complexTransform(FftDirection::inverse, cr.data(), ci.data(), cr.data(), ci.data(), T(1) / T(n),
                                 cs.pointers());
        for (std::size_t k = 0; k < n; ++k)
        {
            ASSERT_NEAR(cr[k], x[k], tolerance<T>() * peak) << "complex N " << n << " sample " << k;
            ASSERT_NEAR(ci[k], y[k], tolerance<T>() * peak) << "complex N " << n << " sample " << k;
        }
    }
}

TYPED_TEST(FftTest, PackedConventionsForSimpleSignals)
{
    using T = TypeParam;
    constexpr unsigned log2n = 4;
    constexpr std::size_t n = 16, half = 8;
    FftSetup<T> setup(log2n, FftKind::real);
    Scratch<T> scratch(setup);

    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        T (*sample)(std::size_t);
        T re0, im0, otherRe; // expected 2X: re[0], im[0], re[k>0]; every other im is 0
    };
    // With n = 16 the impulse has X = 1 in every bin, so 2 is expected throughout. The constant
    // sums to 16 at DC, giving 32 in re[0]. The alternating signal lies wholly at Nyquist, giving
    // 32 in im[0].
    const Case cases[] = {
        {"impulse", [](std::size_t k) { return T(k == 0 ? 1 : 0); }, 2, 2, 2},
        {"constant", [](std::size_t) { return T(1); }, 2 * n, 0, 0},
        {"alternating", [](std::size_t k) { return T(k % 2 == 0 ? 1 : -1); }, 0, 2 * n, 0},
    };
    for (const auto& c : cases)
    {
        Buffer<T> x(n), re(half), im(half);
        for (std::size_t k = 0; k < n; ++k)
            x[k] = c.sample(k);
        setup.realForward(x.data(), re.data(), im.data(), T(1), scratch.pointers());
        EXPECT_NEAR(re[0], c.re0, 1e-6) << c.name;
        EXPECT_NEAR(im[0], c.im0, 1e-6) << c.name;
        for (std::size_t k = 1; k < half; ++k)
        {
            EXPECT_NEAR(re[k], c.otherRe, 1e-6) << c.name << " bin " << k;
            EXPECT_NEAR(im[k], 0, 1e-6) << c.name << " bin " << k;
        }

        // The inverse of the true spectrum X (half of what the forward gave) is N times the signal.
        Buffer<T> back(n);
        // For the constant signal re[0] is 32; the scale of 0.5 makes it 16, and each sample comes
        // back as 16 * 1.
        setup.realInverse(re.data(), im.data(), back.data(), T(0.5), scratch.pointers());
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_NEAR(back[k], T(n) * x[k], 1e-5) << c.name << " sample " << k;
    }
}

// Takes the aligned, contiguous forward transform as reference and expects the other ways of
// passing the same data to agree with it, within rounding and not bit for bit, since they may run
// different code.
TYPED_TEST(FftTest, SplitAndUnalignedVariantsAgreeWithContiguousTransforms)
{
    using T = TypeParam;
    constexpr unsigned log2n = 9;
    constexpr std::size_t n = 512, half = 256;
    FftSetup<T> setup(log2n, FftKind::real);
    Scratch<T> scratch(setup);
    Scratch<T> shiftedScratch(setup, true);
    const auto x = randomSignal<T>(n, 3);

    Buffer<T> in(n), re(half), im(half);
    std::copy(x.begin(), x.end(), in.data());
    setup.realForward(in.data(), re.data(), im.data(), T(1), scratch.pointers());

    // Forward from the signal split into even and odd samples, in place and with misaligned scratch.
    Buffer<T> even(half), odd(half);
    for (std::size_t j = 0; j < half; ++j)
    {
        even[j] = x[2 * j];
        odd[j] = x[2 * j + 1];
    }
    // The spectrum overwrites the samples: afterwards even holds the real parts and odd the
    // imaginary parts.
    setup.realForwardSplit(even.data(), odd.data(), even.data(), odd.data(), T(1), shiftedScratch.pointers());
    for (std::size_t k = 0; k < half; ++k)
    {
        // The doubled bins are larger than the samples, so they get eight times the tolerance that
        // the restored samples get further down.
        ASSERT_NEAR(even[k], re[k], tolerance<T>() * 8) << "bin " << k;
        ASSERT_NEAR(odd[k], im[k], tolerance<T>() * 8) << "bin " << k;
    }

    // Misaligned input and output take the fallback plans and give the same numbers.
    Buffer<T> shiftedIn(n, true), shiftedRe(half, true), shiftedIm(half, true), shiftedOut(n, true);
    std::copy(x.begin(), x.end(), shiftedIn.data());
    setup.realForward(shiftedIn.data(), shiftedRe.data(), shiftedIm.data(), T(1), scratch.pointers());
    for (std::size_t k = 0; k < half; ++k)
    {
        ASSERT_NEAR(shiftedRe[k], re[k], tolerance<T>() * 8) << "bin " << k;
        ASSERT_NEAR(shiftedIm[k], im[k], tolerance<T>() * 8) << "bin " << k;
    }
    // Aligned spectrum, misaligned output: the two sides need not share an alignment.
    setup.realInverse(re.data(), im.data(), shiftedOut.data(), T(1) / T(2 * n), scratch.pointers());
    Buffer<T> evenOut(half), oddOut(half);
    // re and im serve as input for a second time, so this also depends on the inverse above having
    // left them unchanged.
    setup.realInverseSplit(re.data(), im.data(), evenOut.data(), oddOut.data(), T(1) / T(2 * n),
                           shiftedScratch.pointers());
    for (std::size_t j = 0; j < half; ++j)
    {
        ASSERT_NEAR(shiftedOut[2 * j], x[2 * j], tolerance<T>()) << "sample " << 2 * j;
        ASSERT_NEAR(shiftedOut[2 * j + 1], x[2 * j + 1], tolerance<T>()) << "sample " << 2 * j + 1;
        ASSERT_NEAR(evenOut[j], x[2 * j], tolerance<T>()) << "even " << j;
        ASSERT_NEAR(oddOut[j], x[2 * j + 1], tolerance<T>()) << "odd " << j;
    }
}

TYPED_TEST(FftTest, SetupLimitsAndOwnership)
{
    using T = TypeParam;
    // One step past the largest length must throw from the constructor, so no half-made setup can
    // be used.
    EXPECT_THROW(FftSetup<T>(FftSetup<T>::maxLog2Length + 1, FftKind::real), std::length_error);

    FftSetup<T> one(0, FftKind::real);
    EXPECT_EQ(one.length(), 1u);
    // re and im are handed over both as output and as scratch, which is harmless only because a
    // length of 1 does no work.
    T x = 5, re = 7, im = 9;
    one.realForward(&x, &re, &im, T(1), {&re, &im}); // no packed values: nothing happens
    EXPECT_EQ(re, 7);

    FftSetup<T> a(3, FftKind::complex);
    FftSetup<T> b(std::move(a));
    EXPECT_EQ(b.length(), 8u);
    // A complex setup of length 8 asks for 2 * 8 = 16 elements per scratch array. The static form
    // on the next line answers without a setup: 10 for a real transform of length 8.
    EXPECT_EQ(b.scratchLength(), 16u);
    EXPECT_EQ(FftSetup<T>::scratchLength(FftKind::real, 8), 10u);
    // a was emptied by the move above; assigning to it makes it usable again and leaves b empty
    // for the check at the end.
    a = std::move(b);
    Scratch<T> scratch(a);
    Buffer<T> re8(8), im8(8);
    // An impulse at sample 0 with a zero imaginary part has a spectrum of ones, which shows that
    // the moved setup still works.
    re8[0] = 1;
    a.complexTransform(FftDirection::forward, re8.data(), im8.data(), re8.data(), im8.data(), T(1), scratch.pointers());
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_NEAR(re8[k], 1, 1e-6);

    // The wrong kind of transform, and any transform of a moved-from setup, leave the outputs alone.
    Buffer<T> out(8);
    // a is a complex setup, so a real transform on it must do nothing. re8 holds ones and out
    // holds zeros, so a write would show.
    a.realForward(re8.data(), out.data(), out.data() + 4, T(1), scratch.pointers());
    b.complexTransform(FftDirection::forward, re8.data(), im8.data(), out.data(), out.data(), T(1),
                       scratch.pointers());
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_EQ(out[k], T(0));
}

// Lists the split and join passes this processor can run, with a name for the failure messages.
// The AVX table is added only after the processor check, since executing its code elsewhere would
// stop the program with an illegal instruction.
template <typename T>
std::vector<std::pair<const char*, const orv::vecmath::detail::PairPasses<T>*>> passTables()
{
    namespace d = orv::vecmath::detail;
    std::vector<std::pair<const char*, const d::PairPasses<T>*>> r;
    if constexpr (std::is_same_v<T, float>)
    {
        r.emplace_back("baseline", &d::baselineFloatPasses());
        if (d::processorHasAvx())
            r.emplace_back("avx", &d::avxFloatPasses());
    }
    else
    {
        r.emplace_back("baseline", &d::baselineDoublePasses());
        if (d::processorHasAvx())
            r.emplace_back("avx", &d::avxDoublePasses());
    }
    return r;
}

// Split sends even elements to re and odd ones to im; join puts them back. The input is 1, 2, 3
// and so on, and both scales are powers of two, so nothing is rounded and exact comparison is
// right: z[0] = 1 becomes 0.5 in re and returns as 1. Counts from 0 to 19 take in the empty call
// and many remainders after whole vectors.
TYPED_TEST(FftTest, PairPassesOfEveryInstructionSetSplitAndJoinExactly)
{
    using T = TypeParam;
    for (const auto& [name, table] : passTables<T>())
        for (std::size_t count = 0; count < 20; ++count)
        {
            // back starts at -1, a value z never holds, so an element that join skips is noticed.
            std::vector<T> z(2 * count), re(count), im(count), back(2 * count, T(-1));
            for (std::size_t k = 0; k < z.size(); ++k)
                z[k] = T(k + 1);
            table->split(z.data(), re.data(), im.data(), count, T(0.5));
            for (std::size_t k = 0; k < count; ++k)
            {
                ASSERT_EQ(re[k], T(2 * k + 1) * T(0.5)) << name << " count " << count << " re " << k;
                ASSERT_EQ(im[k], T(2 * k + 2) * T(0.5)) << name << " count " << count << " im " << k;
            }
            table->join(re.data(), im.data(), back.data(), count, T(2));
            ASSERT_EQ(back, z) << name << " count " << count;
        }
}

TEST(FftConcurrency, SetupsMadeAndRunOnSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can write its own slot
    // without a lock. The slots are read only after every thread has been joined.
    std::vector<double> errors(6, 0.0);
    for (unsigned t = 0; t < errors.size(); ++t)
        threads.emplace_back([t, &errors] {
            for (unsigned round = 0; round < 20; ++round)
            {
                // Lengths run from 16 to 2048, and each thread starts at a different one: thread 2
                // in round 7 gets 4 + 9 % 8 = 5, so 32 samples. Different lengths are thus set up
                // and run side by side.
                const unsigned log2n = 4 + (t + round) % 8;
                const std::size_t n = std::size_t(1) << log2n;
                FftSetup<double> setup(log2n, FftKind::real);
                std::vector<double> s0(setup.scratchLength()), s1(setup.scratchLength());
                const auto x = randomSignal<double>(n, t * 100 + round);
                std::vector<double> re(n / 2), im(n / 2), y(n);
                setup.realForward(x.data(), re.data(), im.data(), 1.0, {s0.data(), s1.data()});
                setup.realInverse(re.data(), im.data(), y.data(), 0.5 / double(n), {s0.data(), s1.data()});
                for (std::size_t k = 0; k < n; ++k)
                    errors[t] = std::max(errors[t], std::abs(y[k] - x[k]));
            }
        });
    for (auto& th : threads)
        th.join();
    for (double e : errors)
        EXPECT_LT(e, 1e-12);
}
} // namespace fft_test
} // namespace
