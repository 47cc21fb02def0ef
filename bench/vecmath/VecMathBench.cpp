// Real FFT forward + inverse through the layer against the same transforms as raw FFTW calls (same plan flags),
// and the layer's elementary functions against scalar C library loops.

#include "orv/vecmath/Fft.h"
#include "orv/vecmath/MathFunctions.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace vm = orv::vecmath;

namespace
{
// Times real FFT round trips and elementary functions over blocks, pairing each layer routine with
// a plain counterpart of the same length so that their rows can be compared. The FFT functions
// read the length and a planning switch from the benchmark arguments, build plans and buffers
// before the timed loop, then repeat forward and inverse inside it. The elementary benchmarks
// receive the routine as a template argument and run it over 1024 elements. Their buffers are
// 64-byte aligned and filled from a fixed seed, so layer and scalar runs start from the same
// inputs.
template <typename T>
struct Aligned
{
    // The byte count is rounded up to a multiple of the 64-byte alignment, as aligned_alloc
    // expects: 5 floats take 20 bytes, (20 + 63) / 64 gives 1, so 64 bytes are requested.
    explicit Aligned(std::size_t count)
        : p(static_cast<T*>(std::aligned_alloc(64, (count * sizeof(T) + 63) / 64 * 64))), n(count)
    {
        // The generator restarts for each object, so two arrays of the same type and length begin
        // with identical values. The pow benchmarks therefore start with a equal to b.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> d(-1, 1);
        for (std::size_t i = 0; i < n; ++i)
            p[i] = T(d(rng));
    }
    // The object owns p, and copying is deleted because a second owner would free the same block
    // again.
    ~Aligned() { std::free(p); }
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    T* p;
    std::size_t n;
};

// The second benchmark argument selects the planning mode; flagsOf must map it the same way, or
// the layer and raw rows would compare differently planned transforms.
vm::FftPlanning planningOf(const benchmark::State& state)
{
    return state.range(1) != 0 ? vm::FftPlanning::measure : vm::FftPlanning::estimate;
}

unsigned flagsOf(const benchmark::State& state)
{
    return state.range(1) != 0 ? FFTW_MEASURE : FFTW_ESTIMATE;
}

// Forward to the packed spectrum and back, normalised the way the FFT plans of the vector library use it.
template <typename T>
void layerRealRoundTrip(benchmark::State& state)
{
    const auto n = std::size_t(state.range(0));
    // Finds the smallest exponent whose power of two reaches n: 256 gives 8 and 4096 gives 12. The
    // length must be a power of two, since 300 would stop at 9, which stands for 512, while the
    // arrays hold 300.
    unsigned log2n = 0;
    while ((std::size_t(1) << log2n) < n)
        ++log2n;
    vm::FftSetup<T> setup(log2n, vm::FftKind::real, planningOf(state));
    // The setup has to exist first because it dictates the scratch lengths. The packed spectrum
    // holds as many numbers as the input: 256 samples give 128 real and 128 imaginary values.
    Aligned<T> x(n), re(n / 2), im(n / 2), y(n), s0(setup.scratchLength()), s1(setup.scratchLength());
    for (auto _ : state)
    {
        // Both directions receive a scale factor, here 0.5 and 1/n (1/256 for the shortest
        // length). The raw versions apply none, so the layer's time includes its scaling.
        setup.realForward(x.p, re.p, im.p, T(0.5), {s0.p, s1.p});
        setup.realInverse(re.p, im.p, y.p, T(1) / T(n), {s0.p, s1.p});
        benchmark::DoNotOptimize(y.p);
        benchmark::ClobberMemory();
    }
}

void rawRealRoundTripFloat(benchmark::State& state)
{
    const auto n = int(state.range(0));
    float* x = fftwf_alloc_real(n);
    float* y = fftwf_alloc_real(n);
    // A real transform of n samples yields n/2 + 1 complex bins, 129 for 256, so the raw spectrum
    // is one bin longer than the layer's packed halves.
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, spectrum, flagsOf(state));
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, y, flagsOf(state));
    // The input is written after planning because FFTW_MEASURE overwrites the arrays while it
    // tries out algorithms.
    for (int i = 0; i < n; ++i)
        x[i] = float(std::sin(i * 0.1));
    for (auto _ : state)
    {
        // The inverse may destroy its spectrum, which is harmless because the next forward pass
        // rewrites it from x. FFTW does not normalise, so y ends up n times x.
        fftwf_execute(forward);
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(x);
    fftwf_free(y);
    fftwf_free(spectrum);
}

// Repeats the float version with the double-precision API, whose functions and plan types have
// their own names and so cannot be reached through a template parameter alone.
void rawRealRoundTripDouble(benchmark::State& state)
{
    const auto n = int(state.range(0));
    double* x = fftw_alloc_real(n);
    double* y = fftw_alloc_real(n);
    fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
    fftw_plan forward = fftw_plan_dft_r2c_1d(n, x, spectrum, flagsOf(state));
    fftw_plan inverse = fftw_plan_dft_c2r_1d(n, spectrum, y, flagsOf(state));
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(i * 0.1);
    for (auto _ : state)
    {
        fftw_execute(forward);
        fftw_execute(inverse);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(x);
    fftw_free(y);
    fftw_free(spectrum);
}

void fftArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"N", "measure"});
    // Produces the six pairs of three lengths and two planning modes. The order inside a pair
    // matters: the length is read as range(0), the planning switch as range(1).
    for (int planning : {0, 1})
        for (int n : {256, 1024, 4096})
            b->Args({n, planning});
}

BENCHMARK(layerRealRoundTrip<float>)->Apply(fftArgs);
BENCHMARK(rawRealRoundTripFloat)->Apply(fftArgs);
BENCHMARK(layerRealRoundTrip<double>)->Apply(fftArgs);
BENCHMARK(rawRealRoundTripDouble)->Apply(fftArgs);

// ---- elementary functions -----------------------------------------------------------------------------------

constexpr int blockLength = 1024;

template <typename T, void (*Fn)(const T*, T*, std::size_t)>
void layerUnary(benchmark::State& state)
{
    Aligned<T> x(blockLength), y(blockLength);
    // Maps the random values from about -1 to 1 onto 0.01 to 4.01; -0.5, for example, becomes
    // 2.01.
    for (std::size_t i = 0; i < blockLength; ++i)
        x.p[i] = std::fabs(x.p[i]) * T(4) + T(0.01); // positive, so log and sqrt stay in their domain
    for (auto _ : state)
    {
        Fn(x.p, y.p, blockLength);
        benchmark::DoNotOptimize(y.p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockLength);
}

template <typename T, T (*Fn)(T)>
void scalarUnary(benchmark::State& state)
{
    Aligned<T> x(blockLength), y(blockLength);
    // Must stay the same mapping as in layerUnary, or the two rows would time different arguments.
    for (std::size_t i = 0; i < blockLength; ++i)
        x.p[i] = std::fabs(x.p[i]) * T(4) + T(0.01);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < blockLength; ++i)
            y.p[i] = Fn(x.p[i]);
        benchmark::DoNotOptimize(y.p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockLength);
}

template <typename T>
void layerPow(benchmark::State& state)
{
    Aligned<T> a(blockLength), b(blockLength), y(blockLength);
    // The base lies between 0.1 and 1.1, while the exponent keeps its sign. A draw of -0.5 gives
    // 0.6 to the power -0.5, about 1.29. The offset keeps the base off zero, where a negative
    // exponent would give infinity.
    for (std::size_t i = 0; i < blockLength; ++i)
        a.p[i] = std::fabs(a.p[i]) + T(0.1);
    for (auto _ : state)
    {
        vm::pow(a.p, b.p, y.p, blockLength);
        benchmark::DoNotOptimize(y.p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockLength);
}

template <typename T>
void scalarPow(benchmark::State& state)
{
    Aligned<T> a(blockLength), b(blockLength), y(blockLength);
    for (std::size_t i = 0; i < blockLength; ++i)
        a.p[i] = std::fabs(a.p[i]) + T(0.1);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < blockLength; ++i)
            y.p[i] = std::pow(a.p[i], b.p[i]);
        benchmark::DoNotOptimize(y.p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockLength);
}

// std::exp and its siblings are overload sets, so these wrappers give scalarUnary one function of
// exact signature and pick the overload for the element type.
float expF(float v) { return std::exp(v); }
float logF(float v) { return std::log(v); }
float sinF(float v) { return std::sin(v); }
float cosF(float v) { return std::cos(v); }
float atanF(float v) { return std::atan(v); }
float sqrtF(float v) { return std::sqrt(v); }
float floorF(float v) { return std::floor(v); }
double expD(double v) { return std::exp(v); }
double logD(double v) { return std::log(v); }
double sinD(double v) { return std::sin(v); }

// The shared suffix after layer/ and scalar/ lets one benchmark filter, such as exp<float>, select
// both rows of a pair.
BENCHMARK(layerUnary<float, vm::exp<float>>)->Name("layer/exp<float>");
BENCHMARK(scalarUnary<float, expF>)->Name("scalar/exp<float>");
BENCHMARK(layerUnary<float, vm::log<float>>)->Name("layer/log<float>");
BENCHMARK(scalarUnary<float, logF>)->Name("scalar/log<float>");
BENCHMARK(layerUnary<float, vm::sin<float>>)->Name("layer/sin<float>");
BENCHMARK(scalarUnary<float, sinF>)->Name("scalar/sin<float>");
BENCHMARK(layerUnary<float, vm::cos<float>>)->Name("layer/cos<float>");
BENCHMARK(scalarUnary<float, cosF>)->Name("scalar/cos<float>");
BENCHMARK(layerUnary<float, vm::atan<float>>)->Name("layer/atan<float>");
BENCHMARK(scalarUnary<float, atanF>)->Name("scalar/atan<float>");
BENCHMARK(layerUnary<float, vm::sqrt<float>>)->Name("layer/sqrt<float>");
BENCHMARK(scalarUnary<float, sqrtF>)->Name("scalar/sqrt<float>");
BENCHMARK(layerUnary<float, vm::floor<float>>)->Name("layer/floor<float>");
BENCHMARK(scalarUnary<float, floorF>)->Name("scalar/floor<float>");
BENCHMARK(layerPow<float>)->Name("layer/pow<float>");
BENCHMARK(scalarPow<float>)->Name("scalar/pow<float>");
BENCHMARK(layerUnary<double, vm::exp<double>>)->Name("layer/exp<double>");
BENCHMARK(scalarUnary<double, expD>)->Name("scalar/exp<double>");
BENCHMARK(layerUnary<double, vm::log<double>>)->Name("layer/log<double>");
BENCHMARK(scalarUnary<double, logD>)->Name("scalar/log<double>");
BENCHMARK(layerUnary<double, vm::sin<double>>)->Name("layer/sin<double>");
BENCHMARK(scalarUnary<double, sinD>)->Name("scalar/sin<double>");
} // namespace
