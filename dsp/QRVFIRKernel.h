#pragma once

#include "vector/QRVArray.h"

// An FIR kernel as the band limit hands it to its convolvers. A new kernel is a unit impulse at tap 0 marked as
// the identity. Assigning a kernel of the same length copies without allocating.
struct QRVFIRKernel
{
    explicit QRVFIRKernel(unsigned length = 0);

    // Taps cleared, 1 at tap `at`, identity flag set.
    void setIdentity(unsigned at);
    // With trimming enabled, drops trailing taps while the sum of their magnitudes stays within the tail
    // tolerance (never below one tap); otherwise the whole kernel is effective.
    void updateEffectiveLength();

    unsigned length = 0;
    unsigned capacity = 0;
    QRVArray<float> taps;
    double creationTime = 0.0;
    unsigned effectiveLength = 0;
    unsigned trimmedCount = 0;
    double tailTolerance = 0.0;
    bool trimEnabled = false;
    bool identity = true;
};

// Milliseconds of the monotonic clock.
double QRVMonotonicMs();
