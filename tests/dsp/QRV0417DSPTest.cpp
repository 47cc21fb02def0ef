#include "dsp/QRV0417DSP.h"
#include "dsp/QRVPublicDSP.h"

#include "AllocationCounter.h"
#include "ValueCurves.h"
#include "vector/vQRV_dazftzSentry.h"
#include "visuals/MeterMessaging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace qrv0417_dsp_test
{
using P = QRV0417DSP;

QRVAbstractDSP::HostConfig config(double fs, int block, int inputs = 2, int outputs = 2, int sidechain = 0)
{
    QRVAbstractDSP::HostConfig c;
    c.maxBlockSize = block;
    c.sampleRate = fs;
    c.numInputChannels = inputs;
    c.numOutputChannels = outputs;
    c.numSidechainChannels = sidechain;
    return c;
}

// The DSP as the facade drives it: parameters, beginBlock, process, endBlock.
struct Rig
{
    explicit Rig(const QRVAbstractDSP::HostConfig& c)
        : dsp(c, 0), in(unsigned(c.numInputChannels)), out(unsigned(c.numOutputChannels))
    {
        dsp.reset();
        in.allocate(unsigned(c.maxBlockSize));
        out.allocate(unsigned(c.maxBlockSize));
    }

    void run(unsigned n)
    {
        dsp.beginBlock();
        dsp.process(in, out, nullptr, n, false);
        dsp.endBlock();
    }

    QRV0417DSP dsp;
    QRVAudioBuffer in, out;
};

using Stereo = std::vector<std::vector<float>>;

// A loud sound from the very first sample: a decaying noise burst over a low tone, then a quieter second hit.
Stereo loudStart(double fs, double seconds)
{
    const auto n = size_t(fs * seconds);
    Stereo x(2, std::vector<float>(n, 0.0f));
    std::mt19937 random(24);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / fs;
        const float tone = float(0.3 * std::sin(2.0 * 3.14159265358979 * 110.0 * t));
        const float hit = float(std::exp(-30.0 * t) + (t > 0.6 ? 0.5 * std::exp(-30.0 * (t - 0.6)) : 0.0));
        x[0][i] = 0.8f * hit * noise(random) + tone;
        x[1][i] = 0.8f * hit * noise(random) - tone;
    }
    return x;
}

// Renders x through a new facade in blocks of `block`. With `before`, the facade first plays that and is reset
// between the two, as a host does when it restarts its transport.
Stereo renderFacade(double fs, unsigned block, const std::vector<std::pair<unsigned, float>>& parameters,
                    const Stereo& x, const Stereo* before = nullptr)
{
    QRVAbstractDSP::HostConfig c;
    c.maxBlockSize = int(block);
    c.sampleRate = fs;
    c.numInputChannels = c.numOutputChannels = 2;
    QRVPublicDSP facade(c);
    for (const auto& [index, value] : parameters)
        facade.getDSP()->setParameter(index, false, value);
    QRVAudioBuffer in(2), out(2), none(0u);
    in.allocate(block);
    out.allocate(block);
    const auto play = [&](const Stereo& signal, Stereo* result) {
        for (size_t pos = 0; pos < signal[0].size(); pos += block)
        {
            const auto n = unsigned(std::min<size_t>(block, signal[0].size() - pos));
            for (unsigned ch = 0; ch < 2; ++ch)
                std::copy_n(signal[ch].begin() + long(pos), n, in.channels[ch]);
            facade.process(in, out, none, n, false);
            if (result != nullptr)
                for (unsigned ch = 0; ch < 2; ++ch)
                    std::copy_n(out.channels[ch], n, (*result)[ch].begin() + long(pos));
        }
    };
    if (before != nullptr)
    {
        play(*before, nullptr);
        facade.reset();
    }
    Stereo y(2, std::vector<float>(x[0].size()));
    play(x, &y);
    return y;
}

double energy(const Stereo& y, size_t from, size_t count)
{
    double e = 0.0;
    for (const auto& channel : y)
        for (size_t i = from; i < from + count; ++i)
            e += double(channel[i]) * channel[i];
    return e;
}

float largestMagnitude(const QRVAudioBuffer& b, unsigned n)
{
    float m = 0.0f;
    for (unsigned c = 0; c < b.numChannels; ++c)
        for (unsigned k = 0; k < n; ++k)
            m = std::max(m, std::fabs(b.channels[c][k]));
    return m;
}

TEST(QRV0417DSP, SizesThePreDelayRingAndTheBandLimitForTheConfiguration)
{
    const QRV0417DSP at48(config(48000.0, 512), 0);
    EXPECT_EQ(at48.preDelay.ring->capacity, 98400u + 512u + 2u);

    const struct
    {
        double fs;
        unsigned fftLength;
    } cases[] = {{44100.0, 128}, {48000.0, 128}, {88200.0, 256}, {96000.0, 256}, {176400.0, 512}, {192000.0, 512}};
    for (const auto& c : cases)
        EXPECT_EQ(QRV0417DSP(config(c.fs, 64), 0).bandLimit.fftLength, c.fftLength) << c.fs;
}

TEST(QRV0417DSP, MonoOutputBuildsNoStereoStages)
{
    const QRV0417DSP mono(config(48000.0, 64, 1, 1), 0);
    EXPECT_FALSE(mono.stereo);
    EXPECT_EQ(mono.widthSplit, nullptr);
    EXPECT_EQ(mono.widthBassMid, nullptr);
    EXPECT_FALSE(mono.widthStage.enabled);
    EXPECT_FALSE(mono.crosstalkStage.enabled);

    const QRV0417DSP both(config(48000.0, 64), 0);
    EXPECT_TRUE(both.stereo && both.widthStage.enabled && both.crosstalkStage.enabled);
    EXPECT_NE(both.widthSplit, nullptr);
}

TEST(QRV0417DSP, ParameterHooksAreTheProductCurves)
{
    EXPECT_EQ(QRV0417DSP::normaliseParameter(34, 5.0f), 0.0f);
    for (unsigned i = 0; i < P::numParameters; ++i)
        for (float v : {-200.0f, 0.33f, 7.77f, 1234.5f, 50000.0f})
        {
            EXPECT_EQ(QRV0417DSP::quantiseParameter(i, v), snapValue(i, v)) << i << " " << v;
            const float inRange = snapValue(i, v);
            EXPECT_EQ(QRV0417DSP::normaliseParameter(i, inRange), valueToNormalised(i, inRange)) << i << " " << v;
        }
}

TEST(QRV0417DSP, PreDelayFollowsTimeNoteTempoAndBias)
{
    struct Case
    {
        const char* name;
        float sync, note, timeMs, bias;
        double bpm;
        float left, right;
    } cases[] = {
        {"1/2 at 120 bpm", 1, 6, 0, 0, 120.0, 1000, 1000},
        {"1/2 at 40 bpm falls back to 1/4", 1, 6, 0, 0, 40.0, 1500, 1500},
        {"dotted 1/2 at 60 bpm falls back to 1/4", 2, 6, 0, 0, 60.0, 1500, 1500},
        {"triplet 1/8 at 120 bpm", 3, 4, 0, 0, 120.0, 2.0f / 3.0f * 250.0f, 2.0f / 3.0f * 250.0f},
        {"note without tempo is only the bias", 1, 6, 0, -40, 0.0, 0, 20},
        {"note 0", 1, 0, 0, 0, 120.0, 0, 0},
        {"bias +100 on 2000 ms", 0, 0, 2000, 100, 0.0, 2050, 2000},
        {"bias -100 on 2000 ms", 0, 0, 2000, -100, 0.0, 2000, 2050},
    };
    for (const Case& c : cases)
    {
        Rig rig(config(48000.0, 64));
        rig.dsp.setParameter(P::verbPredelaySync, false, c.sync);
        rig.dsp.setParameter(P::verbPredelayNote, false, c.note);
        rig.dsp.setParameter(P::verbPredelay, false, c.timeMs);
        rig.dsp.setParameter(P::stereoBias, false, c.bias);
        rig.dsp.setPpqPositionAndBpm(0.0, c.bpm);
        float ms[2];
        rig.dsp.preDelayTimesMs(ms);
        EXPECT_NEAR(ms[0], c.left, 1e-3f) << c.name;
        EXPECT_NEAR(ms[1], c.right, 1e-3f) << c.name;

        // Right after a reset the easings take their whole-sample targets at once, clamped at 2050 ms.
        rig.run(64);
        for (unsigned ch = 0; ch < 2; ++ch)
            EXPECT_EQ(rig.dsp.preDelaySamples[ch]->current,
                      std::round(std::min(ch == 0 ? c.left : c.right, 2050.0f) * 48.0f))
                << c.name;
    }

    // One output channel: no bias.
    Rig mono(config(48000.0, 64, 1, 1));
    mono.dsp.setParameter(P::verbPredelay, false, 100.0f);
    mono.dsp.setParameter(P::stereoBias, false, 100.0f);
    float ms[1];
    mono.dsp.preDelayTimesMs(ms);
    EXPECT_EQ(ms[0], 100.0f);
}

TEST(QRV0417DSP, WidthSetsMidAndSideGainsPerBand)
{
    struct Case
    {
        float bass, treble;
        float bassMid, bassSide, trebleMid, trebleSide;
    } cases[] = {
        {0, 200, 1.5012f, 0.0f, 0.8295f, 1.6788f},
        {100, 100, 1.0f, 1.0f, 1.0f, 1.0f},
        {200, 0, 0.8295f, 1.6788f, 1.5012f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Rig rig(config(48000.0, 64));
        rig.dsp.setParameter(P::stereoWidthBass, false, c.bass);
        rig.dsp.setParameter(P::stereoWidthTreble, false, c.treble);
        rig.run(64);
        EXPECT_NEAR(rig.dsp.widthBassMid->current, c.bassMid, 1e-4f);
        EXPECT_NEAR(rig.dsp.widthBassSide->current, c.bassSide, 1e-4f);
        EXPECT_NEAR(rig.dsp.widthTrebleMid->current, c.trebleMid, 1e-4f);
        EXPECT_NEAR(rig.dsp.widthTrebleSide->current, c.trebleSide, 1e-4f);
    }
}

TEST(QRV0417DSP, FilterRangeEndsSwitchTheFiltersOff)
{
    // Off exactly at the ends; one step inside designs the filter.
    for (const float high : {12000.0f, 11999.0f})
    {
        Rig rig(config(48000.0, 256));
        rig.dsp.setParameter(P::filterRangeHigh, false, high);
        rig.dsp.setParameter(P::filterRangeLow, false, high == 12000.0f ? 20.0f : 21.0f);
        rig.run(256);

        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> x(256), y(256);
        bool identical = true;
        // Past the 150 ms coefficient crossfade.
        for (int b = 0; b < 40; ++b)
        {
            std::generate(x.begin(), x.end(), [&] { return noise(random); });
            y = x;
            rig.dsp.highCut.filters[0]->process(y.data(), 256);
            rig.dsp.lowCut.filters[0]->process(y.data(), 256);
            identical = identical && y == x;
        }
        EXPECT_EQ(identical, high == 12000.0f) << high;
    }
}

TEST(QRV0417DSP, MeterFiveCarriesTheLevelAndThePieceLength)
{
    Rig rig(config(48000.0, 512));
    auto& meters = *rig.dsp.getMeters();
    std::vector<std::vector<float>> records;
    meters.registerArrayMeter(
        5,
        [&](const MeterData& d) {
            const auto& a = dynamic_cast<const SharedMeterTypes::DataArray<float>&>(d);
            records.emplace_back(a.data.get(), a.data.get() + a.count);
        },
        2);
    meters.resumeProducer();
    rig.run(100);
    rig.run(37);
    meters.drain();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][1], 100.0f);
    EXPECT_EQ(records[1][1], 37.0f);
    EXPECT_GE(records[0][0], 0.0f);
    EXPECT_LE(records[0][0], 100.0f);
}

TEST(QRV0417DSP, ResetRestoresTheEnvelopeAndJumpsToTargets)
{
    Rig rig(config(48000.0, 128));
    for (unsigned k = 0; k < 128; ++k)
        rig.in.channels[0][k] = rig.in.channels[1][k] = 0.5f;
    for (int b = 0; b < 4; ++b)
        rig.run(128);
    EXPECT_GT(rig.dsp.analogEnvelopeDb, -20.0f);

    rig.dsp.setParameter(P::masterMix, false, 20.0f);
    rig.run(128);
    EXPECT_TRUE(rig.dsp.mix.isRamping());

    rig.dsp.reset();
    EXPECT_EQ(rig.dsp.analogEnvelopeDb, -96.0f);
    rig.dsp.setParameter(P::masterMix, false, 80.0f);
    rig.run(128);
    EXPECT_FALSE(rig.dsp.mix.isRamping());
    EXPECT_FLOAT_EQ(rig.dsp.mix.current, 0.8f);
}

TEST(QRV0417DSP, DryAndWetGainsAtTheirEnds)
{
    // Mix 0 hands the dry input through exactly; a dry gain of -96 dB is silence, -95.9 dB is not.
    for (const float dry : {0.0f, -96.0f, -95.9f})
    {
        Rig rig(config(48000.0, 64));
        rig.dsp.setParameter(P::masterMix, false, 0.0f);
        rig.dsp.setParameter(P::dryGainParameter, false, dry);
        for (unsigned k = 0; k < 64; ++k)
            rig.in.channels[0][k] = rig.in.channels[1][k] = std::sin(0.1f * float(k));
        rig.run(64);
        const float expected = dry == -96.0f ? 0.0f : std::exp(dry * 0.115129255f);
        for (unsigned k = 0; k < 64; ++k)
            ASSERT_FLOAT_EQ(rig.out.channels[1][k], rig.in.channels[1][k] * expected) << dry;
    }
}

TEST(QRV0417DSP, EveryAlgorithmRingsOnAfterAnImpulse)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        Rig rig(config(48000.0, 256));
        rig.dsp.setParameter(P::verbMode, false, float(mode));
        rig.dsp.setParameter(P::masterMix, false, 100.0f);
        rig.dsp.setParameter(P::verbPredelay, false, 0.0f);
        // The digital lo-fi's coarse steps would cut a single impulse's tail short.
        rig.dsp.setParameter(P::lofiOnOff, false, 0.0f);
        double early = 0.0, late = 0.0;
        bool finite = true;
        for (int b = 0; b < 400; ++b)
        {
            for (unsigned c = 0; c < 2; ++c)
                std::fill(rig.in.channels[c], rig.in.channels[c] + 256, 0.0f);
            if (b == 20) // after the first mode switch has faded in
                rig.in.channels[0][0] = rig.in.channels[1][0] = 1.0f;
            rig.run(256);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned k = 0; k < 256; ++k)
                {
                    const float y = rig.out.channels[c][k];
                    finite = finite && std::isfinite(y);
                    if (b >= 20 && b < 60)
                        early += double(y) * y;
                    else if (b >= 208 && b < 248) // one second after the impulse
                        late += double(y) * y;
                }
        }
        EXPECT_EQ(rig.dsp.reverb.getCurrentMode(), mode);
        EXPECT_TRUE(finite) << mode;
        EXPECT_GT(late, 1e-4) << "mode " << mode;
        EXPECT_LT(late, early) << "mode " << mode;
    }
}

TEST(QRV0417DSP, PreDelayMovesTheTailsOnset)
{
    const auto onset = [](float preDelayMs) {
        Rig rig(config(48000.0, 256));
        rig.dsp.setParameter(P::masterMix, false, 100.0f);
        rig.dsp.setParameter(P::verbPredelay, false, preDelayMs);
        rig.dsp.setParameter(P::verbMode, false, 2.0f);
        for (int b = 0; b < 100; ++b)
        {
            for (unsigned c = 0; c < 2; ++c)
                std::fill(rig.in.channels[c], rig.in.channels[c] + 256, 0.0f);
            if (b == 10)
                rig.in.channels[0][0] = rig.in.channels[1][0] = 1.0f;
            rig.run(256);
            for (unsigned k = 0; k < 256; ++k)
                if (b >= 10 && std::fabs(rig.out.channels[0][k]) > 1e-6f)
                    return long(b - 10) * 256 + long(k);
        }
        return -1L;
    };
    const long without = onset(0.0f);
    ASSERT_GE(without, 0);
    for (const float ms : {10.0f, 100.0f, 333.0f})
        EXPECT_NEAR(onset(ms) - without, std::lround(ms * 48.0f), 1) << ms;
}

// Every parameter at random every block, noise at the input: the output stays finite and within +24 dBFS, and
// nothing allocates, across rates, layouts and block sizes that change every call.
TEST(QRV0417DSP, RandomAutomationStaysFiniteAndBoundedWithoutAllocating)
{
    struct Layout
    {
        int inputs, outputs, sidechain;
    };
    const Layout layouts[] = {{1, 1, 0}, {1, 2, 1}, {2, 2, 2}, {2, 2, 0}};
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    const float limit = std::pow(10.0f, 24.0f / 20.0f);
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int which = 0;
    for (const double fs : rates)
    {
        const Layout& l = layouts[which++ % 4];
        const int maxBlock = which % 2 ? 4096 : 512;
        QRVPublicDSP facade(config(fs, maxBlock, l.inputs, l.outputs, l.sidechain));
        auto& dsp = *facade.getDSP();
        QRVAudioBuffer in(unsigned(l.inputs)), out(unsigned(l.outputs)), side(unsigned(l.sidechain));
        in.allocate(unsigned(maxBlock));
        out.allocate(unsigned(maxBlock));
        side.allocate(unsigned(maxBlock));
        std::vector<float> lows(P::numParameters), highs(P::numParameters);
        for (unsigned i = 0; i < P::numParameters; ++i)
        {
            lows[i] = snapValue(i, -1e9f);
            highs[i] = snapValue(i, 1e9f);
        }

        const long before = allocationCount();
        long samples = 0;
        unsigned blocks = 0;
        float peak = 0.0f;
        bool finite = true;
        while (samples < long(fs * 3.0))
        {
            // The facade's input and output gains (up to +30 dB each) can lift full-scale noise to +60 dBFS by
            // design; with one-sample blocks their glides reach those ends, so they stay at 0 dB here.
            for (unsigned i = 0; i < P::numParameters; ++i)
                if (i != QRVPublicDSP::masterOnOff && i != QRVPublicDSP::inputGainParameter &&
                    i != QRVPublicDSP::outputGainParameter)
                    dsp.setParameter(i, false, snapValue(i, lows[i] + unit(random) * (highs[i] - lows[i])));
            dsp.setPpqPositionAndBpm(0.0, 40.0 + 200.0 * unit(random));
            const auto n = ++blocks % 7 == 0 ? 1u : unsigned(1 + unit(random) * float(maxBlock - 1));
            for (unsigned c = 0; c < in.numChannels; ++c)
                for (unsigned k = 0; k < n; ++k)
                    in.channels[c][k] = unit(random) * 2.0f - 1.0f;
            for (unsigned c = 0; c < side.numChannels; ++c)
                for (unsigned k = 0; k < n; ++k)
                    side.channels[c][k] = unit(random) - 0.5f;
            facade.process(in, out, side, n, l.sidechain > 0);
            for (unsigned c = 0; c < out.numChannels; ++c)
                for (unsigned k = 0; k < n; ++k)
                    finite = finite && std::isfinite(out.channels[c][k]);
            peak = std::max(peak, largestMagnitude(out, n));
            samples += n;
        }
        EXPECT_EQ(allocationCount(), before) << fs;
        EXPECT_TRUE(finite) << fs;
        EXPECT_LE(peak, limit) << fs;
    }
}

// Listening replaces the mix with the detector source: the external sidechain only while the host delivers one
// and the gate is on with its source on "Ext.". The facade reads the host's sidechain where it lies, so it must
// hear the same.
TEST(QRV0417DSP, SidechainListenOutputsTheDetectorSource)
{
    struct Case
    {
        const char* name;
        bool sidechainActive;
        float gateOn;
        bool hearsSidechain;
    } cases[] = {
        {"external source", true, 1.0f, true},
        {"host sends no sidechain", false, 1.0f, false},
    };
    for (const Case& c : cases)
        for (const bool throughFacade : {false, true})
        {
            QRVPublicDSP facade(config(48000.0, 256, 2, 2, 2));
            QRV0417DSP own(config(48000.0, 256, 2, 2, 2), 0);
            own.reset();
            QRV0417DSP& dsp = throughFacade ? *facade.getDSP() : own;
            QRVAudioBuffer in(2), out(2), side(2);
            for (QRVAudioBuffer* b : {&in, &out, &side})
                b->allocate(256);
            dsp.setParameter(QRV0417DSP::gateOnOff, false, c.gateOn);
            dsp.setParameter(QRV0417DSP::gateSidechainListen, false, 1.0f);
            dsp.setParameter(QRV0417DSP::gateSidechainSource, false, 1.0f);
            for (int b = 0; b < 40; ++b) // 0.15 s is 7200 samples
            {
                for (unsigned ch = 0; ch < 2; ++ch)
                    for (unsigned k = 0; k < 256; ++k)
                    {
                        in.channels[ch][k] = std::sin(0.01f * float(b * 256 + int(k)));
                        side.channels[ch][k] = 0.25f * std::cos(0.03f * float(b * 256 + int(k)) + float(ch));
                    }
                if (throughFacade)
                    facade.process(in, out, side, 256, c.sidechainActive);
                else
                {
                    dsp.beginBlock();
                    dsp.process(in, out, &side, 256, c.sidechainActive);
                    dsp.endBlock();
                }
            }
            const QRVAudioBuffer& heard = c.hearsSidechain ? side : in;
            for (unsigned ch = 0; ch < 2; ++ch)
                for (unsigned k = 0; k < 256; ++k)
                    ASSERT_EQ(out.channels[ch][k], heard.channels[ch][k]) << c.name << " facade " << throughFacade;
        }
}

// A song that starts on its first beat: the start sounds as it would a moment later, whatever the host's block
// size, and the same again after a reset.
TEST(QRV0417DSP, ALoudStartRendersAlikeForEveryBlockSizeAndAfterReset)
{
    const double fs = 48000.0;
    const Stereo x = loudStart(fs, 1.0);
    const Stereo other = loudStart(fs, 0.3);
    for (int mode = 0; mode < 4; ++mode)
        for (const float lofi : {0.0f, 1.0f})
        {
            const std::vector<std::pair<unsigned, float>> parameters {
                {P::verbMode, float(mode)}, {P::lofiOnOff, lofi}, {P::lofiAmountDigital, 50.0f}};
            const Stereo reference = renderFacade(fs, 32, parameters, x);
            ASSERT_GT(energy(reference, 0, 4800), 0.0);
            for (const unsigned block : {64u, 256u, 1000u, 4096u})
                EXPECT_TRUE(renderFacade(fs, block, parameters, x) == reference)
                    << "mode " << mode << " lofi " << lofi << " block " << block;
            EXPECT_TRUE(renderFacade(fs, 1000, parameters, x, &other) == reference)
                << "after reset, mode " << mode << " lofi " << lofi;
        }
}

TEST(QRV0417DSP, AnImpulseAtTheFirstSampleGetsTheWholeReverb)
{
    const double fs = 48000.0;
    const size_t late = size_t(0.2 * fs);
    const size_t window = size_t(2.0 * fs);
    for (int mode = 0; mode < 4; ++mode)
    {
        const std::vector<std::pair<unsigned, float>> parameters {
            {P::verbMode, float(mode)}, {P::lofiOnOff, 0.0f}, {P::masterMix, 100.0f}, {P::verbDecay, 1.3f}};
        Stereo first(2, std::vector<float>(late + window, 0.0f));
        Stereo later = first;
        first[0][0] = first[1][0] = 0.5f;
        later[0][late] = later[1][late] = 0.5f;
        for (const unsigned block : {256u, 4096u})
        {
            const double atStart = energy(renderFacade(fs, block, parameters, first), 0, window);
            const double atLater = energy(renderFacade(fs, block, parameters, later), late, window);
            ASSERT_GT(atLater, 0.0);
            EXPECT_NEAR(10.0 * std::log10(atStart / atLater), 0.0, 0.1) << "mode " << mode << " block " << block;
        }
    }
}

// The digital lo-fi's steps add no offset: every stage is odd-symmetric (rounding and truncation to the nearest
// or toward zero, never a floor), so a signal and its negative come out as exact negatives and the output has no
// DC of its own. Once the tail has faded the output is exact silence, not a left-over step.
TEST(QRV0417DSP, TheDigitalLofiAddsNoOffset)
{
    const double fs = 48000.0;
    Stereo x = loudStart(fs, 3.5);
    for (auto& channel : x)
        std::fill(channel.begin() + long(0.5 * fs), channel.end(), 0.0f);
    Stereo negative = x;
    for (auto& channel : negative)
        for (float& v : channel)
            v = -v;
    const size_t silentFrom = size_t(3.0 * fs);
    for (int mode = 0; mode < 4; ++mode)
        for (const float digital : {25.0f, 100.0f})
        {
            const std::vector<std::pair<unsigned, float>> parameters {{P::verbMode, float(mode)},
                                                                      {P::lofiAmountDigital, digital},
                                                                      {P::masterMix, 100.0f},
                                                                      {P::verbDecay, 1.3f}};
            const Stereo y = renderFacade(fs, 512, parameters, x);
            const Stereo mirrored = renderFacade(fs, 512, parameters, negative);
            bool odd = true, silent = true;
            for (unsigned ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < y[ch].size(); ++i)
                {
                    odd = odd && mirrored[ch][i] == -y[ch][i];
                    silent = silent && (i < silentFrom || y[ch][i] == 0.0f);
                }
            EXPECT_TRUE(odd) << "mode " << mode << " digital " << digital;
            EXPECT_TRUE(silent) << "mode " << mode << " digital " << digital;
            EXPECT_GT(energy(y, size_t(0.6 * fs), size_t(0.5 * fs)), 0.0) << "the tail rings on after the input";
        }
}

// T30 from the Schroeder integral of y after `from`: the time a 60 dB fall takes at the slope fitted between
// -5 and -35 dB.
double t30(const Stereo& y, size_t from, double fs)
{
    std::vector<double> remaining(y[0].size() - from + 1, 0.0);
    for (size_t i = y[0].size(); i-- > from;)
        remaining[i - from] = remaining[i - from + 1] + double(y[0][i]) * y[0][i] + double(y[1][i]) * y[1][i];
    double n = 0, st = 0, sd = 0, stt = 0, std_ = 0;
    for (size_t i = 0; i + 1 < remaining.size(); ++i)
    {
        const double db = 10.0 * std::log10(remaining[i] / remaining[0]);
        if (db < -35.0)
            break;
        if (db <= -5.0)
        {
            const double t = double(i) / fs;
            n += 1;
            st += t;
            sd += db;
            stt += t * t;
            std_ += t * db;
        }
    }
    return -60.0 * (n * stt - st * st) / (n * std_ - st * sd);
}

// The same sound decays alike at every rate: a pulse band-limited to 5 kHz (the same waveform at each rate) gives
// the same T30. (A one-sample impulse is not the same sound: at four times the rate it holds a quarter of the
// amplitude in the audio band, and the integer engine lets a quieter tail fall faster.)
TEST(QRV0417DSP, TheSameSoundDecaysAlikeAtEveryRate)
{
    for (const float decay : {1.3f, 4.0f})
        for (int mode = 0; mode < 4; ++mode)
        {
            const std::vector<std::pair<unsigned, float>> parameters {{P::verbMode, float(mode)},
                                                                      {P::verbDecay, decay},
                                                                      {P::lofiOnOff, 0.0f},
                                                                      {P::masterMix, 100.0f},
                                                                      {P::verbPredelay, 0.0f}};
            const auto measure = [&](double fs) {
                const auto n = size_t(fs * (0.6 * decay + 1.0));
                const size_t at = size_t(0.01 * fs);
                Stereo x(2, std::vector<float>(n, 0.0f));
                for (size_t i = 0; i < 2 * at; ++i)
                {
                    const double t = (double(i) - double(at)) / fs;
                    const double window = 0.5 + 0.5 * std::cos(3.14159265358979 * t / 0.01);
                    const double w = 2.0 * 3.14159265358979 * 5000.0 * t;
                    x[0][i] = x[1][i] = float(0.5 * window * (t == 0.0 ? 1.0 : std::sin(w) / w));
                }
                return t30(renderFacade(fs, 512, parameters, x), at, fs);
            };
            const double reference = measure(48000.0);
            for (const double fs : {44100.0, 96000.0, 192000.0})
                EXPECT_NEAR(measure(fs) / reference, 1.0, 0.03) << "mode " << mode << " decay " << decay << " at " << fs;
        }
}

// The wet path runs the gate's envelope follower in one loop with the lo-fi's: the curve it gets must be the one the
// gate forms on its own from the same input and settings, in every detection mode, gating and ducking.
TEST(QRV0417DSP, TheWetPathsGateCurveIsTheGatesOwn)
{
    struct Case
    {
        float detection, mode, sensitivity;
    };
    const Case cases[] = {{0.0f, 0.0f, 50.0f}, {1.0f, 0.0f, 70.0f}, {2.0f, 0.0f, 40.0f}, {2.0f, 1.0f, 60.0f}};
    for (const Case& c : cases)
    {
        constexpr unsigned block = 96;
        Rig rig(config(48000.0, int(block)));
        QRV0417RMSGate alone(
            QRVAudioBase::Config{int(block), 48000.0, std::make_shared<QRVResetter>(), 2});
        rig.dsp.setParameter(P::gateOnOff, false, 1.0f);
        rig.dsp.setParameter(QRV0417RMSGate::gateDetection, false, c.detection);
        rig.dsp.setParameter(QRV0417RMSGate::gateMode, false, c.mode);
        rig.dsp.setParameter(QRV0417RMSGate::gateSensitivity, false, c.sensitivity);
        const Stereo x = loudStart(48000.0, 1.0);
        float lowest = 1.0f, highest = 0.0f;
        for (unsigned pos = 0; pos + block <= x[0].size(); pos += block)
        {
            for (unsigned ch = 0; ch < 2; ++ch)
                std::copy_n(x[ch].begin() + long(pos), block, rig.in.channels[ch]);
            rig.dsp.beginBlock();
            rig.dsp.process(rig.in, rig.out, nullptr, block, false);
            std::vector<QRVAbstractDSP::ParamSlot> slots;
            for (unsigned i = 0; i < P::numParameters; ++i)
                slots.push_back(rig.dsp.slot(i));
            alone.updateParameters(slots.data(), rig.dsp.bpm, rig.dsp.tempoChanged);
            for (unsigned ch = 0; ch < 2; ++ch)
                std::copy_n(x[ch].begin() + long(pos), block, rig.in.channels[ch]);
            alone.process(rig.in, block, false);
            rig.dsp.endBlock();
            ASSERT_EQ(0, std::memcmp(alone.gains.data(), rig.dsp.gate.gains.data(), block * sizeof(float)))
                << "detection " << c.detection << ", mode " << c.mode << ", at " << pos;
            ASSERT_EQ(alone.envelopeState, rig.dsp.gate.envelopeState);
            for (unsigned k = 0; k < block; ++k)
            {
                lowest = std::min(lowest, alone.gains[k]);
                highest = std::max(highest, alone.gains[k]);
            }
        }
        EXPECT_LT(lowest + 0.5f, highest) << "the gate should open and close, detection " << c.detection;
    }
}

// Once the tail has died to exact zero in silence, silent blocks are skipped: the output must be the plain path's to
// the bit, through the dormant stretch, sound that wakes the path, and settings that change in the silence.
TEST(QRV0417DSP, ADormantPathSoundsAsThePlainOne)
{
    // As the facade runs every block: denormals flushed.
    const vQRV_dazftzSentry flushDenormals;
    struct Case
    {
        float mode, decay, lofi;
        double rate;
        unsigned block;
    };
    // Low rates keep the test quick: a float tail takes some ten seconds to fall below the smallest float.
    const Case cases[] = {{0.0f, 0.5f, 1.0f, 16000.0, 64}, {1.0f, 0.5f, 0.0f, 11025.0, 100},
                          {2.0f, 0.5f, 1.0f, 22050.0, 256}, {3.0f, 1.0f, 0.0f, 8000.0, 32}};
    for (const Case& c : cases)
    {
        Rig plain(config(c.rate, int(c.block))), skipping(config(c.rate, int(c.block)));
        plain.dsp.skipsSilence = false;
        for (Rig* r : {&plain, &skipping})
        {
            r->dsp.setParameter(P::verbMode, false, c.mode);
            r->dsp.setParameter(P::verbDecay, false, c.decay);
            r->dsp.setParameter(P::lofiOnOff, false, c.lofi);
            r->dsp.setParameter(P::masterMix, false, 100.0f);
        }
        const Stereo burst = loudStart(c.rate, 0.2);
        const auto seconds = [&](double s) { return unsigned(s * c.rate); };
        unsigned dormantBlocks = 0;
        bool wokeWithSound = false;
        for (unsigned pos = 0; pos < seconds(20.0); pos += c.block)
        {
            // A change of settings in the silence, then sound again.
            const bool second = pos >= seconds(18.0);
            const unsigned at = second ? pos - seconds(18.0) : pos;
            if (pos == seconds(5.0) / c.block * c.block)
                for (Rig* r : {&plain, &skipping})
                    r->dsp.setParameter(P::verbDamping, false, 40.0f);
            for (unsigned ch = 0; ch < 2; ++ch)
                for (unsigned k = 0; k < c.block; ++k)
                    plain.in.channels[ch][k] = skipping.in.channels[ch][k] =
                        at + k < burst[0].size() ? burst[ch][at + k] : 0.0f;
            plain.run(c.block);
            const bool wasDormant = skipping.dsp.isDormant();
            skipping.run(c.block);
            dormantBlocks += skipping.dsp.isDormant() ? 1 : 0;
            wokeWithSound = wokeWithSound || (wasDormant && !skipping.dsp.isDormant() && second);
            for (unsigned ch = 0; ch < 2; ++ch)
                ASSERT_EQ(0, std::memcmp(plain.out.channels[ch], skipping.out.channels[ch], c.block * sizeof(float)))
                    << "mode " << c.mode << " at " << pos;
        }
        EXPECT_GT(dormantBlocks, seconds(1.0) / c.block) << "mode " << c.mode;
        EXPECT_TRUE(wokeWithSound) << "mode " << c.mode;
    }
}

// A host may hand the same channels in and out, or (rarely) the input's channels crossed over as outputs. The
// DSP works in the output where it can: every arrangement sounds as separate buffers do, while the gate's listen
// switches on and off under sound and the detector's signal has to outlive the wet path.
TEST(QRV0417DSP, InPlaceAndCrossedBuffersSoundAsSeparateOnes)
{
    enum Arrangement { separate, inPlace, crossed };
    const auto render = [](Arrangement arrangement) {
        constexpr unsigned block = 128;
        QRV0417DSP dsp(config(48000.0, int(block)), 0);
        dsp.reset();
        dsp.setParameter(P::masterMix, false, 60.0f);
        dsp.setParameter(P::gateOnOff, false, 1.0f);
        QRVAudioBuffer in(2), own(2);
        in.allocate(block);
        own.allocate(block);
        QRVAudioBuffer out(2);
        // Output channel c lies at the memory the result is read from below.
        const unsigned at[2] = {arrangement == crossed ? 1u : 0u, arrangement == crossed ? 0u : 1u};
        for (unsigned c = 0; c < 2; ++c)
            out.channels[c] = arrangement == separate ? own.channels[c] : in.channels[at[c]];
        const Stereo x = loudStart(48000.0, 0.4);
        Stereo y(2, std::vector<float>(x[0].size()));
        for (unsigned b = 0; b * block < x[0].size(); ++b)
        {
            if (b == 20 || b == 60)
                dsp.setParameter(P::gateSidechainListen, false, b == 20 ? 1.0f : 0.0f);
            const auto pos = size_t(b) * block;
            const auto n = unsigned(std::min<size_t>(block, x[0].size() - pos));
            for (unsigned c = 0; c < 2; ++c)
                std::copy_n(x[c].begin() + long(pos), n, in.channels[c]);
            dsp.beginBlock();
            dsp.process(in, out, nullptr, n, false);
            dsp.endBlock();
            for (unsigned c = 0; c < 2; ++c)
                std::copy_n(out.channels[c], n, y[c].begin() + long(pos));
        }
        return y;
    };
    const Stereo reference = render(separate);
    EXPECT_GT(energy(reference, 0, reference[0].size()), 1.0);
    for (Arrangement a : {inPlace, crossed})
        EXPECT_TRUE(render(a) == reference) << (a == inPlace ? "in place" : "crossed");
}

// An infinity or a NaN handed over once or in a burst, in a main channel or in the sidechain the gate listens
// to, is heard as silence: the output is the one of the same input with zeros in its place, so it stays finite,
// the reverb still answers a click a second later and its tail fades, for every algorithm with the lo-fi on and
// off.
TEST(QRV0417DSP, NonFiniteSamplesAreHeardAsSilence)
{
    constexpr double fs = 48000.0;
    constexpr unsigned block = 480;
    constexpr size_t at = 4800;
    constexpr size_t click = 48000;
    const auto length = size_t(10.0 * fs);
    const auto tenthSecond = size_t(9.0 * fs);
    const float inf = std::numeric_limits<float>::infinity();
    const struct Value
    {
        const char* name;
        float value;
    } values[] = {{"+inf", inf}, {"-inf", -inf}, {"NaN", std::numeric_limits<float>::quiet_NaN()},
                  {"0", 0.0f}}; // the clean input, held to the same finite, fading tail
    enum Where { left, right, sidechain };
    const char* whereNames[] = {"left", "right", "sidechain"};

    // The main input is a click of 10 ms (long enough for the lo-fi's envelope to rise to it); the sidechain a
    // steady tone that holds the gate open. `bad` lands on `burst` samples from `at` on, in one channel.
    const auto render = [&](int mode, float lofi, Where where, float bad, size_t burst) {
        QRVPublicDSP facade(config(fs, int(block), 2, 2, 2));
        auto& dsp = *facade.getDSP();
        dsp.setParameter(P::verbMode, false, float(mode));
        dsp.setParameter(P::lofiOnOff, false, lofi);
        dsp.setParameter(P::lofiAmountAnalog, false, 50.0f);
        dsp.setParameter(P::lofiAmountDigital, false, 50.0f);
        if (where == sidechain)
        {
            dsp.setParameter(P::gateOnOff, false, 1.0f);
            dsp.setParameter(P::gateSidechainSource, false, 1.0f);
            dsp.setParameter(P::gateTarget, false, 1.0f);
        }
        QRVAudioBuffer in(2), out(2), side(2);
        for (QRVAudioBuffer* b : {&in, &out, &side})
            b->allocate(block);
        Stereo y(2, std::vector<float>(length));
        for (size_t pos = 0; pos < length; pos += block)
        {
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned k = 0; k < block; ++k)
                {
                    in.channels[c][k] = pos + k >= click && pos + k < click + 480
                                            ? std::sin(0.13f * float(pos + k - click))
                                            : 0.0f;
                    side.channels[c][k] = where == sidechain ? 0.5f * std::sin(0.05f * float(pos + k)) : 0.0f;
                }
            for (size_t i = std::max(pos, at); i < std::min(pos + block, at + burst); ++i)
                (where == sidechain ? side.channels[0] : in.channels[unsigned(where)])[i - pos] = bad;
            facade.process(in, out, side, block, true);
            for (unsigned c = 0; c < 2; ++c)
                std::copy_n(out.channels[c], block, y[c].begin() + long(pos));
        }
        return y;
    };

    for (int mode = 0; mode < 4; ++mode)
        for (const float lofi : {0.0f, 1.0f})
            for (const size_t burst : {size_t(1), size_t(700)})
                for (const Where where : {left, right, sidechain})
                {
                    const Stereo reference = render(mode, lofi, where, 0.0f, burst);
                    const std::string setting = std::string("mode ") + char('A' + mode) + " lofi " +
                                                (lofi != 0.0f ? "on " : "off ") + std::to_string(burst) +
                                                " samples in " + whereNames[where];
                    ASSERT_GT(energy(reference, click + 2400, 24000), 1e-4) << setting;
                    for (const Value& bad : values)
                    {
                        const std::string name = setting + " of " + bad.name;
                        const Stereo y = bad.value == 0.0f ? reference : render(mode, lofi, where, bad.value, burst);
                        bool finite = true;
                        for (const auto& channel : y)
                            finite = finite && std::all_of(channel.begin(), channel.end(),
                                                           [](float v) { return std::isfinite(v); });
                        EXPECT_TRUE(finite) << name;
                        for (const auto& channel : y)
                            EXPECT_LT(std::sqrt(energy(Stereo{channel}, tenthSecond, length - tenthSecond) / fs),
                                      1e-3)
                                << name;
                        EXPECT_TRUE(y == reference) << name;
                    }
                }
}
} // namespace qrv0417_dsp_test
} // namespace
