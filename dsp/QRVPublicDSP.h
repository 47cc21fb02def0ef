#pragma once

#include "dsp/QRV0417DSP.h"
#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVCrossfaded.h"
#include "dsp/QRVDelay.h"
#include "dsp/QRVEasingFloat.h"

#include <atomic>
#include <memory>

// What the processor owns for one host configuration: the product DSP with its buffers, the input and output
// gains around it, and the click-free switch between the processed signal and the dry input. Built and reset
// on the message thread while no block runs; process runs on the audio thread and allocates nothing.
class QRVPublicDSP
{
public:
    struct BypassMixer
    {
        BypassMixer(unsigned channels, unsigned blockSize, int latencySamples, const QRVAudioBase::Config& config);

        unsigned numChannels;
        int latency;
        QRVAudioBuffer dry;
        QRVCrossfaded<float, bool> fade; // true: processed
        std::unique_ptr<QRVDelay<float>> dryDelay;
    };

    explicit QRVPublicDSP(const QRVAbstractDSP::HostConfig& config);

    // numSamples is at most the configuration's block size; output may be the input's channels.
    void process(const QRVAudioBuffer& input, QRVAudioBuffer& output, const QRVAudioBuffer& sidechain,
                 unsigned numSamples, bool sidechainActive);

    // Re-prepares in place for an unchanged configuration: the next targets are taken without a ramp.
    void reset();
    void setIsPlaying(bool playing) { dsp->setIsPlaying(playing); }

    const QRVAbstractDSP::HostConfig& getHostConfig() const { return hostConfig; }
    const std::shared_ptr<QRV0417DSP>& getDSP() const { return dsp; }
    int getLatencySamples() const { return reportedLatency.load(); }

    static constexpr unsigned masterOnOff = 0;
    static constexpr unsigned inputGainParameter = 32;
    static constexpr unsigned outputGainParameter = 33;

private:
    // The block on main, the input's channels or the facade's copy of them.
    void processBlock(unsigned numSamples, bool sidechainActive, const QRVAudioBuffer& main,
                      const QRVAudioBuffer* sidechain);

    const QRVAbstractDSP::HostConfig hostConfig;
    std::shared_ptr<QRV0417DSP> dsp;
    std::atomic<int> reportedLatency {0};
    QRVAudioBuffer inputBuffer;
    QRVAudioBuffer mainView;
    // A view on the caller's input channels, for a block the input gain leaves as it is.
    QRVAudioBuffer inputView;
    std::unique_ptr<QRVAudioBuffer> sidechainView;
    // A view on the caller's sidechain channels, read where they lie in the same blocks as inputView.
    std::unique_ptr<QRVAudioBuffer> sidechainInPlace;
    QRVAudioBuffer outputBuffer;
    std::unique_ptr<BypassMixer> bypassMixer;
    QRVEasingFloat inputGain;
    QRVEasingFloat outputGain;
};
