#pragma once

#include "dsp/QRVEasingFloat.h"
#include "dsp/VerbPreset.h"
#include "vector/QRVArray.h"
#include "vector/vQRV_biquad.h"

#include <memory>
#include <vector>

#include <emmintrin.h>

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

    // The block's bookkeeping before any sample (damping design, gains, fades): process does it unless the owner
    // has, for a look-ahead of the loop.
    void beginBlock(unsigned numSamples);

    // The loop's damping filter over the whole block's feedback, taken one sample at a time in an owner's loop
    // beside recursions of its own: each recursion waits on its own last result, so running them side by side
    // hides the filter's wait. Possible for a stereo engine whose second loop delays reach past the block (every
    // feedback value of the block was written before it) with one-section damping; process filters run by run
    // otherwise. The values are process's own.
    class LoopAhead
    {
    public:
        bool possible() const { return ready; }
        void step(unsigned k)
        {
            const __m128 u =
                _mm_cvtepi32_ps(_mm_setr_epi32(tap[0][k], tap[1][k], tap[0][k], tap[1][k]));
            const __m128 y = _mm_add_ps(_mm_mul_ps(b0, u), s0);
            s0 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(b1, u), s1), _mm_mul_ps(a1, y));
            s1 = _mm_sub_ps(_mm_mul_ps(b2, u), _mm_mul_ps(a2, y));
            alignas(16) float v[4];
            _mm_store_ps(v, y);
            out[0][k] = v[0];
            out[1][k] = v[1];
            out[2][k] = v[2];
            out[3][k] = v[3];
        }

    private:
        friend class VerbEngine;
        bool ready = false;
        const int* tap[2] = {};
        float* out[4] = {};
        // Lanes: the two channels' filters, then, while the damping crossfades, the two incoming ones.
        __m128 b0, b1, b2, a1, a2, s0, s1;
    };
    LoopAhead loopAhead(unsigned numSamples);
    // Takes the filter states on from a look-ahead that ran all its steps.
    void finishLoopAhead(const LoopAhead& ahead);

    // Nothing moving and everything held zero with all its bits: a block of silence gives silence and leaves the
    // engine as it is. Scans the running algorithm's rings.
    bool isSilent() const;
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
    // The running algorithm's longest loop run per channel: its delays are fixed once built.
    std::vector<unsigned> longestRun;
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
    // beginBlock has run for the block process is about to take.
    bool blockBegun = false;
    // The block's damped feedback is in filterScratch and its taps in loopScratch, from a look-ahead.
    bool loopFiltered = false;
};
