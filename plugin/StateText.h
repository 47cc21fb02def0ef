#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace orv::plugin
{
// The framework keeps a state outside the binary as text (the LV2 state's string, the Standalone's settings file):
// the blob's size in decimal, a '.', then the blob six bits at a time, each a character of its own alphabet. Its
// reader allocates whatever size the text names (a negative one as the largest size there is) and skips any
// character outside the alphabet, so it is handed only a text its writer could have made.

// The largest blob a state text may name: far above any state the product writes (one with 100,000 MIDI mappings
// is 1.5 MB).
inline constexpr std::size_t largestStateText = 16 * 1024 * 1024;

// The blob of a text exactly as the writer makes it for a blob of at most largestStateText bytes (digits, a '.',
// then as many characters of the alphabet as the size takes); none for any other text.
std::optional<std::vector<unsigned char>> decodeStateText(std::string_view text);

// Whether the text is such an encoding of a state the processor restores whole.
bool isRestorableStateText(std::string_view text) noexcept;
} // namespace orv::plugin
