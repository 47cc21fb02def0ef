#pragma once

#include "dsp/QRVDirectConvolver.h"
#include "dsp/QRVFIRKernel.h"
#include "vector/QRVArray.h"
#include "vector/vQRV_FFT.h"

#include <memory>
#include <vector>

// Zero-latency convolution with a long kernel. The first two 128-tap partitions (the head) are convolved
// directly; every later partition (the tail) by a uniformly partitioned FFT convolution. The tail of an input
// partition starts two partitions after it began, so its spectrum products are computed once the partition is
// complete and wait in an output ring: the output equals the direct convolution for any block length.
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
    // Per tail partition (index p - 2): spectrum (packed, scaled by 1/fftLength) and active flag.
    std::vector<QRVArray<float>> partitionRe, partitionIm;
    std::vector<char> partitionActive;
    unsigned numActiveTail = 0;

private:
    void completePartition();

    std::unique_ptr<vQRV_FFT::FFTData<vQRV_FFT::Real, float>> fft;
    // Per channel: the input partition being filled, zero-padded to fftLength.
    std::vector<QRVArray<float>> input;
    // Per channel: the last numPartitions - 2 input spectra, newest at spectrumPos.
    std::vector<std::vector<QRVArray<float>>> spectraRe, spectraIm;
    unsigned spectrumPos = 0;
    // Per channel: the tail output waiting to be added, indexed by sample time modulo ringLength.
    std::vector<QRVArray<float>> outputRing;
    unsigned ringPos = 0;
    unsigned fill = 0;
    // Per channel: spectrum accumulator; shared time-domain result.
    std::vector<QRVArray<float>> accRe, accIm;
    QRVArray<float> timeDomain;
    QRVArray<float> window;
};
