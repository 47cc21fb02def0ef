// Transforms run on the audio thread: once a setup exists, executing it must not reach the heap.
// This executable replaces the C library's allocation entry points (for every library in the process,
// FFTW included) with counting forwards.

#include "orv/vecmath/Fft.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <vector>

extern "C" {
// The C library's allocator under its internal names. The replacements below must call these,
// since calling malloc from malloc would recurse without end. free is not replaced, because the
// memory still comes from the library's own heap.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

namespace
{
// Kept per thread, so allocations made by other threads during a measurement do not disturb the
// count.
thread_local bool counting = false;
thread_local int allocations = 0;

void note()
{
    // Outside a measured stretch the replacements only forward, so the test framework can allocate
    // freely.
    if (counting)
        ++allocations;
}
} // namespace

void* malloc(std::size_t n)
{
    note();
    return __libc_malloc(n);
}

void* calloc(std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t n)
{
    note();
    return __libc_realloc(p, n);
}

void* memalign(std::size_t alignment, std::size_t n)
{
    note();
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    note();
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** p, std::size_t alignment, std::size_t n)
{
    note();
    *p = __libc_memalign(alignment, n);
    // Failure is reported by the return value, as callers of posix_memalign expect.
    return *p != nullptr ? 0 : ENOMEM;
}
}

namespace
{
using orv::vecmath::FftDirection;
using orv::vecmath::FftKind;
using orv::vecmath::FftPlanning;
using orv::vecmath::FftSetup;

// Returns how many allocations the transforms made on this thread. The setup and every buffer are
// built before counting starts, because planning and the vectors do use the heap.
template <typename T>
int allocationsWhileRunning(unsigned log2n, FftKind kind, FftPlanning planning)
{
    FftSetup<T> setup(log2n, kind, planning);
    const std::size_t n = setup.length();
    std::vector<T> a(2 * n, T(0.25)), b(2 * n), c(2 * n), s0(setup.scratchLength()), s1(setup.scratchLength());
    allocations = 0;
    counting = true;
    if (kind == FftKind::real)
    {
        setup.realForward(a.data(), b.data(), c.data(), T(1), {s0.data(), s1.data()});
        setup.realInverse(b.data(), c.data(), a.data(), T(1), {s0.data(), s1.data()});
        // The split form takes its n samples as two arrays of n / 2, here the two halves of what a
        // holds.
        setup.realForwardSplit(a.data(), a.data() + n / 2, b.data(), c.data(), T(1), {s0.data(), s1.data()});
        setup.realInverseSplit(b.data(), c.data(), a.data(), a.data() + n / 2, T(1), {s0.data(), s1.data()});
    }
    else
    {
        // The forward run is in place; the inverse then writes its real part to c and its
        // imaginary part over b, so both arrangements are covered.
        setup.complexTransform(FftDirection::forward, a.data(), b.data(), a.data(), b.data(), T(1),
                               {s0.data(), s1.data()});
        setup.complexTransform(FftDirection::inverse, a.data(), b.data(), c.data(), b.data(), T(1),
                               {s0.data(), s1.data()});
    }
    // Counting stops before the caller's assertions, which may allocate themselves.
    counting = false;
    return allocations;
}

TEST(FftAllocation, TransformsNeverAllocate)
{
    // Measured plans may pick other algorithms (some buffer their data); they are tried at the lengths
    // the audio code uses.
    for (auto planning : {FftPlanning::estimate, FftPlanning::measure})
        for (unsigned log2n = 1; log2n <= (planning == FftPlanning::estimate ? 15u : 12u); ++log2n)
            for (auto kind : {FftKind::real, FftKind::complex})
            {
                const bool measured = planning == FftPlanning::measure;
                EXPECT_EQ(allocationsWhileRunning<float>(log2n, kind, planning), 0)
                    << "float, N " << (1u << log2n) << (measured ? ", measured" : "");
                EXPECT_EQ(allocationsWhileRunning<double>(log2n, kind, planning), 0)
                    << "double, N " << (1u << log2n) << (measured ? ", measured" : "");
            }
}

// Guards the test above: if the replacements were not in effect, the count would stay at zero and
// that test would pass without checking a thing.
TEST(FftAllocation, CountingSeesAllocations)
{
    counting = true;
    allocations = 0;
    std::vector<double>* v = new std::vector<double>(1000);
    counting = false;
    delete v;
    EXPECT_GE(allocations, 1);
}
} // namespace
