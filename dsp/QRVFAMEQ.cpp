/*
 * Turns per-bin dB magnitudes into an FIR kernel and filters audio with it in place, changing
 * response by crossfading between two convolver sides. New magnitudes go through design(), which
 * fills the one shared kernel and raises kernelReady; the next processed block has swapKernel load
 * it into the side that is not heard and starts the fade. selector names the heard side and flips
 * when the fade ends. Magnitudes that arrive during a fade only set designPending and are designed
 * by the first block after it. prepare must come first, since it creates the convolvers, kernel
 * and fade that processing dereferences.
 */
#include "dsp/QRVFAMEQ.h"

#include "dsp/QRVFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

template <typename T, typename D>
QRVFAMEQ<T, D>::QRVFAMEQ() = default;

template <typename T, typename D>
QRVFAMEQ<T, D>::~QRVFAMEQ() = default;

template <typename T, typename D>
void QRVFAMEQ<T, D>::prepare(const QRVAudioBase::Config& config, unsigned length, bool linear, double windowScale)
{
    numChannels = static_cast<unsigned>(std::max(config.numChannels, 1));
    maxBlock = static_cast<unsigned>(std::max(config.blockSize, 1));
    sampleRate = config.sampleRate;
    fftLength = 1;
    // Rounds up to a power of two, so 3000 becomes 4096 with 2048 bins; a length of 0 gives one
    // tap and no bins.
    while (fftLength < length)
        fftLength <<= 1;
    numBins = fftLength / 2;
    linearPhase = linear;

    fade = std::make_unique<QRVEasingFloat>(
        QRVAudioBase::Config{static_cast<int>(maxBlock), sampleRate, config.resetter, 1});
    fade->range = 1.0f;
    // Largest change per sample: at 48 kHz about 0.000278, so a full 0 to 1 ramp takes 3600
    // samples.
    fade->maxStep = static_cast<float>(13.3333 / sampleRate);
    // crossfadeBlock takes the square root of both the fade value and one minus it, so the value
    // has to stay within 0 and 1.
    fade->minValue = 0.0f;
    fade->hasMin = true;
    fade->maxValue = 1.0f;
    fade->hasMax = true;

    // Built in direct mode as well, because reset clears both engines without checking the mode.
    engineA = std::make_unique<QRVPartitionedConvolver>(numChannels, fftLength);
    engineB = std::make_unique<QRVPartitionedConvolver>(numChannels, fftLength);
    directMode = fftLength <= directLimit;
    directA.reset();
    directB.reset();
    if (directMode)
    {
        directA = std::make_unique<QRVDirectConvolver>(numChannels, maxBlock, fftLength);
        directB = std::make_unique<QRVDirectConvolver>(numChannels, maxBlock, fftLength);
    }
    kernel = std::make_unique<QRVFIRKernel>(fftLength);
    kernel->setIdentity(linearPhase ? numBins : 0);

    copy = QRVAudioBuffer(numChannels);
    copy.allocate(maxBlock);
    floatBuffer = QRVAudioBuffer(numChannels);
    floatBuffer.allocate(maxBlock);
    pieces.assign(numChannels, nullptr);
    magnitudes = QRVArray<D>(numBins, true);
    impulse = QRVArray<D>(fftLength, true);
    window = QRVArray<D>(fftLength, true);
    kernelTaps = QRVArray<T>(fftLength, true);
    gainOld = QRVArray<T>(maxBlock, true);
    gainNew = QRVArray<T>(maxBlock, true);

    // Beta shrinks as the kernel grows: with windowScale 1 and 4096 taps it is 15 for minimum
    // phase and 7.5 for linear phase.
    const double beta = windowScale * 61440.0 / fftLength * (linearPhase ? 0.5 : 1.0);
    kaiserWindow(window.data(), fftLength, !linearPhase, beta);
    designer.prepare(&sampleRate, fftLength, linearPhase);

    fadeDelay.reset();
    if (linearPhase)
    {
        fadeDelay = std::make_unique<QRVMirrorRingBuffer>(1, maxBlock + fftLength, false);
        // The leading N/2 zeros make the gain curve come out as late as the signal leaves a
        // linear-phase kernel.
        fadeDelay->writeConstant(numBins, 0.0f);
    }
    tailCount = 0;

    designPending = false;
    // The identity kernel counts as ready, so the first block loads it into side B before any
    // filtering; neither side holds a kernel until then.
    kernelReady = true;
    crossfading = false;
    firstBlock = true;
    selector = 0;
    newIsIdentity = activeIsIdentity = false;
}

template <typename T, typename D>
void QRVFAMEQ<T, D>::setRampTimeMs(D ms)
{
    fade->range = 1.0f;
    fade->maxStep = static_cast<float>(1000.0 / ms / sampleRate);
}

template <typename T, typename D>
void QRVFAMEQ<T, D>::getBinFrequencies(D* out) const
{
    for (unsigned k = 0; k < numBins; ++k)
        out[k] = static_cast<D>(k) * sampleRate / fftLength;
}

// A null pointer means flat, 0 dB in every bin. While a crossfade runs only the magnitudes are
// stored, so several calls within one fade lead to a single design of the last values.
template <typename T, typename D>
void QRVFAMEQ<T, D>::setMagnitudesDb(const D* m)
{
    if (m == nullptr)
        magnitudes.clear();
    else if (m != magnitudes.data())
        std::copy(m, m + numBins, magnitudes.data());
    if (crossfading)
        designPending = true;
    else
        design();
}

// Interpolates the points linearly in dB over log frequency. The frequencies must ascend, and the
// caller's array is clamped in place to 1 Hz up to Nyquist, which keeps the logarithms finite.
// Bins outside the points take the nearest end value.
template <typename T, typename D>
void QRVFAMEQ<T, D>::setResponse(D* f, D* dB, unsigned count)
{
    if (count == 0)
    {
        setMagnitudesDb(nullptr);
        return;
    }
    const D nyquist = sampleRate / 2.0;
    for (unsigned i = 0; i < count; ++i)
        f[i] = std::clamp(f[i], D(1), nyquist);

    const D spacing = numBins > 1 ? nyquist / (numBins - 1) : D(0);
    unsigned j = 0;
    for (unsigned k = 0; k < numBins; ++k)
    {
        const D g = std::max(k * spacing, D(1));
        D value;
        if (g <= f[0])
            value = dB[0];
        else if (g > f[count - 1])
            value = dB[count - 1];
        else
        {
            // j carries over from bin to bin because g only rises. The search ends by the last
            // point at the latest, since g is no higher than that here, so j + 1 stays in range.
            while (j + 1 < count && f[j + 1] < g)
                ++j;
            const D span = std::log(f[j + 1]) - std::log(f[j]);
            // Between 100 Hz at 0 dB and 1000 Hz at 6 dB, a bin at 316.2 Hz gets t = 0.5 and so 3
            // dB.
            const D t = span > 0 ? (std::log(g) - std::log(f[j])) / span : D(1);
            value = dB[j] + t * (dB[j + 1] - dB[j]);
        }
        magnitudes[k] = value;
    }
    setMagnitudesDb(magnitudes.data());
}

// Rebuilds the shared kernel from magnitudes and marks it ready; nothing is heard until swapKernel
// loads it. The designer overwrites its input, so it works on a copy and magnitudes survives.
template <typename T, typename D>
void QRVFAMEQ<T, D>::design()
{
    D largest = 0;
    for (unsigned k = 0; k < numBins; ++k)
        largest = std::max(largest, std::fabs(magnitudes[k]));

    // A response within a millionth of a dB of flat becomes a unit impulse. In linear phase it
    // sits at N/2, so the latency matches that of every other kernel.
    if (largest < 1e-6)
        kernel->setIdentity(linearPhase ? numBins : 0);
    else
    {
        for (unsigned k = 0; k < numBins; ++k)
            designer.real[k] = std::clamp(magnitudes[k], D(-300), D(300));
        designer.design(impulse.data(), true);
        for (unsigned i = 0; i < fftLength; ++i)
            kernelTaps[i] = static_cast<T>(impulse[i] * window[i]);
        std::copy(kernelTaps.data(), kernelTaps.data() + fftLength, kernel->taps.data());
        kernel->identity = false;
        kernel->creationTime = QRVMonotonicMs();
    }
    kernel->updateEffectiveLength();
    kernelReady = true;
    designPending = false;
    lastDesignTime = QRVMonotonicMs();
}

// Loads the ready kernel into the unheard side, then switches at once or starts the ramp. During a
// crossfade both sides are in use, so it returns with kernelReady still set and a later block
// tries again.
template <typename T, typename D>
void QRVFAMEQ<T, D>::swapKernel(bool immediate)
{
    if (!kernelReady || crossfading)
        return;
    newIsIdentity = kernel->identity;
    const unsigned side = 1 - selector;
    if (directMode)
        (side == 0 ? directA : directB)->setKernel(*kernel);
    else
    {
        auto& engine = side == 0 ? engineA : engineB;
        // The engine's own identity is kept for minimum phase; a linear-phase identity still has
        // to delay by N/2, so it is loaded as ordinary taps.
        if (newIsIdentity && !linearPhase)
            engine->setIdentity();
        else
            engine->load(*kernel, partitionThresholdDb);
    }

    if (immediate)
    {
        fade->forceValue(1.0f);
        selector = side;
        activeIsIdentity = newIsIdentity;
    }
    else
    {
        fade->forceValue(0.0f);
        fade->setTarget(1.0f, 0.25f);
        crossfading = true;
    }

    // The delayed curve starts again from N/2 zeros, so the gains after the filters hold the old
    // side until the new ramp has travelled through the kernel delay.
    if (linearPhase)
    {
        fadeDelay->clear();
        fadeDelay->writeConstant(numBins, 0.0f);
        tailCount = 0;
    }
    kernelReady = false;
}

// A waiting kernel, a pending design or a running fade would change state in the next block, so
// none of them counts as silent. Testing directMode first also keeps the dereference of directA
// and directB valid.
template <typename T, typename D>
bool QRVFAMEQ<T, D>::isSilent() const
{
    if (!directMode || crossfading || designPending || kernelReady || firstBlock || linearPhase)
        return false;
    return activeIsIdentity || (selector == 0 ? *directA : *directB).historyIsSilent();
}

template <typename T, typename D>
void QRVFAMEQ<T, D>::finishCrossfade()
{
    selector = 1 - selector;
    crossfading = false;
    activeIsIdentity = newIsIdentity;
}

template <typename T, typename D>
void QRVFAMEQ<T, D>::reset()
{
    // A reset reaches the new response without a ramp, so a running crossfade ends at once.
    if (crossfading)
        finishCrossfade();
    swapKernel(true);
    if (directMode)
        (selector == 0 ? directA : directB)->clear();
    engineA->clear();
    engineB->clear();
}

// Each side keeps its own history, so one side must see one continuous signal per channel. Filters
// in place.
template <typename T, typename D>
void QRVFAMEQ<T, D>::filterSide(unsigned side, T* const* channels, unsigned n)
{
    if (directMode)
    {
        QRVDirectConvolver& stage = side == 0 ? *directA : *directB;
        for (unsigned c = 0; c < numChannels; ++c)
            stage.process(c, channels[c], n);
    }
    else
        (side == 0 ? engineA : engineB)->process(channels, n);
}

// Returns false when the samples were left untouched, which happens only for a minimum-phase
// identity outside a crossfade.
template <typename T, typename D>
bool QRVFAMEQ<T, D>::processChannels(T* const* channels, unsigned n)
{
    return processChannels(channels, n, nullptr);
}

template <typename T, typename D>
bool QRVFAMEQ<T, D>::processThen(T* const* channels, unsigned n, const Then& then)
{
    bool thenDone = false;
    processChannels(channels, n, &then, &thenDone);
    return thenDone;
}

template <typename T, typename D>
bool QRVFAMEQ<T, D>::processChannels(T* const* channels, unsigned n, const Then* then, bool* thenDone)
{
    const bool first = firstBlock;
    firstBlock = false;
    // Designing before the swap lets a response held back by the last fade start its own fade in
    // this same block.
    if (designPending && !crossfading)
        design();
    // Nothing has been heard before the first block, so its kernel takes over without a ramp.
    swapKernel(first);

    if (!crossfading)
    {
        if (activeIsIdentity && !linearPhase)
            return false;
        // When the stage declines the combined pass, control falls through to the plain filter
        // below and thenDone stays false.
        if constexpr (std::is_same_v<T, float>)
            if (then != nullptr && directMode && numChannels == 2)
            {
                QRVDirectConvolver& stage = selector == 0 ? *directA : *directB;
                *thenDone = stage.processPairThenBiquadPair(channels[0], channels[1], n, then->c0, then->d0,
                                                            then->c1, then->d1, then->sections);
                if (*thenDone)
                    return true;
            }
        filterSide(selector, channels, n);
        return true;
    }

    // The gain arrays and the copy hold maxBlock samples, so a longer call is cut up. With
    // maxBlock 512 and 1200 samples, a fade that ends in the second piece leaves the last 176 to
    // the new side alone.
    for (unsigned offset = 0; offset < n; offset += maxBlock)
    {
        const unsigned m = std::min(maxBlock, n - offset);
        for (unsigned c = 0; c < numChannels; ++c)
            pieces[c] = channels[c] + offset;
        crossfadeBlock(pieces.data(), m);
        if (!crossfading)
        {
            // The rest of the call belongs to the new side alone.
            if (offset + m < n && !(activeIsIdentity && !linearPhase))
            {
                for (unsigned c = 0; c < numChannels; ++c)
                    pieces[c] = channels[c] + offset + m;
                filterSide(selector, pieces.data(), n - offset - m);
            }
            break;
        }
    }
    return true;
}

template <typename T, typename D>
void QRVFAMEQ<T, D>::crossfadeBlock(T* const* channels, unsigned n)
{
    fade->render(n);
    const float* f = fade->values.data();
    T* gOld = gainOld.data();
    T* gNew = gainNew.data();
    for (unsigned i = 0; i < n; ++i)
    {
        gOld[i] = std::sqrt(1.0f - f[i]);
        gNew[i] = std::sqrt(f[i]);
    }
    for (unsigned c = 0; c < numChannels; ++c)
    {
        T* x = channels[c];
        T* y = copy[c];
        for (unsigned i = 0; i < n; ++i)
        {
            y[i] = x[i] * gOld[i];
            x[i] = x[i] * gNew[i];
        }
    }
    // The old side works on the copy and the new side on the caller's buffer, where the sum also
    // ends up.
    filterSide(selector, copy.channels.data(), n);
    filterSide(1 - selector, channels, n);

    if (linearPhase)
    {
        // The kernels delay the signal by N/2 samples; the gains after them follow the curve as late.
        const float* curve[1] = {f};
        fadeDelay->write(curve, 0, n);
        const float* delayed = fadeDelay->channels[0].data() + fadeDelay->readPos;
        for (unsigned i = 0; i < n; ++i)
        {
            gOld[i] = std::sqrt(1.0f - delayed[i]);
            gNew[i] = std::sqrt(delayed[i]);
        }
        fadeDelay->advanceRead(n);
    }

    for (unsigned c = 0; c < numChannels; ++c)
    {
        T* x = channels[c];
        const T* y = copy[c];
        for (unsigned i = 0; i < n; ++i)
            x[i] = x[i] * gNew[i] + y[i] * gOld[i];
    }

    // Minimum phase can switch as soon as the ramp is over. In linear phase the output gains lag
    // by N/2, so both sides keep running until numBins samples have been counted, starting with
    // the block that ends the ramp.
    if (!fade->isRamping())
    {
        if (!linearPhase)
            finishCrossfade();
        else
        {
            tailCount += n;
            if (tailCount >= numBins)
                finishCrossfade();
        }
    }
}

template <typename T, typename D>
bool QRVFAMEQ<T, D>::process(QRVAudioBuffer& buffer, unsigned numSamples)
{
    if (buffer.numChannels < numChannels)
        return false;
    return processChannels(buffer.channels.data(), numSamples);
}

// Converts to T and back in pieces of at most maxBlock samples, the size of floatBuffer.
template <typename T, typename D>
bool QRVFAMEQ<T, D>::process(D* const* channels, unsigned count, unsigned numSamples)
{
    if (count < numChannels)
        return false;
    bool changed = false;
    for (unsigned offset = 0; offset < numSamples; offset += maxBlock)
    {
        const unsigned m = std::min(maxBlock, numSamples - offset);
        for (unsigned c = 0; c < numChannels; ++c)
            for (unsigned i = 0; i < m; ++i)
                floatBuffer[c][i] = static_cast<T>(channels[c][offset + i]);
        // Skipping the copy back leaves the caller's samples at full double precision when nothing
        // was filtered.
        if (!processChannels(floatBuffer.channels.data(), m))
            continue;
        changed = true;
        for (unsigned c = 0; c < numChannels; ++c)
            for (unsigned i = 0; i < m; ++i)
                channels[c][offset + i] = static_cast<D>(floatBuffer[c][i]);
    }
    return changed;
}

template class QRVFAMEQBase<double>;
template class QRVFAMEQ<float, double>;
