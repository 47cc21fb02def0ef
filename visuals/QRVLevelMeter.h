#pragma once

#include "MeterData.h"
#include "QRVSketch.h"

#include <gfx/Color.h>

#include <functional>

// A level on the track of a section's control: a bar (vertical or horizontal) or an arc that follows its
// target with attack and release ballistics and turns toward an over colour at 0. Fed by the meter
// registry's handlers or by its owner's writes to `target`; everything runs on the render thread.
class QRVLevelMeter : public QRVSketch
{
public:
    // 0 dark on light, 1 the parameter's own colours, 2 the section's colours; any other value draws nothing.
    enum class ColorPreset : int
    {
        neutral = 0,
        parameter = 1,
        section = 2
    };

    // Throws std::out_of_range ("map::at:  key not found") for an unknown section.
    QRVLevelMeter(int id, ColorPreset preset);

    void tick(float dt) override;
    void reset() override;

    // Delivery handlers of the meter registry. A record of another kind throws std::bad_cast and changes
    // nothing; the result (values read) is unused by the registry.
    unsigned onPoint(const MeterData& data);
    unsigned onArray(const MeterData& data);
    unsigned onAudioBuffer(const MeterData& data);

    // The bar's colour now: low to high by the display, toward the over colour by `over`, times the opacity.
    gfx::Color4f currentColour() const;

    float minimum = 0.0f;
    float maximum = 1.0f;
    bool hasDrawn = false;
    bool clampDisplay = true;
    bool overIndicator = true;
    bool smoothing = true;
    bool rawValue = false;
    bool decibels = true;
    int orientation = 0; // 0 vertical bar, 1 horizontal bar, 2 arc
    int inverted = 0;
    float thickness = 8.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float target = 0.0f;
    float level = 0.0f;
    float over = 0.0f;
    float display = 0.0f;
    float opacityTarget = 1.0f;
    float opacity = 1.0f;
    gfx::Color4f lowColour, highColour, overColour;
    gfx::Color4f darkLowColour, darkHighColour, darkOverColour;
    std::function<float(float)> mapping;
    float attackMs = 10.0f;
    float releaseMs = 250.0f;

protected:
    // What the drawing depends on beyond the colours: a tick marks the layer dirty only when it differs
    // from what was drawn last, so an idle meter costs one blit per frame and no repaint.
    struct Drawn
    {
        float display = 0.0f;
        float over = 0.0f;
        float opacity = 0.0f;
        bool dark = false;
        int inverted = 0;
        int orientation = 0;
        float thickness = 0.0f;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        // Settings of a subclass's own drawing.
        float extra[4] = {};
        gfx::Color4f colours[6];
    };

    virtual Drawn drawnState() const;
    static bool differs(const Drawn& a, const Drawn& b);
    void noteDrawn() { lastDrawn = drawnState(); }

    // The section's meter parameter (its index also when the section is marked as having none).
    const KDParameterDefinition& parameterDefinition() const;

private:
    void draw(gfx::Canvas* canvas);
    void setTarget(float value);

    Drawn lastDrawn;
};
