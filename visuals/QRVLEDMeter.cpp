/*
 * Draws a meter level as a round LED inside a dark ring. The inherited tick smooths the level,
 * passes it through the mapping installed here, and repaints when drawnState differs from the
 * state noted at the last draw.
 */
#include "QRVLEDMeter.h"

QRVLEDMeter::QRVLEDMeter(int sectionId) : QRVLevelMeter(sectionId, ColorPreset::neutral)
{
    minimum = -60.0f;
    maximum = 0.0f;
    target = level = minimum;
    overIndicator = false;
    mapping = [this](float x) { return mapLevel(x); };
    lowColour = {0.0f, 0.0f, 0.0f, 0.2f};
    highColour = overColour = {1.0f, 0.0f, 0.0f, 0.8f};
    darkLowColour = {1.0f, 1.0f, 1.0f, 0.2f};
    darkHighColour = darkOverColour = {1.0f, 0.5f, 0.5f, 0.8f};
    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { draw(canvas); });
}

float QRVLEDMeter::mapLevel(float x) const
{
    const float position = (x - minimum) / (maximum - minimum);
    // Squaring keeps low levels dim: -30 dB is position 0.5 and maps to 0.25.
    return position * position;
}

QRVLevelMeter::Drawn QRVLEDMeter::drawnState() const
{
    auto d = QRVLevelMeter::drawnState();
    // The base compares these slots exactly, so changing an LED setting triggers a repaint.
    d.extra[0] = ledRadius;
    d.extra[1] = ledOffsetX;
    d.extra[2] = ledOffsetY;
    d.extra[3] = ledAlpha;
    return d;
}

void QRVLEDMeter::draw(gfx::Canvas* canvas)
{
    hasDrawn = true;
    noteDrawn();
    if (canvas == nullptr)
        return;

    const float cx = section->bounds.width / 2.0f + ledOffsetX;
    const float cy = section->bounds.height / 2.0f - ledOffsetY;

    gfx::Paint ring;
    ring.antiAlias = true;
    ring.color = {0.0f, 0.0f, 0.0f, ledAlpha};
    ring.stroke(1.5f);
    // At radius 4 the stroke spans 3.75 to 5.25; the fill drawn afterwards overlaps its inner
    // edge.
    canvas->drawCircle(cx, cy, ledRadius + 0.5f, ring);

    gfx::Paint fill;
    fill.antiAlias = true;
    fill.color = currentColour();
    fill.color.a *= ledAlpha;
    canvas->drawCircle(cx, cy, ledRadius, fill);
}
