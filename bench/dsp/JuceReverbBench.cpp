// The framework's own reverb on the same input and block sizes, as a point of reference for the engine's
// figures: stereo, 48 kHz, default parameters, ns per stereo sample frame.

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void juceReverbBlock(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(0));
    juce::Reverb reverb;
    reverb.setSampleRate(48000.0);
    reverb.setParameters({});

    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    std::vector<float> noise(static_cast<std::size_t>(block) * 64);
    unsigned seed = 1;
    for (auto& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int>(seed >> 17) - 16384) / 32768.0f;
    }

    unsigned b = 0;
    for (auto _ : state)
    {
        const float* source = noise.data() + (b++ % 64) * static_cast<unsigned>(block);
        std::copy(source, source + block, left.begin());
        std::copy(source, source + block, right.begin());
        reverb.processStereo(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / 48000.0, benchmark::Counter::kIsRate);
}
}

BENCHMARK(juceReverbBlock)->Arg(32)->Arg(256)->ArgNames({"block"});
