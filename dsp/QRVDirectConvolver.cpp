#include "dsp/QRVDirectConvolver.h"

#include "dsp/QRVSilence.h"
#include "vector/vQRV_conv.h"

#include <algorithm>
#include <cstring>

QRVDirectConvolver::QRVDirectConvolver(unsigned channels, unsigned block, unsigned taps)
    : kernel(taps), numChannels(channels), maxBlock(std::max(block, 1u)), scratch(taps + maxBlock, true),
      reversed(taps, true)
{
    history.reserve(numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
        history.emplace_back(taps + maxBlock, true);
    updateReversed();
}

void QRVDirectConvolver::setKernel(const QRVFIRKernel& k)
{
    kernel = k;
    updateReversed();
    clear();
}

void QRVDirectConvolver::clear()
{
    for (auto& h : history)
        h.clear();
}

bool QRVDirectConvolver::historyIsSilent() const
{
    for (const auto& h : history)
        if (!qrvAllBitsZero(h.data(), kernel.length))
            return false;
    return true;
}

void QRVDirectConvolver::updateReversed()
{
    const unsigned e = kernel.effectiveLength;
    for (unsigned j = 0; j < e; ++j)
        reversed[j] = kernel.taps[e - 1 - j];
}

void QRVDirectConvolver::process(unsigned channel, float* x, unsigned n)
{
    const unsigned L = kernel.length;
    const unsigned e = kernel.effectiveLength;
    float* h = history[channel].data();
    while (n > 0)
    {
        const unsigned m = std::min(n, maxBlock);
        std::memcpy(h + L, x, m * sizeof(float));
        // out[i] = sum over k < e of taps[k] * h[L + i - k]
        if (e > 0)
            vQRV_vConvForward(h + L + 1 - e, reversed.data(), x, m, e);
        else
            std::fill(x, x + m, 0.0f);
        std::memmove(h, h + m, L * sizeof(float));
        x += m;
        n -= m;
    }
}

void QRVDirectConvolver::pushHistory(unsigned channel, const float* x, unsigned n)
{
    const unsigned L = kernel.length;
    float* h = history[channel].data();
    if (n >= L)
    {
        std::memcpy(h, x + (n - L), L * sizeof(float));
        return;
    }
    std::memmove(h, h + n, (L - n) * sizeof(float));
    std::memcpy(h + (L - n), x, n * sizeof(float));
}
