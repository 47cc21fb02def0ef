#pragma once

#include "QRVChecked.h"
#include "QRVSketch.h"

#include <array>
#include <utility>

// The sidebar's square: the letter of the reverb mode (the new one fades in quickly, the old one out
// slowly), or, while one of seven controls has the keyboard focus, a 12 x 12 dot picture of that
// parameter's effect: the filter range's or the damping's response over frequency, the stereo width over
// frequency, the crosstalk's two circles, the bias's two blocks. Each picture is prepared when its values
// change; the focus picks the one drawn. Render thread only.
class QRV0417SidebarSketch : public QRVSketch
{
public:
    static constexpr int gridSize = 12;
    static constexpr int cellCount = gridSize * gridSize;
    using CellLayer = std::array<float, cellCount>;

    // Cell layers of the pictures.
    enum : std::size_t
    {
        filterLayer = 0,
        dampingLayer = 1,
        widthLeftLayer = 2,
        widthRightLayer = 3,
        crosstalkLeftLayer = 4,
        crosstalkRightLayer = 5,
        biasLeftLayer = 6,
        biasRightLayer = 7
    };

    explicit QRV0417SidebarSketch(int id);

    // Keeps the letters moving while a fade runs.
    void tick(float dt) override;
    // A new focus redraws: it may pick another picture.
    void setFocusIndex(int index) override;

    // The mode whose letter shows; a new one restarts the fades.
    void setMode(int mode);
    // Each prepares its picture when a value differs from the one stored, or none was stored yet.
    void setFilterRange(float low, float high);
    // Needs the filter range first: throws std::runtime_error ("QRVChecked: value not valid") otherwise.
    void setDamping(float damping, bool force);
    void setWidth(float bass, float treble);
    void setCrosstalk(float crosstalk);
    void setBias(float bias);

    void draw(gfx::Canvas* canvas);

    // Lights the cell under a point of a picture (y grows upwards); points off the grid light nothing.
    void litCell(CellLayer& layer, float x, float y) const;
    // The height in a response picture of a magnitude: -48 dB on the bottom row's centre, +12 dB on the top's.
    float responseHeight(float magnitude) const;

    int shownMode = 0;
    bool modeKnown = false;
    float damping = 0.0f;
    bool dampingKnown = false;
    QRVChecked<std::pair<float, float>> filterRange;
    float widthBass = 0.0f;
    float widthTreble = 0.0f;
    bool widthKnown = false;
    float crosstalk = 0.0f;
    bool crosstalkKnown = false;
    float bias = 0.0f;
    bool biasKnown = false;

    float cellSize = 0.0f;
    std::array<gfx::Point, cellCount> cellCentres {};
    std::array<CellLayer, 8> cellLayers {};
    float dotRadius = 0.0f;
    static constexpr std::array<float, gridSize> responseFrequencies {
        20.0f,      35.77579f, 63.99536f, 114.47424f, 204.77022f, 366.29083f,
        655.21716f, 1172.0457f, 2096.543f, 3750.2725f, 6708.4478f, 12000.001f};
    std::array<float, gridSize> responseX {};
    std::array<float, gridSize> responseY {};
    std::array<float, gridSize> responseScratch {};
    static constexpr std::array<float, gridSize> widthFrequencies {
        100.00001f, 157.69815f, 248.68694f, 392.17468f, 618.4519f, 975.2871f,
        1538.0089f, 2425.4116f, 3824.8271f, 6031.678f, 9511.85f,   15000.002f};
    std::array<float, gridSize> widthLeftX {};
    std::array<float, gridSize> widthRightX {};
    std::array<float, gridSize> widthY {};
    std::array<float, gridSize> widthYCopy {};
    // The share J of the half-width at each width frequency, as last computed.
    std::array<float, gridSize> widthScratch {};
    std::array<std::array<gfx::Point, 48>, 2> crosstalkCircles {};
    std::array<std::array<gfx::Point, cellCount>, 2> biasBlocks {};
    bool letterAnimating = false;
    std::array<float, 4> letterTarget {};
    std::array<float, 4> letterOpacity {};

private:
    void markDirty();
    void drawCells(gfx::Canvas& canvas, const CellLayer& layer, float opacity, const gfx::Color4f& colour) const;
    void drawLetters(gfx::Canvas& canvas);
};
