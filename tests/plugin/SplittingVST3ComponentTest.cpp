#include "QRVHostConfig.h"
#include "SplittingVST3Component.h"
#include "VST3StateCheck.h"
#include "VST3HostLists.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// The layer in front of the framework's VST3 component, around a stand-in that records what each call brings
// and answers as the framework's wrapper would.
namespace
{
namespace splitting_vst3_component_test
{
using namespace Steinberg;
using orv::vst3host::Changes;
using orv::vst3host::Events;
using orv::vst3host::Stream;

constexpr int32 prepared = 512;
constexpr double rate = 48000.0;

// What one call to the framework's processor brought.
struct Call
{
    const Vst::ProcessData* data = nullptr;
    int32 samples = 0;
    float firstMain = 0.0f;
    float firstSidechain = 0.0f;
    std::vector<std::tuple<Vst::ParamID, int32, Vst::ParamValue>> points;
    std::vector<int32> events;
    Vst::ProcessContext context {};
};

// Stands in for the framework's component: two stereo inputs, one stereo output. Each call writes its first
// main input sample over its output, reports parameter 99 changed at its start, one note at its end, and
// marks its output silent in channel 0 only for the first call. A call without buses or lists is only counted.
// While `throwing`, every call throws as the framework's would when it runs out of memory.
class Framework final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    virtual ~Framework() = default;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(wanted, Vst::IAudioProcessor::iid))
            *obj = static_cast<Vst::IAudioProcessor*>(this);
        else if (FUnknownPrivate::iidEqual(wanted, Vst::IComponent::iid) || FUnknownPrivate::iidEqual(wanted, FUnknown::iid))
            *obj = static_cast<Vst::IComponent*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API getControllerClassId(TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kNotImplemented; }
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override
    {
        return type != Vst::kAudio ? 0 : dir == Vst::kInput ? 2 : 1;
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType, Vst::BusDirection, int32, Vst::BusInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override { return kResultTrue; }
    tresult PLUGIN_API setActive(TBool) override
    {
        mayThrow();
        return kResultOk;
    }
    tresult PLUGIN_API setState(IBStream* stream) override
    {
        mayThrow();
        std::vector<unsigned char> bytes;
        unsigned char chunk[4096];
        int32 got = 0;
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        while (stream->read(chunk, sizeof(chunk), &got) == kResultTrue && got > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        states.push_back(std::move(bytes));
        return kResultTrue;
    }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }

    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement*, int32, Vst::SpeakerArrangement*, int32) override
    {
        return kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection, int32, Vst::SpeakerArrangement& arr) override
    {
        arr = Vst::SpeakerArr::kStereo;
        return kResultTrue;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override { return size == Vst::kSample32 ? kResultTrue : kResultFalse; }
    uint32 PLUGIN_API getLatencySamples() override
    {
        mayThrow();
        return 0;
    }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override
    {
        mayThrow();
        setups.push_back(setup);
        return kResultTrue;
    }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        mayThrow();
        if (data.inputs == nullptr && data.outputs == nullptr && data.inputParameterChanges == nullptr)
        {
            bare.count(data.numSamples);
            return kResultOk;
        }
        Call call;
        call.data = &data;
        call.samples = data.numSamples;
        call.firstMain = data.inputs[0].channelBuffers32[0][0];
        call.firstSidechain = data.inputs[1].channelBuffers32[0][0];
        for (int32 i = 0; i < data.inputParameterChanges->getParameterCount(); ++i)
        {
            auto* queue = data.inputParameterChanges->getParameterData(i);
            for (int32 k = 0; k < queue->getPointCount(); ++k)
            {
                int32 offset = 0;
                Vst::ParamValue value = 0.0;
                queue->getPoint(k, offset, value);
                call.points.emplace_back(queue->getParameterId(), offset, value);
            }
        }
        for (int32 i = 0; i < data.inputEvents->getEventCount(); ++i)
        {
            Vst::Event e {};
            data.inputEvents->getEvent(i, e);
            call.events.push_back(e.sampleOffset);
        }
        call.context = *data.processContext;

        for (int32 ch = 0; ch < 2; ++ch)
            std::fill_n(data.outputs[0].channelBuffers32[ch], data.numSamples, call.firstMain);
        data.outputs[0].silenceFlags = calls.empty() ? 1 : 3;
        int32 index = 0;
        data.outputParameterChanges->addParameterData(99, index)->addPoint(0, call.firstMain, index);
        Vst::Event note {};
        note.type = Vst::Event::kNoteOffEvent;
        note.sampleOffset = data.numSamples - 1;
        data.outputEvents->addEvent(note);
        calls.push_back(std::move(call));
        return kResultOk;
    }

    std::vector<Call> calls;
    std::vector<Vst::ProcessSetup> setups;
    // The bytes of each state handed on.
    std::vector<std::vector<unsigned char>> states;
    bool throwing = false;
    // The calls without buses or lists: how many, and their lengths.
    struct Bare
    {
        void count(int32 samples)
        {
            ++calls;
            total += samples;
            shortest = std::min(shortest, samples);
            longest = std::max(longest, samples);
        }
        long calls = 0;
        int64 total = 0;
        int32 shortest = std::numeric_limits<int32>::max();
        int32 longest = 0;
    } bare;

private:
    void mayThrow() const
    {
        if (throwing)
            throw std::bad_alloc();
    }

    uint32 references = 1;
};

// A host's block of `length` samples whose every input sample holds its own position (the sidechain's
// negated), with its lists and a transport.
struct HostBlock
{
    explicit HostBlock(int32 length)
        : samples(6, std::vector<float>(static_cast<std::size_t>(length), -1.0f))
    {
        for (std::size_t i = 0; i < samples[0].size(); ++i)
            samples[0][i] = samples[1][i] = static_cast<float>(i);
        for (std::size_t i = 0; i < samples[2].size(); ++i)
            samples[2][i] = samples[3][i] = -static_cast<float>(i);
        for (int ch = 0; ch < 6; ++ch)
            pointers[ch] = samples[static_cast<std::size_t>(ch)].data();
        for (int bus = 0; bus < 3; ++bus)
        {
            buses[bus].numChannels = 2;
            buses[bus].channelBuffers32 = pointers + 2 * bus;
        }
        buses[2].silenceFlags = 0;
        data.numSamples = length;
        data.symbolicSampleSize = Vst::kSample32;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = buses;
        data.outputs = buses + 2;
        data.inputParameterChanges = &in;
        data.outputParameterChanges = &out;
        data.inputEvents = &eventsIn;
        data.outputEvents = &eventsOut;
        data.processContext = &context;
        context.sampleRate = rate;
    }

    void note(int32 offset)
    {
        Vst::Event e {};
        e.type = Vst::Event::kNoteOnEvent;
        e.sampleOffset = offset;
        eventsIn.addEvent(e);
    }

    std::vector<std::vector<float>> samples;
    float* pointers[6] {};
    Vst::AudioBusBuffers buses[3] {};
    Changes in, out;
    Events eventsIn, eventsOut;
    Vst::ProcessContext context {};
    Vst::ProcessData data;
};

// Stands in for the processor's answer: a blob is restorable when it starts with "state" (and is no longer than
// the test says); each question is kept.
std::vector<std::size_t> askedSizes;
bool isRestorable(const void* data, std::size_t size) noexcept
{
    askedSizes.push_back(size);
    return size >= 5 && std::memcmp(data, "state", 5) == 0;
}

class SplittingVST3ComponentTest : public ::testing::Test
{
protected:
    SplittingVST3ComponentTest()
    {
        Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, prepared, rate};
        EXPECT_EQ(layer->setupProcessing(setup), kResultTrue);
        EXPECT_EQ(layer->setActive(true), kResultOk);
    }
    ~SplittingVST3ComponentTest() override
    {
        layer->release();
        framework->release();
    }

    Framework* framework = new Framework;
    SplittingVST3Component* layer = new SplittingVST3Component(IPtr<Vst::IComponent>(framework), &isRestorable);
};

TEST_F(SplittingVST3ComponentTest, ABlockUpToThePreparedLengthReachesTheFrameworkAsItCame)
{
    for (const int32 length : {0, 1, prepared})
    {
        HostBlock block(std::max(length, 1));
        block.data.numSamples = length;
        framework->calls.clear();
        EXPECT_EQ(layer->process(block.data), kResultOk) << length;
        ASSERT_EQ(framework->calls.size(), 1u) << length;
        EXPECT_EQ(framework->calls[0].data, &block.data) << length;
    }
}

TEST_F(SplittingVST3ComponentTest, ANegativeLengthIsRefusedUntouched)
{
    for (const int32 length : {-1, -prepared - 1})
    {
        HostBlock block(prepared);
        block.data.numSamples = length;
        block.in.add(1, 0, 0.5);
        EXPECT_EQ(layer->process(block.data), kInvalidArgument) << length;
        EXPECT_TRUE(framework->calls.empty()) << length;
        EXPECT_TRUE(std::all_of(block.samples[4].begin(), block.samples[4].end(), [](float x) { return x == -1.0f; }));
        EXPECT_TRUE(block.out.queues.empty()) << length;
    }
}

// 1300 samples reach the framework as 512, 512 and 276, each seeing its own stretch of the channels and what
// falls in it counted from its start; what the host placed outside its block goes with the nearest piece.
TEST_F(SplittingVST3ComponentTest, ALongerBlockReachesTheFrameworkInPreparedPieces)
{
    HostBlock block(1300);
    for (const int32 offset : {-5, 10, 600, 1299, 1400})
        block.in.add(3, offset, offset / 10000.0);
    block.in.add(4, 511, 0.25);
    block.in.add(5, 512, 0.75);
    for (const int32 offset : {0, 511, 512, 1299})
        block.note(offset);
    // At 120 beats a minute (24000 samples a quarter note) in 4/4, just before bar 2 (at 4 quarters), with MIDI
    // clock (24 to the quarter note: one every 1000 samples) 100 samples away.
    auto& context = block.context;
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid
                  | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kBarPositionValid
                  | Vst::ProcessContext::kContTimeValid | Vst::ProcessContext::kSystemTimeValid
                  | Vst::ProcessContext::kClockValid;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.projectTimeSamples = 48000;
    context.continousTimeSamples = 96000;
    context.systemTime = 1000000000;
    context.projectTimeMusic = 3.99;
    context.barPositionMusic = 0.0;
    context.samplesToNextClock = 100;

    EXPECT_EQ(layer->process(block.data), kResultOk);

    using Points = std::vector<std::tuple<Vst::ParamID, int32, Vst::ParamValue>>;
    const struct
    {
        int32 samples;
        Points points;
        std::vector<int32> events;
        double quarters;
        double bar;
        int32 toNextClock;
    } expected[] {
        {512, {{3, -5, -0.0005}, {3, 10, 0.001}, {4, 511, 0.25}}, {0, 511}, 3.99, 0.0, 100},
        {512, {{3, 88, 0.06}, {5, 0, 0.75}}, {0}, 3.99 + 512.0 / 24000.0, 4.0, 588},
        {276, {{3, 275, 0.1299}, {3, 376, 0.14}}, {275}, 3.99 + 1024.0 / 24000.0, 4.0, 76},
    };
    ASSERT_EQ(framework->calls.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k)
    {
        const auto& call = framework->calls[k];
        const auto& want = expected[k];
        const int32 start = static_cast<int32>(k) * prepared;
        EXPECT_EQ(call.samples, want.samples) << "piece " << k;
        EXPECT_EQ(call.firstMain, static_cast<float>(start)) << "piece " << k;
        EXPECT_EQ(call.firstSidechain, -static_cast<float>(start)) << "piece " << k;
        EXPECT_EQ(call.points, want.points) << "piece " << k;
        EXPECT_EQ(call.events, want.events) << "piece " << k;
        EXPECT_EQ(call.context.projectTimeSamples, 48000 + start) << "piece " << k;
        EXPECT_EQ(call.context.continousTimeSamples, 96000 + start) << "piece " << k;
        EXPECT_EQ(call.context.systemTime, 1000000000 + std::llround(start / rate * 1.0e9)) << "piece " << k;
        EXPECT_DOUBLE_EQ(call.context.projectTimeMusic, want.quarters) << "piece " << k;
        EXPECT_DOUBLE_EQ(call.context.barPositionMusic, want.bar) << "piece " << k;
        EXPECT_EQ(call.context.samplesToNextClock, want.toNextClock) << "piece " << k;
    }

    // Each piece wrote its own stretch of the host's output; what the pieces report comes back as one list
    // at each piece's place, and the output is silent only where every piece said so.
    for (int32 i = 0; i < 1300; ++i)
        ASSERT_EQ(block.samples[5][static_cast<std::size_t>(i)], static_cast<float>(i / prepared * prepared)) << i;
    ASSERT_EQ(block.out.queues.size(), 1u);
    EXPECT_EQ(block.out.queues[0].points, (std::vector<std::pair<int32, Vst::ParamValue>> {{0, 0.0}, {512, 512.0}, {1024, 1024.0}}));
    std::vector<int32> notesOut;
    for (const auto& e : block.eventsOut.events)
        notesOut.push_back(e.sampleOffset);
    EXPECT_EQ(notesOut, (std::vector<int32> {511, 1023, 1299}));
    EXPECT_EQ(block.buses[2].silenceFlags, 1u);
}

// A host that gives a long block more channels than it arranged: there is nowhere to point the pieces, so the
// output is silent and the call fails, and nothing is written past the host's channels.
TEST_F(SplittingVST3ComponentTest, ALongerBlockWithMoreChannelsThanArrangedIsSilent)
{
    HostBlock block(1000);
    float* wide[3] {block.pointers[4], block.pointers[5], block.pointers[0]};
    block.buses[2].numChannels = 3;
    block.buses[2].channelBuffers32 = wide;
    EXPECT_EQ(layer->process(block.data), kResultFalse);
    EXPECT_TRUE(framework->calls.empty());
    for (const int ch : {4, 5, 0})
        EXPECT_TRUE(std::all_of(block.samples[static_cast<std::size_t>(ch)].begin(),
                                block.samples[static_cast<std::size_t>(ch)].end(), [](float x) { return x == 0.0f; }))
            << ch;
}

// A setup the product cannot be prepared for (a rate outside what it is built for, no block length) is refused
// before the framework hears of it, and the setup before it still holds; a longer maximum reaches the framework
// bounded, and blocks are cut to what it holds.
TEST_F(SplittingVST3ComponentTest, ASetupIsRefusedOrBounded)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr int32 bound = QRVHostConfig::largestPreparedBlock;
    constexpr int32 longest = std::numeric_limits<int32>::max();
    const struct
    {
        double rate;
        int32 maximum;
        tresult result;
        // What the framework is prepared for afterwards.
        int32 holds;
    } cases[] {
        {-48000.0, prepared, kInvalidArgument, prepared}, {0.0, prepared, kInvalidArgument, prepared},
        {1e-300, prepared, kInvalidArgument, prepared},   {nan, prepared, kInvalidArgument, prepared},
        {inf, prepared, kInvalidArgument, prepared},      {-inf, prepared, kInvalidArgument, prepared},
        {7999.0, prepared, kInvalidArgument, prepared},   {768001.0, prepared, kInvalidArgument, prepared},
        {rate, 0, kInvalidArgument, prepared},            {rate, -5, kInvalidArgument, prepared},
        {8000.0, 1000, kResultTrue, 1000},                {768000.0, bound, kResultTrue, bound},
        {rate, bound + 1, kResultTrue, bound},            {rate, 1 << 20, kResultTrue, bound},
        {rate, 1 << 24, kResultTrue, bound},              {rate, longest, kResultTrue, bound},
    };
    for (const auto& c : cases)
    {
        const std::string label = std::to_string(c.rate) + " Hz, maximum " + std::to_string(c.maximum);
        Vst::ProcessSetup earlier {Vst::kRealtime, Vst::kSample32, prepared, rate};
        ASSERT_EQ(layer->setupProcessing(earlier), kResultTrue);
        framework->setups.clear();
        framework->calls.clear();

        Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, c.maximum, c.rate};
        EXPECT_EQ(layer->setupProcessing(setup), c.result) << label;
        if (c.result == kResultTrue)
        {
            ASSERT_EQ(framework->setups.size(), 1u) << label;
            EXPECT_EQ(framework->setups[0].maxSamplesPerBlock, c.holds) << label;
            EXPECT_EQ(framework->setups[0].sampleRate, c.rate) << label;
        }
        else
            EXPECT_TRUE(framework->setups.empty()) << label;

        HostBlock block(c.holds + 1);
        EXPECT_EQ(layer->process(block.data), kResultOk) << label;
        ASSERT_EQ(framework->calls.size(), 2u) << label;
        EXPECT_EQ(framework->calls[0].samples, c.holds) << label;
        EXPECT_EQ(framework->calls[1].samples, 1) << label;
    }
}

// Whatever the framework throws stays in the plug-in: the host hears the call refused, and a block being
// processed is silent.
TEST_F(SplittingVST3ComponentTest, WhatTheFrameworkThrowsIsARefusedCall)
{
    framework->throwing = true;
    Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, 2 * prepared, rate};
    EXPECT_EQ(layer->setupProcessing(setup), kResultFalse);
    EXPECT_EQ(layer->setActive(true), kResultFalse);
    Stream state({'s', 't', 'a', 't', 'e'});
    EXPECT_EQ(layer->setState(&state), kResultFalse);
    EXPECT_EQ(layer->getLatencySamples(), 0u);
    for (const int32 length : {prepared, 3 * prepared})
    {
        HostBlock block(length);
        EXPECT_EQ(layer->process(block.data), kResultFalse) << length;
        for (const std::size_t ch : {4u, 5u})
            EXPECT_TRUE(std::all_of(block.samples[ch].begin(), block.samples[ch].end(), [](float x) { return x == 0.0f; }))
                << length;
    }

    // The setup before still holds.
    framework->throwing = false;
    HostBlock block(prepared + 1);
    EXPECT_EQ(layer->process(block.data), kResultOk);
    EXPECT_EQ(framework->calls.size(), 2u);
}

// The framework's trailer after the processor's blob, as its writer lays it out: eight bytes, the private data,
// the private data's length, the magic.
std::vector<unsigned char> withTrailer(std::string blob, const std::vector<unsigned char>& privateData)
{
    std::vector<unsigned char> bytes(blob.begin(), blob.end());
    bytes.resize(bytes.size() + 8, 0);
    bytes.insert(bytes.end(), privateData.begin(), privateData.end());
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<unsigned char>(static_cast<std::uint64_t>(privateData.size()) >> (8 * i)));
    const std::string magic = "JUCEPrivateData";
    bytes.insert(bytes.end(), magic.begin(), magic.end());
    return bytes;
}

// The private data the framework's writer makes: its name, one property "Bypass" holding a truth value, no
// children; or with the given value and children count in their place. Counts are written as a byte giving the
// number of bytes that follow, then those bytes; a value as its size, its kind and its bytes.
std::vector<unsigned char> privateData(std::vector<unsigned char> value = {1, 1, 2}, unsigned char children = 0)
{
    const std::string head = std::string("JUCEPrivateData") + '\0' + '\1' + '\1' + "Bypass" + '\0';
    std::vector<unsigned char> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), value.begin(), value.end());
    if (children == 0)
        bytes.push_back(0);
    else
        bytes.insert(bytes.end(), {1, children});
    return bytes;
}

// The layer reads the host's stream once, within a bound, and hands the framework only a stream of a shape it
// reads safely whose processor part the processor restores; anything else is refused before the framework sees it.
TEST_F(SplittingVST3ComponentTest, AStateReachesTheFrameworkOnlyInAShapeItReadsSafely)
{
    const auto trailed = withTrailer("state of the processor", privateData());
    const auto bytesOf = [](std::string text) { return std::vector<unsigned char>(text.begin(), text.end()); };
    struct Case
    {
        std::string name;
        std::vector<unsigned char> bytes;
        std::optional<std::size_t> processorPart; // none: refused
    };
    std::vector<Case> cases {
        {"a trailer", trailed, 22},
        {"a trailer without private data", withTrailer("state of the processor", {}), 22},
        // Cut short, the state still reads whole to the processor: only the missing trailer tells.
        {"no trailer", bytesOf("state of the processor"), std::nullopt},
        {"a trailer cut", std::vector<unsigned char>(trailed.begin(), trailed.end() - 3), std::nullopt},
        {"false to the processor", bytesOf("garbage of 100 bytes"), std::nullopt},
        {"nothing", {}, std::nullopt},
        {"only the magic", bytesOf("JUCEPrivateData"), std::nullopt},
        {"no processor part", withTrailer("", privateData()), std::nullopt},
        {"the other truth value", withTrailer("state", privateData({1, 1, 3})), 5},
        {"a text in the private data", withTrailer("state", privateData({1, 3, 5, 'a', 'b'})), std::nullopt},
        {"a binary block in the private data", withTrailer("state", privateData({4, 0xff, 0xff, 0xff, 0x7f, 8})), std::nullopt},
        {"a list in the private data", withTrailer("state", privateData({1, 2, 7, 0x7f})), std::nullopt},
        {"children in the private data", withTrailer("state", privateData({1, 1, 2}, 4)), std::nullopt},
        {"a value of the wrong size", withTrailer("state", privateData({1, 4, 2, 0, 0, 0})), std::nullopt},
    };
    // The private data's length at every value that lies outside the stream, one byte of it at a time.
    for (std::size_t byte = 0; byte < 8; ++byte)
        for (const unsigned char value : {0x01, 0x40, 0xff})
        {
            auto damaged = trailed;
            const auto at = damaged.size() - 15 - 8 + byte;
            damaged[at] = static_cast<unsigned char>(damaged[at] + value);
            std::uint64_t length = 0;
            for (std::size_t i = 0; i < 8; ++i)
                length |= static_cast<std::uint64_t>(damaged[damaged.size() - 23 + i]) << (8 * i);
            if (length > damaged.size() - 31)
                cases.push_back({"length byte " + std::to_string(byte) + " + " + std::to_string(value), damaged, std::nullopt});
        }

    for (const auto& c : cases)
    {
        framework->states.clear();
        askedSizes.clear();
        Stream stream(c.bytes);
        EXPECT_EQ(layer->setState(&stream), c.processorPart ? kResultTrue : kResultFalse) << c.name;
        if (c.processorPart)
        {
            ASSERT_EQ(framework->states.size(), 1u) << c.name;
            EXPECT_EQ(framework->states[0], c.bytes) << c.name;
            EXPECT_EQ(askedSizes, std::vector<std::size_t> {*c.processorPart}) << c.name;
        }
        else
            EXPECT_TRUE(framework->states.empty()) << c.name;
    }
}

TEST_F(SplittingVST3ComponentTest, AStreamThatNeverEndsOrCannotStartOverIsRefused)
{
    Stream endless({}, true);
    EXPECT_EQ(layer->setState(&endless), kResultFalse);
    EXPECT_GT(endless.position, orv::plugin::largestVST3State);
    EXPECT_LE(endless.position, orv::plugin::largestVST3State + (1u << 20));

    Stream unseekable({'s', 't', 'a', 't', 'e'}, false, false);
    EXPECT_EQ(layer->setState(&unseekable), kResultFalse);
    EXPECT_EQ(layer->setState(nullptr), kInvalidArgument);
    EXPECT_TRUE(framework->states.empty());
}

// The longest count a host can give, and the longest within one piece of it, without buses: the pieces cover
// it exactly, none longer than prepared, and the call returns.
TEST_F(SplittingVST3ComponentTest, TheLongestBlockIsCoveredInPreparedPieces)
{
    constexpr int32 longest = std::numeric_limits<int32>::max();
    for (const int32 length : {longest, longest - prepared + 1})
    {
        framework->bare = {};
        Vst::ProcessData data;
        data.numSamples = length;
        data.symbolicSampleSize = Vst::kSample32;
        EXPECT_EQ(layer->process(data), kResultOk) << length;
        EXPECT_EQ(framework->bare.total, length);
        EXPECT_EQ(framework->bare.calls, (int64 {length} + prepared - 1) / prepared);
        EXPECT_EQ(framework->bare.longest, prepared);
        EXPECT_GE(framework->bare.shortest, 1);
    }
}

// Transport values at the ends of their types: the pieces' positions stop at the end instead of wrapping around,
// and the next MIDI clock stays a count of samples ahead. 1300 samples reach the framework at 0, 512 and 1024,
// at 48 kHz and (where valid) 120 beats a minute: a clock every 1000 samples.
TEST_F(SplittingVST3ComponentTest, TransportValuesAtTheEndsOfTheirTypesStayInRange)
{
    using Context = Vst::ProcessContext;
    constexpr int64 top = std::numeric_limits<int64>::max();
    constexpr int32 low = std::numeric_limits<int32>::min();
    constexpr int32 high = std::numeric_limits<int32>::max();
    const struct
    {
        const char* name;
        void (*set)(Context&);
        std::array<int64, 3> project;
        std::array<int64, 3> continuous;
        std::array<int64, 3> system;
        std::array<int32, 3> toNextClock;
    } cases[] {
        {"positions next to the end",
         [](Context& c) {
             c.state = Context::kContTimeValid | Context::kSystemTimeValid;
             c.projectTimeSamples = top - 600;
             c.continousTimeSamples = top - 1;
             c.systemTime = top - 5000000;
         },
         {top - 600, top - 88, top},
         {top - 1, top, top},
         {top - 5000000, top, top},
         {0, 0, 0}},
        {"the next clock at the lowest count",
         [](Context& c) {
             c.state = Context::kTempoValid | Context::kClockValid;
             c.tempo = 120.0;
             c.samplesToNextClock = low;
         },
         {0, 512, 1024},
         {0, 0, 0},
         {0, 0, 0},
         {352, 840, 328}},
        {"the next clock at the highest count",
         [](Context& c) {
             c.state = Context::kTempoValid | Context::kClockValid;
             c.tempo = 120.0;
             c.samplesToNextClock = high;
         },
         {0, 512, 1024},
         {0, 0, 0},
         {0, 0, 0},
         {647, 135, 623}},
        {"a rate next to nothing",
         [](Context& c) {
             c.state = Context::kSystemTimeValid | Context::kTempoValid | Context::kClockValid
                     | Context::kProjectTimeMusicValid;
             c.sampleRate = 1e-300;
             c.tempo = 120.0;
             c.samplesToNextClock = 100;
         },
         {0, 512, 1024},
         {0, 0, 0},
         {0, top, top},
         {0, 0, 0}},
        {"a tempo next to nothing",
         [](Context& c) {
             c.state = Context::kTempoValid | Context::kClockValid;
             c.tempo = 1e-300;
             c.samplesToNextClock = 100;
         },
         {0, 512, 1024},
         {0, 0, 0},
         {0, 0, 0},
         {100, high, high}},
        {"a tempo beyond counting",
         [](Context& c) {
             c.state = Context::kTempoValid | Context::kClockValid;
             c.tempo = 1e308;
             c.samplesToNextClock = 100;
         },
         {0, 512, 1024},
         {0, 0, 0},
         {0, 0, 0},
         {100, 100, 100}},
    };
    for (const auto& c : cases)
    {
        framework->calls.clear();
        HostBlock block(1300);
        c.set(block.context);
        EXPECT_EQ(layer->process(block.data), kResultOk) << c.name;
        ASSERT_EQ(framework->calls.size(), 3u) << c.name;
        for (std::size_t k = 0; k < 3; ++k)
        {
            const auto& seen = framework->calls[k].context;
            EXPECT_EQ(seen.projectTimeSamples, c.project[k]) << c.name << ", piece " << k;
            EXPECT_EQ(seen.continousTimeSamples, c.continuous[k]) << c.name << ", piece " << k;
            EXPECT_EQ(seen.systemTime, c.system[k]) << c.name << ", piece " << k;
            EXPECT_EQ(seen.samplesToNextClock, c.toNextClock[k]) << c.name << ", piece " << k;
        }
    }
}

// A long block with a host's full automation (every parameter at every sample) and a note at every sample: each
// point and note reaches the one piece it falls in, and the host's lists are read a few times over in all, not
// once for every piece. A list out of order still gives each point to exactly one piece.
TEST_F(SplittingVST3ComponentTest, PiecesReadTheHostsListsAFewTimesOver)
{
    constexpr int32 piece = 64;
    constexpr int32 length = 8192;
    constexpr int32 parameters = 34;
    Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, piece, rate};
    ASSERT_EQ(layer->setupProcessing(setup), kResultTrue);

    HostBlock block(length);
    for (Vst::ParamID id = 0; id < parameters; ++id)
        for (int32 offset = 0; offset < length; ++offset)
            block.in.add(id, offset, offset / double {length});
    for (int32 offset = 0; offset < length; ++offset)
        block.note(offset);
    // Out of order: 900 and 10 before the rest.
    for (const int32 offset : {900, 10, 100, 5000, -3})
        block.in.add(parameters, offset, 0.5);

    EXPECT_EQ(layer->process(block.data), kResultOk);
    ASSERT_EQ(framework->calls.size(), std::size_t {length / piece});
    long points = 0;
    long unordered = 0;
    for (std::size_t k = 0; k < framework->calls.size(); ++k)
    {
        const auto& call = framework->calls[k];
        for (const auto& [id, offset, value] : call.points)
        {
            if (id == parameters)
            {
                ++unordered;
                continue;
            }
            ++points;
            ASSERT_EQ(value, (static_cast<int32>(k) * piece + offset) / double {length}) << "piece " << k;
            ASSERT_TRUE(offset >= 0 && offset < piece) << "piece " << k;
        }
        ASSERT_EQ(call.events.size(), std::size_t {piece}) << "piece " << k;
        for (int32 i = 0; i < piece; ++i)
            ASSERT_EQ(call.events[static_cast<std::size_t>(i)], i) << "piece " << k;
    }
    EXPECT_EQ(points, long {parameters} * length);
    EXPECT_EQ(unordered, 5);

    long reads = 0;
    for (const auto& queue : block.in.queues)
        reads += queue.reads;
    EXPECT_LT(reads, 4L * parameters * length);
    EXPECT_LT(block.eventsIn.reads, 4L * length);
}
} // namespace splitting_vst3_component_test
} // namespace
