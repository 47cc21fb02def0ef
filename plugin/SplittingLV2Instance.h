#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class KDJAudioProcessor;

namespace orv::plugin
{
// One LV2 instance as hosts see it: the framework's instance behind it, run in pieces the framework can take.
//
// The framework's run copies the host's audio through a buffer of its own, which it prepares for the announced
// maximum block length and grows, on the audio thread, for every run longer than the run before (taking the count
// as an int: a run of 2^31 samples or more overruns it). So every run of the host is cut into pieces of the prepared
// length P, and the framework always runs exactly P samples: a piece of P uses the host's buffers where they lie; a
// shorter one travels at the front of scratch buffers of P samples, and the processor is told that only its first
// samples are the host's (KDJAudioProcessor::limitNextBlock). The framework's run is otherwise kept as it is: its
// events, parameter echo, state-changed notice, latency, free-wheeling and enabled ports, callback lock and bypass.
//
// Events go to the piece their frame falls in, with frames counted from the piece's start; an event before the run
// goes to the first piece and one after it to the last, where the framework takes it as it did the whole run. The
// framework applies a host's transport position (time:Position) to its whole run whatever its frame, the last one
// read winning: the run's last position stands for the run's start, and every piece of a longer run gets it moved
// on by the piece's offset (frame, beat, and bar with bar beat where given, at the transport's speed), as a host
// sending runs of P samples would send it. The host's atom output collects what every piece writes, frames
// counted from the run's start, as far as the host's capacity reaches.
//
// Everything is sized when the instance is made: no run allocates. A piece's events beyond its sequence buffer
// (twice the host's sequence size, or 2 x 64 KiB where the host names none) are left out of that piece.
class SplittingLV2Instance
{
public:
    struct Setup
    {
        const LV2_Descriptor* framework = nullptr;
        LV2_Handle handle = nullptr;
        KDJAudioProcessor* processor = nullptr;
        // The prepared maximum block length, at least 1.
        uint32_t prepared = 0;
        double sampleRate = 0.0;
        const LV2_URID_Map* map = nullptr;
        uint32_t audioInputs = 0;
        uint32_t audioOutputs = 0;
        // The host's sequence buffer size; 0 where it names none.
        std::size_t sequenceSize = 0;
    };

    explicit SplittingLV2Instance(const Setup& setup);

    SplittingLV2Instance(const SplittingLV2Instance&) = delete;
    SplittingLV2Instance& operator=(const SplittingLV2Instance&) = delete;

    LV2_Handle frameworkHandle() const noexcept { return handle; }

    void connect(uint32_t port, void* data);
    void run(uint32_t samples);

private:
    // What a run keeps while its pieces go through.
    struct Run
    {
        uint32_t total = 0;
        bool whole = true;
        // Every audio port is connected.
        bool audioComplete = true;
        const LV2_Atom_Event* position = nullptr;
        // The host's atom output, whose capacity (as the framework reads it: the whole buffer) takes the pieces'
        // events; null when there is none, or no room for a sequence in it.
        LV2_Atom_Sequence* collector = nullptr;
        std::size_t capacity = 0;
    };

    void runPiece(const Run& run, uint32_t start, uint32_t length);
    const LV2_Atom_Sequence* pieceEvents(const Run& run, uint32_t start);
    static LV2_Atom_Event* append(LV2_Atom_Sequence& sequence, std::size_t capacity, const LV2_Atom_Event& event,
                                  int64_t frames) noexcept;
    void moveOn(LV2_Atom_Event& position, uint32_t offset) const;
    bool isPosition(const LV2_Atom_Event& event) const;
    uint64_t pieceOf(int64_t frames, uint32_t total) const;

    const LV2_Descriptor& framework;
    const LV2_Handle handle;
    KDJAudioProcessor* const processor;
    const uint32_t prepared;
    const double sampleRate;
    const uint32_t audioInputs;
    const uint32_t audioOutputs;

    // The host's connections.
    std::vector<float*> hostAudio;
    const LV2_Atom_Sequence* hostEvents = nullptr;
    LV2_Atom_Sequence* hostOutput = nullptr;

    // P samples for each audio port, in the framework's port order.
    std::vector<float> scratchAudio;
    // A piece's events in, and what it writes out; 8-byte words, as atoms are aligned.
    std::vector<uint64_t> pieceInput;
    std::vector<uint64_t> pieceOutput;

    struct Urids
    {
        LV2_URID chunk, sequence, object, blank, atomInt, atomLong, atomFloat, atomDouble, position, frame, speed, beat,
            bar, barBeat, beatsPerBar, beatsPerMinute;
    } urids;
};
} // namespace orv::plugin
