// The biquad cascade (one section to eight, 256 samples) and the two-spectra complex multiply-add of the FFT
// convolution (128 bins) through the kernel, against the same plain loops. Counters: time per sample or bin.

#include "Loops.h"

#include "vector/QRVArray.h"
#include "vector/QRVCPUDetect.h"
#include "vector/vQRV_biquad.h"
#include "vector/vQRV_simd.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Times a biquad cascade and a split-complex multiply-add, once through the vector library and
// once through plain loops passed in as template arguments. Both biquad variants obtain their
// coefficients from the same design and the same Biquad object, so they filter with identical
// values. Setup stays outside the timed loop, and a shared counter turns the items handled per
// iteration into seconds per item.
constexpr unsigned blockSize = 256;

// Returns five values per section, the last two placing a pole pair at radius r and angle w.
// Section 0 has r = 0.9 and w = 0.3, giving about -1.72 and 0.81; section 7 has r = 0.55. The
// radius stays below 1, so the sections are stable.
std::vector<double> designCoefficients(unsigned sections)
{
    std::vector<double> c;
    for (unsigned j = 0; j < sections; ++j)
    {
        const double r = 0.9 - 0.05 * j, w = 0.3 + 0.2 * j;
        c.insert(c.end(), {0.1, 0.2, 0.1, -2.0 * r * std::cos(w), r * r});
    }
    return c;
}

void setCounter(benchmark::State& state, double perIteration)
{
    // The rate flag multiplies by the iteration count and divides by time, and kInvert flips the
    // result: 1000 iterations of 256 samples in 256 microseconds give 1 ns per sample.
    state.counters["s_per_item"] =
        benchmark::Counter(perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void biquad_kernel(benchmark::State& state)
{
    const unsigned sections = static_cast<unsigned>(state.range(0));
    // The 8 matches the upper end of DenseRange(1, 8) in the registrations; raise both together.
    vQRV_biquad::Biquad<float> cascade(8);
    const std::vector<double> c = designCoefficients(sections);
    cascade.setCoefficients(sections, c.data());
    QRVArray<float> x(blockSize, 0.25f);
    for (auto _ : state)
    {
        cascade.process(x, blockSize);
        benchmark::ClobberMemory();
    }
    setCounter(state, blockSize);
}

template <void (*Loop)(float*, unsigned, const float*, float*, unsigned)>
void biquadLoop(benchmark::State& state)
{
    const unsigned sections = static_cast<unsigned>(state.range(0));
    vQRV_biquad::Biquad<float> cascade(8);
    const std::vector<double> c = designCoefficients(sections);
    cascade.setCoefficients(sections, c.data());
    // The design has five doubles per section, but the object's array is read as six floats per
    // section, the layout the plain loops take.
    std::vector<float> coefficients(cascade.getCoefficients(), cascade.getCoefficients() + 6 * sections);
    std::vector<float> states(2 * sections, 0.0f);
    QRVArray<float> x(blockSize, 0.25f);
    for (auto _ : state)
    {
        // The block is filtered in place, so each iteration's input is the previous output, with
        // two state values per section carried along.
        Loop(x, blockSize, coefficients.data(), states.data(), sections);
        benchmark::ClobberMemory();
    }
    setCounter(state, blockSize);
}

struct Spectra
{
    explicit Spectra(unsigned n)
    {
        // Gives all ten arrays, outputs included, the same length and start value.
        for (auto* a : {&aRe, &aIm, &bRe, &bIm, &cRe, &cIm, &y1Re, &y1Im, &y2Re, &y2Im})
            *a = QRVArray<float>(n, 0.5f);
    }
    QRVArray<float> aRe, aIm, bRe, bIm, cRe, cIm, y1Re, y1Im, y2Re, y2Im;
};

void zvMulAdd2_kernel(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    Spectra s(n);
    for (auto _ : state)
    {
        vQRV_simd->zvMulAdd2(s.aRe, s.aIm, s.bRe, s.bIm, s.cRe, s.cIm, s.y1Re, s.y1Im, s.y2Re, s.y2Im, n);
        benchmark::ClobberMemory();
    }
    setCounter(state, n);
}

template <void (*Loop)(const float*, const float*, const float*, const float*, const float*, const float*, float*,
                       float*, float*, float*, unsigned)>
void zvMulAdd2Loop(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    Spectra s(n);
    for (auto _ : state)
    {
        Loop(s.aRe, s.aIm, s.bRe, s.bIm, s.cRe, s.cIm, s.y1Re, s.y1Im, s.y2Re, s.y2Im, n);
        benchmark::ClobberMemory();
    }
    setCounter(state, n);
}

BENCHMARK(biquad_kernel)->DenseRange(1, 8);
BENCHMARK(biquadLoop<scalarLoops::biquad>)->Name("biquad_scalar")->DenseRange(1, 8);
BENCHMARK(biquadLoop<autoVecLoops::biquad>)->Name("biquad_autovec")->DenseRange(1, 8);
BENCHMARK(zvMulAdd2_kernel)->Arg(128);
BENCHMARK(zvMulAdd2Loop<scalarLoops::zvMulAdd2>)->Name("zvMulAdd2_scalar")->Arg(128);
BENCHMARK(zvMulAdd2Loop<autoVecLoops::zvMulAdd2>)->Name("zvMulAdd2_autovec")->Arg(128);
BENCHMARK(zvMulAdd2Loop<autoVecAVXLoops::zvMulAdd2>)->Name("zvMulAdd2_autovecAVX")->Arg(128);
} // namespace
