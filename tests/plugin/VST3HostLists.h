/*
 * Plays the host's part towards a VST3 plugin, with lists and a byte stream whose contents a test
 * can fill beforehand and inspect afterwards through public members. Changes owns the queues and
 * gives out raw pointers to them, while Queue and Events copy entries in and out by index and
 * tally how often they were asked. Stream keeps one position that reading, writing, seeking and
 * telling share. addRef and release do no counting, so whoever creates one of these objects owns
 * it and has to keep it alive while a plugin may still use a pointer to it.
 */
#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

// The lists a host hands a VST3 processor with each call, kept as hosts keep them: a queue per parameter, points
// and events in the order added. They live on the host's side for the call, so they count no references.
namespace orv::vst3host
{
// Answers the FUnknown part for the three lists. queryInterface refuses even the interface the
// object does implement and sets the result to null, so a caller has to work with the pointer it
// was handed.
template <typename Interface>
class HostList : public Interface
{
public:
    virtual ~HostList() = default;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

class Queue final : public HostList<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit Queue(Steinberg::Vst::ParamID parameter) : id(parameter) {}
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override
    {
        ++reads;
        // On a bad index, offset and value stay as the caller left them.
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        offset = points[static_cast<std::size_t>(index)].first;
        value = points[static_cast<std::size_t>(index)].second;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override
    {
        // Taken before the append, so it is the place the new point gets: 0 in an empty queue, 2
        // when two points are there. Nothing is sorted or merged, so a second point at the same
        // offset is kept as well.
        index = getPointCount();
        points.emplace_back(offset, value);
        return Steinberg::kResultTrue;
    }

    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
    // The points asked for, found or not.
    long reads = 0;
};

class Changes final : public HostList<Steinberg::Vst::IParameterChanges>
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(queues.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<std::size_t>(index)] : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override
    {
        // A known id leads back to its existing queue, so adding through here never makes two
        // queues for one parameter.
        for (std::size_t i = 0; i < queues.size(); ++i)
            if (queues[i].id == id)
            {
                index = static_cast<Steinberg::int32>(i);
                return &queues[i];
            }
        index = getParameterCount();
        return &queues.emplace_back(id);
    }

    // One point at an offset, in the parameter's queue.
    void add(Steinberg::Vst::ParamID id, Steinberg::int32 offset, Steinberg::Vst::ParamValue value)
    {
        Steinberg::int32 index = 0;
        // index first receives the queue's place and is then overwritten with the point's; neither
        // is needed here.
        addParameterData(id, index)->addPoint(offset, value, index);
    }

    // A deque leaves its elements where they are when one is appended, so queue pointers given out
    // earlier stay valid while more parameters are added. A vector could move them.
    std::deque<Queue> queues;
};

class Events final : public HostList<Steinberg::Vst::IEventList>
{
public:
    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override
    {
        ++reads;
        if (index < 0 || index >= getEventCount())
            return Steinberg::kResultFalse;
        // A shallow copy: an event that points at text or data outside itself still points at the
        // same memory, which has to live as long as the copy is used.
        e = events[static_cast<std::size_t>(index)];
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override
    {
        events.push_back(e);
        return Steinberg::kResultOk;
    }

    std::vector<Steinberg::Vst::Event> events;
    // The events asked for, found or not.
    long reads = 0;
};

// A host's state stream over bytes: setState reads it, getState writes to it. One that never ends (every read
// brings what was asked for), or cannot be moved to its start, where asked; one whose reads fail from a place on
// (bringing what lies before it), or whose writes take no more than so many bytes while answering success.
class Stream final : public Steinberg::IBStream
{
public:
    explicit Stream(std::vector<unsigned char> b = {}, bool endless = false, bool seekable = true)
        : bytes(std::move(b)), neverEnds(endless), canSeek(seekable)
    {
    }
    virtual ~Stream() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual(wanted, Steinberg::IBStream::iid) || iidEqual(wanted, Steinberg::FUnknown::iid))
        {
            *obj = static_cast<Steinberg::IBStream*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the host's side for the call.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 wanted, Steinberg::int32* got) override
    {
        const auto asked = static_cast<std::size_t>(std::max(wanted, Steinberg::int32 {0}));
        // Reading stops at the end of the bytes or at readFailsAt, whichever comes first.
        const auto end = std::min(bytes.size(), readFailsAt);
        // The inner min keeps the subtraction from wrapping below zero when position is past end.
        // With 10 bytes, readFailsAt 6, position 4 and 5 asked for, end is 6 and n is 2.
        const auto n = neverEnds ? asked : std::min(asked, end - std::min(position, end));
        if (neverEnds)
            std::memset(buffer, 'x', n);
        else if (n > 0)
            std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        if (got != nullptr)
            *got = static_cast<Steinberg::int32>(n);
        // Running out at the real end still counts as success, and the short count tells the
        // caller. Only a read cut by readFailsAt fails: in the example above, 2 < 5 and 6 < 10.
        return n < asked && end < bytes.size() ? Steinberg::kResultFalse : Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 n, Steinberg::int32* written) override
    {
        const auto* from = static_cast<const unsigned char*>(buffer);
        // The limit holds for each call separately, not for the stream's total. A negative n
        // counts as zero.
        const auto taken = std::min(static_cast<std::size_t>(std::max(n, Steinberg::int32 {0})), writeTakes);
        // Bytes go to the end wherever position stands, so a write after a seek back appends and
        // does not overwrite.
        bytes.insert(bytes.end(), from, from + taken);
        position = bytes.size();
        if (written != nullptr)
            *written = static_cast<Steinberg::int32>(taken);
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 to, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        // Takes absolute positions only. The place just past the last byte is accepted, and an
        // endless stream takes any position from 0 up.
        if (!canSeek || mode != kIBSeekSet || to < 0 || (!neverEnds && static_cast<std::size_t>(to) > bytes.size()))
            return Steinberg::kResultFalse;
        position = static_cast<std::size_t>(to);
        if (result != nullptr)
            *result = to;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* at) override
    {
        *at = static_cast<Steinberg::int64>(position);
        return Steinberg::kResultTrue;
    }

    std::vector<unsigned char> bytes;
    std::size_t position = 0;
    // The cast turns -1 into the largest size_t, so by default std::min never picks this limit;
    // the same goes for writeTakes.
    std::size_t readFailsAt = static_cast<std::size_t>(-1);
    std::size_t writeTakes = static_cast<std::size_t>(-1);

private:
    bool neverEnds;
    bool canSeek;
};
} // namespace orv::vst3host
