#pragma once

#include "dsp/VerbAllpass.h"

#include <initializer_list>
#include <utility>
#include <vector>

// All-pass stages applied in order. Every stage holds the longest delay the chain is built for; the algorithm
// then gives each stage its own delay and divisor.
template <typename T>
struct VerbAllpassChain
{
    // Stage (delay in ms, divisor). The times are single-precision constants, widened for the sample arithmetic.
    using StageSetting = std::pair<float, float>;

    VerbAllpassChain(float maxDelayMs, double sampleRate, unsigned blockSize, unsigned numStages);

    void configure(std::initializer_list<StageSetting> settings);
    void configureStage(unsigned k, float ms, float divisor);

    // b through every stage, in place; the last stage's outputs times outScale (rounded as a separate scaling pass
    // would round them), written to `feed` as well where given.
    void processBlock(T* b, unsigned n, T outScale = T(1), QRVRealtimeCircBufferSingle<T>* feed = nullptr);
    void processSample(T& s)
    {
        for (auto& stage : stages)
            stage.processSample(s);
    }
    void clear();
    // Every ring of every stage holds only zero bits.
    bool allBitsZero() const;
    // Every ring of every stage holds only zeros, of either sign for float stages.
    bool allZero() const;

    // Delay in samples of a time in ms: half away from zero, never below 1.
    static int delayInSamples(float ms, double sampleRate);

    double sampleRate;
    std::vector<VerbAllpass<T>> stages;
};

template <>
void VerbAllpassChain<float>::processBlock(float* b, unsigned n, float outScale,
                                          QRVRealtimeCircBufferSingle<float>* feed);

extern template struct VerbAllpassChain<int>;
extern template struct VerbAllpassChain<float>;
