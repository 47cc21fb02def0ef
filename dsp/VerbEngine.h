#pragma once

#include "dsp/QRVEasingFloat.h"
#include "dsp/VerbPreset.h"
#include "vector/QRVArray.h"
#include "vector/vQRV_biquad.h"

#include <memory>
#include <vector>

// The reverberator of the wet path: runs one of the four algorithms on 32-bit integer samples at 32768 per unit
// and wraps it in a per-sample feedback loop with a damping filter and a decay-dependent loop gain.
class VerbEngine
{
public:
    VerbEngine(unsigned blockSize, double sampleRate, unsigned numChannels);
    ~VerbEngine();

    VerbEngine(const VerbEngine&) = delete;
    VerbEngine& operator=(const VerbEngine&) = delete;

    // 0 A, 1 B, 2 C, 3 D; the switch happens inside process after a 75 ms fade-out.
    void requestMode(int mode);
    // 0.5 .. 25 s; 25 holds the tail for ever.
    void setDecay(float seconds);
    void requestDamping(float dampingPercent, float lowHz, float highHz);
    // In place on the first numChannels buffers. envelope is overwritten; quantStep holds 32768 / 2^bits per
    // sample, of which only the first is read while quantVaries is false.
    void process(std::vector<QRVArray<int>>& channels, float* envelope, const float* quantStep, bool quantVaries,
                 unsigned numSamples);
    void selectPreset();
    // Clears the signal state and starts afresh: a pending mode switch completes at once, and the first targets
    // that follow are taken without a ramp.
    void reset();

    int getCurrentMode() const { return currentMode; }
    int getPendingMode() const { return pendingMode; }
    const VerbPreset* getCurrentPreset() const { return current; }
    const QRVEasingFloat& getTickGain() const { return tickGain; }
    const QRVEasingFloat& getLoopGain() const { return loopGain; }
    const QRVEasingFloat& getModeFade() const { return modeFade; }
    float getDampingFrequency() const { return dampingFrequency; }
    bool isDampingHighPass() const { return dampingHighPass; }
    bool isDampingPending() const { return dampingPending; }
    bool isDampingCrossfading() const { return dampingCrossfading; }

private:
    void designDamping();
    // The running algorithm's and the loop's signal state; fades, targets and the damping design stay.
    void clearSignal();
    void runLoop(std::vector<QRVArray<int>>& channels, unsigned n);

    unsigned numChannels;
    float sampleRate;
    std::vector<int> channelState;
    QRVArray<float> scratch;
    QRVArray<int> loopScratch;
    QRVArray<float> filterScratch;
    float decaySeconds = 5.0f;
    QRVEasingFloat tickGain;
    QRVEasingFloat loopGain;
    int currentMode = 2;
    int pendingMode = 2;
    QRVEasingFloat modeFade;
    VerbPreset* current = nullptr;
    std::unique_ptr<VerbPreset> presetA, presetB, presetC, presetD;
    bool dampingPending = false;
    bool dampingCrossfading = false;
    float dampingFrequency = 0.0f;
    bool dampingHighPass = false;
    using Filter = vQRV_biquad::Biquad<float>;
    std::vector<vQRV_biquad::Scalar<float>> dampingFilters;
    std::vector<vQRV_biquad::Scalar<float>> nextDampingFilters;
    QRVEasingFloat dampingFade;
    // Nothing processed since construction or reset.
    bool silentStart = true;
};
