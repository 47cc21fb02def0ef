/*
 * Checks the design of FIR taps from a magnitude per bin, in linear or minimum phase. The designer
 * is prepared with a length, the target is written to the first half of its real buffer, and the
 * design call then fills a separate array with taps. The tests judge the result by transforming
 * the taps back or by looking at where their energy lies.
 */
#include "dsp/QRVFIRDesigner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
namespace qrvfir_designer_test
{
constexpr double pi = 3.14159265358979323846;

std::vector<double> designWith(const std::vector<double>& m, bool linearPhase, bool inDb)
{
    QRVFIRDesigner d;
    // There is one magnitude for every two taps, so 64 values ask for a length of 128. The rate
    // may be null, as the design works on bins and not on frequencies.
    d.prepare(nullptr, static_cast<unsigned>(2 * m.size()), linearPhase);
    std::copy(m.begin(), m.end(), d.real.data());
    // The fill value of -1 makes any tap that the design leaves unwritten stand out.
    std::vector<double> out(d.fftLength, -1.0);
    d.design(out.data(), inDb);
    return out;
}

double magnitudeDbAtBin(const std::vector<double>& h, unsigned k)
{
    std::complex<double> sum = 0;
    // This is one bin of a plain DFT over the full length, independent of the transform used in
    // the design.
    for (unsigned n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -2.0 * pi * k * n / h.size());
    return 20.0 * std::log10(std::abs(sum));
}

TEST(QRVFIRDesigner, LengthIsRoundedUpToAPowerOfTwo)
{
    const struct
    {
        // A length that is no power of two goes up, never down: 129 becomes 256, while 128 stays.
        unsigned length, n;
    } cases[] = {{100, 128}, {128, 128}, {129, 256}, {2, 2}};
    for (const auto& c : cases)
    {
        QRVFIRDesigner d;
        const double rate = 48000.0;
        d.prepare(&rate, c.length, false);
        EXPECT_EQ(c.n, d.fftLength) << c.length;
        EXPECT_EQ(c.n / 2, d.numBins) << c.length;
        EXPECT_EQ(c.n, d.real.size()) << c.length;
        EXPECT_EQ(c.n / 2, d.frequencies.size()) << c.length;
        EXPECT_EQ(48000.0, d.rate);
    }
}

TEST(QRVFIRDesigner, FlatResponseGivesAUnitImpulse)
{
    const struct
    {
        bool linearPhase, inDb;
        double value;
        // A magnitude of 1 and a level of 0 dB describe the same flat response. Linear phase
        // centres the impulse at 128 / 2 = 64, minimum phase puts it at 0.
        unsigned peak;
    } cases[] = {{true, false, 1.0, 64}, {true, true, 0.0, 64}, {false, false, 1.0, 0}, {false, true, 0.0, 0}};
    for (const auto& c : cases)
    {
        const auto out = designWith(std::vector<double>(64, c.value), c.linearPhase, c.inDb);
        ASSERT_EQ(128u, out.size());
        for (unsigned i = 0; i < 128; ++i)
            ASSERT_NEAR(i == c.peak ? 1.0 : 0.0, out[i], 1e-12)
                << "linear " << c.linearPhase << " dB " << c.inDb << " tap " << i;
    }
}

TEST(QRVFIRDesigner, BothPhasesRealiseTheTargetMagnitude)
{
    // A smooth low-pass in dB: the linear-phase design hits every bin exactly, the minimum-phase one closely.
    std::vector<double> target(256);
    // The curve is at -3 dB at bin 40 and falls to about -32 dB at bin 255, with no zeros or sharp
    // edges that minimum phase could only approximate roughly.
    for (unsigned k = 0; k < 256; ++k)
        target[k] = -10.0 * std::log10(1.0 + std::pow(k / 40.0, 4.0));

    const auto linear = designWith(target, true, true);
    const auto minimum = designWith(target, false, true);
    for (unsigned k = 0; k < 256; k += 5)
    {
        EXPECT_NEAR(target[k], magnitudeDbAtBin(linear, k), 1e-9) << k;
        EXPECT_NEAR(target[k], magnitudeDbAtBin(minimum, k), 0.05) << k;
    }

    // Linear phase: symmetric about tap N/2. Minimum phase: the energy sits at the start.
    for (unsigned i = 1; i < 256; ++i)
        EXPECT_NEAR(linear[256 + i], linear[256 - i], 1e-12) << i;
    double early = 0, total = 0;
    for (unsigned i = 0; i < 512; ++i)
    {
        total += minimum[i] * minimum[i];
        if (i < 32)
            early += minimum[i] * minimum[i];
    }
    EXPECT_GT(early / total, 0.999);
}

TEST(QRVFIRDesigner, RepeatedDesignsAreIndependent)
{
    QRVFIRDesigner d;
    d.prepare(nullptr, 64, false);
    std::vector<double> first(64), second(64);
    for (unsigned k = 0; k < 32; ++k)
        d.real[k] = -0.2 * k;
    d.design(first.data(), true);
    // A flat design in between would leave its traces in the third result if any working state
    // survived from one call to the next. The target is written afresh before each call.
    for (unsigned k = 0; k < 32; ++k)
        d.real[k] = 0.0;
    d.design(second.data(), true);
    for (unsigned k = 0; k < 32; ++k)
        d.real[k] = -0.2 * k;
    d.design(second.data(), true);
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_NEAR(first[i], second[i], 1e-12) << i;
}
} // namespace qrvfir_designer_test
} // namespace
