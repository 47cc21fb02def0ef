#pragma once

#include "QRVHostConfig.h"

#include <array>

class KDJMetaParameter;

// What the processor calls on the product's DSP: parameter slots, the host transport, the offline flag and
// the link hook. This stand-in stores them and processes nothing.
class QRVAbstractDSP
{
public:
    using HostConfig = QRVHostConfig;

    static constexpr int numSlots = 34;

    virtual ~QRVAbstractDSP() = default;

    // A value equal to the stored one is ignored.
    void setParameter(int index, bool quantise, float value);
    float getParameter(int index) const;

    void setTimeInSeconds(double seconds) { timeInSeconds = seconds; }
    void setPpqPositionAndBpm(double position, double tempo)
    {
        ppqPosition = position;
        bpm = tempo;
    }
    void setFrameRate(int code) { frameRate = code; }
    void setNonRealtime(bool offline) { nonRealtime = offline; }
    void setIsPlaying(bool playing) { isPlaying = playing; }

    // Called for a kind-3 link change; the result is not used.
    virtual bool reservedHook8(KDJMetaParameter& follower, KDJMetaParameter& changed);

    virtual void reset() {}

    int getInternalBlockSize() const { return internalBlockSize; }
    double getInternalSampleRate() const { return internalSampleRate; }

protected:
    int internalBlockSize = 0;
    double internalSampleRate = 0.0;

private:
    std::array<float, numSlots> slots {};
    double timeInSeconds = 0.0;
    double ppqPosition = 0.0;
    double bpm = 0.0;
    int frameRate = 0;
    bool nonRealtime = false;
    bool isPlaying = false;
};
