#include "SplittingVST3Component.h"

#include "Guarded.h"
#include "QRVHostConfig.h"
#include "VST3Controllers.h"
#include "VST3StateCheck.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using namespace Steinberg;
using orv::plugin::guarded;
using orv::plugin::orRefused;

namespace
{
// The objects a piece is handed in place of the host's live inside the layer for as long as it does: counting
// references to them means nothing.
template <typename Interface>
class Embedded : public Interface
{
public:
    virtual ~Embedded() = default;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(wanted, Interface::iid) || FUnknownPrivate::iidEqual(wanted, FUnknown::iid))
        {
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The stretch of the host's block a piece covers. Whatever the host placed before the block goes with the
// first piece, whatever after it with the last, as the framework would have seen them in one block.
struct Piece
{
    int32 start = 0;
    int32 end = 0;
    bool first = true;
    bool last = true;
};

// An offset in the host's block moved by `by` samples, held to what an offset can say: a host's offsets are its
// own, and one far outside the block must not wrap around into it.
int32 moved(int32 offset, int64 by)
{
    return static_cast<int32>(std::clamp(offset + by, int64 {std::numeric_limits<int32>::min()},
                                         int64 {std::numeric_limits<int32>::max()}));
}

// The first of a host list's items whose offset is at or after `at`. Hosts keep their points and events in time
// order, so a piece's items are found by halving, and a long block costs each piece a few looks per list instead
// of one at every item. A list out of order still gives each item to exactly one piece: the place found never
// moves back as `at` moves on.
template <typename OffsetOf>
int32 firstAtOrAfter(int32 count, int32 at, OffsetOf offsetOf)
{
    int32 first = 0;
    int32 length = std::max(count, 0);
    while (length > 0)
    {
        const int32 half = length / 2;
        if (offsetOf(first + half) < at)
        {
            first += half + 1;
            length -= half + 1;
        }
        else
            length = half;
    }
    return first;
}

// The items of a host list, [begin, end), that fall in the piece.
struct Range
{
    int32 begin = 0;
    int32 end = 0;

    int32 size() const { return end - begin; }
};

template <typename OffsetOf>
Range rangeInPiece(int32 count, const Piece& piece, OffsetOf offsetOf)
{
    count = std::max(count, 0);
    return {piece.first ? 0 : firstAtOrAfter(count, piece.start, offsetOf),
            piece.last ? count : firstAtOrAfter(count, piece.end, offsetOf)};
}

Range pointsInPiece(Vst::IParamValueQueue& queue, const Piece& piece)
{
    return rangeInPiece(queue.getPointCount(), piece, [&queue](int32 index) {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        return queue.getPoint(index, offset, value) == kResultTrue ? offset : std::numeric_limits<int32>::min();
    });
}

// Finds the index-th of a host list's items that lie in the piece. The framework reads them in order, so the
// search goes on from the previous find and starts over only when asked out of order: a piece costs one pass
// over the host's list however long it is.
class Cursor
{
public:
    void reset() { seen = found = -1; }

    template <typename InPiece>
    int32 find(int32 index, int32 count, InPiece inPiece)
    {
        if (index < 0)
            return -1;
        if (index < seen)
            reset();
        while (seen < index)
        {
            if (++found >= count)
            {
                reset();
                return -1;
            }
            if (inPiece(found))
                ++seen;
        }
        return found;
    }

private:
    int32 seen = -1;
    int32 found = -1;
};

// A host queue's points in the piece, counted from the piece's start.
class PieceQueue final : public Embedded<Vst::IParamValueQueue>
{
public:
    void show(Vst::IParamValueQueue* q, const Piece& p)
    {
        queue = q;
        start = p.start;
        points = pointsInPiece(*queue, p);
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return queue->getParameterId(); }
    int32 PLUGIN_API getPointCount() override { return points.size(); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= points.size() || queue->getPoint(points.begin + index, offset, value) != kResultTrue)
            return kResultFalse;
        offset = moved(offset, -int64 {start});
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::IParamValueQueue* queue = nullptr;
    int32 start = 0;
    Range points;
};

// A queue of the host's output list, written at the piece's place in the host's block.
class PieceOutputQueue final : public Embedded<Vst::IParamValueQueue>
{
public:
    void show(Vst::IParamValueQueue* q, int32 pieceStart)
    {
        queue = q;
        start = pieceStart;
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return queue->getParameterId(); }
    int32 PLUGIN_API getPointCount() override { return queue->getPointCount(); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override
    {
        const auto result = queue->getPoint(index, offset, value);
        offset = moved(offset, -int64 {start});
        return result;
    }
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override
    {
        return queue->addPoint(moved(offset, start), value, index);
    }

private:
    Vst::IParamValueQueue* queue = nullptr;
    int32 start = 0;
};

// Queues handed out in turn. The framework's wrapper holds one at a time; a reader that held more than the
// ring has would find an early one showing a later queue, never memory that is gone.
template <typename Queue>
class QueueRing
{
public:
    Queue& next()
    {
        auto& queue = queues[turn];
        turn = (turn + 1) % queues.size();
        return queue;
    }

private:
    std::array<Queue, 16> queues;
    std::size_t turn = 0;
};

// The host's input changes that fall in the piece.
class PieceParameterChanges final : public Embedded<Vst::IParameterChanges>
{
public:
    void show(Vst::IParameterChanges* c, const Piece& p)
    {
        changes = c;
        piece = p;
        cursor.reset();
        count = -1;
    }

    int32 PLUGIN_API getParameterCount() override
    {
        if (count < 0)
        {
            count = 0;
            for (int32 i = 0, n = changes->getParameterCount(); i < n; ++i)
                count += queueInPiece(i) ? 1 : 0;
        }
        return count;
    }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        const int32 found =
            cursor.find(index, changes->getParameterCount(), [this](int32 i) { return queueInPiece(i); });
        if (found < 0)
            return nullptr;
        auto& queue = ring.next();
        queue.show(changes->getParameterData(found), piece);
        return &queue;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32& index) override
    {
        index = 0;
        return nullptr;
    }

private:
    bool queueInPiece(int32 i)
    {
        auto* const queue = changes->getParameterData(i);
        return queue != nullptr && pointsInPiece(*queue, piece).size() > 0;
    }

    Vst::IParameterChanges* changes = nullptr;
    Piece piece;
    Cursor cursor;
    int32 count = -1;
    QueueRing<PieceQueue> ring;
};

// The host's output changes; what a piece adds lands at the piece's place in the host's block, in the queue
// the host keeps for the parameter, so the pieces' changes come back as one list.
class PieceOutputParameterChanges final : public Embedded<Vst::IParameterChanges>
{
public:
    void show(Vst::IParameterChanges* c, int32 pieceStart)
    {
        changes = c;
        start = pieceStart;
    }

    int32 PLUGIN_API getParameterCount() override { return changes->getParameterCount(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return wrap(changes->getParameterData(index));
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        return wrap(changes->addParameterData(id, index));
    }

private:
    Vst::IParamValueQueue* wrap(Vst::IParamValueQueue* queue)
    {
        if (queue == nullptr)
            return nullptr;
        auto& shown = ring.next();
        shown.show(queue, start);
        return &shown;
    }

    Vst::IParameterChanges* changes = nullptr;
    int32 start = 0;
    QueueRing<PieceOutputQueue> ring;
};

// The host's input events that fall in the piece, counted from the piece's start.
class PieceEvents final : public Embedded<Vst::IEventList>
{
public:
    void show(Vst::IEventList* e, const Piece& p)
    {
        events = e;
        start = p.start;
        range = rangeInPiece(events->getEventCount(), p, [this](int32 index) {
            Vst::Event event {};
            return events->getEvent(index, event) == kResultOk ? event.sampleOffset : std::numeric_limits<int32>::min();
        });
    }

    int32 PLUGIN_API getEventCount() override { return range.size(); }
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= range.size() || events->getEvent(range.begin + index, e) != kResultOk)
            return kResultFalse;
        e.sampleOffset = moved(e.sampleOffset, -int64 {start});
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Vst::Event&) override { return kResultFalse; }

private:
    Vst::IEventList* events = nullptr;
    int32 start = 0;
    Range range;
};

// The host's output events; what a piece adds lands at the piece's place in the host's block.
class PieceOutputEvents final : public Embedded<Vst::IEventList>
{
public:
    void show(Vst::IEventList* e, int32 pieceStart)
    {
        events = e;
        start = pieceStart;
    }

    int32 PLUGIN_API getEventCount() override { return events->getEventCount(); }
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override
    {
        const auto result = events->getEvent(index, e);
        e.sampleOffset = moved(e.sampleOffset, -int64 {start});
        return result;
    }
    tresult PLUGIN_API addEvent(Vst::Event& e) override
    {
        Vst::Event atBlock = e;
        atBlock.sampleOffset = moved(e.sampleOffset, start);
        return events->addEvent(atBlock);
    }

private:
    Vst::IEventList* events = nullptr;
    int32 start = 0;
};

// A position moved on, held at the end of its type: a host's positions may lie anywhere in it.
int64 later(int64 position, int64 by)
{
    int64 sum = 0;
    if (!__builtin_add_overflow(position, by, &sum))
        return sum;
    return by > 0 ? std::numeric_limits<int64>::max() : std::numeric_limits<int64>::min();
}

// The nearest whole count to x that an int64 holds.
int64 nearestCount(double x)
{
    // 2 to the 63rd, the first double past the type's end.
    constexpr double beyond = 9223372036854775808.0;
    if (std::isnan(x))
        return 0;
    if (x >= beyond)
        return std::numeric_limits<int64>::max();
    if (x <= -beyond)
        return std::numeric_limits<int64>::min();
    return static_cast<int64>(std::llround(x));
}

// The transport as it stands `samples` into the host's block: the positions move on, the rest holds.
void advance(Vst::ProcessContext& context, int32 samples)
{
    using Context = Vst::ProcessContext;
    const auto has = [&context](uint32 flag) { return (context.state & flag) != 0; };
    context.projectTimeSamples = later(context.projectTimeSamples, samples);
    if (has(Context::kContTimeValid))
        context.continousTimeSamples = later(context.continousTimeSamples, samples);
    if (!(context.sampleRate > 0.0))
        return;
    const double seconds = samples / context.sampleRate;
    if (has(Context::kSystemTimeValid))
        context.systemTime = later(context.systemTime, nearestCount(seconds * 1.0e9));
    if (!has(Context::kTempoValid) || !std::isfinite(context.tempo) || !(context.tempo > 0.0))
        return;
    const double quarters = seconds * context.tempo / 60.0;
    if (has(Context::kProjectTimeMusicValid))
    {
        context.projectTimeMusic += quarters;
        if (has(Context::kBarPositionValid) && has(Context::kTimeSigValid) && context.timeSigDenominator > 0
            && context.timeSigNumerator > 0)
        {
            const double bar = 4.0 * context.timeSigNumerator / context.timeSigDenominator;
            const double bars = std::floor((context.projectTimeMusic - context.barPositionMusic) / bar);
            if (std::isfinite(bars) && bars > 0.0)
                context.barPositionMusic += bars * bar;
        }
    }
    if (has(Context::kClockValid))
    {
        // MIDI clock runs at 24 to the quarter note; the next one is the first at or after the piece's start.
        const double clock = context.sampleRate * 60.0 / (context.tempo * 24.0);
        if (!std::isfinite(clock) || !(clock > 0.0))
            return;
        const double next = std::fmod(static_cast<double>(context.samplesToNextClock) - samples, clock);
        const double ahead = std::round(next < 0.0 ? next + clock : next);
        context.samplesToNextClock = static_cast<int32>(std::min(ahead, double {std::numeric_limits<int32>::max()}));
    }
}

// Silence in every output channel the host gave.
void silenceOutputs(Vst::ProcessData& data, int32 sampleSize)
{
    for (int32 i = 0; data.outputs != nullptr && i < data.numOutputs; ++i)
    {
        auto& bus = data.outputs[i];
        for (int32 ch = 0; ch < bus.numChannels; ++ch)
        {
            if (sampleSize == Vst::kSample64)
            {
                if (bus.channelBuffers64 != nullptr && bus.channelBuffers64[ch] != nullptr)
                    std::fill_n(bus.channelBuffers64[ch], data.numSamples, 0.0);
            }
            else if (bus.channelBuffers32 != nullptr && bus.channelBuffers32[ch] != nullptr)
                std::fill_n(bus.channelBuffers32[ch], data.numSamples, 0.0f);
        }
        bus.silenceFlags = ~uint64 {0};
    }
}

// The host's state stream read whole from its start, as the framework reads it, but never past
// orv::plugin::largestVST3State: none for a stream that goes on past it, or that cannot be moved to its start.
std::optional<std::vector<unsigned char>> readBounded(IBStream& stream)
{
    if (stream.seek(0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
        return std::nullopt;
    constexpr int32 chunk = 64 * 1024;
    std::vector<unsigned char> bytes;
    for (;;)
    {
        const auto had = bytes.size();
        if (had > orv::plugin::largestVST3State)
            return std::nullopt;
        bytes.resize(had + chunk);
        int32 got = 0;
        const auto status = stream.read(bytes.data() + had, chunk, &got);
        bytes.resize(had + static_cast<std::size_t>(std::clamp(got, int32 {0}, chunk)));
        if (got <= 0 || status != kResultTrue)
            return bytes;
    }
}

// The state the framework writes, taken whole before any of it reaches the host's stream.
class WrittenState final : public IBStream
{
public:
    virtual ~WrittenState() = default;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        using FUnknownPrivate::iidEqual;
        if (!iidEqual(wanted, IBStream::iid) && !iidEqual(wanted, FUnknown::iid))
        {
            *obj = nullptr;
            return kNoInterface;
        }
        *obj = static_cast<IBStream*>(this);
        return kResultOk;
    }
    // Lives on the layer's stack for the one call: counting references to it means nothing.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read(void*, int32, int32* got) override
    {
        if (got != nullptr)
            *got = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write(void* buffer, int32 wanted, int32* written) override
    {
        if (written != nullptr)
            *written = 0;
        if (wanted < 0 || (buffer == nullptr && wanted > 0))
            return kInvalidArgument;
        const auto* const from = static_cast<const unsigned char*>(buffer);
        bytes.insert(bytes.end(), from, from + wanted);
        if (written != nullptr)
            *written = wanted;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell(int64* at) override
    {
        if (at == nullptr)
            return kInvalidArgument;
        *at = static_cast<int64>(bytes.size());
        return kResultOk;
    }

    std::vector<unsigned char> bytes;
};

// The framework's private attribute, in a message from its controller to its component: the controller's
// address, by which the component pairs itself with it when a host relays their messages.
constexpr const char* controllerAddressAttribute = "JuceVST3EditController";

// Answered only by the layer itself, so the controller's layer can tell it from a host's relay.
const TUID layerIid = INLINE_UID(0x4f72764c, 0x61796572, 0x56535433, 0x436f6d70);

// The bytes of a state the layer has read and checked, handed to the framework as a stream that knows its size,
// so the framework reads them at once.
class HeldState final : public IBStream, public ISizeableStream
{
public:
    HeldState(const unsigned char* b, std::size_t n) : bytes(b), size(static_cast<int64>(n)) {}
    virtual ~HeldState() = default;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        using FUnknownPrivate::iidEqual;
        if (iidEqual(wanted, IBStream::iid) || iidEqual(wanted, FUnknown::iid))
            *obj = static_cast<IBStream*>(this);
        else if (iidEqual(wanted, ISizeableStream::iid))
            *obj = static_cast<ISizeableStream*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    // Lives on the layer's stack for the one call: counting references to it means nothing.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read(void* buffer, int32 wanted, int32* got) override
    {
        const auto n = static_cast<int32>(std::clamp<int64>(std::min<int64>(wanted, size - position), 0, size));
        if (n > 0)
            std::memcpy(buffer, bytes + position, static_cast<std::size_t>(n));
        position += n;
        if (got != nullptr)
            *got = n;
        return kResultTrue;
    }
    tresult PLUGIN_API write(void*, int32, int32* written) override
    {
        if (written != nullptr)
            *written = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek(int64 to, int32 mode, int64* result) override
    {
        const int64 from = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : mode == kIBSeekEnd ? size : -1;
        if (from < 0 || to < -from || to > size - from)
            return kResultFalse;
        position = from + to;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell(int64* at) override
    {
        if (at == nullptr)
            return kInvalidArgument;
        *at = position;
        return kResultTrue;
    }
    tresult PLUGIN_API getStreamSize(int64& n) override
    {
        n = size;
        return kResultTrue;
    }
    tresult PLUGIN_API setStreamSize(int64) override { return kResultFalse; }

private:
    const unsigned char* const bytes;
    const int64 size;
    int64 position = 0;
};
} // namespace

// What the pieces of one long block are handed instead of the host's data, sized when the host activates
// the plug-in so the audio thread allocates nothing.
class SplittingVST3Component::Pieces
{
public:
    void size(Vst::IComponent& component, Vst::IAudioProcessor& processor)
    {
        int32 channels = 0;
        for (const auto dir : {Vst::kInput, Vst::kOutput})
        {
            const int32 count = std::max(0, component.getBusCount(Vst::kAudio, dir));
            busesOf(dir).assign(static_cast<std::size_t>(count), Vst::AudioBusBuffers {});
            for (int32 i = 0; i < count; ++i)
            {
                Vst::SpeakerArrangement arrangement = 0;
                if (processor.getBusArrangement(dir, i, arrangement) == kResultTrue)
                    channels += Vst::SpeakerArr::getChannelCount(arrangement);
            }
        }
        silence.assign(outputs.size(), 0);
        pointers32.assign(static_cast<std::size_t>(channels), nullptr);
        pointers64.assign(static_cast<std::size_t>(channels), nullptr);
    }

    tresult process(Vst::IAudioProcessor& processor, Vst::ProcessData& data, int32 length, int32 sampleSize)
    {
        if (!fits(data))
        {
            // Buses or channels beyond those the host arranged: nothing the pieces could be pointed at, so
            // the block is silent.
            silenceOutputs(data, sampleSize);
            return kResultFalse;
        }

        Vst::ProcessData piece = data;
        piece.inputs = data.inputs != nullptr ? inputs.data() : nullptr;
        piece.outputs = data.outputs != nullptr ? outputs.data() : nullptr;
        piece.inputParameterChanges = data.inputParameterChanges != nullptr ? &changesIn : nullptr;
        piece.outputParameterChanges = data.outputParameterChanges != nullptr ? &changesOut : nullptr;
        piece.inputEvents = data.inputEvents != nullptr ? &eventsIn : nullptr;
        piece.outputEvents = data.outputEvents != nullptr ? &eventsOut : nullptr;
        piece.processContext = data.processContext != nullptr ? &context : nullptr;
        std::fill(silence.begin(), silence.end(), ~uint64 {0});

        tresult result = kResultOk;
        for (int32 start = 0, end = 0; start < data.numSamples; start = end)
        {
            end = start + std::min(length, data.numSamples - start);
            const Piece p {start, end, start == 0, end == data.numSamples};
            pointBuses(data.inputs, inputs, piece.numInputs, start, sampleSize, 0);
            pointBuses(data.outputs, outputs, piece.numOutputs, start, sampleSize, channelsOf(data.inputs, data.numInputs));
            if (data.inputParameterChanges != nullptr)
                changesIn.show(data.inputParameterChanges, p);
            if (data.outputParameterChanges != nullptr)
                changesOut.show(data.outputParameterChanges, start);
            if (data.inputEvents != nullptr)
                eventsIn.show(data.inputEvents, p);
            if (data.outputEvents != nullptr)
                eventsOut.show(data.outputEvents, start);
            if (data.processContext != nullptr)
            {
                context = *data.processContext;
                advance(context, start);
            }
            piece.numSamples = end - start;
            const auto pieceResult = processor.process(piece);
            if (result == kResultOk)
                result = pieceResult;
            if (piece.outputs != nullptr)
                for (int32 i = 0; i < piece.numOutputs; ++i)
                    silence[static_cast<std::size_t>(i)] &= outputs[static_cast<std::size_t>(i)].silenceFlags;
        }
        if (data.outputs != nullptr)
            for (int32 i = 0; i < data.numOutputs; ++i)
                data.outputs[i].silenceFlags = silence[static_cast<std::size_t>(i)];
        return result;
    }

private:
    std::vector<Vst::AudioBusBuffers>& busesOf(Vst::BusDirection dir) { return dir == Vst::kInput ? inputs : outputs; }

    static int32 channelsOf(const Vst::AudioBusBuffers* buses, int32 count)
    {
        int32 channels = 0;
        for (int32 i = 0; buses != nullptr && i < count; ++i)
            channels += std::max(0, buses[i].numChannels);
        return channels;
    }

    bool fits(const Vst::ProcessData& data) const
    {
        const auto busesFit = [](const Vst::AudioBusBuffers* buses, int32 count, std::size_t room) {
            return buses == nullptr || (count >= 0 && static_cast<std::size_t>(count) <= room);
        };
        if (!busesFit(data.inputs, data.numInputs, inputs.size()) || !busesFit(data.outputs, data.numOutputs, outputs.size()))
            return false;
        const auto channels = static_cast<std::size_t>(channelsOf(data.inputs, data.numInputs))
                            + static_cast<std::size_t>(channelsOf(data.outputs, data.numOutputs));
        return channels <= pointers32.size();
    }

    // Points the piece's buses at the piece's stretch of the host's channels; `first` is the bus's first
    // place among the channel pointers.
    void pointBuses(const Vst::AudioBusBuffers* host, std::vector<Vst::AudioBusBuffers>& buses, int32 count, int32 start,
                    int32 sampleSize, int32 first)
    {
        for (int32 i = 0; host != nullptr && i < count; ++i)
        {
            const auto& from = host[i];
            auto& to = buses[static_cast<std::size_t>(i)];
            to = from;
            const auto channels = static_cast<std::size_t>(std::max(0, from.numChannels));
            const auto at = static_cast<std::size_t>(first);
            if (sampleSize == Vst::kSample64)
            {
                if (from.channelBuffers64 != nullptr)
                {
                    for (std::size_t ch = 0; ch < channels; ++ch)
                        pointers64[at + ch] = from.channelBuffers64[ch] != nullptr ? from.channelBuffers64[ch] + start : nullptr;
                    to.channelBuffers64 = pointers64.data() + at;
                }
            }
            else if (from.channelBuffers32 != nullptr)
            {
                for (std::size_t ch = 0; ch < channels; ++ch)
                    pointers32[at + ch] = from.channelBuffers32[ch] != nullptr ? from.channelBuffers32[ch] + start : nullptr;
                to.channelBuffers32 = pointers32.data() + at;
            }
            first += static_cast<int32>(channels);
        }
    }

    std::vector<Vst::AudioBusBuffers> inputs;
    std::vector<Vst::AudioBusBuffers> outputs;
    std::vector<uint64> silence;
    std::vector<Vst::Sample32*> pointers32;
    std::vector<Vst::Sample64*> pointers64;
    PieceParameterChanges changesIn;
    PieceOutputParameterChanges changesOut;
    PieceEvents eventsIn;
    PieceOutputEvents eventsOut;
    Vst::ProcessContext context {};
};

SplittingVST3Component::SplittingVST3Component(IPtr<Vst::IComponent> framework, StateCheck stateCheck)
    : GuardedUnitInfo(FUnknownPtr<Vst::IUnitInfo>(framework)),
      isRestorable(stateCheck),
      component(std::move(framework)),
      processor(FUnknownPtr<Vst::IAudioProcessor>(component)),
      connection(FUnknownPtr<Vst::IConnectionPoint>(component)),
      requirements(FUnknownPtr<Vst::IProcessContextRequirements>(component)),
      pieces(std::make_unique<Pieces>())
{
}

SplittingVST3Component::~SplittingVST3Component()
{
    // The framework's component, and the processor it holds, first: the controllers kept here may listen to it.
    requirements = nullptr;
    connection = nullptr;
    units = nullptr;
    processor = nullptr;
    component = nullptr;
    kept.clear();
}

SplittingVST3Component* SplittingVST3Component::layerOf(FUnknown* object) noexcept
{
    if (object == nullptr)
        return nullptr;
    return guarded<SplittingVST3Component*>(nullptr, [object]() -> SplittingVST3Component* {
        void* found = nullptr;
        if (object->queryInterface(layerIid, &found) != kResultOk || found == nullptr)
            return nullptr;
        auto* const layer = static_cast<SplittingVST3Component*>(static_cast<Vst::IComponent*>(found));
        // The caller holds the object it asked.
        layer->release();
        return layer;
    });
}

void SplittingVST3Component::keep(IPtr<Vst::IEditController> controller)
{
    if (!controller)
        return;
    const std::lock_guard guard(keptLock);
    if (std::none_of(kept.begin(), kept.end(), [&](const auto& held) { return held.get() == controller.get(); }))
        kept.push_back(std::move(controller));
}

tresult PLUGIN_API SplittingVST3Component::queryInterface(const TUID wanted, void** obj)
{
    const auto answer = [obj, this](auto* face) {
        *obj = face;
        addRef();
        return kResultOk;
    };
    using FUnknownPrivate::iidEqual;
    if (iidEqual(wanted, FUnknown::iid) || iidEqual(wanted, IPluginBase::iid) || iidEqual(wanted, Vst::IComponent::iid)
        || iidEqual(wanted, layerIid))
        return answer(static_cast<Vst::IComponent*>(this));
    if (iidEqual(wanted, Vst::IAudioProcessor::iid) && processor)
        return answer(static_cast<Vst::IAudioProcessor*>(this));
    if (iidEqual(wanted, Vst::IUnitInfo::iid) && units)
        return answer(static_cast<Vst::IUnitInfo*>(this));
    if (iidEqual(wanted, Vst::IConnectionPoint::iid) && connection)
        return answer(static_cast<Vst::IConnectionPoint*>(this));
    if (iidEqual(wanted, Vst::IProcessContextRequirements::iid) && requirements)
        return answer(static_cast<Vst::IProcessContextRequirements*>(this));
    *obj = nullptr;
    return guarded<tresult>(kNoInterface, [&] { return component->queryInterface(wanted, obj); });
}

uint32 PLUGIN_API SplittingVST3Component::addRef()
{
    return ++references;
}

uint32 PLUGIN_API SplittingVST3Component::release()
{
    const uint32 left = --references;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API SplittingVST3Component::initialize(FUnknown* context)
{
    return orRefused([&] { return component->initialize(context); });
}

tresult PLUGIN_API SplittingVST3Component::terminate()
{
    return orRefused([&] { return component->terminate(); });
}

tresult PLUGIN_API SplittingVST3Component::getControllerClassId(TUID classId)
{
    return orRefused([&] { return component->getControllerClassId(classId); });
}

tresult PLUGIN_API SplittingVST3Component::setIoMode(Vst::IoMode mode)
{
    return orRefused([&] { return component->setIoMode(mode); });
}

int32 PLUGIN_API SplittingVST3Component::getBusCount(Vst::MediaType type, Vst::BusDirection dir)
{
    return guarded<int32>(0, [&] { return component->getBusCount(type, dir); });
}

tresult PLUGIN_API SplittingVST3Component::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                                      Vst::BusInfo& bus)
{
    return orRefused([&] { return component->getBusInfo(type, dir, index, bus); });
}

tresult PLUGIN_API SplittingVST3Component::getRoutingInfo(Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo)
{
    return orRefused([&] { return component->getRoutingInfo(inInfo, outInfo); });
}

tresult PLUGIN_API SplittingVST3Component::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                                       TBool state)
{
    return orRefused([&] { return component->activateBus(type, dir, index, state); });
}

tresult PLUGIN_API SplittingVST3Component::setActive(TBool state)
{
    return orRefused([&] {
        // The layout is fixed while active: the pieces' buses are sized for it here, off the audio thread.
        if (state && processor)
            pieces->size(*component, *processor);
        return component->setActive(state);
    });
}

tresult PLUGIN_API SplittingVST3Component::setState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    return orRefused([&]() -> tresult {
        // Checked whole before the framework applies anything: it sets the bypass from its trailer before it
        // hands the processor the rest, and a state is restored whole or not at all.
        const auto bytes = readBounded(*state);
        if (!bytes)
            return kResultFalse;
        const auto processorSize = orv::plugin::processorStateSize(bytes->data(), bytes->size());
        if (!processorSize || !isRestorable(bytes->data(), *processorSize))
            return kResultFalse;
        HeldState held(bytes->data(), bytes->size());
        return component->setState(&held);
    });
}

tresult PLUGIN_API SplittingVST3Component::getState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    return orRefused([&]() -> tresult {
        WrittenState written;
        const auto result = component->getState(&written);
        const auto& bytes = written.bytes;
        if (result != kResultOk || bytes.empty())
            return result;
        if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32>::max()))
            return kResultFalse;
        // Handed on in one write, as the framework writes it. A stream that took less than all of it holds no
        // state a host could restore; one that does not say how much it took is taken at its word.
        const auto size = static_cast<int32>(bytes.size());
        int32 taken = -1;
        const auto status = state->write(const_cast<unsigned char*>(bytes.data()), size, &taken);
        if (status != kResultOk)
            return status;
        return taken == -1 || taken == size ? kResultOk : kResultFalse;
    });
}

tresult PLUGIN_API SplittingVST3Component::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                              Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    return orRefused([&] { return processor->setBusArrangements(inputs, numIns, outputs, numOuts); });
}

tresult PLUGIN_API SplittingVST3Component::getBusArrangement(Vst::BusDirection dir, int32 index,
                                                             Vst::SpeakerArrangement& arr)
{
    return orRefused([&] { return processor->getBusArrangement(dir, index, arr); });
}

tresult PLUGIN_API SplittingVST3Component::canProcessSampleSize(int32 symbolicSampleSize)
{
    return orRefused([&] { return processor->canProcessSampleSize(symbolicSampleSize); });
}

uint32 PLUGIN_API SplittingVST3Component::getLatencySamples()
{
    return guarded<uint32>(0u, [&] { return processor->getLatencySamples(); });
}

tresult PLUGIN_API SplittingVST3Component::setupProcessing(Vst::ProcessSetup& setup)
{
    // Without a block length the framework would size its buffers for no samples at all, and every block would
    // overrun them; the reverb sizes its delay lines and tunes its filters from the rate.
    if (setup.maxSamplesPerBlock <= 0 || !QRVHostConfig::isSupportedSampleRate(setup.sampleRate))
        return kInvalidArgument;
    // Longer blocks go on in pieces anyway, so the framework is prepared for no more than the bound: what a host
    // announces costs buffer memory for every sample.
    Vst::ProcessSetup bounded = setup;
    bounded.maxSamplesPerBlock = std::min(setup.maxSamplesPerBlock, int32 {QRVHostConfig::largestPreparedBlock});
    const auto result = orRefused([&] { return processor->setupProcessing(bounded); });
    if (result == kResultTrue)
    {
        preparedLength = bounded.maxSamplesPerBlock;
        sampleSize = bounded.symbolicSampleSize;
    }
    return result;
}

tresult PLUGIN_API SplittingVST3Component::setProcessing(TBool state)
{
    return orRefused([&] { return processor->setProcessing(state); });
}

tresult PLUGIN_API SplittingVST3Component::process(Vst::ProcessData& data)
{
    if (data.numSamples < 0)
        return kInvalidArgument;
    const int32 length = preparedLength.load(std::memory_order_relaxed);
    const int32 size = sampleSize.load(std::memory_order_relaxed);
    try
    {
        if (data.numSamples <= length)
            return processor->process(data);
        return pieces->process(*processor, data, length, size);
    }
    catch (...)
    {
        silenceOutputs(data, size);
        return kResultFalse;
    }
}

uint32 PLUGIN_API SplittingVST3Component::getTailSamples()
{
    return guarded<uint32>(0u, [&] { return processor->getTailSamples(); });
}

tresult PLUGIN_API SplittingVST3Component::connect(Vst::IConnectionPoint* other)
{
    return orRefused([&] { return connection->connect(other); });
}

tresult PLUGIN_API SplittingVST3Component::disconnect(Vst::IConnectionPoint* other)
{
    return orRefused([&] { return connection->disconnect(other); });
}

tresult PLUGIN_API SplittingVST3Component::notify(Vst::IMessage* message)
{
    return orRefused([&]() -> tresult {
        if (message == nullptr)
            return connection->notify(message);
        auto* const attributes = message->getAttributes();
        if (attributes == nullptr)
            return kInvalidArgument;
        // The framework takes the number for its controller's address and uses it as one: a number that is not
        // one of this library's live controllers is ignored.
        int64 address = 0;
        if (attributes->getInt(controllerAddressAttribute, address) == kResultTrue)
        {
            auto controller = orv::plugin::vst3controllers::find(address);
            if (!controller)
                return kResultFalse;
            keep(std::move(controller));
        }
        return connection->notify(message);
    });
}

uint32 PLUGIN_API SplittingVST3Component::getProcessContextRequirements()
{
    return guarded<uint32>(0u, [&] { return requirements->getProcessContextRequirements(); });
}
