#pragma once

#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVBiquad.h"
#include "dsp/QRVDelay.h"

#include <memory>

// Reads a delay line between stored frames. The optional pre-filter low-passes the signal before it is stored,
// so that reads at a changing rate alias less.
template <typename T>
class QRVInterpolator;

template <>
class QRVInterpolator<float>
{
public:
    using Function = float (*)(const float* p, float fraction);
    virtual ~QRVInterpolator() = default;
};

template <typename T>
class QRVInterpolatorOS;

template <>
class QRVInterpolatorOS<float> : public QRVInterpolator<float>
{
public:
    enum Kind
    {
        linear = 1
    };

    // Only the linear kind exists; any other kind falls back to it.
    explicit QRVInterpolatorOS(int kind = linear);
    ~QRVInterpolatorOS() override = default;

    // Frames the kind reads beyond the two neighbours (2, 6, 8 and 8 for kinds 1 to 4); the ring reserves them.
    static unsigned extraFrames(int kind);
    static float interpolateLinear(const float* p, float fraction);

    unsigned offset = 0;
    int kind = linear;
    Function function = &interpolateLinear;
    bool preFilterEnabled = false;
    std::unique_ptr<QRVBiquadM> preFilter;
};

template <typename T>
class QRVInterpolatedDelay;

template <>
class QRVInterpolatedDelay<float> : public QRVDelay<float>
{
public:
    QRVInterpolatedDelay() = default;

    // Room for delays up to maxDelay samples (fractional reads included) with blocks of up to blockSize frames.
    void prepareInterpolated(unsigned numChannels, unsigned blockSize, unsigned maxDelay);

    // Takes ownership of a per-channel filter that then runs on everything written.
    void setPreFilter(std::unique_ptr<QRVBiquadM> filter);

    void clear() override;
    void write(const QRVAudioBuffer& block, unsigned n) override;
    // delays[i] in samples; sample i of the newest block comes out delayed by exactly delays[i].
    void readVarying(const float* window, const float* delays, float* out, unsigned n, float windowLength) override;
    void readWindow(const float* window, unsigned windowLength, unsigned delay, float* out, unsigned n) override;

    // The second read offset; the first is the base's extraDelay.
    unsigned extraDelayB = 0;
    QRVAudioBuffer preFilterInput;
    QRVInterpolatorOS<float> interpolator;
};
