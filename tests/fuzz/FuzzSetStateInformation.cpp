#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Feeds outside data to the state restore. The first byte picks the framing: odd hands the rest over as
// text inside a valid binary-XML header, so the fuzzer reaches the parser and the attribute reading without
// first having to guess the header; even hands the rest over as it is.
namespace
{
KDJAudioProcessor& processor()
{
    static const juce::ScopedJuceInitialiser_GUI framework;
    static KDJAudioProcessor instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 24))
        return 0;
    auto& p = processor();

    std::vector<std::uint8_t> blob;
    if ((data[0] & 1) != 0)
    {
        const auto length = static_cast<std::uint32_t>(size - 1);
        const std::uint32_t header[2] {0x21324356u, length};
        blob.resize(sizeof(header) + length);
        std::memcpy(blob.data(), header, sizeof(header));
        std::memcpy(blob.data() + sizeof(header), data + 1, length);
    }
    else
        blob.assign(data + 1, data + size);

    p.setStateInformation(blob.data(), static_cast<int>(blob.size()));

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
