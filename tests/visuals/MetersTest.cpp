/*
 * Feeds level meters, LED meters and level indicators hand-made records, advances them frame by
 * frame and checks the state and pixels that result. The usual path runs from a record through a
 * handler, which sets a target, to tick, which moves the smoothed fields and marks layers, and on
 * to visualstest::drawOnce, whose surface is probed at single pixels. Some tests write target,
 * level, display or opacity directly, to check one stage without the stages before it. Order
 * matters: what a handler sets reaches the smoothed fields only at the next tick, and a field
 * changed with no tick before the drawing needs forceRedraw.
 */
#include "QRVColour.h"
#include "QRVLEDMeter.h"
#include "QRVLevelIndicator.h"
#include "QRVLevelMeter.h"
#include "ValueCurves.h"
#include "VisualsTestSupport.h"
#include "visuals/MeterMessaging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

using SharedMeterTypes::DataArray;
using SharedMeterTypes::DataPoint;
using SharedMeterTypes::QRVAudioBufferMeter;

namespace
{
namespace meters_test
{
constexpr float frame = 1.0f / 60.0f;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr int dryGain = 3;         // fader, style 11, -96..12 dB
constexpr int sensitivity = 5;     // gate sensitivity slider, 0..100, fine step 1
constexpr int sensitivityLevel = 6;
constexpr int range = 7;           // gate range slider, style 0
constexpr int predelay = 1;
constexpr int sidechain = 8;       // no meter parameter

DataPoint<float> point(float v)
{
    DataPoint<float> p;
    p.value = v;
    return p;
}

// The values go into data while count says how many of them are valid. A test can lower count
// afterwards to leave values in memory that a handler has to ignore.
DataArray<float> array(std::initializer_list<float> values)
{
    DataArray<float> a(static_cast<unsigned>(values.size()));
    unsigned i = 0;
    for (const float v : values)
        a.data[i++] = v;
    a.count = i;
    return a;
}

// Two channels of a 1 kHz sine at 48 kHz (a sample on every peak); channel 1 is scaled by `right`.
std::unique_ptr<QRVAudioBufferMeter<float>> sineBlock(float amplitude, float right = 1.0f, unsigned n = 512)
{
    auto block = std::make_unique<QRVAudioBufferMeter<float>>(2, n);
    for (unsigned i = 0; i < n; ++i)
    {
        // One period is 48 samples, so sample 12 falls on sin(pi/2). With amplitude 1 the block
        // holds an exact 1.0f, which lets a test compare the target with 0 dB exactly.
        const auto s = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
        block->buffer.channels[0][i] = s;
        block->buffer.channels[1][i] = s * right;
    }
    block->count = n;
    return block;
}

// The callback runs before the tick of the same frame, so each tick already sees the record just
// fed. The frame count is rounded because 1/60 isn't exact in float: 0.25 s has to give 15 ticks
// even if the division lands slightly below 15.
void runFor(QRVSketch& sketch, float seconds, const std::function<void()>& eachFrame = {})
{
    for (int i = 0; i < static_cast<int>(std::lround(seconds / frame)); ++i)
    {
        if (eachFrame)
            eachFrame();
        sketch.tick(frame);
    }
}

TEST(LevelMeter, HandlersTakeTheLargestMagnitudeInDecibelsWithinTheRange)
{
    struct Case
    {
        const char* name;
        // Returns what the handler returns: the number of values it consumed, which is 1 for a
        // point, the count for an array and the samples per channel for a buffer.
        std::function<unsigned(QRVLevelMeter&)> feed;
        float target;
        unsigned result;
    };
    // Channel 0 peaks at 0.5 (-6.02 dB) and channel 1 at 1.0 (0 dB), so the expected 0 dB shows
    // that the second channel is included.
    const auto block = sineBlock(0.5f, 2.0f, 300);
    auto shortOfThePeak = sineBlock(0.5f, 2.0f, 300);
    shortOfThePeak->count = 12; // short of the first peak, sin(2 pi 11 / 48) = 0.9914
    const Case cases[] = {
        {"silence is the minimum", [](auto& m) { return m.onPoint(point(0.0f)); }, -96.0f, 1},
        {"full scale is 0 dB", [](auto& m) { return m.onPoint(point(1.0f)); }, 0.0f, 1},
        {"half is -6 dB", [](auto& m) { return m.onPoint(point(0.5f)); }, -6.0206f, 1},
        {"above the range is clamped", [](auto& m) { return m.onPoint(point(10.0f)); }, 12.0f, 1},
        {"NaN rests at the minimum", [](auto& m) { return m.onPoint(point(nan)); }, -96.0f, 1},
        {"array: the largest magnitude", [](auto& m) { return m.onArray(array({0.25f, -1.0f, 0.5f})); }, 0.0f, 3},
        {"array: only the counted values",
         [](auto& m) {
             auto a = array({0.25f, 1.0f});
             // The 1.0 stays in data but is no longer counted. The result must be 0.25, or 20
             // log10(0.25) = -12.04 dB; reading past count would give 0 dB.
             a.count = 1;
             return m.onArray(a);
         },
         -12.0412f, 1},
        {"buffer: the loudest channel", [&](auto& m) { return m.onAudioBuffer(*block); }, 0.0f, 300},
        {"buffer: only the counted samples", [&](auto& m) { return m.onAudioBuffer(*shortOfThePeak); }, -0.0746f, 12},
    };
    for (const auto& c : cases)
    {
        // Each case gets a new meter, so a target left by the case before can't make a handler
        // that does nothing look right.
        QRVLevelMeter meter(dryGain, QRVLevelMeter::ColorPreset::neutral);
        EXPECT_EQ(c.feed(meter), c.result) << c.name;
        EXPECT_NEAR(meter.target, c.target, 2e-3f) << c.name;
    }
}

TEST(LevelMeter, SineReachesZeroAndTheOverAmountRisesFastAndFallsSlowly)
{
    // One meter goes through silence, full scale and a quieter signal, and each phase starts from
    // the state the last one left. The tick counts of the phases therefore add up in the expected
    // values.
    QRVLevelMeter meter(dryGain, QRVLevelMeter::ColorPreset::neutral);
    const auto silence = sineBlock(0.0f);
    meter.onAudioBuffer(*silence);
    runFor(meter, 0.5f);
    EXPECT_FLOAT_EQ(meter.level, -96.0f);
    EXPECT_NEAR(meter.display, 0.0f, 1e-6f);
    EXPECT_EQ(meter.over, 0.0f);

    const auto sine = sineBlock(1.0f);
    // Three ticks. The level is still a little below 0 dB by then, yet the over amount must
    // already be above 0.9.
    runFor(meter, 0.05f, [&] { meter.onAudioBuffer(*sine); });
    EXPECT_GT(meter.over, 0.9f) << "within tens of milliseconds";
    runFor(meter, 0.25f, [&] { meter.onAudioBuffer(*sine); });
    EXPECT_EQ(meter.target, 0.0f);
    EXPECT_NEAR(meter.level, 0.0f, 1e-3f);
    EXPECT_NEAR(meter.display, valueToNormalised(17, 0.0f), 1e-3f);

    // Back below 0 dB: the level falls with the release time, the over colour over about a second.
    const auto quiet = sineBlock(0.25f);
    runFor(meter, 0.2f, [&] { meter.onAudioBuffer(*quiet); });
    EXPECT_GT(meter.over, 0.75f);
    runFor(meter, 0.8f, [&] { meter.onAudioBuffer(*quiet); });
    // The quiet signal has now run for 0.2 + 0.8 = 1 s. That is one time constant of the over
    // amount, leaving exp(-1) = 0.37, and four of the 250 ms release, which brings the level to
    // about -11.82 dB on its way to -12.04.
    EXPECT_NEAR(meter.over, std::exp(-1.0f), 0.03f);
    EXPECT_NEAR(meter.level, -12.0412f * (1.0f - std::exp(-4.0f)), 0.01f);
}

TEST(LevelMeter, OnlyAMeterInDecibelsGoesOver)
{
    // The pre-delay's share of available note values: a plain value from 0 to 1, never "over".
    QRVLevelMeter share(predelay, QRVLevelMeter::ColorPreset::neutral);
    share.rawValue = true;
    share.decibels = false;
    // Read as decibels, 0.5 would be above 0 dB, so this target would light the over colour if the
    // decibels flag were ignored. It is written directly, which keeps the handlers' conversion out
    // of the test.
    share.target = 0.5f;
    runFor(share, 0.5f);
    EXPECT_EQ(share.over, 0.0f);
    EXPECT_NEAR(share.display, 0.5f, 1e-4f);
}

// Attack means moving away from the resting end and release means returning to it. An inverted
// meter rests at its maximum, so there the fast time belongs to falling values.
TEST(LevelMeter, AttackAppliesTowardTheFarEndOfAnInvertedMeter)
{
    struct Case
    {
        const char* name;
        int inverted;
        float from;
        float to;
        float timeMs;
    };
    const Case cases[] = {
        {"rising attacks", 0, -60.0f, 0.0f, 10.0f},
        {"falling releases", 0, 0.0f, -60.0f, 250.0f},
        {"inverted: falling attacks", 1, 0.0f, -60.0f, 10.0f},
        {"inverted: rising releases", 1, -60.0f, 0.0f, 250.0f},
    };
    for (const auto& c : cases)
    {
        QRVLevelMeter meter(dryGain, QRVLevelMeter::ColorPreset::neutral);
        meter.inverted = c.inverted;
        meter.level = c.from;
        meter.target = c.to;
        meter.tick(frame);
        // One step of exponential smoothing: the remaining distance shrinks by exp(-frame / time).
        // From -60 to 0 with 10 ms the factor is exp(-1.667) = 0.189, giving -11.3 dB after one
        // tick; from 0 to -60 with 250 ms it is 0.936, giving only -3.9 dB.
        const float expected = (c.from - c.to) * std::exp(-1000.0f / c.timeMs * frame) + c.to;
        EXPECT_NEAR(meter.level, expected, 1e-3f) << c.name;
    }

    QRVLevelMeter inverted(dryGain, QRVLevelMeter::ColorPreset::neutral);
    inverted.inverted = 1;
    // Must follow the change of inverted, because reset puts level and target at the resting end,
    // here the fader's top of 12 dB instead of -96.
    inverted.reset();
    EXPECT_EQ(inverted.level, 12.0f);
    EXPECT_EQ(inverted.target, 12.0f);
}

// The bar's pixels on a section-sized surface at scale 1 (section units are pixels).
struct BarCase
{
    const char* name;
    int section;
    int orientation;
    int inverted;
    // Assigned without a tick, so the bar's length comes straight from this value and not from
    // smoothing.
    float display;
    // Pixels expected at alpha 128, the neutral preset's half-transparent black. Those in dark
    // must be exactly 0, and most pairs sit close to either side of an edge to pin it down.
    std::vector<std::pair<int, int>> lit;
    std::vector<std::pair<int, int>> dark;
};

// The probes follow from the track and a bar 8 thick. Dry gain at 0.5 fills 61 of 122 rows, so its
// top is at 140 - 61 = 79: row 80 is lit and row 78 is dark. An inverted bar fills 1 - display: at
// 0.25 the horizontal one covers 0.75 * 154 = 115.5 columns and starts at 179 - 115.5 = 63.5,
// between the probes at 62 and 64.
TEST(LevelMeter, BarsSitOnTheirTracks)
{
    // Dry gain: track x 8..69, y 18..140 (style 11). Range: track x 0..68, y 18..123. Sensitivity level:
    // track x 25..179, y 0..48.
    const BarCase cases[] = {
        {"style 11 sits on the left edge of the track", dryGain, 0, 0, 0.5f, {{8, 139}, {15, 80}}, {{7, 100}, {16, 100}, {12, 78}}},
        {"other styles are centred", range, 0, 0, 0.5f, {{30, 122}, {37, 71}}, {{29, 100}, {38, 100}, {33, 69}}},
        {"inverted vertical bars hang from the top", range, 0, 1, 0.25f, {{33, 18}, {33, 95}}, {{33, 100}, {33, 17}}},
        {"horizontal bars are centred in height", sensitivityLevel, 1, 0, 0.5f, {{25, 20}, {101, 27}}, {{103, 24}, {24, 24}, {50, 19}, {50, 28}}},
        {"inverted horizontal bars grow from the right", sensitivityLevel, 1, 1, 0.25f, {{178, 24}, {64, 20}}, {{62, 24}, {180, 24}}},
        {"nothing at the resting end", dryGain, 0, 0, 0.0f, {}, {{12, 139}}},
    };
    for (const auto& c : cases)
    {
        QRVLevelMeter meter(c.section, QRVLevelMeter::ColorPreset::neutral);
        meter.orientation = c.orientation;
        meter.inverted = c.inverted;
        meter.display = c.display;
        const auto surface = visualstest::drawOnce(meter);
        EXPECT_TRUE(meter.hasDrawn) << c.name;
        for (const auto& [x, y] : c.lit)
            EXPECT_NEAR(surface->alphaAt(x, y), 128, 1) << c.name << " at " << x << ", " << y;
        for (const auto& [x, y] : c.dark)
            EXPECT_EQ(surface->alphaAt(x, y), 0) << c.name << " at " << x << ", " << y;
    }
}

TEST(LevelMeter, ArcSweepsFromTheLowerLeft)
{
    // Pre-delay: track x 26..128, y 0..57; the arc's oval is inset by 2.
    const float cx = 77.0f, cy = 28.5f, rx = 49.0f, ry = 26.5f;
    // Reads the alpha on the arc's centre line at an angle. Since y grows downwards, angles
    // increase clockwise on the surface: 90 is the bottom and 270 the top, at (77, 2).
    auto inkAt = [&](const gfx::Surface& s, float degrees) {
        const float a = degrees * std::numbers::pi_v<float> / 180.0f;
        return s.alphaAt(static_cast<int>(std::lround(cx + rx * std::cos(a))),
                         static_cast<int>(std::lround(cy + ry * std::sin(a))));
    };
    const struct
    {
        const char* name;
        int inverted;
        std::vector<float> lit;
        std::vector<float> clear;
    } cases[] = {
        // At 0.5 the sweep is 135 degrees: from 135 (lower left) clockwise to 270 (top).
        {"clockwise from 135", 0, {140.0f, 200.0f, 265.0f}, {120.0f, 280.0f, 45.0f}},
        // Inverted, 1 - 0.5 of the sweep runs counter-clockwise from 45 (lower right) to -90 (top).
        {"inverted: counter-clockwise from 45", 1, {40.0f, 0.0f, -85.0f}, {60.0f, -100.0f, 135.0f}},
    };
    for (const auto& c : cases)
    {
        QRVLevelMeter meter(predelay, QRVLevelMeter::ColorPreset::neutral);
        // Orientation 2 selects the arc; the bar cases use 0 for vertical and 1 for horizontal.
        meter.orientation = 2;
        meter.inverted = c.inverted;
        meter.display = 0.5f;
        const auto surface = visualstest::drawOnce(meter);
        // The bound is well under the full 128 because the probe is rounded to a whole pixel and
        // may touch the stroke where it is only partly covered. Outside the sweep there must be no
        // ink at all.
        for (const float a : c.lit)
            EXPECT_GT(inkAt(*surface, a), 60) << c.name << " at " << a;
        for (const float a : c.clear)
            EXPECT_EQ(inkAt(*surface, a), 0) << c.name << " at " << a;
    }
}

TEST(LevelMeter, ColourPresets)
{
    const gfx::Color4f black {0, 0, 0, 0.5f}, red {1, 0, 0, 0.5f}, pink {1, 0.5f, 0.5f, 0.6f};
    const gfx::Color4f blue {45 / 255.0f, 143 / 255.0f, 173 / 255.0f, 1.0f};

    QRVLevelMeter neutral(dryGain, QRVLevelMeter::ColorPreset::neutral);
    EXPECT_EQ(neutral.lowColour, black);
    EXPECT_EQ(neutral.highColour, black);
    EXPECT_EQ(neutral.overColour, red);
    EXPECT_EQ(neutral.darkLowColour, (gfx::Color4f {1, 1, 1, 0.5f}));
    EXPECT_EQ(neutral.darkOverColour, pink);
    EXPECT_TRUE(neutral.overIndicator);

    // The fader's accent: darkened to half its lightness for light backgrounds, kept for dark ones.
    QRVLevelMeter accent(dryGain, QRVLevelMeter::ColorPreset::parameter);
    // Compared in HSL because the preset changes lightness alone: red, green and blue all shift,
    // while the hue has to survive.
    const auto low = toHSL(accent.lowColour);
    EXPECT_NEAR(low.lightness, toHSL(blue).lightness / 2.0f, 1e-5f);
    EXPECT_NEAR(low.hue, toHSL(blue).hue, 1e-3f);
    EXPECT_EQ(low.alpha, 0.5f);
    EXPECT_NEAR(accent.darkLowColour.r, 104 / 255.0f, 1e-5f);
    EXPECT_NEAR(accent.darkLowColour.b, 216 / 255.0f, 1e-5f);
    EXPECT_EQ(accent.overColour, red);

    QRVLevelMeter sectionColours(dryGain, QRVLevelMeter::ColorPreset::section);
    EXPECT_EQ(sectionColours.highColour, (gfx::Color4f {blue.r, blue.g, blue.b, 0.5f}));
    EXPECT_EQ(sectionColours.darkHighColour, (gfx::Color4f {blue.r, blue.g, blue.b, 0.75f}));
    EXPECT_NEAR(sectionColours.lowColour.r, 105 / 255.0f, 1e-6f);
    // The section preset turns the over indicator off, unlike neutral, where it is on.
    EXPECT_FALSE(sectionColours.overIndicator);

    // A preset number other than the three used above leaves the bar without ink. The display is
    // at 1, so the probed pixel lies inside a full bar and the zero alpha can't come from an empty
    // one.
    QRVLevelMeter none(dryGain, static_cast<QRVLevelMeter::ColorPreset>(7));
    none.display = 1.0f;
    EXPECT_EQ(visualstest::drawOnce(none)->alphaAt(12, 100), 0);
}

TEST(LevelMeter, DarkStyleAndOverColourBlend)
{
    QRVLevelMeter meter(dryGain, QRVLevelMeter::ColorPreset::neutral);
    meter.display = 1.0f;
    meter.over = 1.0f;
    auto surface = visualstest::drawOnce(meter);
    // Fully over: red at half alpha (premultiplied 128).
    EXPECT_NEAR(gfx::redOf(surface->pixel(12, 100)), 128, 1);
    // Green tells the colours apart: it is 0 for the red over colour and 128 for the
    // half-transparent white of the dark style checked next.
    EXPECT_EQ(gfx::greenOf(surface->pixel(12, 100)), 0);
    meter.dark = true;
    meter.over = 0.0f;
    // No tick runs between the two drawings to notice the changed fields, so the redraw is
    // requested by hand.
    meter.forceRedraw = true;
    surface = visualstest::drawOnce(meter);
    EXPECT_NEAR(gfx::greenOf(surface->pixel(12, 100)), 128, 1);
}

TEST(LevelMeter, FadingToZeroHidesTheLayersUntilTheOpacityRises)
{
    QRVLevelMeter meter(dryGain, QRVLevelMeter::ColorPreset::neutral);
    meter.opacityTarget = 0.0f;
    int frames = 0;
    // The 600-frame limit, 10 s, ends the loop if the opacity never snaps to zero. A plain
    // exponential fade would only creep towards it.
    while (meter.opacity != 0.0f && frames < 600)
    {
        meter.tick(frame);
        ++frames;
        if (meter.opacity != 0.0f)
        {
            EXPECT_FALSE(meter.layers[0].hidden) << frames;
        }
    }
    EXPECT_TRUE(meter.layers[0].hidden);
    // The fade has a time constant of a quarter second, so falling from 1 to 0.01 takes ln(100) /
    // 4 = 1.15 s, about 70 frames.
    EXPECT_NEAR(frames * frame, std::log(100.0f) / 4.0f, 0.05f) << "within 0.01 of the goal it snaps";

    meter.opacityTarget = 1.0f;
    // A single tick has to undo the hiding: it shows the layer again, requests a redraw and starts
    // raising the opacity.
    meter.tick(frame);
    EXPECT_FALSE(meter.layers[0].hidden);
    EXPECT_TRUE(meter.forceRedraw);
    EXPECT_GT(meter.opacity, 0.0f);
}

TEST(LevelMeter, AnIdleMeterIsNotRepainted)
{
    QRVLevelMeter meter(dryGain, QRVLevelMeter::ColorPreset::neutral);
    meter.onPoint(point(0.5f));
    // Long enough for the level to settle; while it still moves, each tick has something new to
    // draw and marks the layer.
    runFor(meter, 2.0f);
    visualstest::drawOnce(meter);
    EXPECT_EQ(meter.layers[0].state, 0);
    meter.tick(frame);
    EXPECT_EQ(meter.layers[0].state, 0) << "nothing it draws moved";

    // Whatever it draws changes marks it: the level, the theme, a setting its owner writes.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"level", [&] { meter.onPoint(point(0.6f)); }},
        {"theme", [&] { meter.dark = true; }},
        {"thickness", [&] { meter.thickness = 6.0f; }},
        {"colour", [&] { meter.lowColour.a = 0.1f; }},
    };
    // The changes pile up on one meter, so each must settle and be drawn before the next, or a
    // state of 1 could belong to the earlier change. The level change is a rise and settles at
    // attack speed; a fall would still be about 2% of its step away after the one second of
    // release.
    for (const auto& [name, change] : changes)
    {
        change();
        meter.tick(frame);
        EXPECT_EQ(meter.layers[0].state, 1) << name;
        runFor(meter, 1.0f);
        visualstest::drawOnce(meter);
        meter.tick(frame);
        EXPECT_EQ(meter.layers[0].state, 0) << name << " settled";
    }
}

TEST(LevelMeter, WrongRecordKindThrowsBadCastAndChangesNothing)
{
    QRVLevelMeter meter(dryGain, QRVLevelMeter::ColorPreset::neutral);
    meter.onPoint(point(0.5f));
    // About -6 dB, which differs from the resting -96 dB and from the 0 dB that the wrong records
    // hold, so both a reset and a partial read would show up.
    const float before = meter.target;
    const auto block = sineBlock(1.0f);
    const std::pair<const char*, std::function<void()>> wrong[] = {
        {"point given an array", [&] { meter.onPoint(array({1.0f})); }},
        {"array given a point", [&] { meter.onArray(point(1.0f)); }},
        {"buffer given a point", [&] { meter.onAudioBuffer(point(1.0f)); }},
        {"point given a buffer", [&] { meter.onPoint(*block); }},
    };
    for (const auto& [name, call] : wrong)
    {
        EXPECT_THROW(call(), std::bad_cast) << name;
        EXPECT_EQ(meter.target, before) << name;
    }

    QRVLevelIndicator indicator(sensitivity, KDSketchAudioParams {256, 256, 48000.0, 48000.0, 2, 2}, 100.0f);
    EXPECT_THROW(indicator.onMeterData(point(1.0f)), std::bad_cast);
    // An empty history and no elapsed window time show that the rejected record was not partly
    // accumulated.
    EXPECT_TRUE(indicator.history.empty());
    EXPECT_EQ(indicator.windowSeconds, 0.0);
}

// Registers one meter through a member function pointer with its shared owner and the other
// through a lambda that holds its own shared pointer. The calls go in the order register, resume,
// push and drain, and the targets are checked only after the drain.
TEST(LevelMeter, HandlersPlugIntoTheRegistry)
{
    auto meter = std::make_shared<QRVLevelMeter>(dryGain, QRVLevelMeter::ColorPreset::neutral);
    auto led = std::make_shared<QRVLEDMeter>(sidechain);
    MeterMessaging registry(9);
    registry.registerLevelMeter(3, &QRVLevelMeter::onAudioBuffer, meter, 2, 512);
    registry.registerAudioBufferMeter(
        8, [led](const MeterData& d) { led->onAudioBuffer(d); }, 1, 512);
    registry.resumeProducer();
    // Both channels carry the same sine, so the LED registered for one channel and the meter
    // registered for two must reach the same -6.02 dB.
    const auto block = sineBlock(0.5f);
    registry.pushAudioBuffer(3, &block->buffer, 512);
    registry.pushAudioBuffer(8, &block->buffer, 512);
    registry.drain();
    EXPECT_NEAR(meter->target, -6.02f, 0.01f);
    EXPECT_NEAR(led->target, -6.02f, 0.01f);
}

// The decibel value is placed on a -60 to 0 dB range, limited to 0..1 and squared. For example,
// -15 dB lies at 45/60 = 0.75 and gives 0.5625, while -80 dB is below the range and stays at 0.
TEST(LEDMeter, BrightnessFollowsTheSquaredPositionOnItsRange)
{
    const struct
    {
        float decibels;
        float display;
    } cases[] = {{-30.0f, 0.25f}, {0.0f, 1.0f}, {-60.0f, 0.0f}, {-80.0f, 0.0f}, {-15.0f, 0.5625f}};
    for (const auto& c : cases)
    {
        QRVLEDMeter led(sidechain);
        // Without smoothing the display arrives in a single tick, so the exact brightness can be
        // compared.
        led.smoothing = false;
        // The handler takes linear amplitude, so the decibels are converted back first: -30 dB
        // becomes 0.0316.
        led.onPoint(point(std::pow(10.0f, c.decibels / 20.0f)));
        led.tick(frame);
        EXPECT_NEAR(led.display, c.display, 1e-4f) << c.decibels << " dB";
    }
}

TEST(LEDMeter, DarkAtTheBottomAndLitAtTheTop)
{
    QRVLEDMeter led(sidechain); // 28 x 18: the LED's centre at (14, 9)
    led.ledOffsetX = -2.0f;
    // A positive vertical offset moves the LED up: the centre goes from (14, 9) to (12, 6), the
    // pixel probed below.
    led.ledOffsetY = 3.0f;
    led.tick(frame);
    auto surface = visualstest::drawOnce(led);
    const auto unlit = surface->pixel(12, 6);
    EXPECT_NEAR(gfx::alphaOf(unlit), 51, 1) << "only the low colour";
    EXPECT_EQ(gfx::redOf(unlit), 0);
    // The ring sits just outside the fill, and nothing beyond it.
    EXPECT_GT(surface->alphaAt(16, 6), 100);
    EXPECT_EQ(surface->alphaAt(21, 6), 0);

    led.smoothing = false;
    led.onPoint(point(1.0f));
    led.tick(frame);
    surface = visualstest::drawOnce(led);
    const auto lit = surface->pixel(12, 6);
    EXPECT_NEAR(gfx::alphaOf(lit), 204, 1);
    // Premultiplied red equal to the alpha, with no green, means pure red at an opacity of 0.8
    // (204 / 255).
    EXPECT_NEAR(gfx::redOf(lit), 204, 1);
    EXPECT_EQ(gfx::greenOf(lit), 0);

    // Its owner dims it through ledAlpha: that alone is a change to draw.
    led.tick(frame);
    // Shows that the lit LED is idle first, so the mark after the next tick can only come from
    // ledAlpha. Halving it halves the drawn alpha from 204 to 102.
    EXPECT_EQ(led.layers[0].state, 0);
    led.ledAlpha = 0.5f;
    led.tick(frame);
    EXPECT_EQ(led.layers[0].state, 1);
    EXPECT_NEAR(gfx::alphaOf(visualstest::drawOnce(led)->pixel(12, 6)), 102, 1);
}

// At 48 kHz a 512-sample record lasts 10.67 ms and a 6000-sample one exactly 0.125 s, one window.
// The indicator tests build their window lengths on these figures.
KDSketchAudioParams audio48k()
{
    KDSketchAudioParams audio;
    audio.dspBlockSize = audio.maxBlockSize = 512;
    audio.dspSampleRate = audio.sampleRate = 48000.0;
    audio.numInputChannels = audio.numOutputChannels = 2;
    return audio;
}

TEST(LevelIndicator, WindowsOfAnEighthOfASecondFillAHistoryOfTwelve)
{
    QRVLevelIndicator indicator(sensitivity, audio48k(), 100.0f);
    // Mode 2 keeps the minimum; 0 keeps the maximum and 1 the mean. A record is a pair of the
    // value and its length in samples.
    indicator.mode = 2;
    indicator.reset();
    for (int record = 1; record <= 11; ++record)
        indicator.onMeterData(array({50.0f, 512.0f}));
    EXPECT_TRUE(indicator.history.empty()) << "11 records are 0.117 s";
    EXPECT_EQ(indicator.shownValue, 100.0f);
    indicator.onMeterData(array({50.0f, 512.0f}));
    ASSERT_EQ(indicator.history.size(), 1u) << "the 12th record ends the first window at 0.128 s";
    EXPECT_EQ(indicator.shownValue, 50.0f);
    // The time counter restarts from zero and the 0.003 s beyond an eighth of a second is dropped,
    // so each later window again takes 12 records.
    EXPECT_EQ(indicator.windowSeconds, 0.0);

    // Fourteen more windows of falling minima: the shown value is the smallest of the last twelve.
    for (int window = 0; window < 14; ++window)
        for (int record = 0; record < 12; ++record)
            indicator.onMeterData(array({window < 2 ? 10.0f + window : 40.0f - window, 512.0f}));
    EXPECT_EQ(indicator.history.size(), 12u);
    // The last twelve windows hold 38 down to 27. The 50, 10 and 11 before them have been pushed
    // out; a history one longer would still contain the 11 and show that instead.
    EXPECT_EQ(indicator.shownValue, 27.0f);
}

TEST(LevelIndicator, StatisticOfTheHistoryByMode)
{
    // Three windows of one block each (6000 samples is 0.125 s), then the statistic of the three.
    const struct
    {
        int mode;
        std::vector<float> blocks;
        float shown;
    } cases[] = {
        {0, {10, 30, 20}, 30},
        {1, {10, 30, 20}, 20},
        {2, {10, 30, 20}, 10},
    };
    for (const auto& c : cases)
    {
        QRVLevelIndicator indicator(sensitivity, audio48k(), 100.0f);
        indicator.mode = c.mode;
        indicator.reset();
        for (const float v : c.blocks)
            indicator.onMeterData(array({v, 6000.0f}));
        EXPECT_EQ(indicator.history.size(), 3u) << "mode " << c.mode;
        EXPECT_EQ(indicator.shownValue, c.shown) << "mode " << c.mode;
    }

    // The mean weighs each block by its length: 0.1 s of 0 and 0.05 s of 30 is 10.
    QRVLevelIndicator mean(sensitivity, audio48k(), 100.0f);
    mean.mode = 1;
    mean.reset();
    // 0.1 s is too short to end a window, so both blocks fall into the same one, which ends at
    // 0.15 s: (0 * 0.1 + 30 * 0.05) / 0.15 = 10. An unweighted mean would be 15.
    mean.onMeterData(array({0.0f, 4800.0f}));
    mean.onMeterData(array({30.0f, 2400.0f}));
    EXPECT_NEAR(mean.shownValue, 10.0f, 1e-4f);
}

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3. A single record fills the
// window, which makes the statistic equal to that value whatever the mode.
TEST(LevelIndicator, ShownValueIsRoundedToTheFineStep)
{
    const struct
    {
        int section;
        float value;
        float shown;
    } cases[] = {
        {sensitivity, 37.6f, 38.0f},
        {sensitivity, -2.5f, -3.0f},
        {sensitivity, 2.5f, 3.0f},
        {sensitivity, 37.4f, 37.0f},
        {range, 12.34f, 12.3f}, // a tenth of a decibel
    };
    for (const auto& c : cases)
    {
        QRVLevelIndicator indicator(c.section, audio48k(), 0.0f);
        indicator.onMeterData(array({c.value, 6000.0f}));
        EXPECT_FLOAT_EQ(indicator.shownValue, c.shown) << c.value;
        // The position follows from the rounded value and is limited to 0..1, while the shown
        // value itself is not: -3 stays -3 on a slider that runs from 0 to 100.
        EXPECT_FLOAT_EQ(indicator.targetPosition,
                        std::clamp(valueToNormalised(static_cast<unsigned>(c.section == range ? 31 : 25), c.shown),
                                   0.0f, 1.0f))
            << c.value;
    }
}

TEST(LevelIndicator, InfiniteValueHidesItUntilTheNextFiniteOne)
{
    QRVLevelIndicator indicator(sensitivity, audio48k(), 50.0f);
    indicator.tick(frame);
    EXPECT_EQ(indicator.opacity, 1.0f) << "before its first drawing it appears at once";
    // Once drawn, the indicator fades in instead of appearing at once, which the last check of
    // this test depends on.
    visualstest::drawOnce(indicator);

    for (const float value : {inf, -inf})
    {
        indicator.onMeterData(array({value, 512.0f}));
        EXPECT_EQ(indicator.valid, 0.0f);
        EXPECT_EQ(indicator.windowSeconds, 0.0) << "an infinite value takes no time";
        indicator.tick(frame);
        // Hiding takes effect within one tick, with no fade out.
        EXPECT_EQ(indicator.opacity, 0.0f);
        EXPECT_EQ(visualstest::drawOnce(indicator)->alphaAt(10, 5), 0);
    }
    // One finite record is enough to make it valid again, although 512 samples are far from
    // completing a window.
    indicator.onMeterData(array({40.0f, 512.0f}));
    EXPECT_EQ(indicator.valid, 1.0f);
    indicator.tick(frame);
    EXPECT_GT(indicator.opacity, 0.0f);
    EXPECT_LT(indicator.opacity, 0.1f) << "it fades back in once it has been drawn";
}

TEST(LevelIndicator, OpacityFollowsItsGoal)
{
    const struct
    {
        const char* name;
        bool enabled;
        bool dimmed;
        float visible;
        float goal;
    } cases[] = {
        {"shown", true, false, 1.0f, 1.0f},
        {"dimmed", true, true, 1.0f, 0.25f},
        {"hidden by its owner", true, false, 0.0f, 0.0f},
        {"disabled", false, false, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        QRVLevelIndicator indicator(sensitivity, audio48k(), 50.0f);
        indicator.tick(frame);
        // It has to be drawn before the settings change, because an indicator not yet drawn takes
        // its opacity at once and the approach to the goal would go untested.
        visualstest::drawOnce(indicator);
        indicator.enabled = c.enabled;
        indicator.dimmed = c.dimmed;
        indicator.visible = c.visible;
        runFor(indicator, 3.0f);
        EXPECT_NEAR(indicator.opacity, c.goal, 1e-3f) << c.name;
    }
}

TEST(LevelIndicator, MarkerPointsIntoTheTrack)
{
    // Sensitivity: the track is x 25..179, y 0..48 of the section; the product puts the marker on the top
    // edge pointing down. Position 0.5 is x 102.
    QRVLevelIndicator indicator(sensitivity, audio48k(), 50.0f);
    indicator.vertical = false;
    indicator.markerSide = 3;
    indicator.markerColour = {0, 0, 0, 1};
    // The tick brings the marker to its position before the drawing; the midpoint of the track is
    // 25 + 154 / 2 = 102.
    indicator.tick(frame);
    auto surface = visualstest::drawOnce(indicator);
    EXPECT_GT(surface->alphaAt(102, 2), 200);
    EXPECT_GT(surface->alphaAt(102, 10), 100) << "the tip reaches down 12";
    EXPECT_EQ(surface->alphaAt(102, 16), 0);
    EXPECT_EQ(surface->alphaAt(90, 2), 0);

    // In the dark style a faint black marker becomes a faint white one, so that it shows on a dark panel.
    indicator.markerColour = {0, 0, 0, 0.5f};
    indicator.dark = true;
    indicator.tick(frame);
    surface = visualstest::drawOnce(indicator);
    // Premultiplied red equal to the alpha of 128 means white at half opacity; the black it
    // replaces would leave red at 0.
    EXPECT_NEAR(gfx::alphaOf(surface->pixel(102, 2)), 128, 2);
    EXPECT_NEAR(gfx::redOf(surface->pixel(102, 2)), 128, 2);
    indicator.markerColour = {0, 0, 0, 1};
    indicator.dark = false;

    // Other side: on the track's bottom edge, pointing up.
    indicator.markerSide = 0;
    indicator.tick(frame);
    surface = visualstest::drawOnce(indicator);
    EXPECT_GT(surface->alphaAt(102, 46), 200);
    EXPECT_EQ(surface->alphaAt(102, 2), 0);

    // Faded below the threshold nothing is drawn at all.
    indicator.opacity = 0.0005f;
    indicator.forceRedraw = true;
    EXPECT_EQ(visualstest::drawOnce(indicator)->alphaAt(102, 46), 0);
}

// The constructor itself throws for a section without a parameter. The try block is used because
// the message is compared too, and ADD_FAILURE, reached only if nothing was thrown, lets the loop
// go on to the remaining sections.
TEST(LevelIndicator, NeedsASectionWithAParameter)
{
    for (const int id : {0, 2, sidechain})
    {
        try
        {
            QRVLevelIndicator indicator(id, audio48k(), 0.0f);
            ADD_FAILURE() << "section " << id;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "QRVChecked: value not valid") << "section " << id;
        }
    }
    // Its layer depends on metering even where the section's do not.
    QRVLevelIndicator indicator(predelay, audio48k(), 0.0f);
    EXPECT_TRUE(indicator.layers[0].meteringDependent);
}
} // namespace meters_test
} // namespace
