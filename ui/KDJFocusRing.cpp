/*
 * Replaces the record only when its values differ, so an unchanged pointer means unchanged
 * contents.
 */
#include "KDJFocusRing.h"

namespace juce
{
void KDJFocusRing::setFocusRingData(const Data& data)
{
    if (focusRingData != nullptr && *focusRingData == data)
        return;
    focusRingData = std::make_shared<const Data>(data);
}
} // namespace juce
