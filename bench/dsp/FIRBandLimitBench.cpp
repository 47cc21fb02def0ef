// The reverb's FIR band limit per 256-sample stereo block, as the wet path runs it: 128 taps (direct) at
// 48 kHz, 512 taps (partitioned) at 192 kHz. The 512-tap kernel also runs through the direct stage alone, for
// the gain of the partitioned engine.
#include "dsp/QRVDirectConvolver.h"
#include "dsp/QRVFAMEQ.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Times a low-pass FIR on noise blocks, once through the complete equalizer at two sample rates
// and once through a bare direct convolver. Both routes get their kernel from makeBandLimit, which
// turns a magnitude curve into filter taps, so the 192 kHz figures compare two ways of running the
// same filter.
constexpr unsigned blockSize = 256;

unsigned productLength(double fs)
{
    // Rounds up to whole octaves above 48 kHz and never goes below zero: 44.1 kHz gives 128 taps,
    // 88.2 kHz gives 256 and 192 kHz gives 512.
    const double e = std::ceil(std::max(std::log2(fs / 48000.0), 0.0));
    return 128u << static_cast<unsigned>(e);
}

std::unique_ptr<QRVFAMEQ<float, double>> makeBandLimit(double fs)
{
    auto eq = std::make_unique<QRVFAMEQ<float, double>>();
    eq->prepare({static_cast<int>(blockSize), fs, std::make_shared<QRVResetter>(), 2}, productLength(fs), false, 1.0);
    eq->partitionThresholdDb = -144.4944f;
    std::vector<double> f(eq->getNumBins()), m(eq->getNumBins());
    eq->getBinFrequencies(f.data());
    // The factor 8.6858896 is 20 / ln 10, so this is 20 log10 of 1 / sqrt(1 + (f / 11160)^32). It
    // gives about -3 dB at 11160 Hz and -96 dB an octave higher; at 0 Hz the logarithm is minus
    // infinity, its exponential 0 and the result 0 dB.
    for (unsigned k = 0; k < f.size(); ++k)
        m[k] = 8.6858896 * std::log(1.0 / std::sqrt(1.0 + std::exp(32.0 * std::log(f[k] / 11160.0))));
    eq->setMagnitudesDb(m.data());
    return eq;
}

void fillNoise(QRVAudioBuffer& buffer)
{
    unsigned seed = 1;
    for (unsigned c = 0; c < buffer.numChannels; ++c)
        for (unsigned i = 0; i < blockSize; ++i)
        {
            // The seed wraps as unsigned and runs on across channels, so they differ. Its top 24
            // bits fit a float exactly and map to -1 up to just below 1.
            seed = seed * 1664525u + 1013904223u;
            buffer[c][i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        }
}

void BM_BandLimit(benchmark::State& state)
{
    const double fs = static_cast<double>(state.range(0));
    auto eq = makeBandLimit(fs);
    QRVAudioBuffer buffer(2);
    buffer.allocate(blockSize);
    fillNoise(buffer);
    for (auto _ : state)
    {
        eq->process(buffer, blockSize);
        benchmark::DoNotOptimize(buffer[0]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_BandLimit)->Arg(48000)->Arg(192000);

void BM_BandLimitDirect512(benchmark::State& state)
{
    auto eq = makeBandLimit(192000.0);
    // The length must match the kernel: 192 kHz is two octaves up, and 128 << 2 is 512.
    QRVDirectConvolver stage(2, blockSize, 512);
    stage.setKernel(*eq->kernel);
    QRVAudioBuffer buffer(2);
    buffer.allocate(blockSize);
    fillNoise(buffer);
    for (auto _ : state)
    {
        stage.process(0, buffer[0], blockSize);
        stage.process(1, buffer[1], blockSize);
        benchmark::DoNotOptimize(buffer[0]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_BandLimitDirect512);
} // namespace
