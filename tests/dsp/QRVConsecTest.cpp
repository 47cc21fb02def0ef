/*
 * Checks two sliding-window detectors, one for the largest magnitude and one for the RMS, against
 * a direct evaluation of each window. Output i covers the window samples starting at input i, so a
 * call for n outputs reads n + window - 1 inputs. One detector object serves many window and block
 * lengths in turn, so nothing from an earlier call may affect a later one.
 */
#include "dsp/QRVConsec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
namespace qrv_consec_test
{
// Magnitudes of every kind the detector meets: signs, a negative zero, a NaN, an infinity, runs of equal values.
std::vector<float> testSignal(unsigned count)
{
    std::vector<float> x(count);
    unsigned seed = 7;
    for (unsigned i = 0; i < count; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // 23 random bits less 2^22, divided by 2^22, give values from -1 to just under 1.
        x[i] = static_cast<float>(static_cast<int>(seed >> 9) - (1 << 22)) / static_cast<float>(1 << 22);
    }
    // The fixed positions below need a count of at least 90.
    x[3] = -0.0f;
    x[17] = std::numeric_limits<float>::quiet_NaN();
    x[40] = -std::numeric_limits<float>::infinity();
    std::fill(x.begin() + 60, x.begin() + 90, -0.25f);
    return x;
}

TEST(QRVConsecMaxMag, EveryOutputIsTheLargestMagnitudeInItsWindowNaNsPassedOver)
{
    constexpr unsigned maxBlock = 67;
    constexpr unsigned maxWindow = 40;
    const std::vector<float> x = testSignal(maxBlock + maxWindow);
    QRVConsecMaxMag<float> detector(maxBlock, maxWindow);
    // Windows on both sides of the direct scan's limit, and those of 44.1 to 96 kHz (5, 9, 10).
    constexpr unsigned direct = QRVConsecMaxMag<float>::directWindow;
    for (unsigned window : {1u, 2u, 5u, 9u, 10u, direct, direct + 1, maxWindow})
        for (unsigned n : {1u, 31u, maxBlock})
        {
            detector.process(x.data(), window, n);
            for (unsigned i = 0; i < n; ++i)
            {
                // Starting from zero also settles a window holding nothing but a NaN: with window
                // 1, output 17 must be 0.
                float expected = 0.0f;
                for (unsigned j = i; j < i + window; ++j)
                    if (!std::isnan(x[j]))
                        expected = std::max(expected, std::fabs(x[j]));
                ASSERT_EQ(detector.output[i], expected) << "window " << window << " n " << n << " output " << i;
                // The equality above takes -0 and +0 as equal, so the sign of the -0.0 input's
                // magnitude needs its own check.
                ASSERT_FALSE(std::signbit(detector.output[i])) << "window " << window << " output " << i;
            }
        }
}

TEST(QRVConsecRms, EveryOutputIsTheRmsOfItsWindow)
{
    constexpr unsigned maxBlock = 67;
    constexpr unsigned maxWindow = 100;
    std::vector<float> x = testSignal(maxBlock + maxWindow);
    // Replaces the NaN and the infinity, which would make every sum containing them useless for a
    // tolerance check.
    x[17] = 0.5f;
    x[40] = -0.75f;
    for (bool scaleForSine : {false, true})
    {
        QRVConsecRms<float> detector(maxBlock, maxWindow, scaleForSine);
        // Windows shorter than, equal to and longer than the block; lengths around the accumulator count.
        for (unsigned window : {1u, 7u, 8u, 9u, 31u, maxWindow})
            for (unsigned n : {1u, 5u, maxBlock})
            {
                detector.process(x.data(), window, n);
                for (unsigned i = 0; i < n; ++i)
                {
                    double sum = 0.0;
                    for (unsigned j = i; j < i + window; ++j)
                        sum += static_cast<double>(x[j]) * static_cast<double>(x[j]);
                    // Doubling the mean square makes a full-scale sine, whose mean square is 0.5,
                    // read 1.
                    const double expected = std::sqrt(sum * (scaleForSine ? 2.0 : 1.0) / window);
                    // The absolute part keeps the tolerance above zero when the window holds only
                    // the zero sample.
                    ASSERT_NEAR(detector.output[i], expected, 1e-6 * expected + 1e-9)
                        << "window " << window << " n " << n << " output " << i;
                }
            }
    }
}
} // namespace qrv_consec_test
} // namespace
