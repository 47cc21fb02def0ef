/*
 * Builds an integer reverb from a set of constants and runs its diffusion step. The constructor
 * gives each channel an input chain, two loop chains and two loop delays; processChannelBlock then
 * covers the input chain, and tick the other four. The silence check and the reset walk these same
 * five pieces, so a new piece of state has to join both.
 */
#include "dsp/VerbPresetC.h"

namespace
{
// Climbs from just below 0 to just below 1. A list longer than decayTableSize would not compile,
// and a shorter one would end in zeros.
constexpr float decayTableC[VerbPreset::decayTableSize] = {
    -0.021131694f, 0.25576118f, 0.3554156f,  0.46088082f, 0.68604726f, 0.7738579f,  0.79809165f, 0.8190125f,
    0.8350754f,    0.8511382f,  0.867201f,   0.8779925f,  0.8838092f,  0.8896259f,  0.89544266f, 0.9009186f,
    0.9051613f,    0.909404f,   0.9136467f,  0.9178894f,  0.92213213f, 0.92637485f, 0.9306176f,  0.9348603f,
    0.9383847f,    0.9407263f,  0.94306785f, 0.9454094f,  0.94775105f, 0.9500926f,  0.9524342f,  0.95477575f,
    0.9571173f,    0.95945895f, 0.9618005f,  0.9641421f,  0.96648365f, 0.9688252f,  0.9711668f,  0.9735084f,
    0.97585f,      0.97819155f, 0.9805331f,  0.9828747f,  0.9852163f,  0.9875579f,  0.98989946f, 0.992241f,
    0.9945826f,    0.9969242f};
}

// Values follow the member order of Constants. Each loop chain maximum equals the longest stage of
// either parity: 55.7 among 45.085, 55.7, 43.085 and 53.7, and 82.1 among 80.1, 47.5, 82.1 and
// 49.5. Lengthening such a stage means raising its maximum too.
const VerbDiffusedLoop::Constants VerbPresetC::constants = {
    0.33f, 0.8f, 0.3f,
    {{{6.55f, 9.945f, 13.645f, 18.32f, 36.875f, 60.32f}, {{45.085f, -2.0f}, {55.7f, 2.0f}}, {{80.1f, 2.0f}, {47.5f, 2.0f}}},
     {{5.44f, 10.705f, 12.225f, 19.12f, 39.865f, 54.24f}, {{43.085f, -2.0f}, {53.7f, 2.0f}}, {{82.1f, 2.0f}, {49.5f, 2.0f}}}},
    55.7f, 82.1f,
    72.73f, 81.9f,
    decayTableC};

VerbDiffusedLoop::VerbDiffusedLoop(const Constants& k, unsigned blockSize, double sampleRate, unsigned numChannels)
    : VerbPreset(k.loopGainBase, k.tapWeight1, k.tapWeight2), decayTable(k.decayTable)
{
    inputChain.reserve(numChannels);
    loopChain1.reserve(numChannels);
    loopChain2.reserve(numChannels);
    loopDelay1.reserve(numChannels);
    loopDelay2.reserve(numChannels);

    for (unsigned c = 0; c < numChannels; ++c)
    {
        // Even channels take parity[0], odd ones parity[1]: for channel 3, 3 & 1 = 1, so in preset
        // C its first loop stage is 43.085 ms, where channel 2 has 45.085 ms.
        const ParityConstants& p = k.parity[c & 1u];
        auto& input = inputChain.emplace_back(inputChainMaxMs, sampleRate, blockSize, 6u);
        auto& chain1 = loopChain1.emplace_back(k.loopChain1MaxMs, sampleRate, 1u, 2u);
        auto& chain2 = loopChain2.emplace_back(k.loopChain2MaxMs, sampleRate, 1u, 2u);
        auto& delay1 = loopDelay1.add(k.loopDelay1Ms, sampleRate);
        auto& delay2 = loopDelay2.add(k.loopDelay2Ms, sampleRate);

        for (unsigned s = 0; s < 6; ++s)
            input.configureStage(s, p.inputMs[s], 2.0f);
        for (unsigned s = 0; s < 2; ++s)
        {
            chain1.configureStage(s, p.loopChain1[s].ms, p.loopChain1[s].divisor);
            chain2.configureStage(s, p.loopChain2[s].ms, p.loopChain2[s].divisor);
        }
        delay1.setDelay(k.loopDelay1Ms);
        delay2.setDelay(k.loopDelay2Ms);
    }
}

void VerbDiffusedLoop::processChannelBlock(std::vector<QRVArray<int>>& channels, unsigned c, unsigned n)
{
    inputChain[c].processBlock(channels[c].data(), n);
}

const float* VerbDiffusedLoop::getDecayTable() const
{
    return decayTable;
}

bool VerbDiffusedLoop::isSilent() const
{
    // One piece that still holds signal settles the answer; with no channels the result is true.
    for (std::size_t c = 0; c < inputChain.size(); ++c)
        if (!inputChain[c].allBitsZero() ||
            !loopIsSilent(loopChain1[c], loopDelay1[c], loopChain2[c], loopDelay2[c]))
            return false;
    return true;
}

void VerbDiffusedLoop::reset()
{
    // Nothing here sets the delay times again, so clearing must leave them as the constructor set
    // them.
    for (std::size_t c = 0; c < inputChain.size(); ++c)
    {
        inputChain[c].clear();
        loopChain1[c].clear();
        loopChain2[c].clear();
        loopDelay1[c].clear();
        loopDelay2[c].clear();
    }
}
