/*
 * Gives audio objects their block size, sample rate and, where needed, channel count from one
 * configuration, and passes its resetter to the resettable base.
 */
#pragma once

#include "dsp/QRVResettable.h"

#include <memory>

class QRVAudioBase : public QRVResettable
{
public:
    // The counts are signed here but stored unsigned, so they must not be negative: -1 would
    // become 4294967295.
    struct Config
    {
        int blockSize = 0;
        double sampleRate = 0.0;
        std::shared_ptr<QRVResetter> resetter;
        int numChannels = 1;
    };

    explicit QRVAudioBase(const Config& config)
        : QRVResettable(config.resetter), blockSize(static_cast<unsigned>(config.blockSize)), sampleRate(config.sampleRate)
    {
    }

    unsigned blockSize;
    double sampleRate;
};

// Base of multichannel objects; the channel count comes from the configuration.
class QRVAudioBaseM : public QRVAudioBase
{
public:
    explicit QRVAudioBaseM(const Config& config)
        : QRVAudioBase(config), numChannels(static_cast<unsigned>(config.numChannels))
    {
    }

    unsigned numChannels;
};
