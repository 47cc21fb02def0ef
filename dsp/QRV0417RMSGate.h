#pragma once

#include "dsp/QRVAbstractDSP.h"
#include "dsp/QRVAudioBase.h"
#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVBiquad.h"
#include "dsp/QRVConsec.h"
#include "dsp/QRVMirrorRingBuffer.h"
#include "vector/QRVArray.h"

#include <cstdint>

#include <emmintrin.h>

class MeterMessaging;

// The gate and ducker: turns the detector signal into a per-sample gain curve between the range floor and 1
// (inverted in duck mode). Per block the owner runs updateParameters, then process; the curve is in `gains`.
class QRV0417RMSGate : public QRVAudioBaseM
{
public:
    // Parameter indices the gate reads.
    enum Param : unsigned
    {
        gateOnOff = 12,
        gateTime = 13,
        gateTimeNote = 14,
        gateTimeSync = 15,
        gateAttack = 23,
        gateRelease = 24,
        gateSensitivity = 25,
        gateMode = 26,
        gateDetection = 27,
        gateTarget = 28,
        gateSidechainSource = 29,
        gateRange = 31
    };

    enum Detection
    {
        transient = 0,
        classic = 1,
        dynamic = 2
    };

    // How much of the gate each path of the wet path takes, by "Gate Target" index 0..4; any other index
    // gates nothing.
    struct TargetWeights
    {
        float dry, wetPre, wetPost;
    };
    static TargetWeights targetWeights(float target);

    // The signal the gate listens to this block: the external sidechain only when the host delivers one and
    // the gate is on with its source set to external.
    static const QRVAudioBuffer& detectorSource(const QRVAudioBuffer& main, const QRVAudioBuffer* sidechain,
                                                bool sidechainActive, float sourceParam, float gateOnParam);

    explicit QRV0417RMSGate(const Config& config);
    ~QRV0417RMSGate() override;
    void reset() override;

    void setDetectorFilter(bool on, int detectionMode);

    // params is indexed by parameter index; only the flagged items are recomputed. A tempo that is not
    // positive keeps the last positive one (120 bpm before any).
    void updateParameters(const QRVAbstractDSP::ParamSlot* params, double bpm, bool tempoChanged);

    // Gate steps for one block of n <= N samples: the raw curve (computeGains), then the smoother (smooth).
    void process(const QRVAudioBuffer& source, unsigned n, bool metersActive);
    void computeGains(const QRVAudioBuffer& source, unsigned n, bool metersActive);
    // computeGains in three steps, for an owner that runs the envelope follower beside recursions of its own
    // (each recursion waits on its own last result, so two in one loop cost about what one does): detect forms
    // the peak curve, followStep takes the envelope one sample on, finishGains turns the envelope into the curve.
    void detect(const QRVAudioBuffer& source, unsigned n, bool metersActive);
    const float* peaks() const { return peakDetector.output.data(); }
    // e = (e - in) x c + in in the low lane, c the fast rise or, in dynamic detection while the input is at or
    // below e, the slow fall: chosen by a mask, as noise would mispredict a branch about every other sample.
    template <bool Dynamic>
    __m128 followStep(__m128 e, __m128 in) const
    {
        __m128 c = _mm_set_ss(envelopeRise);
        if constexpr (Dynamic)
        {
            const __m128 falling = _mm_cmple_ss(in, e);
            c = _mm_or_ps(_mm_and_ps(falling, _mm_set_ss(envelopeFall)), _mm_andnot_ps(falling, c));
        }
        return _mm_add_ss(_mm_mul_ss(_mm_sub_ss(e, in), c), in);
    }
    void finishGains(unsigned n, bool metersActive);
    // Off, its curve settled at one and its envelope at zero, with a history of silence at least as long as its
    // windows: a silent block leaves it as it is.
    bool isSilent(std::uint64_t silentSamples) const;
    void smooth(unsigned n);

    // Pushes the gain curve (meters 0 and 7) and the sensitivity level, clamped to 0..100 (meters 5 and 6).
    void pushMeters(MeterMessaging& meters, unsigned n) const;

    float rate;
    QRVAudioBuffer detectorBuffer;
    QRVArray<float> ratio;
    QRVArray<float> rmsCopy;
    QRVArray<float> gains;
    // Set by smooth: this block's curve is exactly 1 throughout (the gate is off and settled).
    bool unity = false;
    QRVArray<float> envelope;
    int duck = 0;
    int detection = transient;
    float floorGain = 1.0f;
    bool open = false;
    std::uint64_t holdCounter = 0;
    float heldValue = 0.0f;
    float retriggerFactor = 1.41253746f;
    float holdSamples;
    std::unique_ptr<QRVBiquadM> detectorFilter;
    float transientThresholdDb = -4.5f;
    float levelThresholdDb = 0.0f;
    float envelopeRise;
    float envelopeFall;
    float envelopeState = 0.0f;
    unsigned peakWindow;
    QRVConsecMaxMag<float> peakDetector;
    unsigned rmsWindow;
    QRVConsecRms<float> rmsDetector;
    QRVMirrorRingBuffer history;
    float gainState = 0.0f;
    // Set by construction and reset: the next smoothing starts where silence leaves the gain, not at 0.
    bool startAtRest = true;
    float attackCoefficient;
    float releaseCoefficient;
    bool gateOn = false;

    // Raw, before the clamp to 0..100 that the meters apply; 100 when not computed.
    float sensitivityLevel = 100.0f;
    float lastValidTempo = 120.0f;

private:
    // Settles the detector filter; true when it then has no section to run (its block would leave the signal).
    bool filterPassesThrough();
    void transientGains(unsigned n);
    void classicGains(unsigned n);
    void dynamicGains(unsigned n);
    float computeSensitivityLevel(unsigned n) const;
};
