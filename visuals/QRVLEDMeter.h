#pragma once

#include "QRVLevelMeter.h"

// One round LED that brightens with the level: ((dB − minimum) / range)², so it is dark at −60 dB and lit
// at 0 dB, with the level meter's ballistics.
class QRVLEDMeter : public QRVLevelMeter
{
public:
    explicit QRVLEDMeter(int id);

    float mapLevel(float x) const;

    float ledRadius = 4.0f;
    float ledOffsetX = 0.0f;
    float ledOffsetY = 0.0f;
    float ledAlpha = 1.0f;

protected:
    Drawn drawnState() const override;

private:
    void draw(gfx::Canvas* canvas);
};
