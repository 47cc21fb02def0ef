#pragma once

#include <cstddef>
#include <optional>

namespace orv::plugin
{
// The most a state stream from a host is read: far above any state the product writes (one with 100,000 MIDI
// mappings is 1.5 MB), and a stream that never ends, or claims gigabytes, is refused once it passes it.
inline constexpr std::size_t largestVST3State = 16u << 20;

// How many of a VST3 state stream's first bytes the framework's wrapper hands the processor, when the stream
// has the shape the wrapper writes and reads safely: the processor's state followed by the wrapper's trailer
// (eight bytes, its private data, that data's length as eight bytes, "JUCEPrivateData") whose length lies within
// the bytes present and whose private data is what the wrapper writes. None for any other shape: the wrapper
// trusts the trailer's length (one wrong byte made it read far outside the stream) and reads the private data
// with a reader that recurses and reserves whatever counts it finds. A stream without the trailer is one cut
// short: the wrapper writes it after every state, and the processor's state reads whole without it, so the
// bypass the trailer holds would be lost while the restore reported success.
std::optional<std::size_t> processorStateSize(const unsigned char* bytes, std::size_t size) noexcept;
} // namespace orv::plugin
