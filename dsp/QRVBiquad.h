#pragma once

#include "dsp/QRVAudioBase.h"
#include "dsp/QRVEasingFloat.h"
#include "dsp/QRVFilterDesign.h"
#include "vector/QRVArray.h"
#include "vector/vQRV_biquad.h"

#include <memory>
#include <vector>

// One channel of a biquad cascade. A new coefficient set is either crossfaded in over 150 ms (the old and the
// new filter run side by side) or applied at once with the filter state restarted.
class QRVBiquad : public QRVAudioBase
{
public:
    QRVBiquad(const Config& config, unsigned maxSections, bool crossfadeChanges);
    ~QRVBiquad() override;
    void reset() override;

    // Filters one channel in place; n is at most the block size.
    void process(float* x, unsigned n);
    // a.process(xa, n) and b.process(xb, n), in step through the kernel while both run one settled cascade of
    // the same length.
    static void processPair(QRVBiquad& a, float* xa, QRVBiquad& b, float* xb, unsigned n);

    unsigned maxSections;
    bool crossfadeChanges;
    // 5 normalised values per section: b0, b1, b2, a1, a2 divided by a0.
    unsigned pendingCount = 0;
    QRVArray<double> pendingCoefficients;
    bool pendingChange = true;
    // designFilter's output area, 6 values per section.
    QRVArray<double> designCoefficients;
    QRVArray<float> scratch;
    vQRV_biquad::Vectorized<float> active;
    vQRV_biquad::Vectorized<float> incoming;
    std::unique_ptr<QRVEasingFloat> fade;

    // Sets every pending section to pass-through.
    void clearPending();
    // Restarts the cascade with the pending sections.
    void takePending();

    // Takes a pending change where it applies at once; true when the block then runs the active cascade alone.
    // Inline: a block asks several filters, and the answer is nearly always a plain yes.
    bool settle()
    {
        if (!crossfadeChanges)
        {
            if (pendingChange)
                takePending();
            return true;
        }
        if (fade->isRamping() || pendingChange)
            return false;
        fade->snapNext = false;
        return true;
    }
    // Settled with no change waiting and every state of the active cascade zero: silence stays silence.
    bool quiet() const;
};

// One QRVBiquad per channel, all designed alike.
class QRVBiquadM : public QRVAudioBaseM
{
public:
    QRVBiquadM(const Config& config, unsigned maxSections, bool crossfadeChanges);
    ~QRVBiquadM() override;

    // Designs channel 0 and hands the same sections to every channel as a pending change. A design with more
    // sections than the cascades hold changes nothing.
    void design(QRVFilterType type, bool invert, double frequency, double gainDb, double q, double order);
    // Filters the first numChannels channels in place, two at a time.
    void process(float* const* channels, unsigned numChannels, unsigned n);
    // a.process(xa, 2, n) and b.process(xb, 2, n) with all four cascades in one vector where they are settled and
    // the kernel can take them; otherwise one after the other.
    static void processTwo(QRVBiquadM& a, float* const* xa, QRVBiquadM& b, float* const* xb, unsigned n);
    bool quiet() const;

    std::vector<std::unique_ptr<QRVBiquad>> filters;
};
