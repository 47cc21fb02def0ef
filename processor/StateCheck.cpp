/*
 * Tries the processor's own reader on a state; null or an exception means no.
 */
#include "StateCheck.h"

#include "KDJAudioProcessor.h"

namespace orv::state
{
bool isRestorable(const void* data, std::size_t size) noexcept
{
    try
    {
        return KDJAudioProcessor::readState(data, size) != nullptr;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace orv::state
