#pragma once

#include "KDJAudioParamsForUI.h"
#include "MeterData.h"
#include "QRVSketch.h"

#include <gfx/Color.h>

#include <vector>

// A triangular marker on the scale of a section's control that shows a windowed statistic (maximum, mean
// or minimum) of a value the DSP reports with the length of the block it covers. Windows of at least
// 0.125 s are summarised into a history of the last 12; the marker shows the statistic of that history,
// rounded to the parameter's fine step. Render thread only.
class QRVLevelIndicator : public QRVSketch
{
public:
    // Needs a section with a meter parameter: otherwise throws std::runtime_error
    // ("QRVChecked: value not valid"), as do the handler and the drawing.
    QRVLevelIndicator(int id, const KDSketchAudioParams& audio, float resetValue);

    void tick(float dt) override;
    void reset() override;

    // {value, block length in samples}; a record of another kind throws std::bad_cast and changes nothing.
    void onMeterData(const MeterData& data);

    KDSketchAudioParams audioParams;
    float resetValue;
    bool hasDrawn = false;
    float markerSize = 12.0f;
    gfx::Color4f markerColour {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
    int markerSide = 1;
    bool vertical = true;
    bool hideAtThreshold = true;
    int thresholdDirection = 0;
    int mode = 0; // 0 maximum, 1 time-weighted mean, 2 minimum
    bool dimmed = false;
    bool enabled = true;
    std::vector<float> history;
    float accumulator = 0.0f;
    double windowSeconds = 0.0;
    float shownValue = 0.0f;
    float targetPosition = 0.0f;
    float position = 0.0f;
    float visible = 1.0f;
    float thresholdValue = 0.0f;
    float opacity = 0.0f;
    float valid = 1.0f;
    float smoothingMs = 250.0f;

    static constexpr std::size_t historyLength = 12;
    static constexpr double windowLength = 0.125;

private:
    struct Drawn
    {
        float position = 0.0f;
        float opacity = 0.0f;
        float markerSize = 0.0f;
        gfx::Color4f markerColour;
        int markerSide = 0;
        bool vertical = false;
        bool dark = false;

        bool operator==(const Drawn&) const = default;
    };

    unsigned parameterIndex() const;
    float windowStart() const;
    Drawn drawnState() const;
    bool changedSinceDrawn() const;
    void draw(gfx::Canvas* canvas);

    Drawn lastDrawn;
};
