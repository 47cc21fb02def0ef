/*
 * Wraps a DSP that keeps only the block size and sample rate, while the facade itself copies audio
 * in process(). Play state and resets are forwarded to that DSP, which is reset once on
 * construction.
 */
#include "QRVPublicDSP.h"

#include <algorithm>
#include <cstring>

namespace
{
class PassThroughDSP final : public QRVAbstractDSP
{
public:
    explicit PassThroughDSP(const HostConfig& config)
    {
        internalBlockSize = config.maxBlockSize;
        internalSampleRate = config.sampleRate;
    }
};
} // namespace

QRVPublicDSP::QRVPublicDSP(const QRVAbstractDSP::HostConfig& config)
    : hostConfig(config), dsp(std::make_shared<PassThroughDSP>(config))
{
    dsp->reset();
}

void QRVPublicDSP::process(const QRVAudioBuffer& input, QRVAudioBuffer& output, const QRVAudioBuffer*, int numSamples,
                           bool)
{
    // Must come before the cast to std::size_t below, where a negative count would become a huge
    // byte count.
    if (numSamples <= 0)
        return;
    dsp->note(QRVAbstractDSP::Call::process, numSamples, 0.0);
    const auto bytes = static_cast<std::size_t>(numSamples) * sizeof(float);
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        float* const out = output.getChannel(ch);
        if (out == nullptr)
            continue;
        // Outputs beyond the last input reuse it: with one input, outputs 0 and 1 both read
        // channel 0. With no inputs this is -1 and the output is silenced.
        const int source = std::min(ch, input.getNumChannels() - 1);
        const float* const in = source >= 0 ? input.getChannel(source) : nullptr;
        if (in == nullptr)
            std::memset(out, 0, bytes);
        else if (in != out)
            std::memmove(out, in, bytes);
    }
}

void QRVPublicDSP::setIsPlaying(bool playing)
{
    isPlaying = playing;
    dsp->setIsPlaying(playing);
}

void QRVPublicDSP::reset()
{
    dsp->reset();
}
