#pragma once

#include "dsp/QRVAudioBase.h"
#include "dsp/QRVEasingFloat.h"
#include "vector/QRVArray.h"

// A switch between two states. A request made while a change is under way becomes the new target and is
// started only once the running change is over.
template <typename T, typename State>
class QRVSwitcheroo;

template <>
class QRVSwitcheroo<float, bool>
{
public:
    virtual ~QRVSwitcheroo() = default;

    void requestState(bool v)
    {
        const bool effective = fading ? target : state;
        if (effective != v)
            pending = true;
        if (pending)
            target = v;
    }

    bool state = false;
    bool target = false;
    bool fading = false;
    bool pending = false;
};

template <typename T, typename State>
class QRVCrossfaded;

// A boolean switch whose changes are crossfaded over a fixed time by an easing running from 0 to 1.
template <>
class QRVCrossfaded<float, bool> : public QRVSwitcheroo<float, bool>
{
public:
    enum Law
    {
        linear = 0,
        equalPower = 1
    };

    QRVCrossfaded(const QRVAudioBase::Config& config, int law);
    ~QRVCrossfaded() override = default;

    virtual void setImmediate(bool v);
    virtual void setFadeTimeMs(float ms);

    // Once per block, before the easing is rendered: ends a finished fade or starts a pending one.
    void step();
    // Per channel while fading, after the easing is rendered. dst may be either signal.
    void mix(float* dst, const float* onSignal, const float* offSignal, unsigned n);

    float fadeTimeMs = 0.0f;
    int law;
    QRVEasingFloat easing;
    QRVArray<float> scratch;
    bool fadeTo = false;
};
