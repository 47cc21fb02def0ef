// The whole audio path of one plug-in instance (facade and product DSP with its default settings, mix 100 %)
// per reverb algorithm: stereo, 48 kHz. "x realtime" is seconds of audio per second of one core; the framework's
// own reverbs run in the same program on the same blocks as a yardstick. "bytes/instance" is the heap an
// instance holds once built, from the allocator's own statistics.
//
// productBlock: a noise input. silentBlock: exact silence after the tail has died (the path is dormant).
// musicBlocks: a minute of synthesized music in 256-sample blocks, each block timed on its own in thread CPU time
// (its least over five runs); the counters are the median and the worst block after the first, their ratio, the
// first block against the median, and one run's worst block (machine interruptions included) against the median.

#include "dsp/QRVPublicDSP.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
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

struct Instance
{
    Instance(int mode, unsigned block) : in(2), out(2), none(0u)
    {
        QRVAbstractDSP::HostConfig config;
        config.maxBlockSize = static_cast<int>(block);
        config.sampleRate = rate;
        config.numInputChannels = 2;
        config.numOutputChannels = 2;
        config.numSidechainChannels = 0;

        const std::size_t before = heapInUse();
        facade = std::make_unique<QRVPublicDSP>(config);
        bytes = heapInUse() - before;

        auto& dsp = *facade->getDSP();
        dsp.setParameter(QRV0417DSP::verbMode, false, static_cast<float>(mode));
        dsp.setParameter(QRV0417DSP::masterMix, false, 100.0f);
        in.allocate(block);
        out.allocate(block);
    }

    // One block of the stereo signal x (or silence) from position pos.
    void run(const float* left, const float* right, unsigned n)
    {
        for (unsigned k = 0; k < n; ++k)
        {
            in.channels[0][k] = left != nullptr ? left[k] : 0.0f;
            in.channels[1][k] = right != nullptr ? right[k] : 0.0f;
        }
        facade->process(in, out, none, n, false);
    }

    std::unique_ptr<QRVPublicDSP> facade;
    std::size_t bytes = 0;
    QRVAudioBuffer in, out, none;
};

std::vector<float> noise(unsigned n)
{
    std::vector<float> x(n);
    unsigned seed = 1;
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int>(seed >> 17) - 16384) / 32768.0f;
    }
    return x;
}

void setCounters(benchmark::State& state, const Instance& instance, unsigned block, int mode)
{
    state.counters["x realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
    state.counters["bytes/instance"] = static_cast<double>(instance.bytes);
    static const char* names[] = {"A", "B", "C", "D"};
    state.SetLabel(names[mode]);
}

void productBlock(benchmark::State& state)
{
    const auto mode = static_cast<int>(state.range(0));
    const auto block = static_cast<unsigned>(state.range(1));
    Instance instance(mode, block);
    const std::vector<float> x = noise(block * 64);
    const auto play = [&](unsigned b) {
        const float* source = x.data() + (b % 64) * block;
        instance.run(source, source, block);
    };
    // Past the switch to the algorithm and its fade-in.
    for (unsigned b = 0; b < static_cast<unsigned>(rate) / block; ++b)
        play(b);

    unsigned b = 0;
    for (auto _ : state)
    {
        play(b++);
        benchmark::DoNotOptimize(instance.out.channels[0]);
        benchmark::ClobberMemory();
    }
    setCounters(state, instance, block, mode);
}

void silentBlock(benchmark::State& state)
{
    const auto mode = static_cast<int>(state.range(0));
    const auto block = static_cast<unsigned>(state.range(1));
    Instance instance(mode, block);
    const std::vector<float> x = noise(block * 64);
    for (unsigned b = 0; b < static_cast<unsigned>(rate) / block; ++b)
        instance.run(x.data() + (b % 64) * block, x.data() + (b % 64) * block, block);
    // Silence until the tail has died to exact zero: a float tail takes some ten seconds to fall below the smallest
    // float.
    for (unsigned b = 0; b < 60 * static_cast<unsigned>(rate) / block && !instance.facade->getDSP()->isDormant(); ++b)
        instance.run(nullptr, nullptr, block);
    if (!instance.facade->getDSP()->isDormant())
        state.SkipWithError("the tail did not die within a minute");
    for (auto _ : state)
    {
        instance.run(nullptr, nullptr, block);
        benchmark::DoNotOptimize(instance.out.channels[0]);
        benchmark::ClobberMemory();
    }
    setCounters(state, instance, block, mode);
}

// A minute of music at 120 beats a minute: a chord progression of harmonic tones, a bass on every beat, kick,
// snare and hi-hat, some of it panned.
const std::vector<std::vector<float>>& music()
{
    static const std::vector<std::vector<float>> stereo = [] {
        const auto n = static_cast<std::size_t>(60.0 * rate);
        std::vector<std::vector<float>> y(2, std::vector<float>(n, 0.0f));
        constexpr double pi = 3.141592653589793;
        const double beat = 0.5;
        const double chords[4][3] = {{261.63, 329.63, 392.0}, {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63},
                                     {196.0, 246.94, 293.66}};
        unsigned seed = 7;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const auto beatIndex = static_cast<unsigned>(t / beat);
            const double inBeat = t - beatIndex * beat;
            const unsigned bar = beatIndex / 4;
            const double inBar = t - bar * 4 * beat;
            double left = 0.0, right = 0.0;
            for (unsigned v = 0; v < 3; ++v)
            {
                double tone = 0.0;
                for (unsigned h = 1; h <= 4; ++h)
                    tone += std::sin(2.0 * pi * chords[bar % 4][v] * h * t) / (h * h);
                const double envelope = std::min(inBar / 0.01, 1.0) * (0.6 + 0.4 * std::exp(-2.0 * inBar));
                left += 0.08 * tone * envelope * (1.0 - 0.3 * v);
                right += 0.08 * tone * envelope * (0.4 + 0.3 * v);
            }
            const double bass = 0.25 * std::sin(2.0 * pi * chords[bar % 4][0] / 4.0 * t) * std::exp(-4.0 * inBeat);
            seed = seed * 1664525u + 1013904223u;
            const double white = static_cast<double>(static_cast<int>(seed >> 8) - (1 << 23)) / (1 << 23);
            const double kick = beatIndex % 2 == 0 ? 0.5 * std::sin(2.0 * pi * (60.0 - 40.0 * inBeat) * inBeat) *
                                                         std::exp(-12.0 * inBeat)
                                                   : 0.0;
            const double snare = beatIndex % 2 == 1 ? 0.3 * white * std::exp(-20.0 * inBeat) : 0.0;
            const double inEighth = std::fmod(t, beat / 2.0);
            const double hat = 0.05 * white * std::exp(-120.0 * inEighth);
            y[0][i] = static_cast<float>(left + bass + kick + snare + 0.7 * hat);
            y[1][i] = static_cast<float>(right + bass + kick + snare + 1.3 * hat);
        }
        return y;
    }();
    return stereo;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void musicBlocks(benchmark::State& state)
{
    const auto mode = static_cast<int>(state.range(0));
    constexpr unsigned block = 256;
    // The machine's own interruptions (the host of this virtual machine, other programs) land on different blocks
    // in every run: each block's cost is the least of several runs of a new instance over the same minute.
    constexpr unsigned runs = 5;
    const auto& x = music();
    const auto blocks = static_cast<unsigned>(x[0].size() / block);
    std::vector<double> least(blocks, 1.0e9);
    double worstSingle = 0.0;
    for (auto _ : state)
        for (unsigned r = 0; r < runs; ++r)
        {
            state.PauseTiming();
            Instance instance(mode, block);
            state.ResumeTiming();
            for (unsigned b = 0; b < blocks; ++b)
            {
                const double start = threadSeconds();
                instance.run(x[0].data() + b * block, x[1].data() + b * block, block);
                const double spent = threadSeconds() - start;
                least[b] = std::min(least[b], spent);
                worstSingle = r == 0 ? std::max(worstSingle, spent) : worstSingle;
            }
            benchmark::DoNotOptimize(instance.out.channels[0]);
        }
    // The first block of a new instance finds every cache cold; it is reported apart.
    std::vector<double> sorted(least.begin() + 1, least.end());
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    state.counters["median ns"] = median * 1e9;
    state.counters["worst ns"] = sorted.back() * 1e9;
    state.counters["worst/median"] = sorted.back() / median;
    state.counters["one run's worst/median"] = worstSingle / median;
    state.counters["first/median"] = least[0] / median;
    state.counters["x realtime"] = block / rate / median;
    static const char* names[] = {"A", "B", "C", "D"};
    state.SetLabel(names[mode]);
}
} // namespace

BENCHMARK(productBlock)->ArgsProduct({{0, 1, 2, 3}, {32, 256}})->ArgNames({"mode", "block"});
BENCHMARK(silentBlock)->ArgsProduct({{0, 1, 2, 3}, {256}})->ArgNames({"mode", "block"});
BENCHMARK(musicBlocks)->DenseRange(0, 3)->ArgNames({"mode"})->Iterations(1)->Unit(benchmark::kMillisecond);
