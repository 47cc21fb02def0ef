/*
 * Checks a gate that turns a detector signal into one gain per sample, both as a raw curve and
 * after attack and release smoothing. A small harness owns the parameter slots: a test edits
 * slots, lets the harness hand them to the gate, then runs a block and reads the gate's buffers
 * and state. That order matters, because the gate learns of an edit through the hand-over, which
 * also clears the changed flags. Expected results are closed formulas or fixed numbers. The tests
 * share no state, since they build their own harness.
 */
#include "dsp/QRV0417RMSGate.h"

#include "AllocationCounter.h"
#include "visuals/MeterMessaging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace qrv0417_rms_gate_test
{
// Gates are configured with this length and buffers are allocated with it, so no call may pass
// more samples than this.
constexpr unsigned block = 512;
constexpr double fs = 48000.0;

// The gate with the DSP's parameter slots around it; step() plays one block as the product DSP does.
struct Rig
{
    // The gate gets a bare pointer to these slots and indexes them with its own constants, so the
    // vector must reach past the largest index in use.
    std::vector<QRVAbstractDSP::ParamSlot> params = std::vector<QRVAbstractDSP::ParamSlot>(34);
    QRV0417RMSGate gate;
    double bpm = 0.0;
    // Starts true so that the first update() presents the tempo as new. update() then drops it,
    // and a test that changes bpm has to raise it again.
    bool tempoChanged = true;

    // The defaults give handy numbers at 48 kHz: a 10 ms hold is 480 samples, sensitivity 50 puts
    // the level threshold near -18 dB, and range 72 makes the closed gain exactly 0. Detection,
    // mode, source and target keep their initial slot values until a test sets them.
    explicit Rig(double rate = fs, unsigned channels = 2)
        : gate(QRVAudioBase::Config {static_cast<int>(block), rate, std::make_shared<QRVResetter>(),
                                     static_cast<int>(channels)})
    {
        set(QRV0417RMSGate::gateOnOff, 1.0f);
        set(QRV0417RMSGate::gateTime, 10.0f);
        set(QRV0417RMSGate::gateTimeSync, 0.0f);
        set(QRV0417RMSGate::gateAttack, 1.0f);
        set(QRV0417RMSGate::gateRelease, 50.0f);
        set(QRV0417RMSGate::gateSensitivity, 50.0f);
        set(QRV0417RMSGate::gateRange, 72.0f);
    }

    void set(unsigned index, float value)
    {
        params[index].value = value;
        params[index].changed = true;
    }

    // The flags are cleared after the gate has read them, so a second update() with no set() in
    // between shows it no parameter edits.
    void update()
    {
        gate.updateParameters(params.data(), bpm, tempoChanged);
        for (auto& p : params)
            p.changed = false;
        tempoChanged = false;
    }

    // Raw (unsmoothed) gain curve of a mono signal fed in blocks of the given length.
    std::vector<float> rawCurve(const std::vector<float>& x, unsigned piece = block)
    {
        std::vector<float> out;
        QRVAudioBuffer in(1);
        in.allocate(block);
        // The piece length must not exceed block, the size of the buffer. The last piece may be
        // shorter: 20000 samples in pieces of 37 end with one of 20.
        for (size_t pos = 0; pos < x.size(); pos += piece)
        {
            const auto n = static_cast<unsigned>(std::min<size_t>(piece, x.size() - pos));
            std::copy(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos + n), in[0]);
            update();
            gate.computeGains(in, n, false);
            // The gate reuses its gains buffer for the next piece, so these n values are copied
            // out before the loop goes on.
            out.insert(out.end(), gate.gains.data(), gate.gains.data() + n);
        }
        return out;
    }
};

// Alternating +a, -a: a constant magnitude that the 80 Hz high-pass leaves untouched.
void burst(std::vector<float>& x, size_t from, size_t length, float a)
{
    // Flipping the sign at each sample puts the energy at half the sample rate, far above the
    // filter's corner. The caller must keep from + length within x.
    for (size_t i = 0; i < length; ++i)
        x[from + i] = (i % 2 == 0) ? a : -a;
}

// Takes sensitivity as a fraction, not a percentage. The result falls as s rises: 0 gives 6 dB,
// 0.5 gives about -18 dB and 1 gives about -72 dB, so a higher sensitivity opens the gate on
// quieter signals.
double levelThresholdDb(double s)
{
    return 20.0 * std::log10(5.2360034 * std::pow((1.219441101 - s) * 0.820047796, 5.2360034)) - 8.38;
}

// The first whole k with k >= x, refusing crossings so close to a sample that rounding could move them.
long ceilWithMargin(double x)
{
    // The gate works in rounded arithmetic, so a crossing at 12.99 could land on either
    // neighbouring sample, while 12.93 reliably gives 13. A failed check is recorded but does not
    // stop the test, so a value is still returned.
    EXPECT_GT(std::fabs(x - std::round(x)), 0.05) << "crossing " << x << " too close to a sample";
    return static_cast<long>(std::ceil(x));
}

TEST(QRV0417RMSGate, WindowsFollowTheSampleRate)
{
    // The RMS counts are 100 ms of samples. The peak counts are 0.1 ms rounded up: 4.41 and 4.8
    // both become 5, and 9.6 becomes 10. The 44.1 kHz row is the one that tells rounding up from
    // rounding to nearest.
    struct
    {
        double rate;
        unsigned peak, rms;
    } cases[] = {{44100.0, 5, 4410}, {48000.0, 5, 4800}, {96000.0, 10, 9600}};
    for (const auto& c : cases)
    {
        Rig rig(c.rate);
        EXPECT_EQ(rig.gate.peakWindow, c.peak) << c.rate;
        EXPECT_EQ(rig.gate.rmsWindow, c.rms) << c.rate;
        // The history has room for one full RMS window plus one block of the maximum length.
        EXPECT_EQ(rig.gate.history.capacity, c.rms + block) << c.rate;
    }
}

TEST(QRV0417RMSGate, HoldLengthFromTimeOrNote)
{
    // Sync 0 takes the time in milliseconds, while 1, 2 and 3 take the note straight, dotted and
    // as a triplet. At 120 bpm a quarter note is 24000 samples, so dotted is 24000 * 1.5 = 36000,
    // triplet is 24000 * 2 / 3 = 16000 and a straight 1/64 is 24000 / 16 = 1500.
    struct Case
    {
        const char* name;
        float sync, timeMs, note;
        std::vector<double> tempi; // played one block each; the hold is read after the last
        float samples;
    } cases[] = {
        {"time 10 ms", 0.0f, 10.0f, 4.0f, {0.0}, 480.0f},
        {"dotted 1/4 at 120", 2.0f, 10.0f, 4.0f, {120.0}, 36000.0f},
        {"1/64 at 120", 1.0f, 10.0f, 0.0f, {120.0}, 1500.0f},
        {"triplet 1/4 at 120", 3.0f, 10.0f, 4.0f, {120.0}, 16000.0f},
        {"note outside the table", 1.0f, 10.0f, 7.0f, {120.0}, 0.0f},
        {"no tempo yet: 120 bpm", 2.0f, 10.0f, 4.0f, {0.0}, 36000.0f},
        {"tempo lost: last valid one", 1.0f, 10.0f, 4.0f, {90.0, 0.0}, 32000.0f},
        {"tempo change recomputes", 1.0f, 10.0f, 4.0f, {90.0, 60.0}, 48000.0f},
    };
    for (const Case& c : cases)
    {
        Rig rig;
        rig.set(QRV0417RMSGate::gateTimeSync, c.sync);
        rig.set(QRV0417RMSGate::gateTime, c.timeMs);
        rig.set(QRV0417RMSGate::gateTimeNote, c.note);
        for (double t : c.tempi)
        {
            rig.bpm = t;
            // After the first tempo the parameter flags are already cleared, so this flag alone
            // must make the gate recompute. For 90 then 60 bpm the hold has to move from 32000 to
            // 48000 samples.
            rig.tempoChanged = true;
            rig.update();
        }
        EXPECT_NEAR(rig.gate.holdSamples, c.samples, 0.01f) << c.name;
        // An invalid tempo of 0 must not reach a division, where it would give an infinite hold.
        EXPECT_TRUE(std::isfinite(rig.gate.holdSamples)) << c.name;
    }
}

TEST(QRV0417RMSGate, ParameterDerivedValues)
{
    Rig rig;
    // The transient threshold is linear, -15 + 0.21 * sensitivity, so 50 gives -4.5 dB. The level
    // threshold follows the curve of levelThresholdDb(), hence its wider tolerance against the
    // rounded table values.
    struct
    {
        float sensitivity, transientDb, levelDb;
    } sens[] = {{0.0f, -15.0f, 6.0f}, {50.0f, -4.5f, -18.0f}, {100.0f, 6.0f, -72.0f}};
    for (const auto& s : sens)
    {
        rig.set(QRV0417RMSGate::gateSensitivity, s.sensitivity);
        rig.update();
        EXPECT_NEAR(rig.gate.transientThresholdDb, s.transientDb, 1e-4f) << s.sensitivity;
        EXPECT_NEAR(rig.gate.levelThresholdDb, s.levelDb, 0.05f) << s.sensitivity;
    }

    rig.set(QRV0417RMSGate::gateAttack, 0.0f);
    rig.set(QRV0417RMSGate::gateRelease, 25.0f);
    rig.update();
    // An attack of 0 is raised to 0.1 ms, which keeps the divisor above zero. That is 4.8 samples,
    // so the coefficient is exp(-3 / 4.8), about 0.535. The factor 3 means that about 5 % of a
    // step is left once the set time has passed.
    EXPECT_FLOAT_EQ(rig.gate.attackCoefficient, std::exp(-3000.0f / (0.1f * 48000.0f)));
    EXPECT_FLOAT_EQ(rig.gate.releaseCoefficient, std::exp(-3000.0f / (25.0f * 48000.0f)));

    // Range 72 is a special end position that closes fully to 0 instead of to -72 dB. Other values
    // convert from decibels, so 12 gives 10^(-12/20) = 0.2512.
    for (auto [range, floor] : {std::pair {72.0f, 0.0f}, {0.0f, 1.0f}, {12.0f, 0.25118864f}})
    {
        rig.set(QRV0417RMSGate::gateRange, range);
        rig.update();
        EXPECT_FLOAT_EQ(rig.gate.floorGain, floor) << range;
    }

    // Only 0, 1 and 2 are detections; anything else leaves detection and state alone.
    rig.set(QRV0417RMSGate::gateDetection, 1.0f);
    rig.update();
    // State is planted by hand so that a needless restart of the detection would show up as a
    // cleared flag or counter.
    rig.gate.open = true;
    rig.gate.holdCounter = 7;
    for (float bad : {3.0f, -1.0f, 17.0f})
    {
        rig.set(QRV0417RMSGate::gateDetection, bad);
        rig.update();
        EXPECT_EQ(rig.gate.detection, 1) << bad;
        EXPECT_TRUE(rig.gate.open) << bad;
        EXPECT_EQ(rig.gate.holdCounter, 7u) << bad;
    }
    // A real change of detection must start closed with no hold left over from the previous one.
    rig.set(QRV0417RMSGate::gateDetection, 2.0f);
    rig.update();
    EXPECT_EQ(rig.gate.detection, 2);
    EXPECT_FALSE(rig.gate.open);
    EXPECT_EQ(rig.gate.holdCounter, 0u);
}

TEST(QRV0417RMSGate, DuckInvertsTheCurveAboveTheFloor)
{
    Rig rig;
    rig.set(QRV0417RMSGate::gateDetection, 1.0f);
    rig.set(QRV0417RMSGate::gateMode, 1.0f);
    rig.set(QRV0417RMSGate::gateRange, 12.0f);
    std::vector<float> x(6000, 0.0f);
    // At sensitivity 50 the level detector opens 13 samples into this burst and closes 532 samples
    // after its end, so samples 2100 and 3999 lie well inside the ducked stretch and the last
    // sample lies well past it.
    burst(x, 2000, 2000, 0.5f);
    const std::vector<float> g = rig.rawCurve(x);
    const float ducked = std::pow(10.0f, -12.0f / 20.0f);
    // The first and last checks are exact because a ducker at rest must pass the signal unchanged,
    // not merely come close to it.
    EXPECT_EQ(g[1999], 1.0f);
    EXPECT_FLOAT_EQ(g[2100], ducked);
    EXPECT_FLOAT_EQ(g[3999], ducked);
    EXPECT_EQ(g.back(), 1.0f);
}

TEST(QRV0417RMSGate, SmootherSettlesToTheCurve)
{
    // The settled value depends on mode as well as signal: silence leads to the floor for a gate
    // but to 1 for a ducker, and a signal above the threshold takes the ducker down to its floor.
    struct Case
    {
        const char* name;
        float gateOn, mode, range, amplitude;
        float settled;
    } cases[] = {
        {"gate off", 0.0f, 0.0f, 72.0f, 0.5f, 1.0f},
        {"gate, silence, range inf", 1.0f, 0.0f, 72.0f, 0.0f, 0.0f},
        {"gate, range 0 dB", 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        {"duck, silence", 1.0f, 1.0f, 12.0f, 0.0f, 1.0f},
        {"duck, signal", 1.0f, 1.0f, 12.0f, 0.5f, std::pow(10.0f, -12.0f / 20.0f)},
    };
    for (const Case& c : cases)
    {
        Rig rig;
        rig.set(QRV0417RMSGate::gateOnOff, c.gateOn);
        rig.set(QRV0417RMSGate::gateDetection, 1.0f);
        rig.set(QRV0417RMSGate::gateMode, c.mode);
        rig.set(QRV0417RMSGate::gateRange, c.range);
        QRVAudioBuffer in(2);
        in.allocate(block);
        for (unsigned k = 0; k < block; ++k)
            in[0][k] = in[1][k] = (k % 2 ? -c.amplitude : c.amplitude);
        EXPECT_EQ(rig.gate.gainState, 0.0f);
        // Sixty blocks are 640 ms, nearly 13 times the 50 ms release, so what is left of the
        // smoothing is far below the tolerance.
        for (int b = 0; b < 60; ++b)
        {
            rig.update();
            rig.gate.process(in, block, false);
        }
        EXPECT_NEAR(rig.gate.gains[block - 1], c.settled, 1e-4f) << c.name;
        if (c.gateOn == 0.0f)
        {
            // Being near 1 is not enough for a gate that is off: its gains must land on exactly 1
            // so that they leave the signal unaltered.
            for (unsigned k = 0; k < block; ++k)
                ASSERT_EQ(rig.gate.gains[k], 1.0f) << c.name << " once settled, exactly 1";
        }
    }
}

// Built or reset, the smoother starts where silence leaves it, so the first sound is not faded in from 0 (a gate
// that is off or a ducker would otherwise fade the wet path in behind it).
TEST(QRV0417RMSGate, SmootherStartsWhereSilenceLeavesIt)
{
    struct Case
    {
        const char* name;
        float gateOn, mode, range;
        float rest;
    } cases[] = {
        {"gate off", 0.0f, 0.0f, 12.0f, 1.0f},
        {"gate at its floor", 1.0f, 0.0f, 12.0f, std::pow(10.0f, -12.0f / 20.0f)},
        {"duck open", 1.0f, 1.0f, 12.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        // Without the reset the gate meets silence as its first block. With it, a loud block first
        // moves the smoother and the detector away from rest, so reset() has real state to undo.
        for (const bool afterReset : {false, true})
        {
            Rig rig;
            rig.set(QRV0417RMSGate::gateOnOff, c.gateOn);
            rig.set(QRV0417RMSGate::gateDetection, 1.0f);
            rig.set(QRV0417RMSGate::gateMode, c.mode);
            rig.set(QRV0417RMSGate::gateRange, c.range);
            QRVAudioBuffer in(2);
            in.allocate(block);
            if (afterReset)
            {
                for (unsigned k = 0; k < block; ++k)
                    in[0][k] = in[1][k] = (k % 2 ? -0.5f : 0.5f);
                rig.update();
                rig.gate.process(in, block, false);
                rig.gate.reset();
                // The input is silenced after the reset, so anything other than the rest level can
                // only come from state that survived it.
                std::fill(in[0], in[0] + block, 0.0f);
                std::fill(in[1], in[1] + block, 0.0f);
            }
            // No slot is marked as changed on the pass after a reset, so the gate has to arrive at
            // its rest level without being told the range again.
            rig.update();
            rig.gate.process(in, block, false);
            // Checking both ends of the block shows that the gain starts at rest and also stays
            // there, with no ramp in between.
            EXPECT_FLOAT_EQ(rig.gate.gains[0], c.rest) << c.name << (afterReset ? ", after reset" : "");
            EXPECT_FLOAT_EQ(rig.gate.gains[block - 1], c.rest) << c.name << (afterReset ? ", after reset" : "");
            EXPECT_EQ(rig.gate.unity, c.gateOn == 0.0f) << c.name << ": a gate that is off costs nothing from the start";
        }
    }
}

TEST(QRV0417RMSGate, HighPassOnlyForTransientWhileOn)
{
    struct Case
    {
        float gateOn, detection;
        bool filtered;
    } cases[] = {{1.0f, 0.0f, true}, {1.0f, 1.0f, false}, {1.0f, 2.0f, false}, {0.0f, 0.0f, false}};
    for (const Case& c : cases)
    {
        Rig rig;
        rig.set(QRV0417RMSGate::gateOnOff, c.gateOn);
        rig.set(QRV0417RMSGate::gateDetection, c.detection);
        QRVAudioBuffer in(1);
        in.allocate(block);
        std::fill(in[0], in[0] + block, 0.5f); // DC: gone through the high-pass, kept otherwise
        // Forty blocks are about 427 ms, many periods of an 80 Hz filter, so its response to the
        // initial step has died away before the last sample is read.
        for (int b = 0; b < 40; ++b)
        {
            rig.update();
            rig.gate.process(in, block, false);
        }
        const float detected = rig.gate.detectorBuffer[0][block - 1];
        if (c.filtered)
            EXPECT_LT(detected, 1e-3f) << c.detection;
        else
            EXPECT_FLOAT_EQ(detected, 0.5f) << c.gateOn << " " << c.detection;
    }
}

TEST(QRV0417RMSGate, CurveDoesNotDependOnTheBlockLengths)
{
    std::vector<float> x(20000, 0.0f);
    // The sine drops to a fifth at sample 5000. Its peak of 0.12 then lies just under the level
    // threshold of about 0.126, so the curve has a closing to compare as well as openings.
    for (size_t i = 3000; i < 9000; ++i)
        x[i] = 0.6f * std::sin(0.05f * static_cast<float>(i)) * (i < 5000 ? 1.0f : 0.2f);
    burst(x, 14000, 300, 0.8f);
    for (float detection : {0.0f, 1.0f, 2.0f})
    {
        Rig whole, pieces;
        for (Rig* r : {&whole, &pieces})
            r->set(QRV0417RMSGate::gateDetection, detection);
        const auto a = whole.rawCurve(x, block);
        // 37 does not divide 512, so window, hold and follower state have to carry over at
        // positions that never fall on the larger grid's boundaries except at common multiples.
        const auto b = pieces.rawCurve(x, 37);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-5f) << "detection " << detection << " sample " << i;
    }
}

TEST(QRV0417RMSGate, SensitivityLevelIsWhereTheThresholdMeetsTheBlock)
{
    QRVAudioBuffer in(1);
    in.allocate(block);
    for (unsigned k = 0; k < block; ++k)
        in[0][k] = (k % 2 ? -0.3f : 0.3f);

    for (float detection : {1.0f, 2.0f})
    {
        Rig rig;
        rig.set(QRV0417RMSGate::gateDetection, detection);
        rig.update();
        rig.gate.process(in, block, false);
        EXPECT_EQ(rig.gate.sensitivityLevel, 100.0f) << "meters inactive";
        // The same block runs twice: with meters inactive the level stays at its idle value of
        // 100, and with them active it is measured.
        rig.gate.process(in, block, true);
        const float level = rig.gate.sensitivityLevel;
        const float m = *std::max_element(rig.gate.envelope.data(), rig.gate.envelope.data() + block);
        // For Dynamic the envelope array already carries the -6 dB the level is measured after.
        EXPECT_NEAR(levelThresholdDb(level / 100.0), 20.0 * std::log10(m), 0.01) << detection;

        rig.set(QRV0417RMSGate::gateOnOff, 0.0f);
        rig.update();
        rig.gate.process(in, block, true);
        EXPECT_EQ(rig.gate.sensitivityLevel, 100.0f) << "gate off";
    }
}

TEST(QRV0417RMSGate, ResetClearsTheRunningState)
{
    Rig rig;
    rig.set(QRV0417RMSGate::gateDetection, 1.0f);
    std::vector<float> x(3000, 0.0f);
    burst(x, 0, 3000, 0.5f);
    rig.rawCurve(x);
    // Makes sure there is an open gate to clear, as the checks after the reset would otherwise
    // pass without proving anything.
    ASSERT_TRUE(rig.gate.open);
    rig.gate.reset();
    EXPECT_FALSE(rig.gate.open);
    EXPECT_EQ(rig.gate.holdCounter, 0u);
    EXPECT_EQ(rig.gate.envelopeState, 0.0f);
    EXPECT_EQ(rig.gate.gainState, 0.0f);
    EXPECT_EQ(rig.gate.floorGain, 0.0f);
    // The history is silent again: silence right after the reset keeps the gate shut.
    const auto g = rig.rawCurve(std::vector<float>(600, 0.0f));
    EXPECT_EQ(g[0], 0.0f);
}

// Burst, silence, burst through every detection, every target and every way of choosing the detector source;
// the open and close samples follow from the follower and window rules in closed form.
TEST(QRV0417RMSGate, OpensAndClosesOnTheExpectedSamples)
{
    // The lengths keep the stages apart. The burst of 4800 samples just fills the RMS window, and
    // the 6000 samples of silence empty it again before the second burst. J is the peak window at
    // 48 kHz, and hold is 10 ms.
    constexpr size_t pre = 9600, B = 4800, S = 6000, tail = 7000;
    constexpr size_t b0 = pre, b1 = b0 + B, b2 = b1 + S, total = b2 + B + tail;
    constexpr double A = 0.5, hold = 480.0, J = 5.0;
    // c is the follower's 1 ms decay per sample, cf the 25 ms release used by detection 2, and k
    // is 3 dB as a factor.
    const double c = std::exp(-1000.0 / fs), cf = std::exp(-40.0 / fs), k = 1.41253746;

    struct Expect
    {
        long open1, close1, open2;
    };
    auto expected = [&](int detection) -> Expect {
        if (detection == 1)
        {
            // Rising from 0, the follower reaches A * (1 - c^(n+1)) at sample n of the burst. With
            // t near 0.126 the crossing lies at 12.93, so the gate opens on sample 13.
            const double t = std::pow(10.0, levelThresholdDb(0.5) / 20.0);
            const long kOpen = ceilWithMargin(std::log(1.0 - t / A) / std::log(c) - 1.0);
            const double lastRetrigger = std::floor(std::log(t * k / A) / std::log(c));
            // Called just for its margin check. The close needs the last sample still above the
            // retrigger level, which is the floor and not the ceiling of this crossing.
            ceilWithMargin(std::log(t * k / A) / std::log(c));
            // The peak window keeps the follower at A up to b1 + 3, and decay counts from there.
            // It stays at or above t * k for 49 more samples, so the last retrigger is at b1 + 52
            // and the hold of 480 ends at b1 + 532.
            const long close = static_cast<long>(b1) + static_cast<long>(J) - 2 + static_cast<long>(lastRetrigger) +
                               static_cast<long>(hold);
            return {static_cast<long>(b0) + kOpen, close, static_cast<long>(b2) + kOpen};
        }
        if (detection == 0)
        {
            // Sensitivity 75 %: the ratio threshold is -0.75 dB, met at the first sample of a burst after
            // silence; once the RMS window is full only the 3 dB retrigger keeps the gate open.
            const double scale = std::pow(10.0, -(21.0 * 0.75 - 15.0) / 20.0);
            long last = -1;
            // Walks the samples after the burst and keeps the last one that restarts the hold. The
            // second term of the criterion decides: it is 1.012 at j = 19 and 0.991 at j = 20, so
            // the gate closes at b1 + 19 + 480.
            for (long j = 0; j < 200; ++j)
            {
                const double e = j < J - 1 ? A : A * std::pow(c, static_cast<double>(j) - (J - 2));
                // The number of burst samples left in the window shrinks by one per sample. The
                // factor 2 scales the RMS so that a sine's value would equal its peak.
                const double rms = A * std::sqrt(2.0 * (4799.0 - static_cast<double>(j)) / 4800.0) * scale;
                const double criterion = std::max(e / rms, e * k / A);
                if (criterion >= 1.0)
                {
                    last = j;
                    EXPECT_GT(criterion, 1.002) << "retrigger " << j << " too close to its threshold";
                }
                else
                    EXPECT_LT(criterion, 0.998) << "retrigger " << j << " too close to its threshold";
            }
            return {static_cast<long>(b0), static_cast<long>(b1) + last + static_cast<long>(hold),
                    static_cast<long>(b2)};
        }
        // Dividing by 0.5011872 moves the 6 dB cut of the envelope onto the threshold, so the
        // formulas below can use the uncut follower.
        const double t = std::pow(10.0, levelThresholdDb(0.5) / 20.0) / 0.5011872;
        const long r1 = static_cast<long>(b0) + ceilWithMargin(std::log(1.0 - t / A) / std::log(c) - 1.0);
        const long fall =
            static_cast<long>(b1) + static_cast<long>(J) - 2 + ceilWithMargin(std::log(t / A) / std::log(cf));
        // This detection looks at the level when a hold runs out, so the close lies a whole number
        // of holds after the opening. Here fall - r1 is 5596, which rounds up to 12 holds or 5760
        // samples.
        const long close = r1 + static_cast<long>(hold) * ((fall - r1 + static_cast<long>(hold) - 1) /
                                                           static_cast<long>(hold));
        // The slow release leaves a small remainder when the second burst arrives, about 0.0034,
        // so the rise starts from e0 instead of 0.
        const double e0 = A * std::pow(cf, static_cast<double>(b2 - b1) - (J - 2));
        const long r2 = static_cast<long>(b2) + ceilWithMargin(std::log((A - t) / (A - e0)) / std::log(c) - 1.0);
        return {r1, close, r2};
    };

    std::vector<float> pattern(total, 0.0f);
    burst(pattern, b0, B, static_cast<float>(A));
    burst(pattern, b2, B, static_cast<float>(A));
    // The unused input carries a steady 0.9, so listening to the wrong one would shift the opening
    // and closing samples.
    const std::vector<float> loud(total, 0.9f);

    struct Source
    {
        const char* name;
        bool patternOnSidechain, sidechainActive;
        float sourceParam;
    } sources[] = {{"internal", false, true, 0.0f},
                   {"external", true, true, 1.0f},
                   {"external asked, no sidechain delivered", false, false, 1.0f}};

    for (int detection = 0; detection < 3; ++detection)
        for (const Source& src : sources)
            for (int target = 0; target < 5; ++target)
            {
                const std::string name = "detection " + std::to_string(detection) + ", " + src.name + ", target " +
                                         std::to_string(target);
                Rig rig;
                rig.set(QRV0417RMSGate::gateDetection, static_cast<float>(detection));
                rig.set(QRV0417RMSGate::gateSensitivity, detection == 0 ? 75.0f : 50.0f);
                rig.set(QRV0417RMSGate::gateSidechainSource, src.sourceParam);
                rig.set(QRV0417RMSGate::gateTarget, static_cast<float>(target));

                QRVAudioBuffer main(2), side(2);
                main.allocate(block);
                side.allocate(block);
                const std::vector<float>& onMain = src.patternOnSidechain ? loud : pattern;
                const std::vector<float>& onSide = src.patternOnSidechain ? pattern : loud;
                std::vector<float> g;
                for (size_t pos = 0; pos < total; pos += block)
                {
                    const auto n = static_cast<unsigned>(std::min<size_t>(block, total - pos));
                    for (unsigned ch = 0; ch < 2; ++ch)
                    {
                        std::copy_n(onMain.begin() + static_cast<long>(pos), n, main[ch]);
                        std::copy_n(onSide.begin() + static_cast<long>(pos), n, side[ch]);
                    }
                    // A missing sidechain is passed as a null pointer with the active flag false.
                    // The choice must then fall back to the main input even though the external
                    // source was asked for.
                    const QRVAudioBuffer& source = QRV0417RMSGate::detectorSource(
                        main, src.sidechainActive ? &side : nullptr, src.sidechainActive,
                        rig.params[QRV0417RMSGate::gateSidechainSource].value,
                        rig.params[QRV0417RMSGate::gateOnOff].value);
                    rig.update();
                    rig.gate.computeGains(source, n, false);
                    g.insert(g.end(), rig.gate.gains.data(), rig.gate.gains.data() + n);
                }

                const auto w = QRV0417RMSGate::targetWeights(rig.params[QRV0417RMSGate::gateTarget].value);
                const float weights[3] = {w.dry, w.wetPre, w.wetPost};
                int gated = 0;
                for (float weight : weights)
                    gated += weight == 1.0f ? 1 : 0;
                // Targets 0 to 2 gate one of the three paths, while 3 and 4 gate two of them.
                EXPECT_EQ(gated, target >= 3 ? 2 : 1) << name;

                for (float weight : weights)
                {
                    std::vector<float> factor(g.size());
                    // A weight of 1 turns the factor into the gate's gain and a weight of 0 turns
                    // it into exactly 1, so an untouched path can be compared without a tolerance.
                    for (size_t i = 0; i < g.size(); ++i)
                        factor[i] = 1.0f + weight * (g[i] - 1.0f);
                    if (weight == 0.0f)
                    {
                        EXPECT_TRUE(std::all_of(factor.begin(), factor.end(), [](float f) { return f == 1.0f; }))
                            << name;
                        continue;
                    }
                    auto firstFrom = [&](size_t from, auto pred) {
                        for (size_t i = from; i < factor.size(); ++i)
                            if (pred(factor[i]))
                                return static_cast<long>(i);
                        return -1L;
                    };
                    const Expect e = expected(detection);
                    const long open1 = firstFrom(0, [](float f) { return f == 1.0f; });
                    const long close1 = firstFrom(static_cast<size_t>(std::max(open1, 0L)),
                                                  [](float f) { return f < 1.0f; });
                    const long open2 = firstFrom(b2, [](float f) { return f == 1.0f; });
                    EXPECT_EQ(open1, e.open1) << name;
                    EXPECT_EQ(close1, e.close1) << name;
                    EXPECT_EQ(open2, e.open2) << name;
                    // Detection 2 is held to its opening and closing samples alone; the exact
                    // values of 0 while closed apply to the other two.
                    if (detection != 2)
                    {
                        EXPECT_EQ(factor[static_cast<size_t>(close1)], 0.0f) << name;
                        EXPECT_EQ(factor[b2 - 1], 0.0f) << name;
                        EXPECT_EQ(factor[b2 + B - 1], 1.0f) << name;
                    }
                }
            }
}

TEST(QRV0417RMSGate, LoudestChannelDrivesTheDetector)
{
    for (unsigned loud : {0u, 1u})
    {
        Rig rig;
        rig.set(QRV0417RMSGate::gateDetection, 1.0f);
        QRVAudioBuffer in(2);
        in.allocate(block);
        for (unsigned k = 0; k < block; ++k)
        {
            in[loud][k] = (k % 2 ? 0.5f : -0.5f);
            // The quiet channel is at -60 dB, far below the threshold of about -18 dB, so it could
            // not open the gate by itself.
            in[1 - loud][k] = 0.001f;
        }
        rig.update();
        rig.gate.computeGains(in, block, false);
        EXPECT_TRUE(rig.gate.open) << "loud channel " << loud;
        EXPECT_EQ(rig.gate.gains[block - 1], 1.0f) << "loud channel " << loud;
    }
}

TEST(QRV0417RMSGate, PushesCurveAndClampedLevel)
{
    MeterMessaging meters(9);
    std::vector<std::vector<float>> arrays(9);
    std::vector<float> points;
    for (unsigned id : {0u, 5u, 7u})
        meters.registerArrayMeter(
            id,
            [&arrays, id](const MeterData& d) {
                const auto& a = static_cast<const SharedMeterTypes::DataArray<float>&>(d);
                arrays[id].assign(a.data.get(), a.data.get() + a.count);
            },
            block);
    meters.registerPointMeter(6, [&points](const MeterData& d) {
        points.push_back(static_cast<const SharedMeterTypes::DataPoint<float>&>(d).value);
    });
    meters.resumeProducer();

    // Silence needs a sensitivity above the scale, a signal far above full scale one below it.
    for (auto [amplitude, level] : {std::pair {0.0f, 100.0f}, {8.0f, 0.0f}})
    {
        Rig rig;
        rig.set(QRV0417RMSGate::gateDetection, 1.0f);
        rig.update();
        QRVAudioBuffer in(1);
        in.allocate(block);
        for (unsigned k = 0; k < block; ++k)
            in[0][k] = (k % 2 ? amplitude : -amplitude);
        constexpr unsigned n = 300;
        rig.gate.process(in, n, true);
        // The raw level has to lie outside 0 to 100 here, or the check of the clamped value below
        // would prove nothing.
        ASSERT_TRUE(rig.gate.sensitivityLevel > 100.0f || rig.gate.sensitivityLevel < 0.0f) << amplitude;
        points.clear();
        rig.gate.pushMeters(meters, n);
        meters.drain();

        ASSERT_EQ(arrays[0].size(), n);
        EXPECT_EQ(arrays[7], arrays[0]);
        for (unsigned k = 0; k < n; ++k)
            EXPECT_EQ(arrays[0][k], rig.gate.gains[k]);
        // This meter carries the clamped level followed by the number of samples in the block, so
        // its size stays at two whatever n is.
        EXPECT_EQ(arrays[5], (std::vector<float> {level, static_cast<float>(n)}));
        EXPECT_EQ(points, std::vector<float> {level});
    }
}

TEST(QRV0417RMSGate, BlockStepsAllocateNothing)
{
    for (float detection : {0.0f, 1.0f, 2.0f})
    {
        Rig rig;
        rig.set(QRV0417RMSGate::gateDetection, detection);
        QRVAudioBuffer in(2);
        in.allocate(block);
        for (unsigned k = 0; k < block; ++k)
            in[0][k] = in[1][k] = 0.3f * std::sin(0.02f * static_cast<float>(k));
        // Counting starts once the harness and the buffer exist, so their own allocations stay out
        // of the comparison.
        const long before = allocationCount();
        for (int b = 0; b < 50; ++b)
        {
            // The settings vary so that the loop also passes through the gate being off, the four
            // sync modes, lost tempo and lengths from 512 down to 463.
            rig.set(QRV0417RMSGate::gateOnOff, b % 10 == 9 ? 0.0f : 1.0f);
            rig.set(QRV0417RMSGate::gateSensitivity, static_cast<float>(b));
            rig.set(QRV0417RMSGate::gateTimeSync, static_cast<float>(b % 4));
            rig.bpm = b % 7 == 0 ? 0.0 : 100.0 + b;
            rig.tempoChanged = true;
            rig.update();
            rig.gate.process(in, block - static_cast<unsigned>(b), true);
        }
        rig.gate.reset();
        EXPECT_EQ(allocationCount(), before) << "detection " << detection;
    }
}

TEST(QRV0417RMSGate, ChannelsASmallerSourceDoesNotReachReadSilence)
{
    Rig rig(fs, 3);
    rig.set(QRV0417RMSGate::gateDetection, 1.0f);
    QRVAudioBuffer wide(3), narrow(2);
    wide.allocate(block);
    narrow.allocate(block);
    std::fill(wide[2], wide[2] + block, 0.5f);
    rig.update();
    rig.gate.computeGains(wide, block, false);
    ASSERT_TRUE(rig.gate.open);
    // Four blocks are 2048 samples, well past the 532 the gate needs to close after a signal ends.
    // Samples of the third channel left over from the wide source would keep it open.
    for (int b = 0; b < 4; ++b)
    {
        rig.update();
        rig.gate.computeGains(narrow, block, false);
    }
    EXPECT_FALSE(rig.gate.open);
    EXPECT_EQ(rig.gate.gains[block - 1], 0.0f);
}
} // namespace qrv0417_rms_gate_test
} // namespace
