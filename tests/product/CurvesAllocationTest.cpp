#include "KDParameterDefinition.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{
std::atomic<long> allocations { 0 };
} // namespace

// Inlined into the test below, the replacements' free() meets a pointer from the replaced operator new, which
// GCC takes for a mismatch: they are a pair, so the warning is off for this unit.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// The audio thread converts and snaps values for every changed parameter of every block.
TEST (ValueCurves, AllocateNothing)
{
    const float edges[] = { 0.0f, -0.0f, 1.0f, -1.0f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() };

    const long before = allocations.load();
    volatile float sink = 0.0f;
    for (unsigned i = 0; i < static_cast<unsigned> (kNumParameters) + 2; ++i)
    {
        for (int k = 0; k <= 200; ++k)
        {
            const float n = static_cast<float> (k) / 200.0f;
            const float x = normalisedToValue (i, n);
            sink = sink + snapValue (i, x) + valueToNormalised (i, x);
        }
        for (const float e : edges)
            sink = sink + snapValue (i, e) + valueToNormalised (i, e) + normalisedToValue (i, e);
    }
    const long after = allocations.load();

    EXPECT_EQ (after - before, 0);
    (void) sink;

    // The counter works.
    ::operator delete (::operator new (16));
    EXPECT_EQ (allocations.load() - after, 1);
}
