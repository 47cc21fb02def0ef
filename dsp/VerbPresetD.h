/*
 * Supplies its own set of constants to VerbDiffusedLoop, which does all the processing.
 */
#pragma once

#include "dsp/VerbPresetC.h"

// "A larger cavern".
class VerbPresetD final : public VerbDiffusedLoop
{
public:
    static const Constants constants;
    VerbPresetD(unsigned blockSize, double sampleRate, unsigned numChannels)
        : VerbDiffusedLoop(constants, blockSize, sampleRate, numChannels)
    {
    }
};
