#include "RenderHost.h"

#include "SharedFile.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace orv::host
{
namespace
{
// The processor time this thread has used, in seconds.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

constexpr const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Hosted plug-ins expose their parameters as hosted parameters, a plug-in built in process as parameters with IDs.
juce::String parameterId(juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(&parameter))
        return hosted->getParameterID();
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(&parameter))
        return withId->paramID;
    return {};
}

// The LV2 format names a parameter by a URI, the plug-in's address with the ID as its last part, behind a
// letter (a name in the manifest cannot start with a digit). The short ID a VST3 host shows finds it by that
// last part, so one command line serves both formats.
bool isShortIdOf(const juce::String& shortId, const juce::String& uri)
{
    const auto last = uri.substring(uri.lastIndexOfAnyOf(":/#") + 1);
    if (last == uri || shortId.isEmpty())
        return false;
    if (last == shortId)
        return true;
    return shortId.containsOnly("0123456789") && last.trimCharactersAtStart(letters) == shortId;
}

juce::AudioProcessorParameter& requireParameter(juce::AudioProcessor& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (parameterId(*p) == id)
            return *p;
    juce::AudioProcessorParameter* byShortId = nullptr;
    for (auto* p : plugin.getParameters())
        if (isShortIdOf(id, parameterId(*p)))
        {
            if (byShortId != nullptr)
                throw std::runtime_error(("The parameter ID " + id + " names more than one parameter").toStdString());
            byShortId = p;
        }
    if (byShortId != nullptr)
        return *byShortId;
    juce::StringArray known;
    for (auto* p : plugin.getParameters())
        if (const auto pid = parameterId(*p); pid.isNotEmpty() && !p->getName(40).startsWith("MIDI CC"))
            known.add(pid + " (" + p->getName(40) + ")");
    throw std::runtime_error(
        ("Unknown parameter ID " + id + "; the plug-in has " + known.joinIntoString(", ")).toStdString());
}
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(juce::AudioPluginFormatManager& formats, const juce::File& bundle,
                                                      double sampleRate, int blockSize)
{
    if (!bundle.exists())
        throw std::runtime_error(("No plug-in at " + bundle.getFullPathName()).toStdString());

    juce::OwnedArray<juce::PluginDescription> types;
    const bool isLv2 = bundle.hasFileExtension(".lv2");
    for (auto* format : formats.getFormats())
    {
        if (isLv2 != (format->getName() == "LV2"))
            continue;
        if (isLv2)
        {
            for (const auto& uri : format->searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false))
            {
                format->findAllTypesForFile(types, uri);
            }
            // The folder may hold other bundles: keep the plug-ins this bundle declares.
            const auto manifest = bundle.getChildFile("manifest.ttl").loadFileAsString();
            for (int i = types.size(); --i >= 0;)
                if (!manifest.contains(types[i]->fileOrIdentifier))
                    types.remove(i);
        }
        else
        {
            format->findAllTypesForFile(types, bundle.getFullPathName());
        }
    }
    if (types.isEmpty())
        throw std::runtime_error(("No plug-in found in " + bundle.getFullPathName()).toStdString());

    juce::String error;
    auto instance = formats.createPluginInstance(*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error(("Could not load " + bundle.getFullPathName() + ": " + error).toStdString());
    return instance;
}

namespace
{
// A VST3 plug-in's blocks handed straight to its audio processor, as a host does, for the blocks that carry no
// parameter change: the framework's hosting layer polls every one of the plug-in's parameters (two thousand of
// them are stand-ins for MIDI controllers) on every block, a cost of the host that a render should not measure
// against the plug-in. The data are those the framework passes: the same buses and channels, an empty
// transport context at the sample rate, no events. Like a host's audio engine, it sets the call's data up once
// (the layout is fixed once the plug-in is prepared) and per block only points the buses at the block's channels.
class DirectVst3Processor
{
public:
    DirectVst3Processor(juce::AudioPluginInstance& plugin, double sampleRate)
    {
        auto* component = vst3ComponentOf(plugin);
        if (component == nullptr)
            return;
        void* found = nullptr;
        if (component->queryInterface(Steinberg::Vst::IAudioProcessor::iid, &found) != Steinberg::kResultOk)
            return;
        processor = static_cast<Steinberg::Vst::IAudioProcessor*>(found);

        for (const bool isInput : {true, false})
        {
            const int side = isInput ? 0 : 1;
            int offset = 0;
            counts[side] = std::min(plugin.getBusCount(isInput), maxBuses);
            for (int i = 0; i < counts[side]; ++i)
            {
                const auto* bus = plugin.getBus(isInput, i);
                const int size = bus->getLastEnabledLayout().size();
                // Channels in the framework's order are the plug-in's only for mono and stereo buses.
                if (size > maxChannels)
                    usable = false;
                const bool active = bus->isEnabled();
                buses[side][i].numChannels = size;
                buses[side][i].silenceFlags = active ? 0 : ~Steinberg::uint64{0};
                buses[side][i].channelBuffers32 = pointers[side][i];
                for (int ch = 0; ch < std::min(size, maxChannels); ++ch)
                    blockChannel[side][i][ch] = active ? offset + ch : -1;
                offset += active ? size : 0;
            }
        }
        context.sampleRate = sampleRate;
        data.processMode = plugin.isNonRealtime() ? Steinberg::Vst::kOffline : Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numInputs = counts[0];
        data.numOutputs = counts[1];
        data.inputs = buses[0];
        data.outputs = buses[1];
        data.processContext = &context;
    }
    ~DirectVst3Processor()
    {
        if (processor != nullptr)
            processor->release();
    }
    DirectVst3Processor(const DirectVst3Processor&) = delete;
    DirectVst3Processor& operator=(const DirectVst3Processor&) = delete;

    bool available() const { return processor != nullptr && usable; }

    // One block of n samples in the channels (in the framework's order: every active input bus's channels, the
    // outputs sharing those of the inputs).
    void process(float* const* channels, int n)
    {
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < counts[side]; ++i)
                for (int ch = 0; ch < std::min(static_cast<int>(buses[side][i].numChannels), maxChannels); ++ch)
                {
                    const int k = blockChannel[side][i][ch];
                    pointers[side][i][ch] = k >= 0 ? channels[k] : nullptr;
                }
        data.numSamples = n;
        processor->process(data);
    }

private:
    static constexpr int maxBuses = 8;
    static constexpr int maxChannels = 2;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    bool usable = true;
    int counts[2] = {};
    Steinberg::Vst::AudioBusBuffers buses[2][maxBuses] = {};
    float* pointers[2][maxBuses][maxChannels] = {};
    // The block's channel each bus channel reads or writes, -1 for an inactive bus.
    int blockChannel[2][maxBuses][maxChannels] = {};
    Steinberg::Vst::ProcessContext context{};
    Steinberg::Vst::ProcessData data;
};
} // namespace

RenderResult render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, const RenderOptions& options)
{
    const int channels = input.getNumChannels();
    const auto set = juce::AudioChannelSet::canonicalChannelSet(channels);
    auto layout = plugin.getBusesLayout();
    if (!layout.inputBuses.isEmpty())
        layout.inputBuses.getReference(0) = set;
    // Other input buses (the sidechain) are enabled with their default layout and fed silence, as a host with
    // nothing routed to them does: the framework's LV2 wrapper reads every port it declared.
    for (int i = 1; i < layout.inputBuses.size(); ++i)
        if (auto* bus = plugin.getBus(true, i))
            layout.inputBuses.getReference(i) = bus->getDefaultLayout();
    if (!layout.outputBuses.isEmpty())
        layout.outputBuses.getReference(0) = set;
    if (!plugin.setBusesLayout(layout))
    {
        for (int i = 1; i < layout.inputBuses.size(); ++i)
            layout.inputBuses.getReference(i) = juce::AudioChannelSet::disabled();
    }
    if (!plugin.setBusesLayout(layout))
        throw std::runtime_error("The plug-in refused a layout of " + std::to_string(channels) + " channels");

    for (const auto& [id, value] : options.parameterValues)
        requireParameter(plugin, id).setValueNotifyingHost(value);
    std::vector<std::pair<juce::AudioProcessorParameter*, RenderOptions::Change>> changes;
    for (const auto& change : options.automation)
        changes.emplace_back(&requireParameter(plugin, change.id), change);
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.second.seconds < b.second.seconds; });

    plugin.setRateAndBufferSizeDetails(options.sampleRate, options.blockSize);
    plugin.prepareToPlay(options.sampleRate, options.blockSize);

    const int total = input.getNumSamples();
    const int width = std::max({plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), channels});

    RenderResult result;
    result.output.setSize(channels, total);
    // Written once before the clock starts: the first writes to fresh memory fault in its pages, which is the host's
    // cost, not the plug-in's.
    for (int ch = 0; ch < channels; ++ch)
        std::fill_n(result.output.getWritePointer(ch), total, 0.0f);

    // The blocks are processed in place in a stretch of up to 64 blocks (of at most 16384 frames, so that it stays in
    // the processor's second-level cache, unless one block is longer) that the host fills from the input before and
    // empties into the output after (the channels beyond the input's, a sidechain, read a silent block). Only
    // the plug-in's calls are timed, one clock reading on each side of a stretch: the host's own copies of a long
    // render stream through memory, which a host playing a session does not, and a reading of the clock around
    // every call would charge the plug-in twice its cost (tens of nanoseconds to a microsecond) per block. The clock
    // is the thread's processor time, as the in-process benchmarks count it: on a shared machine the wall clock
    // also counts the time other programs held the core.
    const int stretchLength = std::max(options.blockSize, std::min(64 * options.blockSize, 16384));
    juce::AudioBuffer<float> stretch(channels, stretchLength);
    juce::AudioBuffer<float> silent(std::max(width - channels, 1), options.blockSize);
    silent.clear();
    std::vector<float*> blockChannels(static_cast<std::size_t>(width));
    const auto pointAt = [&](int offset) {
        for (int ch = 0; ch < width; ++ch)
            blockChannels[static_cast<std::size_t>(ch)] =
                ch < channels ? stretch.getWritePointer(ch, offset) : silent.getWritePointer(ch - channels);
    };
    juce::MidiBuffer midi;
    std::size_t nextChange = 0;
    std::uint32_t seed = 417;
    DirectVst3Processor direct(plugin, options.sampleRate);
    // The values set before preparing, and every change since, reach the plug-in through the framework's block.
    bool changesWaiting = true;
    double processing = 0.0;
    int n = 0;
    bool blockPending = false;
    for (int pos = 0; pos < total;)
    {
        // The stretch's blocks, in the same sequence of lengths as block by block.
        const int stretchEnd = pos + std::min(stretchLength, total - pos);
        for (int ch = 0; ch < channels; ++ch)
            stretch.copyFrom(ch, 0, input, ch, pos, stretchEnd - pos);
        const int stretchStart = pos;
        double start = threadSeconds();
        for (;;)
        {
            if (!blockPending)
            {
                n = options.blockSize;
                if (options.varyBlocks)
                {
                    seed = seed * 1664525u + 1013904223u;
                    n = 1 + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(options.blockSize));
                }
                n = std::min(n, total - pos);
            }
            // A block that does not fit waits for the next stretch.
            blockPending = n > stretchEnd - pos;
            if (pos >= stretchEnd || blockPending)
                break;
            if (nextChange < changes.size() && changes[nextChange].second.seconds * options.sampleRate <= pos)
            {
                // Setting the values is the host's work: the clock stops for it.
                processing += threadSeconds() - start;
                for (; nextChange < changes.size() && changes[nextChange].second.seconds * options.sampleRate <= pos;
                     ++nextChange)
                    changes[nextChange].first->setValueNotifyingHost(changes[nextChange].second.value);
                changesWaiting = true;
                start = threadSeconds();
            }
            pointAt(pos - stretchStart);
            if (changesWaiting || !direct.available())
            {
                juce::AudioBuffer<float> block(blockChannels.data(), width, n);
                midi.clear();
                plugin.processBlock(block, midi);
                changesWaiting = false;
            }
            else
                direct.process(blockChannels.data(), n);
            pos += n;
        }
        processing += threadSeconds() - start;
        for (int ch = 0; ch < channels; ++ch)
            result.output.copyFrom(ch, stretchStart, stretch, ch, 0, pos - stretchStart);
        // The plug-in reads the silent channels and writes none of them; a block that had would feed the next.
        for (int ch = 0; ch < silent.getNumChannels(); ++ch)
            if (silent.findMinMax(ch, 0, silent.getNumSamples()) != juce::Range<float>())
                throw std::runtime_error("The plug-in wrote to an input it only reads");
    }
    plugin.releaseResources();

    result.secondsOfAudio = total / options.sampleRate;
    result.secondsOfProcessing = processing;
    return result;
}

juce::AudioBuffer<float> makeTestSound(double sampleRate, double seconds)
{
    const int n = static_cast<int>(sampleRate * seconds);
    juce::AudioBuffer<float> sound(2, n);
    sound.clear();
    juce::Random random(417);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const float tone = static_cast<float>(0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * t) * std::exp(-6.0 * t));
        const float noise = t > seconds * 0.5 && t < seconds * 0.5 + 0.05 ? 0.2f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
        sound.setSample(0, i, tone + noise);
        sound.setSample(1, i, 0.8f * tone + noise);
    }
    if (n > 0)
    {
        sound.setSample(0, n / 4, 0.9f);
        sound.setSample(1, n / 4, 0.9f);
    }
    return sound;
}

namespace
{
std::uint32_t littleEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
         | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t littleEndian64(const std::uint8_t* p)
{
    return littleEndian32(p) | static_cast<std::uint64_t>(littleEndian32(p + 4)) << 32;
}

void putLittleEndian(juce::MemoryOutputStream& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool isChunk(const std::uint8_t* p, const char* name)
{
    return std::memcmp(p, name, 4) == 0;
}

// What the header of a WAV or RF64 file says, checked against the bytes the file holds.
struct WavLayout
{
    // The format chunk as the framework's reader is to see it.
    std::vector<std::uint8_t> format;
    std::int64_t dataStart = 0;
    std::uint64_t dataBytesClaimed = 0;
    int bytesPerFrame = 0;
};

constexpr std::size_t formatBytesRead = 40; // an extensible format chunk; a plain one is 16 or 18

// Walks the chunks (each step moves forward; nothing is read that the file does not hold) to the format and
// the data chunk. Samples narrower than their containers (12 bits in 16) are stored left-justified, so their
// containers read as the samples: the format is given the container's width. No layout when the file is not
// one we can read.
std::optional<WavLayout> readWavLayout(juce::InputStream& in)
{
    const auto fileBytes = in.getTotalLength();
    std::uint8_t head[12];
    if (in.read(head, 12) != 12 || !isChunk(head + 8, "WAVE") || !(isChunk(head, "RIFF") || isChunk(head, "RF64")))
        return std::nullopt;
    const bool rf64 = isChunk(head, "RF64");
    std::optional<std::uint64_t> ds64DataBytes;
    WavLayout layout;
    bool haveData = false;
    std::int64_t position = 12;
    while (position + 8 <= fileBytes && !(haveData && !layout.format.empty()))
    {
        std::uint8_t chunk[8];
        if (!in.setPosition(position) || in.read(chunk, 8) != 8)
            return std::nullopt;
        const std::uint32_t length = littleEndian32(chunk + 4);
        const std::int64_t body = position + 8;
        const std::int64_t present = fileBytes - body;
        if (rf64 && position == 12)
        {
            std::uint8_t ds64[28];
            if (!isChunk(chunk, "ds64") || length < 28 || present < 28 || in.read(ds64, 28) != 28)
                return std::nullopt;
            ds64DataBytes = littleEndian64(ds64 + 8);
        }
        else if (isChunk(chunk, "fmt ") && layout.format.empty())
        {
            if (length < 16 || present < static_cast<std::int64_t>(std::min<std::size_t>(length, formatBytesRead)))
                return std::nullopt;
            layout.format.resize(std::min<std::size_t>(length, formatBytesRead));
            if (in.read(layout.format.data(), static_cast<int>(layout.format.size())) != static_cast<int>(layout.format.size()))
                return std::nullopt;
        }
        else if (isChunk(chunk, "data") && !haveData)
        {
            haveData = true;
            layout.dataStart = body;
            layout.dataBytesClaimed = rf64 && ds64DataBytes.has_value() && *ds64DataBytes > 0 ? *ds64DataBytes : length;
            // Chunks after the data are read only while the data's claimed end lies inside the file (a claim of
            // RF64's 64 bits, added to the position, could wrap round to a place before it).
            if (layout.dataBytesClaimed >= static_cast<std::uint64_t>(present))
                break;
            const auto claimedEnd = body + static_cast<std::int64_t>(layout.dataBytesClaimed);
            position = claimedEnd + (claimedEnd & 1);
            continue;
        }
        position = body + length + (length & 1);
    }
    if (!haveData || layout.format.empty())
        return std::nullopt;

    auto* const format = layout.format.data();
    const unsigned formatTag = format[0] | format[1] << 8;
    const unsigned channels = format[2] | format[3] << 8;
    const unsigned blockAlign = format[12] | format[13] << 8;
    const unsigned bits = format[14] | format[15] << 8;
    // The extensible format's sub-format: integer samples when its first field is 1.
    const bool pcm = formatTag == 1
                  || (formatTag == 0xfffe && layout.format.size() >= formatBytesRead && littleEndian32(format + 24) == 1);
    unsigned containerBits = bits;
    if (pcm && bits % 8 != 0)
    {
        containerBits = (bits + 7) / 8 * 8;
        if (blockAlign != channels * containerBits / 8)
            return std::nullopt;
        format[14] = static_cast<std::uint8_t>(containerBits);
        format[15] = 0;
    }
    layout.bytesPerFrame = static_cast<int>(channels * (containerBits / 8));
    return layout;
}

// The file as the framework's reader is to see it: a header of our own making (RF64, so any length fits) with
// the format chunk and a data chunk as long as the data the file holds, then those bytes of the file.
class HeldWavStream final : public juce::InputStream
{
public:
    HeldWavStream(std::unique_ptr<juce::InputStream> fileStream, const WavLayout& layout, std::int64_t dataBytes)
        : file(std::move(fileStream)), dataStart(layout.dataStart), dataLength(dataBytes)
    {
        juce::MemoryOutputStream out(header, false);
        const auto formatLength = static_cast<std::uint64_t>(layout.format.size());
        const std::uint64_t headerLength = 12 + 36 + 8 + formatLength + (formatLength & 1) + 8;
        out.write("RF64", 4);
        putLittleEndian(out, 0xffffffffu, 4);
        out.write("WAVE", 4);
        out.write("ds64", 4);
        putLittleEndian(out, 28, 4);
        putLittleEndian(out, headerLength - 8 + static_cast<std::uint64_t>(dataBytes), 8);
        putLittleEndian(out, static_cast<std::uint64_t>(dataBytes), 8);
        putLittleEndian(out, static_cast<std::uint64_t>(dataBytes) / static_cast<std::uint64_t>(layout.bytesPerFrame), 8);
        putLittleEndian(out, 0, 4);
        out.write("fmt ", 4);
        putLittleEndian(out, formatLength, 4);
        out.write(layout.format.data(), layout.format.size());
        if (formatLength & 1)
            out.writeByte(0);
        out.write("data", 4);
        putLittleEndian(out, 0xffffffffu, 4);
    }

    juce::int64 getTotalLength() override { return static_cast<juce::int64>(header.getSize()) + dataLength; }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64>(0, getTotalLength(), newPosition);
        return true;
    }

    int read(void* destination, int maxBytes) override
    {
        auto* out = static_cast<char*>(destination);
        int done = 0;
        const auto headerSize = static_cast<juce::int64>(header.getSize());
        if (maxBytes > 0 && position < headerSize)
        {
            const int n = static_cast<int>(std::min<juce::int64>(maxBytes, headerSize - position));
            std::memcpy(out, static_cast<const char*>(header.getData()) + position, static_cast<std::size_t>(n));
            done += n;
            position += n;
        }
        const int wanted = static_cast<int>(std::min<juce::int64>(maxBytes - done, getTotalLength() - position));
        if (wanted > 0 && file->setPosition(dataStart + position - headerSize))
        {
            const int n = std::max(file->read(out + done, wanted), 0);
            done += n;
            position += n;
        }
        return done;
    }

private:
    std::unique_ptr<juce::InputStream> file;
    juce::MemoryBlock header;
    const std::int64_t dataStart;
    const std::int64_t dataLength;
    juce::int64 position = 0;
};
} // namespace

std::optional<WavInput> readWav(const juce::File& file, std::string* why)
{
    // The framework's reader takes a stream it is given without looking: a missing file has none.
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    if (stream == nullptr)
        return std::nullopt;
    const auto layout = readWavLayout(*stream);
    if (!layout || layout->bytesPerFrame <= 0)
        return std::nullopt;
    if (layout->bytesPerFrame > widestReadableFrameBytes)
    {
        if (why != nullptr)
            *why = "its frames are " + std::to_string(layout->bytesPerFrame) + " bytes wide; at most "
                 + std::to_string(widestReadableFrameBytes) + " can be read";
        return std::nullopt;
    }

    const auto frameBytes = static_cast<std::uint64_t>(layout->bytesPerFrame);
    const auto heldBytes = static_cast<std::uint64_t>(std::max<juce::int64>(stream->getTotalLength() - layout->dataStart, 0));
    const auto framesHeld = std::min(layout->dataBytesClaimed, heldBytes) / frameBytes;
    if (framesHeld > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return std::nullopt;

    WavInput result;
    result.framesClaimed = static_cast<juce::int64>(layout->dataBytesClaimed / frameBytes);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(
        new HeldWavStream(std::move(stream), *layout, static_cast<std::int64_t>(framesHeld * frameBytes)), true));
    if (reader == nullptr || reader->lengthInSamples != static_cast<juce::int64>(framesHeld))
        return std::nullopt;
    result.samples.setSize(static_cast<int>(reader->numChannels), static_cast<int>(framesHeld));
    if (!reader->read(&result.samples, 0, result.samples.getNumSamples(), 0, true, true))
        return std::nullopt;
    result.sampleRate = reader->sampleRate;
    return result;
}

namespace
{
// The file a write to the path replaces (the path, or the file its links lead to), when it may be replaced.
std::optional<std::filesystem::path> wavTarget(const juce::File& file, std::string& why)
{
    std::filesystem::path target;
    if (const int code = orv::fileio::writeTarget(file.getFullPathName().toStdString(), target); code != 0)
    {
        why = code == ENOENT ? outputDanglingLinkReason : code == ELOOP ? outputLinkLoopReason : std::strerror(code);
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0)
    {
        // Nothing there yet: a new file. Whatever else stands in the way shows when it is made.
        if (errno == ENOENT)
            return target;
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode))
        why = outputNotAFileReason;
    else if (orv::fileio::isReadOnlyFile(target))
        why = outputReadOnlyReason;
    else
        return target;
    return std::nullopt;
}
} // namespace

bool isWavTarget(const juce::File& file, std::string* why)
{
    std::string reason;
    const bool writable = wavTarget(file, reason).has_value();
    if (why != nullptr)
        *why = reason;
    return writable;
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, std::string* why)
{
    std::string reason;
    const auto fail = [&] {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    const auto target = wavTarget(file, reason);
    if (!target)
        return fail();

    // Made whole in memory first: the writer gives the header its lengths only as it ends, and says nothing of
    // a write that failed then.
    juce::MemoryBlock bytes;
    // Room for the samples and the header at once, rather than in steps of a megabyte.
    bytes.setSize(static_cast<std::size_t>(buffer.getNumChannels()) * static_cast<std::size_t>(buffer.getNumSamples())
                  * sizeof(float) + 4096);
    {
        auto stream = std::make_unique<juce::MemoryOutputStream>(bytes, false);
        juce::WavAudioFormat wav;
        // 32-bit float keeps the samples exactly as the plug-in produced them.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(buffer.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
        {
            reason = "the samples cannot be written as WAV";
            return fail();
        }
        stream.release();
        if (!writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()))
        {
            reason = std::strerror(ENOMEM);
            return fail();
        }
    }

    // Several renders may write to one path at once: each makes its own file beside it.
    std::string temporaryName = ".";
    temporaryName.append(target->filename().string()).append(".").append(std::to_string(::getpid())).append(".tmp");
    const auto temporary = target->parent_path() / temporaryName;
    int code = 0;
    if (!orv::fileio::replaceFileAtomically(
            *target, temporary, std::string_view(static_cast<const char*>(bytes.getData()), bytes.getSize()), &code))
    {
        reason = std::strerror(code);
        return fail();
    }
    return true;
}

Steinberg::Vst::IComponent* vst3ComponentOf(juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override
        {
            found = static_cast<Steinberg::Vst::IComponent*>(client.getIComponentPtr());
        }
        Steinberg::Vst::IComponent* found = nullptr;
    } visitor;
    plugin.getExtensions(visitor);
    return visitor.found;
}
} // namespace orv::host
