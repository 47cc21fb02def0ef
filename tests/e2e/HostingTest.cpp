/*
 * Checks from the host's side that the built VST3 and LV2 bundles load, offer the expected bus
 * layouts and pass audio, and that the render host reads, renders and refuses files as intended.
 * Tests on bundles run once for VST3 and once for LV2; their proof of a clean path is "Master Mix"
 * at 0, where the output must equal the input sample for sample. The command line is exercised in
 * two ways: runCommand calls it inside the test process and captures its streams, while runProgram
 * starts the built program, so that file-size limits, signals and hangs can be observed. Input
 * files come from makeTestSound or from the byte-level helpers in the wav namespace.
 */
#include "RenderCommand.h"
#include "RenderHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// POSIX leaves this declaration to the program; runProgram hands it to posix_spawn so the child
// gets this process's environment.
extern char** environ;

namespace
{
namespace hosting_test
{
// One plug-in format under test, the parameter of HostingTest.
struct Bundle
{
    // Appears in failure messages, becomes the suffix of the test's name, and is compared with
    // "LV2" to pick the expectations for fixed ports.
    const char* name;
    const char* path;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Bundle& bundle, std::ostream* os)
{
    *os << bundle.name;
}

// Hosts list the parameters in their own order; the name finds one.
bool setByName(juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    // The first match wins. Names are asked for at up to 64 characters, so a longer one would be
    // compared in its shortened form.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(64) == name)
        {
            // The value is normalised, from 0 to 1, whatever range the parameter shows to users.
            parameter->setValueNotifyingHost(normalised);
            return true;
        }
    // No parameter has that name and nothing was changed; callers that depend on the setting have
    // to check the result.
    return false;
}

// GoogleTest builds a fresh fixture for each test and format, so no plug-in instance or format
// list carries over between them.
class HostingTest : public ::testing::TestWithParam<Bundle>
{
protected:
    // Without the default formats registered the manager could not open a bundle, so this comes
    // before a test body calls loadPlugin.
    HostingTest() { formats.addDefaultFormats(); }
    juce::AudioPluginFormatManager formats;
};

// Starts the mix at fully wet, then has the render host turn it fully dry. Equal samples at the
// end show that the bundle loaded, that the option was applied by ID and that the audio came
// through at the same position.
TEST_P(HostingTest, LoadsTheBuiltBundleAndProcessesAudio)
{
    const auto bundle = GetParam();
    auto plugin = orv::host::loadPlugin(formats, juce::File(bundle.path), 48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Orvalume");

    // "Master Mix" fully dry, set by the render host from its ID as the command line gives it: the reverb hands
    // its input through.
    juce::String mixId;
    // Only hosted parameters carry an ID, hence the cast. The ID is looked up by name here because
    // the format decides what it looks like.
    for (auto* parameter : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
            hosted != nullptr && parameter->getName(64) == "Master Mix")
            mixId = hosted->getParameterID();
    ASSERT_TRUE(mixId.isNotEmpty());
    // Fully wet first: were the 0.0 given to the render below ignored, the comparison at the end
    // would fail instead of passing by luck.
    ASSERT_TRUE(setByName(*plugin, "Master Mix", 1.0f));

    const auto input = orv::host::makeTestSound(48000.0, 0.5);
    orv::host::RenderOptions options;
    options.blockSize = 100; // not a divisor of the length, so the last block is short
    options.parameterValues["no such parameter"] = 0.5f;
    // An ID the plug-in does not have is an error, not something to skip over. The map is emptied
    // afterwards, since the same entry would make the next render throw too.
    EXPECT_THROW(orv::host::render(*plugin, input, options), std::runtime_error);
    options.parameterValues.clear();
    options.parameterValues[mixId] = 0.0f;
    const auto result = orv::host::render(*plugin, input, options);

    // The sizes are asserted first because the loop below indexes both buffers with the input's
    // dimensions.
    ASSERT_EQ(result.output.getNumChannels(), input.getNumChannels());
    ASSERT_EQ(result.output.getNumSamples(), input.getNumSamples());
    // Compared without a tolerance, so a delay of one sample or a rounding difference also fails.
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(result.output.getSample(ch, i), input.getSample(ch, i)) << bundle.name << " ch " << ch << " i " << i;
}

// What a host can ask of the buses through the plug-in format: mono or stereo mains; with a mono main input
// any mono, stereo or disabled sidechain, with a stereo one a sidechain that matches it or is mono. An LV2
// plug-in has a fixed set of ports, so the framework offers its hosts only the default layout.
TEST_P(HostingTest, OffersTheProductsBusLayouts)
{
    using Set = juce::AudioChannelSet;
    const auto bundle = GetParam();
    auto plugin = orv::host::loadPlugin(formats, juce::File(bundle.path), 48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    // Inputs are the main bus and the sidechain, and there is one output. These are assertions
    // because the lines below dereference those buses by index.
    ASSERT_EQ(plugin->getBusCount(true), 2);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ(plugin->getBus(true, 1)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ(plugin->getBus(false, 0)->getDefaultLayout(), Set::stereo());

    // One layout a host may ask for, and whether a format with flexible buses should grant it.
    struct Case
    {
        const char* name;
        Set in, sidechain, out;
        bool accepted;
    };
    const Case cases[] {
        {"stereo, stereo sidechain, stereo", Set::stereo(), Set::stereo(), Set::stereo(), true},
        {"stereo, mono sidechain, stereo", Set::stereo(), Set::mono(), Set::stereo(), true},
        {"mono, mono sidechain, stereo", Set::mono(), Set::mono(), Set::stereo(), true},
        {"mono, mono sidechain, mono", Set::mono(), Set::mono(), Set::mono(), true},
        {"mono, stereo sidechain, stereo", Set::mono(), Set::stereo(), Set::stereo(), true},
        {"mono, stereo sidechain, mono", Set::mono(), Set::stereo(), Set::mono(), true},
        {"mono, sidechain off, stereo", Set::mono(), Set::disabled(), Set::stereo(), true},
        {"mono, sidechain off, mono", Set::mono(), Set::disabled(), Set::mono(), true},
        {"stereo, stereo sidechain, mono", Set::stereo(), Set::stereo(), Set::mono(), false},
        {"5.1, 5.1 sidechain, 5.1", Set::create5point1(), Set::create5point1(), Set::create5point1(), false},
    };
    // Decides two things below: which result setBusesLayout should give, and whether the audio
    // checks after the loop run at all.
    const bool fixedPorts = std::string(bundle.name) == "LV2";
    for (const auto& c : cases)
    {
        // Bus order matters: the main input is index 0 and the sidechain index 1, as the default
        // layouts were checked above.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = {c.in, c.sidechain};
        layout.outputBuses = {c.out};
        // For LV2 this replaces the case's own verdict. "mono, mono sidechain, mono" is accepted
        // in the table, yet expected to fail there, as only the first case is the default.
        const bool isDefault = c.in == Set::stereo() && c.sidechain == Set::stereo() && c.out == Set::stereo();
        // A successful call changes the instance, so each case starts from the layout the last
        // accepted one left behind.
        EXPECT_EQ(plugin->setBusesLayout(layout), fixedPorts ? isDefault : c.accepted) << bundle.name << ": " << c.name;
    }
    if (fixedPorts)
        return;

    // The processor refuses a disabled sidechain, but the VST3 wrapper lets a host switch the sidechain off all
    // the same: it keeps the processor's layout and feeds the bus silence.
    const auto runsAudioThrough = [&](const juce::AudioProcessor::BusesLayout& layout, int inputs) {
        // A refused layout gives false just as altered audio does, so one expectation covers both.
        if (!plugin->setBusesLayout(layout))
            return false;
        setByName(*plugin, "Master Mix", 0.0f);
        plugin->prepareToPlay(48000.0, 64);
        // Holds the channels of both input buses, and at least two because two outputs are read
        // back. Stereo with a stereo sidechain needs 4; mono with the sidechain off has 1 input
        // and still gets 2.
        juce::AudioBuffer<float> buffer(std::max(plugin->getTotalNumInputChannels(), 2), 64);
        buffer.clear();
        // Only the main input is filled, as its channels come first; a sidechain stays silent.
        // With a mono main and a mono sidechain, channel 1 starts as silence and must end up
        // holding the ramp from channel 0. Multiples of 1/64 are exact in a float, so the check
        // below can use plain inequality.
        for (int ch = 0; ch < inputs; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample(ch, i, static_cast<float>(i) / 64.0f);
        juce::MidiBuffer midi;
        plugin->processBlock(buffer, midi);
        // Undoes prepareToPlay, so that the next call of this lambda can change the layout on an
        // instance that is not prepared.
        plugin->releaseResources();
        // Both outputs carry the input, also when one input channel feeds two outputs.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                if (buffer.getSample(ch, i) != static_cast<float>(i) / 64.0f)
                    return false;
        return true;
    };
    juce::AudioProcessor::BusesLayout sidechainOff;
    sidechainOff.inputBuses = {Set::stereo(), Set::disabled()};
    sidechainOff.outputBuses = {Set::stereo()};
    EXPECT_TRUE(runsAudioThrough(sidechainOff, 2)) << bundle.name;

    // The same instance goes through these layouts one after another, which also tests the change
    // from one to the next. One input channel is filled, and both outputs must carry it.
    for (const auto& sidechain : {Set::mono(), Set::stereo(), Set::disabled()})
    {
        juce::AudioProcessor::BusesLayout monoToStereo;
        monoToStereo.inputBuses = {Set::mono(), sidechain};
        monoToStereo.outputBuses = {Set::stereo()};
        EXPECT_TRUE(runsAudioThrough(monoToStereo, 1)) << bundle.name << ", sidechain " << sidechain.getDescription();
    }
    // The same instance moves back to a stereo track with its sidechain still off.
    EXPECT_TRUE(runsAudioThrough(sidechainOff, 2)) << bundle.name << ", stereo again";
}

// Writes a sound and reads it back with no tolerance, so the format writeWav picks has to hold the
// samples of makeTestSound without rounding.
TEST(RenderHost, WavRoundTripKeepsSamplesExactly)
{
    const auto input = orv::host::makeTestSound(44100.0, 0.1);
    const auto file = juce::File::createTempFile(".wav");
    ASSERT_TRUE(orv::host::writeWav(file, input, 44100.0));
    const auto read = orv::host::readWav(file);
    // Removed before the assertions, which leave the function when they fail; the samples are
    // already in memory.
    file.deleteFile();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->sampleRate, 44100.0);
    // For a complete file the header's claim and the frames really read are the same number.
    EXPECT_EQ(read->framesClaimed, input.getNumSamples());
    ASSERT_EQ(read->samples.getNumSamples(), input.getNumSamples());
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(read->samples.getSample(ch, i), input.getSample(ch, i));
}

// Small WAV files made byte by byte, as other programs (and broken or hostile ones) write them.
namespace wav
{
using Bytes = std::vector<std::uint8_t>;

// Appends the lowest `bytes` bytes of the value, least significant first, as RIFF stores numbers:
// put(b, 0xfffe, 2) adds 0xfe, then 0xff. Higher bytes are dropped.
void put(Bytes& b, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Copies exactly four characters and no terminator, so shorter names need their padding, as in
// "fmt ".
void putId(Bytes& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}

// A chunk whose header claims `claimed` bytes (its own length unless given).
Bytes chunk(const char* id, const Bytes& body, std::optional<std::uint32_t> claimed = {})
{
    Bytes b;
    putId(b, id);
    put(b, claimed.value_or(static_cast<std::uint32_t>(body.size())), 4);
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets, so an odd body gets a padding byte that the size field
    // above does not count: 3 frames of 5,761 bytes are 17,283 bytes and one of padding. With an
    // explicit claim the body is left exactly as given.
    if (body.size() % 2 == 1 && !claimed)
        b.push_back(0);
    return b;
}

// The 16-byte body of a "fmt " chunk. The frame size is a parameter of its own and is not derived
// from `bits`, so that a case can tell 12-bit samples in 16-bit containers (4 bytes per stereo
// frame) from packed ones (3 bytes).
Bytes format(unsigned tag, unsigned channels, unsigned bits, unsigned blockAlign, unsigned rate = 48000)
{
    Bytes b;
    put(b, tag, 2);
    put(b, channels, 2);
    put(b, rate, 4);
    // Bytes per second, for example 48000 * 4 = 192000. The arithmetic is unsigned, so very wide
    // frames wrap around.
    put(b, rate * blockAlign, 4);
    put(b, blockAlign, 2);
    put(b, bits, 2);
    return b;
}

// The extensible form: containers of `bits`, of which `validBits` hold the sample; integer samples.
Bytes extensible(unsigned channels, unsigned bits, unsigned validBits)
{
    // Here the frame size follows from the containers: 2 channels of 16 bits make 2 * 16 / 8 = 4
    // bytes, whatever `validBits` says.
    auto b = format(0xfffe, channels, bits, channels * bits / 8);
    // The size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
    // sub-format make 22.
    put(b, 22, 2);
    put(b, validBits, 2);
    // The speaker mask: 3 is front left plus front right, 4 is front centre, so it fits one or two
    // channels only.
    put(b, channels == 2 ? 3 : 4, 4);
    const std::uint8_t pcm[16] {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
    b.insert(b.end(), pcm, pcm + 16);
    return b;
}

// Joins finished chunks into a file. Unless a claim is given, the size field counts "WAVE" and the
// chunks but not the eight bytes before them, as RIFF defines it.
Bytes file(const char* kind, const std::vector<Bytes>& chunks, std::optional<std::uint32_t> riffClaim = {})
{
    Bytes body;
    putId(body, "WAVE");
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    putId(b, kind);
    put(b, riffClaim.value_or(static_cast<std::uint32_t>(body.size())), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The n-th sample of a test signal at 12 bits, stored left-justified in 16.
int sample12(int n)
{
    // Sample 0 is (0 - 2048) * 16 = -32768 and sample 1 is (797 - 2048) * 16 = -20016; the top is
    // 2047 * 16 = 32752. The low four bits are zero, so reading 12 valid bits or all 16 gives the
    // same value. As 797 is odd, 4096 samples in a row all differ, which exposes swapped channels
    // or shifted frames.
    return (n * 797 % 4096 - 2048) * 16;
}

// Frames of 16-bit samples, channel c of frame n being sample12(2n + c).
Bytes samples16(int frames, int channels)
{
    Bytes b;
    // The samples are interleaved, so one running index covers frames and channels. The cast keeps
    // the two's complement bits of negative values.
    for (int n = 0; n < frames * channels; ++n)
        put(b, static_cast<std::uint16_t>(sample12(n)), 2);
    return b;
}
} // namespace wav

// The length is the one the file holds, whatever its header claims; nothing is allocated from a claim, and a
// format the host would misread is read at its container's width or refused.
TEST(RenderHost, AWavFilesLengthIsWhatItHoldsNotWhatItsHeaderClaims)
{
    using namespace wav;
    // 250 stereo frames of 4 bytes, 1000 bytes in all; most cases below wrap this same data in a
    // different header.
    const auto data = samples16(250, 2);
    const auto pcm16 = chunk("fmt ", format(1, 2, 16, 4));
    Bytes ds64;
    put(ds64, 0, 8);                      // the RIFF size (unused)
    put(ds64, 24000 * 4, 8);              // the data's size
    put(ds64, 24000, 8);                  // its frames
    put(ds64, 0, 4);                      // no table
    Bytes withLongFloats = samples16(250, 2);
    // Filled up with zeros to 250 frames of 16 bytes, two 64-bit samples each, so the length
    // agrees with the header and only the sample format is left as a reason to refuse.
    withLongFloats.resize(250 * 16);
    struct Case
    {
        const char* name;
        Bytes bytes;
        int frames; // -1: refused
        // The frames the header promises, in the units of framesClaimed; not compared when the
        // file is refused.
        juce::int64 claimed;
    };
    // Claims are in bytes and the expected numbers in frames of 4: 100 MiB gives 26,214,400
    // frames, 0xFFFFFFFF gives 1,073,741,823, rounded down. Dropping the last 2 bytes leaves 998,
    // so 249 whole frames. In the RF64 file the data chunk's 0xFFFFFFFF only says that the true
    // size stands in "ds64", hence 24,000. An oversized claim on the data chunk is tolerated, but
    // on a chunk before it the reader would be led past the end and never reach the data.
    const Case cases[] {
        {"16-bit stereo", file("RIFF", {pcm16, chunk("data", data)}), 250, 250},
        {"a chunk after the data", file("RIFF", {pcm16, chunk("data", data), chunk("LIST", Bytes(10, 'x'))}), 250, 250},
        {"cut short: 250 frames of a claimed 24000", file("RIFF", {pcm16, chunk("data", data, 24000 * 4)}), 250, 24000},
        {"a data chunk claiming 100 MiB", file("RIFF", {pcm16, chunk("data", data, 100u << 20)}), 250, (100 << 20) / 4},
        {"a data chunk claiming 0xFFFFFFFF bytes", file("RIFF", {pcm16, chunk("data", data, 0xffffffffu)}, 0xffffffffu),
         250, 0xffffffffu / 4},
        {"half a frame at the end", file("RIFF", {pcm16, chunk("data", Bytes(data.begin(), data.end() - 2))}), 249, 249},
        {"RF64 claiming more than it holds",
         file("RF64", {chunk("ds64", ds64), pcm16, chunk("data", data, 0xffffffffu)}, 0xffffffffu), 250, 24000},
        {"12-bit in 16-bit containers", file("RIFF", {chunk("fmt ", format(1, 2, 12, 4)), chunk("data", data)}), 250, 250},
        {"extensible, 12 valid bits of 16", file("RIFF", {chunk("fmt ", extensible(2, 16, 12)), chunk("data", data)}),
         250, 250},
        {"12-bit packed without containers", file("RIFF", {chunk("fmt ", format(1, 2, 12, 3)), chunk("data", data)}), -1, 0},
        {"64-bit float", file("RIFF", {chunk("fmt ", format(3, 2, 64, 16)), chunk("data", withLongFloats)}), -1, 0},
        {"a chunk before the data claiming 0xFFFFFFFF bytes",
         file("RIFF", {pcm16, chunk("smpl", Bytes(36, 0), 0xffffffffu), chunk("data", data)}), -1, 0},
        {"no format", file("RIFF", {chunk("data", data)}), -1, 0},
        {"a format cut short", file("RIFF", {chunk("fmt ", Bytes(8, 1), 16)}), -1, 0},
        {"only a header", file("RIFF", {}), -1, 0},
    };
    const auto folder = juce::File::createTempFile("orv-wav-fixtures");
    folder.createDirectory();
    for (const auto& c : cases)
    {
        const auto path = folder.getChildFile("in.wav");
        ASSERT_TRUE(path.replaceWithData(c.bytes.data(), c.bytes.size())) << c.name;
        const auto read = orv::host::readWav(path);
        if (c.frames < 0)
        {
            EXPECT_FALSE(read.has_value()) << c.name;
            // A refused file has no samples to compare, and reading the empty optional below would
            // be undefined.
            continue;
        }
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->sampleRate, 48000.0) << c.name;
        EXPECT_EQ(read->framesClaimed, c.claimed) << c.name;
        ASSERT_EQ(read->samples.getNumChannels(), 2) << c.name;
        ASSERT_EQ(read->samples.getNumSamples(), c.frames) << c.name;
        // 16-bit integers become floats by division by 32768, which is exact: -32768 turns into
        // -1.0. Checking all samples also shows that a frame the file does not hold was neither
        // invented nor mixed in.
        for (int n = 0; n < c.frames; ++n)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(read->samples.getSample(ch, n), static_cast<float>(sample12(2 * n + ch)) / 32768.0f)
                    << c.name << ", frame " << n << ", channel " << ch;
    }
    folder.deleteRecursively();
}

// The render host's command line as a user types it, its exit status and what it says.
struct CommandResult
{
    int status;
    std::string out, err;
};

// Runs the command in this process, with the VST3 bundle as the plug-in unless the arguments name
// another by "--plugin". Quicker than runProgram, but without a time limit or a guard against a
// crash.
CommandResult runCommand(const juce::StringArray& arguments)
{
    std::ostringstream out, err;
    const int status = orv::host::runRenderCommand(arguments, juce::File(ORV_VST3_BUNDLE), out, err);
    return {status, out.str(), err.str()};
}

// Gives each test a folder of its own and removes it with its contents in the destructor, which
// also runs after a failed assertion.
class RenderCommandTest : public ::testing::Test
{
protected:
    ~RenderCommandTest() override { folder.deleteRecursively(); }

    juce::File wavAt(const char* name, double rate, double seconds = 0.05)
    {
        const auto file = folder.getChildFile(name);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(orv::host::writeWav(file, orv::host::makeTestSound(rate, seconds), rate)) << name;
        return file;
    }

    // createTempFile only picks an unused name; the folder has to be created before files can go
    // into it.
    juce::File folder = [] {
        auto f = juce::File::createTempFile("orv-render-test");
        f.createDirectory();
        return f;
    }();
};

// Status 2 with the usage text marks a malformed command line; status 1 marks a well-formed
// command that cannot be carried out. In both cases no output file may appear.
TEST_F(RenderCommandTest, RefusesInputItCannotRenderWithAClearMessage)
{
    const auto text = folder.getChildFile("text.wav");
    text.replaceWithText("not a sound");
    const auto out = folder.getChildFile("out.wav").getFullPathName();
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int status;
        std::string message;
    };
    // The calls to wavAt write their files while this table is built, before the first command
    // runs. The one at 1 MHz lasts 0.005 seconds, which keeps it to about 5000 frames.
    const Case cases[] {
        {"missing input", {"--in", folder.getChildFile("does-not-exist.wav").getFullPathName(), "--out", out}, 1,
         orv::host::noInputFileMessage},
        {"input is a folder", {"--in", folder.getFullPathName(), "--out", out}, 1, orv::host::noInputFileMessage},
        {"input is not a WAV file", {"--in", text.getFullPathName(), "--out", out}, 1, orv::host::unreadableInputMessage},
        {"input rate below the range", {"--in", wavAt("low.wav", 4000.0).getFullPathName(), "--out", out}, 1,
         orv::host::inputRateMessage},
        {"input rate above the range", {"--in", wavAt("high.wav", 1.0e6, 0.005).getFullPathName(), "--out", out}, 1,
         orv::host::inputRateMessage},
        {"rate not a number", {"--rate", "nan", "--out", out}, 2, "usage:"},
        {"rate below the range", {"--rate", "7999", "--out", out}, 2, "usage:"},
        {"unknown parameter", {"--seconds", "0.05", "--param", "99=0", "--out", out}, 1, "Unknown parameter ID 99"},
    };
    for (const auto& c : cases)
    {
        const auto result = runCommand(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        // The cases share one output path, so a file left by one of them would also fail those
        // after it.
        EXPECT_FALSE(juce::File(out).exists()) << c.name;
    }
}

// The same 4000 Hz input is refused in the test above; an explicit "--rate" replaces the file's
// rate, and the output carries the rate given.
TEST_F(RenderCommandTest, AnInputAtAnOverriddenRateUsesTheRateGiven)
{
    const auto out = folder.getChildFile("out.wav");
    const auto result = runCommand({"--in", wavAt("low.wav", 4000.0).getFullPathName(), "--rate", "48000", "--out",
                                    out.getFullPathName()});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto read = orv::host::readWav(out);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->sampleRate, 48000.0);
}

// A file that holds less than its header claims renders what it holds, and says so.
TEST_F(RenderCommandTest, AnInputCutShortRendersWhatItHoldsAndSaysSo)
{
    using namespace wav;
    const auto data = samples16(250, 2);
    const auto pcm16 = chunk("fmt ", format(1, 2, 16, 4));
    // Claims in bytes for the same 1000 bytes of data, from modestly wrong to the largest the size
    // field can hold.
    const std::pair<const char*, std::uint32_t> claims[] {{"24000 frames", 24000 * 4}, {"100 MiB", 100u << 20},
                                                          {"0xFFFFFFFF bytes", 0xffffffffu}};
    for (const auto& [name, claim] : claims)
    {
        const auto bytes = file("RIFF", {pcm16, chunk("data", data, claim)});
        const auto in = folder.getChildFile("short.wav");
        ASSERT_TRUE(in.replaceWithData(bytes.data(), bytes.size()));
        const auto out = folder.getChildFile("out.wav");
        const auto result = runCommand({"--in", in.getFullPathName(), "--out", out.getFullPathName()});
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        EXPECT_NE(result.err.find(orv::host::shortInputMessage), std::string::npos) << name << ": " << result.err;
        // The closing bracket is part of the search, so a count such as 2500 would not pass for
        // 250.
        EXPECT_NE(result.err.find("it holds 250)"), std::string::npos) << name << ": " << result.err;
        const auto rendered = orv::host::readWav(out);
        ASSERT_TRUE(rendered.has_value()) << name;
        EXPECT_EQ(rendered->samples.getNumSamples(), 250) << name;
    }
    // A whole file says nothing of the kind.
    const auto whole = folder.getChildFile("whole.wav");
    // Without an explicit claim the chunk states its true length, so there must be no warning; the
    // check below demands that the error stream is empty.
    const auto bytes = file("RIFF", {pcm16, chunk("data", data)});
    ASSERT_TRUE(whole.replaceWithData(bytes.data(), bytes.size()));
    const auto result = runCommand({"--in", whole.getFullPathName(), "--out", folder.getChildFile("out.wav").getFullPathName()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

// The built render host run as a user runs it: from a shell, here under a file-size limit in KiB when one is
// given (as a full disk or a quota stops a write), stopped after two minutes should it never end (status 124).
struct ProgramResult
{
    // -1 when the program could not be started; `output` then holds the reason.
    int status; // 128 + the signal that ended it
    std::string output; // standard output and error
};

// Starts the program through bash and timeout, collects both output streams through one pipe until
// it closes, then waits for the exit status. A negative limit means none.
ProgramResult runProgram(const juce::StringArray& arguments, int fileLimitKiB = -1)
{
    // After "-c" and the script, bash takes the next word as $0 and the rest as "$@", so the
    // program's path and arguments reach it unchanged by shell quoting. Each exec replaces the
    // shell, leaving timeout's status as the one reported. Bash counts "ulimit -f" in units of
    // 1024 bytes, so a limit of 18 stops a file at 18,432 bytes.
    std::vector<std::string> command {"/bin/bash", "-c",
                                      (fileLimitKiB >= 0 ? "ulimit -f " + std::to_string(fileLimitKiB) + " && " : "")
                                          + "exec timeout 120 \"$0\" \"$@\"",
                                      ORV_RENDER_PROGRAM};
    for (const auto& argument : arguments)
        command.push_back(argument.toStdString());
    // These pointers lead into the strings of `command`, which must not be changed or destroyed
    // until the child has been started.
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back(argument.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    int pipeEnds[2];
    // Close-on-exec keeps the two original ends out of the child; the copies made below on its
    // standard streams do not inherit the flag and stay open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {-1, std::strerror(errno)};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share the pipe, so a test can search one string without knowing which stream a
    // message went to.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    // The signal a file-size limit raises ends a program that does not ignore it: whether this test's own
    // process ignores it must not hide whether the render host does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    // An ignored signal stays ignored across exec, while a handled one is reset; setting the
    // default explicitly removes that dependence on the parent.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    // Reports failure by returning the error number, not through errno, which is why that value
    // goes to strerror below.
    const int started = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);

    // The parent's write end has to be closed by now: as long as it were open, the read loop below
    // would not see the end of the stream.
    ProgramResult result {-1, {}};
    char buffer[4096];
    // Reads to the end before waiting for the child, because a child blocked on a full pipe would
    // never exit. An interrupted read gives -1 with EINTR; it appends nothing and the loop goes
    // on.
    for (ssize_t n; started == 0 && ((n = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR));)
        result.output.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    ::close(pipeEnds[0]);
    if (started != 0)
        return {-1, std::strerror(started)};
    int state = 0;
    // Waiting is repeated only when a signal interrupted it; other errors end the loop.
    while (::waitpid(child, &state, 0) < 0 && errno == EINTR)
    {
    }
    // A normal exit gives its own code; an end by signal follows the shell's convention, so signal
    // 11 becomes 139.
    result.status = WIFEXITED(state) ? WEXITSTATUS(state) : 128 + WTERMSIG(state);
    return result;
}

// One entry of a folder as the tests compare it: its kind, a link's target, a file's mode and bytes.
struct Entry
{
    // "file", "folder", "FIFO", "link to ..." or "device ..."; the text includes a link's target,
    // so a redirected link compares as different.
    std::string kind;
    std::string bytes;
    // Permission bits, filled in for regular files only, as are the bytes; other kinds leave both
    // at their defaults.
    unsigned mode = 0;
    // Compares all three fields, which lets whole folder listings be compared as maps.
    bool operator==(const Entry&) const = default;
};

// Shows the size and a hash in place of the contents, so a failed comparison of audio files stays
// readable. The hash is for display; equality uses the bytes themselves.
void PrintTo(const Entry& entry, std::ostream* os)
{
    *os << entry.kind;
    if (entry.kind == "file")
        *os << " " << std::oct << entry.mode << std::dec << ", " << entry.bytes.size() << " bytes (hash "
            << std::hash<std::string> {}(entry.bytes) << ")";
}

// Reads the whole file unaltered. One that cannot be opened gives an empty string, the same as an
// empty file.
std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes a snapshot of a folder, keyed by file name, to compare before and after a run. It does not
// descend: a subfolder is recorded as "folder" without its contents.
std::map<std::string, Entry> entriesOf(const std::filesystem::path& folder)
{
    std::map<std::string, Entry> entries;
    for (const auto& item : std::filesystem::directory_iterator(folder))
    {
        // lstat describes a link itself instead of following it, so dangling and circular links
        // can be listed too. Only regular files are opened; opening a FIFO here would block.
        struct stat info {};
        ::lstat(item.path().c_str(), &info);
        Entry entry;
        if (S_ISLNK(info.st_mode))
            entry.kind = "link to " + std::filesystem::read_symlink(item.path()).string();
        else if (S_ISREG(info.st_mode))
            entry = {"file", bytesOf(item.path()), static_cast<unsigned>(info.st_mode & 07777)};
        else if (S_ISDIR(info.st_mode))
            entry.kind = "folder";
        else if (S_ISFIFO(info.st_mode))
            entry.kind = "FIFO";
        else
            entry.kind = "device " + std::to_string(info.st_rdev);
        entries[item.path().filename().string()] = entry;
    }
    return entries;
}

// Whatever stands at the output path, and wherever the disk fills, the render host either writes the whole
// render to the file the path leads to, or says why not and leaves the folder as it was: nothing replaced,
// nothing added, nothing left behind.
TEST_F(RenderCommandTest, TheOutputIsTheWholeRenderOrLeftAsItWas)
{
    namespace fs = std::filesystem;
    const auto in = wavAt("in.wav", 48000.0).getFullPathName().toStdString();
    const auto referencePath = folder.getChildFile("reference.wav").getFullPathName();
    // An unlimited run to a fresh path supplies the expected bytes for the successful cases below.
    const auto reference = runProgram({"--in", in.c_str(), "--out", referencePath});
    ASSERT_EQ(reference.status, 0) << reference.output;
    const auto render = bytesOf(referencePath.toStdString());
    // Limits that stop the write at its first byte, after a KiB, half way and a few bytes short of the end.
    const int kib = static_cast<int>(render.size() / 1024);
    // The last limit is the size rounded down to whole KiB. For a file of 19,244 bytes it would be
    // 18 KiB, or 18,432 bytes, which cuts it short; with a size of exactly 18 KiB the write would
    // succeed and the expected failure would not come.
    ASSERT_GT(render.size() % 1024, 0u) << "a limit of whole KiB must fall short of the file";
    const int limits[] {-1, 0, 1, kib / 2, kib};

    // The mask can only be read by setting it, so it is put back at once. It is needed to predict
    // the mode of a newly created file.
    const auto mask = ::umask(0);
    ::umask(mask);
    // The temporary stream is closed at the end of its statement, so the text is written before
    // chmod applies a mode that may forbid writing.
    const auto oldFile = [](const fs::path& file, unsigned mode) {
        std::ofstream(file) << "an older take";
        return ::chmod(file.c_str(), mode) == 0;
    };
    struct Case
    {
        const char* name;
        // Puts something at or around "out.wav" in an empty folder before the program runs.
        std::function<bool(const fs::path& folder)> make; // false: cannot be made here
        const char* written; // the entry the render goes to; none when refused
        // When set, the command reads the very file it is to write, so the input must not be
        // destroyed before it has been read.
        bool sameAsInput = false;
    };
    // For the link to a file, the render goes to "take.wav" and the link must remain a link. The
    // read-only file is expected to be refused whoever runs the test, though the kernel would let
    // root write to it. The device node usually needs root to create and is skipped where that
    // fails.
    const Case cases[] {
        {"nothing there", [](const fs::path&) { return true; }, "out.wav"},
        {"a regular file", [&](const fs::path& f) { return oldFile(f / "out.wav", 0640); }, "out.wav"},
        {"a link to a file",
         [&](const fs::path& f) { return oldFile(f / "take.wav", 0600) && ::symlink("take.wav", (f / "out.wav").c_str()) == 0; },
         "take.wav"},
        {"the input itself", [&](const fs::path& f) { return fs::copy_file(in, f / "out.wav"); }, "out.wav", true},
        {"a dangling link", [](const fs::path& f) { return ::symlink("gone.wav", (f / "out.wav").c_str()) == 0; }, nullptr},
        {"links in a circle",
         [](const fs::path& f) {
             // Two links that point at each other, so following either one never arrives at a
             // file.
             return ::symlink("loop.wav", (f / "out.wav").c_str()) == 0 && ::symlink("out.wav", (f / "loop.wav").c_str()) == 0;
         },
         nullptr},
        {"an empty folder", [](const fs::path& f) { return fs::create_directory(f / "out.wav"); }, nullptr},
        {"a link to a folder",
         [](const fs::path& f) { return fs::create_directory(f / "takes") && ::symlink("takes", (f / "out.wav").c_str()) == 0; },
         nullptr},
        {"a FIFO", [](const fs::path& f) { return ::mkfifo((f / "out.wav").c_str(), 0644) == 0; }, nullptr},
        {"a device node like /dev/null",
         [](const fs::path& f) { return ::mknod((f / "out.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, nullptr},
        {"a read-only file", [&](const fs::path& f) { return oldFile(f / "out.wav", 0444); }, nullptr},
    };
    int made = 0;
    for (const auto& c : cases)
        for (const int limit : limits)
        {
            const auto name = std::string(c.name) + ", " + (limit < 0 ? "no limit" : std::to_string(limit) + " KiB");
            // A fresh folder for each pair of case and limit, so what one run wrote cannot
            // influence the next.
            const fs::path here = fs::path(folder.getFullPathName().toStdString()) / ("case-" + std::to_string(++made));
            fs::create_directory(here);
            // Failing to prepare a case is reported and skipped, not counted as a failure. errno
            // still belongs to the call that failed when it is printed.
            if (!c.make(here))
            {
                std::cout << "[  SKIPPED ] " << name << ": cannot be made here (" << std::strerror(errno)
                          << (::geteuid() != 0 ? "; needs root" : "") << ")\n";
                continue;
            }
            const auto out = (here / "out.wav").string();
            // Taken after the case is set up and before the program runs, so it is the state a
            // refused run has to leave.
            auto expected = entriesOf(here);
            // Success is expected only for a writable target without a limit; the four limited
            // runs must fail in all cases.
            const bool writes = c.written != nullptr && limit < 0;
            if (writes)
            {
                const auto previous = expected.find(c.written);
                // A file that was there keeps its mode, such as 0640; a new one gets 0644 less the
                // mask, so 0600 under a mask of 077.
                expected[c.written] = {"file", render, previous != expected.end() ? previous->second.mode : 0644 & ~mask};
            }

            const auto result = runProgram({"--in", c.sameAsInput ? out.c_str() : in.c_str(), "--out", out.c_str()}, limit);
            EXPECT_EQ(result.status, writes ? 0 : 1) << name << ": " << result.output;
            const auto said = writes ? "Wrote " : orv::host::unwritableOutputMessage;
            EXPECT_NE(result.output.find(said), std::string::npos) << name << ": " << result.output;
            // Comparing the whole folder catches a partial output, a leftover temporary file, a
            // replaced link and a changed mode in one go.
            EXPECT_EQ(entriesOf(here), expected) << name << ": " << result.output;
        }
}

// No input makes the render host wait or spin for ever: frames up to the widest the framework's reader takes
// are read (and here refused by the plug-in, as too many channels), wider ones refused with a reason, and a
// FIFO at the input's path is not opened.
TEST_F(RenderCommandTest, EveryInputEndsInARenderOrAReason)
{
    using namespace wav;
    struct Case
    {
        const char* name;
        unsigned tag, channels, bits;
        std::string says;
    };
    const std::string wide = orv::host::unreadableInputMessage;
    // The widths lie just at and just above 5,760 bytes, reached with different sample sizes, so
    // the limit is shown to depend on bytes per frame and not on the number of channels. At 5,760
    // the file is read and the plug-in refuses the layout; from 5,761 the reader itself gives the
    // reason.
    const Case cases[] {
        {"2,880 channels of 16 bits: 5,760 bytes", 1, 2880, 16, "refused a layout of 2880 channels"},
        {"5,760 channels of 8 bits: 5,760 bytes", 1, 5760, 8, "refused a layout of 5760 channels"},
        {"5,761 channels of 8 bits: 5,761 bytes", 1, 5761, 8, "its frames are 5761 bytes wide"},
        {"2,881 channels of 16 bits: 5,762 bytes", 1, 2881, 16, "its frames are 5762 bytes wide"},
        {"1,921 channels of 24 bits: 5,763 bytes", 1, 1921, 24, "its frames are 5763 bytes wide"},
        {"1,441 channels of 32-bit float: 5,764 bytes", 3, 1441, 32, "its frames are 5764 bytes wide"},
        {"65,535 channels of 32 bits", 1, 65535, 32, "its frames are 262140 bytes wide"},
    };
    const auto out = folder.getChildFile("out.wav");
    constexpr int frames = 3;
    for (const auto& c : cases)
    {
        // For example 1,921 * 24 / 8 = 5,763 bytes.
        const unsigned frameBytes = c.channels * c.bits / 8;
        // One repeated byte makes all samples equal and non-zero in whichever format they are
        // read, so the last sample of the last channel can be checked against the first.
        const auto bytes = file("RIFF", {chunk("fmt ", format(c.tag, c.channels, c.bits, frameBytes)),
                                         chunk("data", Bytes(frames * frameBytes, 0x11))});
        const auto in = folder.getChildFile("wide.wav");
        ASSERT_TRUE(in.replaceWithData(bytes.data(), bytes.size())) << c.name;
        // Run as a separate program so that a hang ends after the time limit with status 124 and
        // fails the check for 1.
        const auto result = runProgram({"--in", in.getFullPathName(), "--out", out.getFullPathName()});
        EXPECT_EQ(result.status, 1) << c.name << ": " << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.name << ": " << result.output;
        EXPECT_FALSE(out.exists()) << c.name;

        const auto read = orv::host::readWav(in);
        // Reads the same file directly, tying the published limit to what the reader really takes.
        ASSERT_EQ(read.has_value(), frameBytes <= orv::host::widestReadableFrameBytes) << c.name;
        if (!read)
            continue;
        ASSERT_EQ(read->samples.getNumChannels(), static_cast<int>(c.channels)) << c.name;
        ASSERT_EQ(read->samples.getNumSamples(), frames) << c.name;
        const float first = read->samples.getSample(0, 0);
        EXPECT_NE(first, 0.0f) << c.name;
        // The far corner of the buffer: if the last channel or frame had not been filled, it would
        // differ from the first sample.
        EXPECT_EQ(read->samples.getSample(static_cast<int>(c.channels) - 1, frames - 1), first) << c.name;
    }

    const auto fifo = folder.getChildFile("in.fifo");
    // The FIFO has no writer, so opening it for reading in the ordinary way would block until the
    // time limit.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto result = runProgram({"--in", fifo.getFullPathName(), "--out", out.getFullPathName()});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(orv::host::inputNotAFileMessage), std::string::npos) << result.output;
    EXPECT_FALSE(out.exists());
}

// Every number on the command line is wholly a number in its range, or the command is refused as malformed
// (the usage and status 2) before anything is rendered; a length too long to hold says so.
TEST_F(RenderCommandTest, EveryNumberIsWhollyANumberInItsRangeOrRefused)
{
    struct Case
    {
        const char* option;
        const char* value;
        // Text expected in the output, either the usage or the message for excessive length; null
        // marks a value that must be accepted.
        const char* says; // none: it renders
    };
    const char* usage = "usage:";
    const char* tooLong = orv::host::tooLongMessage;
    // Many values would pass a careless conversion: "1.9" cut to 1, "256xyz" read as 256, and
    // 4294967552, which is 2^32 + 256 and becomes 256 in 32 bits. Others sit just outside a range,
    // like 65537 and 7999.9. Only lengths have a second message: at 48000 Hz, 50000 seconds are
    // 2.4e9 frames, more than the 2,147,483,647 an int holds. Infinity and 1e400 count as too long
    // there, but as malformed for a rate.
    const Case cases[] {
        {"--block", "1.9", usage},         {"--block", "1e308", usage},      {"--block", "4294967552", usage},
        {"--block", "256xyz", usage},      {"--block", "", usage},           {"--block", " 256", usage},
        {"--block", "0x100", usage},       {"--block", "0", usage},          {"--block", "65537", usage},
        {"--block", "-1", usage},          {"--block", "nan", usage},        {"--block", "+-1", usage},
        {"--rate", "48000abc", usage},     {"--rate", "48000,5", usage},     {"--rate", "0x1", usage},
        {"--rate", "", usage},             {"--rate", "inf", usage},         {"--rate", "1e400", usage},
        {"--rate", "-nan", usage},         {"--rate", "7999.9", usage},
        {"--seconds", "1xyz", usage},      {"--seconds", "0", usage},        {"--seconds", "-1", usage},
        {"--seconds", "nan", usage},       {"--seconds", "", usage},         {"--seconds", "0,5", usage},
        {"--seconds", "0x1", usage},       {"--seconds", "50000", tooLong},  {"--seconds", "inf", tooLong},
        {"--seconds", "1e308", tooLong},   {"--seconds", "1e400", tooLong},
        {"--param", "16=abc", usage},      {"--param", "16=0x1", usage},     {"--param", "16=0,5", usage},
        {"--param", "16=", usage},         {"--param", "16=nan", usage},     {"--param", "16=1.5", usage},
        {"--param", "16=-0.1", usage},     {"--param", "16=0.5xyz", usage},  {"--param", "16=inf", usage},
        {"--param", "=0.5", usage},
        {"--automate", "16=0.7@nan", usage}, {"--automate", "16=0.7@inf", usage}, {"--automate", "16=0.7@-1", usage},
        {"--automate", "16=0.7@1x", usage},  {"--automate", "16=abc@1", usage},   {"--automate", "16=0.7@", usage},
        {"--automate", "16=0.7", usage},     {"--automate", "=0.7@1", usage},     {"--automate", "16=1.5@1", usage},
        // Numbers in their ranges in the forms a script writes them.
        {"--block", "+256", nullptr},      {"--rate", "4.41e4", nullptr},    {"--seconds", ".05", nullptr},
        {"--param", "16=1e-05", nullptr},  {"--automate", "16=1@0.02", nullptr},
    };
    const auto out = folder.getChildFile("out.wav");
    for (const auto& c : cases)
    {
        const auto name = std::string(c.option) + " \"" + c.value + "\"";
        // The short length comes first to keep accepted cases quick. Where the case is itself a
        // "--seconds", the option appears twice and the later value has to be judged.
        const auto result = runProgram({"--seconds", "0.05", c.option, c.value, "--out", out.getFullPathName()});
        if (c.says == nullptr)
        {
            EXPECT_EQ(result.status, 0) << name << ": " << result.output;
            // Clears the shared path, so a later refusal can be checked by the file's absence.
            EXPECT_TRUE(out.deleteFile()) << name;
            continue;
        }
        EXPECT_EQ(result.status, 2) << name << ": " << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << name << ": " << result.output;
        // The message about length comes in addition to the usage, so both are looked for.
        EXPECT_NE(result.output.find(usage), std::string::npos) << name << ": " << result.output;
        EXPECT_FALSE(out.exists()) << name;
    }
}

// The IDs the VST3 shows name the same parameters in the LV2: "Master Mix" (16) fully dry, set before or
// automated from the start, hands the input through unchanged in either format.
TEST_P(HostingTest, TheRenderCommandTakesTheShortParameterIds)
{
    // HostingTest keeps no folder of its own, so this test creates one and removes it at the end.
    auto folder = juce::File::createTempFile("orv-render-ids");
    folder.createDirectory();
    const auto in = folder.getChildFile("in.wav");
    const auto input = orv::host::makeTestSound(48000.0, 0.1);
    ASSERT_TRUE(orv::host::writeWav(in, input, 48000.0));
    // A fixed value, and an automation point of value 0 at time 0; both must be in force from the
    // first sample for the comparison below to hold.
    const juce::StringArray ways[] {{"--param", "16=0"}, {"--automate", "16=0@0"}};
    for (const auto& way : ways)
    {
        const auto out = folder.getChildFile("out.wav");
        // "--plugin" replaces the VST3 bundle that runCommand passes by default, which is how the
        // LV2 gets its turn.
        juce::StringArray arguments {"--plugin", GetParam().path, "--in", in.getFullPathName(), "--out",
                                     out.getFullPathName()};
        arguments.addArray(way);
        const auto result = runCommand(arguments);
        ASSERT_EQ(result.status, 0) << way.joinIntoString(" ") << ": " << result.err;
        const auto rendered = orv::host::readWav(out);
        ASSERT_TRUE(rendered.has_value());
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ(rendered->samples.getSample(ch, i), input.getSample(ch, i)) << way.joinIntoString(" ") << " ch " << ch << " i " << i;
    }
    folder.deleteRecursively();
}

// Runs the HostingTest cases once per bundle. The last argument turns the bundle's name into the
// suffix, as in "Formats/HostingTest.OffersTheProductsBusLayouts/LV2"; GoogleTest wants these
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, HostingTest,
                         ::testing::Values(Bundle{"VST3", ORV_VST3_BUNDLE}, Bundle{"LV2", ORV_LV2_BUNDLE}),
                         [](const auto& instance) { return std::string(instance.param.name); });
} // namespace hosting_test
} // namespace
