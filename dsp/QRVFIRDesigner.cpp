/*
 * Computes FIR taps from a magnitude response by inverse FFT, with the phase either linear or
 * minimum. prepare sizes the work arrays and FFTs; each design then uses real as both input and
 * scratch space, so the magnitudes must be written again before the next call. Minimum phase takes
 * a longer route: log magnitude to cepstrum, folding, back to a spectrum, then to taps.
 */
#include "dsp/QRVFIRDesigner.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double ln10Over20 = 0.11512925464970229; // ln(10) / 20

unsigned nextPowerOfTwo(unsigned n)
{
    unsigned p = 1;
    while (p < n)
        p <<= 1;
    return n == 0 ? 0 : p;
}
} // namespace

QRVFIRDesigner::QRVFIRDesigner() = default;
QRVFIRDesigner::~QRVFIRDesigner() = default;

void QRVFIRDesigner::prepare(const double* rateIn, unsigned length, bool linear)
{
    linearPhase = linear;
    fftLength = nextPowerOfTwo(length);
    numBins = fftLength / 2;
    rate = rateIn ? *rateIn : 0.0;
    frequencies = rateIn ? QRVArray<double>(numBins, true) : QRVArray<double>();
    real = QRVArray<double>(fftLength, true);
    imag = QRVArray<double>(fftLength, true);
    cepstrumReal = linear ? QRVArray<double>() : QRVArray<double>(fftLength, true);
    cepstrumImag = linear ? QRVArray<double>() : QRVArray<double>(fftLength, true);
    forward.reset();
    inverse.reset();
    realInverse.reset();
    // No transforms exist below two taps, so design answers those lengths itself.
    if (fftLength < 2)
        return;
    forward = std::make_unique<vQRV_FFT::Fwd_CtoC<double>>(fftLength);
    inverse = std::make_unique<vQRV_FFT::Inv_CtoC<double>>(fftLength);
    realInverse = std::make_unique<vQRV_FFT::Inv_CtoR<double>>(fftLength);
}

void QRVFIRDesigner::design(double* out, bool magnitudesInDb)
{
    const unsigned N = fftLength;
    const unsigned H = numBins;
    if (N < 2)
    {
        if (N == 1)
            out[0] = 1.0;
        return;
    }
    double* re = real.data();
    double* im = imag.data();

    // Linear phase needs plain magnitudes, minimum phase their natural logarithm: 20 dB becomes 10
    // in the first case and 2.3026 in the second. Plain input for minimum phase must be above zero
    // for the logarithm to be finite.
    for (unsigned k = 0; k < H; ++k)
    {
        if (linearPhase)
            re[k] = magnitudesInDb ? std::exp(re[k] * ln10Over20) : re[k];
        else
            re[k] = magnitudesInDb ? re[k] * ln10Over20 : std::log(re[k]);
    }
    // The input has no Nyquist bin, so the last one is repeated. The loop then mirrors the rest to
    // make the inverse transform real: with N = 8, bins 5, 6 and 7 copy 3, 2 and 1.
    re[H] = re[H - 1];
    for (unsigned k = 1; k < H; ++k)
        re[N - k] = re[k];
    std::fill(im, im + N, 0.0);
    inverse->execute(re, im, re, im);

    if (linearPhase)
    {
        // The zero-phase response is centred on index 0 and wraps around; swapping the halves
        // moves its centre to tap N/2.
        std::copy(re + H, re + N, out);
        std::copy(re, re + H, out + H);
        return;
    }

    // Folding the real cepstrum onto its causal half turns the log magnitude into the log spectrum of the
    // minimum-phase filter with that magnitude.
    double* zr = cepstrumReal.data();
    double* zi = cepstrumImag.data();
    std::fill(zr, zr + N, 0.0);
    std::fill(zi, zi + N, 0.0);
    // Doubling makes up for the mirrored half that is cleared next; index 0 has no mirror image
    // and keeps its value.
    for (unsigned k = 1; k < H; ++k)
        re[k] *= 2.0;
    std::fill(re + H, re + N, 0.0);
    forward->execute(re, im, zr, zi);

    for (unsigned k = 0; k <= H; ++k)
    {
        const double magnitude = std::exp(zr[k]);
        const double phase = zi[k];
        zr[k] = magnitude * std::cos(phase);
        zi[k] = magnitude * std::sin(phase);
    }
    // Packed Hermitian spectrum: DC and Nyquist are both real and share element 0.
    zi[0] = zr[H];
    realInverse->execute(zr, zi, out);
}
