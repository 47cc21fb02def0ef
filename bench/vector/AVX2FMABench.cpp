// The AVX2-with-FMA kernel beside the reference kernel and the plain loop auto-vectorised for the same
// instruction sets (-mavx2 -mfma; the project's -ffp-contract=off keeps the loop unfused), on the engine's hot
// operations (float, data in L1). Both kernels are called through the dispatch table, as the engine does.
// Counter s_per_item: time per element, sample or bin.

#include "Loops.h"

#include "vector/QRVAVX.h"
#include "vector/QRVAVX2FMA.h"
#include "vector/QRVArray.h"
#include "vector/QRVCPUDetect.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const QRVAVX avx;
const QRVAVX2FMA avx2fma;

// Hides the object's type from the optimiser, so that every operation is a call through the dispatch table.
const QRVSIMD& through(const QRVSIMD& kernel)
{
    const QRVSIMD* p = &kernel;
    benchmark::DoNotOptimize(p);
    return *p;
}

struct Data
{
    explicit Data(unsigned n)
        : a(n, 0.5f), b(n, -0.25f), c(n, 0.125f), d(n, 0.75f), y(n, true), y2(n, true), y3(n, true), y4(n, true)
    {
        for (unsigned k = 0; k < n; ++k)
        {
            a[k] = 0.001f * static_cast<float>(k) - 0.3f;
            c[k] = static_cast<float>(k % 7) / 7.0f;
        }
    }
    QRVArray<float> a, b, c, d, y, y2, y3, y4;
};

template <typename Op>
void run(benchmark::State& state, Op op)
{
    if (QRVCPUDetect::instrset_detect() < 8 || !QRVCPUDetect::hasFMA3())
    {
        state.SkipWithError("processor without AVX2 and FMA3");
        return;
    }
    const unsigned n = static_cast<unsigned>(state.range(0));
    Data data(n);
    for (auto _ : state)
    {
        op(data, n);
        benchmark::ClobberMemory();
    }
    state.counters["s_per_item"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#define ORV_AVX2_BENCH(name, kernelCall, loopCall)                                                                  \
    void name##_AVX(benchmark::State& s) { run(s, [](Data& d, unsigned n) { through(avx).kernelCall; }); } \
    void name##_AVX2FMA(benchmark::State& s)                                                                         \
    {                                                                                                                \
        run(s, [](Data& d, unsigned n) { through(avx2fma).kernelCall; });                        \
    }                                                                                                                \
    void name##_autovecAVX2(benchmark::State& s) { run(s, [](Data& d, unsigned n) { autoVecAVX2Loops::loopCall; }); } \
    BENCHMARK(name##_AVX)->Arg(37)->Arg(256)->Arg(1024);                                                             \
    BENCHMARK(name##_AVX2FMA)->Arg(37)->Arg(256)->Arg(1024);                                                         \
    BENCHMARK(name##_autovecAVX2)->Arg(37)->Arg(256)->Arg(1024);

ORV_AVX2_BENCH(vsMul, vsMul(d.a, 0.7f, d.y, n), vsMul(d.a, 0.7f, d.y, n))
ORV_AVX2_BENCH(vAdd, vAdd(d.a, d.b, d.y, n), vAdd(d.a, d.b, d.y, n))
ORV_AVX2_BENCH(vMul, vMul(d.a, d.b, d.y, n), vMul(d.a, d.b, d.y, n))
ORV_AVX2_BENCH(vMulAdd, vMulAdd(d.a, d.b, d.c, d.y, n), vMulAdd(d.a, d.b, d.c, d.y, n))
ORV_AVX2_BENCH(vCrossfade, vCrossfade(d.a, d.b, d.c, d.y, n), vCrossfade(d.a, d.b, d.c, d.y, n))
ORV_AVX2_BENCH(vFill, vFill(d.y, 0.25f, n), vFill(d.y, 0.25f, n))

// Four sections over a block of samples, states carried from block to block.
template <typename Call>
void biquad(benchmark::State& state, Call call)
{
    const std::vector<float> coefficients = {0.1f, 0.2f, 0.1f, 1.0f, -1.6f, 0.81f, 0.2f, 0.1f, 0.2f, 1.0f, -1.2f, 0.5f,
                                             0.1f, 0.3f, 0.1f, 1.0f, -0.8f, 0.3f,  0.3f, 0.1f, 0.3f, 1.0f, -0.4f, 0.2f};
    std::vector<float> states(8, 0.0f);
    run(state, [&](Data& d, unsigned n) { call(d.y, n, coefficients.data(), states.data()); });
}
void biquad_AVX(benchmark::State& s) { biquad(s, [](float* x, unsigned n, const float* c, float* st) { through(avx).vBiquadProcess(x, n, c, st, 4); }); }
void biquad_AVX2FMA(benchmark::State& s) { biquad(s, [](float* x, unsigned n, const float* c, float* st) { through(avx2fma).vBiquadProcess(x, n, c, st, 4); }); }
void biquad_autovecAVX2(benchmark::State& s) { biquad(s, [](float* x, unsigned n, const float* c, float* st) { autoVecAVX2Loops::biquad(x, n, c, st, 4); }); }
BENCHMARK(biquad_AVX)->Arg(256);
BENCHMARK(biquad_AVX2FMA)->Arg(256);
BENCHMARK(biquad_autovecAVX2)->Arg(256);

// The FFT convolution's two-channel multiply-add over 128 bins.
#define ORV_SPECTRA(call) run(s, [](Data& d, unsigned n) { call(d.a, d.b, d.c, d.d, d.b, d.a, d.y, d.y2, d.y3, d.y4, n); })
void zvMulAdd2_AVX(benchmark::State& s) { ORV_SPECTRA(through(avx).zvMulAdd2); }
void zvMulAdd2_AVX2FMA(benchmark::State& s) { ORV_SPECTRA(through(avx2fma).zvMulAdd2); }
void zvMulAdd2_autovecAVX2(benchmark::State& s) { ORV_SPECTRA(autoVecAVX2Loops::zvMulAdd2); }
BENCHMARK(zvMulAdd2_AVX)->Arg(128);
BENCHMARK(zvMulAdd2_AVX2FMA)->Arg(128);
BENCHMARK(zvMulAdd2_autovecAVX2)->Arg(128);
} // namespace
