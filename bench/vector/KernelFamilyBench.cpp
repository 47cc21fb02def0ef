// The hot operations through each kernel class side by side: the reference kernel, the SSE4.1 kernel and the
// AVX-with-FMA kernel, each object called directly (one indirect call per operation) on 64-byte aligned data
// that stays in L1. Counter s_per_elem: time per element (per sample for the biquad, per bin for zvMulAdd2).

#include "vector/QRVAVX.h"
#include "vector/QRVAVXFMA.h"
#include "vector/QRVCPUDetect.h"
#include "vector/QRVSSE41.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
// Compares three kernel classes on the same operations by generating a benchmark for each pairing
// of operation, class and length. A template argument names the class; the shared measuring
// function creates that kernel if the processor supports it, fills aligned buffers, turns on
// denormal flushing, times the call and restores the control register. The operation arrives as a
// lambda that takes the kernel, the buffers and the length, so data setup and the counter live in
// one place.
struct Aligned
{
    // Rounds the size up to whole 64-byte units, as aligned_alloc expects: 37 floats are 148 bytes
    // and become 192. The contents stay uninitialised until Buffers fills them.
    explicit Aligned(unsigned n)
        : data(static_cast<float*>(std::aligned_alloc(64, ((n * sizeof(float) + 63) / 64) * 64)))
    {
    }
    ~Aligned() { std::free(data); }
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    float* data;
};

struct Buffers
{
    explicit Buffers(unsigned n) : a(n), b(n), c(n), d(n), y(n), y2(n)
    {
        // Writes all six arrays, outputs included, so no operation reads indeterminate memory. The
        // index remainders give b and c short repeating patterns; c restarts at 0 after 6/7.
        for (unsigned k = 0; k < n; ++k)
        {
            a.data[k] = 0.001f * static_cast<float>(k) - 0.3f;
            b.data[k] = -0.25f + 0.0005f * static_cast<float>(k % 13);
            c.data[k] = static_cast<float>(k % 7) / 7.0f;
            d.data[k] = 0.5f;
            y.data[k] = y2.data[k] = 0.0f;
        }
    }
    Aligned a, b, c, d, y, y2;
};

enum class Kind
{
    avx,
    sse41,
    avxfma
};

// Returns a kernel when both the requested kind and the processor's level match. Otherwise it
// falls through to mark the benchmark as skipped and returns null, so a caller must test the
// pointer before use.
std::unique_ptr<QRVSIMD> kernelFor(Kind kind, benchmark::State& state)
{
    const int level = QRVCPUDetect::instrset_detect();
    if (kind == Kind::sse41 && level >= 5)
        return std::make_unique<QRVSSE41>();
    if (kind == Kind::avx && level >= 7)
        return std::make_unique<QRVAVX>();
    if (kind == Kind::avxfma && level >= 7 && QRVCPUDetect::hasFMA3())
        return std::make_unique<QRVAVXFMA>();
    state.SkipWithError("processor without the kernel's instructions");
    return nullptr;
}

template <Kind K, typename Op>
void measure(benchmark::State& state, Op op, unsigned itemsPerElement = 1)
{
    const std::unique_ptr<QRVSIMD> kernel = kernelFor(K, state);
    // The skip message is already recorded by kernelFor, so leaving here is enough.
    if (!kernel)
        return;
    const unsigned n = static_cast<unsigned>(state.range(0));
    Buffers buf(n);
    // As the audio engine runs its blocks: a decaying filter would otherwise time denormal arithmetic.
    const std::int64_t saved = kernel->getCSR();
    // Adding the mask to the saved value changes the denormal bits alone; rounding and exception
    // settings stay as they were.
    kernel->setCSR(saved | kernel->getDAZFTZMask());
    for (auto _ : state)
    {
        op(*kernel, buf, n);
        benchmark::ClobberMemory();
    }
    // Puts the thread's register back, so the next benchmark does not start with this one's mode.
    kernel->setCSR(saved);
    // itemsPerElement scales the count for operations that handle several items per index: with 2,
    // the reported time per item is halved.
    state.counters["s_per_elem"] = benchmark::Counter(static_cast<double>(n) * itemsPerElement,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// The call text is pasted behind the lambda's kernel k, so its arguments must use the lambda's
// names d and n. Commas inside the call's parentheses do not split the macro argument. One use
// registers twelve runs: three classes at four lengths, with 8 as the shortest.
#define ORV_FAMILY_BENCH(name, call)                                                                              \
    template <Kind K>                                                                                              \
    void name(benchmark::State& s)                                                                                 \
    {                                                                                                              \
        measure<K>(s, [](const QRVSIMD& k, Buffers& d, unsigned n) { k.call; });                                   \
    }                                                                                                              \
    BENCHMARK_TEMPLATE(name, Kind::avx)->Arg(8)->Arg(37)->Arg(256)->Arg(1024);                                     \
    BENCHMARK_TEMPLATE(name, Kind::sse41)->Arg(8)->Arg(37)->Arg(256)->Arg(1024);                                   \
    BENCHMARK_TEMPLATE(name, Kind::avxfma)->Arg(8)->Arg(37)->Arg(256)->Arg(1024);

ORV_FAMILY_BENCH(family_vsMul, vsMul(d.a.data, 0.7f, d.y.data, n))
ORV_FAMILY_BENCH(family_vAdd, vAdd(d.a.data, d.b.data, d.y.data, n))
ORV_FAMILY_BENCH(family_vMul, vMul(d.a.data, d.b.data, d.y.data, n))
ORV_FAMILY_BENCH(family_vMulAdd, vMulAdd(d.a.data, d.b.data, d.c.data, d.y.data, n))
ORV_FAMILY_BENCH(family_vCrossfade, vCrossfade(d.a.data, d.b.data, d.c.data, d.y.data, n))
ORV_FAMILY_BENCH(family_vFill, vFill(d.y.data, 0.25f, n))
ORV_FAMILY_BENCH(family_zvMulAdd2, zvMulAdd2(d.a.data, d.b.data, d.c.data, d.d.data, d.a.data, d.c.data, d.y.data,
                                             d.y2.data, d.b.data, d.d.data, n))

// A four-section cascade over the block, states carried from call to call.
template <Kind K>
void family_biquad4(benchmark::State& state)
{
    float coefficients[24];
    for (unsigned j = 0; j < 4; ++j)
    {
        // Each section gets six values, with a constant 1 between the first three and the last
        // two. The poles sit at radius r and angle w: section 3 has r = 0.75 and w = 0.9, giving
        // about -0.93 and 0.5625. A radius below 1 keeps the filter stable.
        const float r = 0.9f - 0.05f * static_cast<float>(j), w = 0.3f + 0.2f * static_cast<float>(j);
        const float c[6] = {0.1f, 0.2f, 0.1f, 1.0f, -2.0f * r * std::cos(w), r * r};
        for (unsigned q = 0; q < 6; ++q)
            coefficients[6 * j + q] = c[q];
    }
    // Two values for each of the four sections, declared outside the lambda and captured by
    // reference so that they survive from one iteration to the next.
    float states[8] = {};
    measure<K>(state, [&](const QRVSIMD& k, Buffers& d, unsigned n) { k.vBiquadProcess(d.a.data, n, coefficients, states, 4); });
}
BENCHMARK_TEMPLATE(family_biquad4, Kind::avx)->Arg(256);
BENCHMARK_TEMPLATE(family_biquad4, Kind::sse41)->Arg(256);
BENCHMARK_TEMPLATE(family_biquad4, Kind::avxfma)->Arg(256);
} // namespace
