#pragma once

#include "vector/QRVArray.h"

// Windowed detectors over a run of consecutive samples: output[i] summarises x[i] .. x[i + window - 1], so a
// caller that keeps window - 1 samples of history before its block gets one value per block sample.
template <typename T>
class QRVConsec;

template <>
class QRVConsec<float>
{
public:
    explicit QRVConsec(unsigned maxBlock) : output(maxBlock, true) {}
    virtual ~QRVConsec() = default;

    // Reads window + n - 1 samples of x; n is at most the block size given at construction.
    virtual void process(const float* x, unsigned window, unsigned n) = 0;

    QRVArray<float> output;
};

template <typename T>
class QRVConsecMaxMag;

// Running largest magnitude in O(1) per sample, whatever the window: the input is cut into pieces of one
// window, and every window spans the tail of one piece and the head of the next.
template <>
class QRVConsecMaxMag<float> : public QRVConsec<float>
{
public:
    QRVConsecMaxMag(unsigned maxBlock, unsigned maxWindow);
    void process(const float* x, unsigned window, unsigned n) override;

    // Windows up to this length are scanned directly.
    static constexpr unsigned directWindow = 16;

    QRVArray<float> forward;
    QRVArray<float> backward;
};

template <typename T>
class QRVConsecRms;

template <>
class QRVConsecRms<float> : public QRVConsec<float>
{
public:
    // With scaleForSine set the result is multiplied by sqrt(2), so that a sine reads its amplitude.
    QRVConsecRms(unsigned maxBlock, unsigned maxWindow, bool scaleForSine);
    void process(const float* x, unsigned window, unsigned n) override;

    QRVArray<float> squares;
    bool scaleForSine;
};
