// Kernel versus plain loops for the operations the audio engine runs most, on data that stays in L1.
// The counter s_per_elem is the time per element (printed with an SI prefix: "n" is nanoseconds).

#include "Loops.h"

#include "vector/QRVArray.h"
#include "vector/QRVCPUDetect.h"
#include "vector/vQRV_simd.h"

#include <benchmark/benchmark.h>

namespace
{
// Operands and output of one run, reused by every iteration so that the timing covers no
// allocation.
struct Buffers
{
    explicit Buffers(unsigned n) : a(n, 0.5f), b(n, -0.25f), c(n, 0.125f), y(n, true)
    {
        for (unsigned k = 0; k < n; ++k)
        {
            // a rises from -0.3 and passes zero at k = 300, so only the 1024-element run sees both
            // signs. c cycles through 0/7 to 6/7, which keeps it within 0 to 1 as a crossfade mix.
            a[k] = 0.001f * static_cast<float>(k) - 0.3f;
            c[k] = static_cast<float>(k % 7) / 7.0f;
        }
    }
    QRVArray<float> a, b, c, y;
};

template <typename Op>
void measure(benchmark::State& state, Op op)
{
    // Applies to the plain loops too, so a processor below this level skips all variants alike.
    // The return keeps op from being reached.
    if (QRVCPUDetect::instrset_detect() < 7)
    {
        state.SkipWithError("processor without AVX");
        return;
    }
    const unsigned n = static_cast<unsigned>(state.range(0));
    Buffers buf(n);
    for (auto _ : state)
    {
        // The clobber after the call makes the compiler assume memory is read, so results nobody
        // uses must still be stored.
        op(buf, n);
        benchmark::ClobberMemory();
    }
    // The rate is n times the iterations over the time, then inverted: 256 elements in 64 ns give
    // 0.25 ns.
    state.counters["s_per_elem"] = benchmark::Counter(static_cast<double>(n),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// The call arguments are pasted into lambdas, so they must use the names d and n. Size 37 is 4 * 8
// + 5, which leaves a remainder after whole groups of eight.
#define ORV_BENCH_OP(name, kernelCall, loopCall)                                                                  \
    void name##_kernel(benchmark::State& s) { measure(s, [](Buffers& d, unsigned n) { vQRV_simd->kernelCall; }); } \
    void name##_scalar(benchmark::State& s) { measure(s, [](Buffers& d, unsigned n) { scalarLoops::loopCall; }); } \
    void name##_autovec(benchmark::State& s) { measure(s, [](Buffers& d, unsigned n) { autoVecLoops::loopCall; }); } \
    void name##_autovecAVX(benchmark::State& s)                                                                    \
    {                                                                                                              \
        measure(s, [](Buffers& d, unsigned n) { autoVecAVXLoops::loopCall; });                                     \
    }                                                                                                              \
    BENCHMARK(name##_kernel)->Arg(8)->Arg(37)->Arg(256)->Arg(1024);                                                \
    BENCHMARK(name##_scalar)->Arg(8)->Arg(37)->Arg(256)->Arg(1024);                                                \
    BENCHMARK(name##_autovec)->Arg(8)->Arg(37)->Arg(256)->Arg(1024);                                               \
    BENCHMARK(name##_autovecAVX)->Arg(8)->Arg(37)->Arg(256)->Arg(1024);

// Each operation is written twice because one copy follows vQRV_simd-> and the other a namespace.
ORV_BENCH_OP(vsMul, vsMul(d.a, 0.7f, d.y, n), vsMul(d.a, 0.7f, d.y, n))
ORV_BENCH_OP(vAdd, vAdd(d.a, d.b, d.y, n), vAdd(d.a, d.b, d.y, n))
ORV_BENCH_OP(vMul, vMul(d.a, d.b, d.y, n), vMul(d.a, d.b, d.y, n))
ORV_BENCH_OP(vMulAdd, vMulAdd(d.a, d.b, d.c, d.y, n), vMulAdd(d.a, d.b, d.c, d.y, n))
ORV_BENCH_OP(vCrossfade, vCrossfade(d.a, d.b, d.c, d.y, n), vCrossfade(d.a, d.b, d.c, d.y, n))
ORV_BENCH_OP(vFill, vFill(d.y, 0.25f, n), vFill(d.y, 0.25f, n))
} // namespace
