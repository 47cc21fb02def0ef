#pragma once

#include <memory>

class MeterMessaging;

// The audio configuration as the visuals see it.
struct KDSketchAudioParams
{
    int dspBlockSize = 0;
    int maxBlockSize = 0;
    double dspSampleRate = 0.0;
    double sampleRate = 0.0;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    int latencySamples = 0;
    int inputLayoutKind = -1;
    int outputLayoutKind = -1;
};

// The prepared configuration handed to the editor's timer and to its render thread; the processor exposes
// it as KDJAudioProcessor::AudioParamsForUI. The render thread locks the meter registry before it connects
// the visuals to it.
struct KDJAudioParamsForUI : KDSketchAudioParams
{
    std::weak_ptr<MeterMessaging> meterMessaging;
};
