#pragma once

#include "QRVAbstractDSP.h"
#include "QRVAudioBuffer.h"

#include <memory>

// Stand-in for the audio engine's facade: built from a configuration, it copies the input to the output
// (one input channel feeds every output channel) until the product's engine takes its place.
class QRVPublicDSP
{
public:
    explicit QRVPublicDSP(const QRVAbstractDSP::HostConfig& config);

    // One piece of a block; allocates nothing.
    void process(const QRVAudioBuffer& input, QRVAudioBuffer& output, const QRVAudioBuffer* sidechain, int numSamples,
                 bool sidechainPresent);

    void setIsPlaying(bool playing);
    bool getIsPlaying() const { return isPlaying; }

    // Re-prepares in place for an unchanged configuration.
    void reset();

    const QRVAbstractDSP::HostConfig& getHostConfig() const { return hostConfig; }
    int getLatencySamples() const { return latencySamples; }
    const std::shared_ptr<QRVAbstractDSP>& getDSP() const { return dsp; }

private:
    const QRVAbstractDSP::HostConfig hostConfig;
    std::shared_ptr<QRVAbstractDSP> dsp;
    int latencySamples = 0;
    bool isPlaying = false;
};
