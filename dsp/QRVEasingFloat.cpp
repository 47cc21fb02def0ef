/*
 * Computes a value that glides to its targets along cubic ramps. setTarget chooses between a jump
 * and a ramp, startRamp sets the length and coefficients, and renderBlock evaluates the curve,
 * clips it and passes it through the modifiers into values. current stays unmodified, so ramps run
 * on the raw value while output and values carry the modified one. At rest, the cached modifier
 * result and the filled block are reused until something invalidates them.
 */
#include "dsp/QRVEasingFloat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float halfPi = 1.5707964f;

// Sample counts from float arithmetic: a NaN or negative count is no ramp, an endless one the longest we can hold.
unsigned toSampleCount(float x)
{
    if (!(x > 0.0f))
        return 0;
    // 2^32 is the first value past the range of unsigned, and casting it or anything larger would
    // be undefined.
    if (x >= 4294967296.0f)
        return 0xffffffffu;
    return static_cast<unsigned>(x);
}
}

QRVEasingFloat::QRVEasingFloat(const Config& config)
    : QRVAudioBase(config), values(blockSize, true), maxStep(static_cast<float>(10.0 / sampleRate))
{
    // reserve() keeps addModifier off the allocator for the usual short chains
    modifiers.reserve(4);
    applyModifiersToOneSample();
}

void QRVEasingFloat::reset()
{
    // The next target is taken at once, unless a render comes first and clears the flag.
    snapNext = true;
    QRVResettable::reset();
}

void QRVEasingFloat::addModifier(int kind)
{
    modifiers.push_back(kind);
    // The cached result came through the shorter chain.
    modifiedValid = false;
}

float QRVEasingFloat::modifyScalar(float x) const
{
    for (int kind : modifiers)
    {
        switch (kind)
        {
            // The factor is ln(10) / 20, so 20 dB becomes exp(2.302585), about 10.
            case dBToGain: x = std::exp(x * 0.115129255f); break;
            case exponential: x = std::exp(x); break;
            case powerOfTwo: x = std::exp2(x); break;
            case absolute: x = std::fabs(x); break;
            case square: x = x * x; break;
            case squareRoot: x = std::sqrt(x); break;
            case cubeRoot: x = std::pow(x, 1.0f / 3.0f); break;
            case fourthRoot: x = std::pow(x, 0.25f); break;
            case oneMinus: x = 1.0f - x; break;
            case naturalLog: x = std::log(x); break;
            default: break;
        }
    }
    return x;
}

void QRVEasingFloat::modifyArray(float* x, unsigned n) const
{
    // Ramps pass through here, resting values through modifyScalar; the formulas differ in places,
    // so results may differ in the last bits. The cube and fourth roots still give 0 for 0, as log
    // yields minus infinity and exp turns that into 0.
    for (int kind : modifiers)
    {
        switch (kind)
        {
            case dBToGain: for (unsigned i = 0; i < n; ++i) x[i] = std::exp(x[i] * 0.115129255f); break;
            case exponential: for (unsigned i = 0; i < n; ++i) x[i] = std::exp(x[i]); break;
            case powerOfTwo: for (unsigned i = 0; i < n; ++i) x[i] = std::exp(x[i] * 0.6931472f); break;
            case absolute: for (unsigned i = 0; i < n; ++i) x[i] = std::fabs(x[i]); break;
            case square: for (unsigned i = 0; i < n; ++i) x[i] = x[i] * x[i]; break;
            case squareRoot: for (unsigned i = 0; i < n; ++i) x[i] = std::sqrt(x[i]); break;
            case cubeRoot: for (unsigned i = 0; i < n; ++i) x[i] = std::exp(std::log(x[i]) * 0.33333334f); break;
            case fourthRoot: for (unsigned i = 0; i < n; ++i) x[i] = std::exp(std::log(x[i]) * 0.25f); break;
            case oneMinus: for (unsigned i = 0; i < n; ++i) x[i] = 1.0f - x[i]; break;
            case naturalLog: for (unsigned i = 0; i < n; ++i) x[i] = std::log(x[i]); break;
            default: break;
        }
    }
}

void QRVEasingFloat::applyModifiersToOneSample()
{
    output = modifyScalar(output);
    values[0] = output;
    // Only values[0] was written, which is enough for a reader of a resting value; the next render
    // must refill the block.
    fillValid = false;
}

void QRVEasingFloat::forceValue(float x)
{
    // x is taken as it is, without clipping to minValue or maxValue.
    current = target = output = x;
    ramping = false;
    rampPos = rampLength = 0;
    hasLower = hasUpper = false;
    applyModifiersToOneSample();
}

void QRVEasingFloat::setTarget(float x, float rampScale)
{
    // snapNext stays set until a render, so several targets given before it all jump. A maxStep
    // that is infinite or NaN jumps too.
    if (snapNext || !(maxStep < std::numeric_limits<float>::infinity()))
    {
        current = target = output = x;
        ramping = false;
        hasLower = hasUpper = false;
        applyModifiersToOneSample();
        return;
    }

    hasLower = hasUpper = false;
    if (ramping)
    {
        // A reversal keeps the running slope; the bound stops the overshoot past the old target.
        if (current > target)
        {
            // Example: falling from 1 to 0 and sent to 0.8 on the way, the curve may first dip
            // further, but not below 0.
            lowerBound = std::min(target, x);
            hasLower = true;
        }
        else if (target > current)
        {
            upperBound = std::max(target, x);
            hasUpper = true;
        }
    }

    if (x == current)
    {
        ramping = false;
        return;
    }

    // With range 1, maxStep 1/4800 and rampScale 0.25, even a small change is spread over at least
    // 1200 samples.
    startRamp(toSampleCount(std::ceil(range / maxStep * rampScale)), x);
}

void QRVEasingFloat::startRamp(unsigned minimumLength, float x)
{
    target = x;
    // Progress through the old ramp, read before rampPos is reset below; 1 stands for no slope to
    // carry over.
    const float t = (ramping && rampLength > 0 && rampPos < rampLength)
                        ? static_cast<float>(rampPos) / static_cast<float>(rampLength)
                        : 1.0f;

    const float d = x - current;
    // A change beyond maxStep is divided by maxStep, a smaller one by itself: 0.5 at 1/4800 needs
    // 2400 samples, a tiny change 1. This limits the average slope; a ramp from rest is 1.5 times
    // as steep halfway.
    const float step = std::clamp(d, -maxStep, maxStep);
    const unsigned fastest = toSampleCount(std::ceil(d / step));
    rampLength = std::max(fastest, minimumLength);
    rampPos = 0;

    // Derivative of the old cubic at t, per whole ramp and not per sample. It needs the old
    // coefficients, so it must come before they are replaced.
    const float s = (ramping && t != 1.0f) ? (3.0f * a3 * t + 2.0f * a2) * t + a1 : 0.0f;

    const double g = current;
    const double h = x;
    const double sd = s;
    a0 = static_cast<float>(g);
    a1 = s;
    // Solved for value g and slope s at t = 0, and value h with slope 0 at t = 1. From 0 to 1 at
    // rest this gives 3t^2 - 2t^3, which is 0.5 halfway.
    a2 = static_cast<float>(3.0 * (h - g) - 2.0 * sd);
    a3 = static_cast<float>(2.0 * (g - h) + sd);
    ramping = true;
}

float QRVEasingFloat::clipToBounds(float x) const
{
    // A fixed limit takes the place of the temporary bound on its side.
    if (hasMin)
        x = std::max(x, minValue);
    else if (hasLower)
        x = std::max(x, lowerBound);
    if (hasMax)
        x = std::min(x, maxValue);
    else if (hasUpper)
        x = std::min(x, upperBound);
    return x;
}

void QRVEasingFloat::clipToBounds(float* x, unsigned n) const
{
    const bool lower = hasMin || hasLower;
    const bool upper = hasMax || hasUpper;
    if (!lower && !upper)
        return;
    for (unsigned i = 0; i < n; ++i)
        x[i] = clipToBounds(x[i]);
}

float QRVEasingFloat::renderBlock(unsigned n)
{
    // The flag outlives the block that finished the ramp, because that block's values still vary
    // and must be treated so by the modifiers and the crossfades.
    if (ramping && rampPos >= rampLength)
        ramping = false;

    if (ramping)
    {
        float* v = values.data();
        // Positions start one step in: a ramp of 4 samples yields 0.25, 0.5, 0.75 and 1, so its
        // last sample lands on the target.
        const float start = static_cast<float>(rampPos + 1) / static_cast<float>(rampLength);
        const float increment = 1.0f / static_cast<float>(rampLength);
        unsigned fromRamp = n;
        if (rampLength > n + rampPos)
            rampPos += n;
        else
        {
            // With rampLength 4800, rampPos 4608 and n = 512, 192 samples finish the ramp and the
            // other 320 stay at position 1.
            fromRamp = rampLength - rampPos;
            rampPos = rampLength;
        }
        for (unsigned k = 0; k < fromRamp; ++k)
            v[k] = start + static_cast<float>(k) * increment;
        for (unsigned k = fromRamp; k < n; ++k)
            v[k] = 1.0f;
        for (unsigned k = 0; k < n; ++k)
            v[k] = ((a3 * v[k] + a2) * v[k] + a1) * v[k] + a0;
        clipToBounds(v, n);

        // Rounding can leave the cubic slightly off, so the end is set to the clipped target
        // itself.
        if (rampPos == rampLength)
        {
            current = clipToBounds(target);
            v[n - 1] = current;
        }
        else
            current = v[n - 1];
        fillValid = false;
    }

    output = current;
    applyModifiers(n);
    snapNext = false;
    return output;
}

void QRVEasingFloat::applyModifiers(unsigned n)
{
    if (ramping)
    {
        modifyArray(values.data(), n);
        output = values[n - 1];
        fillValid = false;
        return;
    }

    if (!modifiers.empty())
    {
        // Comparing bits lets a resting NaN match itself and keeps 0.0 and -0.0 apart.
        const auto from = std::bit_cast<std::uint32_t>(output);
        if (!modifiedValid || from != modifiedFromBits)
        {
            modifiedFromBits = from;
            modifiedTo = modifyScalar(output);
            modifiedValid = true;
        }
        output = modifiedTo;
    }
    // A longer earlier fill covers a shorter block; after 256 samples, a request for 512 fills
    // again.
    if (fillValid && fillValue == output && fillCount >= n)
        return;
    std::fill(values.data(), values.data() + n, output);
    fillValue = output;
    fillCount = n;
    fillValid = true;
}

void QRVEasingFloat::crossfadeEqualPower(float* scratch, const float* a, const float* b, float* dst, unsigned n)
{
    if (ramping)
    {
        // Maps 0..1 to a quarter turn, so the squared gains add up to 1; at 0.5 both are about
        // 0.707.
        for (unsigned k = 0; k < n; ++k)
            scratch[k] = values[k] * halfPi;
        for (unsigned k = 0; k < n; ++k)
        {
            const float fromA = a[k] * std::sin(scratch[k]);
            const float fromB = b[k] * std::cos(scratch[k]);
            dst[k] = fromA + fromB;
        }
        return;
    }

    const float v = values[0];
    if (v == 0.0f && dst != b)
        std::memmove(dst, b, n * sizeof(float));
    else if (v == 1.0f && dst != a)
        std::memmove(dst, a, n * sizeof(float));
    else
    {
        const float sa = std::sin(v * halfPi);
        const float cb = std::cos(v * halfPi);
        for (unsigned k = 0; k < n; ++k)
            dst[k] = a[k] * sa + b[k] * cb;
    }
}

void QRVEasingFloat::blendBipolar(float* scratch, float* a, const float* b, float* dst, unsigned n)
{
    if (ramping)
    {
        // Gain of a: zero up to 0.5, then rising to 1. At 0.75 a gets 0.5 and b nothing, at 0.25
        // the reverse, and at 0.5 both are silent.
        for (unsigned k = 0; k < n; ++k)
            scratch[k] = std::max(2.0f * values[k] - 1.0f, 0.0f);
        // a is scaled in place, so the caller's buffer changes; this must precede the next loop,
        // which replaces the gains in scratch.
        for (unsigned k = 0; k < n; ++k)
            a[k] = a[k] * scratch[k];
        // Equals max(1 - 2v, 0): the old scratch cancels the negative part above 0.5.
        for (unsigned k = 0; k < n; ++k)
            scratch[k] = (-2.0f * values[k] + scratch[k]) + 1.0f;
        for (unsigned k = 0; k < n; ++k)
            dst[k] = scratch[k] * b[k] + a[k];
        return;
    }

    const float v = current;
    if (v == 0.0f)
    {
        if (dst != b)
            std::memmove(dst, b, n * sizeof(float));
    }
    else if (v == 1.0f)
    {
        if (dst != a)
            std::memmove(dst, a, n * sizeof(float));
    }
    else
    {
        // Never reached by the owners, who leave the value at 0 or 1; keep the ramping law.
        const float ga = std::max(2.0f * v - 1.0f, 0.0f);
        const float gb = std::max(1.0f - 2.0f * v, 0.0f);
        for (unsigned k = 0; k < n; ++k)
            dst[k] = a[k] * ga + b[k] * gb;
    }
}
