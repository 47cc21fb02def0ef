/*
 * Computes the per-sample gain curve of a gate or ducker. Each block is reduced to one magnitude
 * signal and appended to a ring, from which windowed detectors and a follower make an envelope;
 * the curve for the detection mode turns that into target gains, which ducking mirrors and attack
 * and release smooth. Envelope, hold and gain state carry over between blocks, so blocks must
 * arrive in order. Parameters have to be updated before a block is processed, because the first
 * smoothed block takes its starting gain from them, and meters are pushed afterwards.
 */
#include "dsp/QRV0417RMSGate.h"

#include "dsp/QRVFilterDesign.h"
#include "vector/vQRV_simd.h"
#include "visuals/MeterMessaging.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rounds up, so a short window still covers at least one sample: 0.0001 s at 48000 Hz is 4.8 and
// becomes 5.
unsigned windowLength(float seconds, float rate)
{
    return static_cast<unsigned>(std::ceil(seconds * rate));
}

// The 0.1 ms minimum keeps a zero time from dividing by zero. For 10 ms at 48000 Hz the result is
// exp(-0.00625), about 0.9938.
float smootherCoefficient(float ms, float rate)
{
    // Three time constants: the given time is when 95 % of a step is reached.
    return std::exp(-3000.0f / (std::max(ms, 0.1f) * rate));
}

// Note lengths in ms at a tempo of 1 BPM, to be divided by the real tempo: the entry 60000 is one
// beat, 500 ms at 120 BPM.
constexpr float noteMs[] = {3750.0f, 7500.0f, 15000.0f, 30000.0f, 60000.0f, 120000.0f, 240000.0f};
constexpr float lnToDb = 8.68588924f;
constexpr float dbToLn = 0.115129255f;
// A factor of -6 dB.
constexpr float dynamicHeadroom = 0.5011872f;
} // namespace

QRV0417RMSGate::TargetWeights QRV0417RMSGate::targetWeights(float target)
{
    static constexpr TargetWeights table[] = {
        {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f}};
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too
    // and never reaches the integer cast. Zero weights make 1 + weight x (gains - 1) equal 1, so
    // nothing is gated.
    if (!(target >= 0.0f && target < 5.0f))
        return {0.0f, 0.0f, 0.0f};
    return table[static_cast<int>(target)];
}

// Returns a reference to one of the caller's buffers, not a copy. The sidechain needs all four
// conditions; with the gate off the detector therefore follows main.
const QRVAudioBuffer& QRV0417RMSGate::detectorSource(const QRVAudioBuffer& main, const QRVAudioBuffer* sidechain,
                                                     bool sidechainActive, float sourceParam, float gateOnParam)
{
    if (sidechain != nullptr && sidechainActive && sourceParam == 1.0f && gateOnParam == 1.0f)
        return *sidechain;
    return main;
}

// The ring holds the longer window plus a full block, so the windows of a block's first sample
// still find their history. Until parameters arrive, the hold is 100 ms and the smoothing
// constants equal those of a 2 ms attack and a 25 ms release.
QRV0417RMSGate::QRV0417RMSGate(const Config& config)
    : QRVAudioBaseM(config),
      rate(static_cast<float>(config.sampleRate)),
      detectorBuffer(numChannels),
      ratio(blockSize, true),
      rmsCopy(blockSize, true),
      gains(blockSize, 1.0f),
      envelope(blockSize, true),
      holdSamples(0.1f * rate),
      envelopeRise(std::exp(-1000.0f / rate)),
      envelopeFall(std::exp(-40.0f / rate)),
      peakWindow(windowLength(0.0001f, rate)),
      peakDetector(blockSize, peakWindow),
      rmsWindow(windowLength(0.1f, rate)),
      rmsDetector(blockSize, rmsWindow, true),
      history(1, std::max(peakWindow, rmsWindow) + blockSize, true),
      attackCoefficient(std::exp(-1500.0f / rate)),
      releaseCoefficient(std::exp(-120.0f / rate))
{
    detectorBuffer.allocate(blockSize);
    childResetter = std::make_shared<QRVResetter>();
    detectorFilter = std::make_unique<QRVBiquadM>(
        Config {config.blockSize, config.sampleRate, childResetter, config.numChannels}, 1u, true);
    setDetectorFilter(false, transient);
}

QRV0417RMSGate::~QRV0417RMSGate() = default;

// Clears signal state only. Values derived from parameters stay, since updateParameters recomputes
// them just when a changed flag is set. The zero in gainState is never heard: startAtRest makes
// the next smooth() replace it.
void QRV0417RMSGate::reset()
{
    history.clear();
    envelopeState = 0.0f;
    open = false;
    holdCounter = 0;
    heldValue = 0.0f;
    gainState = 0.0f;
    startAtRest = true;
    QRVAudioBaseM::reset();
}

// Only the transient mode of a gate that is on filters its detector signal. The None design in the
// other cases is what lets detect() take its direct path.
void QRV0417RMSGate::setDetectorFilter(bool on, int detectionMode)
{
    if (on && detectionMode == transient)
        detectorFilter->design(QRVFilterType::HighPass, false, 80.0, 0.0, 0.0, 2.0);
    else
        detectorFilter->design(QRVFilterType::None, false, 80.0, 0.0, 0.0, 2.0);
}

void QRV0417RMSGate::updateParameters(const QRVAbstractDSP::ParamSlot* p, double bpm, bool tempoChanged)
{
    // A tempo of zero, below zero or not finite is ignored and the last usable one kept, because
    // the note length is divided by it.
    if (bpm > 0.0 && std::isfinite(bpm))
        lastValidTempo = static_cast<float>(bpm);

    if (p[gateTime].changed || p[gateTimeNote].changed || p[gateTimeSync].changed || tempoChanged)
    {
        const float sync = p[gateTimeSync].value;
        if (sync == 0.0f)
            holdSamples = p[gateTime].value / 1000.0f * rate;
        else
        {
            // A note index outside the table leaves 0 ms, hence no hold. Sync 3 is triplet and 2
            // dotted: index 4 at 120 BPM gives 500 ms, dotted 750 ms, which is 36000 samples at
            // 48000 Hz.
            const float note = p[gateTimeNote].value;
            float ms = 0.0f;
            if (note >= 0.0f && note < 7.0f)
                ms = noteMs[static_cast<int>(note)] / lastValidTempo;
            if (sync == 3.0f)
                ms *= 2.0f / 3.0f;
            else if (sync == 2.0f)
                ms *= 1.5f;
            holdSamples = ms / 1000.0f * rate;
        }
    }

    if (p[gateAttack].changed || p[gateRelease].changed)
    {
        attackCoefficient = smootherCoefficient(p[gateAttack].value, rate);
        releaseCoefficient = smootherCoefficient(p[gateRelease].value, rate);
    }

    if (p[gateOnOff].changed)
    {
        // If the detection mode changes in the same call, the filter is designed again further
        // down with the new mode, so it ends up matching both settings.
        gateOn = p[gateOnOff].value == 1.0f;
        setDetectorFilter(gateOn, detection);
    }

    if (p[gateMode].changed)
        duck = p[gateMode].value == 1.0f ? 1 : 0;

    if (p[gateDetection].changed)
    {
        const float d = p[gateDetection].value;
        if (d >= 0.0f && d < 3.0f)
        {
            detection = static_cast<int>(d);
            setDetectorFilter(gateOn, detection);
            // The hold state can't cross modes: heldValue is an envelope peak in transientGains
            // but a gain in dynamicGains.
            open = false;
            holdCounter = 0;
            heldValue = 0.0f;
        }
    }

    // A range of 72 means fully shut, so it gives exact zero instead of about 0.00025. A range of
    // 20 gives 0.1.
    if (p[gateRange].changed)
        floorGain = p[gateRange].value == 72.0f ? 0.0f : std::pow(10.0f, -p[gateRange].value / 20.0f);

    if (p[gateSensitivity].changed)
    {
        const float s = p[gateSensitivity].value / 100.0f;
        // Runs from -15 to +6 dB and is applied negated: at 0 % the envelope must exceed the RMS
        // level by 15 dB to trigger, at 100 % it may lie 6 dB below it.
        transientThresholdDb = 21.0f * s - 15.0f;
        const float base = (1.219441101f - s) * 0.820047796f;
        // Falls from about +6 dB at 0 % to about -72 dB at 100 %. The base stays positive over
        // that range, which keeps the logarithm finite. computeSensitivityLevel inverts this
        // formula, so the constants of both must change together.
        levelThresholdDb = lnToDb * std::log(5.2360034f * std::pow(base, 5.2360034f)) - 8.38f;
    }
}

void QRV0417RMSGate::process(const QRVAudioBuffer& source, unsigned n, bool metersActive)
{
    computeGains(source, n, metersActive);
    smooth(n);
}

void QRV0417RMSGate::computeGains(const QRVAudioBuffer& source, unsigned n, bool metersActive)
{
    // An empty block must stop here, since the sensitivity level dereferences the maximum of the
    // envelope, which an empty range does not have.
    if (n == 0)
        return;
    detect(source, n, metersActive);
    // The mode is a template argument, so it is chosen once per block and not tested for each
    // sample.
    const auto follow = [&]<bool Dynamic>() {
        const float* peak = peaks();
        __m128 e = _mm_set_ss(envelopeState);
        for (unsigned i = 0; i < n; ++i)
        {
            e = followStep<Dynamic>(e, _mm_load_ss(peak + i));
            _mm_store_ss(envelope.data() + i, e);
        }
        // Saved before dynamicGains scales the envelope array in place, so the next block
        // continues from the unscaled value.
        envelopeState = _mm_cvtss_f32(e);
    };
    if (detection == dynamic)
        follow.template operator()<true>();
    else
        follow.template operator()<false>();
    finishGains(n, metersActive);
}

void QRV0417RMSGate::detect(const QRVAudioBuffer& source, unsigned n, bool metersActive)
{

    float* x = detectorBuffer[0];
    // At least two channels are required because the first step reads source[0] and source[1].
    if (source.numChannels == numChannels && numChannels >= 2 && filterPassesThrough())
    {
        // No filter runs: the largest magnitude across the channels is taken from the source where it lies.
        vQRV_simd->vMaxMag(source[0], source[1], x, n);
        for (unsigned c = 2; c < numChannels; ++c)
            vQRV_simd->vMaxMag(x, source[c], x, n);
    }
    else
    {
        detectorBuffer.copyFrom(source, n);
        // Channels the copy does not reach would otherwise be filtered and measured again with stale samples.
        if (source.numChannels != 1)
            for (unsigned c = source.numChannels; c < numChannels; ++c)
                vQRV_simd->vFill(detectorBuffer[c], 0.0f, n);
        // Filtering has to come before the magnitudes are merged, as it needs each channel's
        // signed signal.
        detectorFilter->process(detectorBuffer.channels.data(), numChannels, n);
        for (unsigned c = 1; c < numChannels; ++c)
            vQRV_simd->vMaxMag(x, detectorBuffer[c], x, n);
    }

    history.write(&x, 0, n);
    // In ring mode the ring is always full: its newest n frames are this block, and before them lies the
    // history both windows reach back into.
    const float* newest = history.channels[0].data() + history.readPos + history.capacity - n;
    // Starting peakWindow - 1 samples early makes the first output cover the window that ends at
    // the block's first sample. The RMS detector below does the same with its own window.
    peakDetector.process(newest - (peakWindow - 1), peakWindow, n);

    // Only the transient curve and its sensitivity level read the RMS level: the other modes, and a gate that
    // is off, leave the 100 ms window alone. The detector keeps no state, so skipping blocks changes nothing.
    const bool level = metersActive && gateOn;
    if (gateOn && detection == transient)
    {
        rmsDetector.process(newest - (rmsWindow - 1), rmsWindow, n);
        float* rms = rmsDetector.output.data();
        const float T1 = transientThresholdDb;
        // After the scaling by -T1 dB below, this floor always lands at -72 dB, so at any
        // sensitivity an envelope under -72 dB can't start a trigger, and the later divisions
        // never meet zero.
        const float rmsFloor = std::pow(10.0f, (T1 - 72.0f) / 20.0f);
        for (unsigned i = 0; i < n; ++i)
            rms[i] = std::max(rms[i], rmsFloor);
        // The meter needs the level before the threshold is folded in, so the copy must precede
        // the scaling.
        if (level)
            std::copy(rms, rms + n, rmsCopy.data());
        // With the threshold folded into the RMS level, transientGains only has to compare the
        // ratio with 1.
        vQRV_simd->vsMul(rms, std::pow(10.0f, -T1 / 20.0f), rms, n);
    }

}

void QRV0417RMSGate::finishGains(unsigned n, bool metersActive)
{
    // Must run before the curves, because dynamicGains changes the envelope this reads.
    sensitivityLevel = metersActive && gateOn ? computeSensitivityLevel(n) : 100.0f;

    if (gateOn)
    {
        if (detection == transient)
            transientGains(n);
        else if (detection == classic)
            classicGains(n);
        else
            dynamicGains(n);
    }
    else
    {
        open = false;
        vQRV_simd->vFill(gains.data(), floorGain, n);
        holdCounter = 0;
        heldValue = 0.0f;
    }

    // Mirrors the curve between floor and 1: with a floor of 0.1, an open gain of 1 becomes 0.1
    // and a shut 0.1 becomes 1.
    if (duck == 1)
        for (unsigned i = 0; i < n; ++i)
            gains[i] = 1.0f + floorGain - gains[i];
}

bool QRV0417RMSGate::filterPassesThrough()
{
    // Settling is what the filter's own block would do first; settled with no section, it leaves its input.
    for (const auto& f : detectorFilter->filters)
        if (!f->settle() || f->active.getNumSections() != 0)
            return false;
    return true;
}

// Requires the gate off with its gain settled at 1, and enough silent samples to have overwritten
// the whole ring. The sign test also excludes an envelope of negative zero.
bool QRV0417RMSGate::isSilent(std::uint64_t silentSamples) const
{
    return !gateOn && unity && !startAtRest && envelopeState == 0.0f && !std::signbit(envelopeState) &&
           silentSamples >= history.capacity && detectorFilter->quiet();
}

// Gives the sensitivity at which the block's loudest moment would just reach the threshold. In
// transient mode a peak ratio of 1 gives 15 / 21, about 71 %. Silence goes past 100, even to
// infinity, and pushMeters clamps it.
float QRV0417RMSGate::computeSensitivityLevel(unsigned n) const
{
    if (detection == transient)
    {
        float m = 0.0f;
        for (unsigned i = 0; i < n; ++i)
            m = std::max(m, envelope[i] / rmsCopy[i]);
        return (15.0f - 20.0f * std::log10(m)) / 21.0f * 100.0f;
    }
    float m = *std::max_element(envelope.data(), envelope.data() + n);
    // The envelope is still unscaled here, so the headroom that dynamicGains will apply is
    // included by hand.
    if (detection == dynamic)
        m *= dynamicHeadroom;
    return ((std::pow(m * 2.62421846f / 5.2360034f, 0.190985367f) - 0.179952189f) / -0.820047796f + 1.0f) * 100.0f;
}

void QRV0417RMSGate::transientGains(unsigned n)
{
    const float* rms = rmsDetector.output.data();
    for (unsigned i = 0; i < n; ++i)
        ratio[i] = envelope[i] / rms[i];

    for (unsigned i = 0; i < n; ++i)
    {
        const float r = ratio[i];
        const float e = envelope[i];
        bool trigger = r >= 1.0f;
        // While open, the hold also restarts when the envelope, times retriggerFactor, reaches the
        // largest one seen at a trigger since opening, even if the ratio test fails.
        if (open && !trigger && heldValue > 0.0f)
            trigger = e * retriggerFactor / heldValue >= 1.0f;
        if (trigger)
        {
            heldValue = std::max(heldValue, e);
            open = true;
            gains[i] = 1.0f;
            // The triggering sample counts as the first of the hold: with holdSamples at 3, two
            // more samples stay open before the gate shuts.
            holdCounter = 1;
        }
        else if (open && static_cast<float>(holdCounter) < holdSamples)
        {
            gains[i] = 1.0f;
            ++holdCounter;
        }
        else
        {
            open = false;
            gains[i] = floorGain;
            holdCounter = 0;
            heldValue = 0.0f;
        }
    }
}

// A shut gate opens at t, while an open one restarts its hold at the separate level retrigger. The
// sample on which the hold runs out gets the floor whatever its envelope; reopening is tested from
// the next one.
void QRV0417RMSGate::classicGains(unsigned n)
{
    const float t = std::pow(10.0f, levelThresholdDb / 20.0f);
    const float retrigger = t * retriggerFactor;
    for (unsigned i = 0; i < n; ++i)
    {
        const float e = envelope[i];
        if (open)
        {
            if (e >= retrigger)
            {
                gains[i] = 1.0f;
                holdCounter = 1;
            }
            else if (static_cast<float>(holdCounter) >= holdSamples)
            {
                open = false;
                gains[i] = floorGain;
                holdCounter = 0;
            }
            else
            {
                gains[i] = 1.0f;
                ++holdCounter;
            }
        }
        else if (e >= t)
        {
            open = true;
            gains[i] = 1.0f;
            holdCounter = 1;
        }
        else
        {
            gains[i] = floorGain;
            holdCounter = 0;
        }
    }
    heldValue = 0.0f;
}

void QRV0417RMSGate::dynamicGains(unsigned n)
{
    vQRV_simd->vsMul(envelope.data(), dynamicHeadroom, envelope.data(), n);
    const float T2 = levelThresholdDb;
    for (unsigned i = 0; i < n; ++i)
    {
        const float e = envelope[i];
        // Equals the envelope divided by the threshold, so 10 dB below it gives about 0.316. Zero
        // is handled apart because its logarithm is infinite.
        const float g = e > 0.0f ? std::exp(dbToLn * (lnToDb * std::log(e) - T2)) : 0.0f;
        gains[i] = std::min(std::max(g, floorGain), 1.0f);
    }
    for (unsigned i = 0; i < n; ++i)
    {
        // Peak hold on the gain: a higher gain is taken at once, a lower one only after
        // holdSamples, when the current gain becomes the new held value.
        if (gains[i] > heldValue || static_cast<float>(holdCounter) >= holdSamples)
        {
            heldValue = gains[i];
            holdCounter = 1;
        }
        else
        {
            gains[i] = heldValue;
            ++holdCounter;
        }
    }
}

void QRV0417RMSGate::smooth(unsigned n)
{
    // A start from 0 would fade the first sound in (and the wet path behind the gate with it), over a time that
    // depends on where the first blocks end. Silence leaves a gate shut at its floor and a ducker or a gate
    // that is off fully open; the block's parameters are known by now.
    if (startAtRest)
    {
        gainState = gateOn && duck != 1 ? floorGain : 1.0f;
        startAtRest = false;
    }
    unity = false;
    if (!gateOn)
    {
        vQRV_simd->vFill(gains.data(), 1.0f, n);
        // A gate just switched off glides to 1 instead of jumping. Once within 0.0001 the
        // smoothing is skipped and the gains are exactly 1, the state isSilent() relies on.
        unity = !(std::fabs(1.0f - gainState) > 0.0001f);
        if (unity)
            return;
    }
    float s = gainState;
    for (unsigned i = 0; i < n; ++i)
    {
        const float x = gains[i];
        // Attack is the move towards the triggered state: upwards for a gate, downwards for a
        // ducker.
        const bool arriving = duck == 1 ? x < s : x > s;
        const float c = arriving ? attackCoefficient : releaseCoefficient;
        s = (s - x) * c + x;
        gains[i] = s;
    }
    gainState = s;
}

void QRV0417RMSGate::pushMeters(MeterMessaging& meters, unsigned n) const
{
    meters.pushArray(0, gains.data(), n);
    meters.pushArray(7, gains.data(), n);
    const float level = std::clamp(sensitivityLevel, 0.0f, 100.0f);
    const float record[2] = {level, static_cast<float>(n)};
    meters.pushArray(5, record, 2);
    meters.pushPoint(6, level);
}
