// Real FFT forward + inverse through the vector library's plans (both normalised the way `execute` does it)
// against the same transforms as raw FFTW calls with the same plan flags: the cost of the plans' layer.

#include "vector/QRVArray.h"
#include "vector/vQRV_FFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>

namespace
{
// Measures what the vector library's FFT plans cost over direct FFTW calls, using a forward and an
// inverse real transform per iteration. Plans and buffers are created before the timed loop, and
// the same sine input and lengths serve both sides. The plan side keeps its spectrum in two arrays
// of n/2 values, while the raw side uses FFTW's interleaved complex bins.
template <typename T>
void planRoundTrip(benchmark::State& state)
{
    const auto n = unsigned(state.range(0));
    vQRV_FFT::Fwd_RtoC<T> forward(n);
    vQRV_FFT::Inv_CtoR<T> inverse(n);
    QRVArray<T> x(n, true), y(n, true), re(n / 2, true), im(n / 2, true);
    for (unsigned i = 0; i < n; ++i)
        x[i] = T(std::sin(i * 0.1));
    for (auto _ : state)
    {
        forward.execute(x, re, im);
        inverse.execute(re, im, y);
        // Exposing the output pointer and clobbering memory keeps the compiler from dropping
        // transforms whose results nobody reads.
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}

// The flags the platform layer plans with by default.
constexpr unsigned rawFlags = FFTW_ESTIMATE;

void rawRoundTripFloat(benchmark::State& state)
{
    const auto n = int(state.range(0));
    float* x = fftwf_alloc_real(n);
    float* y = fftwf_alloc_real(n);
    // FFTW writes n/2 + 1 bins for n real samples: 513 for 1024. A shorter buffer would be
    // overrun.
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, spectrum, rawFlags);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, y, rawFlags);
    for (int i = 0; i < n; ++i)
        x[i] = float(std::sin(i * 0.1));
    for (auto _ : state)
    {
        fftwf_execute(forward);
        // The complex-to-real transform may overwrite the spectrum, so the forward transform has
        // to run again before each inverse. The output is left unscaled, n times the input.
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

// Same steps as the float version, in FFTW's double-precision interface; keep the two in step so
// that their rows stay comparable.
void rawRoundTripDouble(benchmark::State& state)
{
    const auto n = int(state.range(0));
    double* x = fftw_alloc_real(n);
    double* y = fftw_alloc_real(n);
    fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
    fftw_plan forward = fftw_plan_dft_r2c_1d(n, x, spectrum, rawFlags);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(n, spectrum, y, rawFlags);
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

void lengths(benchmark::internal::Benchmark* b)
{
    b->ArgName("N");
    for (int n : {256, 1024, 4096})
        b->Arg(n);
}
} // namespace

BENCHMARK(planRoundTrip<float>)->Apply(lengths);
BENCHMARK(rawRoundTripFloat)->Apply(lengths);
BENCHMARK(planRoundTrip<double>)->Apply(lengths);
BENCHMARK(rawRoundTripDouble)->Apply(lengths);
