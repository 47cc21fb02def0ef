#include "dsp/QRV0417DSP.h"

#include "QRVParameterDescriptor.h"
#include "ValueCurves.h"
#include "dsp/QRVFilterDesign.h"
#include "dsp/QRVFinite.h"
#include "dsp/QRVSilence.h"
#include "vector/vQRV_MathFunctions.h"
#include "visuals/MeterMessaging.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>

namespace
{
constexpr float rampScale = 0.25f;
constexpr float unitRate = 20.0f / 3.0f;
constexpr float pi = 3.14159265f;
constexpr float dBToNeper = 0.115129255f;
constexpr float nepersToDb = 8.68588924f;
constexpr float envelopeFloor = 1.5848932e-5f;
constexpr float wetPostLevel = 0.7079458f;
constexpr float noteValues[7] = {0.0f, 1.0f / 64.0f, 1.0f / 32.0f, 1.0f / 16.0f, 1.0f / 8.0f, 1.0f / 4.0f, 1.0f / 2.0f};

// Gate weights by "Gate Target": dry, wet pre, wet post.
constexpr float gateWeights[5][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};

void setUp(QRVEasingFloat& e, float range, double ratePerSecond)
{
    e.range = range;
    e.maxStep = static_cast<float>(ratePerSecond / e.sampleRate);
}

std::unique_ptr<QRVEasingFloat> unitEasing(const QRVAudioBase::Config& config)
{
    auto e = std::make_unique<QRVEasingFloat>(config);
    setUp(*e, 1.0f, unitRate);
    return e;
}

// x *= E over n samples, per sample while E ramps; a resting 1 costs nothing.
void multiply(float* x, const QRVEasingFloat& e, unsigned n)
{
    if (e.isRamping())
    {
        const float* v = e.values.data();
        for (unsigned k = 0; k < n; ++k)
            x[k] *= v[k];
        return;
    }
    const float g = e.output;
    if (g == 1.0f)
        return;
    for (unsigned k = 0; k < n; ++k)
        x[k] *= g;
}

void multiply(const QRVAudioBuffer& buffer, const QRVEasingFloat& e, unsigned n)
{
    for (unsigned c = 0; c < buffer.numChannels; ++c)
        multiply(buffer.channels[c], e, n);
}

// x += v x (y - x), v from the rendered easing; the resting ends copy or leave.
void crossfadeTowards(float* x, const float* y, const QRVEasingFloat& e, unsigned n)
{
    if (e.isRamping())
    {
        const float* v = e.values.data();
        for (unsigned k = 0; k < n; ++k)
            x[k] = x[k] + v[k] * (y[k] - x[k]);
        return;
    }
    const float v = e.output;
    if (v == 0.0f)
        return;
    if (v == 1.0f)
    {
        std::memmove(x, y, std::size_t{n} * sizeof(float));
        return;
    }
    for (unsigned k = 0; k < n; ++k)
        x[k] = x[k] + v * (y[k] - x[k]);
}

// A gain as multiply() applies it: per sample from values while its easing ramps, else the resting output, and
// none at all at a resting 1.
struct Gain
{
    const float* values;
    float output;

    __m128 apply(__m128 x, unsigned k) const
    {
        if (values != nullptr)
            return _mm_mul_ps(x, _mm_loadu_ps(values + k));
        return output == 1.0f ? x : _mm_mul_ps(x, _mm_set1_ps(output));
    }
    float apply(float x, unsigned k) const
    {
        if (values != nullptr)
            return x * values[k];
        return output == 1.0f ? x : x * output;
    }
};

// std::clamp(x, -1, 1), four at a time and alone: the same value for every input, NaN and signed zeros included
// (the comparisons keep x unless it lies beyond a bound).
__m128 clampUnit(__m128 x)
{
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_set1_ps(-1.0f), x));
}

float clampUnit(float x)
{
    return std::clamp(x, -1.0f, 1.0f);
}

// driven = trim(clamp(drive(w) / env)) and, where plain is given, plain = w / env; driven may be w itself.
void driveAndClip(const float* w, const float* env, const Gain& drive, const Gain& trim, float* driven, float* plain,
                  unsigned n)
{
    unsigned k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128 x = _mm_loadu_ps(w + k);
        const __m128 e = _mm_loadu_ps(env + k);
        const __m128 y = trim.apply(clampUnit(_mm_div_ps(drive.apply(x, k), e)), k);
        if (plain != nullptr)
            _mm_storeu_ps(plain + k, _mm_div_ps(x, e));
        _mm_storeu_ps(driven + k, y);
    }
    for (; k < n; ++k)
    {
        const float x = w[k];
        const float y = trim.apply(clampUnit(drive.apply(x, k) / env[k]), k);
        if (plain != nullptr)
            plain[k] = x / env[k];
        driven[k] = y;
    }
}

// One step of the lo-fi envelope follower in the low lane: c x (s - level) + level with c the fast rise while
// the level is above the envelope, else the slow fall, chosen by a mask (noise would mispredict a branch about
// every other sample). Both products are formed and the mask picks one: the comparison then waits beside the
// subtraction and the multiplication instead of before the multiplication, and the recursion, the longest
// of the follower loop, is a step shorter.
__m128 followLevel(__m128 s, __m128 level, __m128 rise, __m128 fall)
{
    const __m128 rising = _mm_cmplt_ss(s, level);
    const __m128 d = _mm_sub_ss(s, level);
    const __m128 product =
        _mm_or_ps(_mm_and_ps(rising, _mm_mul_ss(rise, d)), _mm_andnot_ps(rising, _mm_mul_ss(fall, d)));
    return _mm_add_ss(product, level);
}

// Truncating float to int32 that saturates instead of wrapping: a transient far above the lo-fi envelope can
// scale past the integer range for a few samples.
int toInt32(float x)
{
    constexpr float top = 2147483520.0f;
    if (!(x == x))
        return 0;
    return static_cast<int>(std::clamp(x, -top, top));
}

// out = toInt32(x x factor), the factor per sample from factors or else the constant one; four at a time, the
// clamp as std::clamp takes it and a NaN to 0.
void scaleToInt32(const float* x, const float* factors, float factor, int* out, unsigned n)
{
    constexpr float top = 2147483520.0f;
    unsigned k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128 f = factors != nullptr ? _mm_loadu_ps(factors + k) : _mm_set1_ps(factor);
        const __m128 v = _mm_mul_ps(_mm_loadu_ps(x + k), f);
        const __m128 clamped = _mm_min_ps(_mm_set1_ps(top), _mm_max_ps(_mm_set1_ps(-top), v));
        const __m128i i = _mm_and_si128(_mm_cvttps_epi32(clamped), _mm_castps_si128(_mm_cmpeq_ps(v, v)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), i);
    }
    for (; k < n; ++k)
        out[k] = toInt32(x[k] * (factors != nullptr ? factors[k] : factor));
}

// A host may prepare with a block size of 0 and then send one-frame pieces; every buffer and easing needs room for
// at least that frame.
QRVAbstractDSP::HostConfig withOneFrameAtLeast(QRVAbstractDSP::HostConfig config)
{
    config.maxBlockSize = std::max(config.maxBlockSize, 1);
    return config;
}

unsigned bandLimitFftLength(double fs)
{
    const double k = std::ceil(std::max(std::log2(fs / 48000.0), 0.0));
    return 128u << static_cast<unsigned>(k);
}
} // namespace


QRV0417DSP::QRV0417DSP(const HostConfig& config, unsigned factor)
    : QRVAbstractDSP(withOneFrameAtLeast(config), factor, parameterDescriptors.data(), numParameters, 0, numMeterIds,
                     &QRV0417DSP::quantiseParameter, &QRV0417DSP::normaliseParameter),
      numMainChannels(static_cast<unsigned>(std::max(mainConfig.numChannels, 1))),
      numOutChannels(static_cast<unsigned>(std::max(numOutputChannels, 1))),
      mainBuffer(numMainChannels),
      decayGain(mainConfig),
      reverb(blockSize, sampleRate, numOutChannels),
      bitScale(std::max(blockSize, 1u), true),
      quantStep(std::max(blockSize, 1u), true),
      bitDepth(mainConfig),
      highCut(mainConfig, 2, true),
      lowCut(mainConfig, 1, true),
      mix(mainConfig),
      wetBuffer(numMainChannels),
      wetScratch(std::max(blockSize, 1u), true),
      stereo(numOutputChannels == 2),
      widthStage(mainConfig),
      wetOutBuffer(numMainChannels),
      stereoBufferA(2),
      crosstalkStage(mainConfig),
      gate(mainConfig),
      gateWeightDry(mainConfig),
      gateWeightWetPre(mainConfig),
      gateWeightWetPost(mainConfig),
      dryGain(mainConfig),
      wetGain(mainConfig),
      sidechainBuffer(numMainChannels),
      listen(mainConfig),
      analogDrive(mainConfig),
      analogTrim(mainConfig),
      analogOn(mainConfig),
      analogBuffer(numMainChannels),
      analogEnvelope(std::max(blockSize, 1u), true),
      envelopeRise(static_cast<float>(std::exp(-1000.0 / sampleRate))),
      envelopeFall(static_cast<float>(std::exp(-0.5 / sampleRate))),
      dryMeterBuffer(numMainChannels),
      wetMeterBuffer(numMainChannels)
{
    const unsigned n = blockSize;
    const double fs = sampleRate;
    for (QRVAudioBuffer* b : {&mainBuffer, &wetBuffer, &wetOutBuffer, &stereoBufferA,
                              &sidechainBuffer, &analogBuffer, &dryMeterBuffer, &wetMeterBuffer})
        b->allocate(n);

    setUp(decayGain, 1.0f, unitRate);

    // The longest pre-delay with its bias; the line adds a whole block and the interpolator's reach.
    preDelay.prepareInterpolated(numOutChannels, n, static_cast<unsigned>(std::ceil(2.05 * fs)));
    preDelayLengths.assign(numOutChannels, 0);
    preDelayMs.assign(numOutChannels, 0.0f);
    for (unsigned c = 0; c < numOutChannels; ++c)
    {
        channelScratch.emplace_back(std::max(n, 1u), true);
        auto e = std::make_unique<QRVEasingFloat>(mainConfig);
        setUp(*e, static_cast<float>(fs * 0.5), fs * 0.5);
        e->minValue = 0.0f;
        e->hasMin = true;
        e->maxValue = static_cast<float>(maxPreDelayMs * 0.001 * fs);
        e->hasMax = true;
        preDelaySamples.push_back(std::move(e));
    }

    highCut.design(QRVFilterType::LowPass, false, 2900.0, 0.0, 0.0, 3.0);
    lowCut.design(QRVFilterType::HighPass, false, 100.0, 0.0, 0.0, 1.0);

    setUp(bitDepth, 12.0f, 80.0);
    setUp(mix, 1.0f, unitRate);

    if (stereo)
    {
        widthBassMid = unitEasing(mainConfig);
        widthBassSide = unitEasing(mainConfig);
        widthTrebleMid = unitEasing(mainConfig);
        widthTrebleSide = unitEasing(mainConfig);
        widthSplit = std::make_unique<QRVBiquadM>(stereoConfig, 1, false);
        widthSplit->design(QRVFilterType::LowPass, false, 977.0, 0.0, 0.0, 1.0);
        for (QRVMidSide* stage : {&widthStage, &crosstalkStage})
        {
            stage->enabled = true;
            stage->enable.snapNext = true;
            stage->enable.setTarget(1.0f, rampScale);
        }
    }

    gate.setDetectorFilter(false, QRV0417RMSGate::transient);
    gate.holdSamples = static_cast<float>(0.1 * fs);
    gate.attackCoefficient = static_cast<float>(std::exp(-1500.0 / fs));
    gate.releaseCoefficient = static_cast<float>(std::exp(-120.0 / fs));

    for (QRVEasingFloat* e : {&gateWeightDry, &gateWeightWetPre, &gateWeightWetPost, &dryGain, &wetGain, &listen})
        setUp(*e, 1.0f, unitRate);

    bandLimit.prepare(mainConfig, bandLimitFftLength(fs), false, 1.0);
    {
        const unsigned bins = bandLimit.getNumBins();
        std::vector<double> f(bins), db(bins);
        bandLimit.getBinFrequencies(f.data());
        for (unsigned i = 0; i < bins; ++i)
            db[i] = 20.0 * std::log10(1.0 / std::sqrt(1.0 + std::pow(f[i] / 11160.0, 32.0)));
        bandLimit.setMagnitudesDb(db.data());
    }

    for (QRVEasingFloat* e : {&analogDrive, &analogTrim})
    {
        e->addModifier(QRVEasingFloat::dBToGain);
        setUp(*e, 12.0f, 80.0);
    }
    setUp(analogOn, 1.0f, unitRate);
}

QRV0417DSP::~QRV0417DSP() = default;

float QRV0417DSP::quantiseParameter(unsigned index, float value)
{
    return snapValue(index, value);
}

float QRV0417DSP::normaliseParameter(unsigned index, float value)
{
    return valueToNormalised(index, value);
}

void QRV0417DSP::reset()
{
    dormant = false;
    silentSamples = 0;
    quietPreDelaySamples = 0;
    nextSilenceScan = 0;
    reverb.reset();
    preDelay.clear();
    // The band limit's history is the last few milliseconds of the old tail: kept, it would sound after the
    // reset, behind the pre-delay.
    bandLimit.reset();
    analogEnvelopeDb = -96.0f;
    QRVAbstractDSP::reset();
}

bool QRV0417DSP::metersActive() const
{
    return meters != nullptr && meters->isActive();
}

namespace
{
bool bufferIsSilent(const QRVAudioBuffer& buffer, unsigned n)
{
    for (unsigned c = 0; c < buffer.numChannels; ++c)
        if (!qrvAllBitsZero(buffer.channels[c], n))
            return false;
    return true;
}

bool allFinite(const QRVAudioBuffer& buffer, unsigned n)
{
    for (unsigned c = 0; c < buffer.numChannels; ++c)
        if (!qrvAllFinite(buffer.channels[c], n))
            return false;
    return true;
}

// An infinity has no level the envelope followers or the engine's integers can hold (a follower's state turns
// into NaN and stays there), and a NaN spreads through every filter it meets: both are taken as silence before
// any of the DSP's state sees them.
void silenceNonFinite(QRVAudioBuffer& buffer, unsigned n)
{
    for (unsigned c = 0; c < buffer.numChannels; ++c)
    {
        float* x = buffer.channels[c];
        for (unsigned k = 0; k < n; ++k)
            if (!std::isfinite(x[k]))
                x[k] = 0.0f;
    }
}

// Whether the output can be the working block: as many channels as the main block and the input, each its own,
// and none the input's under another index (the copy of the input into it would overwrite an input channel not
// yet read).
bool sameShapeApart(const QRVAudioBuffer& input, const QRVAudioBuffer& output, unsigned channels)
{
    if (output.numChannels != channels || input.numChannels != channels)
        return false;
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned d = 0; d < channels; ++d)
            if (c != d && (output.channels[c] == output.channels[d] || output.channels[c] == input.channels[d]))
                return false;
    return true;
}

// The channels of `to` that copyFrom(from) writes.
unsigned channelsCopied(const QRVAudioBuffer& from, const QRVAudioBuffer& to)
{
    return from.numChannels == 1 && to.numChannels != 1 ? to.numChannels : std::min(from.numChannels, to.numChannels);
}
} // namespace

bool QRV0417DSP::servesAsMain(const QRVAudioBuffer& input, const QRVAudioBuffer& output) const
{
    return sameShapeApart(input, output, mainBuffer.numChannels);
}

bool QRV0417DSP::nothingChanges() const
{
    if (tempoChanged || metersActive())
        return false;
    if (!slotsFlagged)
        return true;
    for (const ParamSlot& s : slots)
        if (s.changed)
            return false;
    return true;
}

// Every smoothed value a silent block renders rests and has rendered since its last reset (a render would clear
// the snap that a skipped block leaves set); one it does not render need only rest.
bool QRV0417DSP::restingForSilence() const
{
    const QRVEasingFloat* easings[] = {&decayGain, &bitDepth, &mix,     &gateWeightDry, &gateWeightWetPre,
                                       &gateWeightWetPost, &dryGain, &wetGain, &listen, &analogDrive,
                                       &analogTrim};
    for (const QRVEasingFloat* e : easings)
        if (!e->resting())
            return false;
    for (const auto& e : preDelaySamples)
        if (!e->resting())
            return false;
    if (analogOn.isRamping() || (analogOn.current != 0.0f && !analogOn.resting()))
        return false;
    if (stereo)
        for (const QRVEasingFloat* e : std::initializer_list<const QRVEasingFloat*>{
                 &crosstalkStage.enable, &crosstalkStage.sideGain, &widthStage.enable,
                                        &widthStage.sideGain, widthBassMid.get(), widthBassSide.get(),
                                        widthTrebleMid.get(), widthTrebleSide.get()})
            if (!e->resting())
                return false;
    return !preDelay.interpolator.preFilterEnabled && lowCut.quiet() && highCut.quiet() &&
           (!stereo || widthSplit->quiet()) && gate.isSilent(silentSamples);
}

void QRV0417DSP::followSilence(unsigned n)
{
    // The level of silence is the envelope's floor, taken as the block path takes it, sample by sample.
    const __m128 level = _mm_set_ss(std::log(envelopeFloor) * nepersToDb + 0.1f);
    const __m128 rise = _mm_set_ss(envelopeRise);
    const __m128 fall = _mm_set_ss(envelopeFall);
    __m128 s = _mm_set_ss(analogEnvelopeDb);
    for (unsigned k = 0; k < n; ++k)
        s = followLevel(s, level, rise, fall);
    const float settled = _mm_cvtss_f32(s);
    envelopeAtRest = std::bit_cast<std::uint32_t>(settled) == std::bit_cast<std::uint32_t>(analogEnvelopeDb);
    analogEnvelopeDb = settled;
}

void QRV0417DSP::considerDormancy(const QRVAudioBuffer& output, unsigned n)
{
    // The cheap conditions every block; the scan of the reverb's memory, the one costly check, at most four times
    // a second of silence while the tail still rings.
    if (silentSamples < nextSilenceScan || quietPreDelaySamples < preDelay.ring->capacity || !nothingChanges())
        return;
    for (unsigned c = 0; c < channelsCopied(mainBuffer, output); ++c)
        if (!qrvAllBitsZero(output.channels[c], n))
            return;
    if (!restingForSilence())
        return;
    if (reverb.isSilent() && bandLimit.isSilent())
    {
        dormant = true;
        envelopeAtRest = false;
    }
    else
        nextSilenceScan = silentSamples + static_cast<std::uint64_t>(sampleRate / 4.0);
}

void QRV0417DSP::process(const QRVAudioBuffer& input, QRVAudioBuffer& output, const QRVAudioBuffer* sidechain,
                         unsigned n, bool sidechainActive)
{
    const bool external = sidechainActive && sidechain != nullptr && slots[gateSidechainSource].value == 1.0f &&
                          slots[gateOnOff].value == 1.0f;
    const bool silentInput = bufferIsSilent(input, n) && (!external || bufferIsSilent(*sidechain, n));
    silentSamples = silentInput ? silentSamples + n : 0;
    if (dormant)
    {
        if (silentInput && nothingChanges())
        {
            for (unsigned c = 0; c < channelsCopied(mainBuffer, output); ++c)
                std::memset(output.channels[c], 0, std::size_t{n} * sizeof(float));
            // The lo-fi envelope falls towards the level of silence for seconds after the rest has died; it is
            // taken on as the block path would until a block leaves it in place (its step is monotonic, so then
            // every later step does too).
            if (!envelopeAtRest)
                followSilence(n);
            return;
        }
        dormant = false;
        nextSilenceScan = 0;
    }
    // Where the output has the main block's shape it is the working block: the input goes straight into it (or lies
    // there already) and the copy back at the end is saved.
    QRVAudioBuffer& main = servesAsMain(input, output) ? output : mainBuffer;
    const bool inputFinite = allFinite(input, n);
    const bool detectorFinite = external ? allFinite(*sidechain, n) : inputFinite;
    // The detector's signal is kept apart only for what reads it once the wet path has worked on the block: the
    // listen crossfade and the meters, or a block that must be mended first. Without them the gate reads the
    // input where it lies.
    const bool keepDetector = external || !inputFinite || metersActive() || !listen.resting() ||
                              listen.output != 0.0f || slots[gateOnOff].changed ||
                              slots[gateSidechainListen].changed || input.numChannels != sidechainBuffer.numChannels;
    if (keepDetector)
    {
        sidechainBuffer.copyFrom(external ? *sidechain : input, n);
        if (!detectorFinite)
            silenceNonFinite(sidechainBuffer, n);
    }
    main.copyFrom(input, n);
    if (!inputFinite)
        silenceNonFinite(main, n);
    if (metersActive())
        meters->pushAudioBuffer(8, &sidechainBuffer, n);

    gate.updateParameters(slots.data(), bpm, tempoChanged);
    gateMeters = metersActive();
    // The wet path takes the gate's envelope on beside its own and completes the curve before it needs it.
    gate.detect(keepDetector ? sidechainBuffer : input, n, gateMeters);

    processWet(main, n);

    // The gate and the wet path leave the detector's signal as it came in.
    if (slots[gateOnOff].changed || slots[gateSidechainListen].changed)
        listen.setTarget(slots[gateOnOff].value == 1.0f && slots[gateSidechainListen].value == 1.0f ? 1.0f : 0.0f,
                         rampScale);
    listen.render(n);
    if (keepDetector)
        for (unsigned c = 0; c < sidechainBuffer.numChannels; ++c)
            crossfadeTowards(main.channels[c], sidechainBuffer.channels[c], listen, n);

    if (&main != &output)
        output.copyFrom(mainBuffer, n);
    if (silentInput && skipsSilence)
        considerDormancy(output, n);
}

void QRV0417DSP::preDelayTimesMs(float* out) const
{
    const float sync = slots[verbPredelaySync].value;
    float t = 0.0f;
    if (sync == 0.0f)
        t = slots[verbPredelay].value;
    else if (bpm > 0.0)
    {
        const double m = sync == 3.0f ? 2.0 / 3.0 : sync == 2.0f ? 1.5 : 1.0;
        const int index = static_cast<int>(slots[verbPredelayNote].value);
        double v = index >= 1 && index <= 6 ? noteValues[index] : 0.0;
        const double q = 0.5 * bpm / (60.0 * m);
        if (v > q)
        {
            v = 0.0;
            for (float limit : preDelayNoteLimits)
                if (limit <= q)
                    v = std::max(v, static_cast<double>(limit));
        }
        t = static_cast<float>(m * v * 240000.0 / bpm);
    }

    const float sb = slots[stereoBias].value;
    const float b = std::fabs(sb * 0.01f) * 50.0f;
    for (unsigned c = 0; c < numOutChannels; ++c)
        out[c] = t;
    if (stereo)
    {
        out[0] = sb >= 0.0f ? t + b : t;
        out[1] = sb < 0.0f ? t + b : t;
    }
}

void QRV0417DSP::setSmoothingTargets()
{
    const auto changed = [this](unsigned i) { return slots[i].changed; };
    const auto value = [this](unsigned i) { return slots[i].value; };

    if (changed(verbDecay))
    {
        const float c = 0.48139957f * (std::exp(0.2095994f * (value(verbDecay) - 8.5f)) - 1.0f);
        decayGain.setTarget(std::exp(-0.5f * std::max(c, 0.0f) * dBToNeper), rampScale);
    }
    if (changed(verbMode))
        reverb.requestMode(static_cast<int>(value(verbMode)));
    if (changed(verbDecay))
        reverb.setDecay(value(verbDecay));

    if (changed(verbPredelay) || changed(stereoBias) || changed(verbPredelayNote) || changed(verbPredelaySync) ||
        tempoChanged)
    {
        preDelayTimesMs(preDelayMs.data());
        for (unsigned c = 0; c < numOutChannels; ++c)
            preDelaySamples[c]->setTarget(
                static_cast<float>(std::round(std::min(preDelayMs[c], maxPreDelayMs) * 0.001 * sampleRate)),
                rampScale);
    }

    if (changed(masterMix))
        mix.setTarget(value(masterMix) * 0.01f, rampScale);

    if (changed(filterRangeHigh) || changed(filterRangeLow))
    {
        const float frh = value(filterRangeHigh);
        const float frl = value(filterRangeLow);
        highCut.design(frh == 12000.0f ? QRVFilterType::None : QRVFilterType::LowPass, false, frh, 0.0, 0.0, 3.0);
        lowCut.design(frl == 20.0f ? QRVFilterType::None : QRVFilterType::HighPass, false, frl, 0.0, 0.0, 1.0);
    }

    if (stereo && (changed(stereoWidthBass) || changed(stereoWidthTreble)))
    {
        float side[2], mid[2];
        const float widths[2] = {value(stereoWidthBass), value(stereoWidthTreble)};
        for (int b = 0; b < 2; ++b)
        {
            const float x = widths[b] * 0.01f - 1.0f;
            const float s = x < 0.0f ? std::sin((x + 1.0f) * pi * 0.5f) : std::pow(1.67880392f, x);
            const float k = x < 0.0f ? 0.501187205f : 0.251188666f;
            side[b] = s;
            mid[b] = 1.0f + k - k * s;
        }
        widthBassSide->setTarget(side[0], rampScale);
        widthTrebleSide->setTarget(side[1], rampScale);
        widthBassMid->setTarget(mid[0], rampScale);
        widthTrebleMid->setTarget(mid[1], rampScale);
    }

    if (changed(lofiOnOff) || changed(lofiAmountDigital))
    {
        const float bits = value(lofiOnOff) == 1.0f
                               ? 4.0f + 12.0f * std::pow(1.0f - value(lofiAmountDigital) * 0.01f, 1.8170594f)
                               : 16.0f;
        bitDepth.setTarget(bits, rampScale);
    }

    if (stereo && changed(stereoCrosstalk))
        crosstalkStage.sideGain.setTarget(0.5f * (0.5f + 0.5f * std::cos(-value(stereoCrosstalk) * 0.01f * pi)),
                                          rampScale);

    if (changed(gateTarget))
    {
        const int index = static_cast<int>(value(gateTarget));
        const bool known = index >= 0 && index <= 4;
        gateWeightDry.setTarget(known ? gateWeights[index][0] : 0.0f, rampScale);
        gateWeightWetPre.setTarget(known ? gateWeights[index][1] : 0.0f, rampScale);
        gateWeightWetPost.setTarget(known ? gateWeights[index][2] : 0.0f, rampScale);
    }

    if (changed(verbDamping) || changed(filterRangeLow) || changed(filterRangeHigh))
        reverb.requestDamping(value(verbDamping), value(filterRangeLow), value(filterRangeHigh));

    const auto gainOf = [](float db) { return db == -96.0f ? 0.0f : std::exp(db * dBToNeper); };
    if (changed(dryGainParameter))
        dryGain.setTarget(gainOf(value(dryGainParameter)), rampScale);
    if (changed(wetGainParameter))
        wetGain.setTarget(gainOf(value(wetGainParameter)), rampScale);
}

bool QRV0417DSP::gateFactor(QRVEasingFloat& weight, unsigned n)
{
    // A curve of exact ones gives factors of exact ones, whatever the weight.
    if (gate.unity || (!weight.isRamping() && weight.output == 0.0f))
        return false;
    const float* g = gate.gains.data();
    float* out = wetScratch.data();
    if (weight.isRamping())
    {
        const float* w = weight.values.data();
        for (unsigned k = 0; k < n; ++k)
            out[k] = 1.0f + w[k] * (g[k] - 1.0f);
    }
    else
    {
        const float w = weight.output;
        for (unsigned k = 0; k < n; ++k)
            out[k] = 1.0f + w * (g[k] - 1.0f);
    }
    return true;
}

void QRV0417DSP::writePreDelay(unsigned n)
{
    preDelay.write(wetBuffer, n);
    // While the input is silent the line's contents are followed until they are all zeros.
    if (silentSamples == 0)
    {
        quietPreDelaySamples = 0;
        return;
    }
    for (unsigned c = 0; c < preDelay.ring->numChannels; ++c)
        if (!qrvAllBitsZero(wetBuffer.channels[c], n))
        {
            quietPreDelaySamples = 0;
            return;
        }
    quietPreDelaySamples += n;
}

bool QRV0417DSP::preDelayPassesBlock(unsigned n) const
{
    if (!stereo || wetBuffer.numChannels != 2 || preDelay.interpolator.preFilterEnabled)
        return false;
    for (const auto& e : preDelaySamples)
        if (e->isRamping() ||
            static_cast<unsigned>(e->current) + preDelay.extraDelay + preDelay.extraDelayB < n)
            return false;
    return true;
}

void QRV0417DSP::readPreDelay(unsigned n)
{
    // Reads into wetOutBuffer: the line holds the block, so wetBuffer is free of it once written.
    writePreDelay(n);
    bool moving = false;
    for (const auto& e : preDelaySamples)
        moving = moving || e->isRamping();

    const unsigned length = preDelay.windowLength();
    const unsigned channels = std::min(numOutChannels, wetBuffer.numChannels);
    for (unsigned c = 0; c < channels; ++c)
    {
        const float* window = preDelay.window(c);
        float* out = wetOutBuffer.channels[c];
        if (moving)
            preDelay.readVarying(window, preDelaySamples[c]->values.data(), out, n, static_cast<float>(length));
        else
        {
            preDelayLengths[c] = static_cast<unsigned>(preDelaySamples[c]->current);
            preDelay.readWindow(window, length, preDelayLengths[c], out, n);
        }
    }
    // Main channels beyond the engine's carry on as they are (silent).
    for (unsigned c = channels; c < std::min(wetOutBuffer.numChannels, wetBuffer.numChannels); ++c)
        std::memcpy(wetOutBuffer.channels[c], wetBuffer.channels[c], std::size_t{n} * sizeof(float));
}

void QRV0417DSP::encodeWidth(unsigned n)
{
    widthStage.enable.render(n);
    widthStage.sideGain.render(n);
    widthStage.encode(wetOutBuffer, n);
    stereoBufferA.copyFrom(wetOutBuffer, n);
}

void QRV0417DSP::encodeWidthFrom(const float* left, const float* right, unsigned n)
{
    widthStage.enable.render(n);
    widthStage.sideGain.render(n);
    if (!widthStage.fullyOn(wetOutBuffer))
    {
        std::memcpy(wetOutBuffer.channels[0], left, std::size_t{n} * sizeof(float));
        std::memcpy(wetOutBuffer.channels[1], right, std::size_t{n} * sizeof(float));
        widthStage.encode(wetOutBuffer, n);
        stereoBufferA.copyFrom(wetOutBuffer, n);
        return;
    }
    // The stage's own conversion ((l + r) / 2, (l - r) x side gain, each step rounded as its passes round it),
    // read from the line and written to both blocks in one pass.
    // Four at a time: the same operations lane by lane.
    const Gain gain{widthStage.sideGain.isRamping() ? widthStage.sideGain.values.data() : nullptr,
                    widthStage.sideGain.output};
    float* mid = wetOutBuffer.channels[0];
    float* side = wetOutBuffer.channels[1];
    float* splitMid = stereoBufferA.channels[0];
    float* splitSide = stereoBufferA.channels[1];
    unsigned k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128 l = _mm_loadu_ps(left + k);
        const __m128 r = _mm_loadu_ps(right + k);
        const __m128 m = _mm_mul_ps(_mm_add_ps(l, r), _mm_set1_ps(0.5f));
        const __m128 s = gain.apply(_mm_sub_ps(l, r), k);
        _mm_storeu_ps(mid + k, m);
        _mm_storeu_ps(splitMid + k, m);
        _mm_storeu_ps(side + k, s);
        _mm_storeu_ps(splitSide + k, s);
    }
    for (; k < n; ++k)
    {
        const float m = (left[k] + right[k]) * 0.5f;
        const float s = gain.apply(left[k] - right[k], k);
        mid[k] = splitMid[k] = m;
        side[k] = splitSide[k] = s;
    }
}

void QRV0417DSP::applyWidth(unsigned n)
{
    encodeWidth(n);
    widthSplit->process(stereoBufferA.channels.data(), 2, n);
    finishWidth(n);
}

void QRV0417DSP::finishWidth(unsigned n)
{

    // Each band times its gain, per sample: a resting easing's values hold its output, and a product with a
    // resting 1 is the factor itself, so the rendered values serve every case. While the stage is fully in,
    // the decode runs in the same pass.
    QRVEasingFloat* const gains[4] = {widthBassMid.get(), widthTrebleMid.get(), widthBassSide.get(),
                                      widthTrebleSide.get()};
    for (QRVEasingFloat* g : gains)
        g->render(n);
    const float* bassMid = gains[0]->values.data();
    const float* trebleMid = gains[1]->values.data();
    const float* bassSide = gains[2]->values.data();
    const float* trebleSide = gains[3]->values.data();
    const float* lowMid = stereoBufferA.channels[0];
    const float* lowSide = stereoBufferA.channels[1];
    float* m = wetOutBuffer.channels[0];
    float* s = wetOutBuffer.channels[1];
    const bool decodeHere = widthStage.fullyOn(wetOutBuffer);
    // Four at a time where the decode runs here: the same operations lane by lane.
    unsigned k = 0;
    if (decodeHere)
        for (; k + 4 <= n; k += 4)
        {
            const __m128 lm = _mm_loadu_ps(lowMid + k);
            const __m128 ls = _mm_loadu_ps(lowSide + k);
            const __m128 mid = _mm_add_ps(_mm_mul_ps(lm, _mm_loadu_ps(bassMid + k)),
                                          _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(m + k), lm), _mm_loadu_ps(trebleMid + k)));
            const __m128 side = _mm_add_ps(
                _mm_mul_ps(ls, _mm_loadu_ps(bassSide + k)),
                _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(s + k), ls), _mm_loadu_ps(trebleSide + k)));
            _mm_storeu_ps(m + k, _mm_add_ps(mid, side));
            _mm_storeu_ps(s + k, _mm_sub_ps(mid, side));
        }
    for (; k < n; ++k)
    {
        const float mid = lowMid[k] * bassMid[k] + (m[k] - lowMid[k]) * trebleMid[k];
        const float side = lowSide[k] * bassSide[k] + (s[k] - lowSide[k]) * trebleSide[k];
        m[k] = decodeHere ? mid + side : mid;
        s[k] = decodeHere ? mid - side : side;
    }
    if (!decodeHere)
        widthStage.decode(wetOutBuffer, n);
}

// The analog lo-fi: the louder channel's level follows with a fast rise and a slow fall, and the signal is
// divided by that envelope (and, while the lo-fi is on, driven and clipped), from source into the wet block. The
// envelope stays in analogEnvelope for the engine.
void QRV0417DSP::analogLofi(const QRVAudioBuffer& source, unsigned n)
{
    const unsigned channels = wetBuffer.numChannels;
    float* env = analogEnvelope.data();
    // Channel by channel so that the maxima run four at a time; the largest of the magnitudes is the same in any
    // order.
    std::fill(env, env + n, envelopeFloor);
    for (unsigned c = 0; c < channels; ++c)
    {
        const float* w = source.channels[c];
        for (unsigned k = 0; k < n; ++k)
        {
            const float a = std::fabs(w[k]);
            env[k] = env[k] < a ? a : env[k];
        }
    }
    // The library's own logarithm and exponential, four at a time where the kernel can reproduce them.
    vQRV_vLogAsLibm(env, env, n);
    for (unsigned k = 0; k < n; ++k)
        env[k] = env[k] * nepersToDb + 0.1f;

    // The gate's envelope follower runs in the same loop: each recursion waits on
    // its own last result, and two of them side by side take about the time of one.
    // The reverb's loop filters its block of feedback in the same loop where it can.
    reverb.beginBlock(n);
    VerbEngine::LoopAhead loop = reverb.loopAhead(n);
    const auto follow = [&]<bool Dynamic, bool Loop>() {
        const __m128 rise = _mm_set_ss(envelopeRise);
        const __m128 fall = _mm_set_ss(envelopeFall);
        const float* peak = gate.peaks();
        float* gateEnvelope = gate.envelope.data();
        __m128 s = _mm_set_ss(analogEnvelopeDb);
        __m128 g = _mm_set_ss(gate.envelopeState);
        // The filter's states in a copy of its own: in the caller's object every store of a float could alias
        // them, and they would go through memory on each sample, in the middle of the recursion.
        VerbEngine::LoopAhead ahead = loop;
        for (unsigned k = 0; k < n; ++k)
        {
            s = followLevel(s, _mm_load_ss(env + k), rise, fall);
            _mm_store_ss(env + k, s);
            g = gate.followStep<Dynamic>(g, _mm_load_ss(peak + k));
            _mm_store_ss(gateEnvelope + k, g);
            if constexpr (Loop)
                ahead.step(k);
        }
        if constexpr (Loop)
            loop = ahead;
        analogEnvelopeDb = _mm_cvtss_f32(s);
        gate.envelopeState = _mm_cvtss_f32(g);
    };
    const bool dynamic = gate.detection == QRV0417RMSGate::dynamic;
    if (loop.possible())
    {
        if (dynamic)
            follow.template operator()<true, true>();
        else
            follow.template operator()<false, true>();
        reverb.finishLoopAhead(loop);
    }
    else if (dynamic)
        follow.template operator()<true, false>();
    else
        follow.template operator()<false, false>();
    gate.finishGains(n, gateMeters);
    gate.smooth(n);
    if (gateMeters)
        gate.pushMeters(*meters, n);
    analogDrive.render(n);
    analogTrim.render(n);
    // std::clamp four at a time: each bound replaces only what lies beyond it, so a NaN stays.
    {
        unsigned k = 0;
        for (; k + 4 <= n; k += 4)
        {
            const __m128 v = _mm_min_ps(_mm_set1_ps(12.0f), _mm_max_ps(_mm_set1_ps(-48.0f), _mm_loadu_ps(env + k)));
            _mm_storeu_ps(env + k, _mm_mul_ps(v, _mm_set1_ps(dBToNeper)));
        }
        for (; k < n; ++k)
            env[k] = std::clamp(env[k], -48.0f, 12.0f) * dBToNeper;
    }
    vQRV_vExpAsLibm(env, env, n);

    if (!analogOn.isRamping() && analogOn.current == 0.0f)
    {
        for (unsigned c = 0; c < channels; ++c)
        {
            const float* x = source.channels[c];
            float* w = wetBuffer.channels[c];
            for (unsigned k = 0; k < n; ++k)
                w[k] = x[k] / env[k];
        }
        return;
    }

    // The drive and the trim as multiply() applies them: per sample while ramping, none at a resting 1.
    const auto gainOf = [](const QRVEasingFloat& e) {
        return Gain{e.isRamping() ? e.values.data() : nullptr, e.output};
    };
    const Gain drive = gainOf(analogDrive);
    // Fully on and resting, the crossfade below would copy the driven signal over the plain one: it is written in
    // place at once, trimmed on the way.
    if (!analogOn.isRamping() && analogOn.current == 1.0f)
    {
        const Gain trim = gainOf(analogTrim);
        for (unsigned c = 0; c < channels; ++c)
            driveAndClip(source.channels[c], env, drive, trim, wetBuffer.channels[c], nullptr, n);
        analogOn.render(n);
        return;
    }
    for (unsigned c = 0; c < channels; ++c)
        driveAndClip(source.channels[c], env, drive, Gain{nullptr, 1.0f}, analogBuffer.channels[c],
                     wetBuffer.channels[c], n);
    multiply(analogBuffer, analogTrim, n);
    analogOn.render(n);
    for (unsigned c = 0; c < channels; ++c)
        crossfadeTowards(wetBuffer.channels[c], analogBuffer.channels[c], analogOn, n);
}

void QRV0417DSP::processWet(QRVAudioBuffer& main, unsigned n)
{
    setSmoothingTargets();

    gateWeightDry.render(n);
    gateWeightWetPre.render(n);
    gateWeightWetPost.render(n);
    mix.render(n);

    const unsigned channels = wetBuffer.numChannels;
    decayGain.render(n);
    // At a resting unity decay gain the lo-fi reads the main block where it lies and writes the wet one.
    const bool fromMain = !decayGain.isRamping() && decayGain.output == 1.0f && main.numChannels == channels;
    if (!fromMain)
    {
        wetBuffer.copyFrom(main, n);
        multiply(wetBuffer, decayGain, n);
    }

    // Analog lo-fi.
    if (slots[lofiOnOff].changed || slots[lofiAmountAnalog].changed)
    {
        const float lfa = slots[lofiAmountAnalog].value;
        if (slots[lofiOnOff].value == 1.0f)
        {
            const float a = 36.0f * std::pow(lfa * 0.01f, 1.54395926f);
            analogDrive.setTarget(a, rampScale);
            const double remainingMs =
                analogDrive.isRamping()
                    ? static_cast<double>(analogDrive.rampLength - analogDrive.rampPos) / analogDrive.sampleRate * 1000.0
                    : 0.0;
            const float trim = -0.2f * a;
            analogTrim.range = std::max(std::fabs(trim - analogTrim.current), 0.1f);
            analogTrim.maxStep = remainingMs > 0.0 ? static_cast<float>(analogTrim.range * 1000.0 / remainingMs /
                                                                          analogTrim.sampleRate)
                                                   : std::numeric_limits<float>::infinity();
            analogTrim.setTarget(trim, rampScale);
            analogOn.setTarget(lfa > 0.0f ? 1.0f : 0.0f, rampScale);
        }
        else
            analogOn.setTarget(0.0f, rampScale);
    }

    analogLofi(fromMain ? main : wetBuffer, n);

    if (stereo)
    {
        crosstalkStage.enable.render(n);
        crosstalkStage.sideGain.render(n);
        crosstalkStage.encodeDecode(wetBuffer, n);
    }

    for (auto& e : preDelaySamples)
        e->render(n);
    // Where every channel's delay reaches past this block, the pre-delayed block is in the line already and the
    // width stage's band split can run long before its turn: beside the filter range's low cut, so that the two
    // recursions wait on their results side by side.
    const bool splitEarly = preDelayPassesBlock(n);
    if (splitEarly)
    {
        const float* delayed[2];
        for (unsigned c = 0; c < 2; ++c)
        {
            preDelayLengths[c] = static_cast<unsigned>(preDelaySamples[c]->current);
            delayed[c] = preDelay.runBeforeWrite(c, preDelayLengths[c] + preDelay.extraDelay + preDelay.extraDelayB);
        }
        encodeWidthFrom(delayed[0], delayed[1], n);
        QRVBiquadM::processTwo(lowCut, wetBuffer.channels.data(), *widthSplit, stereoBufferA.channels.data(), n);
    }
    else
        lowCut.process(wetBuffer.channels.data(), channels, n);

    // Into the engine's integers at 2^bits steps of the signal's own envelope.
    bitDepth.render(n);
    const bool bitsRamp = bitDepth.isRamping();
    float* scale = bitScale.data();
    float* step = quantStep.data();
    const auto fullScale = static_cast<float>(intFullScale);
    if (bitsRamp)
    {
        const float* bits = bitDepth.values.data();
        for (unsigned k = 0; k < n; ++k)
        {
            scale[k] = std::exp(bits[k] * 0.693147182f);
            step[k] = fullScale / scale[k];
        }
    }
    else
    {
        // A resting depth takes its power of two once.
        if (!restingScaleValid || std::bit_cast<std::uint32_t>(bitDepth.current) != restingScaleBits)
        {
            restingScaleBits = std::bit_cast<std::uint32_t>(bitDepth.current);
            restingScale = std::exp2(bitDepth.current);
            restingScaleValid = true;
        }
        scale[0] = restingScale;
        std::fill(step, step + n, fullScale / scale[0]);
    }

    // A main channel beyond the engine's (more inputs than outputs) is never heard.
    const unsigned engineChannels = std::min(channels, numOutChannels);
    const bool preGate = gateFactor(gateWeightWetPre, n);
    float* g = wetScratch.data();
    if (preGate)
    {
        if (bitsRamp)
            for (unsigned k = 0; k < n; ++k)
                g[k] *= scale[k];
        else
            for (unsigned k = 0; k < n; ++k)
                g[k] *= scale[0];
    }
    // The scaled block goes only into the integers (the wet block is written anew from the engine's output).
    for (unsigned c = 0; c < engineChannels; ++c)
        scaleToInt32(wetBuffer.channels[c], preGate ? g : bitsRamp ? scale : nullptr, scale[0],
                     channelScratch[c].data(), n);
    for (unsigned c = engineChannels; c < numOutChannels; ++c)
        channelScratch[c].fill(0);

    reverb.process(channelScratch, analogEnvelope.data(), quantStep.data(), bitsRamp, n);

    if (bitsRamp)
        for (unsigned k = 0; k < n; ++k)
            step[k] = wetPostLevel / scale[k];
    else
        std::fill(step, step + n, wetPostLevel / scale[0]);
    if (gateFactor(gateWeightWetPost, n))
        for (unsigned k = 0; k < n; ++k)
            step[k] *= g[k];
    for (unsigned c = 0; c < engineChannels; ++c)
    {
        float* w = wetBuffer.channels[c];
        const int* samples = channelScratch[c].data();
        for (unsigned k = 0; k < n; ++k)
            w[k] = static_cast<float>(samples[k]) * step[k];
    }
    for (unsigned c = engineChannels; c < channels; ++c)
        std::memset(wetBuffer.channels[c], 0, std::size_t{n} * sizeof(float));

    // The filter range's high cut, settled, filters the band limit's output beside its convolution.
    bool highCutDone = false;
    if (n >= QRVDirectConvolver::pairFilterMinimum && channels == 2 && bandLimit.numChannels == 2 &&
        highCut.filters.size() == 2 && highCut.filters[0]->settle() && highCut.filters[1]->settle())
    {
        auto& a = highCut.filters[0]->active;
        auto& b = highCut.filters[1]->active;
        if (a.getNumSections() == b.getNumSections() && a.getNumSections() > 0)
            highCutDone = bandLimit.processThen(
                wetBuffer.channels.data(), n,
                {a.getCoefficients(), a.delayData(), b.getCoefficients(), b.delayData(), a.getNumSections()});
        else
            bandLimit.process(wetBuffer, n);
    }
    else
        bandLimit.process(wetBuffer, n);
    if (!highCutDone)
        highCut.process(wetBuffer.channels.data(), channels, n);
    if (splitEarly)
    {
        finishWidth(n);
        writePreDelay(n);
    }
    else
    {
        readPreDelay(n);
        if (stereo)
            applyWidth(n);
    }

    dryGain.render(n);
    multiply(main, dryGain, n);
    wetGain.render(n);
    multiply(wetOutBuffer, wetGain, n);

    if (gateFactor(gateWeightDry, n))
        for (unsigned c = 0; c < main.numChannels; ++c)
            for (unsigned k = 0; k < n; ++k)
                main.channels[c][k] *= g[k];

    const bool active = metersActive();
    const float m = slots[masterMix].value / 100.0f;
    for (unsigned c = 0; c < main.numChannels && c < wetOutBuffer.numChannels; ++c)
    {
        float* dry = main.channels[c];
        const float* wet = wetOutBuffer.channels[c];
        if (active)
            for (unsigned k = 0; k < n; ++k)
            {
                dryMeterBuffer.channels[c][k] = dry[k] * (1.0f - m);
                wetMeterBuffer.channels[c][k] = wet[k] * m;
            }
        mix.crossfadeEqualPower(wetScratch.data(), wet, dry, dry, n);
    }
    if (active)
    {
        meters->pushAudioBuffer(3, &dryMeterBuffer, n);
        meters->pushAudioBuffer(4, &wetMeterBuffer, n);
    }
}
