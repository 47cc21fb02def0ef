// The built LV2 run as a raw host runs it: the cost of one run, for hosts that run what they announced and for
// hosts that announce far more than they run. ORV_LV2_BUNDLE in the environment names another bundle (an
// earlier build) to compare.

#include <cstdlib>

namespace
{
const char* bundlePath()
{
    const char* given = std::getenv("ORV_LV2_BUNDLE");
    return given != nullptr && given[0] != '\0' ? given : ORV_BUILT_LV2_BUNDLE;
}
} // namespace

#define ORV_LV2_BUNDLE bundlePath()
#include "../../tests/e2e/LV2Host.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using namespace orv::e2e::lv2;

constexpr double rate = 48000.0;

// Runs of `run` samples of a sine through an instance prepared for `announced`, the default settings.
void runs(benchmark::State& state)
{
    const auto announced = static_cast<int32_t>(state.range(0));
    const auto run = static_cast<uint32_t>(state.range(1));
    Plugin plugin(rate, Maximum::of(LV2_ATOM__Int, announced));
    if (!plugin.alive())
    {
        state.SkipWithError("the plug-in refused the host");
        return;
    }
    const auto& bundle = plugin.plugin();
    std::vector<std::vector<float>> audio(bundle.audioPorts(), std::vector<float>(run));
    for (uint32_t port = 0; port < bundle.inputs; ++port)
        for (uint32_t i = 0; i < run; ++i)
            audio[port][i] = 0.25f * static_cast<float>(std::sin(0.05 * i + port));
    std::vector<float*> inputs, outputs;
    for (uint32_t port = 0; port < bundle.audioPorts(); ++port)
        (port < bundle.inputs ? inputs : outputs).push_back(audio[port].data());
    Sequence in(plugin.urids()), out(plugin.urids());
    plugin.connectAudio(inputs, outputs);
    plugin.connectEvents(in.get(), out.get());
    plugin.activate();
    for (auto _ : state)
    {
        out.makeRoom(32 * 1024);
        plugin.run(run);
        benchmark::DoNotOptimize(audio.back().data());
    }
    plugin.deactivate();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * run);
}

// announced maximum, run length
BENCHMARK(runs)->Args({256, 256})->Args({1024, 1024})->Args({1024, 100})->Args({16384, 256})->Args({16384, 64})
    ->Args({16384, 16384})->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
