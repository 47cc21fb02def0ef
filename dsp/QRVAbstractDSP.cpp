/*
 * Holds the state that carries a processor from one host block to the next: sizes and rates scaled
 * by the oversampling factor, parameter slots with their change flags, and the transport. Setters
 * raise flags, beginBlock adds the meter edge and may call the reset hook, and endBlock clears
 * what was raised. The processing configurations built here all share one resetter, which reset()
 * triggers.
 */
#include "dsp/QRVAbstractDSP.h"

#include "QRVParameterDescriptor.h"
#include "dsp/QRVResettable.h"
#include "visuals/MeterMessaging.h"

#include <algorithm>
#include <stdexcept>

namespace
{
unsigned factorOf(unsigned oversampling)
{
    // Zero counts as no oversampling; it would otherwise make the derived block size and sample
    // rate zero.
    return oversampling == 0 ? 1u : oversampling;
}
} // namespace

// Members initialise in declaration order, so the configurations can use the sizes, rates and
// resetter set before them. A host block of 512 at 48000 Hz with a factor of 2 gives mainConfig
// 1024 and 96000, but hostRateConfig 512 and 48000.
QRVAbstractDSP::QRVAbstractDSP(const HostConfig& config, unsigned overs, const QRVParameterDescriptor* table,
                               unsigned n, unsigned numInts, unsigned numMeters, ParameterHook quantise,
                               ParameterHook normalise)
    : hostConfig(config),
      oversampling(factorOf(overs)),
      blockSize(static_cast<unsigned>(config.maxBlockSize) * oversampling),
      sampleRate(config.sampleRate * oversampling),
      hostBlockSize(static_cast<unsigned>(config.maxBlockSize)),
      hostSampleRate(config.sampleRate),
      numInputChannels(config.numInputChannels),
      numOutputChannels(config.numOutputChannels),
      numSidechainChannels(config.numSidechainChannels),
      numParams(n),
      quantiseHook(std::move(quantise)),
      normaliseHook(std::move(normalise)),
      slots(n),
      resetter(std::make_shared<QRVResetter>()),
      mainConfig {static_cast<int>(blockSize), sampleRate, resetter, std::max(numInputChannels, numOutputChannels)},
      inputConfig {static_cast<int>(blockSize), sampleRate, resetter, numInputChannels},
      monoConfig {static_cast<int>(blockSize), sampleRate, resetter, 1},
      stereoConfig {static_cast<int>(blockSize), sampleRate, resetter, 2},
      hostRateConfig {static_cast<int>(hostBlockSize), hostSampleRate, resetter,
                      std::max(numInputChannels, numOutputChannels)},
      ints(numInts, 0),
      meters(std::make_shared<MeterMessaging>(numMeters))
{
    // The table needs at least numParams entries. The changed flags start raised, so the first
    // block sees every parameter as new.
    for (unsigned i = 0; i < numParams; ++i)
        slots[i].value = slots[i].previous = table[i].defaultValue;
}

QRVAbstractDSP::~QRVAbstractDSP() = default;

void QRVAbstractDSP::process(const double* const*, double* const*, unsigned)
{
    throw std::runtime_error("Unimplemented 64-bit process function!");
}

void QRVAbstractDSP::postProcess(QRVAudioBuffer&, unsigned)
{
}

void QRVAbstractDSP::reset()
{
    // Registered objects are reset before the hook, so an override of the hook runs after them.
    resetter->resetAll();
    resetHook();
}

void QRVAbstractDSP::linkedParameterHook(KDJMetaParameter&, KDJMetaParameter&)
{
}

void QRVAbstractDSP::setParameter(unsigned index, bool quantise, float value)
{
    ParamSlot& s = slots[index];
    if (value == s.value)
        return;
    if (quantise)
    {
        value = quantiseHook(index, value);
        // Quantising can land on the value already held, which must not raise a flag.
        if (value == s.value)
            return;
    }
    const float old = s.value;
    // This is the value before the latest call, not the one at block start: going 1, 3, 2 within a
    // block leaves previous at 3 with both rose and fell set.
    s.previous = old;
    s.value = value;
    s.rose = s.rose || value > old;
    s.fell = s.fell || value < old;
    s.changed = true;
    slotsFlagged = true;
}

void QRVAbstractDSP::setPpqPositionAndBpm(double ppq, double tempo)
{
    // Compare before bpm is overwritten below, or no change would ever show.
    tempoChanged = tempo != bpm;
    ppqPosition = ppq;
    bpm = tempo;
}

void QRVAbstractDSP::beginBlock()
{
    const bool consumer = meters != nullptr && meters->isActive();
    meterActive.set(consumer);
    // Starting playback restarts the processor's own state through the hook alone; offline
    // rendering skips this.
    if (playing.changed && playing.current && !nonRealtime)
        resetHook();
}

void QRVAbstractDSP::endBlock()
{
    // Without a change since the last block every slot is clear already and holds its previous value.
    if (slotsFlagged)
        for (ParamSlot& s : slots)
        {
            s.changed = s.rose = s.fell = false;
            s.previous = s.value;
        }
    slotsFlagged = false;
    playing.endBlock();
    meterActive.endBlock();
    tempoChanged = false;
}
