/*
 * Checks the design of second-order filter sections and of the Kaiser window against known
 * mathematics. The helper runs one design into a buffer pre-filled with a marker and then
 * evaluates the cascade of sections at any frequency. A table of expected gains covers the filter
 * types at DC, corner and Nyquist, and further tests look at the coefficients themselves, at the
 * section count and at sign inversion. The window tests compare with the Bessel function or with
 * the series cut after 33 terms.
 */
#include "dsp/QRVFilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

using enum QRVFilterType;

namespace
{
namespace qrv_filter_design_test
{
constexpr double pi = 3.14159265358979323846;
constexpr double minusInf = -std::numeric_limits<double>::infinity();

struct Design
{
    // There is room for 16 sections of six coefficients; the value -99 shows which of them a
    // design has left alone.
    std::vector<double> c = std::vector<double>(6 * 16, -99.0);
    unsigned count = 0;

    Design(QRVFilterType type, double fs, double f, double gainDb, double q, double order, bool invert = false)
    {
        // The design takes the address of a pointer, so it gets a local one and the start of the
        // buffer stays known.
        double* p = c.data();
        count = designFilter(&p, type, invert, fs, f, gainDb, q, order);
    }
    const double* section(unsigned s) const { return c.data() + 6 * s; }

    double gainDbAt(double f, double fs) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * f / fs);
        const std::complex<double> z2 = z1 * z1;
        std::complex<double> h = 1.0;
        for (unsigned s = 0; s < count; ++s)
        {
            const double* k = section(s);
            // A section holds three numerator coefficients followed by three denominator
            // coefficients, and the cascade multiplies their responses. With no sections the
            // product stays 1, so a type that designs nothing reads as 0 dB.
            h *= (k[0] + k[1] * z1 + k[2] * z2) / (k[3] + k[4] * z1 + k[5] * z2);
        }
        return 20.0 * std::log10(std::abs(h));
    }
};

// Gains from the analogue prototypes: the bilinear transform with a prewarped corner keeps them exactly at DC, at
// the corner and at Nyquist. A zero of the response is written as -inf and checked as "below -100 dB".
struct ResponseCase
{
    const char* name;
    QRVFilterType type;
    double f, gainDb, q, order;
    // The corner is where the gain is measured, which can differ from the requested frequency:
    // 30000 Hz at a rate of 48000 is designed at 0.99 x 24000 = 23760 Hz.
    double corner;
    // Typical corner values are -3 dB for Butterworth, twice that for Linkwitz-Riley, half the
    // gain in decibels for a shelf, and 20 log10(q) for the types with a free q, so q = 2 gives +6
    // dB.
    double dc, atCorner, nyquist;
};

const double bw = 20.0 * std::log10(std::sqrt(0.5)); // -3.0103 dB

const ResponseCase responseCases[] = {
    {"LowPass order 2", LowPass, 1000, 0, 0.7, 2, 1000, 0, bw, minusInf},
    {"LowPass order 3", LowPass, 2900, 0, 0.7, 3, 2900, 0, bw, minusInf},
    {"LowPass order 5", LowPass, 300, 0, 0.7, 5, 300, 0, bw, minusInf},
    {"LowPass order 2 with gain 3 dB lifts the corner to 0 dB", LowPass, 1000, 3, 0.7, 2, 1000, 0, 0, minusInf},
    {"LowPass above the limit is designed at 0.99 fs/2", LowPass, 30000, 0, 0.7, 2, 23760, 0, bw, minusInf},
    {"HighPass order 1", HighPass, 100, 0, 0.7, 1, 100, minusInf, bw, 0},
    {"HighPass order 4", HighPass, 500, 0, 0.7, 4, 500, minusInf, bw, 0},
    {"LinkwitzRileyLowPass order 4", LinkwitzRileyLowPass, 1000, 0, 0.7, 4, 1000, 0, 2 * bw, minusInf},
    {"LinkwitzRileyLowPass order 2", LinkwitzRileyLowPass, 1000, 0, 0.7, 2, 1000, 0, 20 * std::log10(0.5),
     minusInf},
    {"LinkwitzRileyHighPass order 4", LinkwitzRileyHighPass, 1000, 0, 0.7, 4, 1000, minusInf, 2 * bw, 0},
    {"LowShelf +6 dB", LowShelf, 200, 6, 1, 2, 200, 6, 3, 0},
    {"LowShelf 0 dB", LowShelf, 200, 0, 1, 2, 200, 0, 0, 0},
    {"HighShelf -9 dB", HighShelf, 4000, -9, 0.7, 2, 4000, 0, -4.5, -9},
    {"Peak +8 dB", Peak, 1000, 8, 2, 2, 1000, 0, 8, 0},
    {"Peak 0 dB", Peak, 1000, 0, 2, 2, 1000, 0, 0, 0},
    {"BandPass -6 dB", BandPass, 1000, -6, 1, 2, 1000, minusInf, -6, minusInf},
    {"AllPass", AllPass, 1000, 0, 1, 1, 1000, 0, 0, 0},
    {"Gain -12 dB", Gain, 1000, -12, 1, 1, 1000, -12, -12, -12},
    {"LowPass2 q 2", LowPass2, 2000, 0, 2, 2, 2000, 0, 20 * std::log10(2.0), minusInf},
    {"HighPass2 q 0.7071", HighPass2, 2000, 0, std::sqrt(0.5), 2, 2000, minusInf, bw, 0},
    {"Notch", Notch, 1000, 0, 3, 2, 1000, 0, minusInf, 0},
    {"None", None, 1000, 0, 1, 2, 1000, 0, 0, 0},
};

void expectGain(double expected, double actual, const std::string& what)
{
    // A perfect zero yields minus infinity and a rounded one some very low level, so both are
    // accepted by a threshold instead of a difference.
    if (expected == minusInf)
        EXPECT_LT(actual, -100.0) << what;
    else
        EXPECT_NEAR(expected, actual, 0.01) << what;
}

TEST(FilterDesign, EveryTypeMatchesItsAnalogueResponseAtDcCornerAndNyquist)
{
    const double fs = 48000.0;
    for (const auto& c : responseCases)
    {
        const Design d(c.type, fs, c.f, c.gainDb, c.q, c.order);
        expectGain(c.dc, d.gainDbAt(0.0, fs), std::string(c.name) + " at DC");
        expectGain(c.atCorner, d.gainDbAt(c.corner, fs), std::string(c.name) + " at the corner");
        expectGain(c.nyquist, d.gainDbAt(fs / 2, fs), std::string(c.name) + " at Nyquist");
    }
}

TEST(FilterDesign, SectionStructure)
{
    const Design lp3(LowPass, 48000, 2900, 0, 0.7, 3);
    ASSERT_EQ(2u, lp3.count);
    // An odd order ends in a first-order section, recognisable by its zero second-order
    // coefficients, so order 3 is one full section plus this one.
    EXPECT_EQ(0.0, lp3.section(1)[2]);
    EXPECT_EQ(0.0, lp3.section(1)[5]);
    EXPECT_NE(0.0, lp3.section(0)[2]);

    const Design hp1(HighPass, 48000, 100, 0, 0.7, 1);
    ASSERT_EQ(1u, hp1.count);
    // Numerator coefficients that cancel put the zero exactly at DC.
    EXPECT_EQ(hp1.section(0)[0], -hp1.section(0)[1]);

    const Design bw2(LowPass, 48000, 1000, 0, 0.7, 2);
    const Design lr4(LinkwitzRileyLowPass, 48000, 1000, 0, 0.7, 4);
    ASSERT_EQ(2u, lr4.count);
    for (unsigned s = 0; s < 2; ++s)
        for (unsigned k = 0; k < 6; ++k)
            EXPECT_EQ(bw2.section(0)[k], lr4.section(s)[k]) << "section " << s << " coefficient " << k;

    const Design lr2(LinkwitzRileyLowPass, 48000, 1000, 0, 0.7, 2);
    // At second order the two Butterworth halves are first-order and merge into a single section
    // with q = 0.5.
    const Design lp2(LowPass2, 48000, 1000, 0, 0.5, 2);
    ASSERT_EQ(1u, lr2.count);
    for (unsigned k = 0; k < 6; ++k)
        EXPECT_EQ(lp2.section(0)[k], lr2.section(0)[k]);

    const Design shelf0(LowShelf, 48000, 200, 0, 1, 2);
    ASSERT_EQ(1u, shelf0.count);
    // A shelf of 0 dB still occupies one section, a plain pass-through, so the section count does
    // not depend on the gain.
    const double passThrough[6] = {1, 0, 0, 1, 0, 0};
    for (unsigned k = 0; k < 6; ++k)
        EXPECT_EQ(passThrough[k], shelf0.section(0)[k]);

    EXPECT_EQ(0u, Design(None, 48000, 1000, 0, 1, 2).count);
    EXPECT_EQ(0u, Design(static_cast<QRVFilterType>(42), 48000, 1000, 0, 1, 2).count);
    // The marker is still in place, so a type without sections writes nothing.
    EXPECT_EQ(-99.0, Design(None, 48000, 1000, 0, 1, 2).c[0]);
}

TEST(FilterDesign, SectionCountMatchesTheDesign)
{
    for (int t = 0; t <= 14; ++t)
        for (double order : {0.0, 1.0, 2.0, 3.0, 4.0, 5.5, 8.0})
        {
            const auto type = static_cast<QRVFilterType>(t);
            EXPECT_EQ(designFilterSections(type, order), Design(type, 48000, 1000, 0, 0.7, order).count)
                << "type " << t << " order " << order;
        }
}

TEST(FilterDesign, InvertNegatesOnlyTheFirstNumerator)
{
    const Design plain(LowPass, 44100, 700, 0, 0.7, 4);
    // Only one numerator may change sign: here there are two sections, and negating both would
    // cancel out.
    const Design inverted(LowPass, 44100, 700, 0, 0.7, 4, true);
    ASSERT_EQ(2u, inverted.count);
    for (unsigned k = 0; k < 12; ++k)
        EXPECT_EQ(k < 3 ? -plain.c[k] : plain.c[k], inverted.c[k]) << "coefficient " << k;
}

TEST(KaiserWindow, FullWindowIsSymmetricWithUnitCentre)
{
    std::vector<double> w(33);
    kaiserWindow(w.data(), 33, false, 6.0);
    EXPECT_DOUBLE_EQ(1.0, w[16]);
    for (unsigned i = 0; i < 33; ++i)
        EXPECT_NEAR(w[i], w[32 - i], 1e-15) << i;
    // At moderate beta the 33-term series is the Bessel function to rounding.
    EXPECT_NEAR(1.0 / std::cyl_bessel_i(0.0, 6.0), w[0], 1e-14);
}

TEST(KaiserWindow, HalfWindowFallsFromItsCentre)
{
    // 2 x 128 - 1 = 255 points share their centre at index 127, which is why half[i] is compared
    // with full[127 + i].
    std::vector<double> full(255), half(128);
    kaiserWindow(full.data(), 255, false, 9.0);
    kaiserWindow(half.data(), 128, true, 9.0);
    EXPECT_DOUBLE_EQ(1.0, half[0]);
    for (unsigned i = 1; i < 128; ++i)
    {
        EXPECT_LT(half[i], half[i - 1]) << i;
        // The half window is the falling half of a window of twice its length minus one.
        EXPECT_NEAR(full[127 + i], half[i], 1e-12) << i;
    }
}

TEST(KaiserWindow, LargeBetaKeepsTheTruncatedSeries)
{
    // At N = 128 the band limit uses beta = 480: the truncated I0 is many orders of magnitude below the true
    // one, so the edge of the window stays far above 1 / I0(480).
    std::vector<double> w(128);
    kaiserWindow(w.data(), 128, true, 480.0);
    EXPECT_DOUBLE_EQ(1.0, w[0]);
    // The series is rebuilt here with the same number of terms: each is the square of (beta / 2)^k
    // / k!, with beta / 2 = 240 and k from 0 to 32.
    long double term = 1.0L, sum = 1.0L;
    for (int k = 1; k <= 32; ++k)
    {
        term *= 240.0L / k;
        sum += term * term;
    }
    EXPECT_NEAR(1.0, w[127] * static_cast<double>(sum), 1e-12);
    // The terms grow until k is near 240, so stopping at 32 leaves an edge of about 3e-82 where
    // the full function would give about 2e-207. More terms would change the window and with it
    // the kernels built from it.
    EXPECT_GT(w[127], 1e30 / std::cyl_bessel_i(0.0, 480.0));
}

TEST(KaiserWindow, DegenerateLengths)
{
    // The markers show that length 0 writes nothing and length 1 writes a single 1, with no second
    // element touched.
    double w[2] = {-1.0, -1.0};
    kaiserWindow(w, 0, false, 5.0);
    EXPECT_EQ(-1.0, w[0]);
    kaiserWindow(w, 1, true, 5.0);
    EXPECT_EQ(1.0, w[0]);
    EXPECT_EQ(-1.0, w[1]);
}
} // namespace qrv_filter_design_test
} // namespace
