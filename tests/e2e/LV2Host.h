#pragma once

// The built LV2, opened and called as a host opens and calls it: dlopen of the bundle's binary, the features the
// framework asks for, raw calls through the descriptors.

#include "../plugin/LV2TimePosition.h"

#include <lv2/atom/atom.h>
// The framework's copy of the LV2 headers is on the include path as ours, not as the system's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orv::e2e::lv2
{
// The host's map of URIs to numbers, counted from 1; 0, the number of none, for the URIs it is told to refuse.
class UridMap
{
public:
    explicit UridMap(std::vector<std::string> refusedUris = {}) : refused(std::move(refusedUris)) {}

    LV2_URID map(const char* uri)
    {
        if (std::find(refused.begin(), refused.end(), uri) != refused.end())
            return 0;
        const auto found = std::find(uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return static_cast<LV2_URID>(found - uris.begin() + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }

    LV2_URID_Map feature {this, [](LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*>(self)->map(uri); }};

private:
    std::vector<std::string> refused;
    std::vector<std::string> uris;
};

// The bundle's binary and its description's audio ports, read once. The binary stays loaded, as hosts keep it.
struct Bundle
{
    Bundle()
    {
        for (const auto& entry : std::filesystem::directory_iterator(ORV_LV2_BUNDLE))
        {
            if (entry.path().extension() == ".so")
                binary = dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL);
            else if (entry.path().filename() == "dsp.ttl")
            {
                std::ifstream file(entry.path());
                std::stringstream text;
                text << file.rdbuf();
                for (std::string line; std::getline(text, line);)
                    if (line.find("lv2:AudioPort") != std::string::npos)
                        ++(line.find("lv2:InputPort") != std::string::npos ? inputs : outputs);
            }
        }
        if (binary == nullptr)
            throw std::runtime_error(std::string("no LV2 binary in ") + ORV_LV2_BUNDLE);
        const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(binary, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
        const auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(binary, "lv2ui_descriptor"));
        ui = uiEntry != nullptr ? uiEntry(0) : nullptr;
        if (descriptor == nullptr || ui == nullptr || inputs == 0 || outputs == 0)
            throw std::runtime_error(std::string("no plug-in with audio ports and an editor in ") + ORV_LV2_BUNDLE);
    }

    static const Bundle& get()
    {
        static const Bundle bundle;
        return bundle;
    }

    uint32_t audioPorts() const { return inputs + outputs; }

    void* binary = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
};

// The maximum block length a host announces, as an option of one of the number types.
struct Maximum
{
    const char* type;
    std::vector<unsigned char> value;

    template <typename Number>
    static Maximum of(const char* type, Number n)
    {
        Maximum m {type, std::vector<unsigned char>(sizeof(Number))};
        std::memcpy(m.value.data(), &n, sizeof(Number));
        return m;
    }
};

// An atom sequence a host fills before a run, in 8-byte words as atoms are aligned.
class Sequence
{
public:
    Sequence(UridMap& urids, std::size_t bytes = 64 * 1024) : map(urids), words((bytes + 7) / 8)
    {
        clear();
    }

    void clear()
    {
        get()->atom = {sizeof(LV2_Atom_Sequence_Body), map.map(LV2_ATOM__Sequence)};
        get()->body = {0, 0};
    }

    // As a host hands an output port: room, and no sequence yet.
    void makeRoom(uint32_t bytes)
    {
        get()->atom = {bytes, map.map(LV2_ATOM__Chunk)};
    }

    void midi(int64_t frame, std::vector<uint8_t> bytes)
    {
        add(frame, map.map(LV2_MIDI__MidiEvent), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    // The plug-in's parameter, by its index, set to a real value.
    void parameter(int64_t frame, const std::string& pluginUri, int index, float value)
    {
        struct Body
        {
            LV2_Atom_Object_Body object;
            LV2_Atom_Property_Body propertyKey;
            LV2_URID property;
            uint32_t pad1;
            LV2_Atom_Property_Body valueKey;
            float value;
            uint32_t pad2;
        } body {};
        body.object = {0, map.map(LV2_PATCH__Set)};
        body.propertyKey = {map.map(LV2_PATCH__property), 0, {sizeof(LV2_URID), map.map(LV2_ATOM__URID)}};
        body.property = map.map((pluginUri + ":p" + std::to_string(index)).c_str());
        body.valueKey = {map.map(LV2_PATCH__value), 0, {sizeof(float), map.map(LV2_ATOM__Float)}};
        body.value = value;
        add(frame, map.map(LV2_ATOM__Object), &body, sizeof(body));
    }

    // A transport position: frame, speed, beat, bar and bar beat, tempo and metre.
    void position(int64_t frame, int64_t at, float speed, double beat, int64_t bar, float barBeat, float bpm, float perBar)
    {
        const auto body = orv::lv2host::timePosition([this](const char* uri) { return map.map(uri); }, at, speed, beat,
                                                     bar, barBeat, bpm, perBar);
        add(frame, map.map(LV2_ATOM__Object), &body, sizeof(body));
    }

    void add(int64_t frame, LV2_URID type, const void* body, uint32_t size)
    {
        auto* const at = reinterpret_cast<unsigned char*>(&get()->body) + get()->atom.size;
        if (at + sizeof(LV2_Atom_Event) + size + 8 > reinterpret_cast<unsigned char*>(words.data() + words.size()))
            throw std::length_error("sequence full");
        auto* const event = reinterpret_cast<LV2_Atom_Event*>(at);
        event->time.frames = frame;
        event->body = {size, type};
        std::memcpy(event + 1, body, size);
        get()->atom.size += static_cast<uint32_t>((sizeof(LV2_Atom_Event) + size + 7) & ~std::size_t {7});
    }

    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }

    // The events as (frame, type, body bytes).
    struct Event
    {
        int64_t frame;
        LV2_URID type;
        std::vector<unsigned char> body;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events()
    {
        std::vector<Event> out;
        if (get()->atom.type != map.map(LV2_ATOM__Sequence))
            return out;
        for (auto* event = lv2_atom_sequence_begin(&get()->body); !lv2_atom_sequence_is_end(&get()->body, get()->atom.size, event);
             event = lv2_atom_sequence_next(event))
        {
            const auto* body = reinterpret_cast<const unsigned char*>(&event->body + 1);
            out.push_back({event->time.frames, event->body.type, {body, body + event->body.size}});
        }
        return out;
    }

private:
    UridMap& map;
    std::vector<uint64_t> words;
};

// One instance of the plug-in as a host makes it: the features the framework asks for (with NULL-URI features
// where asked), the maximum among the options, a map that refuses the URIs asked. Null when the plug-in refused.
class Plugin
{
public:
    Plugin(double sampleRate, const Maximum& maximum, std::vector<std::size_t> nullFeaturesAt = {},
           std::vector<std::string> unmapped = {})
        : map(std::move(unmapped))
    {
        const LV2_Options_Option options[] {
            {LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__maxBlockLength), static_cast<uint32_t>(maximum.value.size()),
             map.map(maximum.type), maximum.value.data()},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature mapFeature {LV2_URID__map, &map.feature};
        const LV2_Feature bounded {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature optionsFeature {LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature nameless {nullptr, nullptr};
        std::vector<const LV2_Feature*> features {&mapFeature, &bounded, &optionsFeature};
        std::sort(nullFeaturesAt.rbegin(), nullFeaturesAt.rend());
        for (const auto at : nullFeaturesAt)
            features.insert(features.begin() + static_cast<std::ptrdiff_t>(std::min(at, features.size())), &nameless);
        features.push_back(nullptr);
        handle = bundle.descriptor->instantiate(bundle.descriptor, sampleRate, ORV_LV2_BUNDLE, features.data());
    }

    ~Plugin()
    {
        if (handle != nullptr)
            bundle.descriptor->cleanup(handle);
    }

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool alive() const { return handle != nullptr; }
    LV2_Handle instance() const { return handle; }
    UridMap& urids() { return map; }
    const Bundle& plugin() const { return bundle; }

    // The framework's ports: the audio inputs, the outputs, then the event input and output, the latency, the
    // free-wheeling and the enabled switch.
    void connectAudio(const std::vector<float*>& inputs, const std::vector<float*>& outputs)
    {
        uint32_t port = 0;
        for (auto* channel : inputs)
            bundle.descriptor->connect_port(handle, port++, channel);
        for (auto* channel : outputs)
            bundle.descriptor->connect_port(handle, port++, channel);
    }

    void connectEvents(LV2_Atom_Sequence* in, LV2_Atom_Sequence* out)
    {
        bundle.descriptor->connect_port(handle, bundle.audioPorts(), in);
        bundle.descriptor->connect_port(handle, bundle.audioPorts() + 1, out);
        bundle.descriptor->connect_port(handle, bundle.audioPorts() + 2, &latency);
        bundle.descriptor->connect_port(handle, bundle.audioPorts() + 3, &freeWheeling);
        bundle.descriptor->connect_port(handle, bundle.audioPorts() + 4, &enabled);
    }

    void activate() { bundle.descriptor->activate(handle); }
    void run(uint32_t n) { bundle.descriptor->run(handle, n); }
    void deactivate() { bundle.descriptor->deactivate(handle); }

    // The state interface the plug-in offers.
    const LV2_State_Interface& state() const
    {
        const auto* found = static_cast<const LV2_State_Interface*>(bundle.descriptor->extension_data(LV2_STATE__interface));
        if (found == nullptr)
            throw std::runtime_error("no state interface");
        return *found;
    }

    float latency = 0.0f;
    float freeWheeling = 0.0f;
    float enabled = 1.0f;

private:
    const Bundle& bundle = Bundle::get();
    UridMap map;
    LV2_Handle handle = nullptr;
};

// Host buffers for runs far longer than memory holds. The address space a run of 2^31 samples needs costs little,
// but on a virtual machine every page of it costs microseconds when a run first touches it, so each kind of
// buffer is made as cheap as it can be.

// Silent input: never written, it reads as the kernel's zero page, a huge one where the kernel has it.
class SilentBuffer
{
public:
    explicit SilentBuffer(std::size_t samples) : bytes(samples * sizeof(float))
    {
        base = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED)
            throw std::runtime_error("no address space");
    }
    ~SilentBuffer() { munmap(base, bytes); }
    SilentBuffer(const SilentBuffer&) = delete;
    SilentBuffer& operator=(const SilentBuffer&) = delete;

    float* data() const { return static_cast<float*>(base); }

private:
    std::size_t bytes;
    void* base = nullptr;
};

// Output: every page of the range shows one memfd segment, but for the last ones, which show a segment of their
// own: the end of a run is seen apart from the rest, and the shared segment shows every offset the run wrote.
class RepeatedBuffer
{
public:
    static constexpr std::size_t segmentBytes = 16 << 20;
    static constexpr std::size_t tailBytes = 1 << 20;

    explicit RepeatedBuffer(std::size_t samples)
        : bytes(std::max(tailBytes, (samples * sizeof(float) + 4095) & ~std::size_t {4095})), head(bytes - tailBytes)
    {
        const auto make = [](std::size_t size) {
            const int fd = memfd_create("orv-lv2-host", 0);
            if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
                throw std::runtime_error("no memfd");
            return fd;
        };
        segmentFd = make(segmentBytes);
        tailFd = make(tailBytes);
        base = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED)
            throw std::runtime_error("no address space");
        const auto map = [&](std::size_t at, std::size_t length, int fd) {
            if (mmap(static_cast<char*>(base) + at, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED)
                throw std::runtime_error("no mapping");
        };
        for (std::size_t at = 0; at < head; at += segmentBytes)
            map(at, std::min(segmentBytes, head - at), segmentFd);
        map(head, tailBytes, tailFd);
        segment = static_cast<float*>(mmap(nullptr, segmentBytes, PROT_READ | PROT_WRITE, MAP_SHARED, segmentFd, 0));
        if (segment == MAP_FAILED)
            throw std::runtime_error("no mapping");
    }

    ~RepeatedBuffer()
    {
        munmap(segment, segmentBytes);
        munmap(base, bytes);
        close(segmentFd);
        close(tailFd);
    }

    RepeatedBuffer(const RepeatedBuffer&) = delete;
    RepeatedBuffer& operator=(const RepeatedBuffer&) = delete;

    float* data() const { return static_cast<float*>(base); }

    // Every sample of the segment and of the tail set to the value.
    void fill(float value)
    {
        std::fill_n(segment, head == 0 ? 0 : std::min(segmentBytes, head) / sizeof(float), value);
        std::fill_n(tail(), tailBytes / sizeof(float), value);
    }

    // Empty when every sample a run of n samples wrote into the segment and the tail is a finite number (after
    // fill with a NaN: every sample was written); otherwise where the first is not.
    std::string unwritten(std::size_t n) const
    {
        const auto first = [](const float* samples, std::size_t count) {
            return static_cast<std::size_t>(std::find_if(samples, samples + count, [](float x) { return !std::isfinite(x); }) - samples);
        };
        const std::size_t inSegment = std::min(segmentBytes, head) / sizeof(float);
        const std::size_t inTail = n - head / sizeof(float);
        if (const auto at = first(segment, inSegment); at != inSegment)
            return "segment sample " + std::to_string(at) + " is " + std::to_string(segment[at]);
        if (const auto at = first(tail(), inTail); at != inTail)
            return "sample " + std::to_string(head / sizeof(float) + at) + " is " + std::to_string(tail()[at]);
        return "";
    }

private:
    float* tail() const { return reinterpret_cast<float*>(static_cast<char*>(base) + head); }

    std::size_t bytes;
    std::size_t head;
    int segmentFd = -1;
    int tailFd = -1;
    void* base = nullptr;
    float* segment = nullptr;
};
} // namespace orv::e2e::lv2
