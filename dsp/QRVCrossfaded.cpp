/*
 * Turns requests for a boolean state into crossfades between two signals. For each block the owner
 * calls step, renders the easing, then calls mix per channel, which weights the signals by the
 * easing's values. state stays on the old side until the fade is over, and only then can a pending
 * request start the next one.
 */
#include "dsp/QRVCrossfaded.h"

#include <cstring>
#include <limits>

QRVCrossfaded<float, bool>::QRVCrossfaded(const QRVAudioBase::Config& config, int fadeLaw)
    : law(fadeLaw), easing(config)
{
    easing.forceValue(0.0f);
    // The first fade jumps straight to its end unless the easing has been rendered before it.
    easing.snapNext = true;
    easing.minValue = 0.0f;
    easing.hasMin = true;
    easing.maxValue = 1.0f;
    easing.hasMax = true;
    easing.range = 1.0f;
    if (law == equalPower)
        scratch = QRVArray<float>(easing.blockSize, true);
    setFadeTimeMs(100.0f);
}

void QRVCrossfaded<float, bool>::setFadeTimeMs(float ms)
{
    easing.range = 1.0f;
    // At 48000 Hz, 100 ms gives 1/4800 per sample, so a fade takes 4800 samples; the infinite step
    // for 0 ms makes setTarget jump. A fade already running keeps its length.
    easing.maxStep = ms == 0.0f ? std::numeric_limits<float>::infinity()
                                : static_cast<float>(1000.0 / ms / easing.sampleRate);
    fadeTimeMs = ms;
}

void QRVCrossfaded<float, bool>::setImmediate(bool v)
{
    easing.forceValue(0.0f);
    state = target = fadeTo = v;
    fading = pending = false;
}

void QRVCrossfaded<float, bool>::step()
{
    // The easing still reports ramping after the block that reaches 1, so a fade ends only after
    // one more block, rendered as constant 1.
    if (fading && !easing.isRamping())
    {
        fading = false;
        state = fadeTo;
        easing.forceValue(0.0f);
    }
    else if (!fading && pending)
    {
        fading = true;
        pending = false;
        fadeTo = target;
        easing.setTarget(1.0f, 0.25f);
    }
}

void QRVCrossfaded<float, bool>::mix(float* dst, const float* onSignal, const float* offSignal, unsigned n)
{
    const float* const from = state ? onSignal : offSignal;
    const float* const to = fadeTo ? onSignal : offSignal;
    if (from == to)
    {
        if (dst != from)
            std::memmove(dst, from, n * sizeof(float));
        return;
    }
    if (law == equalPower)
    {
        easing.crossfadeEqualPower(scratch.data(), to, from, dst, n);
        return;
    }
    const float* const v = easing.values.data();
    if (easing.isRamping())
    {
        for (unsigned k = 0; k < n; ++k)
        {
            const float fresh = to[k] * v[k];
            const float old = from[k] * (1.0f - v[k]);
            dst[k] = fresh + old;
        }
        return;
    }
    const float w = v[0];
    if (w == 0.0f || w == 1.0f)
    {
        const float* const src = w == 0.0f ? from : to;
        if (dst != src)
            std::memmove(dst, src, n * sizeof(float));
        return;
    }
    for (unsigned k = 0; k < n; ++k)
        dst[k] = from[k] + w * (to[k] - from[k]);
}
