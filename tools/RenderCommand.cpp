#include "RenderCommand.h"

#include "QRVHostConfig.h"
#include "RenderHost.h"

namespace orv::host
{
namespace
{
int usage(std::ostream& err)
{
    err << "usage: orv-render [--plugin PATH(.vst3|.lv2)] [--in FILE.wav] [--out FILE.wav] [--rate HZ]\n"
           "                  [--block N] [--seconds S] [--param ID=NORMALISED]...\n"
           "                  [--automate ID=NORMALISED@SECONDS]... [--vary-blocks]\n";
    return 2;
}
} // namespace

int runRenderCommand(const juce::StringArray& arguments, const juce::File& defaultPlugin, std::ostream& out,
                     std::ostream& err)
{
    juce::File pluginFile = defaultPlugin;
    juce::File inFile;
    juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile("orvalume-render.wav");
    RenderOptions options;
    double seconds = 4.0;
    bool rateGiven = false;

    const auto here = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        const auto next = [&] { return arguments[++i]; };
        if (arg == "--plugin" && hasValue)
            pluginFile = here.getChildFile(next());
        else if (arg == "--in" && hasValue)
            inFile = here.getChildFile(next());
        else if (arg == "--out" && hasValue)
            outFile = here.getChildFile(next());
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
                return usage(err);
            options.parameterValues[spec.upToFirstOccurrenceOf("=", false, false)] =
                spec.fromFirstOccurrenceOf("=", false, false).getFloatValue();
        }
        else if (arg == "--automate" && hasValue)
        {
            const auto spec = next();
            if (!spec.containsChar('=') || !spec.containsChar('@'))
                return usage(err);
            const auto value = spec.fromFirstOccurrenceOf("=", false, false);
            options.automation.push_back({value.fromFirstOccurrenceOf("@", false, false).getDoubleValue(),
                                          spec.upToFirstOccurrenceOf("=", false, false),
                                          value.upToFirstOccurrenceOf("@", false, false).getFloatValue()});
        }
        else if (arg == "--vary-blocks")
            options.varyBlocks = true;
        else
            return usage(err);
    }
    if (!QRVHostConfig::isSupportedSampleRate(options.sampleRate) || options.blockSize < 1 || options.blockSize > 65536 || !(seconds > 0.0)
        || pluginFile == juce::File())
        return usage(err);

    try
    {
        juce::AudioBuffer<float> input;
        if (inFile != juce::File())
        {
            if (!inFile.existsAsFile())
            {
                err << noInputFileMessage << inFile.getFullPathName() << "\n";
                return 1;
            }
            auto read = readWav(inFile);
            if (!read)
            {
                err << unreadableInputMessage << inFile.getFullPathName() << "\n";
                return 1;
            }
            const double fileRate = read->sampleRate;
            if (read->framesClaimed > read->samples.getNumSamples())
                err << shortInputMessage << inFile.getFullPathName() << " (its header claims " << read->framesClaimed
                    << " frames, it holds " << read->samples.getNumSamples() << ")\n";
            // A file's own rate is used when no --rate overrides it, and is held to the same range.
            if (!rateGiven && !QRVHostConfig::isSupportedSampleRate(fileRate))
            {
                err << inputRateMessage << inFile.getFullPathName() << " (" << fileRate << " Hz)\n";
                return 1;
            }
            input = std::move(read->samples);
            if (!rateGiven)
                options.sampleRate = fileRate;
        }
        else
        {
            input = makeTestSound(options.sampleRate, seconds);
        }

        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto plugin = loadPlugin(formats, pluginFile, options.sampleRate, options.blockSize);
        const auto result = render(*plugin, input, options);
        if (!writeWav(outFile, result.output, options.sampleRate))
        {
            err << unwritableOutputMessage << outFile.getFullPathName() << "\n";
            return 1;
        }
        out << "Rendered " << result.secondsOfAudio << " s through " << plugin->getName() << " ("
            << pluginFile.getFileName() << ") at " << options.sampleRate << " Hz, blocks of " << options.blockSize
            << ": " << juce::String(result.realTimeFactor(), 1) << "x real time\n"
            << "Wrote " << outFile.getFullPathName() << "\n";
    }
    catch (const std::exception& e)
    {
        err << e.what() << "\n";
        return 1;
    }
    return 0;
}
} // namespace orv::host
