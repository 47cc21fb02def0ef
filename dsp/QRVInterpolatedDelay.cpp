/*
 * Stores a block in the base delay ring, through the pre-filter if one is set, and reads it back
 * at whole or fractional delays. Both reads count back from window position length, where the
 * newest block begins. interpolator is shared state: its kind sizes the ring, and its flag and
 * function steer write and the reads.
 */
#include "dsp/QRVInterpolatedDelay.h"

#include <algorithm>
#include <cmath>

QRVInterpolatorOS<float>::QRVInterpolatorOS(int k) : kind(k == linear ? k : linear)
{
}

unsigned QRVInterpolatorOS<float>::extraFrames(int k)
{
    static constexpr unsigned extra[] = {2, 6, 8, 8};
    return (k >= 1 && k <= 4) ? extra[k - 1] : extra[0];
}

float QRVInterpolatorOS<float>::interpolateLinear(const float* p, float fraction)
{
    return p[0] + fraction * (p[1] - p[0]);
}

void QRVInterpolatedDelay<float>::prepareInterpolated(unsigned numChannels, unsigned blockSize, unsigned maxDelay)
{
    prepare(numChannels, blockSize, maxDelay + QRVInterpolatorOS<float>::extraFrames(interpolator.kind));
    // Allocated even with no pre-filter yet, so that write finds room when setPreFilter is called
    // later.
    preFilterInput = QRVAudioBuffer(numChannels);
    preFilterInput.allocate(blockSize);
}

void QRVInterpolatedDelay<float>::setPreFilter(std::unique_ptr<QRVBiquadM> filter)
{
    interpolator.preFilter = std::move(filter);
    // write dereferences preFilter on the strength of this flag, so the two must change together;
    // a null filter turns filtering off.
    interpolator.preFilterEnabled = interpolator.preFilter != nullptr;
}

void QRVInterpolatedDelay<float>::clear()
{
    if (interpolator.preFilter)
        for (auto& f : interpolator.preFilter->filters)
            f->reset();
    QRVDelay<float>::clear();
}

void QRVInterpolatedDelay<float>::write(const QRVAudioBuffer& block, unsigned n)
{
    if (!interpolator.preFilterEnabled)
    {
        QRVDelay<float>::write(block, n);
        return;
    }
    // The filters work in place, so they run on a copy and the caller's block stays unfiltered.
    // Channels beyond the number of filters are stored as they came.
    preFilterInput.copyFrom(block, n);
    const unsigned channels = std::min<unsigned>(preFilterInput.numChannels,
                                                 static_cast<unsigned>(interpolator.preFilter->filters.size()));
    for (unsigned c = 0; c < channels; ++c)
        interpolator.preFilter->filters[c]->process(preFilterInput[c], n);
    QRVDelay<float>::write(preFilterInput, n);
}

void QRVInterpolatedDelay<float>::readVarying(const float* win, const float* delays, float* out, unsigned n,
                                              float length)
{
    const float base = length - static_cast<float>(extraDelay) - static_cast<float>(extraDelayB);
    const QRVInterpolator<float>::Function f = interpolator.function;
    const long offset = static_cast<long>(interpolator.offset);
    // Last to first, so that out may be the buffer the caller reads delays from.
    for (unsigned i = n; i-- > 0;)
    {
        // With length 100, no extra delays and delays[0] = 2.25, t is 97.75: a quarter of win[97]
        // plus three quarters of win[98]. trunc rounds down just for t >= 0, so a delay must not
        // exceed base.
        const float t = base - delays[i];
        const float whole = std::trunc(t);
        out[i] = f(win + static_cast<long>(whole) + static_cast<long>(i) - offset, t - whole);
    }
}

void QRVInterpolatedDelay<float>::readWindow(const float* win, unsigned length, unsigned delay, float* out,
                                             unsigned n)
{
    // Unsigned arithmetic: the three delays together must not exceed length, or start wraps to a
    // huge index.
    const unsigned start = length - (delay + extraDelay + extraDelayB);
    if (!interpolator.preFilterEnabled)
    {
        std::copy(win + start, win + start + n, out);
        return;
    }
    const QRVInterpolator<float>::Function f = interpolator.function;
    const long offset = static_cast<long>(interpolator.offset);
    for (unsigned i = 0; i < n; ++i)
        out[i] = f(win + static_cast<long>(start) + static_cast<long>(i) - offset, 0.0f);
}
