/*
 * Runs the framework's LV2 instance in pieces of the prepared length, whatever block length the
 * host asks for. connect keeps the host's audio and event pointers, and run works out the pieces
 * and what they share. For each piece, runPiece connects the framework's ports afresh, to the
 * host's memory where the piece fits it and to buffers of this instance otherwise, runs the
 * framework and gathers its output. Events are moved to the piece's own frames on the way in and
 * back to the run's on the way out, and the transport position is advanced to each piece's start.
 */
#include "SplittingLV2Instance.h"

#include "MadeProcessor.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace orv::plugin
{
namespace
{
// Where the host names no sequence size: room for some 4,000 MIDI events a piece.
constexpr std::size_t defaultSequenceSize = 64 * 1024;
// A sequence buffer holds a sequence's header and at least a few events.
constexpr std::size_t smallestSequenceSize = 4 * 1024;
// A host's size is taken up to this.
constexpr std::size_t largestSequenceSize = 16 * 1024 * 1024;

// Rounds up to whole 64-bit words, so a buffer of them is aligned for atoms: 13 bytes take 2
// words.
std::size_t words(std::size_t bytes)
{
    return (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
}

// The next multiple of 8, where the next event of a sequence has to begin: 19 becomes 24, and 24
// stays 24.
std::size_t padded(std::size_t bytes)
{
    return (bytes + 7) & ~std::size_t {7};
}
} // namespace

SplittingLV2Instance::SplittingLV2Instance(const Setup& setup)
    : framework(*setup.framework),
      handle(setup.handle),
      processor(setup.processor),
      prepared(setup.prepared),
      sampleRate(setup.sampleRate),
      audioInputs(setup.audioInputs),
      audioOutputs(setup.audioOutputs)
{
    // run divides by the prepared length and runPiece dereferences the processor, so neither can
    // be missing.
    if (prepared == 0 || processor == nullptr)
        throw std::invalid_argument("no prepared length or no processor");
    // Zero stands for no size named and takes the default; any other size is held to the limits,
    // so 1000 becomes 4096.
    const auto sequenceSize = setup.sequenceSize == 0
                                ? defaultSequenceSize
                                : std::clamp(setup.sequenceSize, smallestSequenceSize, largestSequenceSize);
    const std::size_t ports = std::size_t {audioInputs} + audioOutputs;
    // A null entry is a port the host has not connected; runPiece gives it scratch memory instead.
    hostAudio.assign(ports, nullptr);
    // One block of the prepared length per audio port, one after another: port 2 begins at 2 *
    // prepared. The buffers get their size here, and run only reuses them.
    scratchAudio.assign(ports * prepared, 0.0f);
    // A piece holds the host's events of its frames, at most a whole sequence, and the run's transport position,
    // which is one of them.
    pieceInput.assign(words(2 * sequenceSize), 0);
    pieceOutput.assign(words(sequenceSize), 0);

    const auto map = [&](const char* uri) { return setup.map->map(setup.map->handle, uri); };
    // The values are matched to the members of urids by position alone. They are all plain
    // numbers, so two in the wrong order would still compile.
    urids = {map(LV2_ATOM__Chunk),      map(LV2_ATOM__Sequence),       map(LV2_ATOM__Object),
             map(LV2_ATOM__Blank),      map(LV2_ATOM__Int),            map(LV2_ATOM__Long),
             map(LV2_ATOM__Float),      map(LV2_ATOM__Double),         map(LV2_TIME__Position),
             map(LV2_TIME__frame),      map(LV2_TIME__speed),          map(LV2_TIME__beat),
             map(LV2_TIME__bar),        map(LV2_TIME__barBeat),        map(LV2_TIME__beatsPerBar),
             map(LV2_TIME__beatsPerMinute)};
}

void SplittingLV2Instance::connect(uint32_t port, void* data)
{
    // The framework's order: the audio inputs, the audio outputs, the event input, the event output, then ports it
    // reads or writes itself.
    const uint32_t audioPorts = audioInputs + audioOutputs;
    // With two inputs and two outputs, ports 0 to 3 are audio, 4 is the event input, 5 the event
    // output, and 6 onwards go straight to the framework. The pointers kept here reach the
    // framework only in runPiece, since they differ from piece to piece.
    if (port < audioPorts)
        hostAudio[port] = static_cast<float*>(data);
    else if (port == audioPorts)
        hostEvents = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == audioPorts + 1)
        hostOutput = static_cast<LV2_Atom_Sequence*>(data);
    else
        framework.connect_port(handle, port, data);
}

void SplittingLV2Instance::run(uint32_t samples)
{
    // With 512 prepared, 1000 samples make two pieces, at 0 with 512 samples and at 512 with 488.
    // The count is worked out in 64 bits, as adding to a length near the 32-bit limit would wrap.
    Run run;
    run.total = samples;
    // A run of no samples is one piece of none.
    const uint64_t pieces = samples == 0 ? 1 : (uint64_t {samples} + prepared - 1) / prepared;
    run.whole = pieces == 1;
    run.audioComplete = std::find(hostAudio.begin(), hostAudio.end(), nullptr) == hostAudio.end();

    if (!run.whole)
    {
        // Each position found replaces the one before, so the run's last one counts. A run of one
        // piece needs no search, as the framework gets the host's own sequence.
        if (hostEvents != nullptr && hostEvents->atom.type == urids.sequence)
            LV2_ATOM_SEQUENCE_FOREACH(hostEvents, event)
                if (isPosition(*event))
                    run.position = event;
        // The framework's forge takes the host's size for the whole buffer, and writes nothing without room for
        // the sequence's header.
        if (hostOutput != nullptr && hostOutput->atom.size >= sizeof(LV2_Atom_Sequence))
        {
            // The capacity has to be read first: the collector is the same memory, and the header
            // written next replaces the size the host put there with that of an empty sequence.
            run.capacity = hostOutput->atom.size;
            run.collector = hostOutput;
            run.collector->atom = {sizeof(LV2_Atom_Sequence_Body), urids.sequence};
            run.collector->body = {0, 0};
        }
    }

    for (uint64_t piece = 0; piece < pieces; ++piece)
    {
        const auto start = static_cast<uint32_t>(piece * prepared);
        runPiece(run, start, static_cast<uint32_t>(std::min<uint64_t>(prepared, samples - start)));
    }
}

void SplittingLV2Instance::runPiece(const Run& run, uint32_t start, uint32_t length)
{
    // The framework is run for the whole prepared length, so only a piece of that length may use
    // the host's buffers; a shorter one would be read and written past their end. One unconnected
    // audio port sends all of them through scratch.
    const bool direct = length == prepared && run.audioComplete;
    const uint32_t audioPorts = audioInputs + audioOutputs;
    for (uint32_t port = 0; port < audioPorts; ++port)
    {
        float* const scratch = scratchAudio.data() + std::size_t {port} * prepared;
        framework.connect_port(handle, port, direct ? hostAudio[port] + start : scratch);
        if (direct || port >= audioInputs)
            continue;
        // An input the host left unconnected is heard as silence, not as what an earlier piece
        // left in the scratch.
        if (hostAudio[port] != nullptr)
            std::copy_n(hostAudio[port] + start, length, scratch);
        else
            std::fill_n(scratch, length, 0.0f);
    }

    // pieceEvents builds its sequence in one buffer used for every piece, so what it returns holds
    // only until the next piece.
    framework.connect_port(handle, audioPorts, const_cast<LV2_Atom_Sequence*>(run.whole ? hostEvents : pieceEvents(run, start)));

    auto* output = reinterpret_cast<LV2_Atom_Sequence*>(pieceOutput.data());
    // A run of one piece writes straight into the host's output. Otherwise the events land in
    // pieceOutput, and are dropped if there is no collector.
    const bool own = run.whole && hostOutput != nullptr;
    if (own)
        output = hostOutput;
    else
    {
        // With a capacity of 4096 and 96 bytes of events collected, used is 8 + 8 + 96 = 112. The
        // piece then gets 4096 - 112 + 16 = 4000 bytes, the 16 being its own header, which is not
        // copied over.
        std::size_t room = pieceOutput.size() * sizeof(uint64_t);
        if (run.collector != nullptr)
        {
            // What the piece writes fits in what is left of the host's buffer; the sequence's header is there.
            const std::size_t used = sizeof(LV2_Atom) + run.collector->atom.size;
            room = std::min(room, run.capacity - used + sizeof(LV2_Atom_Sequence));
        }
        // Set anew for each piece, because the framework writes its own size and type over it.
        output->atom = {static_cast<uint32_t>(room), urids.chunk};
    }
    framework.connect_port(handle, audioPorts + 1, output);

    // The framework is always told the full prepared length; the processor learns of a shorter
    // piece only through this limit, so it has to be set before the run.
    if (length < prepared)
        limitNextBlock(*processor, static_cast<int>(length));
    framework.run(handle, prepared);
    // Replaces the limit of a short piece, which would otherwise last into a later full piece that
    // sets none.
    limitNextBlock(*processor, -1);

    // Only the piece's own frames go back, so nothing is written past the end of the host's block.
    if (!direct)
        for (uint32_t port = audioInputs; port < audioPorts; ++port)
            if (hostAudio[port] != nullptr)
                std::copy_n(scratchAudio.data() + std::size_t {port} * prepared, length, hostAudio[port] + start);

    // The type was set to a chunk before the run, so a sequence here is one the framework wrote.
    // Frame 10 of the piece starting at 512 becomes frame 522 of the run.
    if (!own && run.collector != nullptr && output->atom.type == urids.sequence)
        LV2_ATOM_SEQUENCE_FOREACH(output, event)
            append(*run.collector, run.capacity, *event, event->time.frames + start);
}

const LV2_Atom_Sequence* SplittingLV2Instance::pieceEvents(const Run& run, uint32_t start)
{
    // The framework reads nothing else.
    if (hostEvents == nullptr || hostEvents->atom.type != urids.sequence)
        return hostEvents;

    auto* const sequence = reinterpret_cast<LV2_Atom_Sequence*>(pieceInput.data());
    const std::size_t capacity = pieceInput.size() * sizeof(uint64_t);
    sequence->atom = {sizeof(LV2_Atom_Sequence_Body), urids.sequence};
    // Keeps the host's time unit for the copied events.
    sequence->body = hostEvents->body;
    // The position comes first and at frame 0, so each piece starts with a transport. In the first
    // piece its values stay as the host gave them; later ones are moved on by the frames already
    // run.
    if (run.position != nullptr)
        if (auto* const position = append(*sequence, capacity, *run.position, 0); position != nullptr && start != 0)
            moveOn(*position, start);

    // start is a multiple of the prepared length, so this is the exact piece number. With 512
    // prepared, an event at frame 700 belongs to piece 1 and gets frame 188 there.
    const uint64_t piece = start / prepared;
    LV2_ATOM_SEQUENCE_FOREACH(hostEvents, event)
        if (!isPosition(*event) && pieceOf(event->time.frames, run.total) == piece)
            append(*sequence, capacity, *event, event->time.frames - start);
    return sequence;
}

// Copies the event to the sequence's end with a new frame time and returns the copy, so the caller
// can change it in place. An event without room gives null and leaves the sequence as it was. A
// three-byte MIDI event takes 16 + 3 = 19 bytes, padded to 24.
LV2_Atom_Event* SplittingLV2Instance::append(LV2_Atom_Sequence& sequence, std::size_t capacity,
                                             const LV2_Atom_Event& event, int64_t frames) noexcept
{
    const std::size_t size = sizeof(LV2_Atom_Event) + event.body.size;
    const std::size_t used = sizeof(LV2_Atom) + sequence.atom.size;
    // The first test keeps the subtraction in the second from wrapping around, as both numbers are
    // unsigned.
    if (used > capacity || padded(size) > capacity - used)
        return nullptr;
    auto* const at = reinterpret_cast<unsigned char*>(&sequence) + used;
    std::memcpy(at, &event, size);
    // The buffers are reused, so the padding is cleared of earlier bytes.
    std::memset(at + size, 0, padded(size) - size);
    auto* const copy = reinterpret_cast<LV2_Atom_Event*>(at);
    copy->time.frames = frames;
    sequence.atom.size += static_cast<uint32_t>(padded(size));
    return copy;
}

// Advances a copied position by offset frames at its own speed and tempo. At 48000 Hz, speed 1 and
// 120 beats a minute, 24000 frames are one beat: beat 3.5 of a four-beat bar becomes 0.5 of the
// next. Only values the host sent are changed; none is added.
void SplittingLV2Instance::moveOn(LV2_Atom_Event& position, uint32_t offset) const
{
    const LV2_Atom* frame = nullptr;
    const LV2_Atom* speed = nullptr;
    const LV2_Atom* beat = nullptr;
    const LV2_Atom* bar = nullptr;
    const LV2_Atom* barBeat = nullptr;
    const LV2_Atom* beatsPerBar = nullptr;
    const LV2_Atom* beatsPerMinute = nullptr;
    LV2_Atom_Object_Query query[] {{urids.frame, &frame},
                                   {urids.speed, &speed},
                                   {urids.beat, &beat},
                                   {urids.bar, &bar},
                                   {urids.barBeat, &barBeat},
                                   {urids.beatsPerBar, &beatsPerBar},
                                   {urids.beatsPerMinute, &beatsPerMinute},
                                   LV2_ATOM_OBJECT_QUERY_END};
    // Keys the position lacks leave their pointers null. The others point into the copied event
    // itself, which is how set can write through them.
    lv2_atom_object_query(reinterpret_cast<const LV2_Atom_Object*>(&position.body), query);

    // A number of the types the framework reads, of their own size.
    const auto number = [this](const LV2_Atom* atom) -> std::optional<double> {
        if (atom == nullptr)
            return std::nullopt;
        const void* body = atom + 1;
        if (atom->type == urids.atomInt && atom->size == sizeof(int32_t))
            return *static_cast<const int32_t*>(body);
        if (atom->type == urids.atomLong && atom->size == sizeof(int64_t))
            return static_cast<double>(*static_cast<const int64_t*>(body));
        if (atom->type == urids.atomFloat && atom->size == sizeof(float))
            return *static_cast<const float*>(body);
        if (atom->type == urids.atomDouble && atom->size == sizeof(double))
            return *static_cast<const double*>(body);
        return std::nullopt;
    };
    // The atom lies in this instance's own copy of the event.
    const auto set = [this](const LV2_Atom* atom, double value) {
        // set is called only for atoms number could read, so the atom is there and has one of the
        // four types, of the right size. A value that is not finite leaves the old one in place.
        if (!std::isfinite(value))
            return;
        void* body = const_cast<LV2_Atom*>(atom) + 1;
        // Clamped before the cast, since converting a double beyond the integer's range is
        // undefined. The bound for 64 bits is 2^62, which a double holds exactly; the largest
        // int64_t would round up out of range.
        if (atom->type == urids.atomInt)
            *static_cast<int32_t*>(body) = static_cast<int32_t>(
                std::clamp(std::round(value), double {std::numeric_limits<int32_t>::min()}, double {std::numeric_limits<int32_t>::max()}));
        else if (atom->type == urids.atomLong)
            *static_cast<int64_t*>(body) = static_cast<int64_t>(std::clamp(std::round(value), -0x1p62, 0x1p62));
        else if (atom->type == urids.atomFloat)
            *static_cast<float*>(body) = static_cast<float>(value);
        else
            *static_cast<double*>(body) = value;
    };

    // A transport that stands still stays where it is.
    const double rate = number(speed).value_or(0.0);
    if (!std::isfinite(rate) || rate == 0.0)
        return;
    // Speed counts: 512 frames at half speed move the transport by 256, and a negative speed moves
    // it back.
    const double frames = rate * offset;
    if (const auto at = number(frame))
        set(frame, *at + frames);
    // Without a usable tempo only the frame moves, as beats cannot be worked out from frames.
    const auto tempo = number(beatsPerMinute);
    if (!tempo || !std::isfinite(*tempo) || !(*tempo > 0.0))
        return;
    const double beats = frames / sampleRate * *tempo / 60.0;
    if (const auto at = number(beat))
        set(beat, *at + beats);
    const auto inBar = number(barBeat);
    const auto perBar = number(beatsPerBar);
    if (inBar && perBar && std::isfinite(*perBar) && *perBar > 0.0)
    {
        const double moved = *inBar + beats;
        // Rounding down also serves a transport running backwards: 0.25 less one beat is -0.75,
        // which gives -1 bars and beat 3.25 of the bar before.
        const double bars = std::floor(moved / *perBar);
        set(barBeat, moved - bars * *perBar);
        if (const auto at = number(bar))
            set(bar, *at + bars);
    }
}

bool SplittingLV2Instance::isPosition(const LV2_Atom_Event& event) const
{
    // The size is tested before the object's type is read, as a shorter body would not contain it.
    return (event.body.type == urids.object || event.body.type == urids.blank)
           && event.body.size >= sizeof(LV2_Atom_Object_Body)
           && reinterpret_cast<const LV2_Atom_Object*>(&event.body)->body.otype == urids.position;
}

uint64_t SplittingLV2Instance::pieceOf(int64_t frames, uint32_t total) const
{
    // Tested before the cast below, which would turn a negative frame into a huge one and put the
    // event in the last piece.
    if (frames < 0)
        return 0;
    // Each event gets exactly one piece, even beyond the run's end: with 512 prepared and a total
    // of 1000, frame 1200 goes to 999 / 512 = 1, the last. An empty run has only piece 0.
    if (static_cast<uint64_t>(frames) >= total)
        return total == 0 ? 0 : (uint64_t {total} - 1) / prepared;
    return static_cast<uint64_t>(frames) / prepared;
}
} // namespace orv::plugin
