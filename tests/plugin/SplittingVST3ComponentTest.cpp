#include "SplittingVST3Component.h"
#include "VST3HostLists.h"

#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
// marks its output silent in channel 0 only for the first call.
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
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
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
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup&) override { return kResultTrue; }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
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

private:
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
    SplittingVST3Component* layer = new SplittingVST3Component(IPtr<Vst::IComponent>(framework));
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

TEST_F(SplittingVST3ComponentTest, ASetupWithoutABlockLengthIsRefused)
{
    for (const int32 length : {0, -1})
    {
        Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, length, rate};
        EXPECT_EQ(layer->setupProcessing(setup), kInvalidArgument) << length;
    }
    // The earlier setup still holds.
    HostBlock block(prepared + 1);
    EXPECT_EQ(layer->process(block.data), kResultOk);
    EXPECT_EQ(framework->calls.size(), 2u);
}
} // namespace splitting_vst3_component_test
} // namespace
