/*
 * Checks an equaliser that turns a magnitude response into an FIR kernel and filters audio with
 * it. Setting a response designs a kernel; the first one is taken at once, while a later one is
 * crossfaded in during processing, and a response set during that fade is held until it ends.
 * Short kernels run in direct mode and longer ones on another path, so several tests use both 48
 * and 192 kHz. Impulses reveal the kernel itself, and constants reveal the level that is currently
 * in force.
 */
#include "dsp/QRVFAMEQ.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
namespace qrv_fam_eq_test
{
constexpr double pi = 3.14159265358979323846;

QRVAudioBase::Config config(double fs, int block = 256, int channels = 2)
{
    return {block, fs, std::make_shared<QRVResetter>(), channels};
}

// The FFT length and response the reverb gives its band limit.
unsigned productLength(double fs)
{
    // The kernel doubles with each started octave above 48 kHz, which keeps its duration similar:
    // 44.1 and 48 kHz give 128, 96 kHz gives 256, and 176.4 kHz (log2 of 3.675 is 1.88, rounded up
    // to 2) gives 512. The lower bound of 0 stops low rates from shrinking it.
    const double e = std::ceil(std::max(std::log2(fs / 48000.0), 0.0));
    return 128u << static_cast<unsigned>(e);
}

std::vector<double> productMagnitudes(const QRVFAMEQ<float, double>& eq)
{
    std::vector<double> f(eq.getNumBins()), m(eq.getNumBins());
    eq.getBinFrequencies(f.data());
    // This is a 16th-order Butterworth low-pass in decibels: the factor 8.6858896 is 20 / ln 10,
    // and exp(32 ln x) is x to the 32nd power. It gives -3 dB at 11160 Hz and about -50 dB at 16
    // kHz. A bin at 0 Hz comes out as 0 dB, since the exponential of minus infinity is 0.
    for (unsigned k = 0; k < f.size(); ++k)
        m[k] = 8.6858896 * std::log(1.0 / std::sqrt(1.0 + std::exp(32.0 * std::log(f[k] / 11160.0))));
    return m;
}

double gainDbOf(const float* taps, unsigned n, double f, double fs)
{
    std::complex<double> sum = 0;
    // Summing the taps against a rotating phasor gives the response at any frequency, not just at
    // the bins of an FFT.
    for (unsigned i = 0; i < n; ++i)
        sum += static_cast<double>(taps[i]) * std::polar(1.0, -2.0 * pi * f * i / fs);
    return 20.0 * std::log10(std::abs(sum));
}

// Runs a constant through both channels in blocks of 256 and returns channel 0.
std::vector<float> runConstant(QRVFAMEQ<float, double>& eq, float value, unsigned samples)
{
    QRVAudioBuffer buffer(2);
    buffer.allocate(256);
    std::vector<float> out;
    for (unsigned pos = 0; pos < samples; pos += 256)
    {
        // Processing works in place, so the input has to be written again before each block. The
        // length is rounded up to whole blocks of 256.
        std::fill(buffer[0], buffer[0] + 256, value);
        std::fill(buffer[1], buffer[1] + 256, value);
        eq.process(buffer, 256);
        out.insert(out.end(), buffer[0], buffer[0] + 256);
    }
    return out;
}

std::vector<double> flat(unsigned bins, double dB)
{
    return std::vector<double>(bins, dB);
}

TEST(QRVFAMEQ, ProductBandLimitKernelAtEachRate)
{
    const struct
    {
        // Direct mode holds up to 256 taps here and is off at 512, so the same expectations are
        // applied to both paths.
        double fs;
        unsigned taps;
        bool direct;
    } cases[] = {{44100, 128, true}, {48000, 128, true}, {96000, 256, true}, {176400, 512, false},
                 {192000, 512, false}};
    for (const auto& c : cases)
    {
        QRVFAMEQ<float, double> eq;
        eq.prepare(config(c.fs), productLength(c.fs), false, 1.0);
        EXPECT_EQ(c.taps, eq.fftLength) << c.fs;
        EXPECT_EQ(c.direct, eq.directMode) << c.fs;
        eq.setMagnitudesDb(productMagnitudes(eq).data());
        ASSERT_FALSE(eq.kernel->identity);

        // The first block takes the kernel at once: an impulse comes out as the kernel itself.
        QRVAudioBuffer buffer(2);
        buffer.allocate(1024);
        buffer[0][0] = buffer[1][0] = 1.0f;
        EXPECT_TRUE(eq.process(buffer, 1024));
        for (unsigned i = 0; i < c.taps; ++i)
            ASSERT_NEAR(eq.kernel->taps[i], buffer[1][i], 1e-7f) << c.fs << " tap " << i;
        // Past the last tap nothing may remain of the impulse; the tolerance covers rounding in
        // the path that is not direct.
        for (unsigned i = c.taps; i < 1024; ++i)
            ASSERT_NEAR(0.0f, buffer[0][i], 1e-6f) << c.fs << " sample " << i;

        const float* taps = eq.kernel->taps.data();
        // The steep half window shortens the kernel: the pass band loses up to about half a dB and the corner
        // softens, while 16 kHz and up stay far down.
        EXPECT_NEAR(0.0, gainDbOf(taps, c.taps, 1000.0, c.fs), 0.6) << c.fs;
        EXPECT_NEAR(-4.5, gainDbOf(taps, c.taps, 11160.0, c.fs), 1.5) << c.fs;
        // The target itself is about -50 dB at 16 kHz and -81 dB at 20 kHz, so these limits grant
        // the shortened kernel some 5 dB.
        EXPECT_LT(gainDbOf(taps, c.taps, 16000.0, c.fs), -45.0) << c.fs;
        EXPECT_LT(gainDbOf(taps, c.taps, 20000.0, c.fs), -75.0) << c.fs;
    }
}

TEST(QRVFAMEQ, FlatResponseIsTheIdentity)
{
    for (bool linearPhase : {false, true})
    {
        QRVFAMEQ<float, double> eq;
        eq.prepare(config(48000), 128, linearPhase, 1.0);
        // Deviations of 5e-7 dB to either side of zero still count as flat, so rounding noise in a
        // response does not switch the filter on.
        auto m = flat(64, 5e-7);
        m[10] = -5e-7;
        eq.setMagnitudesDb(m.data());
        EXPECT_TRUE(eq.kernel->identity);

        QRVAudioBuffer buffer(2);
        buffer.allocate(256);
        for (unsigned i = 0; i < 256; ++i)
            buffer[0][i] = buffer[1][i] = std::sin(0.1f * i);
        const bool changed = eq.process(buffer, 256);
        // Minimum phase leaves the signal alone; linear phase delays it by N/2.
        EXPECT_EQ(linearPhase, changed);
        const unsigned delay = linearPhase ? 64 : 0;
        // An identity is passed on or delayed without any arithmetic, hence the exact comparison.
        for (unsigned i = 0; i < 256; ++i)
            ASSERT_EQ(i < delay ? 0.0f : std::sin(0.1f * (i - delay)), buffer[0][i])
                << "linear " << linearPhase << " sample " << i;
    }
}

TEST(QRVFAMEQ, ChangeCrossfadesOver75msAndALaterOneWaits)
{
    QRVFAMEQ<float, double> eq;
    eq.prepare(config(48000), 128, false, 1.0);
    // The levels are easy to read off a constant input of 1: -6 dB gives 0.501, -20 dB gives 0.1
    // and 0 dB gives 1.
    eq.setMagnitudesDb(flat(64, -6.0).data());
    const auto before = runConstant(eq, 1.0f, 1024);
    const float levelA = before.back();
    EXPECT_NEAR(0.501f, levelA, 0.01f);

    eq.setMagnitudesDb(flat(64, -20.0).data());
    auto y = runConstant(eq, 1.0f, 1024);
    EXPECT_TRUE(eq.crossfading);
    // The fade to -20 dB has run for only 1024 of its 3600 samples, so this response must wait
    // instead of replacing the running fade.
    eq.setMagnitudesDb(flat(64, 0.0).data());
    EXPECT_TRUE(eq.designPending);
    const auto rest = runConstant(eq, 1.0f, 12288);
    y.insert(y.end(), rest.begin(), rest.end());

    // 75 ms at 48 kHz = 3600 samples to the second level, which holds until the next change starts.
    const float levelB = 0.1f;
    EXPECT_NEAR(levelA, y[0], 0.001f);
    EXPECT_NEAR(0.5f * (levelA + levelB), y[1799], 0.01f);
    EXPECT_NEAR(levelB, y[3599], 0.002f);
    // The held change starts within a block or two of the end and takes its own 75 ms.
    EXPECT_NEAR(levelB, y[3800], 0.002f);
    // The held change goes from 0.1 to 1 and passes 0.55 half way. Allowing two blocks, 512
    // samples, for a late start, it must be above 0.5 after another 1800.
    EXPECT_GT(y[3600 + 512 + 1800], 0.5f);
    EXPECT_NEAR(1.0f, y[3600 + 512 + 3600], 0.002f);
    EXPECT_NEAR(1.0f, y.back(), 0.002f);
    // The larger change, 0.9 over 3600 samples, averages 0.00025 per sample, so the bound admits
    // the curve but no audible jump.
    for (unsigned i = 1; i < y.size(); ++i)
        ASSERT_LT(std::fabs(y[i] - y[i - 1]), 0.001f) << i;
    EXPECT_FALSE(eq.crossfading);
    EXPECT_FALSE(eq.process(*std::make_unique<QRVAudioBuffer>(2), 0)) << "the last kernel is the identity";
}

TEST(QRVFAMEQ, LinearPhaseCrossfadeEndsHalfAKernelLate)
{
    QRVFAMEQ<float, double> eq;
    // Blocks of 16 divide both the 3600 samples of the curve and the 64 samples after it, so the
    // counts below come out exact.
    eq.prepare(config(48000, 16), 128, true, 1.0);
    eq.setMagnitudesDb(flat(64, -6.0).data());
    QRVAudioBuffer buffer(2);
    buffer.allocate(16);
    eq.process(buffer, 16);
    eq.setMagnitudesDb(flat(64, -12.0).data());

    // The new kernel becomes the active one N/2 = 64 samples after the curve ends.
    unsigned samples = 0, afterCurve = 0;
    do
    {
        eq.process(buffer, 16);
        samples += 16;
        if (!eq.fade->isRamping())
            afterCurve += 16;
        // The limit keeps a fade that never ends from hanging the test.
        ASSERT_LT(samples, 10000u);
    } while (eq.crossfading);
    EXPECT_EQ(64u, afterCurve);
    EXPECT_GE(samples, 3600u);
}

TEST(QRVFAMEQ, SetResponseInterpolatesOverLogFrequency)
{
    QRVFAMEQ<float, double> eq;
    eq.prepare(config(48000), 128, false, 1.0);

    double f1[] = {500.0};
    double d1[] = {-4.0};
    // A single point has no neighbour to interpolate towards, so its level applies to every bin.
    eq.setResponse(f1, d1, 1);
    for (unsigned k = 0; k < 64; ++k)
        ASSERT_EQ(-4.0, eq.magnitudes[k]) << k;

    double f2[] = {0.0, 100.0, 10000.0, 90000.0};
    double d2[] = {3.0, 0.0, -20.0, -30.0};
    eq.setResponse(f2, d2, 4);
    // Frequencies are limited in the caller's own array to the range from 1 Hz to half the rate: 0
    // becomes 1, whose logarithm exists, and 90000 becomes 24000.
    EXPECT_EQ(1.0, f2[0]);
    EXPECT_EQ(24000.0, f2[3]);
    const double spacing = 24000.0 / 63.0;
    EXPECT_NEAR(3.0, eq.magnitudes[0], 1e-12); // evaluated at 1 Hz
    // Bin 5 lies at about 1905 Hz, between the points at 100 and 10000 Hz. That is 0.64 of the way
    // on a logarithmic axis, so the level is about -12.8 dB.
    const double g = 5 * spacing;
    EXPECT_NEAR(-20.0 * std::log(g / 100.0) / std::log(100.0), eq.magnitudes[5], 1e-9);
    EXPECT_NEAR(-30.0, eq.magnitudes[63], 1e-9);
}

TEST(QRVFAMEQ, DoublePrecisionProcessMatchesFloat)
{
    QRVFAMEQ<float, double> a, b;
    for (auto* eq : {&a, &b})
    {
        eq->prepare(config(192000, 256), 512, false, 1.0);
        eq->setMagnitudesDb(productMagnitudes(*eq).data());
    }
    QRVAudioBuffer fb(2);
    fb.allocate(256);
    std::vector<double> l(256), r(256);
    double* channels[2] = {l.data(), r.data()};
    for (unsigned block = 0; block < 4; ++block)
    {
        for (unsigned i = 0; i < 256; ++i)
        {
            fb[0][i] = fb[1][i] = std::sin(0.37f * static_cast<float>(block * 256 + i));
            // The double input is copied from the float samples, so both filters start from
            // identical values and their results can be compared exactly.
            l[i] = r[i] = fb[0][i];
        }
        a.process(fb, 256);
        EXPECT_TRUE(b.process(channels, 2, 256));
        for (unsigned i = 0; i < 256; ++i)
            ASSERT_EQ(static_cast<double>(fb[0][i]), l[i]) << block << " " << i;
    }
}

TEST(QRVFAMEQ, ProcessingAndRedesigningDoNotAllocate)
{
    for (double fs : {48000.0, 192000.0})
    {
        QRVFAMEQ<float, double> eq;
        eq.prepare(config(fs), productLength(fs), false, 1.0);
        const auto m = productMagnitudes(eq);
        const auto shelf = flat(eq.getNumBins(), -3.0);
        eq.setMagnitudesDb(m.data());
        QRVAudioBuffer buffer(2);
        buffer.allocate(256);
        const long before = allocationCount();
        for (unsigned block = 0; block < 400; ++block)
        {
            // Responses change every 50 blocks, alternating between the two, which is about 7600
            // samples. A fade takes 3600 samples at 48 kHz and is over by then, but 14400 at 192
            // kHz, so there the new responses arrive during a fade and are held.
            if (block % 50 == 10)
                eq.setMagnitudesDb(block % 100 == 10 ? shelf.data() : m.data());
            for (unsigned i = 0; i < 256; ++i)
                buffer[0][i] = buffer[1][i] = std::sin(0.01f * static_cast<float>(i + block));
            // Mixing 256 and 100 frames makes blocks start at uneven positions, which must not
            // cost an allocation either.
            eq.process(buffer, block % 3 == 0 ? 256 : 100);
        }
        EXPECT_EQ(before, allocationCount()) << fs;
    }
}

TEST(QRVFAMEQ, ResetTakesTheNewKernelAtOnce)
{
    for (double fs : {48000.0, 192000.0})
    {
        QRVFAMEQ<float, double> eq;
        eq.prepare(config(fs), productLength(fs), false, 1.0);
        eq.setMagnitudesDb(flat(eq.getNumBins(), -6.0).data());
        runConstant(eq, 1.0f, 1024);
        eq.setMagnitudesDb(flat(eq.getNumBins(), -20.0).data());
        runConstant(eq, 1.0f, 256);
        ASSERT_TRUE(eq.crossfading);
        eq.reset();
        EXPECT_FALSE(eq.crossfading);
        const auto y = runConstant(eq, 1.0f, 256);
        // A flat minimum-phase kernel is nearly a single tap, so the new level shows in the very
        // first sample, without any history to build up.
        EXPECT_NEAR(0.1f, y[0], 0.002f) << fs;
        EXPECT_NEAR(0.1f, y.back(), 0.002f) << fs;
    }
}
} // namespace qrv_fam_eq_test
} // namespace
