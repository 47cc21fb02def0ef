#pragma once

#include "QRVHostConfig.h"

#include <array>
#include <cstddef>
#include <vector>

class KDJMetaParameter;

// What the processor calls on the product's DSP: parameter slots, the host transport, the offline flag and
// the link hook. This stand-in stores them, processes nothing, and keeps a short log of the calls so the
// processor's tests can see what reached the DSP and in which order.
class QRVAbstractDSP
{
public:
    using HostConfig = QRVHostConfig;

    struct Call
    {
        enum Kind
        {
            parameter,
            timeInSeconds,
            ppqAndBpm,
            frameRate,
            playing,
            process
        };
        Kind kind;
        double a;
        double b;
    };
    static constexpr std::size_t logCapacity = 512;

    QRVAbstractDSP() { log.reserve(logCapacity); }

    static constexpr int numSlots = 34;

    virtual ~QRVAbstractDSP() = default;

    // A value equal to the stored one is ignored.
    void setParameter(int index, bool quantise, float value);
    float getParameter(int index) const;

    void setTimeInSeconds(double seconds)
    {
        timeInSeconds = seconds;
        note(Call::timeInSeconds, seconds, 0.0);
    }
    void setPpqPositionAndBpm(double position, double tempo)
    {
        ppqPosition = position;
        bpm = tempo;
        note(Call::ppqAndBpm, position, tempo);
    }
    void setFrameRate(int code)
    {
        frameRate = code;
        note(Call::frameRate, code, 0.0);
    }
    void setNonRealtime(bool offline) { nonRealtime = offline; }
    void setIsPlaying(bool playing)
    {
        isPlaying = playing;
        note(Call::playing, playing ? 1.0 : 0.0, 0.0);
    }

    // The calls since the log was last cleared; calls beyond the capacity are not kept.
    const std::vector<Call>& getLog() const { return log; }
    void clearLog() { log.clear(); }
    void note(Call::Kind kind, double a, double b)
    {
        if (log.size() < logCapacity)
            log.push_back({kind, a, b});
    }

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
    std::vector<Call> log;
    double timeInSeconds = 0.0;
    double ppqPosition = 0.0;
    double bpm = 0.0;
    int frameRate = 0;
    bool nonRealtime = false;
    bool isPlaying = false;
};
