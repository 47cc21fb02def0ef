#include "HostValues.h"
#include "LV2Host.h"
#include "QRVHostConfig.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The built LV2, opened and called as a host opens and calls it: instantiated at rates and with maximum block
// lengths that nothing can be prepared for, and, where it comes to life, run.
namespace
{
namespace lv2_host_values_test
{
constexpr double rate = 48000.0;
constexpr std::ptrdiff_t allowed = 64 << 20;
constexpr float unwritten = std::numeric_limits<float>::quiet_NaN();

using namespace orv::e2e::lv2;

// n samples of noise through every input of an activated instance, the outputs as the plug-in wrote them.
std::vector<std::vector<float>> run(Plugin& plugin, uint32_t n)
{
    const auto& bundle = plugin.plugin();
    std::mt19937 random(n);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<std::vector<float>> in(bundle.inputs, std::vector<float>(n));
    for (auto& channel : in)
        std::generate(channel.begin(), channel.end(), [&] { return sample(random); });
    std::vector<std::vector<float>> out(bundle.outputs, std::vector<float>(n, unwritten));
    std::vector<float*> inputs, outputs;
    for (auto& channel : in)
        inputs.push_back(channel.data());
    for (auto& channel : out)
        outputs.push_back(channel.data());
    plugin.connectAudio(inputs, outputs);
    Sequence events(plugin.urids());
    Sequence notices(plugin.urids(), 8192);
    notices.makeRoom(8192 - sizeof(LV2_Atom));
    plugin.connectEvents(events.get(), notices.get());

    plugin.activate();
    plugin.run(n);
    plugin.deactivate();
    return out;
}

// Empty when every sample is a finite number and some are not zero; otherwise what is wrong.
std::string badOutput(const std::vector<std::vector<float>>& out)
{
    bool sounds = false;
    for (std::size_t ch = 0; ch < out.size(); ++ch)
        for (std::size_t i = 0; i < out[ch].size(); ++i)
        {
            if (!std::isfinite(out[ch][i]))
                return "channel " + std::to_string(ch) + " sample " + std::to_string(i) + " is " + std::to_string(out[ch][i]);
            sounds = sounds || out[ch][i] != 0.0f;
        }
    return sounds ? "" : "silent";
}

// A rate the product is not built for is refused when the host instantiates; a supported one is taken.
TEST(LV2HostValues, ARateThatIsNoRateIsRefused)
{
    const auto maximum = Maximum::of<int32_t>(LV2_ATOM__Int, 512);
    for (const auto& c : orv::e2e::announcedRates)
    {
        Plugin plugin(c.rate, maximum);
        ASSERT_EQ(plugin.alive(), c.accepted) << c.rate << " Hz";
        if (c.accepted)
        {
            EXPECT_EQ(badOutput(run(plugin, 512)), "") << c.rate << " Hz";
        }
    }
}

// A maximum block length that is no length is refused; a longer one than the bound is taken, and the instance costs
// no more memory than at the bound. Blocks up to the announced length come out finite.
TEST(LV2HostValues, AnyAnnouncedMaximumIsRefusedOrBounded)
{
    constexpr uint32_t beyond = QRVHostConfig::largestPreparedBlock + 3000;
    const struct
    {
        const char* name;
        Maximum maximum;
        bool accepted;
    } cases[] {
        {"0", Maximum::of<int32_t>(LV2_ATOM__Int, 0), false},
        {"-5", Maximum::of<int32_t>(LV2_ATOM__Int, -5), false},
        {"half a sample", Maximum::of<double>(LV2_ATOM__Double, 0.5), false},
        {"NaN", Maximum::of<float>(LV2_ATOM__Float, std::numeric_limits<float>::quiet_NaN()), false},
        {"512", Maximum::of<int32_t>(LV2_ATOM__Int, 512), true},
        {"2^20", Maximum::of<int32_t>(LV2_ATOM__Int, 1 << 20), true},
        {"2^24", Maximum::of<int32_t>(LV2_ATOM__Int, 1 << 24), true},
        {"the largest int", Maximum::of<int32_t>(LV2_ATOM__Int, std::numeric_limits<int32_t>::max()), true},
        {"2^40", Maximum::of<int64_t>(LV2_ATOM__Long, int64_t {1} << 40), true},
        {"infinity", Maximum::of<double>(LV2_ATOM__Double, std::numeric_limits<double>::infinity()), true},
    };
    for (const auto& c : cases)
    {
        const auto before = static_cast<std::ptrdiff_t>(orv::e2e::residentBytes());
        Plugin plugin(rate, c.maximum);
        const auto grown = static_cast<std::ptrdiff_t>(orv::e2e::residentBytes()) - before;
        ASSERT_EQ(plugin.alive(), c.accepted) << c.name;
        if (!c.accepted)
            continue;
        EXPECT_LT(grown, allowed) << c.name;
        RecordProperty(std::string("grown at ") + c.name, std::to_string(grown));
        EXPECT_EQ(badOutput(run(plugin, 512)), "") << c.name;
        if (std::string(c.name) != "512")
        {
            EXPECT_EQ(badOutput(run(plugin, beyond)), "") << c.name << ", " << beyond << " samples";
        }
    }
}
// A host that breaks its own contract gets no crash: extension_data asked for no URI, features without a URI first,
// in the middle and last (for the plug-in and for its editor), and audio ports and the event ports left unconnected.
TEST(LV2HostValues, NullsFromTheHostAreNotTakenOn)
{
    const auto& bundle = Bundle::get();
    EXPECT_EQ(bundle.descriptor->extension_data(nullptr), nullptr);
    EXPECT_EQ(bundle.ui->extension_data(nullptr), nullptr);

    const auto maximum = Maximum::of<int32_t>(LV2_ATOM__Int, 512);
    // Between the host's three features: before the first, after the second, after the last, and all three.
    const std::vector<std::vector<std::size_t>> places {{0}, {2}, {3}, {0, 2, 3}};
    for (const auto& at : places)
    {
        Plugin plugin(rate, maximum, at);
        ASSERT_TRUE(plugin.alive()) << "a nameless feature at " << at.front();
        EXPECT_EQ(badOutput(run(plugin, 512)), "") << "a nameless feature at " << at.front();

        // The editor finds the instance, then no parent window to open in, and declines.
        const LV2_Feature nameless {nullptr, nullptr};
        const LV2_Feature access {"http://lv2plug.in/ns/ext/instance-access", plugin.instance()};
        const LV2_Feature map {LV2_URID__map, &plugin.urids().feature};
        std::vector<const LV2_Feature*> features {&access, &map};
        for (auto place = at.rbegin(); place != at.rend(); ++place)
            features.insert(features.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(*place, features.size())), &nameless);
        features.push_back(nullptr);
        LV2UI_Widget widget = nullptr;
        const auto ui = bundle.ui->instantiate(bundle.ui, bundle.descriptor->URI, ORV_LV2_BUNDLE, nullptr, nullptr, &widget,
                                               features.data());
        EXPECT_EQ(ui, nullptr);
    }

    Plugin plugin(rate, maximum);
    ASSERT_TRUE(plugin.alive());
    plugin.connectAudio(std::vector<float*>(bundle.inputs, nullptr), std::vector<float*>(bundle.outputs, nullptr));
    plugin.connectEvents(nullptr, nullptr);
    plugin.activate();
    for (const uint32_t n : {512u, 100u, 1500u, 0u})
        plugin.run(n);
    plugin.deactivate();
}
} // namespace lv2_host_values_test
} // namespace
