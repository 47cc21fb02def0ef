#include "dsp/QRVFinite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Every length that reaches each of the scan's three loops alone and together, a bad value at every position,
// and a bad value just past the end that must not count.
TEST(QRVFinite, FindsEveryNonFiniteValueWithinTheLengthAndNothingElse)
{
    using L = std::numeric_limits<float>;
    const float bad[] = {L::infinity(), -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN()};
    const float edges[] = {L::max(), -L::max(), L::denorm_min(), -0.0f, 0.0f, 3e38f};
    for (const unsigned n : {0u, 1u, 3u, 4u, 5u, 8u, 15u, 16u, 17u, 20u, 31u, 35u, 256u, 487u})
    {
        std::vector<float> x(n + 1);
        for (unsigned i = 0; i < n; ++i)
            x[i] = edges[i % std::size(edges)];
        x[n] = L::infinity();
        EXPECT_TRUE(qrvAllFinite(x.data(), n)) << "clean, length " << n;
        for (unsigned p = 0; p < n; ++p)
            for (const float b : bad)
            {
                const float kept = x[p];
                x[p] = b;
                EXPECT_FALSE(qrvAllFinite(x.data(), n)) << b << " at " << p << " of " << n;
                x[p] = kept;
            }
    }
}
