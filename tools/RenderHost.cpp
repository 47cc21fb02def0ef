#include "RenderHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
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
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client(const VST3Client& client) override
            {
                component = static_cast<Steinberg::Vst::IComponent*>(client.getIComponentPtr());
            }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        plugin.getExtensions(visitor);
        auto* component = visitor.component;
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
        const int stretchEnd = std::min(total, pos + stretchLength);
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
            blockPending = pos + n > stretchEnd;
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
    sound.setSample(0, n / 4, 0.9f);
    sound.setSample(1, n / 4, 0.9f);
    return sound;
}

std::optional<juce::AudioBuffer<float>> readWav(const juce::File& file, double& sampleRate)
{
    // The framework's reader takes a stream it is given without looking: a missing file has none.
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return std::nullopt;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
        return std::nullopt;
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    if (!reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true))
        return std::nullopt;
    sampleRate = reader->sampleRate;
    return buffer;
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // 32-bit float keeps the samples exactly as the plug-in produced them.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(buffer.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}
} // namespace orv::host
