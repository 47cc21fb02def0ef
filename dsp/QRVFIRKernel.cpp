/*
 * Holds the taps of an FIR kernel and works out how many of them matter; setIdentity leaves
 * effectiveLength as it was, so updateEffectiveLength has to follow a change of taps.
 */
#include "dsp/QRVFIRKernel.h"

#include <chrono>
#include <cmath>

QRVFIRKernel::QRVFIRKernel(unsigned n) : length(n), capacity(n), taps(n, true), effectiveLength(n)
{
    if (n > 0)
        taps[0] = 1.0f;
}

void QRVFIRKernel::setIdentity(unsigned at)
{
    taps.clear();
    if (at < length)
        taps[at] = 1.0f;
    identity = true;
    creationTime = QRVMonotonicMs();
}

void QRVFIRKernel::updateEffectiveLength()
{
    effectiveLength = length;
    if (trimEnabled)
    {
        // With a tolerance of 0.001 and last taps 0.0004, 0.0005 and 0.0002, the sums are 0.0002,
        // 0.0007 and 0.0011, so two are dropped.
        double tail = 0.0;
        while (effectiveLength > 1)
        {
            tail += std::fabs(static_cast<double>(taps[effectiveLength - 1]));
            if (tail > tailTolerance)
                break;
            --effectiveLength;
        }
    }
    trimmedCount = length - effectiveLength;
}

double QRVMonotonicMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
