#pragma once

#include "dsp/QRVAudioBase.h"
#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVEasingFloat.h"
#include "vector/QRVArray.h"

// Left/right to mid/side and back, with a gain on the side channel. The enable easing blends between the
// untouched and the converted signal (through silence), so switching the stage never clicks.
// The owner renders both easings for the block before encode; decode reads only the enable easing.
class QRVMidSide
{
public:
    explicit QRVMidSide(const QRVAudioBase::Config& config);

    void encode(QRVAudioBuffer& buffer, unsigned n);
    void decode(QRVAudioBuffer& buffer, unsigned n);
    // encode, then decode, in one pass while the stage is fully in.
    void encodeDecode(QRVAudioBuffer& buffer, unsigned n);

    // Enabled and resting there: encode and decode are then plain sums and differences, with no blend.
    bool fullyOn(const QRVAudioBuffer& buffer) const;

    bool enabled = false;
    QRVArray<float> scratch;
    QRVEasingFloat enable;
    QRVEasingFloat sideGain;
    QRVAudioBuffer work;

private:
    bool bypassed(const QRVAudioBuffer& buffer) const;
    void blendInto(QRVAudioBuffer& buffer, unsigned n);
};
