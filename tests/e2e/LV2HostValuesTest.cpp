#include "HostValues.h"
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

// The host's map of URIs to numbers, counted from 1.
class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        const auto found = std::find(uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return static_cast<LV2_URID>(found - uris.begin() + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }

    LV2_URID_Map feature {this, [](LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*>(self)->map(uri); }};

private:
    std::vector<std::string> uris;
};

// The bundle's binary and its description's audio ports, read once. The binary stays loaded, as hosts keep it.
struct Bundle
{
    Bundle()
    {
        for (const auto& entry : std::filesystem::directory_iterator(ORV_LV2_BUNDLE))
        {
            if (entry.path().extension() == ".so")
                binary = dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL);
            else if (entry.path().extension() == ".ttl")
            {
                std::ifstream file(entry.path());
                std::stringstream text;
                text << file.rdbuf();
                for (std::string line; std::getline(text, line);)
                    if (line.find("lv2:AudioPort") != std::string::npos)
                        ++(line.find("lv2:InputPort") != std::string::npos ? inputs : outputs);
            }
        }
        if (binary == nullptr)
            throw std::runtime_error(std::string("no LV2 binary in ") + ORV_LV2_BUNDLE);
        const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(binary, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
        if (descriptor == nullptr || inputs == 0 || outputs == 0)
            throw std::runtime_error(std::string("no plug-in with audio ports in ") + ORV_LV2_BUNDLE);
    }

    static const Bundle& get()
    {
        static const Bundle bundle;
        return bundle;
    }

    void* binary = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
};

// The maximum block length a host announces, as an option of one of the number types.
struct Maximum
{
    const char* type;
    std::vector<unsigned char> value;

    template <typename Number>
    static Maximum of(const char* type, Number n)
    {
        Maximum m {type, std::vector<unsigned char>(sizeof(Number))};
        std::memcpy(m.value.data(), &n, sizeof(Number));
        return m;
    }
};

// One instance of the plug-in, as a host makes it: the features the framework asks for, the maximum among the
// options. Null when the plug-in refused.
class Instance
{
public:
    Instance(double sampleRate, const Maximum& maximum)
    {
        const LV2_Options_Option options[] {
            {LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__maxBlockLength), static_cast<uint32_t>(maximum.value.size()),
             map.map(maximum.type), maximum.value.data()},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature mapFeature {LV2_URID__map, &map.feature};
        const LV2_Feature bounded {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature optionsFeature {LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature* features[] {&mapFeature, &bounded, &optionsFeature, nullptr};
        handle = bundle.descriptor->instantiate(bundle.descriptor, sampleRate, ORV_LV2_BUNDLE, features);
    }

    ~Instance()
    {
        if (handle != nullptr)
            bundle.descriptor->cleanup(handle);
    }

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool alive() const { return handle != nullptr; }

    // n samples of noise through every input, the outputs as the plug-in wrote them.
    std::vector<std::vector<float>> run(uint32_t n)
    {
        std::mt19937 random(n);
        std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
        std::vector<std::vector<float>> in(bundle.inputs, std::vector<float>(n));
        for (auto& channel : in)
            std::generate(channel.begin(), channel.end(), [&] { return sample(random); });
        std::vector<std::vector<float>> out(bundle.outputs, std::vector<float>(n, unwritten));

        // The framework's ports: the audio inputs, the outputs, then the event input and output, the latency, the
        // free-wheeling and the enabled switch.
        uint32_t port = 0;
        for (auto& channel : in)
            bundle.descriptor->connect_port(handle, port++, channel.data());
        for (auto& channel : out)
            bundle.descriptor->connect_port(handle, port++, channel.data());
        LV2_Atom_Sequence events {{sizeof(LV2_Atom_Sequence_Body), map.map(LV2_ATOM__Sequence)}, {0, 0}};
        std::vector<std::uint64_t> notices(1024);
        auto* const written = reinterpret_cast<LV2_Atom_Sequence*>(notices.data());
        written->atom = {static_cast<uint32_t>(notices.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom)),
                         map.map(LV2_ATOM__Chunk)};
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
        bundle.descriptor->connect_port(handle, port++, &events);
        bundle.descriptor->connect_port(handle, port++, written);
        bundle.descriptor->connect_port(handle, port++, &latency);
        bundle.descriptor->connect_port(handle, port++, &freeWheeling);
        bundle.descriptor->connect_port(handle, port++, &enabled);

        bundle.descriptor->activate(handle);
        bundle.descriptor->run(handle, n);
        bundle.descriptor->deactivate(handle);
        return out;
    }

private:
    const Bundle& bundle = Bundle::get();
    UridMap map;
    LV2_Handle handle = nullptr;
};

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
        Instance instance(c.rate, maximum);
        ASSERT_EQ(instance.alive(), c.accepted) << c.rate << " Hz";
        if (c.accepted)
        {
            EXPECT_EQ(badOutput(instance.run(512)), "") << c.rate << " Hz";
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
        Instance instance(rate, c.maximum);
        const auto grown = static_cast<std::ptrdiff_t>(orv::e2e::residentBytes()) - before;
        ASSERT_EQ(instance.alive(), c.accepted) << c.name;
        if (!c.accepted)
            continue;
        EXPECT_LT(grown, allowed) << c.name;
        RecordProperty(std::string("grown at ") + c.name, std::to_string(grown));
        EXPECT_EQ(badOutput(instance.run(512)), "") << c.name;
        if (std::string(c.name) != "512")
        {
            EXPECT_EQ(badOutput(instance.run(beyond)), "") << c.name << ", " << beyond << " samples";
        }
    }
}
} // namespace lv2_host_values_test
} // namespace
