/*
 * Saves a good state from one plug-in instance, damages copies of it in many ways and hands each
 * to a second instance whose parameters were set to other values. After each try the second
 * instance is saved again: an accepted state must give the source's processor part, and a refused
 * one must leave the earlier state byte for byte. An accepted case is followed by restoring that
 * earlier state, so the cases do not build on one another. A second test feeds a stream without an
 * end and bounds how far it is read and how much memory that costs.
 */
#include "../plugin/VST3HostLists.h"
#include "EditorHost.h"
#include "RenderHost.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// Saved states, damaged as a project file or a host can damage them, handed to the built VST3's component as a
// host hands them: each is restored whole or refused with nothing changed, and none crashes or takes memory
// without bound.
namespace
{
namespace vst3_state_test
{
using namespace Steinberg;
using Bytes = std::vector<unsigned char>;
using orv::vst3host::Stream;

constexpr double rate = 48000.0;

// The built VST3, loaded as a host loads it; its component is what hosts hand states to.
class Instance
{
public:
    // The formats must be added before loading, since the manager can open only the formats it
    // knows. The exception ends a test at once instead of letting it run on a null component.
    Instance()
    {
        formats.addDefaultFormats();
        plugin = orv::host::loadPlugin(formats, juce::File(ORV_VST3_BUNDLE), rate, 512);
        component = orv::host::vst3ComponentOf(*plugin);
        if (component == nullptr)
            throw std::runtime_error("the VST3 has no component");
    }

    Bytes saved()
    {
        Stream stream;
        // A failed save marks the test as failed but still returns whatever bytes were written.
        EXPECT_EQ(component->getState(&stream), kResultOk);
        return stream.bytes;
    }

    tresult restore(Stream& stream) { return component->setState(&stream); }
    tresult restore(const Bytes& bytes)
    {
        // A fresh stream for each call, so no read position carries over from an earlier restore.
        Stream stream(bytes);
        return restore(stream);
    }

    juce::AudioPluginInstance& instance() { return *plugin; }

private:
    // Declared before the plug-in so that it is destroyed after it.
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    // Belongs to the plug-in above and is not released here; valid only while that lives.
    Vst::IComponent* component = nullptr;
};

// The processor's blob inside a saved stream: its framing gives its length.
std::size_t processorPart(const Bytes& state)
{
    // Copied out of the bytes rather than read through a cast pointer, which could be misaligned.
    // The state must hold at least 8 bytes.
    std::uint32_t declared = 0;
    std::memcpy(&declared, state.data() + 4, sizeof(declared));
    // Eight bytes come before the text, and one more follows it: a declared length of 500 gives a
    // part of 509 bytes.
    return 8 + declared + 1;
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux this is in kilobytes, and it is the highest use so far, which never falls. A
    // difference between two calls therefore shows only growth past the earlier peak.
    return usage.ru_maxrss;
}

TEST(VST3State, DamagedStatesAreRestoredWholeOrRefusedWithNothingChanged)
{
    Instance source;
    for (auto* p : source.instance().getParameters())
        p->setValueNotifyingHost(0.31f);
    ASSERT_TRUE(orv::host::setPluginStateAttribute(source.instance(), "MidiMap", "[[[1,7],16]]"));
    const auto good = source.saved();
    const auto xml = processorPart(good);
    // Requires at least 32 bytes after the processor's part; without them the byte-by-byte damage
    // below would have little or nothing to work on.
    ASSERT_LT(xml + 31, good.size()) << "a state with the framework's trailer";

    Instance target;
    // Values and map differ from the source's, so a state that was applied only in part would
    // match neither saved state.
    for (auto* p : target.instance().getParameters())
        p->setValueNotifyingHost(0.77f);
    ASSERT_TRUE(orv::host::setPluginStateAttribute(target.instance(), "MidiMap", "[[[1,9],3]]"));
    const auto before = target.saved();

    struct Case
    {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Each trailer byte is set in turn to both extremes, giving 80 cases for a trailer of 40
    // bytes. The processor's part stays intact, so acceptance and refusal are both allowed.
    for (std::size_t at = xml; at < good.size(); ++at)
        for (const unsigned char to : {0x00, 0xff})
        {
            auto damaged = good;
            damaged[at] = to;
            cases.push_back({"trailer byte " + std::to_string(at - xml) + " set to " + std::to_string(to), damaged});
        }
    // Covers lengths that are empty, too short, past the end of the stream, and the largest 32-bit
    // value. If the part is 509 bytes, its true length is 500 and the third case declares 489.
    for (const std::uint32_t declared : {0u, 8u, static_cast<std::uint32_t>(xml - 20), static_cast<std::uint32_t>(good.size()),
                                         0xffffffffu})
    {
        auto damaged = good;
        std::memcpy(damaged.data() + 4, &declared, sizeof(declared));
        cases.push_back({"declared length " + std::to_string(declared), damaged});
    }
    // Every shorter prefix, from no bytes to all but the last one. Cuts behind the processor's
    // part leave it complete, so those may be accepted.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back({"cut to " + std::to_string(cut), Bytes(good.begin(), good.begin() + static_cast<long>(cut))});
    {
        Bytes garbage(100);
        // A fixed formula rather than random bytes, so a failure repeats exactly: 11, 48, 85 and
        // so on, wrapping at 256, so that index 7 gives 270 - 256 = 14.
        for (std::size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<unsigned char>(i * 37 + 11);
        cases.push_back({"100 bytes of garbage", garbage});
        auto wrongMagic = good;
        wrongMagic[0] = 'X';
        cases.push_back({"wrong magic", wrongMagic});
        auto wrongRoot = good;
        const std::string root = "MYPLUGINSETTINGS";
        // Changes the first letter at every occurrence, so the tags still match each other. The
        // size stays the same, which keeps the declared length correct and leaves the name as the
        // only damage.
        for (auto it = std::search(wrongRoot.begin(), wrongRoot.end(), root.begin(), root.end()); it != wrongRoot.end();
             it = std::search(it + 1, wrongRoot.end(), root.begin(), root.end()))
            *it = 'N';
        cases.push_back({"wrong root tag", wrongRoot});
    }

    for (const auto& c : cases)
    {
        const auto result = target.restore(c.bytes);
        const auto after = target.saved();
        if (result == kResultTrue)
        {
            // Restored whole: the processor's part is the source's, whatever the trailer said of the bypass.
            EXPECT_TRUE(std::equal(good.begin(), good.begin() + static_cast<long>(xml), after.begin(), after.begin() + static_cast<long>(xml)))
                << c.name;
            // Puts the target back for the next case. It is an assertion because every later
            // comparison with `before` depends on it.
            ASSERT_EQ(target.restore(before), kResultTrue);
        }
        else
        {
            // Refusal must be exactly kResultFalse; another error code fails the case.
            EXPECT_EQ(result, kResultFalse) << c.name;
            EXPECT_EQ(after, before) << c.name;
        }
    }
    // The state as saved restores.
    EXPECT_EQ(target.restore(good), kResultTrue);
    EXPECT_EQ(target.saved(), good);
}

TEST(VST3State, AStreamThatNeverEndsIsReadWithinABoundAndRefused)
{
    Instance target;
    const auto before = target.saved();
    // Taken after the instance is loaded, so that the cost of loading is not counted against the
    // restore.
    const auto peak = peakKilobytes();
    Stream endless({}, true);
    EXPECT_EQ(target.restore(endless), kResultFalse);
    // The bound is 64 MiB, or 67,108,864 bytes read.
    EXPECT_LT(endless.position, std::size_t {64} << 20);
    // The peak may grow by less than 128 MiB, twice the read bound, which leaves room for a buffer
    // that is copied as it grows.
    EXPECT_LT(peakKilobytes() - peak, 128L * 1024);
    EXPECT_EQ(target.saved(), before);
}
} // namespace vst3_state_test
} // namespace
