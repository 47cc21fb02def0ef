#include "../plugin/VST3HostLists.h"
#include "../processor/AllocationCounter.h"
#include "EditorHost.h"
#include "HostValues.h"
#include "QRVHostConfig.h"
#include "RenderHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// Blocks of other lengths than the host announced, sent straight to the built VST3's audio processor as a
// host's audio engine sends them: longer ones (which the format forbids and some hosts send anyway), none,
// and a negative length. Then values a host announces or sends that nothing can be prepared for: rates that are
// no rates, maxima beyond any block, the longest count of samples, transport values at the ends of their types.
namespace
{
namespace vst3_block_length_test
{
using namespace Steinberg;
using orv::vst3host::Changes;
using orv::vst3host::Events;

constexpr int32 prepared = 512;
constexpr double rate = 48000.0;
constexpr int channels = 2;

// A parameter change or a note at a sample of the whole render.
struct Change
{
    int position;
    Vst::ParamID parameter;
    double value;
};

struct Note
{
    int position;
    float velocity;
};

constexpr int16 mappedPitch = 60;

// The built VST3, loaded as a host loads it, its processor driven directly: prepared for 512-sample blocks at
// 48 kHz, main and (optionally) sidechain stereo in, stereo out, a note mapped to "Master Mix".
class DirectInstance
{
public:
    explicit DirectInstance(bool sidechain)
    {
        formats.addDefaultFormats();
        plugin = orv::host::loadPlugin(formats, juce::File(ORV_VST3_BUNDLE), rate, prepared);
        EXPECT_TRUE(orv::host::setPluginStateAttribute(*plugin, "MidiMap", "[[[2," + juce::String(mappedPitch) + "],16]]"));
        component = orv::host::vst3ComponentOf(*plugin);
        void* audio = nullptr;
        if (component == nullptr || component->queryInterface(Vst::IAudioProcessor::iid, &audio) != kResultOk)
            throw std::runtime_error("the VST3 has no audio processor");
        processor = static_cast<Vst::IAudioProcessor*>(audio);

        Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, prepared, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultTrue);
        inputBuses = sidechain ? 2 : 1;
        EXPECT_EQ(component->activateBus(Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
        EXPECT_EQ(component->activateBus(Vst::kAudio, Vst::kInput, 1, sidechain), kResultTrue);
        EXPECT_EQ(component->activateBus(Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);
        EXPECT_EQ(component->setActive(true), kResultOk);
        processor->setProcessing(true);
    }

    ~DirectInstance()
    {
        processor->setProcessing(false);
        component->setActive(false);
        processor->release();
    }

    DirectInstance(const DirectInstance&) = delete;
    DirectInstance& operator=(const DirectInstance&) = delete;

    // A host's setup and activation, as it makes them when its audio settings change.
    tresult setup(double sampleRate, int32 maximum)
    {
        Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, maximum, sampleRate};
        return processor->setupProcessing(setup);
    }
    tresult activate(bool active)
    {
        if (!active)
            processor->setProcessing(false);
        const auto result = component->setActive(active);
        if (active)
            processor->setProcessing(true);
        return result;
    }
    Vst::IAudioProcessor& audio() { return *processor; }

    // One call of n samples: the input buses read from `in` (main, then sidechain), the output bus writes to
    // `out`, all from `start`; the changes and notes that fall in [start, start + n) go with it.
    // The transport is the host's own where given.
    tresult process(int32 n, std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int start,
                    const std::vector<Change>& changes, const std::vector<Note>& notes,
                    Vst::ProcessContext* transport = nullptr)
    {
        Changes parameterChanges;
        Changes outputChanges;
        Events events;
        // A call without samples still carries what falls at its start.
        const int end = start + std::max(n, 1);
        for (const auto& c : changes)
            if (c.position >= start && c.position < end)
                parameterChanges.add(c.parameter, c.position - start, c.value);
        for (const auto& note : notes)
            if (note.position >= start && note.position < end)
            {
                Vst::Event e {};
                e.type = Vst::Event::kNoteOnEvent;
                e.sampleOffset = note.position - start;
                e.noteOn.pitch = mappedPitch;
                e.noteOn.velocity = note.velocity;
                e.noteOn.noteId = -1;
                events.addEvent(e);
            }

        // A playing transport at 120 beats per minute in 4/4, where the call starts.
        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                      | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kTimeSigValid
                      | Vst::ProcessContext::kBarPositionValid;
        context.sampleRate = rate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.projectTimeSamples = start;
        context.projectTimeMusic = start / rate * 2.0;
        context.barPositionMusic = std::floor(context.projectTimeMusic / 4.0) * 4.0;

        float* inPointers[2][channels] {};
        float* outPointers[channels] {};
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int bus = 0; bus < 2; ++bus)
                inPointers[bus][ch] = in[static_cast<std::size_t>(bus * channels + ch)].data() + start;
            outPointers[ch] = out[static_cast<std::size_t>(ch)].data() + start;
        }
        Vst::AudioBusBuffers inputs[2] {};
        for (int bus = 0; bus < 2; ++bus)
        {
            inputs[bus].numChannels = channels;
            inputs[bus].channelBuffers32 = inPointers[bus];
        }
        Vst::AudioBusBuffers output {};
        output.numChannels = channels;
        output.channelBuffers32 = outPointers;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = inputBuses;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = &output;
        data.inputParameterChanges = &parameterChanges;
        data.outputParameterChanges = &outputChanges;
        data.inputEvents = &events;
        data.processContext = transport != nullptr ? transport : &context;
        startCountingAllocations();
        const auto result = processor->process(data);
        allocations = stopCountingAllocations();
        return result;
    }

    // The allocations through operator new that the last call made.
    long allocations = 0;

private:
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    int32 inputBuses = 1;
};

// Noise on the main bus; on the sidechain, noise in bursts of 50 ms.
std::vector<std::vector<float>> noise(int length, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<std::vector<float>> signal(2 * channels, std::vector<float>(static_cast<std::size_t>(length)));
    for (std::size_t ch = 0; ch < signal.size(); ++ch)
        for (std::size_t i = 0; i < signal[ch].size(); ++i)
            signal[ch][i] = ch < channels || (i / 2400) % 2 == 0 ? sample(random) : 0.0f;
    return signal;
}

// Where two outputs first differ in [from, to), bit for bit; empty when they are the same.
std::string firstDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
                            int from, int to)
{
    for (std::size_t ch = 0; ch < a.size(); ++ch)
        for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i)
            if (std::memcmp(&a[ch][i], &b[ch][i], sizeof(float)) != 0)
                return "channel " + std::to_string(ch) + " sample " + std::to_string(i) + ": "
                     + juce::String(a[ch][i], 9).toStdString() + " against " + juce::String(b[ch][i], 9).toStdString();
    return {};
}

// A block longer than prepared sounds as the same input sent in blocks of the prepared length: every length
// in turn through one instance, the same samples through a second in 512-sample blocks, with the sidechain
// bus off and on. Changes and mapped notes fall in later parts of each long block: the gate listens to its
// source (the sidechain, when on) for a stretch, the mix moves twice in one part and by a note, the decay
// near the end.
TEST(VST3BlockLength, ABlockLongerThanPreparedSoundsAsTheSameInputInPreparedBlocks)
{
    const int32 lengths[] {513, 600, 4096, 8192, 65536};
    int total = 0;
    for (const int32 n : lengths)
        total += n;
    auto input = noise(total, 17);

    std::vector<std::vector<float>> heard[2];
    for (const bool sidechain : {false, true})
    {
        std::vector<Change> changes {{0, 12, 1.0}, {0, 29, sidechain ? 1.0 : 0.0}};
        std::vector<Note> notes;
        int start = 0;
        for (const int32 n : lengths)
        {
            changes.push_back({start + n / 8, 30, 1.0});
            changes.push_back({start + 3 * n / 8, 30, 0.0});
            changes.push_back({start + n / 2, 16, 0.3});
            changes.push_back({start + n / 2 + 5, 16, 0.7});
            changes.push_back({start + n - 1, 1, n % 2 == 0 ? 0.2 : 0.6});
            notes.push_back({start + n - 1 - n / 8, n % 2 == 0 ? 0.5f : 0.9f});
            start += n;
        }

        DirectInstance whole(sidechain);
        DirectInstance blocks(sidechain);
        std::vector<std::vector<float>> wholeOut(channels, std::vector<float>(static_cast<std::size_t>(total)));
        auto blocksOut = wholeOut;
        start = 0;
        for (const int32 n : lengths)
        {
            const std::string label = "sidechain " + std::string(sidechain ? "on" : "off") + ", " + std::to_string(n) + " samples";
            EXPECT_EQ(whole.process(n, input, wholeOut, start, changes, notes), kResultOk) << label;
            long blockAllocations = 0;
            for (int at = start; at < start + n; at += prepared)
            {
                ASSERT_EQ(blocks.process(std::min(prepared, start + n - at), input, blocksOut, at, changes, notes), kResultOk)
                    << label;
                blockAllocations += blocks.allocations;
            }
            // The pieces allocate nothing of their own: the framework's wrapper allocates in every call it gets,
            // and no more is allocated than for the blocks.
            EXPECT_EQ(whole.allocations, blockAllocations) << label;
            const auto difference = firstDifference(wholeOut, blocksOut, start, start + n);
            EXPECT_TRUE(difference.empty()) << label << ": " << difference;
            start += n;
        }
        heard[sidechain ? 1 : 0] = wholeOut;
    }
    // The fixture is heard: the reverb sounds, and differently when its gate listens to the sidechain.
    const std::vector<std::vector<float>> silence(channels, std::vector<float>(static_cast<std::size_t>(total)));
    EXPECT_FALSE(firstDifference(heard[0], silence, 0, total).empty());
    EXPECT_FALSE(firstDifference(heard[0], heard[1], 0, total).empty());
}

// No samples is a call that only carries parameters; a negative count is refused and the buffers stay as the
// host left them.
TEST(VST3BlockLength, NoSamplesAndANegativeCount)
{
    DirectInstance instance(true);
    auto input = noise(prepared, 3);
    const struct
    {
        int32 samples;
        bool accepted;
    } cases[] {{0, true}, {-1, false}, {-65536, false}};
    for (const auto& c : cases)
    {
        std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(prepared), 7.0f));
        const auto result = instance.process(c.samples, input, out, 0, {{0, 16, 0.5}}, {{0, 0.5f}});
        EXPECT_EQ(result == kResultOk, c.accepted) << c.samples << " samples: result " << result;
        for (const auto& channel : out)
            EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) { return x == 7.0f; }))
                << c.samples << " samples: the output was written";
    }
    // The instance still processes afterwards.
    std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(prepared)));
    EXPECT_EQ(instance.process(prepared, input, out, 0, {}, {}), kResultOk);
}
// Empty when every sample in [from, to) is a finite number; otherwise where the first that is not lies.
std::string nonFinite(const std::vector<std::vector<float>>& out, int from, int to)
{
    for (std::size_t ch = 0; ch < out.size(); ++ch)
        for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i)
            if (!std::isfinite(out[ch][i]))
                return "channel " + std::to_string(ch) + " sample " + std::to_string(i) + " is " + std::to_string(out[ch][i]);
    return {};
}

constexpr float unwritten = std::numeric_limits<float>::quiet_NaN();

// A rate the product is not built for is refused at setup. A host that activates the plug-in anyway hears it at
// the rate it last accepted, never a sample that is not a finite number; a supported rate is taken.
TEST(VST3HostValues, ARateThatIsNoRateIsRefused)
{
    DirectInstance instance(false);
    auto input = noise(prepared, 5);
    const std::vector<std::vector<float>> silence(channels, std::vector<float>(static_cast<std::size_t>(prepared)));
    for (const auto& c : orv::e2e::announcedRates)
    {
        const std::string label = std::to_string(c.rate) + " Hz";
        EXPECT_EQ(instance.activate(false), kResultOk) << label;
        const auto result = instance.setup(c.rate, prepared);
        EXPECT_EQ(result == kResultTrue, c.accepted) << label << ": result " << result;
        EXPECT_EQ(instance.activate(true), kResultOk) << label;
        std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(prepared), unwritten));
        EXPECT_EQ(instance.process(prepared, input, out, 0, {}, {}), kResultOk) << label;
        EXPECT_EQ(nonFinite(out, 0, prepared), "") << label;
        EXPECT_NE(firstDifference(out, silence, 0, prepared), "") << label << ": silent";
    }
}

// An announced maximum that is no length is refused; a longer one than the bound is taken, and activating costs
// no more memory than at the bound. Blocks longer than any preparation come out whole and finite.
TEST(VST3HostValues, AnyAnnouncedMaximumIsRefusedOrBounded)
{
    constexpr int32 block = QRVHostConfig::largestPreparedBlock + 3000;
    constexpr std::ptrdiff_t allowed = 64 << 20;
    DirectInstance instance(true);
    auto input = noise(block, 9);
    const std::vector<std::vector<float>> silence(channels, std::vector<float>(static_cast<std::size_t>(block)));
    const struct
    {
        int32 maximum;
        bool accepted;
    } cases[] {{0, false}, {-5, false}, {1 << 20, true}, {1 << 24, true}, {std::numeric_limits<int32>::max(), true}};
    for (const auto& c : cases)
    {
        const std::string label = "maximum " + std::to_string(c.maximum);
        EXPECT_EQ(instance.activate(false), kResultOk) << label;
        const auto result = instance.setup(rate, c.maximum);
        EXPECT_EQ(result == kResultTrue, c.accepted) << label << ": result " << result;
        const auto before = static_cast<std::ptrdiff_t>(orv::e2e::residentBytes());
        EXPECT_EQ(instance.activate(true), kResultOk) << label;
        const auto grown = static_cast<std::ptrdiff_t>(orv::e2e::residentBytes()) - before;
        EXPECT_LT(grown, allowed) << label;
        RecordProperty("grown at " + label, std::to_string(grown));

        std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(block), unwritten));
        EXPECT_EQ(instance.process(block, input, out, 0, {}, {}), kResultOk) << label;
        EXPECT_EQ(nonFinite(out, 0, block), "") << label;
        EXPECT_NE(firstDifference(out, silence, block - prepared, block), "") << label << ": the end is silent";
    }
}

// The longest count of samples a host can give, with no buses: the call returns, and the instance plays on.
TEST(VST3HostValues, TheLongestBlockWithoutBusesReturns)
{
    DirectInstance instance(false);
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = std::numeric_limits<int32>::max();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(instance.audio().process(data), kResultOk);
    RecordProperty("seconds", std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));

    auto input = noise(prepared, 2);
    std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(prepared), unwritten));
    EXPECT_EQ(instance.process(prepared, input, out, 0, {}, {}), kResultOk);
    EXPECT_EQ(nonFinite(out, 0, prepared), "");
}

// Transport values at the ends of their types, with the pre-delay and the gate following the tempo, in a block
// longer than prepared (the layer moves the transport on for each piece) and one that is not: the blocks are
// processed and every sample is a finite number.
TEST(VST3HostValues, TransportValuesAtTheEndsOfTheirTypes)
{
    using Context = Vst::ProcessContext;
    constexpr auto all = Context::kPlaying | Context::kSystemTimeValid | Context::kContTimeValid
                       | Context::kProjectTimeMusicValid | Context::kBarPositionValid | Context::kCycleValid
                       | Context::kTempoValid | Context::kTimeSigValid | Context::kClockValid | Context::kSmpteValid;
    constexpr double huge = std::numeric_limits<double>::max();
    constexpr int64 top = std::numeric_limits<int64>::max();
    constexpr int64 bottom = std::numeric_limits<int64>::min();
    const struct
    {
        const char* name;
        void (*set)(Context&);
    } cases[] {
        {"sample positions at the top",
         [](Context& c) { c.projectTimeSamples = c.continousTimeSamples = c.systemTime = top - 100; }},
        {"sample positions at the bottom",
         [](Context& c) { c.projectTimeSamples = c.continousTimeSamples = c.systemTime = bottom; }},
        {"the next clock at either end",
         [](Context& c) { c.samplesToNextClock = std::numeric_limits<int32>::min(); }},
        {"musical positions beyond counting",
         [](Context& c) {
             c.projectTimeMusic = huge;
             c.barPositionMusic = -huge;
             c.cycleStartMusic = -huge;
             c.cycleEndMusic = huge;
         }},
        {"a tempo next to nothing", [](Context& c) { c.tempo = std::numeric_limits<double>::denorm_min(); }},
        {"a tempo beyond counting", [](Context& c) { c.tempo = huge; }},
        {"a negative tempo", [](Context& c) { c.tempo = -120.0; }},
        {"no time signature",
         [](Context& c) {
             c.timeSigNumerator = 0;
             c.timeSigDenominator = std::numeric_limits<int32>::min();
         }},
        {"a rate that is no rate", [](Context& c) { c.sampleRate = std::numeric_limits<double>::quiet_NaN(); }},
        {"no frames a second",
         [](Context& c) {
             c.frameRate.framesPerSecond = 0;
             c.smpteOffsetSubframes = std::numeric_limits<int32>::min();
         }},
    };
    DirectInstance instance(true);
    constexpr int32 block = 3 * prepared + 100;
    auto input = noise(2 * block, 4);
    // Pre-delay and gate time by note; the gate on.
    const std::vector<Change> synced {{0, 4, 1.0 / 3.0}, {0, 12, 1.0}, {0, 15, 1.0 / 3.0}};
    for (const auto& c : cases)
        for (const int32 n : {block, prepared})
        {
            const std::string label = std::string(c.name) + ", " + std::to_string(n) + " samples";
            Context context {};
            context.state = all;
            context.sampleRate = rate;
            context.tempo = 120.0;
            context.timeSigNumerator = 4;
            context.timeSigDenominator = 4;
            context.samplesToNextClock = 100;
            context.frameRate.framesPerSecond = 25;
            c.set(context);
            std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(2 * block), unwritten));
            EXPECT_EQ(instance.process(n, input, out, 0, synced, {}, &context), kResultOk) << label;
            EXPECT_EQ(nonFinite(out, 0, n), "") << label;
        }
}
} // namespace vst3_block_length_test
} // namespace
