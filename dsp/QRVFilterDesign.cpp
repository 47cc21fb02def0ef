/*
 * Computes IIR filter coefficients as cascades of second-order sections, and Kaiser windows for
 * FIR design. Each section is six doubles in the order b0, b1, b2, a0, a1, a2 and is not divided
 * by a0, so whoever runs it has to normalise. designFilter picks a helper by type and returns the
 * number of sections written, and designFilterSections gives that number beforehand for sizing the
 * buffer.
 */
#include "dsp/QRVFilterDesign.h"

#include <algorithm>
#include <cmath>

using enum QRVFilterType;

namespace
{
constexpr double pi = 3.14159265358979323846;

void setSection(double* s, double b0, double b1, double b2, double a0, double a1, double a2)
{
    s[0] = b0;
    s[1] = b1;
    s[2] = b2;
    s[3] = a0;
    s[4] = a1;
    s[5] = a2;
}

// Butterworth low-pass by the bilinear transform with K = tan(pi f / fs). A non-zero gain raises the q of every
// second-order section by the same factor, so the whole cascade gains gainDb at the corner over the flat design.
unsigned butterworthLowPass(double* c, double K, double gainDb, int N)
{
    const int pairs = N / 2;
    double D = -2.0;
    // For 6 dB and one pair, 2^2 to the power 1/2 is 2, so D goes from -2 to -1 and q doubles from
    // 0.707 to 1.414. Without pairs there is no q to raise, and the exponent would divide by zero.
    if (gainDb != 0.0 && pairs > 0)
        D = -2.0 / std::pow(std::pow(2.0, gainDb / 3.0), 1.0 / (2.0 * pairs));
    const double K2 = K * K;
    unsigned count = 0;
    for (int i = 1; i <= pairs; ++i)
    {
        // The cosine is negative for each pair, so D * cs is positive and equals 1/q: for N = 2 it
        // is 1.414.
        const double cs = std::cos((2.0 * i + N - 1.0) * pi / (2.0 * N));
        setSection(c + 6 * count++, K2, 2.0 * K2, K2, 1.0 + D * K * cs + K2, 2.0 * K2 - 2.0, 1.0 - D * K * cs + K2);
    }
    // An odd order leaves one real pole, stored as a section with b2 and a2 zero. The gain does
    // not affect it.
    if (N % 2 != 0)
    {
        const double p = (1.0 - K) / (1.0 + K);
        setSection(c + 6 * count++, (1.0 - p) / 2.0, (1.0 - p) / 2.0, 0.0, 1.0, -p, 0.0);
    }
    return count;
}

// The high-pass is the low-pass mirrored about fs/4 (z -> -z). The mirrored frequency is not clamped again: a
// low corner would otherwise move up with the clamp.
unsigned butterworth(double* c, bool highPass, double fs, double fc, double gainDb, int N)
{
    // A 1 kHz high-pass at 48 kHz is designed as a 23 kHz low-pass, with K about 15.26.
    const double K = std::tan(pi * (highPass ? fs / 2.0 - fc : fc) / fs);
    const unsigned count = butterworthLowPass(c, K, gainDb, N);
    if (highPass)
        for (unsigned s = 0; s < count; ++s)
        {
            c[6 * s + 1] = -c[6 * s + 1];
            c[6 * s + 4] = -c[6 * s + 4];
        }
    return count;
}

void secondOrder(double* c, bool highPass, double w0, double q)
{
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    if (highPass)
        setSection(c, (1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    else
        setSection(c, (1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

// q acts as the shelf slope here. A gain of 0 dB is handled first because A would be 1 and the
// slope limit would divide by zero.
void shelf(double* c, bool high, double w, double gainDb, double q)
{
    if (gainDb == 0.0)
    {
        setSection(c, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
        return;
    }
    const double A = std::pow(10.0, gainDb / 40.0);
    // A steeper slope would make the value under the square root below negative. At 40 dB, A is 10
    // and the limit is 101 / 81, about 1.247.
    const double S = std::min(q, (A * A + 1.0) / ((A - 1.0) * (A - 1.0)));
    const double alpha = std::sin(w) / 2.0 * std::sqrt((1.0 / S - 1.0) * (A + 1.0 / A) + 2.0);
    const double cw = std::cos(w);
    const double r = 2.0 * std::sqrt(A) * alpha;
    if (!high)
        setSection(c, A * ((A + 1.0) - (A - 1.0) * cw + r), 2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                   A * ((A + 1.0) - (A - 1.0) * cw - r), (A + 1.0) + (A - 1.0) * cw + r,
                   -2.0 * ((A - 1.0) + (A + 1.0) * cw), (A + 1.0) + (A - 1.0) * cw - r);
    else
        setSection(c, A * ((A + 1.0) + (A - 1.0) * cw + r), -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                   A * ((A + 1.0) + (A - 1.0) * cw - r), (A + 1.0) - (A - 1.0) * cw + r,
                   2.0 * ((A - 1.0) - (A + 1.0) * cw), (A + 1.0) - (A - 1.0) * cw - r);
}

// I0 as the series truncated after 33 terms. Its shortfall at large arguments is part of the window's shape.
long double besselI0(long double x)
{
    const long double half = x / 2.0L;
    long double term = 1.0L; // (x/2)^k / k!
    long double sum = 1.0L;
    for (int k = 1; k <= 32; ++k)
    {
        // Squaring the running term gives the series term without large factorials; for x = 2 the
        // sum goes 1, 2, 2.25, 2.2778.
        term *= half / static_cast<long double>(k);
        sum += term * term;
    }
    return sum;
}
} // namespace

// Writes into the caller's buffer, which needs six doubles for each section that
// designFilterSections reports. A fractional order is truncated.
unsigned designFilter(double** coefficients, QRVFilterType type, bool invert, double sampleRate, double frequency,
                      double gainDb, double q, double order)
{
    double* c = *coefficients;
    const double fs = sampleRate;
    // Stopping at 99 % of Nyquist, 23760 Hz at 48 kHz, keeps the tangent in the Butterworth design
    // finite. The types built from w0 or directly from frequency use it unclamped.
    const double fc = std::min(frequency, 0.99 * fs / 2.0);
    const double w = 2.0 * pi * fc / fs;
    const double w0 = 2.0 * pi * frequency / fs;
    const int N = static_cast<int>(order);

    unsigned count = 0;
    switch (type)
    {
        case LowPass:
        case HighPass: count = butterworth(c, type == HighPass, fs, fc, gainDb, N); break;
        case LinkwitzRileyLowPass:
        case LinkwitzRileyHighPass:
        {
            const bool high = type == LinkwitzRileyHighPass;
            // Two first-order Butterworth filters in series equal one section with q = 0.5, so
            // order 2 needs a single section.
            if (order == 2.0)
            {
                secondOrder(c, high, w0, 0.5);
                count = 1;
                break;
            }
            const unsigned S = butterworth(c, high, fs, fc, gainDb, static_cast<int>(order / 2.0));
            // Running the half-order cascade twice squares its response: order 8 gives two
            // sections, copied to make four. The corner then lies 6 dB down at zero gain, and
            // gainDb counts once in each half.
            std::copy(c, c + 6 * S, c + 6 * S);
            count = 2 * S;
            break;
        }
        case LowShelf:
        case HighShelf:
            shelf(c, type == HighShelf, w, gainDb, q);
            count = 1;
            break;
        case Peak:
        {
            // A is the square root of the linear gain, because it appears in both numerator and
            // denominator: at the centre the ratio is A * A, so 12 dB gives 1.995 squared, or
            // 3.98.
            const double A = std::pow(10.0, gainDb / 40.0);
            const double alpha = std::sin(w) / (2.0 * q);
            setSection(c, 1.0 + alpha * A, -2.0 * std::cos(w), 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * std::cos(w),
                       1.0 - alpha / A);
            count = 1;
            break;
        }
        case BandPass:
        {
            const double G = std::pow(10.0, gainDb / 20.0);
            const double alpha = std::sin(w0) / (2.0 * q);
            setSection(c, G * alpha, 0.0, -G * alpha, 1.0 + alpha, -2.0 * std::cos(w0), 1.0 - alpha);
            count = 1;
            break;
        }
        case AllPass:
        {
            // The numerator is the denominator reversed and negated, so the magnitude is 1
            // everywhere, with gain -1 at DC and 1 at Nyquist. frequency must not be zero.
            const double k = 2.0 * fs / (2.0 * pi * frequency);
            setSection(c, k - 1.0, -(k + 1.0), 0.0, k + 1.0, 1.0 - k, 0.0);
            count = 1;
            break;
        }
        case Gain:
            setSection(c, std::pow(10.0, gainDb / 20.0), 0.0, 0.0, 1.0, 0.0, 0.0);
            count = 1;
            break;
        case LowPass2:
        case HighPass2:
            secondOrder(c, type == HighPass2, w0, q);
            count = 1;
            break;
        case Notch:
        {
            const double alpha = std::sin(w0) / (2.0 * q);
            setSection(c, 1.0, -2.0 * std::cos(w0), 1.0, 1.0 + alpha, -2.0 * std::cos(w0), 1.0 - alpha);
            count = 1;
            break;
        }
        case None:
        default: count = 0; break;
    }

    // Only the first section is negated: that flips the polarity of the whole cascade, while
    // negating an even number of sections would cancel out.
    if (invert && count > 0)
        for (int k = 0; k < 3; ++k)
            c[k] = -c[k];
    return count;
}

// Must stay in step with designFilter. An odd order needs one extra section, so order 5 gives 3;
// Linkwitz-Riley order 6 gives twice the 2 of order 3.
unsigned designFilterSections(QRVFilterType type, double order)
{
    const auto butterworthSections = [](int N) { return static_cast<unsigned>(N / 2 + N % 2); };
    switch (type)
    {
        case LowPass:
        case HighPass: return butterworthSections(static_cast<int>(order));
        case LinkwitzRileyLowPass:
        case LinkwitzRileyHighPass:
            return order == 2.0 ? 1u : 2u * butterworthSections(static_cast<int>(order / 2.0));
        case LowShelf:
        case HighShelf:
        case Peak:
        case BandPass:
        case AllPass:
        case Gain:
        case LowPass2:
        case HighPass2:
        case Notch: return 1;
        case None:
        default: return 0;
    }
}

// With half set, only the falling side is written, from 1 at out[0] down to 1 / I0(beta) at the
// end, which suits a minimum-phase kernel with its energy at the start. Otherwise the window is
// symmetric.
void kaiserWindow(double* out, unsigned length, bool half, double beta)
{
    if (length == 0)
        return;
    if (length == 1)
    {
        // The only value is the centre; the general formula would divide zero by zero.
        out[0] = 1.0;
        return;
    }
    const double E = static_cast<double>(length - 1);
    const double s = half ? 0.5 : 1.0;
    const long double norm = besselI0(static_cast<long double>(beta));
    for (unsigned i = 0; i < length; ++i)
    {
        const double r = static_cast<double>(i) * s;
        // For half and length 5, E is 4 and the last i gives r = 2, so the root is 2 and x equals
        // beta: the peak, exactly 1 after division by norm. The max guards against a tiny negative
        // value from rounding at the edge.
        const double x = beta * (2.0 / E) * std::sqrt(std::max(E * r - r * r, 0.0));
        const double w = static_cast<double>(besselI0(static_cast<long double>(x)) / norm);
        out[half ? length - 1 - i : i] = w;
    }
}
