#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "StateCheck.h"
#include "StateText.h"
#include "VST3StateCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// Feeds outside data to the state restore. The first byte picks the framing. Bit 0: set hands the rest over as
// text inside a valid binary-XML header, so the fuzzer reaches the parser and the attribute reading without first
// having to guess the header; clear hands the rest over as it is. Bit 1: set makes that a VST3 state stream as a
// host hands it to the component, read as the plug-in's VST3 layer and the framework's wrapper read it (the
// layer's shape check, the processor's question, the wrapper's private-data reader, the restore); with bit 2 also
// set, the wrapper's trailer is built around the rest, whose second byte says where the private data starts.
// Bit 3: set makes the rest the text the framework keeps a state in (the LV2 state's string, the Standalone's
// settings), read as the LV2 layer and the Standalone's check read it.
namespace
{
KDJAudioProcessor& processor()
{
    static const juce::ScopedJuceInitialiser_GUI framework;
    static KDJAudioProcessor instance;
    return instance;
}

std::vector<std::uint8_t> framed(const std::uint8_t* data, std::size_t size, bool asText)
{
    if (!asText)
        return {data, data + size};
    const auto length = static_cast<std::uint32_t>(size);
    const std::uint32_t header[2] {0x21324356u, length};
    std::vector<std::uint8_t> blob(sizeof(header) + size);
    std::memcpy(blob.data(), header, sizeof(header));
    std::memcpy(blob.data() + sizeof(header), data, size);
    return blob;
}

constexpr std::string_view magic = "JUCEPrivateData";

void appendTrailer(std::vector<std::uint8_t>& stream, const std::uint8_t* privateData, std::size_t size)
{
    stream.resize(stream.size() + 8, 0);
    stream.insert(stream.end(), privateData, privateData + size);
    for (int i = 0; i < 8; ++i)
        stream.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) >> (8 * i)));
    stream.insert(stream.end(), magic.begin(), magic.end());
}

// What the VST3 layer and the framework's wrapper do with a stream: refuse it, or read the private data with the
// wrapper's reader and hand the processor its part.
void restoreStream(KDJAudioProcessor& p, const std::vector<std::uint8_t>& stream)
{
    const auto processorSize = orv::plugin::processorStateSize(stream.data(), stream.size());
    if (!processorSize || !orv::state::isRestorable(stream.data(), *processorSize))
        return;
    if (*processorSize < stream.size() && stream.size() >= magic.size()
        && std::memcmp(stream.data() + stream.size() - magic.size(), magic.data(), magic.size()) == 0)
    {
        const auto privateStart = *processorSize + 8;
        const auto privateSize = stream.size() - magic.size() - 8 - privateStart;
        if (privateSize > 0)
            juce::ValueTree::readFromData(stream.data() + privateStart, privateSize);
    }
    p.setStateInformation(stream.data(), static_cast<int>(*processorSize));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 24))
        return 0;
    auto& p = processor();
    const bool asText = (data[0] & 1) != 0;
    const bool asStream = (data[0] & 2) != 0;
    const bool withTrailer = (data[0] & 4) != 0;
    const bool asText64 = (data[0] & 8) != 0;

    if (asText64)
    {
        const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
        if (orv::plugin::isRestorableStateText(text))
        {
            const auto blob = orv::plugin::decodeStateText(text);
            p.setStateInformation(blob->data(), static_cast<int>(blob->size()));
        }
    }
    else if (!asStream)
    {
        const auto blob = framed(data + 1, size - 1, asText);
        p.setStateInformation(blob.data(), static_cast<int>(blob.size()));
    }
    else if (!withTrailer || size < 2)
        restoreStream(p, framed(data + 1, size - 1, asText));
    else
    {
        const std::size_t rest = size - 2;
        const std::size_t split = rest - std::min<std::size_t>(data[1], rest);
        auto stream = framed(data + 2, split, asText);
        appendTrailer(stream, data + 2 + split, rest - split);
        restoreStream(p, stream);
    }

    // Whatever was read, every value stays inside its range and the state can be saved again.
    for (auto* parameter : p.parameters)
    {
        const float v = parameter->getValue();
        if (!(v >= -1e-6f && v <= 1.0f + 1e-6f))
            std::abort();
    }
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    return 0;
}
