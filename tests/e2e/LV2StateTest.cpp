#include "LV2Host.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <utility>

// The built LV2's state interface as a host calls it, with the states a damaged or crafted session hands it:
// each is restored whole or refused with an LV2 state error, and a refused one changes nothing.
namespace
{
namespace lv2_state_test
{
using namespace orv::e2e::lv2;
constexpr double rate = 48000.0;
const std::string pluginUri = "https://tavrosine.example/orvalume";

// The host's side of a saved state: values by key. A store told to fail keeps nothing and answers its failure.
struct StateStore
{
    struct Value
    {
        uint32_t type;
        std::string bytes;
    };
    std::map<uint32_t, Value> values;
    LV2_State_Status answer = LV2_STATE_SUCCESS;

    static LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, std::size_t size, uint32_t type, uint32_t)
    {
        auto& self = *static_cast<StateStore*>(handle);
        if (self.answer == LV2_STATE_SUCCESS)
            self.values[key] = {type, std::string(static_cast<const char*>(value), size)};
        return self.answer;
    }

    static const void* retrieve(LV2_State_Handle handle, uint32_t key, std::size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& values = static_cast<StateStore*>(handle)->values;
        const auto found = values.find(key);
        if (found == values.end())
            return nullptr;
        *size = found->second.bytes.size();
        *type = found->second.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return found->second.bytes.data();
    }
};

// An activated instance whose parameters the host has set.
struct Instance
{
    explicit Instance(std::vector<std::pair<int, float>> values = {}, std::vector<std::string> unmapped = {})
        : plugin(rate, Maximum::of<int32_t>(LV2_ATOM__Int, 512), {}, std::move(unmapped)), in(plugin.urids()), out(plugin.urids()),
          audio(plugin.plugin().audioPorts(), std::vector<float>(512))
    {
        if (!plugin.alive())
            throw std::runtime_error("no instance");
        std::vector<float*> ports;
        for (auto& channel : audio)
            ports.push_back(channel.data());
        plugin.connectAudio({ports.begin(), ports.begin() + plugin.plugin().inputs},
                            {ports.begin() + plugin.plugin().inputs, ports.end()});
        plugin.connectEvents(in.get(), out.get());
        plugin.activate();
        for (const auto& [index, value] : values)
            in.parameter(0, pluginUri, index, value);
        out.makeRoom(8192);
        plugin.run(512);
    }

    LV2_URID key() { return plugin.urids().map((pluginUri + ":StateString").c_str()); }
    LV2_URID string() { return plugin.urids().map(LV2_ATOM__String); }

    LV2_State_Status save(StateStore& store)
    {
        return plugin.state().save(plugin.instance(), StateStore::store, &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                   nullptr);
    }

    // The state text as the plug-in saves it, its closing zero included.
    std::string save()
    {
        StateStore store;
        if (save(store) != LV2_STATE_SUCCESS || store.values.count(key()) == 0)
            throw std::runtime_error("no state saved");
        return store.values.at(key()).bytes;
    }

    LV2_State_Status restore(StateStore& store)
    {
        return plugin.state().restore(plugin.instance(), StateStore::retrieve, &store, 0, nullptr);
    }

    LV2_State_Status restore(const std::string& text)
    {
        StateStore store;
        store.values[key()] = {string(), text};
        return restore(store);
    }

    // A program preset naming the program.
    LV2_State_Status restoreProgram(int32_t program)
    {
        StateStore store;
        store.values[plugin.urids().map((pluginUri + ":Program").c_str())] = {
            plugin.urids().map(LV2_ATOM__Int), std::string(reinterpret_cast<const char*>(&program), sizeof(program))};
        return restore(store);
    }

    Plugin plugin;
    Sequence in;
    Sequence out;
    std::vector<std::vector<float>> audio;
};

// The framework's encoding of a blob, and the blob of a text: its own size-prefixed base64.
std::string encode(const juce::MemoryBlock& blob)
{
    return blob.toBase64Encoding().toStdString() + '\0';
}

juce::MemoryBlock decode(const std::string& text)
{
    juce::MemoryBlock blob;
    blob.fromBase64Encoding(juce::String(text.c_str()));
    return blob;
}

// Damaged, cut and crafted states, each restored into an instance holding values of its own: refused with an LV2
// state error, and the instance's state saved afterwards is the one saved before. The framework's reader would
// reserve 2 GiB for the first, and the processor would apply a state cut short in part.
TEST(LV2State, ADamagedStateIsRefusedAndChangesNothing)
{
    Instance source({{1, 0.0f}, {2, 0.25f}, {4, 1.0f}});
    const std::string real = source.save();
    ASSERT_GT(real.size(), 100u);
    const std::string characters = real.substr(0, real.size() - 1);
    const auto blob = decode(real);
    const auto dot = characters.find('.');

    struct Case
    {
        std::string name;
        std::string text;
    };
    std::vector<Case> cases {{"a size of 2^31 - 1", "2147483647."},
                             {"a size of -1", "-1."},
                             {"a size of 2^31 - 1 before the real characters", "2147483647" + characters.substr(dot) + '\0'},
                             {"a size one larger", std::to_string(blob.getSize() + 1) + characters.substr(dot) + '\0'},
                             {"garbage", "hello"},
                             {"nothing", ""},
                             {"a character outside the alphabet", characters.substr(0, dot + 5) + "/" + characters.substr(dot + 6) + '\0'}};
    {
        // The same state under another root element.
        const std::string text(static_cast<const char*>(blob.getData()), blob.getSize());
        juce::MemoryBlock renamed(blob);
        const std::string tag = "MYPLUGINSETTINGS";
        auto* bytes = static_cast<char*>(renamed.getData());
        for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
            bytes[at + tag.size() - 1] = 'Z';
        ASSERT_NE(renamed, blob);
        cases.push_back({"another root element", encode(renamed)});
    }
    for (std::size_t length = 0; length < characters.size(); ++length)
        cases.push_back({"the text cut to " + std::to_string(length), characters.substr(0, length)});
    // Up to the XML's end: only the zero after it may go (ARealStateAndAProgramRestore).
    for (std::size_t length = 0; length + 1 < blob.getSize(); ++length)
        cases.push_back({"the state cut to " + std::to_string(length), encode(juce::MemoryBlock(blob.getData(), length))});

    Instance target({{1, 1.0f}, {2, 0.75f}, {4, 0.0f}});
    const std::string before = target.save();
    ASSERT_NE(before, real);
    for (const auto& c : cases)
    {
        EXPECT_NE(target.restore(c.text), LV2_STATE_SUCCESS) << c.name;
        ASSERT_EQ(target.save(), before) << c.name;
    }

    // A state that is no text.
    StateStore store;
    store.values[target.key()] = {target.plugin.urids().map(LV2_ATOM__Chunk), real};
    EXPECT_EQ(target.restore(store), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_EQ(target.save(), before);
}

// A real state restores as it always has, and so does a program preset.
TEST(LV2State, ARealStateAndAProgramRestore)
{
    Instance source({{1, 0.0f}, {2, 0.25f}, {4, 1.0f}});
    const std::string real = source.save();
    Instance target({{1, 1.0f}, {2, 0.75f}});
    ASSERT_NE(target.save(), real);
    EXPECT_EQ(target.restore(real), LV2_STATE_SUCCESS);
    EXPECT_EQ(target.save(), real);

    // Without the zero that follows its XML the state is still whole.
    Instance other({{1, 1.0f}, {2, 0.75f}});
    const auto blob = decode(real);
    EXPECT_EQ(other.restore(encode(juce::MemoryBlock(blob.getData(), blob.getSize() - 1))), LV2_STATE_SUCCESS);
    EXPECT_EQ(other.save(), real);

    EXPECT_EQ(target.restoreProgram(0), LV2_STATE_SUCCESS);
}

// A save or restore that could not be done answers an error, never success: a host's store that answers each of
// its errors, a map without a number for the state's key or type (the state would be stored under none), and
// program presets naming programs the plug-in does not have, which change nothing.
TEST(LV2State, ASaveOrRestoreThatFailsAnswersAnError)
{
    for (const auto error : {LV2_STATE_ERR_UNKNOWN, LV2_STATE_ERR_BAD_TYPE, LV2_STATE_ERR_BAD_FLAGS, LV2_STATE_ERR_NO_FEATURE,
                             LV2_STATE_ERR_NO_PROPERTY, LV2_STATE_ERR_NO_SPACE})
    {
        Instance instance;
        StateStore store;
        store.answer = error;
        EXPECT_EQ(instance.save(store), error) << "a store answering " << error;
    }

    for (const auto* const uri : {":StateString", LV2_ATOM__String})
    {
        const std::string unmapped = uri[0] == ':' ? pluginUri + uri : uri;
        Instance instance({}, {unmapped});
        StateStore store;
        EXPECT_NE(instance.save(store), LV2_STATE_SUCCESS) << "no number for " << unmapped;
        EXPECT_TRUE(store.values.empty()) << "no number for " << unmapped;
    }

    Instance target({{1, 1.0f}, {2, 0.75f}});
    const std::string before = target.save();
    for (const int32_t program : {1, 5, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    {
        EXPECT_EQ(target.restoreProgram(program), LV2_STATE_ERR_UNKNOWN) << "program " << program;
        EXPECT_EQ(target.save(), before) << "program " << program;
    }
}
} // namespace lv2_state_test
} // namespace
