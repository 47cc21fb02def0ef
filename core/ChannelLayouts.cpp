#include "ChannelLayouts.h"

#include <algorithm>
#include <array>

namespace
{
using Set = juce::AudioChannelSet;

// The framework version we build on has no creator functions for 7.0.6, 9.0.4, 9.0.6 and 9.1.4: those
// sets are made from their channel types, as later framework versions define them.
Set create7point0point6()
{
    return Set::channelSetWithChannels({Set::left, Set::right, Set::centre, Set::leftSurroundSide,
                                        Set::rightSurroundSide, Set::leftSurroundRear, Set::rightSurroundRear,
                                        Set::topFrontLeft, Set::topFrontRight, Set::topSideLeft, Set::topSideRight,
                                        Set::topRearLeft, Set::topRearRight});
}

Set create9point0point4()
{
    return Set::channelSetWithChannels({Set::left, Set::right, Set::centre, Set::leftSurroundSide,
                                        Set::rightSurroundSide, Set::leftSurroundRear, Set::rightSurroundRear,
                                        Set::wideLeft, Set::wideRight, Set::topFrontLeft, Set::topFrontRight,
                                        Set::topRearLeft, Set::topRearRight});
}

Set create9point0point6()
{
    auto set = create9point0point4();
    set.addChannel(Set::topSideLeft);
    set.addChannel(Set::topSideRight);
    return set;
}

Set create9point1point4()
{
    auto set = create9point0point4();
    set.addChannel(Set::LFE);
    return set;
}

const std::array<Set, numLayoutIndices>& layoutSets()
{
    static const std::array<Set, numLayoutIndices> sets {
        Set::mono(),          Set::stereo(),          Set::createLCR(),           Set::createLCRS(),
        Set::quadraphonic(),  Set::create5point0(),   Set::create5point1(),       Set::create5point1point2(),
        Set::create5point1point4(), Set::create6point0(), Set::create6point1(),   Set::create7point0(),
        Set::create7point0SDDS(), Set::create7point0point2(), Set::create7point0point4(), create7point0point6(),
        Set::create7point1(), Set::create7point1SDDS(), Set::create7point1point2(), Set::create7point1point4(),
        Set::create7point1point6(), create9point0point4(), create9point0point6(), create9point1point4(),
        Set::create9point1point6()};
    return sets;
}

constexpr int monoIndex = 0;
constexpr int stereoIndex = 1;

// The main-bus pairs the product runs, in order of preference for ties.
constexpr std::array<std::pair<int, int>, 3> supportedMainLayouts {{{monoIndex, monoIndex},
                                                                     {monoIndex, stereoIndex},
                                                                     {stereoIndex, stereoIndex}}};
} // namespace

juce::AudioChannelSet channelSetForLayoutIndex(int index)
{
    if (index < 0 || index >= numLayoutIndices)
        return Set::disabled();
    return layoutSets()[static_cast<size_t>(index)];
}

int layoutIndexForChannelSet(const juce::AudioChannelSet& set)
{
    const auto& sets = layoutSets();
    for (int i = 0; i < numLayoutIndices; ++i)
        if (sets[static_cast<size_t>(i)] == set)
            return i;
    return -1;
}

std::pair<int, int> defaultBusLayout()
{
    std::pair<int, int> best {-1, -1};
    auto bestTotal = layoutChannelCounts.at(best.first) + layoutChannelCounts.at(best.second);
    for (const auto& [in, out] : supportedMainLayouts)
    {
        const auto total = layoutChannelCounts.at(in) + layoutChannelCounts.at(out);
        if (total > bestTotal && in < 2 && out < 2)
        {
            best = {in, out};
            bestTotal = total;
        }
    }
    return best;
}

bool isBusesLayoutSupported(const juce::AudioProcessor::BusesLayout& layout)
{
    const auto setOrDisabled = [](const juce::Array<Set>& sets, int bus) {
        return bus < sets.size() ? sets.getReference(bus) : Set::disabled();
    };
    const auto mainIn = setOrDisabled(layout.inputBuses, 0);
    const auto mainOut = setOrDisabled(layout.outputBuses, 0);
    const auto sidechain = setOrDisabled(layout.inputBuses, 1);

    // A mono track is the usual home of a mono insert, and its host leaves the sidechain as it comes: mono or
    // stereo. Otherwise the sidechain matches the main input or is mono. A disabled sidechain stays refused: a
    // host that switches it off is served by its format's wrapper, which feeds the enabled bus silence, and a
    // processor holding a disabled sidechain could not be given a stereo main input later, as the wrapper
    // cannot enable the bus again while it applies a new arrangement.
    const int sidechainIndex = layoutIndexForChannelSet(sidechain);
    if (layoutIndexForChannelSet(mainIn) == monoIndex)
    {
        if (sidechainIndex != monoIndex && sidechainIndex != stereoIndex)
            return false;
    }
    else if (sidechain != mainIn && sidechainIndex != monoIndex)
        return false;

    const std::pair<int, int> mains {layoutIndexForChannelSet(mainIn), layoutIndexForChannelSet(mainOut)};
    if (std::find(supportedMainLayouts.begin(), supportedMainLayouts.end(), mains) == supportedMainLayouts.end())
        return false;

    return mainIn.size() > 0 && mainOut.size() > 0 && !mainIn.isDiscreteLayout() && !mainOut.isDiscreteLayout();
}

int channelRoleForType(juce::AudioChannelSet::ChannelType type)
{
    switch (type)
    {
        case Set::topSideLeft:   return 24;
        case Set::topSideRight:  return 25;
        case Set::ambisonicACN0: return 26;
        case Set::ambisonicACN3: return 27;
        case Set::ambisonicACN1: return 28;
        case Set::ambisonicACN2: return 29;
        default: break;
    }
    const auto code = static_cast<int>(type);
    return code >= Set::left && code <= Set::wideRight ? code : 0;
}

std::vector<int> channelRolesForSet(const juce::AudioChannelSet& set)
{
    std::vector<int> roles;
    roles.reserve(static_cast<size_t>(set.size()));
    for (const auto type : set.getChannelTypes())
        roles.push_back(channelRoleForType(type));
    return roles;
}

int pluginFormatCode(juce::AudioProcessor::WrapperType wrapperType)
{
    const auto code = static_cast<int>(wrapperType);
    return code >= 1 && code <= 8 ? code : 0;
}
