#pragma once

#include <vector>

// The audio configuration a DSP is built from. QRVAbstractDSP exposes it as QRVAbstractDSP::HostConfig;
// it is kept free of the framework so the DSP library can use it without the plug-in core.
//
// Any difference in any field means the DSP has to be rebuilt, so equality is strict: a NaN sample rate
// never compares equal, not even to itself.
struct QRVHostConfig
{
    // The rates the product is built for. Its delay lines and filters are sized and tuned from the rate, so a
    // rate outside these (or none at all) is refused wherever a host can be told, and never prepared for.
    static constexpr double minimumSampleRate = 8000.0;
    static constexpr double maximumSampleRate = 768000.0;
    // The longest block anything is sized for, whatever a host announces: every announced sample costs buffer
    // memory in the framework's wrappers and the DSP, and longer blocks are processed in pieces of this length.
    static constexpr int largestPreparedBlock = 16384;

    static constexpr bool isSupportedSampleRate(double rate)
    {
        return rate >= minimumSampleRate && rate <= maximumSampleRate;
    }

    int maxBlockSize = 0;
    double sampleRate = 0.0;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    int numSidechainChannels = 0;
    int inputLayoutKind = -1;
    int outputLayoutKind = -1;
    int sidechainLayoutKind = -1;
    std::vector<int> channelRoles;
    int pluginFormat = 0;

    friend bool operator==(const QRVHostConfig& a, const QRVHostConfig& b)
    {
        return a.maxBlockSize == b.maxBlockSize && a.sampleRate == b.sampleRate
            && a.numInputChannels == b.numInputChannels && a.numOutputChannels == b.numOutputChannels
            && a.numSidechainChannels == b.numSidechainChannels && a.inputLayoutKind == b.inputLayoutKind
            && a.outputLayoutKind == b.outputLayoutKind && a.sidechainLayoutKind == b.sidechainLayoutKind
            && a.channelRoles == b.channelRoles && a.pluginFormat == b.pluginFormat;
    }

    friend bool operator!=(const QRVHostConfig& a, const QRVHostConfig& b) { return !(a == b); }
};
