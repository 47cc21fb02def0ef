/*
 * Composes a frame of a control from a published snapshot, then steps its animations. The message
 * thread fills the staged fields and calls publish, which stamps a generation; paint takes the
 * newest record on the render thread and refreshes its text when the generation is new. A frame is
 * built from the back: hover brackets, then lock hatch, row artwork and the subclass's
 * paintControl, the last three inside an opacity layer when the control is dimmed or flashing. The
 * artwork and the hatch path are cached between frames.
 */
#include "KDJControlPainter.h"
#include "KDJControlSupport.h"

#include "KDDrawingData.h"
#include "KDJLanguage.h"

#include <gfx/Canvas.h>
#include <gfx/Paint.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

namespace juce
{
namespace
{
using KDJControlSupport::channelByte;
using KDJControlSupport::noDocument;

const std::set<unsigned>& noHiddenParameters()
{
    static const std::set<unsigned> none;
    return none;
}

// The flash of a tap: down to half opacity and back, quickest at the start.
float flashFactor(const KDJControl::Painter::AnimationLayer& tap)
{
    if (!tap.running.load())
        return 1.0f;
    const float progress = std::clamp(tap.progress.load(), 0.0f, 1.0f);
    if (progress >= 1.0f)
        return 1.0f;
    // The square root puts the low point at a quarter of the run: progress 0.25 gives sin(pi / 2)
    // = 1 and a factor of 0.5, and the remaining three quarters fade back to 1.
    return 1.0f - 0.5f * std::sin(std::numbers::pi_v<float> * std::sqrt(progress));
}
} // namespace

gfx::Rect KDJControl::Painter::TextData::Runs::bounds() const
{
    gfx::Rect joined;
    for (const auto& run : runs)
        joined = joined.joined(run.getBounds());
    return joined;
}

KDJControl::Painter::AnimationLayer::AnimationLayer()
{
    recompute();
}

void KDJControl::Painter::AnimationLayer::recompute()
{
    // 150 ms at 60 fps makes 9 frames and a step of 1/9. A zero or negative time gives a step of
    // 1, which completes the progress in one advance.
    const float frames = fps * time.load() / 1000.0f;
    const float step = frames > 0.0f ? 1.0f / frames : 1.0f;
    increment.store(step);
    // Applied once a frame, this factor multiplies up to residual over the layer's time. With
    // residual 0 it is 0, so a smoothed value lands on its target at once.
    coefficient.store(std::pow(residual, step));
}

void KDJControl::Painter::AnimationLayer::setTime(float milliseconds)
{
    if (time.exchange(milliseconds) != milliseconds)
        recompute();
}

void KDJControl::Painter::AnimationLayer::start()
{
    progress.store(jumpNextStart || !animated ? 1.0f : 0.0f);
    restartRequested.store(true);
    // Stored last, so an idle layer is not advanced before its progress and restart request are in
    // place.
    running.store(true);
}

void KDJControl::Painter::AnimationLayer::advance()
{
    if (!running.load())
        return;
    const float p = progress.load();
    if (p < 1.0f)
    {
        // A stop request jumps to the end instead of halting midway; the next pass finishes the
        // layer and clears the request.
        progress.store(stopRequest.load() ? 1.0f : std::min(1.0f, p + increment.load()));
        return;
    }
    // With repeatLimit 2 and repeatStep 1 the counter reads 0, 1 and 2 at the ends of the runs, so
    // the layer plays three times; limit 0 plays once.
    if (counter >= repeatLimit || stopRequest.load())
    {
        // A start landing during this pass has set restartRequested, so the exchange keeps the
        // layer running instead of losing it. An ordinary start sets it too, so its run comes
        // through here twice: first running stays on with progress at 1, then it goes off.
        running.store(restartRequested.exchange(false));
        counter = 0;
        fired.store(true);
        stopRequest.store(false);
    }
    else
    {
        counter += repeatStep;
        progress.store(0.0f);
    }
}

KDJControl::Painter::Painter(KDJControl* control, unsigned count, const KDParameterDefinition* definitionRow, float value)
    : row(definitionRow), drawing(KDDrawingJSON::getInstance()), layers(count)
{
    scaffold = control != nullptr ? control->getScaffold().get() : nullptr;
    staged.value = value;
    // The first record gets generation 1 against a taken generation of 0, so the first frame sees
    // it as new.
    publish();
    layers.at(hoverLayer).setTime(500.0f);
    for (auto& l : layers)
        l.start();
}

KDJControl::Painter::~Painter() = default;

void KDJControl::Painter::publish()
{
    mover.staging.data = staged;
    mover.staging.text = stagedText;
    mover.staging.generation = ++publishedGeneration;
    mover.publish();
}

// Call it once a frame: taking a record marks it as seen, so a second call with no publish between
// reports nothing new.
const KDJControl::Painter::Published& KDJControl::Painter::take(bool& isNew)
{
    const auto& taken = mover.consume();
    isNew = taken.generation != takenGeneration;
    takenGeneration = taken.generation;
    return taken;
}

gfx::Color KDJControl::Painter::themeColour(const Data& data) const
{
    const auto& c = data.dark == 1 ? row->darkColour : row->colour;
    return gfx::argb(0xFF, channelByte(c.red), channelByte(c.green), channelByte(c.blue));
}

bool KDJControl::Painter::isRangeHandle() const
{
    return row->upperPartner >= 0 || row->lowerPartner >= 0;
}

void KDJControl::Painter::paint(gfx::Canvas* canvas)
{
    bool isNew = false;
    const auto& published = take(isNew);
    const Data& data = published.data;
    if (isNew)
    {
        // Shared ownership keeps the runs alive while later states are published. Without a text,
        // runsAlpha keeps its last value.
        currentText = published.text;
        if (currentText != nullptr)
            runsAlpha = 1.0f - 0.25f * data.dim;
    }

    // Restoring to this count also closes the opacity layer and any save left open by an
    // exception.
    const int saveCount = canvas->save();
    try
    {
        const gfx::Color theme = themeColour(data);
        // Drawn before the opacity layer opens, so dimming and the tap flash do not fade the
        // brackets.
        if (data.hoverMarkers)
            drawHoverMarkers(*canvas, data, theme);

        float opacity = layers.size() > tapLayer ? flashFactor(layers[tapLayer]) : 1.0f;
        // Range handles skip the flash as well as the dimming, because the layer is opened only
        // here. A fully dimmed control gets 0.4, or 0.2 at the low point of a tap.
        if (!isRangeHandle())
        {
            opacity *= 1.0f - 0.6f * data.dim;
            // Style 3 dims itself.
            if (opacity != 1.0f && row->controlStyle != 3)
                canvas->saveLayer(std::clamp(opacity, 0.0f, 1.0f));
        }

        if (data.lockAllowed && data.locked && row->controlKind != kControlSketch)
            drawLockHatch(*canvas, theme);

        if (!isRangeHandle() && drawsRowArtwork.load())
        {
            drawDrawingLabels(data);
            backgrounds.draw(*canvas);
            labels.draw(*canvas);
        }
        paintControl(canvas, data);
    }
    catch (...)
    {
        // A frame the render thread cannot draw is left out; the next one tries again.
    }

    // Outside the try block, so animations still run on and finish when drawing fails.
    for (auto& l : layers)
        l.advance();
    canvas->restoreToCount(saveCount);
}

void KDJControl::Painter::paintControl(gfx::Canvas*, const Data&)
{
}

void KDJControl::Painter::drawHoverMarkers(gfx::Canvas& canvas, const Data& data, gfx::Color colour)
{
    const float target = data.hovered ? 1.0f : 0.0f;
    const auto& hover = layers.at(hoverLayer);
    // Each frame keeps coefficient times the remaining distance: with 0.5, a fade in goes 0.5,
    // 0.75, 0.875. Once progress reaches 1 the alpha is set exactly to the target.
    if (hover.running.load() && hover.progress.load() < 1.0f)
        hoverAlpha = target + hover.coefficient.load() * (hoverAlpha - target);
    else
        hoverAlpha = target;
    const float alpha = hoverAlpha * 0.65f;
    if (!(alpha > 0.0f))
        return;

    gfx::Paint paint(colour, true);
    paint.color.a = std::min(alpha, 1.0f);
    paint.stroke(1.0f);
    const auto& m = row->markerArea;
    const float left = m.x, top = m.y, right = m.x + m.width, bottom = m.y + m.height;
    constexpr float across = 5.0f, down = 6.0f;
    gfx::Path brackets;
    brackets.moveTo(left + across, top).lineTo(left, top).lineTo(left, top + down);
    brackets.moveTo(right - across, top).lineTo(right, top).lineTo(right, top + down);
    brackets.moveTo(left + across, bottom).lineTo(left, bottom).lineTo(left, bottom - down);
    brackets.moveTo(right - across, bottom).lineTo(right, bottom).lineTo(right, bottom - down);
    canvas.drawPath(brackets, paint);
}

void KDJControl::Painter::buildLockHatch()
{
    lockPathBuilt = true;
    lockPath.reset();
    const auto& frame = row->useFrameArea ? row->frameArea : row->bounds;
    const float W = frame.width, H = frame.height;
    const auto& a = row->activeArea;
    const float horizontalMargin = std::min(a.x, W - a.x - a.width);
    const float verticalMargin = std::min(a.y, H - a.y - a.height);
    // The wider of the two margins sets the band: margins of 4 and 10 give 10, clamped to 6.
    const float band = std::clamp(std::max(horizontalMargin, verticalMargin), 3.0f, 6.0f);

    // Short strokes across the band on all four sides, about 2.5 apart.
    const long across = std::lround((H - 2.0f * band) / 2.5f);
    // The end positions are left to the corners. With H 40 and band 5, across is 12, giving 11
    // strokes from y 7.5 to 32.5. A frame too small for two bands gets none.
    for (long i = 1; across >= 2 && i < across; ++i)
    {
        const float y = band + static_cast<float>(i) * (H - 2.0f * band) / static_cast<float>(across);
        lockPath.moveTo(0.0f, y).lineTo(band, y);
        lockPath.moveTo(W - band, y).lineTo(W, y);
    }
    const long along = std::lround((W - 2.0f * band) / 2.5f);
    for (long i = 1; along >= 2 && i < along; ++i)
    {
        const float x = band + static_cast<float>(i) * (W - 2.0f * band) / static_cast<float>(along);
        lockPath.moveTo(x, 0.0f).lineTo(x, band);
        lockPath.moveTo(x, H - band).lineTo(x, H);
    }
    // Nested corners.
    for (float e = band - 0.5f; e >= 2.0f; e -= 2.5f)
    {
        // A band of 6 gives corners at 5.5 and 3; a band of 3 gives one at 2.5.
        lockPath.moveTo(e, 0.0f).lineTo(e, e).lineTo(0.0f, e);
        lockPath.moveTo(W - e, 0.0f).lineTo(W - e, e).lineTo(W, e);
        lockPath.moveTo(e, H).lineTo(e, H - e).lineTo(0.0f, H - e);
        lockPath.moveTo(W - e, H).lineTo(W - e, H - e).lineTo(W, H - e);
    }
}

void KDJControl::Painter::drawLockHatch(gfx::Canvas& canvas, gfx::Color theme)
{
    if (!lockPathBuilt)
        buildLockHatch();
    const auto high = std::max({gfx::redOf(theme), gfx::greenOf(theme), gfx::blueOf(theme)});
    const auto low = std::min({gfx::redOf(theme), gfx::greenOf(theme), gfx::blueOf(theme)});
    const float lightness = (static_cast<float>(high) + static_cast<float>(low)) / 2.0f / 255.0f;
    // White on light colours, grey on the others.
    gfx::Paint paint(lightness >= 0.8f ? 0x73FFFFFFu : 0x73808080u, true);
    paint.stroke(1.0f);
    canvas.drawPath(lockPath, paint);
}

void KDJControl::Painter::drawDrawingLabels(const Data& data)
{
    const LabelKey key {data.language, data.dark, data.hoverMarkers};
    if (labelsBuilt && key == labelKey)
        return;
    // Stored before the read, so a read that throws is not repeated until the key changes.
    labelKey = key;
    labelsBuilt = true;
    ++labelReads;

    // The translations are merged on the message thread before a language other than English is published:
    // here the document is only read.
    const auto document = drawing->document();
    const auto& root = document != nullptr ? *document : noDocument();
    // The initial dark value of 2 reads the default variant, matching themeColour.
    const char* variant = data.dark == 1 ? "dark" : "default";
    const std::string index = std::to_string(row->index);
    backgrounds = KDDrawingData::fromJSON(KDDrawingData::find(root, {"param-bgs", index}), variant, noHiddenParameters());

    const std::string_view code = data.language == KDJLanguage::English
                                      ? std::string_view("en")
                                      : KDJLanguage::languageCode(static_cast<KDJLanguage::Language>(data.language));
    labels = KDDrawingData::fromJSON(KDDrawingData::findLabels(KDDrawingData::find(root, {"param-labels", index}), code),
                                     variant, noHiddenParameters());
}
} // namespace juce
