#pragma once

#include "dsp/QRVDirectConvolver.h"
#include "dsp/QRVFIRKernel.h"
#include "vector/QRVArray.h"
#include "vector/vQRV_FFT.h"

#include <memory>
#include <vector>

// Zero-latency convolution with a long kernel in 128-tap partitions and 256-point FFTs. The head (partitions 0
// and 1) runs in the frequency domain for a piece that is exactly one input partition, and directly for any
// other piece, so that blocks of any length cost no latency. The tail (partitions 2 and up) of an input
// partition starts one partition after it is complete; its spectrum products are computed once the next
// partition is half full (or sooner, when that one completes first) and wait in an output ring. The output equals the direct convolution for any sequence of block lengths.
class QRVPartitionedConvolver
{
public:
    static constexpr unsigned fftLength = 256;
    static constexpr unsigned partitionLength = 128;
    static constexpr unsigned headLength = 2 * partitionLength;
    static constexpr unsigned bins = fftLength / 2;
    static constexpr unsigned ringLength = 512;

    QRVPartitionedConvolver(unsigned numChannels, unsigned taps);

    // Loads the kernel's partitions; a tail partition whose tap magnitudes sum to no more than peak x
    // 10^(thresholdDb / 20) stays inactive and is skipped. Clears the signal state.
    void load(const QRVFIRKernel& kernel, float thresholdDb);
    // Marks the engine as the identity: process leaves the signal alone.
    void setIdentity();
    // Clears rings, accumulators and input spectra; the kernel stays.
    void clear();
    // Filters every channel in place.
    void process(float* const* channels, unsigned n);

    unsigned numChannels;
    unsigned length;
    unsigned numPartitions;
    bool identity = false;
    float threshold = 0.0f;
    QRVDirectConvolver head;
    QRVFIRKernel headKernel;
    // Spectra (packed, scaled by 1/fftLength) of head partitions 0 and 1 and of every tail partition (index
    // p - 2), with the tail partitions' active flags.
    QRVArray<float> head0Re, head0Im, head1Re, head1Im;
    std::vector<QRVArray<float>> partitionRe, partitionIm;
    std::vector<char> partitionActive;
    unsigned numActiveTail = 0;

private:
    void pushSpectrum();
    void headInFrequencyDomain(float* const* channels, unsigned offset);
    void addTail(float* const* channels, unsigned offset, unsigned n);
    void computeTail();
    void accumulate(unsigned slot, const float* hr, const float* hi);

    std::unique_ptr<vQRV_FFT::FFTData<vQRV_FFT::Real, float>> fft;
    // Per channel: the input partition being filled, zero-padded to fftLength.
    std::vector<QRVArray<float>> input;
    // Per channel: the newest input spectra, newest at spectrumPos, older ones after it.
    unsigned numSpectra;
    std::vector<std::vector<QRVArray<float>>> spectraRe, spectraIm;
    unsigned spectrumPos = 0;
    // Per channel: tail output waiting to be added, indexed by sample time modulo ringLength.
    std::vector<QRVArray<float>> outputRing;
    unsigned ringPos = 0;
    unsigned fill = 0;
    // The tail of the newest input partition is still to be computed; it goes to the ring from tailStart.
    bool tailPending = false;
    unsigned tailStart = 0;
    // Per channel: second half of the last frequency-domain head, valid for the partition right after it.
    std::vector<QRVArray<float>> headOverlap;
    bool overlapValid = false;
    std::vector<QRVArray<float>> accRe, accIm;
    QRVArray<float> timeDomain;
    QRVArray<float> window;
};
