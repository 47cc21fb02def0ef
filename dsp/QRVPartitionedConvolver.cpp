/*
 * Cuts every block at partition boundaries, filters each piece with the head at once and adds the
 * tail that earlier partitions left in the output ring. A completed partition's spectrum joins the
 * line of older ones, from which computeTail later fills the ring ahead of the read position. The
 * accumulators, timeDomain and window are scratch shared by these steps, so each step clears or
 * overwrites what it uses. load and setIdentity both restart the signal from silence.
 */
#include "dsp/QRVPartitionedConvolver.h"

#include "vector/vQRV_KernelForwards.h"
#include "vector/vQRV_simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QRVPartitionedConvolver::QRVPartitionedConvolver(unsigned channels, unsigned taps)
    : numChannels(channels), length(taps), numPartitions((taps + partitionLength - 1) / partitionLength),
      head(channels, partitionLength, headLength), headKernel(headLength), head0Re(bins, true), head0Im(bins, true),
      head1Re(bins, true), head1Im(bins, true),
      fft(std::make_unique<vQRV_FFT::FFTData<vQRV_FFT::Real, float>>(fftLength)),
      numSpectra(std::max(numPartitions, 3u)), timeDomain(fftLength, true), window(fftLength, true)
{
    // 1000 taps make 8 partitions, of which 6 are tail; a kernel of up to 256 taps has no tail at
    // all.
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
        // Just the first half is ever filled. The zeros behind it leave room for the 255 samples
        // that 128 inputs and 128 taps produce, so the circular product does not wrap onto itself.
        input.emplace_back(fftLength, true);
        outputRing.emplace_back(ringLength, true);
        headOverlap.emplace_back(partitionLength, true);
        accRe.emplace_back(bins, true);
        accIm.emplace_back(bins, true);
        for (unsigned p = 0; p < numSpectra; ++p)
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
    // Taps beyond the length given to the constructor are dropped, since no partitions exist for
    // them.
    const unsigned L = std::min(kernel.effectiveLength, length);
    const float* taps = kernel.taps.data();

    float peak = 0.0f;
    for (unsigned k = 0; k < L; ++k)
        peak = std::max(peak, std::fabs(taps[k]));
    // The threshold is relative to the largest tap: a peak of 0.5 at -60 dB gives 0.0005.
    threshold = peak * std::pow(10.0f, thresholdDb / 20.0f);

    // Clearing first leaves zeros behind a kernel shorter than the head, which is then declared at
    // its full 256 taps.
    headKernel.taps.clear();
    std::copy(taps, taps + std::min(L, headLength), headKernel.taps.data());
    headKernel.identity = false;
    headKernel.effectiveLength = headLength;
    head.setKernel(headKernel);

    // The spectra carry the inverse transform's 1/fftLength, so products come back at unit gain.
    const float scale = 1.0f / static_cast<float>(fftLength);
    const auto spectrumOf = [&](unsigned begin, unsigned end, float* re, float* im) {
        window.clear();
        for (unsigned k = begin; k < end; ++k)
            window[k - begin] = taps[k] * scale;
        vQRV_FFT::Fwd_RtoC_execute(fft.get(), window.data(), re, im);
    };
    spectrumOf(0, std::min(L, partitionLength), head0Re.data(), head0Im.data());
    // A kernel of 100 taps yields the empty range 128 to 128, hence a zero spectrum for the second
    // head partition.
    spectrumOf(partitionLength, std::max(std::min(L, headLength), partitionLength), head1Re.data(), head1Im.data());

    numActiveTail = 0;
    for (unsigned p = 0; p < partitionActive.size(); ++p)
    {
        partitionRe[p].clear();
        partitionIm[p].clear();
        // With L = 300, tail partition 0 holds taps 256 to 299, while partition 1 would begin at
        // 384, past the end, and stays inactive.
        const unsigned begin = headLength + p * partitionLength;
        const unsigned end = std::min(begin + partitionLength, L);
        float sum = 0.0f;
        for (unsigned k = begin; k < end; ++k)
            sum += std::fabs(taps[k]);
        // The sum of magnitudes bounds how far this partition can amplify any input. The
        // comparison is strict, so an all-zero kernel, whose threshold is 0, has no active tail.
        partitionActive[p] = begin < end && sum > threshold;
        if (!partitionActive[p])
            continue;
        ++numActiveTail;
        spectrumOf(begin, end, partitionRe[p].data(), partitionIm[p].data());
    }
    // The ring and the overlap may still hold output made with the previous kernel.
    clear();
}

void QRVPartitionedConvolver::clear()
{
    head.clear();
    for (unsigned c = 0; c < numChannels; ++c)
    {
        input[c].clear();
        outputRing[c].clear();
        headOverlap[c].clear();
        for (auto& s : spectraRe[c])
            s.clear();
        for (auto& s : spectraIm[c])
            s.clear();
    }
    spectrumPos = 0;
    ringPos = 0;
    fill = 0;
    // The next frequency-domain head then rebuilds its overlap from the cleared spectra, which
    // gives silence.
    overlapValid = false;
    tailPending = false;
}

void QRVPartitionedConvolver::process(float* const* channels, unsigned n)
{
    if (identity)
        return;
    unsigned offset = 0;
    while (offset < n)
    {
        // No piece crosses a partition boundary: a block of 300 arriving at fill 100 is cut into
        // 28, 128, 128 and 16. A piece of 128 is possible just at fill 0.
        const unsigned m = std::min(n - offset, partitionLength - fill);
        if (m == partitionLength)
            headInFrequencyDomain(channels, offset);
        else
        {
            for (unsigned c = 0; c < numChannels; ++c)
            {
                float* x = channels[c] + offset;
                // The input must be saved before head.process replaces it with output in the same
                // memory.
                std::memcpy(input[c].data() + fill, x, m * sizeof(float));
                head.process(c, x, m);
            }
        }
        // Follows the head, which overwrites the channel; a tail added earlier would be lost or
        // filtered again.
        addTail(channels, offset, m);
        ringPos = (ringPos + m) % ringLength;
        fill += m;
        offset += m;
        if (fill == partitionLength)
        {
            // A full piece has already pushed its spectrum and left a valid overlap; pushing again
            // would enter the same partition twice.
            if (m != partitionLength)
            {
                // Two pieces of 64 reach this point with the tail pending, as the first stops at
                // exactly half. It must be computed before the push, because computeTail takes the
                // spectrum at spectrumPos as the one it is due for.
                if (tailPending)
                    computeTail();
                pushSpectrum();
                overlapValid = false;
            }
            fill = 0;
            // The tail of this partition is due one partition from now: it waits until the next partition is
            // half full, so that the transforms and the products fall in different blocks.
            tailPending = numActiveTail > 0;
            // ringPos has already moved to the partition's end. The first tail tap is number 256,
            // so the partition's first sample, 128 back, is first heard in the tail 128 ahead.
            tailStart = (ringPos + partitionLength) % ringLength;
        }
        else if (tailPending && fill > partitionLength / 2)
            computeTail();
    }
}

// The newest complete input partition's spectrum moves to the front of the spectrum line.
void QRVPartitionedConvolver::pushSpectrum()
{
    // Stepping backwards overwrites the oldest slot and leaves the spectrum k partitions older at
    // spectrumPos + k, modulo numSpectra.
    spectrumPos = spectrumPos == 0 ? numSpectra - 1 : spectrumPos - 1;
    for (unsigned c = 0; c < numChannels; ++c)
        vQRV_FFT::Fwd_RtoC_execute(fft.get(), input[c].data(), spectraRe[c][spectrumPos].data(),
                                   spectraIm[c][spectrumPos].data());
}

// Adds to the accumulators, so callers clear them before the first product of a sum. Channels go
// in pairs, with an odd last one handled alone.
void QRVPartitionedConvolver::accumulate(unsigned slot, const float* hr, const float* hi)
{
    unsigned c = 0;
    for (; c + 1 < numChannels; c += 2)
        vQRV_zvMulAdd2(spectraRe[c][slot].data(), spectraIm[c][slot].data(), spectraRe[c + 1][slot].data(),
                       spectraIm[c + 1][slot].data(), hr, hi, accRe[c].data(), accIm[c].data(), accRe[c + 1].data(),
                       accIm[c + 1].data(), bins, true);
    for (; c < numChannels; ++c)
        vQRV_zvMulAdd(spectraRe[c][slot].data(), spectraIm[c][slot].data(), hr, hi, accRe[c].data(),
                      accIm[c].data(), bins, true);
}

// A piece that is exactly one input partition: its head output is the first half of the inverse transform of
// X_j H0 + X_j-1 H1, plus the second half of the previous partition's X_j-1 H0 + X_j-2 H1.
void QRVPartitionedConvolver::headInFrequencyDomain(float* const* channels, unsigned offset)
{
    for (unsigned c = 0; c < numChannels; ++c)
    {
        std::memcpy(input[c].data(), channels[c] + offset, partitionLength * sizeof(float));
        // Keeps the direct head's history current although it produces no output here, so that a
        // shorter piece can follow without a gap.
        head.pushHistory(c, channels[c] + offset, partitionLength);
    }
    if (!overlapValid)
    {
        // The previous partition ran directly: its overlap comes from the two spectra before this one.
        for (unsigned c = 0; c < numChannels; ++c)
        {
            accRe[c].clear();
            accIm[c].clear();
        }
        accumulate(spectrumPos, head0Re.data(), head0Im.data());
        accumulate((spectrumPos + 1) % numSpectra, head1Re.data(), head1Im.data());
        for (unsigned c = 0; c < numChannels; ++c)
        {
            vQRV_FFT::Inv_CtoR_execute(fft.get(), accRe[c].data(), accIm[c].data(), timeDomain.data());
            std::memcpy(headOverlap[c].data(), timeDomain.data() + partitionLength, partitionLength * sizeof(float));
        }
    }

    // The pending tail belongs to the previous partition, so it has to be computed while that one
    // is still at spectrumPos.
    if (tailPending)
        computeTail();
    pushSpectrum();
    for (unsigned c = 0; c < numChannels; ++c)
    {
        accRe[c].clear();
        accIm[c].clear();
    }
    accumulate(spectrumPos, head0Re.data(), head0Im.data());
    accumulate((spectrumPos + 1) % numSpectra, head1Re.data(), head1Im.data());
    for (unsigned c = 0; c < numChannels; ++c)
    {
        vQRV_FFT::Inv_CtoR_execute(fft.get(), accRe[c].data(), accIm[c].data(), timeDomain.data());
        float* x = channels[c] + offset;
        vQRV_simd->vAdd(timeDomain.data(), headOverlap[c].data(), x, partitionLength);
        // Replaced after the addition above has used the old overlap; this half is for the next
        // partition.
        std::memcpy(headOverlap[c].data(), timeDomain.data() + partitionLength, partitionLength * sizeof(float));
    }
    overlapValid = true;
}

void QRVPartitionedConvolver::addTail(float* const* channels, unsigned offset, unsigned n)
{
    const unsigned first = std::min(n, ringLength - ringPos);
    for (unsigned c = 0; c < numChannels; ++c)
    {
        float* x = channels[c] + offset;
        float* ring = outputRing[c].data();
        vQRV_simd->vAdd(ring + ringPos, x, first);
        // Slots are zeroed once read because computeTail adds to the ring, and old output would
        // otherwise return when the position comes round again.
        std::fill(ring + ringPos, ring + ringPos + first, 0.0f);
        if (first < n)
        {
            vQRV_simd->vAdd(ring, x + first, n - first);
            std::fill(ring, ring + (n - first), 0.0f);
        }
    }
}

// The newest input spectrum and the older ones, times the tail partitions, give the tail for the 256 samples
// that begin one partition after the newest input partition ended.
void QRVPartitionedConvolver::computeTail()
{
    tailPending = false;
    for (unsigned c = 0; c < numChannels; ++c)
    {
        accRe[c].clear();
        accIm[c].clear();
    }
    // Tail partition p (kernel partition p + 2) meets the input spectrum p partitions older than the newest.
    for (unsigned p = 0; p < partitionActive.size(); ++p)
        if (partitionActive[p])
            accumulate((spectrumPos + p) % numSpectra, partitionRe[p].data(), partitionIm[p].data());

    const unsigned start = tailStart;
    // A tailStart of 384 puts the first 128 samples at 384 to 511 and the other 128 at 0 to 127.
    // Results are added because the second half of one partition's tail overlaps the first half of
    // the next one's. The last sample lies less than 384 past the partition's end, so the 512
    // slots hold it without meeting unread output from another time.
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
