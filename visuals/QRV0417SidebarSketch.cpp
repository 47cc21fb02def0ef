/*
 * Turns sound parameters into pictures on a square grid of dots and draws the one that the focus
 * index selects, or a fading mode letter for other indices. A setter computes its curve or shape
 * as continuous points, snaps them to cells in a layer of its own and marks drawing layer 0; a
 * repeated value returns early. Layers are updated whether or not they are in focus, so a focus
 * change needs just a redraw. Points measure y upward from the bottom edge, and only the cell
 * centres hold canvas coordinates. The damping curve depends on the stored filter range, so a new
 * range recomputes it.
 */
#include "QRV0417SidebarSketch.h"

#include "KDJShapedText.h"
#include "KDJTextStyle.h"
#include "QRVColour.h"
#include "vector/vQRV_Composites.h"

#include <gfx/Canvas.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr float decibelsPerNeper = 8.685889f;
// Natural logarithms of 20 and 12000, because setDamping blends corner frequencies on a
// logarithmic scale.
constexpr float ln20 = 2.9957323f;
constexpr float ln12000 = 9.392662f;
// The remaining distance of a rising letter shrinks to a tenth in 3 frames, of a falling one in 18.
constexpr float riseFactor = 0.4641588f;
constexpr float fallFactor = 0.8799225f;
constexpr const char* letters[] = {"A", "B", "C", "D"};

// The clamp keeps a value within one byte, so the shifts that pack a colour cannot spill into the
// neighbouring channel. Halves round away from zero: 0.5 gives 128.
std::uint32_t channel(float v)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
} // namespace

QRV0417SidebarSketch::QRV0417SidebarSketch(int sectionId) : QRVSketch(sectionId, false)
{
    const float w = section->bounds.width;
    const float h = section->bounds.height;
    cellSize = std::min(w, h) / static_cast<float>(gridSize);
    for (int k = 0; k < cellCount; ++k)
    {
        const auto column = static_cast<float>(k % gridSize);
        const auto row = static_cast<float>(k / gridSize);
        // Row 0 is the bottom row: the flip from upward y to the canvas's downward y happens here
        // and nowhere else, so cell 0 is at the bottom left.
        cellCentres[static_cast<std::size_t>(k)] = {(column + 0.5f) / gridSize * w, h - (row + 0.5f) / gridSize * h};
    }
    // Nine tenths of a cell across, which leaves a gap between neighbouring dots.
    dotRadius = 0.9f * cellSize / 2.0f;
    for (int k = 0; k < gridSize; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        responseX[i] = (static_cast<float>(k) + 0.5f) * cellSize;
        responseY[i] = h / 2.0f;
        widthLeftX[i] = w / 2.0f;
        widthRightX[i] = w / 2.0f;
        widthY[i] = widthYCopy[i] = (static_cast<float>(k) + 0.5f) * cellSize;
    }
    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { draw(canvas); });
}

void QRV0417SidebarSketch::markDirty()
{
    // The maximum raises an idle layer to 1 without lowering a higher state that is already set.
    if (!layers.empty())
        layers[0].state = std::max(layers[0].state, 1);
}

void QRV0417SidebarSketch::tick(float)
{
    // The fade advances inside drawLetters, so each of its steps needs another draw. While a
    // parameter picture has the focus the fade stands still, and it resumes when the letters are
    // shown again.
    if (letterAnimating)
        markDirty();
}

void QRV0417SidebarSketch::setFocusIndex(int index)
{
    if (index == focusIndex)
        return;
    focusIndex = index;
    markDirty();
}

void QRV0417SidebarSketch::setMode(int mode)
{
    // The modeKnown test lets the first call through even if the mode equals the initial
    // shownMode. The redraw is left to tick, which sees letterAnimating.
    if (modeKnown && mode == shownMode)
        return;
    shownMode = mode;
    modeKnown = true;
    letterAnimating = true;
}

// Lights the cell that contains a point given with y upward from the bottom. Points outside the
// grid are dropped, so callers may pass shapes that overhang it, and several points in one cell
// light it just once.
void QRV0417SidebarSketch::litCell(CellLayer& layer, float x, float y) const
{
    const float column = std::floor(x / cellSize);
    const float row = std::floor(y / cellSize);
    // Also false for NaN.
    if (!(column >= 0.0f && column < gridSize && row >= 0.0f && row < gridSize))
        return;
    layer[static_cast<std::size_t>(column) + gridSize * static_cast<std::size_t>(row)] = 1.0f;
}

// Maps -48 dB to the centre of the bottom cell and +12 dB to that of the top one; 0 dB lies 48/60
// = 0.8 of the way up. A magnitude of 0 gives minus infinity, which litCell drops.
float QRV0417SidebarSketch::responseHeight(float magnitude) const
{
    const float h = section->bounds.height;
    const float dB = std::log(magnitude) * decibelsPerNeper;
    return cellSize / 2.0f + (dB + 48.0f) * (h - cellSize) / 60.0f;
}

void QRV0417SidebarSketch::setFilterRange(float low, float high)
{
    if (filterRange.isValid() && filterRange.get() == std::pair {low, high})
        return;
    filterRange = std::pair {low, high};
    auto& layer = cellLayers[filterLayer];
    layer.fill(0.0f);
    for (std::size_t k = 0; k < gridSize; ++k)
    {
        const float f = responseFrequencies[k];
        // First order: at f = low the result is 0.707, or -3 dB. A low end of 20 Hz or less
        // switches this slope off.
        const float highPass = low <= 20.0f ? 1.0f : 1.0f / std::sqrt(1.0f + (low / f) * (low / f));
        // The fourth power makes the upper slope second order: an octave above the corner r = 2
        // gives 1 / sqrt(17) = 0.243, about -12.3 dB. From 12 kHz up it is switched off.
        const float r = f / high;
        const float lowPass = high >= 12000.0f ? 1.0f : 1.0f / std::sqrt(1.0f + r * r * r * r);
        responseY[k] = responseHeight(highPass * lowPass);
        litCell(layer, responseX[k], responseY[k]);
    }
    markDirty();
    // The damping's corner lies inside the filter range.
    if (dampingKnown)
        setDamping(damping, true);
}

// Negative values show a high-pass, others a low-pass. The corner is derived from the stored
// filter range, so setFilterRange stores the new range first and then passes force, as the
// unchanged damping value would otherwise return early.
void QRV0417SidebarSketch::setDamping(float value, bool force)
{
    if (!force && dampingKnown && value == damping)
        return;
    const auto [low, high] = filterRange.get();
    damping = value;
    dampingKnown = true;
    const float a = value / 100.0f;
    float b = 0.0f;
    if (a < 0.0f)
    {
        // A high-pass whose corner climbs from 20 Hz toward the range's low end, then its middle.
        const float c = std::max(2.0f * low, 40.0f);
        // With a range of 100 to 8000 Hz, c is 200 and d is 4000. The corner then runs from 20 Hz
        // at 0 to 200 Hz at -50 and 4000 Hz at -100; at -25 it is the geometric mean of 20 and
        // 200, about 63 Hz. If c and d are less than an octave apart, a single segment leads from
        // 20 Hz to d.
        const float d = high / 2.0f;
        if (d / c < 2.0f)
            b = ln20 - a * (std::log(d) - ln20);
        else if (a > -0.5f)
            b = ln20 - 2.0f * a * (std::log(c) - ln20);
        else
            b = (-1.0f - 2.0f * a) * (std::log(d) - std::log(c)) + std::log(c);
    }
    else
    {
        // A low-pass whose corner comes down from 12 kHz toward the range's high end, then its low end.
        const float c = std::min(high, 6000.0f);
        // For the same 100 to 8000 Hz, c is 6000 and d is 200: the corner falls from 12 kHz at 0
        // to 6 kHz at 50 and 200 Hz at 100, passing about 1095 Hz at 75.
        const float d = 2.0f * low;
        if (c / d >= 2.0f)
            b = a < 0.5f ? (1.0f - 2.0f * a) * (ln12000 - std::log(c)) + std::log(c)
                         : (2.0f - 2.0f * a) * (std::log(c) - std::log(d)) + std::log(d);
        else
            b = (2.0f - 2.0f * a) * (ln12000 - std::log(d)) + std::log(d);
    }
    // b is the logarithm of the corner, hence the exponential. The sign of a selects high-pass or
    // low-pass and must agree with the branch that computed b.
    vQRV_vButterworthResp(std::exp(b), 2.0f, a < 0.0f, responseFrequencies.data(), responseScratch.data(),
                          static_cast<unsigned>(gridSize));
    auto& layer = cellLayers[dampingLayer];
    layer.fill(0.0f);
    for (std::size_t k = 0; k < gridSize; ++k)
        litCell(layer, responseX[k], responseHeight(responseScratch[k]));
    markDirty();
}

void QRV0417SidebarSketch::setWidth(float bass, float treble)
{
    if (widthKnown && bass == widthBass && treble == widthTreble)
        return;
    widthBass = bass;
    widthTreble = treble;
    widthKnown = true;
    // 0 % sits in the middle, 100 % at 0.5956622 of the way out, 200 % at the edges.
    auto spread = [](float p) {
        // Both pieces give 0.5956622 at 100 %, so the curve has no jump there; at 200 % the factor
        // 1.6788039 brings it to 1. For example, 50 % gives 0.421.
        return p < 100.0f ? 0.5956622f * std::sin(p / 100.0f * 1.5707964f)
                          : 0.5956622f * std::pow(1.6788039f, p / 100.0f - 1.0f);
    };
    const float w = section->bounds.width;
    const float fb = spread(bass);
    const float ft = spread(treble);
    auto& left = cellLayers[widthLeftLayer];
    auto& right = cellLayers[widthRightLayer];
    left.fill(0.0f);
    right.fill(0.0f);
    for (std::size_t k = 0; k < gridSize; ++k)
    {
        // The bass's share falls off above about 1 kHz, where the treble width takes over.
        const float r = widthFrequencies[k] * 0.001003009f;
        // At about 997 Hz r is 1 and the bass share 0.707; the treble gets the rest, so equal
        // widths give a straight column.
        const float bassShare = 1.0f / std::sqrt(1.0f + r * r);
        const float j = fb * bassShare + ft * (1.0f - bassShare);
        widthScratch[k] = j;
        // j = 0 puts the point half a cell left of the middle, j = 1 in the centre of the
        // outermost column. The right side is its mirror image.
        widthLeftX[k] = (w / 2.0f - cellSize / 2.0f) - j * (w / 2.0f - cellSize);
        widthRightX[k] = w - widthLeftX[k];
        litCell(left, widthLeftX[k], widthY[k]);
        litCell(right, widthRightX[k], widthY[k]);
    }
    markDirty();
}

void QRV0417SidebarSketch::setCrosstalk(float x)
{
    if (crosstalkKnown && x == crosstalk)
        return;
    crosstalk = x;
    crosstalkKnown = true;
    const float w = section->bounds.width;
    const float h = section->bounds.height;
    // At 0 the circles are centred on the left and right edges, and litCell drops the overhanging
    // halves; at 100 both are centred in the middle. At 50 the blend is 0.613, which puts the
    // centres at 0.306 w and 0.694 w.
    const float blend = std::pow(x / 100.0f, 0.707f);
    const float radius = 0.29f * w;
    const float centres[2] = {0.5f * blend * w, ((1.0f - blend) * 0.5f + 0.5f) * w};
    for (std::size_t side = 0; side < 2; ++side)
    {
        // Adding side relies on the right layer's index directly following the left one's; the
        // bias layers need the same.
        auto& layer = cellLayers[crosstalkLeftLayer + side];
        layer.fill(0.0f);
        for (std::size_t i = 0; i < 48; ++i)
        {
            const float angle = static_cast<float>(i) / 48.0f * 2.0f * std::numbers::pi_v<float>;
            auto& p = crosstalkCircles[side][i];
            p = {centres[side] + radius * std::cos(angle), h / 2.0f + radius * std::sin(angle)};
            litCell(layer, p.x, p.y);
        }
    }
    markDirty();
}

// A bias of 50 scales the left block to 0.59 and leaves the right one at full size; -50 does the
// reverse. At either end of a range of 100 the scale is 0.18, so a block never vanishes there.
void QRV0417SidebarSketch::setBias(float b)
{
    if (biasKnown && b == bias)
        return;
    bias = b;
    biasKnown = true;
    const float w = section->bounds.width;
    const float h = section->bounds.height;
    // The block on the side away from the bias shrinks toward its inner edge.
    const float scales[2] = {b > 0.0f ? 1.0f - 0.0082f * b : 1.0f, b <= 0.0f ? 1.0f + 0.0082f * b : 1.0f};
    for (std::size_t side = 0; side < 2; ++side)
    {
        const float s = scales[side];
        auto& layer = cellLayers[biasLeftLayer + side];
        layer.fill(0.0f);
        for (int i = 0; i < gridSize; ++i)
        {
            for (int j = 0; j < gridSize; ++j)
            {
                const float u = static_cast<float>(2 * i + 1) / 24.0f;
                const float v = static_cast<float>(2 * j + 1) / 24.0f;
                // The left block keeps its right edge at 0.4 w and the right block its left edge
                // at 0.6 w, whatever the scale.
                const float x = side == 0 ? 0.4f * w * (1.0f - s) + 0.4f * w * s * u : 0.6f * w + 0.4f * w * s * u;
                // The offset cancels the scale at v = 0.5, so the block shrinks about a fixed
                // height of 0.5625 h.
                const float y = (1.5f - s) * 0.375f * h + 0.75f * h * s * v;
                biasBlocks[side][static_cast<std::size_t>(i * gridSize + j)] = {x, y};
                litCell(layer, x, y);
            }
        }
    }
    markDirty();
}

void QRV0417SidebarSketch::drawCells(gfx::Canvas& canvas, const CellLayer& layer, float opacity,
                                     const gfx::Color4f& colour) const
{
    gfx::Paint dot;
    dot.antiAlias = true;
    dot.color = colour;
    for (std::size_t k = 0; k < cellCount; ++k)
    {
        const float alpha = layer[k] * opacity;
        // Skips unlit cells, and NaN as well.
        if (!(alpha > 0.0f))
            continue;
        dot.color.a = alpha;
        canvas.drawCircle(cellCentres[k].x, cellCentres[k].y, dotRadius, dot);
    }
}

void QRV0417SidebarSketch::draw(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const gfx::Color4f colour {section->colour.red, section->colour.green, section->colour.blue, 1.0f};
    const auto black = withLightness(colour, 0.0f, 1.0f);
    // The cases are the parameter numbers of QRV0417KDJSketch::Parameter and must change with
    // them. In the paired pictures the faint right side is drawn first, so the left one lies on
    // top where they share cells.
    switch (focusIndex)
    {
        case 7:
        case 8:
            drawCells(*canvas, cellLayers[filterLayer], 0.75f, colour);
            return;
        case 5:
            drawCells(*canvas, cellLayers[dampingLayer], 0.75f, colour);
            return;
        case 21:
        case 22:
            drawCells(*canvas, cellLayers[widthRightLayer], 0.25f, black);
            drawCells(*canvas, cellLayers[widthLeftLayer], 0.75f, colour);
            return;
        case 19:
            drawCells(*canvas, cellLayers[crosstalkRightLayer], 0.25f, black);
            drawCells(*canvas, cellLayers[crosstalkLeftLayer], 0.75f, colour);
            return;
        case 20:
            drawCells(*canvas, cellLayers[biasRightLayer], 0.25f, black);
            drawCells(*canvas, cellLayers[biasLeftLayer], 0.75f, colour);
            return;
        default:
            drawLetters(*canvas);
    }
}

// Each call advances the fade by one step, so its speed follows the number of draws and not the
// elapsed time. A mode that matches no letter fades them all out.
void QRV0417SidebarSketch::drawLetters(gfx::Canvas& canvas)
{
    if (!modeKnown)
        return;
    for (std::size_t k = 0; k < letterOpacity.size(); ++k)
    {
        const bool shown = static_cast<int>(k) == shownMode;
        letterTarget[k] = shown ? 1.0f : 0.0f;
        float& opacity = letterOpacity[k];
        // A rising letter goes 0, 0.536, 0.785, 0.9; a falling one 1, 0.88, 0.774.
        opacity = shown ? (opacity - 1.0f) * riseFactor + 1.0f : opacity * fallFactor;
        // The steps only approach the target, so the last thousandth is snapped; the exact
        // comparison that ends the animation depends on it.
        if (std::fabs(opacity - letterTarget[k]) <= 0.001f)
            opacity = letterTarget[k];
    }

    const float w = section->bounds.width;
    const float h = section->bounds.height;
    const auto& c = section->colour;
    for (std::size_t k = 0; k < letterOpacity.size(); ++k)
    {
        if (!(letterOpacity[k] > 0.0f))
            continue;
        const std::uint32_t argb = channel(letterOpacity[k]) << 24 | channel(c.red) << 16 | channel(c.green) << 8
                                   | channel(c.blue);
        const KDJTextStyle style(12, argb, 1, 0xff111111u, 0, 40.0f);
        KDJShapedText text;
        text.shape(letters[k], style);
        const auto& bounds = text.getBounds();
        // The letter's bounds centred in the square.
        text.draw(canvas, w / 2.0f - (bounds.left + bounds.right) / 2.0f, h / 2.0f - (bounds.top + bounds.bottom) / 2.0f);
    }
    // Tested after drawing, so the final opacities are already on the canvas when the redraws
    // stop.
    if (letterOpacity == letterTarget)
        letterAnimating = false;
}
