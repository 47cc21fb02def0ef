#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <utility>
#include <vector>

// Channel layouts are named by a small index, 0 (mono) to 24 (9.1.6), and -1 for any set that is not one
// of them (empty, disabled, discrete, ambisonic or unlisted).

// Layout index -> channel count, -1 -> -1. Every translation unit that includes this builds its own copy
// when the module loads; nothing changes a copy afterwards.
static const std::map<int, int> layoutChannelCounts {
    {-1, -1}, {0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 4},   {5, 5},   {6, 6},   {7, 8},
    {8, 10},  {9, 6},   {10, 7},  {11, 7},  {12, 7},  {13, 9},  {14, 11}, {15, 13}, {16, 8},
    {17, 8},  {18, 10}, {19, 12}, {20, 14}, {21, 13}, {22, 15}, {23, 14}, {24, 16}};

inline constexpr int numLayoutIndices = 25;

// The set of a layout index; a disabled set for any index outside 0..24.
juce::AudioChannelSet channelSetForLayoutIndex(int index);

// The lowest index whose set has exactly the argument's channel types; -1 when none has.
int layoutIndexForChannelSet(const juce::AudioChannelSet& set);

// (input index, output index) of the layout a new instance proposes: stereo to stereo.
std::pair<int, int> defaultBusLayout();

// Main buses mono to mono, mono to stereo or stereo to stereo; the sidechain equals the main input or is
// mono. The processor's isBusesLayoutSupported override answers with this.
bool isBusesLayoutSupported(const juce::AudioProcessor::BusesLayout& layout);

// The role code the DSP sees for one channel (0 for channels it has no role for).
int channelRoleForType(juce::AudioChannelSet::ChannelType type);

// One role code per channel of the set, in the set's channel order.
std::vector<int> channelRolesForSet(const juce::AudioChannelSet& set);

// The host configuration's plug-in format code: the wrapper type when it is 1..8, else 0.
int pluginFormatCode(juce::AudioProcessor::WrapperType wrapperType);
