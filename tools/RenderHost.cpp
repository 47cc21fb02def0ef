#include "RenderHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace orv::host
{
namespace
{
// Hosted plug-ins expose their parameters as hosted parameters, a plug-in built in process as parameters with IDs.
juce::String parameterId(juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(&parameter))
        return hosted->getParameterID();
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(&parameter))
        return withId->paramID;
    return {};
}

juce::AudioProcessorParameter& requireParameter(juce::AudioProcessor& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (parameterId(*p) == id)
            return *p;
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
// transport context at the sample rate, no events.
class DirectVst3Processor
{
public:
    explicit DirectVst3Processor(juce::AudioPluginInstance& instance) : plugin(instance)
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
        // Channels in the framework's order are the plug-in's only for mono and stereo buses.
        for (const bool isInput : {true, false})
            for (int i = 0; i < plugin.getBusCount(isInput); ++i)
                if (plugin.getBus(isInput, i)->getLastEnabledLayout().size() > 2)
                    usable = false;
    }
    ~DirectVst3Processor()
    {
        if (processor != nullptr)
            processor->release();
    }
    DirectVst3Processor(const DirectVst3Processor&) = delete;
    DirectVst3Processor& operator=(const DirectVst3Processor&) = delete;

    bool available() const { return processor != nullptr && usable; }

    void process(juce::AudioBuffer<float>& block, double sampleRate)
    {
        Steinberg::Vst::AudioBusBuffers buses[2][8] = {};
        float* pointers[2][8][2] = {};
        int counts[2] = {};
        for (const bool isInput : {true, false})
        {
            const int side = isInput ? 0 : 1;
            int offset = 0;
            counts[side] = std::min(plugin.getBusCount(isInput), 8);
            for (int i = 0; i < counts[side]; ++i)
            {
                const auto* bus = plugin.getBus(isInput, i);
                const int size = bus->getLastEnabledLayout().size();
                const bool active = bus->isEnabled();
                for (int ch = 0; ch < size; ++ch)
                    pointers[side][i][ch] = active ? block.getWritePointer(offset + ch) : nullptr;
                buses[side][i].numChannels = size;
                buses[side][i].silenceFlags = active ? 0 : ~Steinberg::uint64{0};
                buses[side][i].channelBuffers32 = pointers[side][i];
                offset += active ? size : 0;
            }
        }
        Steinberg::Vst::ProcessContext context{};
        context.sampleRate = sampleRate;
        Steinberg::Vst::ProcessData data;
        data.processMode = plugin.isNonRealtime() ? Steinberg::Vst::kOffline : Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = block.getNumSamples();
        data.numInputs = counts[0];
        data.numOutputs = counts[1];
        data.inputs = buses[0];
        data.outputs = buses[1];
        data.processContext = &context;
        processor->process(data);
    }

private:
    juce::AudioPluginInstance& plugin;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    bool usable = true;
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
    const int width = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block(std::max(width, channels), options.blockSize);
    juce::MidiBuffer midi;

    RenderResult result;
    result.output.setSize(channels, total);
    // Written once before the clock starts: the first writes to fresh memory fault in its pages, which is the host's
    // cost, not the plug-in's.
    for (int ch = 0; ch < channels; ++ch)
        std::fill_n(result.output.getWritePointer(ch), total, 0.0f);
    std::size_t nextChange = 0;
    std::uint32_t seed = 417;
    DirectVst3Processor direct(plugin);
    // The values set before preparing, and every change since, reach the plug-in through the framework's block.
    bool changesWaiting = true;
    // Only the plug-in's calls are timed: the host's own copies of a long render stream through memory, which a
    // host playing a session does not.
    std::chrono::steady_clock::duration processing{};
    for (int pos = 0, n = 0; pos < total; pos += n)
    {
        n = options.blockSize;
        if (options.varyBlocks)
        {
            seed = seed * 1664525u + 1013904223u;
            n = 1 + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(options.blockSize));
        }
        n = std::min(n, total - pos);
        for (; nextChange < changes.size() && changes[nextChange].second.seconds * options.sampleRate <= pos;
             ++nextChange)
        {
            changes[nextChange].first->setValueNotifyingHost(changes[nextChange].second.value);
            changesWaiting = true;
        }
        block.setSize(block.getNumChannels(), n, false, false, true);
        // The input's channels are written over; the others (a sidechain, outputs beyond the inputs) start silent.
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom(ch, 0, input, ch, pos, n);
        for (int ch = channels; ch < block.getNumChannels(); ++ch)
            block.clear(ch, 0, n);
        midi.clear();
        const auto start = std::chrono::steady_clock::now();
        if (changesWaiting || !direct.available())
        {
            plugin.processBlock(block, midi);
            changesWaiting = false;
        }
        else
            direct.process(block, options.sampleRate);
        processing += std::chrono::steady_clock::now() - start;
        for (int ch = 0; ch < channels; ++ch)
            result.output.copyFrom(ch, pos, block, ch, 0, n);
    }
    plugin.releaseResources();

    result.secondsOfAudio = total / options.sampleRate;
    result.secondsOfProcessing = std::chrono::duration<double>(processing).count();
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
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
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
