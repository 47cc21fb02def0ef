/*
 * Drives one of four reverb algorithms around a damped feedback loop, with eased changes of decay,
 * damping and mode. A block starts in beginBlock, which renders the easing ramps; process then
 * scales the input, runs the algorithm's own stages, closes the loop in runLoop and converts the
 * result back in finishOutput. A caller may filter the block's feedback early by calling
 * beginBlock, loopAhead and finishLoopAhead before process, which share the scratch buffers with
 * runLoop. Mode and damping requests are only noted when sound is running and take effect at block
 * boundaries.
 */
#include "dsp/VerbEngine.h"

#include "dsp/QRVSilence.h"
#include "dsp/VerbArithmetic.h"
#include "dsp/VerbBlockOps.h"
#include "dsp/VerbPresetA.h"
#include "dsp/VerbPresetB.h"
#include "dsp/VerbPresetC.h"
#include "dsp/VerbPresetD.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float rampScale = 0.25f;
// Full-range changes take 150 ms for the gains and the damping fade, 75 ms for the mode fade.
constexpr double gainRate = 6.666666666666667;
constexpr double modeRate = 13.333333333333334;

// Natural logarithms of 20 Hz and 12000 Hz, the outer ends of the damping sweeps, which are
// interpolated in log frequency.
constexpr float ln20 = 2.9957323f;
constexpr float ln12000 = 9.392662f;

QRVAudioBase::Config easingConfig(unsigned blockSize, double sampleRate)
{
    return {static_cast<int>(blockSize), sampleRate, nullptr, 1};
}

// Linear interpolation in a 50-entry table over 0.5 .. 25 s, one entry per 0.49 s, clamped at both ends.
float lookUpDecay(const float* table, float seconds)
{
    // One second gives 2.0408 - 1.0204 = 1.0204, so the result lies about 2 % of the way from
    // entry 1 to entry 2.
    const float index = 2.0408163f * seconds - 1.0204082f;
    constexpr auto last = static_cast<float>(VerbPreset::decayTableSize - 1);
    // Written as a negation so that a NaN also ends here and never reaches the conversion to
    // unsigned.
    if (!(index > 0.0f))
        return table[0];
    // Stopping at the last entry itself keeps q + 1 inside the table.
    if (index >= last)
        return table[VerbPreset::decayTableSize - 1];
    const auto q = static_cast<unsigned>(index);
    const float r = index - static_cast<float>(q);
    return table[q] + r * (table[q + 1] - table[q]);
}

// x = trunc(nearbyint(((float) wrapAdd(x, intTerm) + floatGain * floatTerm) / step) * fade): the output pass of the
// separate steps in one. Dividing by a resting step multiplies by its inverse, exact for the powers of two the
// steps are; a fade of 1 leaves every value as it is (a NaN stays a NaN and truncates as one).
template <bool IntTerm, bool FloatTerm, bool Varies, bool Ramp>
void finishOutputAs(int* x, const VerbPreset::OutputTerms& terms, const float* step, const float* fade, float level,
                    unsigned n)
{
    const int* it = terms.intTerm;
    const float* ft = terms.floatTerm;
    const float gain = terms.floatGain;
    const float inverse = 1.0f / step[0];
    unsigned i = 0;
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 limit = _mm_set1_ps(8388608.0f);
    const __m128 gains = _mm_set1_ps(gain);
    const __m128 inverses = _mm_set1_ps(inverse);
    const __m128 levels = _mm_set1_ps(level);
    for (; i + 4 <= n; i += 4)
    {
        __m128i xi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        // This addition wraps like wrapAdd in the tail loop, so a sample's result does not depend
        // on whether it falls in a group of four.
        if constexpr (IntTerm)
            xi = _mm_add_epi32(xi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(it + i)));
        __m128 v = _mm_cvtepi32_ps(xi);
        if constexpr (FloatTerm)
            v = _mm_add_ps(_mm_mul_ps(gains, _mm_loadu_ps(ft + i)), v);
        if constexpr (Varies)
            v = _mm_div_ps(v, _mm_loadu_ps(step + i));
        else
            v = _mm_mul_ps(v, inverses);
        // Rounds as verb::roundBlock does: -0.3 converts to 0 and gets its sign back as -0, while
        // a value of 2^23 or more, or a NaN, fails the comparison and is kept unchanged.
        const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, v), limit);
        __m128 t = _mm_cvtepi32_ps(_mm_cvtps_epi32(v));
        t = _mm_or_ps(t, _mm_and_ps(v, sign));
        v = _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, v));
        v = _mm_mul_ps(v, Ramp ? _mm_loadu_ps(fade + i) : levels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), _mm_cvttps_epi32(v));
    }
    // The zero to three samples left over go through the same operations in the same order as the
    // vector loop.
    for (; i < n; ++i)
    {
        int xi = x[i];
        if constexpr (IntTerm)
            xi = verb::wrapAdd(xi, it[i]);
        float v = static_cast<float>(xi);
        if constexpr (FloatTerm)
            v = gain * ft[i] + v;
        if constexpr (Varies)
            v = v / step[i];
        else
            v = v * inverse;
        v = std::nearbyint(v);
        v = v * (Ramp ? fade[i] : level);
        x[i] = verb::truncateToInt(v);
    }
}

// Together with finishOutput this turns four run-time choices into template arguments, giving 16
// loops that do not branch on them per sample. A null fade selects the constant level.
template <bool IntTerm, bool FloatTerm>
void finishOutputWith(int* x, const VerbPreset::OutputTerms& terms, const float* step, bool varies, const float* fade,
                      float level, unsigned n)
{
    if (varies)
    {
        if (fade != nullptr)
            finishOutputAs<IntTerm, FloatTerm, true, true>(x, terms, step, fade, level, n);
        else
            finishOutputAs<IntTerm, FloatTerm, true, false>(x, terms, step, fade, level, n);
    }
    else if (fade != nullptr)
        finishOutputAs<IntTerm, FloatTerm, false, true>(x, terms, step, fade, level, n);
    else
        finishOutputAs<IntTerm, FloatTerm, false, false>(x, terms, step, fade, level, n);
}

void finishOutput(int* x, const VerbPreset::OutputTerms& terms, const float* step, bool varies, const float* fade,
                  float level, unsigned n)
{
    if (terms.intTerm != nullptr)
    {
        if (terms.floatTerm != nullptr)
            finishOutputWith<true, true>(x, terms, step, varies, fade, level, n);
        else
            finishOutputWith<true, false>(x, terms, step, varies, fade, level, n);
    }
    else if (terms.floatTerm != nullptr)
        finishOutputWith<false, true>(x, terms, step, varies, fade, level, n);
    else
        finishOutputWith<false, false>(x, terms, step, varies, fade, level, n);
}
}

// loopScratch holds nine runs of blockSize + 1 values; the extra one is for the loop state carried
// in front of a run's new states. filterScratch holds four runs, for two channels with a current
// and a next damping filter each. Changing either count means changing the divisors 9 and 4 in
// runLoop and loopAhead as well.
VerbEngine::VerbEngine(unsigned blockSize, double rate, unsigned channelCount)
    : numChannels(channelCount), sampleRate(static_cast<float>(rate)), channelState(channelCount, 0),
      loopScratch(9 * (std::max(blockSize, 1u) + 1), true),
      filterScratch(4 * std::max(blockSize, 1u), true), tickGain(easingConfig(blockSize, rate)),
      loopGain(easingConfig(blockSize, rate)),
      modeFade(easingConfig(blockSize, rate)), presetA(std::make_unique<VerbPresetA>(blockSize, rate, channelCount)),
      presetB(std::make_unique<VerbPresetB>(blockSize, rate, channelCount)),
      presetC(std::make_unique<VerbPresetC>(blockSize, rate, channelCount)),
      presetD(std::make_unique<VerbPresetD>(blockSize, rate, channelCount)), dampingFade(easingConfig(blockSize, rate))
{
    for (QRVEasingFloat* e : {&tickGain, &loopGain, &dampingFade})
    {
        e->range = 1.0f;
        // At 48000 Hz a full change of 1 takes 7200 samples, which is 150 ms.
        e->maxStep = static_cast<float>(gainRate / rate);
        e->snapNext = true;
    }

    dampingFilters.reserve(numChannels);
    nextDampingFilters.reserve(numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
    {
        dampingFilters.emplace_back(1u);
        nextDampingFilters.emplace_back(1u);
    }

    modeFade.range = 1.0f;
    modeFade.maxStep = static_cast<float>(modeRate / rate);
    modeFade.setTarget(1.0f, rampScale);
    modeFade.snapNext = true;

    // Comes last because it resets an algorithm, clears the filters and sets gain targets, so all
    // of these must exist by now.
    selectPreset();
}

VerbEngine::~VerbEngine() = default;

// Makes the pending mode current and starts it from silence. The order matters: clearSignal and
// setDecay work through the current pointer, so it has to be switched first. The decay is set
// again because the table, base gain and tap weights belong to the algorithm, and the longest run
// per channel is cached here from its loop parts. A mode outside 1 to 3 selects presetA.
void VerbEngine::selectPreset()
{
    currentMode = pendingMode;
    modeFade.setTarget(1.0f, rampScale);
    switch (currentMode)
    {
        case 1: current = presetB.get(); break;
        case 2: current = presetC.get(); break;
        case 3: current = presetD.get(); break;
        default: current = presetA.get(); break;
    }
    clearSignal();
    setDecay(decaySeconds);
    longestRun.resize(numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
        longestRun[c] = VerbPreset::longestLoopRun(current->getLoopParts(c));
}

void VerbEngine::reset()
{
    // Nothing of the old signal is left to fade, so the engine starts as a new one does: the next targets are
    // taken at once and a mode switch under way is completed now instead of fading the first sound after it.
    for (QRVEasingFloat* e : {&tickGain, &loopGain, &modeFade, &dampingFade})
        e->snapNext = true;
    // selectPreset clears the signal too, so both branches leave the current algorithm empty. The
    // test of the fade also catches a fade-out towards the mode that is already running.
    if (pendingMode != currentMode || modeFade.isRamping() || modeFade.current != 1.0f)
        selectPreset();
    else
        clearSignal();
    silentStart = true;
}

// Only the current algorithm is reset; another one may keep old sound until selectPreset makes it
// current and clears it.
void VerbEngine::clearSignal()
{
    current->reset();
    for (unsigned c = 0; c < numChannels; ++c)
    {
        channelState[c] = 0;
        dampingFilters[c].clear();
        nextDampingFilters[c].clear();
    }
}

void VerbEngine::requestMode(int mode)
{
    pendingMode = mode;
    // Before the first block after construction or reset there is no sound to fade out: fading would only
    // swallow the first sound, and the algorithm's state is clear already.
    if (silentStart)
    {
        selectPreset();
        return;
    }
    // The switch happens in process once the fade has reached 0. A further request during the fade
    // just replaces pendingMode, so the last one wins, and asking for the running mode also fades
    // out and restarts it.
    modeFade.setTarget(0.0f, rampScale);
}

// Turns the decay time into a position c from 0 to 1 and then into two gain targets over four
// equal segments. The tick gain rises in the first, third and fourth and the loop gain in the
// second and fourth, and neighbouring segments meet at the same values, so a moving control causes
// no jump. The seconds are kept for selectPreset to apply to the next algorithm.
void VerbEngine::setDecay(float seconds)
{
    decaySeconds = seconds;
    float c = lookUpDecay(current->getDecayTable(), seconds);
    c = std::min(std::max(c, 0.0f), 1.0f);
    const float g = current->loopGainBase;
    const float m = std::max(current->tapWeight1, current->tapWeight2);

    float tick;
    float loop;
    if (c < 0.25f)
    {
        tick = 2.0f * c;
        loop = 0.0f;
    }
    else if (c < 0.5f)
    {
        tick = 0.5f;
        loop = g * 4.0f * (c - 0.25f);
    }
    else if (c < 0.75f)
    {
        tick = 0.5f + 2.0f * (c - 0.5f);
        loop = g;
    }
    else
    {
        // At c = 1 the tick gain is 0.8 / m, so the larger tap weight times it gives 0.8, and the
        // loop gain is exactly 1. With g = 0.5 and c = 0.875 the loop gain is 0.5 * (1 + 0.5 * 1)
        // = 0.75. Both g and m must be nonzero.
        tick = 1.0f + 4.0f * (c - 0.75f) * (0.8f / m - 1.0f);
        loop = g * (1.0f + 4.0f * (c - 0.75f) * (1.0f / g - 1.0f));
    }
    tickGain.setTarget(tick, rampScale);
    loopGain.setTarget(loop, rampScale);
}

// The sign of the percentage picks the filter: negative is a high-pass, zero or positive a
// low-pass. The cutoff is worked out here, but coefficients are only designed in beginBlock, so
// several requests between blocks cost one design and the last one counts.
void VerbEngine::requestDamping(float dampingPercent, float lowHz, float highHz)
{
    const float d = dampingPercent * 0.01f;
    float lnF;
    if (d < 0.0f)
    {
        const float lo = std::max(2.0f * lowHz, 40.0f);
        const float hi = highHz * 0.5f;
        // With the two corners less than an octave apart the sweep goes straight from 20 Hz to hi.
        // Otherwise it bends at lo halfway: with lo = 200 and hi = 4000, d = -0.25 gives sqrt(20 *
        // 200), about 63 Hz, and d = -0.75 about 894 Hz.
        if (hi / lo < 2.0f)
            lnF = ln20 + (-d) * (std::log(hi) - ln20);
        else if (d > -0.5f)
            lnF = ln20 + (-2.0f * d) * (std::log(lo) - ln20);
        else
            lnF = std::log(lo) + (-1.0f - 2.0f * d) * (std::log(hi) - std::log(lo));
    }
    else
    {
        const float hi = std::min(highHz, 6000.0f);
        const float lo = 2.0f * lowHz;
        if (hi / lo < 2.0f)
            lnF = std::log(lo) + (2.0f - 2.0f * d) * (ln12000 - std::log(lo));
        else if (d < 0.5f)
            lnF = std::log(hi) + (1.0f - 2.0f * d) * (ln12000 - std::log(hi));
        else
            lnF = std::log(lo) + (2.0f - 2.0f * d) * (std::log(hi) - std::log(lo));
    }
    dampingFrequency = std::exp(lnF);
    dampingHighPass = d < 0.0f;
    dampingPending = true;
}

// Second-order Butterworth low-pass by the bilinear transform, with all coefficients divided by
// a0. It writes to the next filters only, so the current ones go on sounding unchanged until the
// crossfade ends.
void VerbEngine::designDamping()
{
    constexpr double pi = 3.141592653589793;
    constexpr double sqrt2 = 1.414213562373095;
    const double rate = sampleRate;
    // The tangent below has its pole at half the sample rate, so the cutoff stops at 99 % of that.
    double f = std::min(static_cast<double>(dampingFrequency), rate * 0.5 * 0.99);
    const double T = 1.0 / rate;
    // A high-pass is the low-pass at the mirrored frequency with z -> -z.
    if (dampingHighPass)
        f = 1.0 / (2.0 * T) - f;
    const double K = std::tan(pi * f * T);
    const double K2 = K * K;
    const double a0 = K2 + sqrt2 * K + 1.0;
    double c[5];
    c[0] = K2 / a0;
    c[1] = 2.0 * K2 / a0;
    c[2] = c[0];
    c[3] = (2.0 * K2 - 2.0) / a0;
    c[4] = (K2 - sqrt2 * K + 1.0) / a0;
    // Replacing z by -z flips the sign of the odd powers only, which are c[1] and c[3]. At 48000
    // Hz a 1000 Hz high-pass is thus designed as a 23000 Hz low-pass.
    if (dampingHighPass)
    {
        c[1] = -c[1];
        c[3] = -c[3];
    }
    for (auto& filter : nextDampingFilters)
        filter.setCoefficients(1, c);
}

// The loop's state feeds back only through the damping filter and the delays, which are longer than a run, so a
// run of samples goes through each stage at once; only the damping filter and the state's grid go sample by sample.
void VerbEngine::runLoop(std::vector<QRVArray<int>>& channels, unsigned n)
{
    const float* tick = tickGain.values.data();
    const float* loop = loopGain.values.data();
    const float* fade = dampingFade.values.data();
    // Runs 0 and 1 are the states, 2 and 3 the delay outputs, 4 to 8 work space. loopAhead writes
    // its taps and filter outputs by the same layout, so the two must change together.
    const unsigned stride = loopScratch.size() / 9;
    int* const states[2] = {loopScratch.data(), loopScratch.data() + stride};
    int* const tap2[2] = {states[1] + stride, states[1] + 2 * stride};
    int* const w = tap2[1] + stride;
    const VerbPreset::LoopScratch work {w, w + stride, w + 2 * stride, w + 3 * stride, w + 4 * stride};
    const unsigned fstride = filterScratch.size() / 4;
    float* const filtered[2] = {filterScratch.data(), filterScratch.data() + fstride};
    float* const next[2] = {filtered[1] + fstride, filtered[1] + 2 * fstride};

    // Channels go in pairs so that their damping filters run in step.
    for (unsigned c0 = 0; c0 < numChannels; c0 += 2)
    {
        const unsigned count = std::min(numChannels - c0, 2u);
        VerbPreset::LoopParts parts[2];
        // Both channels of a pair advance by the same amount, so the shorter limit counts: with n
        // = 64 and a limit of 25 the runs are 25, 25 and 14 samples.
        unsigned longest = n;
        for (unsigned k = 0; k < count; ++k)
        {
            current->runBesideLoop(c0 + k, n);
            parts[k] = current->getLoopParts(c0 + k);
            longest = std::min(longest, longestRun[c0 + k]);
        }
        for (unsigned o = 0; o < n;)
        {
            const unsigned m = std::min(n - o, longest);
            // With the block's feedback filtered ahead, a run reads its part of it.
            const unsigned at = loopFiltered ? o : 0;
            if (!loopFiltered)
            {
                for (unsigned k = 0; k < count; ++k)
                {
                    VerbPreset::peekLoopOutput(parts[k], tap2[k], m);
                    for (unsigned j = 0; j < m; ++j)
                        filtered[k][j] = static_cast<float>(tap2[k][j]);
                    // The filters work in place, so the next filter needs its own copy of the
                    // input before the current one overwrites it.
                    if (dampingCrossfading)
                        std::copy(filtered[k], filtered[k] + m, next[k]);
                }
                if (count == 2)
                {
                    Filter::filterRunPair(dampingFilters[c0], filtered[0], dampingFilters[c0 + 1], filtered[1], m);
                    if (dampingCrossfading)
                        Filter::filterRunPair(nextDampingFilters[c0], next[0], nextDampingFilters[c0 + 1], next[1],
                                              m);
                }
                else
                {
                    // The last channel of an odd number has no partner and is filtered alone.
                    dampingFilters[c0].filterRun(filtered[0], m);
                    if (dampingCrossfading)
                        nextDampingFilters[c0].filterRun(next[0], m);
                }
            }
            for (unsigned k = 0; k < count; ++k)
            {
                const unsigned c = c0 + k;
                float* v = filtered[k] + at;
                if (dampingCrossfading)
                    for (unsigned j = 0; j < m; ++j)
                        v[j] = v[j] + (next[k][at + j] - v[j]) * fade[o + j];
                // Entry 0 is the last state of the run before, and m new states follow it. The
                // final one is carried over in channelState, which joins runs and blocks without a
                // gap.
                states[k][0] = channelState[c];
                verb::toLoopGrid(v, loop + o, states[k] + 1, m);
                VerbPreset::runLoop(parts[k], channels[c].data() + o, states[k], tap2[k] + at, tick + o,
                                    current->tapWeight1, current->tapWeight2, m, work);
                channelState[c] = states[k][m];
            }
            o += m;
        }
    }
}

// Renders the ramps for one block. Called early by the caller or else by process, it must get the
// same n as process, since the rendered gains are read sample by sample there.
void VerbEngine::beginBlock(unsigned n)
{
    // A request that arrives during a crossfade waits for its end, because designing now would
    // change the next filters while they are being heard.
    if (dampingPending && !dampingCrossfading)
    {
        dampingPending = false;
        dampingCrossfading = true;
        designDamping();
        // The fade starts from 0 before the ramps are rendered below, so this block already begins
        // the crossfade, with the old filter alone as its starting point.
        dampingFade.forceValue(0.0f);
        dampingFade.setTarget(1.0f, rampScale);
    }

    tickGain.render(n);
    loopGain.render(n);
    modeFade.render(n);
    dampingFade.render(n);
    blockBegun = true;
}

// Prepares the whole block's damping filtering for the caller, with four filters side by side in
// vector registers. It gives up, without setting ready, unless there are two channels, the block
// has begun and each filter in use has exactly one section; runLoop then does the filtering
// itself.
VerbEngine::LoopAhead VerbEngine::loopAhead(unsigned n)
{
    LoopAhead ahead;
    if (numChannels != 2 || !blockBegun)
        return ahead;
    const unsigned pairs = dampingCrossfading ? 2 : 1;
    for (unsigned p = 0; p < pairs; ++p)
        for (unsigned c = 0; c < 2; ++c)
            if ((p == 0 ? dampingFilters : nextDampingFilters)[c].getNumSections() != 1)
                return ahead;
    const unsigned stride = loopScratch.size() / 9;
    const unsigned fstride = filterScratch.size() / 4;
    float lanes[7][4] = {};
    for (unsigned c = 0; c < 2; ++c)
    {
        const VerbPreset::LoopParts parts = current->getLoopParts(c);
        // A shorter delay would have to return values that this same block has yet to write, so
        // its feedback cannot be read ahead.
        if (static_cast<unsigned>(parts.delay2->delay) < n)
            return ahead;
        // The block's feedback, the values the second delay returns over the next n samples.
        int* tap = loopScratch.data() + (2 + c) * stride;
        VerbPreset::peekLoopOutput(parts, tap, n);
        ahead.tap[c] = tap;
        ahead.out[c] = filterScratch.data() + c * fstride;
        ahead.out[2 + c] = filterScratch.data() + (2 + c) * fstride;
        for (unsigned p = 0; p < pairs; ++p)
        {
            const Filter& f = (p == 0 ? dampingFilters : nextDampingFilters)[c];
            const float* k = f.getCoefficients();
            float states[2];
            f.getDelays(states);
            const float values[7] = {k[0], k[1], k[2], k[4], k[5], states[0], states[1]};
            // Lanes 0 and 1 are the current filters of channels 0 and 1, lanes 2 and 3 the next
            // ones: p = 1, c = 0 lands in lane 2. Without a crossfade the upper two stay zero.
            for (unsigned q = 0; q < 7; ++q)
                lanes[q][2 * p + c] = values[q];
        }
    }
    __m128* const registers[7] = {&ahead.b0, &ahead.b1, &ahead.b2, &ahead.a1, &ahead.a2, &ahead.s0, &ahead.s1};
    for (unsigned q = 0; q < 7; ++q)
        *registers[q] = _mm_loadu_ps(lanes[q]);
    ahead.ready = true;
    return ahead;
}

// Stores the filter states the caller has advanced over the block and tells runLoop to use the
// finished outputs. Without the flag, runLoop would filter the block a second time.
void VerbEngine::finishLoopAhead(const LoopAhead& ahead)
{
    // _mm_store_ps needs 16-byte alignment.
    alignas(16) float s0[4], s1[4];
    _mm_store_ps(s0, ahead.s0);
    _mm_store_ps(s1, ahead.s1);
    for (unsigned c = 0; c < 2; ++c)
    {
        const float states[2] = {s0[c], s1[c]};
        dampingFilters[c].setDelays(states);
        if (dampingCrossfading)
        {
            const float next[2] = {s0[2 + c], s1[2 + c]};
            nextDampingFilters[c].setDelays(next);
        }
    }
    loopFiltered = true;
}

// True only when nothing is sounding, pending or moving. The next damping filters need no check of
// their own, as a running crossfade has already ruled silence out.
bool VerbEngine::isSilent() const
{
    if (silentStart || blockBegun || dampingPending || dampingCrossfading || pendingMode != currentMode ||
        modeFade.current != 1.0f)
        return false;
    for (const QRVEasingFloat* e : {&tickGain, &loopGain, &modeFade, &dampingFade})
        if (!e->resting())
            return false;
    if (!qrvAllBitsZero(channelState.data(), static_cast<unsigned>(channelState.size())))
        return false;
    for (const auto& filter : dampingFilters)
    {
        float states[2] = {};
        // The buffer has room for the states of one section, so a longer filter counts as not
        // silent; one without sections has no state to check.
        if (filter.getNumSections() > 1)
            return false;
        if (filter.getNumSections() == 1)
            filter.getDelays(states);
        if (!qrvAllBitsZero(states, 2))
            return false;
    }
    return current->isSilent();
}

void VerbEngine::process(std::vector<QRVArray<int>>& channels, float* envelope, const float* quantStep,
                         bool quantVaries, unsigned n)
{
    if (!blockBegun)
        beginBlock(n);

    // The envelope array is overwritten with envelope times step, which lifts the input onto the
    // step's scale; finishOutput divides by the step again. An input of 100 with envelope 0.5 and
    // step 4 enters the algorithm as 200.
    if (quantVaries)
        for (unsigned i = 0; i < n; ++i)
            envelope[i] *= quantStep[i];
    else
        for (unsigned i = 0; i < n; ++i)
            envelope[i] *= quantStep[0];

    for (unsigned c = 0; c < numChannels; ++c)
    {
        int* x = channels[c].data();
        for (unsigned i = 0; i < n; ++i)
            x[i] = verb::truncateToInt(static_cast<float>(x[i]) * envelope[i]);
        // Channels are scaled one by one, so while channel 0 is processed the input of channel 1
        // has not been scaled yet.
        current->processChannelBlock(channels, c, n);
    }

    runLoop(channels, n);
    // Cleared only after runLoop, which reads loopFiltered; the next block then renders and
    // filters afresh.
    blockBegun = false;
    loopFiltered = false;

    // The algorithm's output terms, the output's own steps, the fade and the conversion back in one pass per
    // channel, each value through the operations of the separate passes in their order.
    const bool ramp = modeFade.isRamping();
    const float level = ramp ? 1.0f : modeFade.output;
    for (unsigned c = 0; c < numChannels; ++c)
    {
        const VerbPreset::OutputTerms terms = current->outputTerms(c, n);
        finishOutput(channels[c].data(), terms, quantStep, quantVaries, ramp ? modeFade.values.data() : nullptr, level,
                     n);
    }

    // The next filters have fully taken over, so they become the current ones. A damping request
    // that waited is picked up by the next beginBlock.
    if (dampingCrossfading && !dampingFade.isRamping())
    {
        dampingCrossfading = false;
        for (unsigned c = 0; c < numChannels; ++c)
            dampingFilters[c] = nextDampingFilters[c];
    }

    // This block has already gone out faded to 0, so the switch is not heard; the new algorithm
    // fades in from the next block.
    if (modeFade.current == 0.0f && !modeFade.isRamping())
        selectPreset();
    // From here on there may be sound, so a mode request has to fade out first.
    silentStart = false;
}
