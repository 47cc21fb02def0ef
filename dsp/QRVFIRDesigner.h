#pragma once

#include "vector/QRVArray.h"
#include "vector/vQRV_FFT.h"

#include <memory>

// Turns a magnitude response, sampled at N/2 equally spaced frequencies from 0 Hz up, into N FIR taps: linear
// phase (symmetric, peaking at tap N/2) or minimum phase (by the folded real cepstrum). The owner writes the
// magnitudes into real[0 .. N/2) before every design.
class QRVFIRDesigner
{
public:
    QRVFIRDesigner();
    ~QRVFIRDesigner();
    QRVFIRDesigner(const QRVFIRDesigner&) = delete;
    QRVFIRDesigner& operator=(const QRVFIRDesigner&) = delete;

    // length is rounded up to a power of two. rate may be null.
    void prepare(const double* rate, unsigned length, bool linearPhase);
    // Writes N taps; allocates nothing.
    void design(double* out, bool magnitudesInDb);

    bool linearPhase = false;
    unsigned fftLength = 0;
    unsigned numBins = 0;
    double rate = 0.0;
    QRVArray<double> frequencies;
    QRVArray<double> real;
    QRVArray<double> imag;
    QRVArray<double> cepstrumReal;
    QRVArray<double> cepstrumImag;
    std::unique_ptr<vQRV_FFT::Fwd_CtoC<double>> forward;
    std::unique_ptr<vQRV_FFT::Inv_CtoC<double>> inverse;
    std::unique_ptr<vQRV_FFT::Inv_CtoR<double>> realInverse;
};
