#include "RenderHost.h"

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
    std::size_t nextChange = 0;
    std::uint32_t seed = 417;
    const auto start = std::chrono::steady_clock::now();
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
            changes[nextChange].first->setValueNotifyingHost(changes[nextChange].second.value);
        block.setSize(block.getNumChannels(), n, false, false, true);
        block.clear();
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom(ch, 0, input, ch, pos, n);
        midi.clear();
        plugin.processBlock(block, midi);
        for (int ch = 0; ch < channels; ++ch)
            result.output.copyFrom(ch, pos, block, ch, 0, n);
    }
    const auto stop = std::chrono::steady_clock::now();
    plugin.releaseResources();

    result.secondsOfAudio = total / options.sampleRate;
    result.secondsOfProcessing = std::chrono::duration<double>(stop - start).count();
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
