#pragma once

#include <map>
#include <utility>

// Kind of a mapped MIDI message; the processor exposes it as KDJAudioProcessor::MidiMessageType.
enum class KDJMidiMessageType : int
{
    pitchWheel = 0,
    controller = 1,
    note = 2, // note on, note off and polyphonic aftertouch
    other = 3 // never learned
};

// (type, number) -> parameter index. The number is the controller or note number, -1 for the pitch
// wheel; the channel is not part of the key.
using KDJMidiMapKey = std::pair<KDJMidiMessageType, int>;
using KDJMidiMap = std::map<KDJMidiMapKey, unsigned>;
