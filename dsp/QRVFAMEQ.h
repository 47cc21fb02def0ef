#pragma once

#include "dsp/QRVAudioBase.h"
#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVDirectConvolver.h"
#include "dsp/QRVEasingFloat.h"
#include "dsp/QRVFIRDesigner.h"
#include "dsp/QRVFIRKernel.h"
#include "dsp/QRVMirrorRingBuffer.h"
#include "dsp/QRVPartitionedConvolver.h"
#include "vector/QRVArray.h"

#include <memory>
#include <vector>

// An equaliser for an arbitrary magnitude response given in dB per FFT bin.
template <typename D>
class QRVFAMEQBase
{
public:
    virtual void prepare(const QRVAudioBase::Config& config, unsigned fftLength, bool linearPhase,
                         double windowScale) = 0;
    virtual ~QRVFAMEQBase() = default;
    virtual void reset() = 0;
    virtual void setRampTimeMs(D ms) = 0;
    virtual unsigned getNumBins() const = 0;
    virtual void getBinFrequencies(D* out) const = 0;
    virtual void setMagnitudesDb(const D* magnitudes) = 0;
    virtual void setResponse(D* frequencies, D* magnitudesDb, unsigned count) = 0;
    virtual bool process(QRVAudioBuffer& buffer, unsigned numSamples) = 0;
    // The double-precision signal as channel pointers: the DSP has no double buffer type.
    virtual bool process(D* const* channels, unsigned numChannels, unsigned numSamples) = 0;
};

// The response is realised as an FIR kernel (minimum or linear phase) convolved directly when it has at most
// 256 taps, else by partitioned FFT convolution. A new response crossfades in over 75 ms with equal-power
// gains; nothing is allocated after prepare.
template <typename T, typename D>
class QRVFAMEQ : public QRVFAMEQBase<D>
{
public:
    static constexpr unsigned directLimit = 256;

    QRVFAMEQ();
    ~QRVFAMEQ() override;

    void prepare(const QRVAudioBase::Config& config, unsigned fftLength, bool linearPhase,
                 double windowScale) override;
    void reset() override;
    void setRampTimeMs(D ms) override;
    unsigned getNumBins() const override { return numBins; }
    void getBinFrequencies(D* out) const override;
    void setMagnitudesDb(const D* magnitudes) override;
    void setResponse(D* frequencies, D* magnitudesDb, unsigned count) override;
    bool process(QRVAudioBuffer& buffer, unsigned numSamples) override;
    bool process(D* const* channels, unsigned numChannels, unsigned numSamples) override;

    // Filters channel pointers in place; the work behind both process operations.
    bool processChannels(T* const* channels, unsigned n);
    // A two-channel cascade pair to run on the output, for processThen.
    struct Then
    {
        const T* c0;
        T* d0;
        const T* c1;
        T* d1;
        unsigned sections;
    };
    // process of the two channels, and where the block is convolved directly with no new response on its way
    // (and the kernel allows it) the pair of cascades filters the output in step with the convolution: true
    // then, false when the cascades are left to the caller.
    bool processThen(T* const* channels, unsigned n, const Then& then);
    // Convolving directly, with no new response on its way and a history of zeros: silence gives silence and
    // leaves the equaliser as it is. (The partitioned engine counts its way through partitions, so it is never
    // taken as silent.)
    bool isSilent() const;

    unsigned numChannels = 0;
    unsigned maxBlock = 0;
    double sampleRate = 0.0;
    unsigned fftLength = 0;
    unsigned numBins = 0;
    bool linearPhase = false;

    QRVArray<D> magnitudes;
    QRVArray<D> impulse;
    QRVArray<D> window;
    QRVArray<T> kernelTaps;
    QRVFIRDesigner designer;
    std::unique_ptr<QRVFIRKernel> kernel;

    std::unique_ptr<QRVDirectConvolver> directA, directB;
    std::unique_ptr<QRVPartitionedConvolver> engineA, engineB;
    // 0: A is heard, 1: B.
    unsigned selector = 0;
    std::unique_ptr<QRVEasingFloat> fade;
    QRVAudioBuffer copy;
    QRVArray<T> gainOld, gainNew;
    QRVAudioBuffer floatBuffer;

    std::unique_ptr<QRVMirrorRingBuffer> fadeDelay;
    unsigned tailCount = 0;

    bool designPending = false;
    bool kernelReady = false;
    bool crossfading = false;
    bool firstBlock = true;
    bool directMode = false;
    bool newIsIdentity = false;
    bool activeIsIdentity = false;

    float partitionThresholdDb = -144.4944f;
    double lastDesignTime = 0.0;

private:
    void design();
    void swapKernel(bool immediate);
    void filterSide(unsigned side, T* const* channels, unsigned n);
    void finishCrossfade();
    void crossfadeBlock(T* const* channels, unsigned n);
    // processChannels, with then's cascades run on the output where the direct stage can take them beside its
    // convolution (*thenDone says whether they ran).
    bool processChannels(T* const* channels, unsigned n, const Then* then, bool* thenDone = nullptr);

    std::vector<T*> pieces;
};

extern template class QRVFAMEQBase<double>;
extern template class QRVFAMEQ<float, double>;
