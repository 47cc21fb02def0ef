#pragma once

#include "KDJAudioProcessor.h"
#include "KDJParagraph.h"
#include "QRVChecked.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
class KDJUserPrefs;
}

// The diagnostics report of one running instance: what it runs in, how it is configured, how loaded it is
// and whether the preference store works. Collected as texts under short keys, then formatted as styled runs,
// in a short form for the panel and a full one (with Markdown headings) for the clipboard. Message thread.
namespace KDJDiagnostic
{
using Map = std::map<std::string, juce::String>;
using Load = std::shared_ptr<KDJAudioProcessor::CPUUsage>;

// What a report reads of its window; the window fills it from its own state.
struct Source
{
    KDJAudioProcessor* processor = nullptr;
    // The window's copy of the newest audio configuration; missing until the host has prepared the plug-in.
    QRVChecked<KDJAudioProcessor::AudioParamsForUI> audioParams;
    // The host's display scale, as last given to the window.
    double scaleFactor = 1.0;
    // The window's preferences; no preference lines without them.
    const juce::KDJUserPrefs* prefs = nullptr;
    Load dspLoad;
    Load gpuLoad;
};

// Writes the preference value "Diagnostic" on every call (the store test).
Map collect(const Source& source, bool panelForm);

// The map is read, never changed; a missing key shows "?". Either load may be empty.
std::vector<KDJStyledRun> format(const Map& map, const Load& dspLoad, const Load& gpuLoad, bool panelForm);

// The full report as plain text: the clipboard form collected and formatted, its runs joined.
juce::String clipboardText(const Source& source);

// The panel: a menu whose one item shows the panel form, keeps its load lines current while open and runs
// onClick when clicked; it starts both loads measuring afresh. The look and feel is not consulted.
juce::PopupMenu getPopupMenu(Map map, Load dspLoad, Load gpuLoad, juce::LookAndFeel& lookAndFeel,
                             std::function<void()> onClick);

// Seven hexadecimal digits of the commit the plug-in was built from; "0000000" outside a checkout.
const char* buildIdentifier();

// The item id of the panel; the menu never reports it as chosen.
inline constexpr int panelItemId = 351;
// How long the confirmation shows before the menu closes, and how often the open panel refreshes.
inline constexpr int panelDismissDelayMs = 850;
inline constexpr int panelRepaintMs = 1000;
inline constexpr char copiedText[] = "Diagnostics copied to clipboard";
// In place of the numbers only running audio gives: the load, the channels, the rate and the buffer size.
inline constexpr char audioNotRunningText[] = "Audio not running";
inline constexpr char loadingText[] = "Loading...";
// A DSP load record whose latest block is older than this tells of audio that has stopped.
inline constexpr std::int64_t audioStoppedAfterNanoseconds = 2'000'000'000;

// The preference store test writes a text under a key and reads it back; tests put a store in its place
// that does not keep what it is given. An empty one brings the real store back; returns the replaced one.
using PrefsRoundTrip = std::function<std::string(const std::string& key, const std::string& text)>;
PrefsRoundTrip setPrefsRoundTrip(PrefsRoundTrip roundTrip);

// The load lines' texts: "Loading..." until something was measured; the DSP line says that audio is not
// running when no block came within audioStoppedAfterNanoseconds (or none ever came).
juce::String dspLoadText(const Load& load);
juce::String gpuLoadText(const Load& load);
} // namespace KDJDiagnostic

// A channel layout's name as the report shows it: "Stereo", "Quad", "5.1", "7.1.4".
juce::String describeChannelLayout(int layoutIndex);

// The full report onto the clipboard (orv::copyTextToClipboard).
void copyDiagnosticsToClipboard(const KDJDiagnostic::Source& source);

// The panel for a window: collected now, copying the full report when clicked.
juce::PopupMenu getDiagnosticsMenu(const KDJDiagnostic::Source& source, juce::LookAndFeel& lookAndFeel);
