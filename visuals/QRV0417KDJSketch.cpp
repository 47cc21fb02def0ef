/*
 * Builds the reverb's main visual from a reverb display, a sidebar, level meters and indicators,
 * and feeds them parameter values, tempo and meter data. The constructor creates and styles the
 * children and, given a registry, registers callbacks through which meter data reaches them
 * directly. updateVisualState carries the parameter values over and marks layers of the reverb
 * display for redrawing when their input changed. hostPositionChanged updates the count of usable
 * note values and raises tempoMoved, from which updateVisualState recomputes the shown pre-delay.
 */
#include "QRV0417KDJSketch.h"

#include "ValueCurves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Milliseconds at one beat per minute of the pre-delay's note values 1/64 to 1/2.
constexpr std::array<float, 6> noteLengths {3750.0f, 7500.0f, 15000.0f, 30000.0f, 60000.0f, 120000.0f};
// The value 1 has no constant: it takes neither factor below and so means straight note values.
constexpr int syncTime = 0;
constexpr int syncDotted = 2;
constexpr int syncTriplet = 3;

// Raises the layer's state to at least 1 and keeps a higher one; a sketch without that layer is
// left alone.
void markDirty(QRVSketch& sketch, std::size_t layer)
{
    if (layer < sketch.layers.size())
        sketch.layers[layer].state = std::max(sketch.layers[layer].state, 1);
}
} // namespace

// Runs backwards: 0 gives 0, -12 already about 0.63, and -72 gives ln(72.6 / 0.6) / ln 121 = 1. x
// has to stay below 0.6, where the logarithm's argument reaches zero.
float QRV0417KDJSketch::rangeMapping(float x)
{
    // The Gate Range scale, ln((r + 0.6) / 0.6) / ln 121, at r = -x; the constants as the scale has them.
    return std::log((0.59999996f - x) / 0.6f) / 4.7957907f;
}

QRV0417KDJSketch::QRV0417KDJSketch(const QRVSketch::VisualParams& visual, const KDSketchAudioParams& audio,
                                   MeterMessaging* registry, Clock steadyClock)
    : KDJSketchAbstract(visual, std::move(steadyClock))
{
    using Preset = QRVLevelMeter::ColorPreset;
    // The first argument is also the id under which the same object is registered at the end. 1
    // and 2 get no registration: the note meter takes its target from updateAvailableNotes, the
    // sidebar its values from updateVisualState.
    dryMeter = std::make_shared<QRVLevelMeter>(3, Preset::neutral);
    wetMeter = std::make_shared<QRVLevelMeter>(4, Preset::neutral);
    reverbDisplay = std::make_shared<QRV0417ReverbSketch>(0, static_cast<float>(audio.dspSampleRate));
    sidebar = std::make_shared<QRV0417SidebarSketch>(2);
    sidechainLed = std::make_shared<QRVLEDMeter>(8);
    sensitivityIndicator = std::make_shared<QRVLevelIndicator>(5, audio, 100.0f);
    sensitivityMeter = std::make_shared<QRVLevelMeter>(6, Preset::neutral);
    rangeMeter = std::make_shared<QRVLevelMeter>(7, Preset::neutral);
    predelayNoteMeter = std::make_shared<QRVLevelMeter>(1, Preset::neutral);

    // Indexed by the note parameter's value, with 0 for no note, so index k matches noteLengths[k
    // - 1]. The table stops at 1/4; updateAvailableNotes handles the sixth value, 1/2, apart.
    noteFractions = {0.0f, 1.0f / 64.0f, 1.0f / 32.0f, 1.0f / 16.0f, 1.0f / 8.0f, 1.0f / 4.0f};
    hostTempo = 120.0f;
    availableNotes = 0.0f;

    addChild(sidebar);
    addChild(reverbDisplay);
    addChild(dryMeter);
    addChild(wetMeter);
    addChild(sensitivityIndicator);
    addChild(sensitivityMeter);
    addChild(rangeMeter);
    addChild(predelayNoteMeter);

    const gfx::Color4f faint {0.0f, 0.0f, 0.0f, 0.2f};
    sensitivityIndicator->mode = 2;
    sensitivityIndicator->markerSide = 3;
    sensitivityIndicator->vertical = false;
    sensitivityIndicator->markerColour = faint;
    sensitivityIndicator->hideAtThreshold = false;
    sensitivityIndicator->thresholdDirection = 0;

    sensitivityMeter->orientation = 1;
    sensitivityMeter->inverted = 1;
    sensitivityMeter->overIndicator = false;
    sensitivityMeter->lowColour = sensitivityMeter->highColour = sensitivityMeter->overColour = faint;
    sensitivityMeter->decibels = false;

    rangeMeter->minimum = -72.0f;
    rangeMeter->maximum = -0.0f;
    rangeMeter->mapping = rangeMapping;
    rangeMeter->attackMs = 20.0f;
    rangeMeter->releaseMs = 20.0f;
    rangeMeter->lowColour = rangeMeter->highColour = rangeMeter->overColour = faint;

    predelayNoteMeter->rawValue = true;
    predelayNoteMeter->decibels = false;
    predelayNoteMeter->orientation = 1;
    predelayNoteMeter->target = 1.0f;
    const gfx::Color4f amber {1.0f, 186.0f / 255.0f, 10.0f / 255.0f, 0.5f};
    predelayNoteMeter->lowColour = predelayNoteMeter->highColour = predelayNoteMeter->overColour = amber;
    // The share of note values that fit is the same signal in both themes: amber, not the neutral white of
    // the other meters, which would read as a level; a little more opaque on the dark panel, where half the
    // amber turns olive.
    const gfx::Color4f darkAmber {amber.r, amber.g, amber.b, 0.65f};
    predelayNoteMeter->darkLowColour = predelayNoteMeter->darkHighColour = predelayNoteMeter->darkOverColour = darkAmber;
    predelayNoteMeter->inverted = 1;

    sidechainLed->ledOffsetX = -2.0f;
    sidechainLed->ledOffsetY = 3.0f;
    sidechainLed->lowColour = faint;
    const auto& sidechain = sectionDefinitions.at(8).colour;
    sidechainLed->highColour = sidechainLed->overColour = {sidechain.red, sidechain.green, sidechain.blue, 1.0f};
    addChild(sidechainLed);

    if (registry == nullptr)
        return;
    // Records sized for the largest block the DSP may push.
    const auto block = static_cast<unsigned>(std::max({audio.dspBlockSize, audio.maxBlockSize, 0}));
    // A negative count would turn into a huge unsigned capacity, so it is raised to 0 before the
    // cast.
    const auto outputs = static_cast<unsigned>(std::max(audio.numOutputChannels, 0));
    const auto inputs = static_cast<unsigned>(std::max(audio.numInputChannels, 0));
    // The callbacks hold shared pointers to the children and never this object, so what they write
    // to stays alive until the registrations are cleared, even if the visual goes first.
    registry->registerArrayMeter(
        0, [display = reverbDisplay](const MeterData& d) { display->onGateHistory(d); }, block);
    registry->registerLevelMeter(3, &QRVLevelMeter::onAudioBuffer, dryMeter, outputs, block);
    registry->registerLevelMeter(4, &QRVLevelMeter::onAudioBuffer, wetMeter, outputs, block);
    registry->registerAudioBufferMeter(
        8, [led = sidechainLed](const MeterData& d) { led->onAudioBuffer(d); }, inputs, block);
    registry->registerArrayMeter(
        5, [indicator = sensitivityIndicator](const MeterData& d) { indicator->onMeterData(d); }, 2);
    registry->registerPointMeter(6, [meter = sensitivityMeter](const MeterData& d) { meter->onPoint(d); });
    registry->registerArrayMeter(
        7, [meter = rangeMeter](const MeterData& d) { meter->onArray(d); }, block);
}

QRV0417KDJSketch::~QRV0417KDJSketch() = default;

// Children with the same zOrder keep the order in which they were added, because the sort is
// stable.
void QRV0417KDJSketch::addChild(std::shared_ptr<QRVSketch> child)
{
    children.push_back(std::move(child));
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return a->zOrder < b->zOrder; });
    visibleChildren.reserve(children.size());
}

// The note count is worked out even for an unchanged tempo: the host may start at the 120 set in
// the constructor, and availableNotes would otherwise stay at its initial 0.
void QRV0417KDJSketch::hostPositionChanged(double tempo)
{
    const auto t = static_cast<float>(tempo);
    if (t != hostTempo)
    {
        hostTempo = t;
        tempoMoved = true;
    }
    updateAvailableNotes();
}

void QRV0417KDJSketch::updateAvailableNotes()
{
    const auto sync = static_cast<int>(*target(verbPredelaySync).value);
    // Half a beat, in whole notes, stretched for the shorter triplets and shortened for the longer dotted
    // notes: the longest note value that fits in 2 s.
    float half = 0.5f * hostTempo / 60.0f;
    if (sync == syncTriplet)
        half *= 1.5f;
    else if (sync == syncDotted)
        half *= 0.6666667f;

    // From 60 up all six values count and half goes unused; the search below could not give 6, as
    // the table's last index is 5.
    if (hostTempo >= 60.0f)
    {
        availableNotes = 6.0f;
        predelayNoteMeter->target = 1.0f;
    }
    else if (hostTempo > 0.0f)
    {
        // At 30 beats per minute half is 0.25, so straight notes reach 1/4, index 5; dotted notes
        // have 0.167 and reach 1/8, index 4. The search relies on noteFractions rising.
        std::size_t last = 0;
        for (std::size_t k = 0; k < noteFractions.size(); ++k)
            if (noteFractions[k] <= half)
                last = k;
        availableNotes = snapValue(verbPredelayNote, static_cast<float>(last));
        predelayNoteMeter->target = availableNotes / 6.0f;
    }
    else
    {
        availableNotes = 0.0f;
        predelayNoteMeter->target = 0.0f;
    }
}

// Sets the opacity together with its target, so the meter switches without a fade.
void QRV0417KDJSketch::showAtOnce(QRVLevelMeter& meter, bool shown)
{
    const float opacity = shown ? 1.0f : 0.0f;
    const bool hidden = !meter.layers.empty() && meter.layers[0].hidden;
    // Only a change redraws: asked every frame, an unchanged meter must cost nothing.
    if (meter.opacity == opacity && meter.opacityTarget == opacity && hidden == !shown)
        return;
    meter.setLayersHidden(!shown);
    meter.opacityTarget = opacity;
    meter.opacity = opacity;
}

void QRV0417KDJSketch::updateVisualState(float)
{
    auto& reverb = *reverbDisplay;
    if (*smoothed(verbDecay).changed)
    {
        reverb.decaySeconds = *smoothed(verbDecay).value;
        markDirty(reverb, 0);
    }

    if (*target(verbMode).changed)
    {
        const auto mode = static_cast<int>(*target(verbMode).value);
        if (mode != reverb.reverbMode)
        {
            reverb.reverbMode = mode;
            markDirty(reverb, 0);
        }
        sidebar->setMode(mode);
    }

    sidebar->setFocusIndex(focusIndex);

    sidebar->setFilterRange(*smoothed(filterLow).value, *smoothed(filterHigh).value);
    sidebar->setDamping(*smoothed(verbDamping).value, false);
    sidebar->setWidth(*smoothed(stereoWidthBass).value, *smoothed(stereoWidthTreble).value);
    sidebar->setCrosstalk(*smoothed(stereoCrosstalk).value);
    sidebar->setBias(*smoothed(stereoBias).value);

    // On only once the switch's fade has fully arrived.
    const bool on = *smoothed(gateOnOff).value == 1.0f;
    if (on != reverb.gateOn)
    {
        reverb.gateOn = on;
        if (on)
            reverb.reset();
    }
    sidechainLed->ledAlpha = on ? 1.0f : 0.3f;
    sensitivityIndicator->enabled = on;
    for (auto* meter : {sensitivityMeter.get(), rangeMeter.get()})
    {
        // A meter that has been drawn fades through its target; one not drawn yet takes its state
        // at once, so the visual does not open with a fade.
        if (meter->hasDrawn)
            meter->opacityTarget = on ? 1.0f : 0.0f;
        else
            showAtOnce(*meter, on);
    }
    // While on the band moves with the gain's history, and only then (a steady gain leaves it as it is); one
    // more drawing after the switch clears it.
    if ((on && reverb.takeHistoryMoved()) || *target(gateOnOff).changed)
        markDirty(reverb, 1);

    // The note count has to be brought up to date before the pre-delay below, which is capped by
    // it.
    const bool syncChanged = *target(verbPredelaySync).changed;
    if (syncChanged)
        updateAvailableNotes();
    const auto sync = static_cast<int>(*target(verbPredelaySync).value);
    showAtOnce(*predelayNoteMeter, sync != syncTime);

    if (syncChanged || *target(verbPredelay).changed || *target(verbPredelayNote).changed || tempoMoved)
    {
        tempoMoved = false;
        float predelay = 0.0f;
        if (sync == syncTime)
        {
            predelay = *target(verbPredelay).value;
        }
        else if (hostTempo > 0.0f)
        {
            // Note values count from 1, so 0 gives index -1 and no length. At a tempo of 120,
            // value 5 gives index 4 and 60000 / 120 = 500 ms, as a triplet 333 ms, dotted 750 ms.
            const int i = static_cast<int>(std::min(availableNotes, *target(verbPredelayNote).value)) - 1;
            predelay = (i >= 0 && i < static_cast<int>(noteLengths.size()) ? noteLengths[static_cast<std::size_t>(i)] : 0.0f)
                       / hostTempo;
            if (sync == syncTriplet)
                predelay *= 0.6666667f;
            else if (sync == syncDotted)
                predelay *= 1.5f;
        }
        // The display gets 15 ms less than the pre-delay: 500 ms goes in as 485. A synced
        // pre-delay without a tempo gives the same -15 as one of 0 ms.
        reverb.predelayShownMs = sync != syncTime && hostTempo <= 0.0f ? -15.0f : predelay - 15.0f;
        markDirty(reverb, 0);
    }

    auto& indicator = *sensitivityIndicator;
    indicator.thresholdValue = *smoothed(gateSensitivity).value;
    indicator.visible = 1.0f;
    // The constructor turns hideAtThreshold off, so the indicator stays visible unless that is set
    // later. Then direction 0 hides it once the shown value reaches the threshold, another
    // direction while the value is at or below it; equal values hide it either way.
    if (indicator.hideAtThreshold)
    {
        const bool hide = indicator.thresholdDirection == 0 ? indicator.shownValue >= indicator.thresholdValue
                                                            : indicator.thresholdValue >= indicator.shownValue;
        indicator.visible = hide ? 0.0f : 1.0f;
    }
}
