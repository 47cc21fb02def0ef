#pragma once

#include "KDParameterDefinition.h"

#include <array>
#include <cstdint>

// A step size as an integer fraction, so that steps of 0.1 stay exact through the rounding arithmetic.
struct QRVStep
{
    std::int32_t numerator = 1;
    std::int32_t denominator = 1;
};

// The DSP-side view of one parameter: range, default and the resolution its values are quantised to.
struct QRVParameterDescriptor
{
    std::uint32_t index = 0;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float defaultValue = 0.0f;
    QRVStep fineStep;
    QRVStep coarseStep;
    QRVStep standardStep;
    // Every step keeps three significant digits of the value (1 Hz below 1 kHz, 10 Hz above, ...).
    bool magnitudeSteps = false;
    // As magnitudeSteps, but only for the standard and coarse steps; the resolution stays fine.
    bool magnitudeStepsNotFine = false;
    // Ten times finer while |value| < 10.
    bool finerBelowTen = false;
    // When above 0, the usable range is narrowed to [min, max] / ratio within [min, max].
    float boundRatio = -1.0f;
    const char* id = nullptr;
    bool smallValueStepsA = false;
    bool octaveSteps = false;
    bool smallValueStepsB = false;
};

// Which granularity a control steps by.
enum class QRVGranularity
{
    fine,
    standard,
    coarse
};

// The 34 descriptors, indexed by parameter index. Constant-initialised: readable from any thread and any
// static initialiser.
extern const std::array<QRVParameterDescriptor, kNumParameters> parameterDescriptors;

// The step of a granularity at value x, as the controls move by it.
QRVStep stepForValue (const QRVParameterDescriptor& descriptor, QRVGranularity granularity, float x) noexcept;

// The resolution at value x: every value the plug-in stores or the DSP receives is a multiple of it.
QRVStep resolutionForValue (const QRVParameterDescriptor& descriptor, float x) noexcept;

// 10 to the power of (decade of x - 2), at least 1: the factor that keeps steps at three significant digits.
std::int64_t magnitudeFactor (float x) noexcept;
