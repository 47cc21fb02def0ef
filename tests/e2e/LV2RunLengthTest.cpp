#include "HostValues.h"
#include "LV2Host.h"
#include "MallocCounter.h"
#include "QRVHostConfig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <random>

// The built LV2 run as a host runs it, with runs of any length in any order: every output sample written, nothing
// allocated inside a run, memory at what preparation took, and a long run heard as the same audio in runs of the
// prepared length.
namespace
{
namespace lv2_run_length_test
{
using namespace orv::e2e::lv2;
constexpr double rate = 48000.0;
constexpr uint32_t largest = QRVHostConfig::largestPreparedBlock;
constexpr float unwritten = std::numeric_limits<float>::quiet_NaN();
const std::string pluginUri = "https://tavrosine.example/orvalume";

// Announced as a Long far above what the plug-in prepares: it prepares for `largest`.
Maximum beyondAnything()
{
    return Maximum::of<int64_t>(LV2_ATOM__Long, int64_t {1} << 40);
}

// Host buffers for runs of up to n samples: noise in every input, outputs marked unwritten before each run.
struct Buffers
{
    Buffers(const Bundle& bundle, std::size_t n, unsigned seed)
        : in(bundle.inputs, std::vector<float>(n)), out(bundle.outputs, std::vector<float>(n))
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
        for (auto& channel : in)
            std::generate(channel.begin(), channel.end(), [&] { return sample(random); });
    }

    void connect(Plugin& plugin, std::size_t offset = 0)
    {
        std::vector<float*> inputs, outputs;
        for (auto& channel : in)
            inputs.push_back(channel.data() + offset);
        for (auto& channel : out)
            outputs.push_back(channel.data() + offset);
        plugin.connectAudio(inputs, outputs);
    }

    void markUnwritten()
    {
        for (auto& channel : out)
            std::fill(channel.begin(), channel.end(), unwritten);
    }

    // Empty when the first n samples of every output are finite numbers; otherwise the first that is not.
    std::string unwrittenIn(std::size_t n) const
    {
        for (std::size_t ch = 0; ch < out.size(); ++ch)
            for (std::size_t i = 0; i < n; ++i)
                if (!std::isfinite(out[ch][i]))
                    return "channel " + std::to_string(ch) + " sample " + std::to_string(i) + " is " + std::to_string(out[ch][i]);
        return "";
    }

    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
};

// Every run length, the prepared one and the lengths around it, one instance after the other as a host that
// varies its block length runs it: every output sample written and finite. Prepared for the host's 512 samples, and
// for `largest` when the host announces more.
TEST(LV2RunLength, RunsOfEveryLengthAreWrittenWholeAndFinite)
{
    const uint32_t lengths[] {0, 1, largest, largest + 1, 65536, 1 << 20, 512, 100};
    const struct
    {
        const char* name;
        Maximum maximum;
    } maxima[] {{"512", Maximum::of<int32_t>(LV2_ATOM__Int, 512)}, {"2^40", beyondAnything()}};
    for (const auto& m : maxima)
    {
        Plugin plugin(rate, m.maximum);
        ASSERT_TRUE(plugin.alive()) << m.name;
        Buffers buffers(plugin.plugin(), 1 << 20, 7);
        Sequence in(plugin.urids()), out(plugin.urids());
        plugin.connectEvents(in.get(), out.get());
        plugin.activate();
        for (const auto n : lengths)
        {
            buffers.markUnwritten();
            buffers.connect(plugin);
            out.makeRoom(4096);
            plugin.run(n);
            EXPECT_EQ(buffers.unwrittenIn(n), "") << "maximum " << m.name << ", a run of " << n;
            // Nothing past the run.
            if (n < buffers.out[0].size())
            {
                EXPECT_TRUE(std::isnan(buffers.out[0][n])) << "maximum " << m.name << ", a run of " << n;
            }
        }
        plugin.deactivate();
    }
}

// Runs of 2^31 - 1 and 2^31 samples: the framework's count is an int, and its buffer would need 32 GiB. Host
// buffers whose pages repeat one segment hold such runs in some tens of MB; the plug-in processes them in place
// (as hosts may connect it), every port on the one buffer. Marked unwritten (not a number) before each run, the
// segment and the run's end come out finite: every sample was written, and none is left as the host had it.
// What this costs is the machine's: some 2 million pages of address space touched for the first time (about 15 s
// on a virtual machine that pays some microseconds a page); the plug-in's share is some 2 ns a sample.
TEST(LV2RunLength, RunsBeyondTheRangeOfAnIntAreWrittenWhole)
{
    Plugin plugin(rate, beyondAnything());
    ASSERT_TRUE(plugin.alive());
    Sequence in(plugin.urids()), out(plugin.urids());
    const uint64_t longest = uint64_t {1} << 31;
    RepeatedBuffer buffer(longest);
    plugin.connectAudio(std::vector<float*>(plugin.plugin().inputs, buffer.data()),
                        std::vector<float*>(plugin.plugin().outputs, buffer.data()));
    plugin.connectEvents(in.get(), out.get());
    plugin.activate();
    for (const uint64_t n : {longest - 1, longest})
    {
        buffer.fill(unwritten);
        out.makeRoom(4096);
        const auto start = std::chrono::steady_clock::now();
        plugin.run(static_cast<uint32_t>(n));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(buffer.unwritten(n), "") << "a run of " << n;
        RecordProperty("seconds for " + std::to_string(n), std::to_string(took.count()));
    }
    plugin.deactivate();
}

// The plug-in's own memory after a run of 2^26 samples is what it was after preparation: the framework's buffer
// used to follow the run (16 bytes a sample, kept until the end of the instance). Counted as the process's
// anonymous memory, where every allocation lies; the host's buffers are shared memory beside it, and the counter of
// allocations below shows that nothing comes and goes inside the run either.
TEST(LV2RunLength, MemoryStaysAtWhatPreparationTook)
{
    Plugin plugin(rate, beyondAnything());
    ASSERT_TRUE(plugin.alive());
    Sequence in(plugin.urids()), out(plugin.urids());
    const uint32_t n = 1u << 26;
    RepeatedBuffer buffer(n);
    buffer.fill(0.0f);
    plugin.connectAudio(std::vector<float*>(plugin.plugin().inputs, buffer.data()),
                        std::vector<float*>(plugin.plugin().outputs, buffer.data()));
    plugin.connectEvents(in.get(), out.get());
    out.makeRoom(4096);
    plugin.activate();
    const auto prepared = static_cast<std::ptrdiff_t>(orv::e2e::residentBytes("RssAnon"));
    plugin.run(n);
    const auto after = static_cast<std::ptrdiff_t>(orv::e2e::residentBytes("RssAnon"));
    RecordProperty("grown by a run of 2^26", std::to_string(after - prepared));
    EXPECT_LT(after - prepared, std::ptrdiff_t {4} << 20);
    plugin.deactivate();
}

// No run allocates, in any order of lengths, with events in every run: the sequences that made the framework grow
// its buffer (a run longer than the one before), for an instance prepared for 512 samples and one prepared for
// `largest`.
TEST(LV2RunLength, NoRunAllocates)
{
    const std::vector<std::vector<uint32_t>> sequences {{512, 256, 512, 100, 512}, {512, 16384, 2048, 16384, 65536, 1}};
    const struct
    {
        const char* name;
        Maximum maximum;
    } maxima[] {{"512", Maximum::of<int32_t>(LV2_ATOM__Int, 512)}, {"2^40", beyondAnything()}};
    for (const auto& m : maxima)
        for (const auto& sequence : sequences)
        {
            Plugin plugin(rate, m.maximum);
            ASSERT_TRUE(plugin.alive());
            Buffers buffers(plugin.plugin(), 65536, 3);
            Sequence in(plugin.urids()), out(plugin.urids());
            buffers.connect(plugin);
            plugin.connectEvents(in.get(), out.get());
            plugin.activate();
            for (std::size_t i = 0; i < sequence.size(); ++i)
            {
                const uint32_t n = sequence[i];
                in.clear();
                in.midi(0, {0xb0, 7, static_cast<uint8_t>(i * 10)});
                in.parameter(n / 2, pluginUri, 2, static_cast<float>(i % 2));
                in.midi(n > 0 ? n - 1 : 0, {0x90, 60, 100});
                out.makeRoom(4096);
                startCountingMallocs();
                plugin.run(n);
                const long mallocs = stopCountingMallocs();
                EXPECT_EQ(mallocs, 0) << "maximum " << m.name << ", run " << i << " of " << n << " samples";
            }
            plugin.deactivate();
        }
}

// Events at the first frame, the last frame and on either side of every piece boundary of a run of 65,536 samples
// (and before and after the run) act as they do in four runs of 16,384 that carry the same events: the same sound
// byte for byte, and the same events out at the same frames. The runs of 16,384 carry the transport as a host moves
// it on from run to run.
TEST(LV2RunLength, EventsLandAtTheSameFramesAsInRunsOfThePreparedLength)
{
    constexpr uint32_t total = 4 * largest;
    struct Event
    {
        int64_t frame;
        int kind; // 0: a MIDI CC, 1: a note, 2: a parameter set
        int value;
    };
    std::vector<Event> events {{-5, 0, 1}, {0, 0, 10}, {0, 2, 1}, {largest - 1, 0, 20}, {largest, 1, 64},
                               {largest, 2, 0}, {largest + 100, 2, 1}, {2 * largest - 1, 1, 65}, {2 * largest, 0, 30},
                               {3 * largest - 1, 2, 0}, {3 * largest + 1, 0, 40}, {total - 1, 0, 50}, {total + 10, 1, 66}};
    const auto add = [](Sequence& sequence, const Event& e, int64_t frame) {
        if (e.kind == 0)
            sequence.midi(frame, {0xb0, 7, static_cast<uint8_t>(e.value)});
        else if (e.kind == 1)
            sequence.midi(frame, {0x90, static_cast<uint8_t>(e.value), 90});
        else
            sequence.parameter(frame, pluginUri, 4, static_cast<float>(e.value));
    };
    const auto position = [](Sequence& sequence, int64_t offset) {
        const double beats = offset / rate * 2.0; // 120 beats a minute
        sequence.position(0, 1000 + offset, 1.0f, 8.0 + beats, 2 + static_cast<int64_t>(beats / 4), static_cast<float>(std::fmod(beats, 4.0)),
                          120.0f, 4.0f);
    };

    // The whole run.
    Plugin whole(rate, beyondAnything());
    Buffers wholeBuffers(whole.plugin(), total, 11);
    Sequence wholeIn(whole.urids()), wholeOut(whole.urids());
    position(wholeIn, 0);
    for (const auto& e : events)
        add(wholeIn, e, e.frame);
    wholeBuffers.connect(whole);
    whole.connectEvents(wholeIn.get(), wholeOut.get());
    wholeOut.makeRoom(64 * 1024);
    whole.activate();
    whole.run(total);
    auto wholeEvents = wholeOut.events();

    // The same in runs of the prepared length.
    Plugin pieces(rate, beyondAnything());
    Buffers pieceBuffers(pieces.plugin(), total, 11);
    Sequence pieceIn(pieces.urids()), pieceOut(pieces.urids());
    pieces.connectEvents(pieceIn.get(), pieceOut.get());
    pieces.activate();
    std::vector<Sequence::Event> pieceEvents;
    for (uint32_t k = 0; k < 4; ++k)
    {
        const int64_t start = int64_t {k} * largest;
        pieceIn.clear();
        position(pieceIn, start);
        for (const auto& e : events)
        {
            const int64_t piece = e.frame < 0 ? 0 : std::min<int64_t>(3, e.frame / largest);
            if (piece == k)
                add(pieceIn, e, e.frame - start);
        }
        pieceBuffers.connect(pieces, static_cast<std::size_t>(start));
        pieceOut.makeRoom(64 * 1024);
        pieces.run(largest);
        for (auto event : pieceOut.events())
        {
            event.frame += start;
            pieceEvents.push_back(event);
        }
    }

    ASSERT_EQ(wholeBuffers.unwrittenIn(total), "");
    for (std::size_t ch = 0; ch < wholeBuffers.out.size(); ++ch)
        EXPECT_EQ(std::memcmp(wholeBuffers.out[ch].data(), pieceBuffers.out[ch].data(), total * sizeof(float)), 0)
            << "channel " << ch;
    // The MIDI comes back out at its frames; so do the parameters' echoes, at the start of the piece that set them.
    const auto midiEvents = std::count_if(wholeEvents.begin(), wholeEvents.end(),
                                          [&](const Sequence::Event& e) { return e.type == whole.urids().map(LV2_MIDI__MidiEvent); });
    EXPECT_EQ(midiEvents, 9);
    EXPECT_EQ(wholeEvents, pieceEvents);
}
} // namespace lv2_run_length_test
} // namespace
