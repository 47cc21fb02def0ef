// The reverb engine alone, per algorithm: stereo, 48 kHz, decay 5 s, damping designed, a noise input.
// Reported as nanoseconds per sample frame (both channels).

#include "dsp/VerbEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Times one VerbEngine per mode and block size. The engine is set up once, then run through 48000
// / block blocks before timing (1500 blocks of 32), so the timed loop sees a settled state.
// Warm-up and timed loop share one closure, which refills the channels with noise and the envelope
// with ones before every process call, so nothing left there by the previous block is fed back.
void engineBlock(benchmark::State& state)
{
    const auto mode = static_cast<int>(state.range(0));
    const auto block = static_cast<unsigned>(state.range(1));
    constexpr unsigned numChannels = 2;

    VerbEngine engine(block, 48000.0, numChannels);
    engine.requestMode(mode);
    engine.setDecay(5.0f);
    engine.requestDamping(0.0f, 20.0f, 12000.0f);

    std::vector<QRVArray<int>> channels;
    for (unsigned c = 0; c < numChannels; ++c)
        channels.emplace_back(block, true);
    std::vector<float> envelope(block, 1.0f), quantStep(block, 0.5f);
    std::vector<int> noise(block * 64);
    unsigned seed = 1;
    for (auto& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        // The shift keeps the top 15 bits, 0 to 32767, so samples run from -16384 to 16383.
        v = static_cast<int>(seed >> 17) - 16384;
    }

    auto run = [&](unsigned b) {
        for (unsigned c = 0; c < numChannels; ++c)
            for (unsigned i = 0; i < block; ++i)
                channels[c][i] = noise[(b % 64) * block + i];
        std::fill(envelope.begin(), envelope.end(), 1.0f);
        engine.process(channels, envelope.data(), quantStep.data(), false, block);
    };
    // Past the mode switch and its fade-in.
    for (unsigned b = 0; b < 48000 / block; ++b)
        run(b);

    unsigned b = 0;
    for (auto _ : state)
    {
        run(b++);
        benchmark::DoNotOptimize(channels[0].data());
        benchmark::ClobberMemory();
    }
    // Inverting the rate gives time per frame: 1000 iterations of 256 frames in 2.56 ms come to 10
    // ns.
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    static const char* names[] = {"A", "B", "C", "D"};
    // Indexed directly, so a registered mode must stay within 0 to 3.
    state.SetLabel(names[mode]);
}
}

BENCHMARK(engineBlock)->ArgsProduct({{0, 1, 2, 3}, {32, 256}})->ArgNames({"mode", "block"});
