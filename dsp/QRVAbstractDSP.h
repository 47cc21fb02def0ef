#pragma once

#include "QRVHostConfig.h"
#include "dsp/QRVAudioBase.h"
#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVResetter.h"

#include <functional>
#include <memory>
#include <vector>

struct QRVParameterDescriptor;
class MeterMessaging;
class KDJMetaParameter;

// Base of the product's signal processor: the host configuration it was built for and the processing
// configurations derived from it, the parameter slots with their change flags, the host transport, the reset
// registry and the meter registry. The facade drives one block as: setters, beginBlock, process,
// postProcess, endBlock. Change flags live from the setter (or beginBlock) that raised them to endBlock.
class QRVAbstractDSP
{
public:
    using HostConfig = QRVHostConfig;
    using ParameterHook = std::function<float(unsigned, float)>;

    struct ParamSlot
    {
        float value = 0.0f;
        float previous = 0.0f;
        bool changed = true;
        bool rose = false;
        bool fell = false;
    };

    struct EdgeFlag
    {
        bool current = false;
        bool previous = false;
        bool changed = true;
        bool rose = false;
        bool fell = false;

        // Both edges accumulate until endBlock; an unchanged state touches nothing.
        void set(bool v)
        {
            if (v == current)
                return;
            previous = current;
            current = v;
            rose = rose || v;
            fell = fell || !v;
            changed = true;
        }

        void endBlock()
        {
            changed = rose = fell = false;
            previous = current;
        }
    };

    QRVAbstractDSP(const HostConfig& config, unsigned oversampling, const QRVParameterDescriptor* table,
                   unsigned numParams, unsigned numInts, unsigned numMeters, ParameterHook quantise,
                   ParameterHook normalise);
    QRVAbstractDSP(const QRVAbstractDSP&) = delete;
    QRVAbstractDSP& operator=(const QRVAbstractDSP&) = delete;

    virtual ~QRVAbstractDSP();
    // The engine is single precision throughout; the double-precision entry exists only to refuse.
    virtual void process(const double* const* input, double* const* output, unsigned numSamples);
    virtual void process(const QRVAudioBuffer& input, QRVAudioBuffer& output, const QRVAudioBuffer* sidechain,
                         unsigned numSamples, bool sidechainActive) = 0;
    virtual void postProcess(QRVAudioBuffer& output, unsigned numSamples);
    virtual void reservedHookA() {}
    virtual void reset();
    virtual void reservedHookB() {}
    virtual void linkedParameterHook(KDJMetaParameter& changed, KDJMetaParameter& link);
    virtual int getLatencySamples() const { return latency; }
    virtual int getReportedLatencySamples() const { return latency; }
    virtual void reservedHookC() {}
    virtual int reservedQuery() const { return 0; }
    virtual void beginBlock();
    virtual void endBlock();
    virtual void resetHook() {}

    // Callers keep index below numParams.
    void setParameter(unsigned index, bool quantise, float value);
    void setPpqPositionAndBpm(double ppq, double tempo);
    void setIsPlaying(bool p) { playing.set(p); }
    void setTimeInSeconds(double seconds) { timeInSeconds = seconds; }
    void setNonRealtime(bool offline) { nonRealtime = offline; }
    void setFrameRate(int code) { frameRate = code; }

    const ParamSlot& slot(unsigned index) const { return slots[index]; }
    float getParameter(unsigned index) const { return slots[index].value; }
    unsigned getNumParams() const { return numParams; }
    const HostConfig& getHostConfig() const { return hostConfig; }
    unsigned getBlockSize() const { return blockSize; }
    double getSampleRate() const { return sampleRate; }
    unsigned getHostBlockSize() const { return hostBlockSize; }
    double getHostSampleRate() const { return hostSampleRate; }
    unsigned getOversampling() const { return oversampling; }
    int getNumInputChannels() const { return numInputChannels; }
    int getNumOutputChannels() const { return numOutputChannels; }
    int getNumSidechainChannels() const { return numSidechainChannels; }
    const std::shared_ptr<QRVResetter>& getResetter() const { return resetter; }
    const std::shared_ptr<MeterMessaging>& getMeters() const { return meters; }
    const ParameterHook& getNormaliseHook() const { return normaliseHook; }

    double ppqPosition = 0.0;
    double bpm = 0.0;
    bool tempoChanged = true;
    EdgeFlag playing;
    double timeInSeconds = 0.0;
    int frameRate = 0;
    bool nonRealtime = false;
    EdgeFlag meterActive;

protected:
    const HostConfig hostConfig;
    const unsigned oversampling;
    const unsigned blockSize;
    const double sampleRate;
    const unsigned hostBlockSize;
    const double hostSampleRate;
    const int numInputChannels;
    const int numOutputChannels;
    const int numSidechainChannels;

    const unsigned numParams;
    ParameterHook quantiseHook;
    ParameterHook normaliseHook;
    std::vector<ParamSlot> slots;
    // Some slot may carry a change or edge flag since the last endBlock (every slot starts changed).
    bool slotsFlagged = true;
    std::shared_ptr<QRVResetter> resetter;

public:
    const QRVAudioBase::Config mainConfig;
    const QRVAudioBase::Config inputConfig;
    const QRVAudioBase::Config monoConfig;
    const QRVAudioBase::Config stereoConfig;
    const QRVAudioBase::Config hostRateConfig;

protected:
    std::vector<int> ints;
    std::shared_ptr<MeterMessaging> meters;
    int latency = 0;
};
