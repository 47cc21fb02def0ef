// The gate's block steps (detector filter, windows, follower, state machine, smoother) per stereo block, for
// each detection method, next to a plain mid/side encode and decode of the same block.
#include "dsp/QRV0417RMSGate.h"
#include "dsp/QRVMidSide.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Times the gate on noise bursts for three block sizes and three detection settings, and a
// mid/side round trip on the same noise for scale. Each benchmark sets its parameters and
// smoothers before the loop, so the timed part is the steady work of a block.
QRVAudioBuffer noiseBlock(unsigned n)
{
    QRVAudioBuffer b(2);
    b.allocate(n);
    unsigned seed = 1;
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned k = 0; k < n; ++k)
        {
            seed = seed * 1664525u + 1013904223u;
            // Alternates 1024 loud samples with 1024 that are 50 times (34 dB) quieter. Blocks of
            // 64 and 512 are therefore loud throughout; only 2048 contains a drop.
            const float burst = (k / 1024) % 2 == 0 ? 0.5f : 0.01f;
            b[c][k] = burst * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    return b;
}

void BM_Gate(benchmark::State& state)
{
    const auto n = static_cast<unsigned>(state.range(0));
    const auto detection = static_cast<float>(state.range(1));
    QRV0417RMSGate gate({static_cast<int>(n), 48000.0, std::make_shared<QRVResetter>(), 2});
    std::vector<QRVAbstractDSP::ParamSlot> params(34);
    params[QRV0417RMSGate::gateOnOff].value = 1.0f;
    params[QRV0417RMSGate::gateTime].value = 50.0f;
    params[QRV0417RMSGate::gateAttack].value = 1.0f;
    params[QRV0417RMSGate::gateRelease].value = 50.0f;
    params[QRV0417RMSGate::gateSensitivity].value = 50.0f;
    params[QRV0417RMSGate::gateDetection].value = detection;
    params[QRV0417RMSGate::gateRange].value = 24.0f;
    // The first update passes true and sees the flags as constructed. They are then cleared, so
    // the updates inside the loop run with no parameter marked as changed.
    gate.updateParameters(params.data(), 120.0, true);
    for (auto& p : params)
        p.changed = false;
    const QRVAudioBuffer in = noiseBlock(n);
    for (auto _ : state)
    {
        gate.updateParameters(params.data(), 120.0, false);
        // The input is const and the results are read from gate.gains, so every iteration gates
        // the same samples.
        gate.process(in, n, true);
        benchmark::DoNotOptimize(gate.gains.data());
    }
    // Counts stereo frames: a block of 512 adds 512 items, not 1024.
    state.SetItemsProcessed(static_cast<long>(state.iterations()) * n);
}
BENCHMARK(BM_Gate)->ArgsProduct({{64, 512, 2048}, {0, 1, 2}})->ArgNames({"n", "detection"});

void BM_MidSide(benchmark::State& state)
{
    const auto n = static_cast<unsigned>(state.range(0));
    QRVMidSide ms({static_cast<int>(n), 48000.0, std::make_shared<QRVResetter>(), 2});
    ms.enabled = true;
    ms.enable.snapNext = true;
    ms.enable.setTarget(1.0f, 0.25f);
    // Both smoothers are rendered here for n samples, the length encode and decode are given; the
    // loop itself makes no render call.
    ms.enable.render(n);
    ms.sideGain.forceValue(0.7f);
    ms.sideGain.render(n);
    QRVAudioBuffer b = noiseBlock(n);
    for (auto _ : state)
    {
        // Works in place, so decode has to follow to turn the block back into left and right
        // before the next encode.
        ms.encode(b, n);
        ms.decode(b, n);
        benchmark::DoNotOptimize(b[0]);
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations()) * n);
}
BENCHMARK(BM_MidSide)->Arg(64)->Arg(512)->Arg(2048)->ArgName("n");
} // namespace
