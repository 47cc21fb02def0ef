#include "dsp/QRV0417DSP.h"

#include "QRVParameterDescriptor.h"
#include "ValueCurves.h"

#include <algorithm>
#include <cstring>

QRV0417DSP::QRV0417DSP(const HostConfig& config, unsigned factor)
    : QRVAbstractDSP(config, factor, parameterDescriptors.data(), numParameters, 0, numMeterIds,
                     &QRV0417DSP::quantiseParameter, &QRV0417DSP::normaliseParameter)
{
}

QRV0417DSP::~QRV0417DSP() = default;

float QRV0417DSP::quantiseParameter(unsigned index, float value)
{
    return snapValue(index, value);
}

float QRV0417DSP::normaliseParameter(unsigned index, float value)
{
    return valueToNormalised(index, value);
}

void QRV0417DSP::process(const QRVAudioBuffer& input, QRVAudioBuffer& output, const QRVAudioBuffer*, unsigned n,
                         bool)
{
    output.copyFrom(input, n);
    const unsigned covered = input.numChannels == 1 ? output.numChannels : std::min(input.numChannels, output.numChannels);
    for (unsigned c = covered; c < output.numChannels; ++c)
        std::memset(output.channels[c], 0, std::size_t{n} * sizeof(float));
}

void QRV0417DSP::reset()
{
    QRVAbstractDSP::reset();
}
