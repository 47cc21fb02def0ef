/*
 * Both ends compare the same two stored values, so a sentry nested inside another writes nothing
 * at all.
 */
#include "vector/vQRV_dazftzSentry.h"

#include "vector/vQRV_simd.h"

vQRV_dazftzSentry::vQRV_dazftzSentry()
    : savedCSR(vQRV_simd->getCSR()), wantedCSR(savedCSR | vQRV_simd->getDAZFTZMask())
{
    if (wantedCSR != savedCSR)
        vQRV_simd->setCSR(wantedCSR);
}

vQRV_dazftzSentry::~vQRV_dazftzSentry()
{
    if (wantedCSR != savedCSR)
        vQRV_simd->setCSR(savedCSR);
}
