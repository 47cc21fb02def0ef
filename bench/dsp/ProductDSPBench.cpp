// The whole audio path of one plug-in instance (facade and product DSP with its default settings, mix 100 %)
// per reverb algorithm: stereo, 48 kHz, a noise input. "x realtime" is seconds of audio per second of one core;
// the framework's own reverb runs in the same program on the same blocks as a yardstick. "bytes/instance" is
// the heap an instance holds once built, from the allocator's own statistics.

#include "dsp/QRVPublicDSP.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void productBlock(benchmark::State& state)
{
    const auto mode = static_cast<int>(state.range(0));
    const auto block = static_cast<unsigned>(state.range(1));

    QRVAbstractDSP::HostConfig config;
    config.maxBlockSize = static_cast<int>(block);
    config.sampleRate = rate;
    config.numInputChannels = 2;
    config.numOutputChannels = 2;
    config.numSidechainChannels = 0;

    const std::size_t before = heapInUse();
    auto facade = std::make_unique<QRVPublicDSP>(config);
    const std::size_t instanceBytes = heapInUse() - before;

    auto& dsp = *facade->getDSP();
    dsp.setParameter(QRV0417DSP::verbMode, false, static_cast<float>(mode));
    dsp.setParameter(QRV0417DSP::masterMix, false, 100.0f);

    QRVAudioBuffer in(2), out(2), none(0u);
    in.allocate(block);
    out.allocate(block);
    std::vector<float> noise(block * 64);
    unsigned seed = 1;
    for (auto& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int>(seed >> 17) - 16384) / 32768.0f;
    }
    auto run = [&](unsigned b) {
        const float* source = noise.data() + (b % 64) * block;
        for (unsigned c = 0; c < 2; ++c)
            std::copy(source, source + block, in.channels[c]);
        facade->process(in, out, none, block, false);
    };
    // Past the switch to the algorithm and its fade-in.
    for (unsigned b = 0; b < static_cast<unsigned>(rate) / block; ++b)
        run(b);

    unsigned b = 0;
    for (auto _ : state)
    {
        run(b++);
        benchmark::DoNotOptimize(out.channels[0]);
        benchmark::ClobberMemory();
    }
    state.counters["x realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
    state.counters["bytes/instance"] = static_cast<double>(instanceBytes);
    static const char* names[] = {"A", "B", "C", "D"};
    state.SetLabel(names[mode]);
}
}

BENCHMARK(productBlock)->ArgsProduct({{0, 1, 2, 3}, {32, 256}})->ArgNames({"mode", "block"});
