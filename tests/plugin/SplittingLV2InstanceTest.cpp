#include "MadeProcessor.h"
#include "LV2TimePosition.h"
#include "SplittingLV2Instance.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

// The layer in front of the framework's LV2 instance, in front of a framework of the test's own: one that records
// what each of its runs is handed and answers as the framework does (its outputs from its inputs, and an event
// sequence written into the capacity it is given).
namespace
{
namespace splitting_lv2_instance_test
{
constexpr uint32_t prepared = 8;
constexpr uint32_t inputs = 2;
constexpr uint32_t outputs = 1;
constexpr uint32_t eventsIn = inputs + outputs;
constexpr uint32_t eventsOut = eventsIn + 1;
constexpr double rate = 48000.0;
constexpr float unwritten = std::numeric_limits<float>::quiet_NaN();

class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        auto [at, added] = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
        return at->second;
    }

    LV2_URID_Map feature {this, [](LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*>(self)->map(uri); }};

private:
    std::map<std::string, LV2_URID> ids;
};

struct Event
{
    int64_t frame;
    LV2_URID type;
    std::vector<unsigned char> body;
    bool operator==(const Event&) const = default;
};

std::vector<Event> eventsOf(const LV2_Atom_Sequence* sequence, LV2_URID sequenceType)
{
    std::vector<Event> events;
    if (sequence == nullptr || sequence->atom.type != sequenceType)
        return events;
    for (auto* e = lv2_atom_sequence_begin(&sequence->body); !lv2_atom_sequence_is_end(&sequence->body, sequence->atom.size, e);
         e = lv2_atom_sequence_next(e))
    {
        const auto* body = reinterpret_cast<const unsigned char*>(&e->body + 1);
        events.push_back({e->time.frames, e->body.type, {body, body + e->body.size}});
    }
    return events;
}

// What one run of the framework was handed.
struct FrameworkRun
{
    uint32_t samples;
    int limit;
    std::vector<float*> audio;
    std::vector<Event> events;
};

// The framework's instance of the test.
struct Framework
{
    static Framework* current;

    UridMap& map;
    std::vector<void*> ports = std::vector<void*>(eventsOut + 1, nullptr);
    std::vector<FrameworkRun> runs;
    int limit = -1;

    explicit Framework(UridMap& urids) : map(urids) { current = this; }
    ~Framework() { current = nullptr; }

    static void connect(LV2_Handle, uint32_t port, void* data) { current->ports.at(port) = data; }

    // Every output sample is the first input's plus one; every MIDI event in comes back out at its frame, after an
    // event of its own at frame 0, as long as the capacity it finds in the output's size holds them.
    static void run(LV2_Handle, uint32_t samples)
    {
        auto& self = *current;
        std::vector<float*> audio;
        for (uint32_t port = 0; port < inputs + outputs; ++port)
            audio.push_back(static_cast<float*>(self.ports[port]));
        const auto sequence = self.map.map(LV2_ATOM__Sequence);
        const auto events = eventsOf(static_cast<const LV2_Atom_Sequence*>(self.ports[eventsIn]), sequence);
        self.runs.push_back({samples, self.limit, audio, events});
        for (uint32_t i = 0; i < samples; ++i)
            audio[inputs][i] = audio[0][i] + 1.0f;

        auto* const out = static_cast<LV2_Atom_Sequence*>(self.ports[eventsOut]);
        const std::size_t capacity = out->atom.size;
        if (capacity < sizeof(LV2_Atom_Sequence))
            return;
        out->atom = {sizeof(LV2_Atom_Sequence_Body), sequence};
        out->body = {0, 0};
        const auto write = [&](int64_t frame, LV2_URID type, const std::vector<unsigned char>& body) {
            const std::size_t size = (sizeof(LV2_Atom_Event) + body.size() + 7) & ~std::size_t {7};
            if (sizeof(LV2_Atom) + out->atom.size + size > capacity)
                return;
            auto* const e = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<unsigned char*>(&out->body) + out->atom.size);
            std::memset(e, 0, size);
            e->time.frames = frame;
            e->body = {static_cast<uint32_t>(body.size()), type};
            std::memcpy(e + 1, body.data(), body.size());
            out->atom.size += static_cast<uint32_t>(size);
        };
        write(0, self.map.map(LV2_ATOM__Int), {1, 2, 3, 4});
        for (const auto& e : events)
            if (e.type == self.map.map(LV2_MIDI__MidiEvent))
                write(e.frame, e.type, e.body);
    }

    static const LV2_Descriptor* descriptor()
    {
        static const LV2_Descriptor d {"urn:test", nullptr, connect, nullptr, run, nullptr, nullptr, nullptr};
        return &d;
    }
};
Framework* Framework::current = nullptr;
} // namespace splitting_lv2_instance_test
} // namespace

// The processor's part, as the plug-in's entry answers it, for the test's framework.
namespace orv::plugin
{
KDJAudioProcessor* takeMadeProcessor() noexcept
{
    return nullptr;
}
int inputChannelsOf(KDJAudioProcessor&) noexcept
{
    return 0;
}
int outputChannelsOf(KDJAudioProcessor&) noexcept
{
    return 0;
}
void limitNextBlock(KDJAudioProcessor&, int samples) noexcept
{
    splitting_lv2_instance_test::Framework::current->limit = samples;
}
} // namespace orv::plugin

namespace
{
namespace splitting_lv2_instance_test
{
// The host's side: its map, the framework behind the layer, the layer, audio buffers and event sequences.
struct Host
{
    explicit Host(std::size_t sequenceSize = 0)
    {
        orv::plugin::SplittingLV2Instance::Setup setup;
        setup.framework = Framework::descriptor();
        setup.handle = &framework;
        // Never touched: the test's limitNextBlock answers for it.
        setup.processor = reinterpret_cast<KDJAudioProcessor*>(&framework);
        setup.prepared = prepared;
        setup.sampleRate = rate;
        setup.map = &map.feature;
        setup.audioInputs = inputs;
        setup.audioOutputs = outputs;
        setup.sequenceSize = sequenceSize;
        layer = std::make_unique<orv::plugin::SplittingLV2Instance>(setup);
    }

    // Audio for runs of up to n samples (input k + i at sample i), the outputs unwritten, and the ports connected.
    void connect(uint32_t n)
    {
        audio.assign(inputs + outputs, std::vector<float>(n + 4, unwritten));
        for (uint32_t port = 0; port < inputs; ++port)
            for (uint32_t i = 0; i < audio[port].size(); ++i)
                audio[port][i] = static_cast<float>(100 * port + i);
        for (uint32_t port = 0; port < inputs + outputs; ++port)
            layer->connect(port, audio[port].data());
        layer->connect(eventsIn, in.data());
        layer->connect(eventsOut, out.data());
        clear();
    }

    LV2_Atom_Sequence* sequence(std::vector<uint64_t>& words) { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }

    void clear()
    {
        sequence(in)->atom = {sizeof(LV2_Atom_Sequence_Body), map.map(LV2_ATOM__Sequence)};
        sequence(in)->body = {0, 0};
    }

    void room(uint32_t bytes) { sequence(out)->atom = {bytes, map.map(LV2_ATOM__Chunk)}; }

    void add(int64_t frame, LV2_URID type, const void* body, uint32_t size)
    {
        auto* const s = sequence(in);
        auto* const e = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<unsigned char*>(&s->body) + s->atom.size);
        e->time.frames = frame;
        e->body = {size, type};
        std::memcpy(e + 1, body, size);
        s->atom.size += static_cast<uint32_t>((sizeof(LV2_Atom_Event) + size + 7) & ~std::size_t {7});
    }

    void midi(int64_t frame, uint8_t value)
    {
        const uint8_t bytes[] {0xb0, 7, value};
        add(frame, map.map(LV2_MIDI__MidiEvent), bytes, sizeof(bytes));
    }

    // A transport position with a frame, a speed, a beat, a bar and a bar beat, a tempo and a metre.
    void position(int64_t frame, float speed)
    {
        // A beat every 6 samples at the test's rate.
        const auto body = orv::lv2host::timePosition([this](const char* uri) { return map.map(uri); }, 1000, speed, 10.0,
                                                     2, 3.5f, static_cast<float>(rate * 60.0 / 6.0), 4.0f);
        add(frame, map.map(LV2_ATOM__Object), &body, sizeof(body));
    }

    // A position's frame, beat, bar and bar beat, as a piece received it.
    struct Transport
    {
        double frame, beat, bar, barBeat;
    };
    Transport transportOf(const Event& event)
    {
        const LV2_Atom* frame = nullptr;
        const LV2_Atom* beat = nullptr;
        const LV2_Atom* bar = nullptr;
        const LV2_Atom* barBeat = nullptr;
        std::vector<uint64_t> words((sizeof(LV2_Atom) + event.body.size() + 7) / 8);
        auto* const object = reinterpret_cast<LV2_Atom_Object*>(words.data());
        object->atom = {static_cast<uint32_t>(event.body.size()), event.type};
        std::memcpy(&object->body, event.body.data(), event.body.size());
        LV2_Atom_Object_Query query[] {{map.map(LV2_TIME__frame), &frame},
                                       {map.map(LV2_TIME__beat), &beat},
                                       {map.map(LV2_TIME__bar), &bar},
                                       {map.map(LV2_TIME__barBeat), &barBeat},
                                       LV2_ATOM_OBJECT_QUERY_END};
        lv2_atom_object_query(object, query);
        return {static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(frame)->body),
                reinterpret_cast<const LV2_Atom_Double*>(beat)->body,
                static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(bar)->body),
                reinterpret_cast<const LV2_Atom_Float*>(barBeat)->body};
    }

    UridMap map;
    Framework framework {map};
    std::unique_ptr<orv::plugin::SplittingLV2Instance> layer;
    std::vector<std::vector<float>> audio;
    std::vector<uint64_t> in = std::vector<uint64_t>(1024);
    std::vector<uint64_t> out = std::vector<uint64_t>(1024);
};

// Every run reaches the framework as runs of exactly the prepared length: a whole piece on the host's own buffers
// where they lie, a shorter one at the front of scratch buffers with the processor told its length. Every output
// sample of the run is written, none past it.
TEST(SplittingLV2Instance, RunsReachTheFrameworkInPiecesOfThePreparedLength)
{
    for (const uint32_t n : {0u, 1u, 7u, 8u, 9u, 16u, 21u})
    {
        Host host;
        host.connect(n);
        host.room(4096);
        host.layer->run(n);
        const auto& runs = host.framework.runs;
        ASSERT_EQ(runs.size(), std::max(1u, (n + prepared - 1) / prepared)) << n;
        for (std::size_t k = 0; k < runs.size(); ++k)
        {
            const uint32_t length = std::min(prepared, n - static_cast<uint32_t>(k * prepared));
            EXPECT_EQ(runs[k].samples, prepared) << n << ", piece " << k;
            EXPECT_EQ(runs[k].limit, length < prepared ? static_cast<int>(length) : -1) << n << ", piece " << k;
            const bool direct = runs[k].audio[0] == host.audio[0].data() + k * prepared;
            EXPECT_EQ(direct, length == prepared) << n << ", piece " << k;
        }
        EXPECT_EQ(host.framework.limit, -1) << n;
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(host.audio[inputs][i], static_cast<float>(i) + 1.0f) << n << ", sample " << i;
        EXPECT_TRUE(std::isnan(host.audio[inputs][n])) << n;
    }
}

// A host that leaves ports unconnected: silence for an input, nothing written for an output or the event output.
TEST(SplittingLV2Instance, UnconnectedPortsAreNoFault)
{
    Host host;
    host.connect(20);
    host.layer->connect(1, nullptr);
    host.layer->connect(eventsIn, nullptr);
    host.layer->connect(eventsOut, nullptr);
    host.layer->run(20);
    ASSERT_EQ(host.framework.runs.size(), 3u);
    for (const auto& run : host.framework.runs)
    {
        EXPECT_NE(run.audio[1], nullptr);
        EXPECT_EQ(run.audio[1][0], 0.0f);
    }
    host.layer->connect(inputs, nullptr);
    host.layer->run(5);
}

// Each event goes to the piece its frame falls in, frames counted from the piece's start, those before the run to
// the first piece and those after it to the last; what the pieces write comes back at frames counted from the
// run's start. The run's transport position reaches every piece, moved on by the piece's offset.
TEST(SplittingLV2Instance, EventsGoToTheirPiecesAndComeBackAtTheirFrames)
{
    Host host;
    host.connect(21);
    const std::vector<int64_t> frames {-3, 0, 7, 8, 15, 16, 20, 25};
    for (std::size_t i = 0; i < frames.size(); ++i)
        host.midi(frames[i], static_cast<uint8_t>(i));
    host.position(0, 1.0f);
    host.room(4096);
    host.layer->run(21);

    const auto midi = host.map.map(LV2_MIDI__MidiEvent);
    const auto& runs = host.framework.runs;
    ASSERT_EQ(runs.size(), 3u);
    const std::vector<std::vector<int64_t>> expected {{-3, 0, 7}, {0, 7}, {0, 4, 9}};
    for (std::size_t k = 0; k < runs.size(); ++k)
    {
        std::vector<int64_t> received;
        for (const auto& e : runs[k].events)
            if (e.type == midi)
                received.push_back(e.frame);
        EXPECT_EQ(received, expected[k]) << "piece " << k;

        // The position first, moved on by the piece's offset: a beat every 6 samples, 4 to the bar.
        ASSERT_FALSE(runs[k].events.empty());
        ASSERT_NE(runs[k].events.front().type, midi) << "piece " << k;
        const auto t = host.transportOf(runs[k].events.front());
        const double offset = 8.0 * static_cast<double>(k);
        EXPECT_EQ(t.frame, 1000.0 + offset) << "piece " << k;
        EXPECT_NEAR(t.beat, 10.0 + offset / 6.0, 1e-9) << "piece " << k;
        const double inBar = 3.5 + offset / 6.0;
        EXPECT_EQ(t.bar, 2.0 + std::floor(inBar / 4.0)) << "piece " << k;
        EXPECT_NEAR(t.barBeat, std::fmod(inBar, 4.0), 1e-6) << "piece " << k;
    }

    std::vector<int64_t> back;
    for (const auto& e : eventsOf(host.sequence(host.out), host.map.map(LV2_ATOM__Sequence)))
        if (e.type == midi)
            back.push_back(e.frame);
    EXPECT_EQ(back, frames);
    // Each piece's own event at its start.
    const auto own = eventsOf(host.sequence(host.out), host.map.map(LV2_ATOM__Sequence));
    EXPECT_EQ(std::count_if(own.begin(), own.end(), [&](const Event& e) { return e.type != midi; }), 3);

    // A transport that stands still stays where it is.
    Host still;
    still.connect(21);
    still.position(0, 0.0f);
    still.room(4096);
    still.layer->run(21);
    for (const auto& run : still.framework.runs)
    {
        const auto t = still.transportOf(run.events.front());
        EXPECT_EQ(t.frame, 1000.0);
        EXPECT_EQ(t.beat, 10.0);
    }
}

// What comes out stays within the host's capacity, and a piece's events beyond its sequence buffer are left out
// of it, without a fault.
TEST(SplittingLV2Instance, CapacitiesBoundWhatGoesInAndOut)
{
    // Room for the sequence's header and two events of 24 bytes: the first piece's own event and one MIDI event.
    Host host;
    host.connect(21);
    for (int64_t frame = 0; frame < 21; ++frame)
        host.midi(frame, 1);
    host.room(16 + 48);
    host.layer->run(21);
    const auto* out = host.sequence(host.out);
    EXPECT_EQ(out->atom.type, host.map.map(LV2_ATOM__Sequence));
    EXPECT_EQ(out->atom.size, 8u + 48u);

    // No room for a header: the host's buffer is left as it was.
    host.clear();
    host.room(12);
    host.layer->run(21);
    EXPECT_EQ(host.sequence(host.out)->atom.size, 12u);
    EXPECT_EQ(host.sequence(host.out)->atom.type, host.map.map(LV2_ATOM__Chunk));

    // A sequence buffer of the smallest size the layer makes (twice 4 KiB), and a piece with more events than it
    // holds: those that fit arrive, in order.
    Host crowded(1);
    crowded.in.assign(4096, 0);
    crowded.connect(9);
    for (int i = 0; i < 1000; ++i)
        crowded.midi(0, static_cast<uint8_t>(i % 128));
    crowded.room(4096);
    crowded.layer->run(9);
    ASSERT_EQ(crowded.framework.runs.size(), 2u);
    const auto received = crowded.framework.runs[0].events.size();
    EXPECT_GT(received, 300u);
    EXPECT_LT(received, 1000u);
}
} // namespace splitting_lv2_instance_test
} // namespace
