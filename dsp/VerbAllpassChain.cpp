/*
 * Passes a block through a series of all-pass stages, where each later stage takes its input
 * history from the output ring of the stage before it. The constructor sizes the rings for the
 * longest delay, and the configure calls then turn milliseconds into sample delays and set the
 * divisors. The int chain runs one stage at a time over the block, the float chain two.
 */
#include "dsp/VerbAllpassChain.h"

#include <algorithm>
#include <cmath>

template <typename T>
VerbAllpassChain<T>::VerbAllpassChain(float maxDelayMs, double rate, unsigned blockSize, unsigned numStages)
    : sampleRate(rate)
{
    // Room for the longest delay, rounded up, plus one block: 1 ms at 44100 Hz is 44.1 samples, so
    // 45, and blocks of 64 make it 109.
    const auto length = static_cast<unsigned>(std::ceil(static_cast<double>(maxDelayMs) * 0.001 * rate)) + blockSize;
    stages.reserve(numStages);
    for (unsigned k = 0; k < numStages; ++k)
        stages.emplace_back(length, blockSize);
}

template <typename T>
int VerbAllpassChain<T>::delayInSamples(float ms, double rate)
{
    const auto d = static_cast<int>(std::round(static_cast<double>(ms) * 0.001 * rate));
    // 0.01 ms at 48000 Hz is 0.48 samples and rounds to 0, which becomes 1: the float pass
    // advances in pieces no longer than the shortest delay.
    return d == 0 ? 1 : d;
}

template <typename T>
void VerbAllpassChain<T>::configureStage(unsigned k, float ms, float divisor)
{
    stages[k].delay = delayInSamples(ms, sampleRate);
    // In an int chain the cast drops the fraction, so a divisor strictly between -1 and 1 would
    // become 0.
    stages[k].gain = static_cast<T>(divisor);
}

template <typename T>
void VerbAllpassChain<T>::configure(std::initializer_list<StageSetting> settings)
{
    // The list must not be longer than the chain, as the index is not checked; stages past its end
    // keep their settings.
    unsigned k = 0;
    for (const auto& [ms, divisor] : settings)
        configureStage(k++, ms, divisor);
}

template <typename T>
void VerbAllpassChain<T>::processBlock(T* b, unsigned n, T outScale, QRVRealtimeCircBufferSingle<T>* feed)
{
    // A stage's inputs are the previous stage's outputs, already in that stage's output ring; the first stage
    // writes the block to its own input ring on the way.
    const typename VerbAllpass<T>::Ring* inputs = nullptr;
    for (std::size_t k = 0; k < stages.size(); ++k)
    {
        // Scaling an earlier stage would change what the next one reads. An empty chain leaves b
        // unscaled and writes no feed.
        const bool last = k + 1 == stages.size();
        stages[k].run(inputs, b, n, last ? outScale : T(1), last ? feed : nullptr);
        inputs = stages[k].outputHistory.get();
    }
}

// Float stages go two at a time, each pair in one pass over the block.
template <>
void VerbAllpassChain<float>::processBlock(float* b, unsigned n, float outScale, QRVRealtimeCircBufferSingle<float>* feed)
{
    const VerbAllpass<float>::Ring* inputs = nullptr;
    for (std::size_t k = 0; k < stages.size(); k += 2)
    {
        // Three stages make a pair and a single: k = 0 takes 2, k = 2 takes the remaining 1.
        const auto count = static_cast<unsigned>(std::min<std::size_t>(2, stages.size() - k));
        VerbFloatStageRun runs[2];
        for (unsigned j = 0; j < count; ++j)
        {
            const bool last = k + j + 1 == stages.size();
            runs[j] = {&stages[k + j], j == 0 ? inputs : stages[k].outputHistory.get(), last ? outScale : 1.0f,
                       last ? feed : nullptr};
        }
        verbRunFloatStages(runs, count, b, n);
        inputs = stages[k + count - 1].outputHistory.get();
    }
}

template <typename T>
bool VerbAllpassChain<T>::allBitsZero() const
{
    for (const auto& stage : stages)
        if (!stage.inputHistory->allBitsZero() || !stage.outputHistory->allBitsZero())
            return false;
    return true;
}

template <typename T>
bool VerbAllpassChain<T>::allZero() const
{
    for (const auto& stage : stages)
        if (!stage.inputHistory->allZero() || !stage.outputHistory->allZero())
            return false;
    return true;
}

template <typename T>
void VerbAllpassChain<T>::clear()
{
    for (auto& stage : stages)
        stage.clear();
}

template struct VerbAllpassChain<int>;
template struct VerbAllpassChain<float>;
