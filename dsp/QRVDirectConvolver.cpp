/*
 * Filters by keeping each channel's last L inputs in front of the new block, so that an output is
 * one dot product over contiguous samples. process copies the input behind the history, convolves
 * into the caller's buffer and slides the newest L samples to the front. The paired path and
 * pushHistory leave the history in the same form, so they can be mixed with process from block to
 * block.
 */
#include "dsp/QRVDirectConvolver.h"

#include "dsp/QRVSilence.h"
#include "vector/vQRV_conv.h"

#include <algorithm>
#include <cstring>

// A maxBlock of at least 1 keeps the loop in process advancing; it is declared before the buffers
// because their sizes use it.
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
    // Only the first L samples count, as the room behind them is overwritten before it is read.
    for (const auto& h : history)
        if (!qrvAllBitsZero(h.data(), kernel.length))
            return false;
    return true;
}

void QRVDirectConvolver::updateReversed()
{
    const unsigned e = kernel.effectiveLength;
    // For e = 3 this stores taps[2], taps[1], taps[0], so taps[0] meets the newest sample.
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

bool QRVDirectConvolver::processPairThenBiquadPair(float* x0, float* x1, unsigned n, const float* c0, float* d0,
                                                   const float* c1, float* d1, unsigned sections)
{
    const unsigned L = kernel.length;
    const unsigned e = kernel.effectiveLength;
    // Everything is tested before anything is written, so on false the caller can still filter the
    // untouched block another way. The block is not split here, hence the maxBlock limit.
    if (numChannels < 2 || n < pairFilterMinimum || n > maxBlock || e == 0 ||
        !vQRV_convForwardPairThenBiquadPairRuns(sections))
        return false;
    float* h0 = history[0].data();
    float* h1 = history[1].data();
    std::memcpy(h0 + L, x0, n * sizeof(float));
    std::memcpy(h1 + L, x1, n * sizeof(float));
    vQRV_vConvForwardPairThenBiquadPair(h0 + L + 1 - e, h1 + L + 1 - e, reversed.data(), x0, x1, n, e, c0, d0, c1, d1,
                                        sections);
    std::memmove(h0, h0 + n, L * sizeof(float));
    std::memmove(h1, h1 + n, L * sizeof(float));
    return true;
}

void QRVDirectConvolver::pushHistory(unsigned channel, const float* x, unsigned n)
{
    const unsigned L = kernel.length;
    float* h = history[channel].data();
    // With L = 4, n = 6 keeps only x[2] to x[5], while n = 1 moves three old samples forward and
    // puts x[0] in h[3].
    if (n >= L)
    {
        std::memcpy(h, x + (n - L), L * sizeof(float));
        return;
    }
    std::memmove(h, h + n, (L - n) * sizeof(float));
    std::memcpy(h + (L - n), x, n * sizeof(float));
}
