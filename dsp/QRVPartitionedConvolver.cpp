#include "dsp/QRVPartitionedConvolver.h"

#include "vector/vQRV_KernelForwards.h"
#include "vector/vQRV_simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QRVPartitionedConvolver::QRVPartitionedConvolver(unsigned channels, unsigned taps)
    : numChannels(channels), length(taps), numPartitions((taps + partitionLength - 1) / partitionLength),
      head(channels, partitionLength, headLength), headKernel(headLength),
      fft(std::make_unique<vQRV_FFT::FFTData<vQRV_FFT::Real, float>>(fftLength)), timeDomain(fftLength, true),
      window(fftLength, true)
{
    const unsigned tail = numPartitions > 2 ? numPartitions - 2 : 0;
    for (unsigned p = 0; p < tail; ++p)
    {
        partitionRe.emplace_back(bins, true);
        partitionIm.emplace_back(bins, true);
    }
    partitionActive.assign(tail, 0);
    spectraRe.resize(numChannels);
    spectraIm.resize(numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
    {
        input.emplace_back(fftLength, true);
        outputRing.emplace_back(ringLength, true);
        accRe.emplace_back(bins, true);
        accIm.emplace_back(bins, true);
        for (unsigned p = 0; p < tail; ++p)
        {
            spectraRe[c].emplace_back(bins, true);
            spectraIm[c].emplace_back(bins, true);
        }
    }
}

void QRVPartitionedConvolver::setIdentity()
{
    identity = true;
    clear();
}

void QRVPartitionedConvolver::load(const QRVFIRKernel& kernel, float thresholdDb)
{
    identity = false;
    const unsigned L = std::min(kernel.effectiveLength, length);
    const float* taps = kernel.taps.data();

    float peak = 0.0f;
    for (unsigned k = 0; k < L; ++k)
        peak = std::max(peak, std::fabs(taps[k]));
    threshold = peak * std::pow(10.0f, thresholdDb / 20.0f);

    headKernel.taps.clear();
    std::copy(taps, taps + std::min(L, headLength), headKernel.taps.data());
    headKernel.identity = false;
    headKernel.effectiveLength = headLength;
    head.setKernel(headKernel);

    numActiveTail = 0;
    const float scale = 1.0f / static_cast<float>(fftLength);
    for (unsigned p = 0; p < partitionActive.size(); ++p)
    {
        partitionRe[p].clear();
        partitionIm[p].clear();
        const unsigned begin = headLength + p * partitionLength;
        const unsigned end = std::min(begin + partitionLength, L);
        float sum = 0.0f;
        for (unsigned k = begin; k < end; ++k)
            sum += std::fabs(taps[k]);
        partitionActive[p] = begin < end && sum > threshold;
        if (!partitionActive[p])
            continue;
        ++numActiveTail;
        window.clear();
        for (unsigned k = begin; k < end; ++k)
            window[k - begin] = taps[k] * scale;
        vQRV_FFT::Fwd_RtoC_execute(fft.get(), window.data(), partitionRe[p].data(), partitionIm[p].data());
    }
    clear();
}

void QRVPartitionedConvolver::clear()
{
    head.clear();
    for (unsigned c = 0; c < numChannels; ++c)
    {
        input[c].clear();
        outputRing[c].clear();
        for (auto& s : spectraRe[c])
            s.clear();
        for (auto& s : spectraIm[c])
            s.clear();
    }
    spectrumPos = 0;
    ringPos = 0;
    fill = 0;
}

void QRVPartitionedConvolver::process(float* const* channels, unsigned n)
{
    if (identity)
        return;
    unsigned offset = 0;
    while (offset < n)
    {
        const unsigned m = std::min(n - offset, partitionLength - fill);
        const unsigned first = std::min(m, ringLength - ringPos);
        for (unsigned c = 0; c < numChannels; ++c)
        {
            float* x = channels[c] + offset;
            std::memcpy(input[c].data() + fill, x, m * sizeof(float));
            head.process(c, x, m);
            float* ring = outputRing[c].data();
            vQRV_simd->vAdd(ring + ringPos, x, first);
            std::fill(ring + ringPos, ring + ringPos + first, 0.0f);
            if (first < m)
            {
                vQRV_simd->vAdd(ring, x + first, m - first);
                std::fill(ring, ring + (m - first), 0.0f);
            }
        }
        ringPos = (ringPos + m) % ringLength;
        fill += m;
        offset += m;
        if (fill == partitionLength)
        {
            completePartition();
            fill = 0;
        }
    }
}

// The input partition just completed began one partition ago. Its spectrum and the older ones, times the tail
// partitions, give the tail for the 256 samples that begin one partition from now.
void QRVPartitionedConvolver::completePartition()
{
    const unsigned tail = static_cast<unsigned>(partitionActive.size());
    if (tail == 0)
        return;
    spectrumPos = spectrumPos == 0 ? tail - 1 : spectrumPos - 1;
    for (unsigned c = 0; c < numChannels; ++c)
    {
        vQRV_FFT::Fwd_RtoC_execute(fft.get(), input[c].data(), spectraRe[c][spectrumPos].data(),
                                   spectraIm[c][spectrumPos].data());
        accRe[c].clear();
        accIm[c].clear();
    }
    if (numActiveTail == 0)
        return;

    // Tail partition p (kernel partition p + 2) meets the input spectrum p partitions older than the newest.
    for (unsigned p = 0; p < tail; ++p)
    {
        if (!partitionActive[p])
            continue;
        const unsigned slot = (spectrumPos + p) % tail;
        const float* hr = partitionRe[p].data();
        const float* hi = partitionIm[p].data();
        unsigned c = 0;
        for (; c + 1 < numChannels; c += 2)
            vQRV_zvMulAdd2(spectraRe[c][slot].data(), spectraIm[c][slot].data(), spectraRe[c + 1][slot].data(),
                           spectraIm[c + 1][slot].data(), hr, hi, accRe[c].data(), accIm[c].data(),
                           accRe[c + 1].data(), accIm[c + 1].data(), bins, true);
        for (; c < numChannels; ++c)
            vQRV_zvMulAdd(spectraRe[c][slot].data(), spectraIm[c][slot].data(), hr, hi, accRe[c].data(),
                          accIm[c].data(), bins, true);
    }

    const unsigned start = (ringPos + partitionLength) % ringLength;
    const unsigned first = std::min(fftLength, ringLength - start);
    for (unsigned c = 0; c < numChannels; ++c)
    {
        vQRV_FFT::Inv_CtoR_execute(fft.get(), accRe[c].data(), accIm[c].data(), timeDomain.data());
        float* ring = outputRing[c].data();
        vQRV_simd->vAdd(timeDomain.data(), ring + start, first);
        if (first < fftLength)
            vQRV_simd->vAdd(timeDomain.data() + first, ring, fftLength - first);
    }
}
