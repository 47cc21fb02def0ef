#pragma once

#include "dsp/QRVRealtimeCircBuffer.h"
#include "dsp/VerbArithmetic.h"

#include <memory>

// Schroeder all-pass y[n] = (x[n] - y[n - D]) / g + x[n - D]. The int form divides with truncation towards zero,
// which is part of the reverb's sound.
//
// Both histories are plain rings holding each sample once, whatever the block size: a block is written once and
// its delayed runs are read where they lie, in two pieces where a run crosses the end of a ring. A mirrored ring
// would keep every run in one piece, but at the price of writing every sample twice, which cost more than the
// rare split.
template <typename T>
struct VerbAllpass
{
    using Ring = QRVRealtimeCircBufferSingle<T>;

    VerbAllpass(unsigned ringLength, unsigned maxBlockSize);
    VerbAllpass(const VerbAllpass& other);
    VerbAllpass(VerbAllpass&&) noexcept = default;
    VerbAllpass& operator=(const VerbAllpass&) = delete;
    VerbAllpass& operator=(VerbAllpass&&) noexcept = default;

    // In place over n <= blockSize samples.
    void processBlock(T* b, unsigned n);
    // processBlock with the block's inputs already in `inputs`, a ring that holds this stage's input history up to
    // its write position (in a chain, the previous stage's outputs are this stage's inputs), or, with inputs
    // null, written to the stage's own input ring on the way. b then holds the outputs times outScale, rounded
    // once as a separate scaling pass would, and `feed`, where given, takes them as well.
    void run(const Ring* inputs, T* b, unsigned n, T outScale = T(1), Ring* feed = nullptr);
    // One sample of the recirculating loop (the engine runs the loop a run at a time; see VerbPreset::runLoop).
    void processSample(T& s)
    {
        inputHistory->push(&s);
        const T xd = *inputHistory->behind(static_cast<unsigned>(delay) + 1);
        const T yd = *outputHistory->behind(static_cast<unsigned>(delay));
        s = verb::allpassStep(s, yd, gain, xd);
        outputHistory->push(&s);
    }
    void clear();

    T gain = 1;
    unsigned blockSize;
    int delay = 1;
    unsigned length;
    std::unique_ptr<Ring> inputHistory;
    std::unique_ptr<Ring> outputHistory;
};

template <>
void VerbAllpass<float>::run(const Ring* inputs, float* b, unsigned n, float outScale, Ring* feed);

extern template struct VerbAllpass<int>;
extern template struct VerbAllpass<float>;

// One float stage of a run of stages taken in one pass over the block.
struct VerbFloatStageRun
{
    VerbAllpass<float>* stage;
    // The ring of the stage's inputs. For the first stage: null to write the block to the stage's own input ring
    // on the way, or a ring that holds the block already. For a later stage: the ring the stage before writes on
    // the way (its output ring, or its scaledOut).
    const VerbAllpass<float>::Ring* inputs;
    // The outputs times scale go on to the next stage (the last stage's back to the block), rounded once.
    float scale;
    // Takes the scaled outputs as well, where given.
    VerbAllpass<float>::Ring* scaledOut;
};

// b in place through one or two float stages, all in one pass: pieces of at most the shortest delay, so that
// every delayed value a piece reads was written before it, cut where any ring ends. The sums and products are
// the stages' own, each stage's in its order.
void verbRunFloatStages(const VerbFloatStageRun* runs, unsigned count, float* b, unsigned n);
