#pragma once

#include "dsp/QRVAudioBase.h"
#include "vector/QRVArray.h"

#include <bit>
#include <cstdint>
#include <vector>

// A smoothed value: every new target starts a cubic ramp from the present value and slope to the target with zero
// final slope. The owner renders one value per sample and block; a resting value renders as one constant.
class QRVEasingFloat : public QRVAudioBase
{
public:
    enum Modifier
    {
        dBToGain = 0,
        exponential = 1,
        powerOfTwo = 2,
        absolute = 3,
        square = 4,
        squareRoot = 5,
        cubeRoot = 6,
        fourthRoot = 7,
        oneMinus = 8,
        naturalLog = 9
    };

    explicit QRVEasingFloat(const Config& config);
    ~QRVEasingFloat() override = default;
    void reset() override;

    void setTarget(float x, float rampScale);
    float render(unsigned n)
    {
        // A resting value whose values already fill the block, the usual case, needs no call.
        if (!ramping)
        {
            float out = current;
            bool known = true;
            if (!modifiers.empty())
            {
                known = modifiedValid && std::bit_cast<std::uint32_t>(current) == modifiedFromBits;
                out = modifiedTo;
            }
            if (known && fillValid && fillValue == out && fillCount >= n)
            {
                output = out;
                snapNext = false;
                return out;
            }
        }
        return renderBlock(n);
    }
    bool isRamping() const { return ramping; }
    // Neither ramping nor about to take its next target at once: a render changes nothing that can be heard.
    bool resting() const { return !ramping && !snapNext; }
    void addModifier(int kind);

    // Puts the value at x at once: no ramp, bounds cleared, modifiers re-applied to one sample.
    void forceValue(float x);

    void crossfadeEqualPower(float* scratch, const float* a, const float* b, float* dst, unsigned n);
    void blendBipolar(float* scratch, float* a, const float* b, float* dst, unsigned n);

    QRVArray<float> values;
    float current = 0.0f;
    float target = 0.0f;
    bool ramping = false;
    float range = 1.0f;
    float maxStep;

    unsigned rampLength = 0;
    unsigned rampPos = 0;
    float a3 = 0.0f, a2 = 0.0f, a1 = 0.0f, a0 = 0.0f;

    bool snapNext = false;

    float minValue = 0.0f;
    bool hasMin = false;
    float maxValue = 0.0f;
    bool hasMax = false;

    float lowerBound = 0.0f;
    bool hasLower = false;
    float upperBound = 0.0f;
    bool hasUpper = false;

    float output = 0.0f;

private:
    float renderBlock(unsigned n);
    void startRamp(unsigned minimumLength, float x);
    void applyModifiersToOneSample();
    void applyModifiers(unsigned n);
    float modifyScalar(float x) const;
    void modifyArray(float* x, unsigned n) const;
    void clipToBounds(float* x, unsigned n) const;
    float clipToBounds(float x) const;

    std::vector<int> modifiers;

    // The last resting value through the modifiers, by its bits: a value that rests block after block is
    // modified once.
    std::uint32_t modifiedFromBits = 0;
    float modifiedTo = 0.0f;
    bool modifiedValid = false;

    float fillValue = 0.0f;
    unsigned fillCount = 0;
    bool fillValid = false;
};
