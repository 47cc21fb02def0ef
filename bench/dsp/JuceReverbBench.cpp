// The framework's own reverbs on the same input and block sizes, as a point of reference for the engine's
// figures: stereo, 48 kHz, default parameters. juce::Reverb is the reverberator; juce::dsp::Reverb wraps it for the
// dsp module's processing contexts, the form a plug-in built on that module runs.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Times two JUCE reverbs on identical noise, one through plain channel pointers and one through a
// dsp processing context. Both process in place, so each iteration first copies in a fresh block
// from a cycle of 64, and that copy is part of the measured time. The two report through the same
// counters.
std::vector<float> noiseBlocks(int block)
{
    std::vector<float> noise(static_cast<std::size_t>(block) * 64);
    unsigned seed = 1;
    for (auto& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 15 bits give 0 to 32767, so the values run from -0.5 to just below 0.5. The cast
        // to int comes before the subtraction, which would otherwise wrap for small values.
        v = static_cast<float>(static_cast<int>(seed >> 17) - 16384) / 32768.0f;
    }
    return noise;
}

void setRateCounters(benchmark::State& state, int block)
{
    // An inverted rate is time per sample. If a block of 256 takes 10 µs, this shows 39 ns and the
    // counter below 533, since the block lasts 5.33 ms.
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / 48000.0, benchmark::Counter::kIsRate);
}

void juceReverbBlock(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(0));
    juce::Reverb reverb;
    reverb.setSampleRate(48000.0);
    reverb.setParameters({});

    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    const std::vector<float> noise = noiseBlocks(block);

    unsigned b = 0;
    for (auto _ : state)
    {
        // The noise repeats after 64 blocks. The counter may wrap without a jump, since 64 divides
        // the unsigned range.
        const float* source = noise.data() + (b++ % 64) * static_cast<unsigned>(block);
        std::copy(source, source + block, left.begin());
        std::copy(source, source + block, right.begin());
        reverb.processStereo(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    setRateCounters(state, block);
}

void juceDspReverbBlock(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(0));
    juce::dsp::Reverb reverb;
    // Has to come before process: it passes on the sample rate, the largest block and the channel
    // count.
    reverb.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    reverb.setParameters({});

    juce::AudioBuffer<float> buffer(2, block);
    const std::vector<float> noise = noiseBlocks(block);

    unsigned b = 0;
    for (auto _ : state)
    {
        const float* source = noise.data() + (b++ % 64) * static_cast<unsigned>(block);
        for (int c = 0; c < 2; ++c)
            std::copy(source, source + block, buffer.getWritePointer(c));
        // A view that owns no samples; the reverb's output lands in buffer, which the next
        // iteration overwrites.
        juce::dsp::AudioBlock<float> audio(buffer);
        reverb.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    setRateCounters(state, block);
}
}

// Each size is a separate run with a newly built reverb.
BENCHMARK(juceReverbBlock)->Arg(32)->Arg(256)->ArgNames({"block"});
BENCHMARK(juceDspReverbBlock)->Arg(32)->Arg(256)->ArgNames({"block"});
