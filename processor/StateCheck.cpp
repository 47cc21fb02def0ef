#include "StateCheck.h"

#include "KDJAudioProcessor.h"

// A stand-in for the processor's own check, until that lands: the framing, a declared length within the bytes
// present, and our root element.
namespace orv::state
{
bool isRestorable(const void* data, std::size_t size) noexcept
{
    try
    {
        if (data == nullptr || size <= 8 || size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            return false;
        const auto* bytes = static_cast<const char*>(data);
        if (juce::ByteOrder::littleEndianInt(bytes) != 0x21324356
            || juce::ByteOrder::littleEndianInt(bytes + 4) > size - 8)
            return false;
        const auto root = juce::AudioProcessor::getXmlFromBinary(data, static_cast<int>(size));
        return root != nullptr && root->hasTagName(KDJAudioProcessor::stateTagName);
    }
    catch (...)
    {
        return false;
    }
}
} // namespace orv::state
