/*
 * Carries out the render command: it parses the arguments, takes the input from a WAV file or
 * makes a test sound, runs it through a plug-in and writes the result as a WAV file. A command
 * line it cannot use gives the usage text and 2, a failure in the work gives a message and 1, and
 * success gives 0. Arguments are read completely before any check that combines them, because
 * their order is free. The paths and the input are checked before the plug-in is loaded, so a bad
 * one costs no render.
 */
#include "RenderCommand.h"

#include "QRVHostConfig.h"
#include "RenderHost.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace orv::host
{
namespace
{
// Returns the exit code as well, so that callers can leave with one statement.
int usage(std::ostream& err)
{
    err << "usage: orv-render [--plugin PATH(.vst3|.lv2)] [--in FILE.wav] [--out FILE.wav] [--rate HZ]\n"
           "                  [--block N] [--seconds S] [--param ID=NORMALISED]...\n"
           "                  [--automate ID=NORMALISED@SECONDS]... [--vary-blocks]\n";
    return 2;
}

// The argument as a number when it is wholly one: decimal, with an optional sign, fraction and exponent, or
// "inf"; nothing before or after it (no spaces, hexadecimal or comma decimals). A number too large to hold
// is infinite. Never NaN.
std::optional<double> wholeNumber(const juce::String& argument)
{
    const auto text = argument.toStdString();
    // Points into the local copy above, which has to outlive the parsing. A plus is stepped over,
    // so "+5" reads as 5, but "+-5" keeps its plus and is refused.
    const char* begin = text.data();
    const char* const end = begin + text.size();
    // The reader takes a leading minus only.
    if (end - begin > 1 && *begin == '+' && begin[1] != '-')
        ++begin;
    double value = 0.0;
    // This reader ignores the locale, and it must stop exactly at the end: "48k" stops at the k
    // and is refused.
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (begin == end || stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    // On a range error the reader leaves the value at 0.0, so a second one tells the cases apart:
    // "1e999" becomes infinite and "1e-999" zero or nearly so.
    if (error == std::errc::result_out_of_range)
        value = std::strtod(text.c_str(), nullptr); // infinite (or zero) with the sign
    // The reader accepts "nan" as a number, so it has to be turned away here.
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

std::optional<double> numberIn(const juce::String& argument, double lowest, double highest)
{
    const auto value = wholeNumber(argument);
    // Both ends belong to the range, and infinity passes only if a limit is itself infinite.
    if (!value || !(*value >= lowest && *value <= highest))
        return std::nullopt;
    return value;
}

// A whole decimal integer in the range: no fraction, exponent or anything after it.
std::optional<int> integerIn(const juce::String& argument, int lowest, int highest)
{
    const auto text = argument.toStdString();
    const char* begin = text.data();
    const char* const end = begin + text.size();
    if (end - begin > 1 && *begin == '+' && begin[1] != '-')
        ++begin;
    // Wider than int, so that "3000000000" is read whole and fails the range test instead of being
    // cut by the cast. "64.0" stops at the point and is refused.
    long long value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || stop != end || error != std::errc() || value < lowest || value > highest)
        return std::nullopt;
    return static_cast<int>(value);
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
    // Tells a rate that was asked for from the default one; only without --rate does an input
    // file's own rate apply.
    bool rateGiven = false;

    const auto here = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        // An option standing last without its value matches no branch below and ends in the usage
        // text.
        const bool hasValue = i + 1 < arguments.size();
        // Steps the loop's index as it reads, so each branch may call it only once; a second call
        // would swallow the following option.
        const auto next = [&] { return arguments[++i]; };
        // Relative paths are resolved against the working directory, and absolute ones are taken
        // as they are.
        if (arg == "--plugin" && hasValue)
            pluginFile = here.getChildFile(next());
        else if (arg == "--in" && hasValue)
            inFile = here.getChildFile(next());
        else if (arg == "--out" && hasValue)
            outFile = here.getChildFile(next());
        else if (arg == "--rate" && hasValue)
        {
            const auto rate = numberIn(next(), QRVHostConfig::minimumSampleRate, QRVHostConfig::maximumSampleRate);
            if (!rate)
                return usage(err);
            options.sampleRate = *rate;
            rateGiven = true;
        }
        else if (arg == "--block" && hasValue)
        {
            const auto block = integerIn(next(), 1, 65536);
            if (!block)
                return usage(err);
            options.blockSize = *block;
        }
        else if (arg == "--seconds" && hasValue)
        {
            // No upper limit here, not even against infinity: the longest length depends on the
            // rate, which a later argument may still change.
            const auto length = wholeNumber(next());
            if (!length || !(*length > 0.0))
                return usage(err);
            seconds = *length;
        }
        else if (arg == "--param" && hasValue)
        {
            // "gain=0.5" splits into the ID "gain" and the value 0.5. If an ID is repeated, the
            // last value stands.
            const auto spec = next();
            const auto id = spec.upToFirstOccurrenceOf("=", false, false);
            const auto value = numberIn(spec.fromFirstOccurrenceOf("=", false, false), 0.0, 1.0);
            if (!spec.containsChar('=') || id.isEmpty() || !value)
                return usage(err);
            options.parameterValues[id] = static_cast<float>(*value);
        }
        else if (arg == "--automate" && hasValue)
        {
            // "gain=0.5@2" gives the ID "gain", then 0.5 before the @ and 2 seconds after it.
            // Points are stored in command line order, not sorted by time.
            const auto spec = next();
            const auto id = spec.upToFirstOccurrenceOf("=", false, false);
            const auto point = spec.fromFirstOccurrenceOf("=", false, false);
            const auto value = numberIn(point.upToFirstOccurrenceOf("@", false, false), 0.0, 1.0);
            // The largest finite double as the limit lets any finite time through and refuses
            // infinity.
            const auto time = numberIn(point.fromFirstOccurrenceOf("@", false, false), 0.0,
                                       std::numeric_limits<double>::max());
            if (!spec.containsChar('=') || !point.containsChar('@') || id.isEmpty() || !value || !time)
                return usage(err);
            options.automation.push_back({*time, id, static_cast<float>(*value)});
        }
        else if (arg == "--vary-blocks")
            options.varyBlocks = true;
        else
            return usage(err);
    }
    // An empty file here means that neither the caller nor --plugin named one.
    if (pluginFile == juce::File())
        return usage(err);
    // The test sound's frames are counted in an int, as every buffer's are.
    if (inFile == juce::File() && !(seconds * options.sampleRate < static_cast<double>(INT_MAX)))
    {
        // At 48000 Hz the limit is about 44739 s. With an input file the length is not used, so it
        // is not checked.
        err << tooLongMessage << seconds << " s at " << options.sampleRate << " Hz (at most "
            << static_cast<double>(INT_MAX) / options.sampleRate << " s)\n";
        return usage(err);
    }

    // A path nothing may be written to is refused before the render, not after it.
    if (std::string why; !isWavTarget(outFile, &why))
    {
        err << unwritableOutputMessage << outFile.getFullPathName() << ": " << why << "\n";
        return 1;
    }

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
            // A FIFO or a device would be waited on, or read without end.
            std::error_code ignored;
            // The overload with an error code does not throw; a path that cannot be examined
            // counts as not regular and is refused.
            if (!std::filesystem::is_regular_file(inFile.getFullPathName().toStdString(), ignored))
            {
                err << inputNotAFileMessage << inFile.getFullPathName() << "\n";
                return 1;
            }
            std::string why;
            auto read = readWav(inFile, &why);
            if (!read)
            {
                err << unreadableInputMessage << inFile.getFullPathName() << (why.empty() ? "" : " (" + why + ")")
                    << "\n";
                return 1;
            }
            const double fileRate = read->sampleRate;
            // A file shorter than its header claims only brings a warning, and the render goes on
            // with the frames it holds.
            if (read->framesClaimed > read->samples.getNumSamples())
                err << shortInputMessage << inFile.getFullPathName() << " (its header claims " << read->framesClaimed
                    << " frames, it holds " << read->samples.getNumSamples() << ")\n";
            // A file's own rate is used when no --rate overrides it, and is held to the same range.
            if (!rateGiven && !QRVHostConfig::isSupportedSampleRate(fileRate))
            {
                err << inputRateMessage << inFile.getFullPathName() << " (" << fileRate << " Hz)\n";
                return 1;
            }
            // With --rate the samples are handed on without conversion here, and the given rate
            // stays in the options.
            input = std::move(read->samples);
            if (!rateGiven)
                options.sampleRate = fileRate;
        }
        else
        {
            input = makeTestSound(options.sampleRate, seconds);
        }

        // Declared before the plug-in so that it is destroyed after it.
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto plugin = loadPlugin(formats, pluginFile, options.sampleRate, options.blockSize);
        const auto result = render(*plugin, input, options);
        // The file is labelled with the rate used for the render, which may be the input file's
        // own.
        if (std::string why; !writeWav(outFile, result.output, options.sampleRate, &why))
        {
            err << unwritableOutputMessage << outFile.getFullPathName() << ": " << why << "\n";
            return 1;
        }
        out << "Rendered " << result.secondsOfAudio << " s through " << plugin->getName() << " ("
            << pluginFile.getFileName() << ") at " << options.sampleRate << " Hz, blocks of " << options.blockSize
            << ": " << juce::String(result.realTimeFactor(), 1) << "x real time\n"
            << "Wrote " << outFile.getFullPathName() << "\n";
    }
    catch (const std::bad_alloc&)
    {
        // This handler has to come before the general one, which would otherwise catch the same
        // exception through its base class.
        err << outOfMemoryMessage << "\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        err << e.what() << "\n";
        return 1;
    }
    return 0;
}
} // namespace orv::host
