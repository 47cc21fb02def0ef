/*
 * Keeps parameter values in fixed slots and logs each change; an index out of range is ignored on
 * writing and reads as zero.
 */
#include "QRVAbstractDSP.h"

void QRVAbstractDSP::setParameter(int index, bool, float value)
{
    if (index < 0 || index >= numSlots || slots[static_cast<std::size_t>(index)] == value)
        return;
    slots[static_cast<std::size_t>(index)] = value;
    note(Call::parameter, index, value);
}

float QRVAbstractDSP::getParameter(int index) const
{
    return index >= 0 && index < numSlots ? slots[static_cast<std::size_t>(index)] : 0.0f;
}

bool QRVAbstractDSP::reservedHook8(KDJMetaParameter&, KDJMetaParameter&)
{
    return false;
}
