// The diagnostics report: what is collected, how it is formatted, and the full text the clipboard gets.
#include "KDJAudioProcessor.h"
#include "KDJDiagnostic.h"
#include "KDJUserPrefs.h"
#include "PrefType.h"
#include "SettingsURL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <sys/utsname.h>
#include <vector>

namespace editortest
{
// Defined in another source file; copyDiagnosticsToClipboard is checked through it.
extern juce::String clipboard;
}

namespace
{
namespace diagnostic_test
{
using Map = KDJDiagnostic::Map;
using Load = KDJDiagnostic::Load;

// Joins the runs so that a test can compare whole lines without knowing where the style changes.
juce::String textOf(const std::vector<KDJStyledRun>& runs)
{
    juce::String text;
    for (const auto& run : runs)
        text << run.text;
    return text;
}

// The same clock as the times in a load record, so that the difference to now is an age.
std::int64_t nanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A load record of running audio: its latest block came just now.
Load loadOf(float mean)
{
    auto load = std::make_shared<KDJAudioProcessor::CPUUsage>();
    load->mean = mean;
    load->lastBlockNanoseconds = nanosecondsNow();
    return load;
}

// The sample rate is in Hz, although the report gives kHz. The last two arguments are layout
// indices as describeChannelLayout takes them, for instance 0 for mono and 1 for stereo, not
// channel counts.
KDJAudioProcessor::AudioParamsForUI configuration(double sampleRate, int blockSize, int latency, int in, int out)
{
    KDJAudioProcessor::AudioParamsForUI params;
    params.sampleRate = sampleRate;
    params.maxBlockSize = blockSize;
    params.latencySamples = latency;
    params.inputLayoutKind = in;
    params.outputLayoutKind = out;
    return params;
}

// Replaces the preference store's round trip for one test.
class PrefsRoundTrip
{
public:
    // setPrefsRoundTrip returns the function it replaces, and the destructor puts that one back,
    // so a replacement cannot reach later tests even when an assertion ends a test early.
    explicit PrefsRoundTrip(KDJDiagnostic::PrefsRoundTrip roundTrip)
        : previous(KDJDiagnostic::setPrefsRoundTrip(std::move(roundTrip)))
    {
    }
    ~PrefsRoundTrip() { KDJDiagnostic::setPrefsRoundTrip(previous); }

private:
    KDJDiagnostic::PrefsRoundTrip previous;
};

TEST(Diagnostic, LatencyLineGivesMillisecondsWithTheirFirstDigit)
{
    struct Case
    {
        const char* latency;
        const char* sampleRate;
        const char* line;
    };
    // Milliseconds are samples divided by kHz. 512 / 48 is 10.67 and shows as 11, while 24 / 48 is
    // 0.5 and 1 / 44.1 is 0.0227, shown as 0.02: below 1 the first digit that is not zero is kept.
    // A rate of 0 gives a question mark and no division.
    const Case cases[] = {
        {"0", "48", "Latency: 0 (0 ms)\n"},
        {"512", "48", "Latency: 512 (11 ms)\n"},
        {"24", "48", "Latency: 24 (0.5 ms)\n"},
        {"1", "44.1", "Latency: 1 (0.02 ms)\n"},
        {"48", "48", "Latency: 48 (1 ms)\n"},
        {"72", "48", "Latency: 72 (2 ms)\n"}, // 1.5 rounds away from zero
        {"5", "0", "Latency: 5 (? ms)\n"},
    };
    for (const auto& c : cases)
        for (const bool panel : {true, false})
        {
            // Only the two values the line needs are in the map; the formatter has to cope with
            // the other keys being absent.
            const Map map {{"latency", c.latency}, {"sampleRate", c.sampleRate}};
            const auto runs = KDJDiagnostic::format(map, nullptr, nullptr, panel);
            EXPECT_TRUE(textOf(runs).contains(c.line)) << c.latency << " at " << c.sampleRate;
        }

    // Label, value, note, line end: regular, bold, italic, regular.
    const auto runs = KDJDiagnostic::format({{"latency", "512"}, {"sampleRate", "48"}}, nullptr, nullptr, true);
    // The label is compared as a whole run, trailing space included, so the search also proves
    // that it stands apart from its value.
    std::size_t i = 0;
    while (i < runs.size() && runs[i].text != "Latency: ")
        ++i;
    // Makes sure the three runs after the label exist before they are indexed.
    ASSERT_LT(i + 3, runs.size());
    EXPECT_EQ(runs[i].style.fontType, 0);
    EXPECT_EQ(runs[i + 1].style.fontType, 2);
    EXPECT_EQ(runs[i + 2].style.fontType, 1);
    EXPECT_EQ(runs[i + 3].text, "\n");

    // Without both values there is no latency line at all.
    for (const Map& partial : {Map {{"latency", "512"}}, Map {{"sampleRate", "48"}}})
        EXPECT_FALSE(textOf(KDJDiagnostic::format(partial, nullptr, nullptr, true)).contains("Latency"));
}

TEST(Diagnostic, LoadTexts)
{
    // NaN compares false with every number, so a plain test for a negative mean would let it
    // through to the number formatting.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A negative mean stands for not yet measured. The DSP text keeps one decimal, so 0.04 becomes
    // 0.0%, while the GPU text cuts to a whole percent and says "< 1%" for what is below 1: 0.7
    // falls there and 1.0 does not.
    const std::tuple<float, const char*, const char*> cases[] = {
        {0.04f, "0.0%", "< 1%"}, {0.7f, "0.7%", "< 1%"}, {1.0f, "1.0%", "1%"}, {12.9f, "12.9%", "12%"},
        {2.44f, "2.4%", "2%"},   {0.0f, "0.0%", "< 1%"}, {-1.0f, "Loading...", "Loading..."},
        {nan, "Loading...", "Loading..."},
    };
    for (const auto& [mean, dsp, gpu] : cases)
    {
        EXPECT_EQ(KDJDiagnostic::dspLoadText(loadOf(mean)), dsp) << mean;
        EXPECT_EQ(KDJDiagnostic::gpuLoadText(loadOf(mean)), gpu) << mean;
    }
    // A report can be made without a load record, and a null one reads like an unmeasured one.
    EXPECT_EQ(KDJDiagnostic::dspLoadText(nullptr), "Loading...");
    EXPECT_EQ(KDJDiagnostic::gpuLoadText(nullptr), "Loading...");

    // The DSP load waits only for running audio: no block ever, or none for longer than the limit.
    for (const std::int64_t age : {std::int64_t {-1}, KDJDiagnostic::audioStoppedAfterNanoseconds + 1'000'000'000})
        for (const float mean : {-1.0f, 2.44f})
        {
            const auto load = loadOf(mean);
            // An age of -1 stands for no block ever and is stored as time 0. The other age lies
            // one second past the limit, so a slow test run cannot bring it back under. Both means
            // are tried because stopped audio has to win over a measured value as well.
            load->lastBlockNanoseconds = age < 0 ? 0 : nanosecondsNow() - age;
            EXPECT_EQ(KDJDiagnostic::dspLoadText(load), "Audio not running") << "age " << age << " mean " << mean;
        }

    // The sample rate has to be in the map: without a configuration the DSP line says that audio
    // is not running, whatever the record holds.
    const auto text = textOf(KDJDiagnostic::format({{"sampleRate", "48"}}, loadOf(2.44f), loadOf(12.9f), true));
    EXPECT_TRUE(text.contains("DSP Usage: 2.4%\nGPU Usage: 12%\n")) << text;
}

TEST(Diagnostic, ChannelLayoutNames)
{
    const std::pair<int, const char*> cases[] = {
        {0, "Mono"}, {1, "Stereo"}, {4, "Quad"}, {6, "5.1"}, {19, "7.1.4"},
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(describeChannelLayout(index), name) << index;

    KDJAudioProcessor p;
    KDJDiagnostic::Source source;
    source.processor = &p;
    // Input and output differ here so that a swapped order would show.
    source.audioParams = configuration(48000.0, 512, 0, 0, 1);
    EXPECT_EQ(KDJDiagnostic::collect(source, true).at("channels"), "Mono -> Stereo");
}

TEST(Diagnostic, CollectsTheConfigurationAndTheMachine)
{
    KDJAudioProcessor p;
    juce::KDJUserPrefs prefs;
    KDJDiagnostic::Source source;
    // The source keeps plain pointers, so p and prefs must live as long as it is used.
    source.processor = &p;
    source.prefs = &prefs;
    source.scaleFactor = 2.0;
    source.audioParams = configuration(44100.0, 256, 24, 1, 1);

    const auto panel = KDJDiagnostic::collect(source, true);
    // Ties the test to an x86-64 build, as the operating system check below ties it to Linux.
    EXPECT_EQ(panel.at("architecture"), "x86_64");
    // The version is written out here and in the report tests below, so these expectations have to
    // change together with it.
    EXPECT_EQ(panel.at("version"), "3.15.0");
    // A processor made directly, without a plugin wrapper, has no format of its own.
    EXPECT_EQ(panel.at("format"), "Undefined");
    EXPECT_EQ(panel.at("sampleRate"), "44.1");
    EXPECT_EQ(panel.at("bufferSize"), "256");
    EXPECT_EQ(panel.at("latency"), "24");
    EXPECT_EQ(panel.at("channels"), "Stereo -> Stereo");
    EXPECT_EQ(panel.at("scale"), "2.00");
    EXPECT_EQ(panel.at("prefsTest"), "Passed");
    // Each preset has to be counted in exactly one of the two groups. The map holds text, so the
    // counts are turned back into numbers before they are added.
    EXPECT_EQ(panel.at("numFactoryPresets").getIntValue() + panel.at("numUserPresets").getIntValue(),
              static_cast<int>(p.presetController->presets.size()));
    // These belong to the full report only. count is used because at would throw on a missing key.
    for (const char* clipboardOnly : {"daw", "setting", "model", "os", "processor", "cores", "preferences"})
        EXPECT_EQ(panel.count(clipboardOnly), 0u) << clipboardOnly;

    const auto full = KDJDiagnostic::collect(source, false);
    utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    // The expected release comes from the running kernel, so the test does not depend on the
    // machine it runs on.
    EXPECT_EQ(full.at("os"), "Linux " + juce::String(names.release));
    EXPECT_EQ(full.at("setting"), settingsURLForProcessor(p));
    EXPECT_EQ(full.at("cores"), juce::String(juce::SystemStats::getNumPhysicalCpus()));
    EXPECT_FALSE(full.at("model").startsWith("Apple"));
    EXPECT_TRUE(full.at("daw").isNotEmpty());

    // Hertz become kilohertz with only the decimals that are needed: 48000 is "48", not "48.0",
    // and 22050 keeps both of its digits.
    const std::pair<double, const char*> rates[] = {{48000.0, "48"}, {96000.0, "96"}, {22050.0, "22.05"}};
    for (const auto& [rate, text] : rates)
    {
        source.audioParams = configuration(rate, 64, 0, 1, 1);
        EXPECT_EQ(KDJDiagnostic::collect(source, true).at("sampleRate"), text);
    }

    // The format is the wrapper the host loaded.
    const std::pair<juce::AudioProcessor::WrapperType, const char*> formats[] = {
        {juce::AudioProcessor::wrapperType_VST3, "VST3"},
        {juce::AudioProcessor::wrapperType_LV2, "LV2"},
        {juce::AudioProcessor::wrapperType_Standalone, "Standalone"},
    };
    for (const auto& [type, name] : formats)
    {
        // As the format's wrapper makes its instance.
        juce::AudioProcessor::setTypeOfNextNewPlugin(type);
        // The AudioProcessor constructor reads the type set just before, so it has to be set ahead
        // of this line; it is reset right after so that processors made later are not given this
        // format.
        KDJAudioProcessor wrapped;
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        // wrapped ends with this pass, so the pointer is set anew in each pass before collect uses
        // it.
        source.processor = &wrapped;
        EXPECT_EQ(KDJDiagnostic::collect(source, true).at("format"), name);
    }
}

TEST(Diagnostic, AHostThatNeverPreparedSaysAudioIsNotRunning)
{
    KDJAudioProcessor p;
    KDJDiagnostic::Source source;
    source.processor = &p;
    // The block time in this record is recent, so dspLoadText alone would say "Loading...". The
    // text expected below must therefore come from the missing configuration, as audioParams is
    // never set.
    source.dspLoad = loadOf(-1.0f);

    const auto panel = textOf(KDJDiagnostic::format(KDJDiagnostic::collect(source, true), source.dspLoad, nullptr, true));
    for (const char* line : {"Channels: Audio not running\n", "DSP Usage: Audio not running\n",
                             "Max Buffer Size: Audio not running\n"})
        EXPECT_TRUE(panel.contains(line)) << line << panel;
    // Values that are not known must not leave placeholders behind, and a latency without a sample
    // rate drops its whole line.
    EXPECT_FALSE(panel.contains("?")) << panel;
    EXPECT_FALSE(panel.contains("Latency")) << panel;
    EXPECT_TRUE(panel.startsWith("Orvalume Info\n")) << panel;
    EXPECT_TRUE(panel.endsWith("Version: 3.15.0\nClick to Copy to Clipboard")) << panel;

    const auto full = KDJDiagnostic::clipboardText(source);
    // The unit belongs to the number, so the message stands without kHz.
    EXPECT_TRUE(full.contains("\nSample Rate: Audio not running\n")) << full;
    EXPECT_FALSE(full.contains("kHz")) << full;
}

TEST(Diagnostic, TheClipboardGetsTheFullReport)
{
    KDJAudioProcessor p;
    juce::KDJUserPrefs prefs;
    KDJDiagnostic::Source source;
    source.processor = &p;
    source.prefs = &prefs;
    // 512 samples at 48 kHz give the 11 ms expected in the latency line.
    source.audioParams = configuration(48000.0, 512, 512, 1, 1);
    source.dspLoad = loadOf(2.44f);
    source.gpuLoad = loadOf(0.7f);

    editortest::clipboard.clear();
    copyDiagnosticsToClipboard(source);
    const std::string text = editortest::clipboard.toStdString();

    // rfind with position 0 can match only at the start, which makes this a starts-with test.
    EXPECT_EQ(text.rfind("# Orvalume Info\nArchitecture: x86_64\nBuild: ", 0), 0u) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nBuild: [0-9a-f]{7}\n"))) << text;
    // The leading line end pins each entry to the start of a line. Entries whose value depends on
    // the machine or the presets, such as the DAW or the core count, are matched by their label or
    // fixed parts only.
    const char* lines[] = {
        "\nChannels: Stereo -> Stereo\n", "\nDSP Usage: 2.4%\n", "\nGPU Usage: < 1%\n", "\nDAW: ",
        "\nFormat: Undefined\n", "\nHiDPI: 1.00x\n", "\nLatency: 512 (11 ms)\n", "\nMax Buffer Size: 512\n",
        "\nPresets: ", " (Factory), ", " (User)\n", "\nVersion: 3.15.0\n", "\nSample Rate: 48 kHz\n",
        "\nSettings: https://", "\nOS: Linux ", "\nProcessor Cores: ",
    };
    for (const char* line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Every heading but the first follows an empty line.
    for (const char* heading : {"### System Info\n", "### Preferences\n", "### Tests\n"})
    {
        // The title stands before every heading, so at least two characters precede the place
        // found and at - 2 does not wrap around.
        const auto at = text.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_EQ(text.substr(at - 2, 2), "\n\n") << heading;
    }

    // Compared as one block, from its heading to the next, so the order counts and an extra,
    // missing or renamed line fails. The values are read from prefs, which keeps the test
    // independent of what is stored. A new preference in the report has to be added here.
    const std::string preferences = "### Preferences\n"
                                    "Advanced Pane: " + prefs.alwaysOpenAdvPane.getCurrentValueName() + "\n"
                                    "Control Granularity: " + prefs.granularity.getCurrentValueName() + "\n"
                                    "Dark Mode: " + prefs.darkMode.getCurrentValueName() + "\n"
                                    "Enable Hover Markers: " + prefs.hoverMarkers.getCurrentValueName() + "\n"
                                    "Enable Metering: " + prefs.metering.getCurrentValueName() + "\n"
                                    "Enable Scroll Input: " + prefs.scrolling.getCurrentValueName() + "\n"
                                    "Enable Tooltips: " + prefs.tooltips.getCurrentValueName() + "\n"
                                    "GPU Acceleration: " + prefs.gpuAcceleration.getCurrentValueName() + "\n"
                                    "Keyboard Focus: " + prefs.doubleClickKeyEntry.getCurrentValueName() + "\n"
                                    "Language: " + prefs.language.getCurrentValueName() + "\n"
                                    "Window Size: " + prefs.uiScale.getCurrentValueName() + "\n"
                                    "\n### Tests\n";
    EXPECT_NE(text.find(preferences), std::string::npos) << text;

    const std::string ending = "\n### Tests\nPrefs Test: Passed\n";
    // Taken from the end of the text, so nothing may follow the test result.
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
}

TEST(Diagnostic, ThePreferenceStoreTestWritesTheTimeAndReadsItBack)
{
    KDJAudioProcessor p;
    KDJDiagnostic::Source source;
    source.processor = &p;

    // Whole seconds, rounded down, taken on both sides of the write. The stored value may equal
    // either end: with before 1000 and after 1001, both 1000 and 1001 are right.
    const auto before = juce::Time::currentTimeMillis() / 1000;
    EXPECT_EQ(KDJDiagnostic::collect(source, true).at("prefsTest"), "Passed");
    const auto after = juce::Time::currentTimeMillis() / 1000;
    PrefType stored(prefsDomain(""), "Diagnostic");
    // stoll throws when the text does not start with a number, so a store that kept no time fails
    // here too.
    const auto seconds = std::stoll(stored.getStringPref());
    EXPECT_TRUE(seconds >= before && seconds <= after) << seconds;

    // The second row is a valid number, which shows that the value must match what was written and
    // not merely be readable.
    const std::pair<std::string, const char*> stores[] = {
        {"", "Failed"},            // keeps nothing
        {"12", "Failed"},          // keeps something else
        {"not a number", "Failed"},
    };
    for (const auto& [kept, result] : stores)
    {
        // The lambda ignores its arguments and returns its own copy of kept, so the store seems to
        // hold that text whatever was written. The replacement ends with each pass.
        PrefsRoundTrip forgetful([kept = kept](const std::string&, const std::string&) { return kept; });
        EXPECT_EQ(KDJDiagnostic::collect(source, true).at("prefsTest"), result) << kept;
        EXPECT_TRUE(KDJDiagnostic::clipboardText(source).endsWith(juce::String("Prefs Test: ") + result + "\n"));
    }
}
} // namespace diagnostic_test
} // namespace
