#pragma once

#include "dsp/QRV0417RMSGate.h"
#include "dsp/QRVAbstractDSP.h"
#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVBiquad.h"
#include "dsp/QRVEasingFloat.h"
#include "dsp/QRVFAMEQ.h"
#include "dsp/QRVInterpolatedDelay.h"
#include "dsp/QRVMidSide.h"
#include "dsp/VerbEngine.h"
#include "vector/QRVArray.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The product's signal processor: gate/ducker, lo-fi, crosstalk, filter range, the integer reverb engine, band
// limit, pre-delay, width, gains and the equal-power mix. Everything is sized at construction for the host
// configuration's largest block; processing allocates nothing.
class QRV0417DSP final : public QRVAbstractDSP
{
public:
    static constexpr unsigned numParameters = 34;
    static constexpr unsigned numMeterIds = 9;

    enum Parameter : unsigned
    {
        verbDecay = 1,
        verbPredelay = 2,
        verbPredelayNote = 3,
        verbPredelaySync = 4,
        verbDamping = 5,
        verbMode = 6,
        filterRangeLow = 7,
        filterRangeHigh = 8,
        lofiOnOff = 9,
        lofiAmountAnalog = 10,
        lofiAmountDigital = 11,
        gateOnOff = 12,
        masterMix = 16,
        dryGainParameter = 17,
        wetGainParameter = 18,
        stereoCrosstalk = 19,
        stereoBias = 20,
        stereoWidthBass = 21,
        stereoWidthTreble = 22,
        gateTarget = 28,
        gateSidechainSource = 29,
        gateSidechainListen = 30
    };

    QRV0417DSP(const HostConfig& config, unsigned oversamplingFactor);
    ~QRV0417DSP() override;

    void process(const QRVAudioBuffer& input, QRVAudioBuffer& output, const QRVAudioBuffer* sidechain,
                 unsigned numSamples, bool sidechainActive) override;
    using QRVAbstractDSP::process;
    void reset() override;


    static float quantiseParameter(unsigned index, float value);

    // Whether silent blocks may be skipped once the wet path is dormant; off, they are processed like any other
    // (the plain path the tests hold the dormant one to).
    bool skipsSilence = true;
    bool isDormant() const { return dormant; }
    static float normaliseParameter(unsigned index, float value);

    // The pre-delay in ms per output channel for the present parameters and tempo, before the 2050 ms limit.
    void preDelayTimesMs(float* out) const;

    const unsigned numMainChannels;
    const unsigned numOutChannels;

    QRVAudioBuffer mainBuffer;
    QRVEasingFloat decayGain;
    QRVInterpolatedDelay<float> preDelay;
    std::vector<std::unique_ptr<QRVEasingFloat>> preDelaySamples;
    std::vector<unsigned> preDelayLengths;
    float maxPreDelayMs = 2050.0f;
    std::array<float, 6> preDelayNoteLimits {0.0f, 1.0f / 64.0f, 1.0f / 32.0f, 1.0f / 16.0f, 1.0f / 8.0f, 1.0f / 4.0f};
    VerbEngine reverb;
    QRVArray<float> bitScale;
    int intFullScale = 32768;
    QRVArray<float> quantStep;
    QRVEasingFloat bitDepth;
    QRVBiquadM highCut;
    QRVBiquadM lowCut;
    QRVEasingFloat mix;
    QRVAudioBuffer wetBuffer;
    QRVArray<float> wetScratch;
    std::vector<QRVArray<int>> channelScratch;
    QRVFAMEQ<float, double> bandLimit;
    const bool stereo;
    QRVMidSide widthStage;
    QRVAudioBuffer wetOutBuffer;
    QRVAudioBuffer stereoBufferA;
    std::unique_ptr<QRVBiquadM> widthSplit;
    std::unique_ptr<QRVEasingFloat> widthBassMid;
    std::unique_ptr<QRVEasingFloat> widthBassSide;
    std::unique_ptr<QRVEasingFloat> widthTrebleMid;
    std::unique_ptr<QRVEasingFloat> widthTrebleSide;
    QRVMidSide crosstalkStage;
    QRV0417RMSGate gate;
    QRVEasingFloat gateWeightDry;
    QRVEasingFloat gateWeightWetPre;
    QRVEasingFloat gateWeightWetPost;
    QRVEasingFloat dryGain;
    QRVEasingFloat wetGain;
    QRVAudioBuffer sidechainBuffer;
    QRVEasingFloat listen;
    QRVEasingFloat analogDrive;
    QRVEasingFloat analogTrim;
    QRVEasingFloat analogOn;
    QRVAudioBuffer analogBuffer;
    QRVArray<float> analogEnvelope;
    const float envelopeRise;
    const float envelopeFall;
    float analogEnvelopeDb = -96.0f;
    QRVAudioBuffer dryMeterBuffer;
    QRVAudioBuffer wetMeterBuffer;

private:
    // Renders the reverb of one block and mixes it into main in place; the gate has detected the block.
    void processWet(QRVAudioBuffer& main, unsigned numSamples);
    void setSmoothingTargets();
    bool servesAsMain(const QRVAudioBuffer& input, const QRVAudioBuffer& output) const;
    void analogLofi(const QRVAudioBuffer& source, unsigned n);
    // Whether the pre-delay's read for the next n frames lies wholly in what the line holds before they are written.
    bool preDelayPassesBlock(unsigned n) const;
    void writePreDelay(unsigned n);
    void readPreDelay(unsigned n);
    void applyWidth(unsigned n);
    // The width stage before its band split (encode, and the split's input in stereoBufferA) and after it.
    void encodeWidth(unsigned n);
    // encodeWidth of the pre-delayed block read where it lies in the line, into wetOutBuffer and stereoBufferA.
    void encodeWidthFrom(const float* left, const float* right, unsigned n);
    void finishWidth(unsigned n);
    // g = 1 + weight x (gains - 1), into wetScratch; false when it would be 1 throughout (no gate product).
    bool gateFactor(QRVEasingFloat& weight, unsigned n);
    bool metersActive() const;

    std::vector<float> preDelayMs;
    // 2^bits of the last resting bit depth, by its bits.
    std::uint32_t restingScaleBits = 0;
    float restingScale = 1.0f;
    bool restingScaleValid = false;
    // Whether the gate feeds the meters this block.
    bool gateMeters = false;

    // Silence. Once the input has been exact zero long enough for every part of the wet path to hold only zeros
    // (or, for the envelope followers, values a silent block leaves as they are), and nothing is moving, a block
    // of silence gives silence: the path is dormant and such blocks only write zeros, until sound or a change of
    // settings arrives.
    bool nothingChanges() const;
    bool restingForSilence() const;
    void considerDormancy(const QRVAudioBuffer& output, unsigned n);
    // The lo-fi envelope's steps over a silent block, as the block path takes them.
    void followSilence(unsigned n);
    bool dormant = false;
    bool envelopeAtRest = false;
    // Consecutive samples of exactly zero input, of zeros written to the pre-delay line while the input was silent,
    // and the count at which the wet path's memory may be scanned again.
    std::uint64_t silentSamples = 0;
    std::uint64_t quietPreDelaySamples = 0;
    std::uint64_t nextSilenceScan = 0;
};
