#pragma once

#include "dsp/QRVAbstractDSP.h"

// PLACEHOLDER until the product's reverb DSP is built: the product's parameter slots, meter registry and
// hooks are real, but process only copies the main input to the output (one input channel feeds every output
// channel; outputs without a source are silent).
class QRV0417DSP final : public QRVAbstractDSP
{
public:
    static constexpr unsigned numParameters = 34;
    static constexpr unsigned numMeterIds = 9;

    QRV0417DSP(const HostConfig& config, unsigned oversamplingFactor);
    ~QRV0417DSP() override;

    void process(const QRVAudioBuffer& input, QRVAudioBuffer& output, const QRVAudioBuffer* sidechain,
                 unsigned numSamples, bool sidechainActive) override;
    using QRVAbstractDSP::process;
    void reset() override;

    static float quantiseParameter(unsigned index, float value);
    static float normaliseParameter(unsigned index, float value);
};
