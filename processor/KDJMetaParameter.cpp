/*
 * Starts the link value with current and previous equal; once links is filled, registration enters
 * this parameter in each target.
 */
#include "KDJMetaParameter.h"

KDJMetaParameter::KDJMetaParameter(unsigned parameterIndex, bool inverted, float normalised)
    : metaIndex(parameterIndex), invert(inverted), linkValue(pack({normalised, normalised}))
{
}

void KDJMetaParameter::registerReverseLinks()
{
    for (auto& [linkedIndex, linked] : links)
        linked->reverseLinks[metaIndex] = this;
}
