#pragma once

#include "MeterData.h"
#include "QRVSketch.h"
#include "dsp/QRVRealtimeCircBuffer.h"

#include <gfx/Image.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The reverb section's display: layer 0 the envelope of the current mode (time grid, one bar per early
// reflection after the pre-delay, the decay tail), layer 1 the gate history, an 8-unit band along the bottom
// whose opacity follows the gate's gain over the last 4 seconds. Both share one time axis that gives the
// first second half the width and the next three the other half. Render thread only: the visual state sets
// the fields, the meter registry's drain feeds the history.
class QRV0417ReverbSketch : public QRVSketch
{
public:
    static constexpr unsigned historyPoints = 480;
    static constexpr float bandHeight = 8.0f;

    // Throws std::out_of_range for an unknown section, std::bad_alloc when the history cannot be had.
    QRV0417ReverbSketch(int id, float sampleRate);

    // Empties the history (the gate's detector and the envelope stay).
    void reset() override;

    // Delivery of meter 0: the gate gain of every sample of a block. One history point every 1/120 s, the
    // square of the largest gain since the last. A record of another kind throws std::bad_cast first.
    unsigned onGateHistory(const MeterData& data);

    void drawEnvelope(gfx::Canvas* canvas);
    void drawGateHistory(gfx::Canvas* canvas);

    // The share of the width at which a time in milliseconds lies: linear to 0.5 at 1 s, then bending to
    // 1.0 at 4 s, straight on beyond.
    static float timeWarp(float ms);
    // Samples that make one history point at a sample rate (at least 1).
    static unsigned samplesPerPoint(float sampleRate);
    // The history in time order, oldest first (480 values).
    const float* historyInOrder() const { return history.write; }
    // Whether the band's picture changed since the last call: a point was pushed into a history that was not
    // all that point's value, or the history was emptied. A steady gain scrolls an unchanged picture.
    bool takeHistoryMoved() { return std::exchange(historyMoved, false); }

    unsigned historyLength = historyPoints;
    QRVRealtimeCircBufferContiguous<float> history;
    float decaySeconds = 0.0f;
    float predelayShownMs = 0.0f;
    float peakAccumulator = 0.0f;
    bool gateOn = false;
    float sampleRate;
    // (x, 0) to (x, h) at 250, 500, 750, 0, 1000, 2000, 3000 and 4000 ms, the first three the fine ones.
    std::array<std::array<gfx::Point, 2>, 8> gridLines {};
    unsigned samplesSincePoint = 0;
    int reverbMode = -1;
    // The newest point in column 0, the oldest in column 479; remade for each drawing of the band.
    gfx::Image historyImage;
    // Column x holds in red the earliest time that falls into it, as a share of 4 s.
    gfx::Image warpImage;

private:
    void makeWarpImage();
    void notePoint(float point);

    bool historyMoved = true;
    // The newest points that all hold steadyValue (bit for bit), counted up to historyPoints.
    float steadyValue = 0.0f;
    unsigned steadyPoints = historyPoints;

    std::vector<std::uint32_t> historyPixels;
};
