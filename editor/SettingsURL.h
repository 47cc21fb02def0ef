#pragma once

#include "KDParameterDefinition.h"

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

class KDJAudioProcessor;

// The whole sound as one web address: the product page, "/" and the version, then "?" and key=value pairs
// (real values, the parameter's own unit) for every parameter that is not at its default. Message thread.

using ParameterValues = std::array<float, kNumParameters>;

// The real value of every parameter, snapped to its resolution, in index order.
ParameterValues snapshotParameterValues(KDJAudioProcessor& processor);

juce::String makeSettingsURL(const ParameterValues& values);

juce::String settingsURLForProcessor(KDJAudioProcessor& processor);

// What a pasted text holds. Pasted settings are outside input: the text is read completely before anything
// changes, and refused as a whole when any part of it is not what we write.
struct SettingsURLContent
{
    // (parameter index, real value) in the order the text names them; a later one wins.
    std::vector<std::pair<unsigned, float>> values;
    // Why the text was refused, as the person pasting it is told; empty when it was taken.
    juce::String refusal;

    bool isAccepted() const { return refusal.isEmpty(); }
};

// Refused: more than 4096 characters; after trimming surrounding white space, any character that is not
// printable ASCII; no product name in small letters; a part before the first "?" that is not the product page,
// "/" and a version of digits and dots (of any release); a known key without a value, or with a value that is
// not one complete decimal number or not finite as a float; a query that holds keys but none of ours. Unknown
// keys beside ours are passed over. Keys are read as key=value pairs joined by "&" and then again as key:value
// pairs joined by "/", split at every separator (a '"' is an ordinary character, never a quote); each key and
// value is then percent-decoded as a browser decodes a query ("+" is kept).
SettingsURLContent parseSettingsURL(const juce::String& text);

// Sets every parameter the content names and every other one (Master On/Off too) to its default, as one undo
// step; values outside a parameter's range are limited to it. A refused content changes nothing at all: no
// value, no notification to the host, no undo step.
void applySettingsURL(KDJAudioProcessor& processor, const SettingsURLContent& content);

// parseSettingsURL then applySettingsURL; the content says whether (and why not) anything was applied.
SettingsURLContent applySettingsURL(KDJAudioProcessor& processor, const juce::String& text);

// Whether a text, but for surrounding white space, starts as our addresses do: the product page, "/", a version,
// then the end or "?" (the paste item is offered only then).
bool containsPasteMarker(const juce::String& text);

// The alert that tells why a paste was refused: this title, this message, then the reason.
inline constexpr char pasteAlertTitle[] = "Paste From Clipboard";
inline constexpr char pasteAlertMessage[] = "The clipboard does not hold Orvalume settings";

// The alert's text for a refused paste: the message, an empty line, the reason.
juce::String pasteRefusalText(const SettingsURLContent& content);

// Why a paste found no text to read: the clipboard's owner did not give it whole.
inline constexpr char pasteUnreadable[] = "The clipboard's text could not be read whole.";

// Whether the clipboard's text starts as our addresses do (the paste item is offered only then).
bool clipboardMayHoldSettings();

// "Paste From Clipboard": reads the clipboard now (it may have changed since the menu was opened), whole or
// not at all, and applies what it holds. A refused content changed nothing; the caller shows pasteRefusalText
// in an alert.
SettingsURLContent pasteSettingsFromClipboard(KDJAudioProcessor& processor);
