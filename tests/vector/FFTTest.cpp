/*
 * Checks the FFT plans in float and in double against a direct DFT in long double, by round trips,
 * and against the free functions that work on bare FFTData. A real transform of n points is packed
 * into n/2 pairs: bin 0 and bin n/2 are both real, so im[0] carries the latter. The factor 1/n
 * sits in the inverse for execute, in the forward transform for executeTrue and nowhere for
 * executeRaw, so the forms must be paired accordingly. Transforms work through the split and temp
 * arrays of their data object, whose sizes, refused lengths and re-initialisation are tested too.
 */
#include "vector/QRVArray.h"
#include "vector/QRVCPUDetect.h"
#include "vector/vQRV_FFT.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace fft_test
{
using namespace vQRV_FFT;

// Empty fixture: it exists so that each typed test below is instantiated once per precision, with
// the element type as TypeParam.
template <typename T>
class FFT : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FFT, Precisions);

// Values in [-1, 1) that repeat for the same seed. They are drawn as double and then narrowed, so
// both precisions see the same signal up to rounding. Callers give different seeds to the real and
// imaginary parts to keep them independent.
template <typename T>
std::vector<T> randomSignal(unsigned n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<T> x(n);
    for (auto& v : x)
        v = T(d(rng));
    return x;
}

// Unnormalised DFT in long double: sign -1 forward, +1 inverse.
std::vector<std::complex<long double>> directDft(const std::vector<std::complex<long double>>& x, int sign)
{
    // Cost grows with n², which is why callers stop comparing against it above 512 points.
    const std::size_t n = x.size();
    std::vector<std::complex<long double>> y(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<long double> acc = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // The exponential repeats every n steps, so reducing j·k modulo n leaves the value
            // unchanged and keeps the angle within one turn, where cos and sin lose no digits to a
            // large argument.
            const long double angle = sign * 2.0L * std::numbers::pi_v<long double> * (long double)((j * k) % n) / n;
            acc += x[j] * std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        y[k] = acc;
    }
    return y;
}

// Bounds for relativeError, not for single elements: an error in a small bin is measured against
// the largest bin.
template <typename T>
double tolerance()
{
    return std::is_same_v<T, float> ? 1e-5 : 1e-12;
}

// Largest deviation relative to the largest magnitude of the reference.
template <typename T, typename R>
double relativeError(const std::vector<T>& got, const std::vector<R>& want)
{
    // The loop runs over want, so got must be at least as long.
    long double err = 0, peak = 0;
    for (std::size_t k = 0; k < want.size(); ++k)
    {
        err = std::max(err, std::fabs((long double)got[k] - (long double)want[k]));
        peak = std::max(peak, std::fabs((long double)want[k]));
    }
    // An all-zero reference has no peak to divide by; the absolute error is returned instead.
    return double(peak > 0 ? err / peak : err);
}

// Make is a callable that constructs the object under test for a given length. Construction must
// throw std::runtime_error with this exact text. Other exception types, std::length_error among
// them, are not caught here and fail the test by escaping.
template <typename Make>
void expectLengthRefused(Make make, unsigned n, const char* what)
{
    try
    {
        make(n);
        ADD_FAILURE() << what << " accepted length " << n;
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "vQRV_FFT: FFT length is not a power of two") << what << " " << n;
    }
}

TYPED_TEST(FFT, RefusesLengthsThatAreNotPowersOfTwo)
{
    using T = TypeParam;
    // 0 needs a check of its own, since the usual test n & (n - 1) == 0 would let it through.
    // 4294967295 has all 32 bits set, the largest length the parameter can hold.
    for (unsigned n : {0u, 3u, 6u, 1000u, 4294967295u})
    {
        expectLengthRefused([](unsigned m) { FFTData<Real, T> d(m); }, n, "real data");
        expectLengthRefused([](unsigned m) { FFTData<Complex, T> d(m); }, n, "complex data");
        expectLengthRefused([](unsigned m) { Fwd_RtoC<T> p(m); }, n, "Fwd_RtoC");
        expectLengthRefused([](unsigned m) { Inv_CtoR<T> p(m); }, n, "Inv_CtoR");
        expectLengthRefused([](unsigned m) { Fwd_CtoC<T> p(m); }, n, "Fwd_CtoC");
        expectLengthRefused([](unsigned m) { Inv_CtoC<T> p(m); }, n, "Inv_CtoC");
    }
}

TYPED_TEST(FFT, RefusesPowersOfTwoBeyondThePlanner)
{
    using T = TypeParam;
    using RealData = FFTData<Real, T>;
    // These lengths are powers of two, so they pass the first check and must be refused with the
    // other exception type, std::length_error. The alias is needed because the comma in
    // FFTData<Real, T> would split the macro's arguments.
    EXPECT_THROW(RealData(1u << 29), std::length_error);
    EXPECT_THROW(Inv_CtoC<T>(1u << 31), std::length_error);
}

TYPED_TEST(FFT, DataSizes)
{
    using T = TypeParam;
    using RealData = FFTData<Real, T>;
    using ComplexData = FFTData<Complex, T>;
    // The split column is n + 2. The temp column is 4n capped at 65536, but at least n + 2: 1024
    // gives 4096, 32768 gives 65536 since 131072 is capped, and 65536 gives 65538 because n + 2
    // has passed the cap.
    struct Case
    {
        unsigned n, log2n, split, temp;
    };
    // Beyond 32768 points the scratch the transforms need outgrows the classic 65536 elements.
    const Case cases[] = {{1, 0, 2, 4},          {2, 1, 4, 8},           {1024, 10, 1026, 4096},
                          {16384, 14, 16386, 65536}, {32768, 15, 32770, 65536}, {65536, 16, 65538, 65538}};
    for (const Case& c : cases)
    {
        FFTData<Real, T> d(c.n);
        EXPECT_EQ(d.log2Length, c.log2n) << c.n;
        EXPECT_EQ(d.length, c.n) << c.n;
        EXPECT_EQ(RealData::splitLength(c.n), c.split) << c.n;
        EXPECT_EQ(RealData::tempLength(c.n), c.temp) << c.n;
        // Asks the allocator how large the blocks really are, so the allocation is checked as well
        // as the length formula. The allocator may round up, hence GE. The call needs the start of
        // a malloc block, which these pointers therefore have to be.
        EXPECT_GE(malloc_usable_size(d.split.realp), c.split * sizeof(T)) << c.n;
        EXPECT_GE(malloc_usable_size(d.temp.imagp), c.temp * sizeof(T)) << c.n;
        ASSERT_EQ(d.buffer.size(), c.n) << c.n;
        for (unsigned k = 0; k < c.n; ++k)
            ASSERT_EQ(d.buffer[k], T(0)) << c.n;
        EXPECT_NE(d.setup, nullptr);
    }
    // Complex data needs twice the length at 65536 points, where real data gets by with n + 2.
    EXPECT_EQ(ComplexData::tempLength(65536), 131072u);
    EXPECT_EQ(ComplexData::tempLength(32768), 65536u);
}

TYPED_TEST(FFT, GetScale)
{
    using T = TypeParam;
    const Fwd_RtoC<T> fr(8);
    const Inv_CtoR<T> ir(8);
    const Fwd_CtoC<T> fc(8);
    const Inv_CtoC<T> ic(8);
    // Scaling(2) checks that a value other than ScaleExecute is handled like ScaleTrue. In either
    // mode exactly one direction carries 1/8 = 0.125, so a matching forward and inverse pair
    // multiplies to 1.
    for (Scaling other : {ScaleTrue, Scaling(2)})
    {
        EXPECT_EQ(fr.getScale(ScaleExecute), T(1));
        EXPECT_EQ(fc.getScale(ScaleExecute), T(1));
        EXPECT_EQ(ir.getScale(ScaleExecute), T(0.125));
        EXPECT_EQ(ic.getScale(ScaleExecute), T(0.125));
        EXPECT_EQ(fr.getScale(other), T(0.125));
        EXPECT_EQ(fc.getScale(other), T(0.125));
        EXPECT_EQ(ir.getScale(other), T(1));
        EXPECT_EQ(ic.getScale(other), T(1));
    }
}

// Three signals whose spectra are known without computing: an impulse has 1 in every bin, a
// constant has n in bin 0 alone, and an alternating signal has n in bin n/2 alone.
TYPED_TEST(FFT, PackedLayoutOfSimpleSignals)
{
    using T = TypeParam;
    // Length 2 is the smallest case with packed values: one pair, holding bin 0 in re[0] and bin 1
    // in im[0].
    for (unsigned n : {2u, 8u, 1024u})
    {
        Fwd_RtoC<T> plan(n);
        const unsigned h = n / 2;
        struct Case
        {
            const char* name;
            std::vector<T> x;
            std::vector<T> re, im; // from execute
            T trueScale;           // executeTrue relative to execute
        };
        std::vector<T> impulse(n, T(0)), ones(n, T(1)), alternating(n);
        impulse[0] = 1;
        for (unsigned k = 0; k < n; ++k)
            alternating[k] = k % 2 == 0 ? T(1) : T(-1);
        std::vector<T> zeros(h, T(0)), onlyFirst(h, T(0));
        onlyFirst[0] = T(n);
        // The impulse's bins have no imaginary part; the single 1 at index 0 is the real bin n/2
        // stored in the packed slot.
        std::vector<T> imImpulse(h, T(0));
        imImpulse[0] = 1;
        const Case cases[] = {{"impulse", impulse, std::vector<T>(h, T(1)), imImpulse, T(1) / T(n)},
                              {"constant", ones, onlyFirst, zeros, T(1) / T(n)},
                              {"alternating", alternating, zeros, onlyFirst, T(1) / T(n)}};
        for (const Case& c : cases)
        {
            // The value 7 occurs in no expected spectrum, so an element that execute leaves
            // unwritten is noticed.
            std::vector<T> re(h, T(7)), im(h, T(7)), reTrue(h), imTrue(h);
            plan.execute(c.x.data(), re.data(), im.data());
            plan.executeTrue(c.x.data(), reTrue.data(), imTrue.data());
            for (unsigned k = 0; k < h; ++k)
            {
                EXPECT_NEAR(re[k], c.re[k], 1e-4) << c.name << " n " << n << " re[" << k << "]";
                EXPECT_NEAR(im[k], c.im[k], 1e-4) << c.name << " n " << n << " im[" << k << "]";
                EXPECT_NEAR(reTrue[k], c.re[k] * c.trueScale, 1e-6) << c.name << " n " << n << " true re[" << k << "]";
                EXPECT_NEAR(imTrue[k], c.im[k] * c.trueScale, 1e-6) << c.name << " n " << n << " true im[" << k << "]";
            }
        }
        // The single-argument form leaves the platform's 2·X in the data's split arrays.
        plan.execute(ones.data());
        // execute with output arrays halves this result: for eight ones it returns 8, while the
        // split array holds 16.
        EXPECT_NEAR(plan.data->split.realp[0], T(2 * n), 1e-3) << n;
    }
}

// Forward transforms against a direct DFT, and every pairing of the scalings back to the signal.
TYPED_TEST(FFT, RealTransformsMatchDftAndRoundTrip)
{
    using T = TypeParam;
    for (unsigned n = 2; n <= 32768; n *= 2)
    {
        const unsigned h = n / 2;
        const auto x = randomSignal<T>(n, n);
        Fwd_RtoC<T> fwd(n);
        Inv_CtoR<T> inv(n);
        QRVArray<T> re(h, true), im(h, true), y(n, true);

        fwd.execute(x.data(), re, im);
        if (n <= 512)
        {
            std::vector<std::complex<long double>> xc(x.begin(), x.end());
            const auto X = directDft(xc, -1);
            std::vector<long double> wantRe(h), wantIm(h);
            for (unsigned k = 0; k < h; ++k)
            {
                // Both k = 0 entries are real parts: bin 0 goes to re[0] and bin h to im[0]. From
                // k = 1 on, the arrays hold the ordinary real and imaginary parts.
                wantRe[k] = k == 0 ? X[0].real() : X[k].real();
                wantIm[k] = k == 0 ? X[h].real() : X[k].imag();
            }
            EXPECT_LT(relativeError(std::vector<T>(re.begin(), re.end()), wantRe), tolerance<T>()) << n;
            EXPECT_LT(relativeError(std::vector<T>(im.begin(), im.end()), wantIm), tolerance<T>()) << n;
        }

        // Uses the spectrum that execute left in re and im; the forward pass was unscaled, so the
        // inverse must apply the whole 1/n.
        inv.execute(re, im, y);
        EXPECT_LT(relativeError(std::vector<T>(y.begin(), y.end()), x), tolerance<T>()) << "execute " << n;

        // Neither raw direction scales, so the round trip returns n times the signal.
        std::vector<T> scaled(x);
        for (auto& v : scaled)
            v *= T(n);
        fwd.executeRaw(x.data(), re, im);
        inv.executeRaw(re, im, y);
        EXPECT_LT(relativeError(std::vector<T>(y.begin(), y.end()), scaled), tolerance<T>()) << "raw " << n;

        // Here the forward pass has already divided by n and the inverse adds nothing.
        fwd.executeTrue(x.data(), re, im);
        inv.executeTrue(re, im, y);
        EXPECT_LT(relativeError(std::vector<T>(y.begin(), y.end()), x), tolerance<T>()) << "true " << n;
    }
}

TYPED_TEST(FFT, ComplexTransformsMatchDftAndRoundTrip)
{
    using T = TypeParam;
    for (unsigned n = 2; n <= 32768; n *= 2)
    {
        const auto xr = randomSignal<T>(n, n + 1), xi = randomSignal<T>(n, n + 2);
        Fwd_CtoC<T> fwd(n);
        Inv_CtoC<T> inv(n);
        // Complex spectra are not packed: there are n bins, each with its own real and imaginary
        // part.
        QRVArray<T> re(n, true), im(n, true), yr(n, true), yi(n, true);

        fwd.execute(xr.data(), xi.data(), re, im);
        if (n <= 512)
        {
            std::vector<std::complex<long double>> xc(n);
            for (unsigned k = 0; k < n; ++k)
                xc[k] = {xr[k], xi[k]};
            // The first pass checks the forward result already in re and im. The second overwrites
            // them with the raw inverse of the same signal, which must equal the DFT with the
            // opposite sign and no scaling.
            for (int sign : {-1, 1})
            {
                const auto X = directDft(xc, sign);
                if (sign == 1)
                    inv.executeRaw(xr.data(), xi.data(), re, im);
                std::vector<long double> wantRe(n), wantIm(n);
                for (unsigned k = 0; k < n; ++k)
                {
                    wantRe[k] = X[k].real();
                    wantIm[k] = X[k].imag();
                }
                EXPECT_LT(relativeError(std::vector<T>(re.begin(), re.end()), wantRe), tolerance<T>()) << sign << n;
                EXPECT_LT(relativeError(std::vector<T>(im.begin(), im.end()), wantIm), tolerance<T>()) << sign << n;
            }
            // Restores the forward spectrum that the sign +1 pass replaced. Without it the round
            // trip below would start from the wrong data for lengths up to 512.
            fwd.execute(xr.data(), xi.data(), re, im);
        }

        inv.execute(re, im, yr, yi);
        EXPECT_LT(relativeError(std::vector<T>(yr.begin(), yr.end()), xr), tolerance<T>()) << "execute " << n;
        EXPECT_LT(relativeError(std::vector<T>(yi.begin(), yi.end()), xi), tolerance<T>()) << "execute " << n;

        std::vector<T> scaled(xr);
        for (auto& v : scaled)
            v *= T(n);
        fwd.executeRaw(xr.data(), xi.data(), re, im);
        inv.executeRaw(re, im, yr, yi);
        EXPECT_LT(relativeError(std::vector<T>(yr.begin(), yr.end()), scaled), tolerance<T>()) << "raw " << n;

        fwd.executeTrue(xr.data(), xi.data(), re, im);
        inv.executeTrue(re, im, yr, yi);
        EXPECT_LT(relativeError(std::vector<T>(yi.begin(), yi.end()), xi), tolerance<T>()) << "true " << n;
    }
}

// The free functions on bare data are the plans' execute (forward) and executeRaw (inverse).
TYPED_TEST(FFT, BareDataMatchesPlans)
{
    using T = TypeParam;
    const unsigned n = 256, h = n / 2;
    const auto x = randomSignal<T>(n, 3);
    Fwd_RtoC<T> fwd(n);
    Inv_CtoR<T> inv(n);
    // A data object of its own, separate from those of the plans, so matching results do not come
    // from shared scratch arrays.
    FFTData<Real, T> data(n);
    std::vector<T> re1(h), im1(h), re2(h), im2(h), y1(n), y2(n);
    fwd.execute(x.data(), re1.data(), im1.data());
    // Results are compared with ==, because the free function and the plan must give the same
    // values and not merely close ones.
    Fwd_RtoC_execute(&data, x.data(), re2.data(), im2.data());
    EXPECT_EQ(re1, re2);
    EXPECT_EQ(im1, im2);

    inv.executeRaw(re1.data(), im1.data(), y1.data());
    Inv_CtoR_execute(&data, re1.data(), im1.data(), y2.data());
    EXPECT_EQ(y1, y2);

    Inv_CtoR_executeSplit(&data, re1.data(), im1.data());
    for (unsigned j = 0; j < h; ++j)
    {
        // The split result is the time signal de-interleaved: even samples in realp, odd samples
        // in imagp, unscaled like executeRaw.
        ASSERT_EQ(data.split.realp[j], y1[2 * j]) << j;
        ASSERT_EQ(data.split.imagp[j], y1[2 * j + 1]) << j;
    }

    // One array holding re then im, scaled like execute.
    std::vector<T> packed(re1);
    packed.insert(packed.end(), im1.begin(), im1.end());
    inv.execute(packed.data(), y2.data());
    EXPECT_LT(relativeError(y2, x), tolerance<T>());

    const auto xi = randomSignal<T>(n, 4);
    Fwd_CtoC<T> cfwd(n);
    Inv_CtoC<T> cinv(n);
    FFTData<Complex, T> cdata(n);
    std::vector<T> a(n), b(n), c(n), d(n);
    cfwd.execute(x.data(), xi.data(), a.data(), b.data());
    Fwd_CtoC_execute(&cdata, x.data(), xi.data(), c.data(), d.data());
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
    cinv.executeRaw(a.data(), b.data(), c.data(), d.data());
    // Runs in place, with the spectrum arrays a and b also taking the output. The plan's inverse
    // has to come first, since this call destroys the spectrum both start from.
    Inv_CtoC_execute(&cdata, a.data(), b.data(), a.data(), b.data());
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TYPED_TEST(FFT, LengthOne)
{
    using T = TypeParam;
    // A real transform of one point has no packed values: the inverse of the empty spectrum is 0.
    Inv_CtoR<T> inv(1);
    T x = T(5);
    // n/2 is 0 here, so there is nothing to read and null spectrum pointers are accepted. The
    // output starts at 5 to show that the 0 is really written.
    inv.execute(nullptr, nullptr, &x);
    EXPECT_EQ(x, T(0));

    Fwd_CtoC<T> fwd(1);
    T re = 2, im = -3, outRe = 0, outIm = 0;
    // The DFT of a single point is the point itself, so both parts pass through unchanged.
    fwd.execute(&re, &im, &outRe, &outIm);
    EXPECT_EQ(outRe, T(2));
    EXPECT_EQ(outIm, T(-3));
}

TYPED_TEST(FFT, InitReplacesTheSetup)
{
    using T = TypeParam;
    Fwd_RtoC<T> plan(16);
    // init takes the base-2 logarithm of the length, 3 for 8 points. The test sets length
    // separately to match. The arrays still have their size for 16 points, which is enough for a
    // shorter transform.
    plan.data->init(3);
    plan.data->length = 8;
    std::vector<T> ones(8, T(1)), re(4), im(4);
    plan.execute(ones.data(), re.data(), im.data());
    // Bin 0 is the sum of the samples, so eight ones give 8.
    EXPECT_NEAR(re[0], T(8), 1e-5);

    // A refused init must leave the current setup in place: 2⁵ = 32 points exceed the arrays, and
    // 2⁴⁰ does not fit the 32-bit length at all. The pointer comparison afterwards shows that the
    // old setup was not replaced.
    auto* before = plan.data->setup;
    EXPECT_THROW(plan.data->init(5), std::length_error) << "the arrays hold 16 points";
    EXPECT_THROW(plan.data->init(40), std::length_error);
    EXPECT_EQ(plan.data->setup, before);
}
} // namespace fft_test
} // namespace
