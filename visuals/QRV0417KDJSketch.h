#pragma once

#include "KDJAudioParamsForUI.h"
#include "KDJSketchAbstract.h"
#include "MeterMessaging.h"
#include "QRV0417ReverbSketch.h"
#include "QRV0417SidebarSketch.h"
#include "QRVLEDMeter.h"
#include "QRVLevelIndicator.h"
#include "QRVLevelMeter.h"

#include <memory>
#include <vector>

// The product's main visual: one child per UI section (the reverb display, the sidebar, the level meters,
// the detector's marker and the sidechain LED), wired to the DSP's meters and driven by the parameter
// values every frame. Built, driven and destroyed on the render thread by the visual host.
class QRV0417KDJSketch : public KDJSketchAbstract
{
public:
    // Parameters the visual state reads.
    enum Parameter : int
    {
        verbDecay = 1,
        verbPredelay = 2,
        verbPredelayNote = 3,
        verbPredelaySync = 4,
        verbDamping = 5,
        verbMode = 6,
        filterLow = 7,
        filterHigh = 8,
        gateOnOff = 12,
        stereoCrosstalk = 19,
        stereoBias = 20,
        stereoWidthBass = 21,
        stereoWidthTreble = 22,
        gateSensitivity = 25
    };

    // registry may be null: the visual then works without meter data. Throws what a child's construction
    // throws (an unknown section, no memory).
    QRV0417KDJSketch(const QRVSketch::VisualParams& visual, const KDSketchAudioParams& audio, MeterMessaging* registry,
                     Clock steadyClock = QRVSketchCompositor::steadyMilliseconds);
    ~QRV0417KDJSketch() override;

    // Appends a child and keeps the children in z-order, equal ones in the order they came.
    void addChild(std::shared_ptr<QRVSketch> child);

    void updateVisualState(float dt) override;
    void hostPositionChanged(double tempo) override;
    // How many pre-delay note values fit at the tempo and sync mode; the pre-delay meter shows the share.
    void updateAvailableNotes();

    // The Range meter's position of a gain reduction in dB (-72 to 0): its place on the Gate Range scale.
    static float rangeMapping(float reductionDb);

    std::shared_ptr<QRVLevelMeter> dryMeter;
    std::shared_ptr<QRVLevelMeter> wetMeter;
    std::shared_ptr<QRV0417ReverbSketch> reverbDisplay;
    std::shared_ptr<QRV0417SidebarSketch> sidebar;
    std::shared_ptr<QRVLEDMeter> sidechainLed;
    std::shared_ptr<QRVLevelIndicator> sensitivityIndicator;
    std::shared_ptr<QRVLevelMeter> sensitivityMeter;
    std::shared_ptr<QRVLevelMeter> rangeMeter;
    std::shared_ptr<QRVLevelMeter> predelayNoteMeter;
    std::vector<float> noteFractions;
    float hostTempo = 120.0f;
    float availableNotes = 0.0f;

private:
    const ParameterView& target(int index) const { return targetView[static_cast<std::size_t>(index)]; }
    const ParameterView& smoothed(int index) const { return smoothedView[static_cast<std::size_t>(index)]; }
    // Shows or hides a meter at once, drawn yet or not.
    static void showAtOnce(QRVLevelMeter& meter, bool shown);

    // A tempo change moves the pre-delay of a note-synced envelope even when no parameter changed.
    bool tempoMoved = false;
};
