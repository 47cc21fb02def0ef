/*
 * Builds the plug-in's diagnostic report, either as the short panel of a popup menu or as the full
 * text put on the clipboard. The collect step gathers facts into a string map, and format turns
 * that map into styled runs. The two load readings bypass the map: format reads them straight from
 * shared atomics, so text made later shows newer figures. Opening the panel switches measuring on
 * and resets both means. Clicking it collects again in the full form, so the copied text is not
 * limited to what the panel shows.
 */
#include "KDJDiagnostic.h"

#include "ChannelLayouts.h"
#include "Clipboard.h"
#include "KDJPopupMenu.h"
#include "KDJUserPrefs.h"
#include "KDProductConstants.h"
#include "PrefType.h"
#include "SettingsURL.h"
#include "TextCaches.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <sys/utsname.h>

namespace KDJDiagnostic
{
namespace
{
constexpr char diagnosticKey[] = "Diagnostic";

// All report styles share one base: regular, black, left-aligned, 14 points. The panel draws every run in
// its own text colour, so the colour here is never seen.
KDJTextStyle reportStyle(int fontType, int alignment)
{
    return KDJTextStyle(fontType, 0xff000000u, alignment, KDJTextStyle::defaultOutlineColour, 0, 14.0f);
}

const KDJTextStyle& baseStyle()
{
    static const KDJTextStyle style = reportStyle(0, 0);
    return style;
}

const KDJTextStyle& valueStyle()
{
    static const KDJTextStyle style = reportStyle(2, 0);
    return style;
}

const KDJTextStyle& noteStyle()
{
    static const KDJTextStyle style = reportStyle(1, 0);
    return style;
}

const KDJTextStyle& headingStyle()
{
    static const KDJTextStyle style = reportStyle(1, 1);
    return style;
}

// Fixed notation with the given number of decimals, independent of the host's locale.
template <typename T>
juce::String fixed(T value, int decimals)
{
    // Room for any float in fixed notation. A double near the top of its range needs over 300
    // digits, fails to fit and comes out as "?".
    char buffer[128];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? juce::String(buffer, static_cast<std::size_t>(result.ptr - buffer))
                                    : juce::String("?");
}

// A double as a default-formatted stream writes it (six significant digits, no trailing zeros).
juce::String streamed(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return juce::String(out.str());
}

// Reads back through a second PrefType after the sync, so the answer does not come from the object
// that wrote it.
std::string realPrefsRoundTrip(const std::string& key, const std::string& text)
{
    const std::string domain = prefsDomain("");
    PrefType(domain, key).setStringPref(text);
    syncPrefs(domain);
    PrefType reader(domain, key);
    return reader.getStringPref();
}

// Empty until setPrefsRoundTrip fills it; while it is empty, prefsTest goes to the real
// preferences.
PrefsRoundTrip& prefsRoundTripSlot()
{
    static PrefsRoundTrip roundTrip;
    return roundTrip;
}

// Writes the time in whole seconds and reads it back, as atoll reads (leading digits, 0 without any).
juce::String prefsTest()
{
    const long long t = juce::Time::currentTimeMillis() / 1000;
    const std::string written = std::to_string(t);
    const auto& roundTrip = prefsRoundTripSlot();
    const std::string read = roundTrip ? roundTrip(diagnosticKey, written) : realPrefsRoundTrip(diagnosticKey, written);
    // A lost value reads back as an empty string, which parses to 0 and so cannot match the
    // current time.
    return std::strtoll(read.c_str(), nullptr, 10) == t ? "Passed" : "Failed";
}

// The host's name as the framework knows it; for a host it does not know, the executable's file name
// (Linux hosts are plain executables, not packages with a version of their own).
juce::String hostName()
{
    const juce::String description = juce::PluginHostType().getHostDescription();
    if (description != "Unknown")
        return description;
    const auto executable = juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFileName();
    return executable.isNotEmpty() ? executable : description;
}

// A file that does not exist gives an empty string, and a file without a newline gives its whole
// trimmed content.
juce::String firstLineOf(const char* path)
{
    const juce::File file(path);
    return file.existsAsFile() ? file.loadFileAsString().upToFirstOccurrenceOf("\n", false, false).trim()
                               : juce::String();
}

// Maker and product name as the firmware reports them; empty where it does not.
juce::String machineModel()
{
    const auto vendor = firstLineOf("/sys/devices/virtual/dmi/id/sys_vendor");
    const auto product = firstLineOf("/sys/devices/virtual/dmi/id/product_name");
    // The trim also removes the joining space when either name is missing.
    return (vendor + " " + product).trim();
}

juce::String operatingSystem()
{
    utsname names {};
    return juce::String("Linux ") + (::uname(&names) == 0 ? juce::String(names.release) : juce::String());
}

juce::String preferenceLines(const juce::KDJUserPrefs* prefs)
{
    using Prefs = juce::KDJUserPrefs::Prefs;
    if (prefs == nullptr)
        return {};
    const auto& registry = prefs->registry;
    const auto titleOf = [&registry](Prefs id) {
        const auto found = registry.find(id);
        return found != registry.end() && found->second != nullptr ? found->second->getTitle() : std::string();
    };
    std::vector<Prefs> ids;
    // Walks the enum by number, so the values must run without gaps from 0 and GPUAcceleration
    // must stay the last one. A preference added after it would not be listed.
    for (int i = 0; i <= static_cast<int>(Prefs::GPUAcceleration); ++i)
        ids.push_back(static_cast<Prefs>(i));
    // Sorts by title, byte by byte, so capitals come before small letters. Equal titles keep their
    // enum order. Ids without a registered preference have an empty title, sort to the front and
    // are skipped below.
    std::stable_sort(ids.begin(), ids.end(), [&](Prefs a, Prefs b) { return titleOf(a) < titleOf(b); });

    juce::String lines;
    for (const auto id : ids)
    {
        const auto found = registry.find(id);
        if (found == registry.end() || found->second == nullptr)
            continue;
        lines << juce::String(found->second->getTitle()) << ": " << juce::String(found->second->getCurrentValueName())
              << "\n";
    }
    return lines;
}

// The milliseconds of a latency: L / R in single precision (R in kilohertz). Below one millisecond as many
// decimals as reach its first digit; else the nearest whole number.
juce::String latencyMilliseconds(const juce::String& latency, const juce::String& sampleRate)
{
    // Samples divided by kilohertz are milliseconds: 64 / 48 is 1.33, shown as "1". A "?" from a
    // missing entry parses as 0, and 0 / 0 is caught by the finite check.
    const float ms = latency.getFloatValue() / sampleRate.getFloatValue();
    if (!std::isfinite(ms))
        return "?";
    // For 2 samples at 48 kHz, ms is 0.0417 and -log10 is 1.38, so two decimals are used and the
    // text is "0.04".
    if (ms > 0.0f && ms < 1.0f)
        return fixed(ms, static_cast<int>(std::ceil(-std::log10(ms))));
    // Adding 0.0f turns a negative zero into plain zero, so -0.3 prints as "0" and not "-0".
    return fixed(std::round(ms) + 0.0f, 0);
}

// Collects the runs in the order they are shown. It keeps only a reference to the map, which must
// outlive it.
class Writer
{
public:
    Writer(const Map& m) : map(m) {}

    // A key that was not collected shows as "?", while one collected as an empty string shows as
    // blank.
    juce::String get(const char* key) const
    {
        const auto found = map.find(key);
        return found != map.end() ? found->second : juce::String("?");
    }

    void heading(const juce::String& text) { runs.push_back({text + "\n", headingStyle()}); }
    void label(const juce::String& text, const juce::String& value)
    {
        runs.push_back({text, baseStyle()});
        runs.push_back({value, valueStyle()});
        runs.push_back({"\n", baseStyle()});
    }
    void emptyLine() { runs.push_back({"\n", baseStyle()}); }

    const Map& map;
    std::vector<KDJStyledRun> runs;
};
} // namespace

juce::String dspLoadText(const Load& load)
{
    if (load == nullptr)
        return loadingText;
    const auto lastBlock = load->lastBlockNanoseconds.load(std::memory_order_relaxed);
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    // Checked before the mean, because a mean left over from earlier audio would otherwise still
    // be shown after the blocks stop coming.
    if (lastBlock == 0 || now - lastBlock > audioStoppedAfterNanoseconds)
        return audioNotRunningText;
    const float mean = load->mean.load();
    // A negative mean is the mark set by getPopupMenu: measuring was asked for, but no result has
    // been published yet.
    if (std::isnan(mean) || mean < 0.0f)
        return loadingText;
    return fixed(mean, 1) + "%";
}

// The mean comes from finishFrameLoad as a percentage of a 60 Hz frame: 2 ms of drawing counts as
// 12. It is rounded down, so 7.9 shows as "7%" and 0.4 as "< 1%".
juce::String gpuLoadText(const Load& load)
{
    const float mean = load != nullptr ? load->mean.load() : -1.0f;
    if (std::isnan(mean) || mean < 0.0f)
        return loadingText;
    const float whole = std::floor(mean);
    return whole < 1.0f ? juce::String("< 1%") : fixed(whole, 0) + "%";
}

// Not a pure query: each call runs the preferences test, which writes a value. The panel form
// skips the host, machine and preference entries, which format asks for only in the full report.
Map collect(const Source& source, bool panelForm)
{
    Map map;
    map["architecture"] = "x86_64";
    map["version"] = productVersion;
    const char* format = source.processor != nullptr
                           ? juce::AudioProcessor::getWrapperTypeDescription(source.processor->wrapperType)
                           : nullptr;
    map["format"] = format != nullptr ? juce::String(format) : juce::String();

    // Without valid parameters these keys stay absent, and format takes a missing sampleRate as
    // the sign that the host has configured nothing.
    if (source.audioParams.isValid())
    {
        const auto& params = source.audioParams.value;
        // Kept in kilohertz, as latencyMilliseconds expects: 44100 becomes "44.1" and 48000
        // becomes "48".
        map["sampleRate"] = streamed(params.sampleRate / 1000.0);
        map["bufferSize"] = juce::String(params.maxBlockSize);
        map["channels"] = describeChannelLayout(params.inputLayoutKind) + " -> "
                          + describeChannelLayout(params.outputLayoutKind);
        map["latency"] = juce::String(params.latencySamples);
    }

    map["scale"] = juce::String(source.scaleFactor, 2);
    int factory = 0;
    int user = 0;
    if (source.processor != nullptr && source.processor->presetController != nullptr)
        for (const auto& preset : source.processor->presetController->presets)
        {
            // A preset whose isUser is neither 0 nor 1 is counted in neither total.
            factory += preset.isUser == 0 ? 1 : 0;
            user += preset.isUser == 1 ? 1 : 0;
        }
    map["numFactoryPresets"] = juce::String(factory);
    map["numUserPresets"] = juce::String(user);

    map["prefsTest"] = prefsTest();

    if (!panelForm)
    {
        map["daw"] = hostName();
        map["setting"] = source.processor != nullptr ? settingsURLForProcessor(*source.processor) : juce::String();
        map["model"] = machineModel();
        map["os"] = operatingSystem();
        map["processor"] = juce::SystemStats::getCpuModel();
        map["cores"] = juce::String(juce::SystemStats::getNumPhysicalCpus());
        map["preferences"] = preferenceLines(source.prefs);
    }

    syncPrefs(prefsDomain(""));
    return map;
}

// Both forms share this one sequence of lines. The panel leaves out some of them and ends early,
// with the click hint in place of the later sections.
std::vector<KDJStyledRun> format(const Map& map, const Load& dspLoad, const Load& gpuLoad, bool panelForm)
{
    Writer w(map);
    const juce::String title = juce::String(productName) + " Info";
    w.heading(panelForm ? title : "# " + title);
    w.label("Architecture: ", w.get("architecture"));
    w.label("Build: ", buildIdentifier());
    // Without a configuration from the host, audio has never run: no numbers to show, and none to wait for.
    const bool configured = map.count("sampleRate") != 0;
    w.label("Channels: ", configured ? w.get("channels") : audioNotRunningText);
    w.label("DSP Usage: ", configured ? dspLoadText(dspLoad) : juce::String(audioNotRunningText));
    // Not tied to the host's configuration, since the editor also draws frames before one arrives.
    w.label("GPU Usage: ", gpuLoadText(gpuLoad));
    if (!panelForm)
        w.label("DAW: ", w.get("daw"));
    w.label("Format: ", w.get("format"));
    w.label("HiDPI: ", w.get("scale") + "x");
    if (map.count("sampleRate") != 0 && map.count("latency") != 0)
    {
        // Written run by run because the milliseconds need the note style, which label does not
        // offer. 64 samples at 48 kHz read "64 (1 ms)".
        w.runs.push_back({"Latency: ", baseStyle()});
        w.runs.push_back({w.get("latency"), valueStyle()});
        w.runs.push_back({" (" + latencyMilliseconds(w.get("latency"), w.get("sampleRate")) + " ms)", noteStyle()});
        w.runs.push_back({"\n", baseStyle()});
    }
    w.label("Max Buffer Size: ", configured ? w.get("bufferSize") : audioNotRunningText);
    if (!panelForm)
        w.label("Presets: ", w.get("numFactoryPresets") + " (Factory), " + w.get("numUserPresets") + " (User)");
    w.label("Version: ", w.get("version"));
    if (panelForm)
    {
        w.runs.push_back({"Click to Copy to Clipboard", headingStyle()});
        // The runs are a member of a local object, so without the move they would be copied on
        // return.
        return std::move(w.runs);
    }
    w.label("Sample Rate: ", configured ? w.get("sampleRate") + " kHz" : juce::String(audioNotRunningText));
    w.label("Settings: ", w.get("setting"));
    w.emptyLine();
    w.heading("### System Info");
    w.label("Model: ", w.get("model"));
    w.label("OS: ", w.get("os"));
    w.label("Processor: ", w.get("processor"));
    w.label("Processor Cores: ", w.get("cores"));
    w.emptyLine();
    w.heading("### Preferences");
    // Added without label, since the text already holds whole lines with their own line ends.
    w.runs.push_back({w.get("preferences"), baseStyle()});
    w.emptyLine();
    w.heading("### Tests");
    w.label("Prefs Test: ", w.get("prefsTest"));
    return std::move(w.runs);
}

juce::String clipboardText(const Source& source)
{
    juce::String text;
    // Every line break is part of a run's text, so joining the texts gives the finished report.
    // The loads are read as they stand; nothing is reset here.
    for (const auto& run : format(collect(source, false), source.dspLoad, source.gpuLoad, false))
        text << run.text;
    return text;
}

juce::PopupMenu getPopupMenu(Map map, Load dspLoad, Load gpuLoad, juce::LookAndFeel&, std::function<void()> onClick)
{
    // Both owners measure afresh from now on; the lines show "Loading..." until they have. Reset before the
    // runs are made, so the panel is measured with the text it opens with.
    for (const auto& load : {dspLoad, gpuLoad})
        if (load != nullptr)
        {
            // The value must be exactly -1: renderOpenGL compares with it to restart its frame
            // count, and the load texts show any negative mean as loading.
            load->enabled.exchange(true);
            load->mean.exchange(-1.0f);
        }
    // The map is moved away here, so the lines after this must read caches->map.
    auto caches = std::make_unique<TextCaches>(std::move(map), dspLoad, gpuLoad, std::move(onClick));
    caches->runs = format(caches->map, dspLoad, gpuLoad, true);
    caches->measure();

    // Ownership passes from the caches to the item and then to the menu, so the panel's data lives
    // as long as the item showing it.
    auto item = std::make_unique<KDJPopupMenu::CustomComponent>(std::move(caches), panelDismissDelayMs);
    item->startTimer(panelRepaintMs);
    juce::PopupMenu menu;
    menu.addCustomItem(panelItemId, std::move(item), nullptr, juce::String());
    return menu;
}

// Hands back the previous function, so a caller can put it back afterwards. An empty one restores
// the real preferences.
PrefsRoundTrip setPrefsRoundTrip(PrefsRoundTrip roundTrip)
{
    std::swap(prefsRoundTripSlot(), roundTrip);
    return roundTrip;
}
} // namespace KDJDiagnostic

// Shortens the framework's names to fit a line: "5.1 Surround" becomes "5.1".
juce::String describeChannelLayout(int layoutIndex)
{
    return channelSetForLayoutIndex(layoutIndex)
        .getDescription()
        .replace("Quadraphonic", "Quad")
        .replace(" Surround", "");
}

void copyDiagnosticsToClipboard(const KDJDiagnostic::Source& source)
{
    orv::copyTextToClipboard(KDJDiagnostic::clipboardText(source));
}

juce::PopupMenu getDiagnosticsMenu(const KDJDiagnostic::Source& source, juce::LookAndFeel& lookAndFeel)
{
    // The click handler keeps its own copy of the source and collects from it only when clicked,
    // so the objects it points to must still exist then.
    return KDJDiagnostic::getPopupMenu(KDJDiagnostic::collect(source, true), source.dspLoad, source.gpuLoad,
                                       lookAndFeel, [source] { copyDiagnosticsToClipboard(source); });
}
