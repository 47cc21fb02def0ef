// Renders a sound through a built plug-in, offline, and reports how much faster than real time it ran.
//
//   orv-render [--plugin PATH] [--in FILE.wav] [--out FILE.wav] [--rate HZ] [--block N] [--seconds S]
//              [--param ID=NORMALISED]... [--automate ID=NORMALISED@SECONDS]... [--vary-blocks]

#include "RenderHost.h"

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: orv-render [--plugin PATH(.vst3|.lv2)] [--in FILE.wav] [--out FILE.wav] [--rate HZ]\n"
                 "                  [--block N] [--seconds S] [--param ID=NORMALISED]...\n"
                 "                  [--automate ID=NORMALISED@SECONDS]... [--vary-blocks]\n";
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

#ifdef ORV_DEFAULT_PLUGIN
    juce::File pluginFile(ORV_DEFAULT_PLUGIN);
#else
    juce::File pluginFile;
#endif
    juce::File inFile;
    juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile("orvalume-render.wav");
    orv::host::RenderOptions options;
    double seconds = 4.0;
    bool rateGiven = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        const bool hasValue = i + 1 < argc;
        const auto next = [&] { return juce::String(argv[++i]); };
        if (arg == "--plugin" && hasValue)
            pluginFile = juce::File::getCurrentWorkingDirectory().getChildFile(next());
        else if (arg == "--in" && hasValue)
            inFile = juce::File::getCurrentWorkingDirectory().getChildFile(next());
        else if (arg == "--out" && hasValue)
            outFile = juce::File::getCurrentWorkingDirectory().getChildFile(next());
        else if (arg == "--rate" && hasValue)
        {
            options.sampleRate = next().getDoubleValue();
            rateGiven = true;
        }
        else if (arg == "--block" && hasValue)
            options.blockSize = next().getIntValue();
        else if (arg == "--seconds" && hasValue)
            seconds = next().getDoubleValue();
        else if (arg == "--param" && hasValue)
        {
            const auto spec = next();
            if (!spec.containsChar('='))
                return usage();
            options.parameterValues[spec.upToFirstOccurrenceOf("=", false, false)] =
                spec.fromFirstOccurrenceOf("=", false, false).getFloatValue();
        }
        else if (arg == "--automate" && hasValue)
        {
            const auto spec = next();
            if (!spec.containsChar('=') || !spec.containsChar('@'))
                return usage();
            const auto value = spec.fromFirstOccurrenceOf("=", false, false);
            options.automation.push_back({value.fromFirstOccurrenceOf("@", false, false).getDoubleValue(),
                                          spec.upToFirstOccurrenceOf("=", false, false),
                                          value.upToFirstOccurrenceOf("@", false, false).getFloatValue()});
        }
        else if (arg == "--vary-blocks")
            options.varyBlocks = true;
        else
            return usage();
    }
    if (options.sampleRate < 8000.0 || options.sampleRate > 768000.0 || options.blockSize < 1 || options.blockSize > 65536
        || seconds <= 0.0 || pluginFile == juce::File())
        return usage();

    try
    {
        juce::AudioBuffer<float> input;
        if (inFile != juce::File())
        {
            double fileRate = 0.0;
            auto read = orv::host::readWav(inFile, fileRate);
            if (!read)
            {
                std::cerr << "Could not read " << inFile.getFullPathName() << "\n";
                return 1;
            }
            input = std::move(*read);
            if (!rateGiven)
                options.sampleRate = fileRate;
        }
        else
        {
            input = orv::host::makeTestSound(options.sampleRate, seconds);
        }

        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto plugin = orv::host::loadPlugin(formats, pluginFile, options.sampleRate, options.blockSize);
        const auto result = orv::host::render(*plugin, input, options);
        if (!orv::host::writeWav(outFile, result.output, options.sampleRate))
        {
            std::cerr << "Could not write " << outFile.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "Rendered " << result.secondsOfAudio << " s through " << plugin->getName() << " ("
                  << pluginFile.getFileName() << ") at " << options.sampleRate << " Hz, blocks of " << options.blockSize
                  << ": " << juce::String(result.realTimeFactor(), 1) << "x real time\n"
                  << "Wrote " << outFile.getFullPathName() << "\n";
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
