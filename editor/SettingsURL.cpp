#include "SettingsURL.h"

#include "Clipboard.h"
#include "DecimalText.h"
#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDProductConstants.h"
#include "ValueCurves.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>

namespace
{
constexpr int longestText = 4096;

// The writer's key of a parameter: the first of its keys.
const char* settingsURLKey(unsigned index)
{
    const auto& keys = parameterDefinitions[index].urlKeys;
    return keys.empty() ? "" : keys.front();
}

// General notation with 6 significant digits, as printf's %g writes it, whatever the host's locale.
std::string valueText(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                      std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// Every key of every parameter; a later parameter takes over a key an earlier one has too. Looked up by the
// decoded bytes, so that a decoded NUL cannot cut a key short.
const std::map<std::string, unsigned>& keyMap()
{
    static const auto map = [] {
        std::map<std::string, unsigned> m;
        for (unsigned w = 0; w < static_cast<unsigned>(kNumParameters); ++w)
            for (const char* key : parameterDefinitions[w].urlKeys)
                m[key] = w;
        return m;
    }();
    return map;
}

// A key or a value of the query as a browser reads it, once the query has been split: a messenger or a browser
// may have written "vd" as "%76%64". "%" and two hex digits is the byte they give; any other "%" stays as it is,
// as a browser keeps it. "+" stays a "+": we write it ourselves (a sign, an exponent's 1.23457e+06), and our
// addresses are never a form's submission, where it would stand for a space. Decoded once, never again.
std::string decodeQueryPart(const juce::String& text)
{
    const std::string raw = text.toStdString();
    std::string decoded;
    decoded.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        const auto hexAt = [&raw](std::size_t k) {
            return juce::CharacterFunctions::getHexDigitValue(static_cast<unsigned char>(raw[k]));
        };
        const int high = raw[i] == '%' && i + 2 < raw.size() ? hexAt(i + 1) : -1;
        const int low = high >= 0 ? hexAt(i + 2) : -1;
        if (low < 0)
        {
            decoded += raw[i];
            continue;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

bool isDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// A version of digits and dots (3.15.0), and nothing else.
bool isVersion(const juce::String& text)
{
    int digitsInGroup = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p == '.')
        {
            if (digitsInGroup == 0)
                return false;
            digitsInGroup = 0;
        }
        else if (isDigit(*p))
            ++digitsInGroup;
        else
            return false;
    }
    return digitsInGroup > 0;
}

// One complete decimal number: a sign, digits with at most one point (at least one digit), an exponent,
// and nothing before or after (a decoded NUL included).
bool isDecimalNumber(std::string_view text)
{
    std::size_t p = 0;
    const auto at = [&text](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto isDigitAt = [&at](std::size_t i) { return isDigit(at(i)); };
    if (at(p) == '+' || at(p) == '-')
        ++p;
    int digits = 0;
    for (; isDigitAt(p); ++p)
        ++digits;
    if (at(p) == '.')
        for (++p; isDigitAt(p); ++p)
            ++digits;
    if (digits == 0)
        return false;
    if (at(p) == 'e' || at(p) == 'E')
    {
        ++p;
        if (at(p) == '+' || at(p) == '-')
            ++p;
        int exponentDigits = 0;
        for (; isDigitAt(p); ++p)
            ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return p == text.size();
}

// Split at every break: a '"' is an ordinary character of an address, not a quote that hides what follows.
juce::StringArray tokens(const juce::String& text, const char* breaks)
{
    juce::StringArray result;
    result.addTokens(text, breaks, "");
    return result;
}

juce::String quotedKey(const juce::String& key)
{
    return "\"" + key + "\"";
}

bool namesTheProduct(const juce::String& text)
{
    return std::any_of(settingsUrlNames.begin(), settingsUrlNames.end(),
                       [&text](const char* name) { return text.contains(name); });
}

// The part before the query is what we write there: the product page, "/" and a version. Any version, so an
// address written by another release still pastes; nothing else, so that another page of ours (the manual's
// address ends in "/" and a version too) never resets every parameter.
bool isShapedLikeOurAddress(const juce::String& trimmed)
{
    const juce::String page = juce::String(productPageAddress) + "/";
    if (!trimmed.startsWith(page))
        return false;
    const auto parts = tokens(trimmed, "?");
    return !parts.isEmpty() && isVersion(parts[0].substring(page.length()));
}

// Reads the pieces of one pass (pairs joined by `between`, key and value split at `within`) into content.
// False, with the reason in content, at the first piece that names a parameter with an unusable value.
// Each key and value is decoded only once it is split off, so an encoded "&" or "=" never splits a pair.
bool readPass(const juce::String& query, const char* between, const char* within, SettingsURLContent& content)
{
    const auto& keys = keyMap();
    for (const auto& piece : tokens(query, between))
    {
        const auto parts = tokens(piece, within);
        const auto found = keys.find(decodeQueryPart(parts.isEmpty() ? juce::String() : parts[0]));
        if (found == keys.end())
            continue;
        const juce::String key(found->first);
        // Everything after the key's separator is its value: "1=2" is not a number, whatever its first part.
        const std::string value = decodeQueryPart(piece.fromFirstOccurrenceOf(within, false, false));
        if (parts.size() < 2 || value.empty())
        {
            content.refusal = quotedKey(key) + " has no value.";
            return false;
        }
        if (!isDecimalNumber(value))
        {
            content.refusal = "The value of " + quotedKey(key) + " is not a number.";
            return false;
        }
        const double number = decimalValue(juce::String(value));
        // Checked before narrowing: a double beyond the float range has no float to become.
        if (!(std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max())))
        {
            content.refusal = "The value of " + quotedKey(key) + " is out of range.";
            return false;
        }
        content.values.emplace_back(found->second, static_cast<float>(number));
    }
    return true;
}

void setParameter(KDJAudioProcessor& processor, unsigned index, float real)
{
    if (index >= static_cast<unsigned>(processor.getParameters().size()))
        return;
    auto* const parameter = processor.parameters[index];
    parameter->setValue(valueToNormalised(index, real));
    // What the parameter reads back: a curve may map an end of a range a rounding step outside 0..1.
    parameter->sendValueChangedMessageToListeners(parameter->getValue());
}
// The most bytes of UTF-8 a text of longestText characters can take: anything longer is refused unread.
constexpr std::size_t longestPasteBytes = 4 * static_cast<std::size_t>(longestText);

juce::String tooLongRefusal()
{
    return "The text is longer than " + juce::String(longestText) + " characters.";
}
} // namespace

ParameterValues snapshotParameterValues(KDJAudioProcessor& processor)
{
    ParameterValues values {};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = processor.parameters[i]->getSnappedValue();
    return values;
}

juce::String makeSettingsURL(const ParameterValues& values)
{
    std::string query = "?";
    // Master On/Off is never written: a pasted address always switches the plug-in on.
    for (unsigned i = 1; i < static_cast<unsigned>(kNumParameters); ++i)
    {
        const auto& row = parameterDefinitions[i];
        if (row.follows && row.followSwitch >= 0 && row.followSwitch < kNumParameters
            && values[static_cast<std::size_t>(row.followSwitch)] > 0.0f)
            continue;
        if (values[i] == row.defaultValue)
            continue;
        query += std::string(settingsURLKey(i)) + "=" + valueText(values[i]) + "&";
    }
    const std::string url = std::string(productPageAddress) + "/" + productVersion;
    if (query.size() < 2)
        return juce::String(url);
    query.pop_back();
    return juce::String(url + query);
}

juce::String settingsURLForProcessor(KDJAudioProcessor& processor)
{
    return makeSettingsURL(snapshotParameterValues(processor));
}

bool containsPasteMarker(const juce::String& text)
{
    return isShapedLikeOurAddress(text.trim());
}

SettingsURLContent parseSettingsURL(const juce::String& text)
{
    SettingsURLContent content;
    if (text.length() > longestText)
    {
        content.refusal = tooLongRefusal();
        return content;
    }
    const juce::String trimmed = text.trim();
    for (auto p = trimmed.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p > 0x7e)
        {
            content.refusal = "The text holds characters that no settings address has.";
            return content;
        }
    if (!namesTheProduct(trimmed))
    {
        content.refusal = "The text does not name " + juce::String(productName) + ".";
        return content;
    }

    if (!isShapedLikeOurAddress(trimmed))
    {
        content.refusal = "The text is not a settings address.";
        return content;
    }
    // Anything after a second "?" is not read.
    const auto parts = tokens(trimmed, "?");
    const juce::String query = parts.size() >= 2 ? parts[1] : juce::String();
    if (!readPass(query, "&", "=", content) || !readPass(query, "/", ":", content))
        content.values.clear();
    // A query of nothing but separators names nothing, as an address of all defaults; one that holds keys, none
    // of them ours (a newsletter's tracking, an encoded key that is no key of ours), is not our settings, and
    // setting every parameter to its default for it would throw the sound away unasked.
    else if (content.values.empty() && query.removeCharacters("&/").isNotEmpty())
        content.refusal = "The address names no " + juce::String(productName) + " setting.";
    return content;
}

void applySettingsURL(KDJAudioProcessor& processor, const SettingsURLContent& content)
{
    if (!content.isAccepted())
        return;

    auto& manager = processor.parameterManager;
    manager.beginNamedChange(processor.presetController->getLastPresetRecorded());

    std::array<bool, kNumParameters> named {};
    for (const auto& [index, value] : content.values)
    {
        if (index >= named.size())
            continue;
        named[index] = true;
        // Limited here, in real units: the parameter would limit its own value, but the host would still be
        // told the normalised value of the unlimited one, far outside 0..1.
        const auto& row = parameterDefinitions[index];
        setParameter(processor, index, std::clamp(value, row.minValue, row.maxValue));
    }
    for (unsigned i = 0; i < named.size(); ++i)
        if (!named[i])
            setParameter(processor, i, parameterDefinitions[i].defaultValue);

    manager.commitNamedChange({});
}

SettingsURLContent applySettingsURL(KDJAudioProcessor& processor, const juce::String& text)
{
    auto content = parseSettingsURL(text);
    applySettingsURL(processor, content);
    return content;
}

juce::String pasteRefusalText(const SettingsURLContent& content)
{
    return juce::String(pasteAlertMessage) + "\n\n" + content.refusal;
}

bool clipboardMayHoldSettings()
{
    // The start of a longer text tells as well: the paste itself then says why it is refused.
    const auto read = orv::readTextFromClipboard(longestPasteBytes);
    return read.outcome != orv::ClipboardText::Outcome::unreadable && containsPasteMarker(read.text);
}

SettingsURLContent pasteSettingsFromClipboard(KDJAudioProcessor& processor)
{
    // Whole or not at all: the start of a longer text, read as if it were all of it, would be another address.
    const auto read = orv::readTextFromClipboard(longestPasteBytes);
    SettingsURLContent refused;
    switch (read.outcome)
    {
        case orv::ClipboardText::Outcome::whole: return applySettingsURL(processor, read.text);
        case orv::ClipboardText::Outcome::tooLong: refused.refusal = tooLongRefusal(); break;
        case orv::ClipboardText::Outcome::unreadable: refused.refusal = pasteUnreadable; break;
    }
    return refused;
}
