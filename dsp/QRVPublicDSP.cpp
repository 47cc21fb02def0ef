#include "dsp/QRVPublicDSP.h"

#include "vector/vQRV_dazftzSentry.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr float gainRange = 12.0f;
constexpr double gainRatePerSecond = 240.0;
constexpr float publicRampScale = 0.25f;
constexpr float bypassFadeMs = 50.0f;

unsigned toUnsigned(int x)
{
    return x > 0 ? static_cast<unsigned>(x) : 0u;
}

// The facade's own smoothed values stay outside the DSP's reset chain. A host that prepares with a block size
// of 0 still gets one-frame blocks, as the buffers do.
QRVAudioBase::Config unregistered(const QRVAbstractDSP::HostConfig& c)
{
    return {std::max(c.maxBlockSize, 1), c.sampleRate, nullptr, 1};
}

void setUpGain(QRVEasingFloat& gain, double sampleRate)
{
    gain.range = gainRange;
    gain.maxStep = static_cast<float>(gainRatePerSecond / sampleRate);
    gain.addModifier(QRVEasingFloat::dBToGain);
}

void applyGain(QRVEasingFloat& gain, const QRVAudioBuffer& buffer, unsigned n)
{
    gain.render(n);
    if (gain.isRamping())
    {
        const float* g = gain.values.data();
        for (unsigned c = 0; c < buffer.numChannels; ++c)
            for (unsigned k = 0; k < n; ++k)
                buffer.channels[c][k] *= g[k];
        return;
    }
    const float g = gain.output;
    if (g == 1.0f)
        return;
    for (unsigned c = 0; c < buffer.numChannels; ++c)
        for (unsigned k = 0; k < n; ++k)
            buffer.channels[c][k] *= g;
}
} // namespace

QRVPublicDSP::BypassMixer::BypassMixer(unsigned channels, unsigned blockSize, int latencySamples,
                                       const QRVAudioBase::Config& config)
    : numChannels(channels), latency(latencySamples), dry(channels), fade(config, QRVCrossfaded<float, bool>::linear)
{
    dry.allocate(blockSize);
    fade.setFadeTimeMs(bypassFadeMs);
    fade.setImmediate(true);
    if (latency != 0)
    {
        dryDelay = std::make_unique<QRVDelay<float>>();
        dryDelay->prepare(channels, blockSize, toUnsigned(latency));
    }
}

QRVPublicDSP::QRVPublicDSP(const QRVAbstractDSP::HostConfig& config)
    : hostConfig(config),
      dsp(std::make_shared<QRV0417DSP>(config, 0)),
      inputBuffer(toUnsigned(config.numInputChannels) + toUnsigned(config.numSidechainChannels)),
      outputBuffer(toUnsigned(config.numOutputChannels)),
      inputGain(unregistered(config)),
      outputGain(unregistered(config))
{
    dsp->reset();
    const int latency = dsp->getLatencySamples();
    reportedLatency.store(dsp->getReportedLatencySamples());

    const unsigned blockSize = toUnsigned(config.maxBlockSize);
    const unsigned ci = toUnsigned(config.numInputChannels);
    const unsigned cs = toUnsigned(config.numSidechainChannels);
    inputBuffer.allocate(blockSize);
    mainView.initView(inputBuffer, 0, ci);
    inputView.initView(inputBuffer, 0, ci);
    if (cs > 0)
    {
        sidechainView = std::make_unique<QRVAudioBuffer>();
        sidechainView->initView(inputBuffer, ci, ci + cs);
        sidechainInPlace = std::make_unique<QRVAudioBuffer>();
        sidechainInPlace->initView(inputBuffer, ci, ci + cs);
    }

    bypassMixer = std::make_unique<BypassMixer>(toUnsigned(config.numOutputChannels), blockSize, latency,
                                                unregistered(config));
    setUpGain(inputGain, config.sampleRate);
    setUpGain(outputGain, config.sampleRate);
    // A new facade starts at the gains the first block asks for, as after a reset: a glide from 0 dB would
    // shape the first sound differently from the same sound a moment later.
    inputGain.reset();
    outputGain.reset();
}

void QRVPublicDSP::process(const QRVAudioBuffer& input, QRVAudioBuffer& output, const QRVAudioBuffer& sidechain,
                           unsigned n, bool sidechainActive)
{
    // Nothing to render; the parameter changes wait for the next block.
    if (n == 0)
        return;
    const std::size_t bytes = std::size_t{n} * sizeof(float);
    // The input gain is the only stage that writes to the block before the DSP has copied it: while it rests at
    // unity, the caller's channels are read where they lie instead of being copied first.
    const QRVAbstractDSP& d = *dsp;
    // The DSP only reads the sidechain, so one of the prepared shape is read in place too (an inactive one
    // is never read at all).
    const bool sidechainInPlaceFits =
        !sidechainView || !sidechainActive || sidechain.numChannels == sidechainInPlace->numChannels;
    if (sidechainInPlaceFits && input.numChannels == mainView.numChannels && !d.slot(masterOnOff).changed &&
        !d.slot(inputGainParameter).changed && !inputGain.isRamping() && inputGain.output == 1.0f)
    {
        for (unsigned c = 0; c < inputView.numChannels; ++c)
            inputView.channels[c] = input.channels[c];
        for (unsigned c = 0; c < outputBuffer.numChannels; ++c)
            outputBuffer.channels[c] = output.channels[c];
        outputBuffer.stride = n;
        if (sidechainView && sidechainActive)
        {
            for (unsigned c = 0; c < sidechainInPlace->numChannels; ++c)
                sidechainInPlace->channels[c] = sidechain.channels[c];
            sidechainInPlace->stride = n;
        }
        processBlock(n, sidechainActive, inputView, sidechainInPlace.get());
        return;
    }
    if (!sidechainView)
        inputBuffer.copyFrom(input, n);
    else
    {
        const unsigned mains = std::min(mainView.numChannels, input.numChannels);
        for (unsigned c = 0; c < mains; ++c)
            if (bytes != 0 && mainView.channels[c] != input.channels[c])
                std::memmove(mainView.channels[c], input.channels[c], bytes);
        // An inactive sidechain is never read.
        if (sidechainActive)
            sidechainView->copyFrom(sidechain, n);
    }

    for (unsigned c = 0; c < outputBuffer.numChannels; ++c)
        outputBuffer.channels[c] = output.channels[c];
    outputBuffer.stride = n;

    processBlock(n, sidechainActive, mainView, sidechainView.get());
}

void QRVPublicDSP::processBlock(unsigned n, bool sidechainActive, const QRVAudioBuffer& main,
                                const QRVAudioBuffer* sidechain)
{
    const vQRV_dazftzSentry denormalGuard;
    QRV0417DSP& d = *dsp;
    BypassMixer& bypass = *bypassMixer;

    const auto& power = d.slot(masterOnOff);
    const auto& inGain = d.slot(inputGainParameter);
    const auto& outGain = d.slot(outputGainParameter);
    if (power.changed)
        bypass.fade.requestState(power.value != 0.0f);
    if (power.changed || inGain.changed)
        inputGain.setTarget(power.value * inGain.value, publicRampScale);
    if (power.changed || outGain.changed)
        outputGain.setTarget(outGain.value * power.value, publicRampScale);

    bypass.fade.step();
    bypass.fade.easing.render(n);

    // The delay line needs every block; without one the dry copy is kept only for a block that hears it.
    if (bypass.dryDelay)
    {
        if (main.numChannels == bypass.numChannels)
            bypass.dryDelay->write(main, n);
        else
        {
            bypass.dry.copyFrom(main, n);
            bypass.dryDelay->write(bypass.dry, n);
        }
    }
    else if (bypass.fade.fading || !bypass.fade.state)
        bypass.dry.copyFrom(main, n);

    d.beginBlock();
    applyGain(inputGain, main, n);
    d.process(main, outputBuffer, sidechain, n, sidechainActive);
    d.postProcess(outputBuffer, n);
    applyGain(outputGain, outputBuffer, n);

    const unsigned delay = toUnsigned(reportedLatency.load(std::memory_order_relaxed));
    if (bypass.fade.fading)
    {
        if (bypass.dryDelay)
            bypass.dryDelay->read(delay, bypass.dry, n);
        for (unsigned c = 0; c < outputBuffer.numChannels; ++c)
            bypass.fade.mix(outputBuffer.channels[c], outputBuffer.channels[c], bypass.dry.channels[c], n);
    }
    else if (!bypass.fade.state)
    {
        if (bypass.dryDelay)
            bypass.dryDelay->read(delay, outputBuffer, n);
        else
            outputBuffer.copyFrom(bypass.dry, n);
    }

    d.endBlock();
}

void QRVPublicDSP::reset()
{
    bypassMixer->fade.easing.reset();
    if (bypassMixer->dryDelay)
        bypassMixer->dryDelay->clear();
    inputGain.reset();
    outputGain.reset();
    dsp->reset();
}
