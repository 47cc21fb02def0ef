// The settings URL: what is written, what a paste sets, and that a pasted text that is not ours in every
// part changes nothing at all.
#include "Clipboard.h"
#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDParameterDefinition.h"
#include "KDProductConstants.h"
#include "SettingsURL.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace editortest
{
extern juce::String clipboard;
}

namespace
{
namespace settings_url_test
{
const std::string base = std::string(productPageAddress) + "/3.15.0";

void setReal(KDJAudioProcessor& p, unsigned index, float real)
{
    const float normalised = valueToNormalised(index, real);
    p.parameters[index]->setValue(normalised);
    p.parameters[index]->sendValueChangedMessageToListeners(normalised);
}

// The table's defaults (a new instance starts from the favourite preset instead).
void setDefaults(KDJAudioProcessor& p)
{
    for (unsigned i = 0; i < static_cast<unsigned>(kNumParameters); ++i)
        setReal(p, i, parameterDefinitions[i].defaultValue);
}

// Every parameter somewhere along its range, snapped as a control would leave it.
void setRandom(KDJAudioProcessor& p, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> anywhere(0.0f, 1.0f);
    for (auto* parameter : p.parameters)
        parameter->setValue(anywhere(random));
}

ParameterValues defaults()
{
    ParameterValues values {};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterDefinitions[i].defaultValue;
    return values;
}

struct Counting : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    int changes = 0;
};

// Pastes a text that must be refused into an instance somewhere along every range; checks that nothing at all
// changed (values, the host, the undo history) and gives back what the paste said.
SettingsURLContent expectRefusedChangingNothing(const std::string& text)
{
    KDJAudioProcessor p;
    setRandom(p, 11);
    const auto before = snapshotParameterValues(p);
    const auto steps = p.undoManager.actionSets.size();
    const auto position = p.undoManager.position;
    Counting host;
    p.addListener(&host);

    const auto content = applySettingsURL(p, juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size())));
    p.removeListener(&host);
    EXPECT_FALSE(content.isAccepted()) << text;
    EXPECT_TRUE(content.values.empty()) << text;
    EXPECT_EQ(snapshotParameterValues(p), before) << text;
    EXPECT_EQ(host.changes, 0) << text;
    EXPECT_EQ(p.undoManager.actionSets.size(), steps) << text;
    EXPECT_EQ(p.undoManager.position, position) << text;
    EXPECT_EQ(p.parameterManager.pendingAction, nullptr) << text;
    return content;
}

TEST(SettingsURL, WritesEachValueThatDiffersFromItsDefaultInIndexOrder)
{
    KDJAudioProcessor p;
    setDefaults(p);
    EXPECT_EQ(settingsURLForProcessor(p), juce::String(base));

    setReal(p, 0, 0.0f); // Master On/Off is never written
    EXPECT_EQ(settingsURLForProcessor(p), juce::String(base));

    setReal(p, 13, 250.0f);
    setReal(p, 1, 4.5f);
    EXPECT_EQ(settingsURLForProcessor(p), juce::String(base + "?vd=4.5&gtt=250"));
}

TEST(SettingsURL, WritesValuesWithSixSignificantDigits)
{
    const std::pair<float, const char*> cases[] = {
        {4.0f, "4"}, {0.65f, "0.65"}, {2900.0f, "2900"}, {1234567.0f, "1.23457e+06"}, {-30.0f, "-30"},
        {0.0001f, "0.0001"}, {0.00001f, "1e-05"}, {123456.7f, "123457"},
    };
    for (const auto& [value, text] : cases)
    {
        auto values = defaults();
        values[7] = value; // Filter Range Low: its default (100) is none of these
        EXPECT_EQ(makeSettingsURL(values), juce::String(base + "?frl=" + text)) << text;
    }
}

TEST(SettingsURL, WritingThenPastingGivesEveryValueBack)
{
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        KDJAudioProcessor written;
        setRandom(written, seed);
        setReal(written, 0, 1.0f); // what a paste sets Master On/Off to
        const auto expected = snapshotParameterValues(written);
        const auto url = settingsURLForProcessor(written);

        KDJAudioProcessor pasted;
        setRandom(pasted, seed + 1000);
        ASSERT_TRUE(applySettingsURL(pasted, url).isAccepted()) << url;
        const auto got = snapshotParameterValues(pasted);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << "parameter " << i << " of " << url;
    }
}

TEST(SettingsURL, APasteIsOneUndoStepThatSetsTheRestToDefaults)
{
    KDJAudioProcessor p;
    setRandom(p, 7);
    setReal(p, 0, 0.0f);
    const auto before = snapshotParameterValues(p);
    const auto steps = p.undoManager.actionSets.size();

    ASSERT_TRUE(applySettingsURL(p, juce::String(base + "?vd=10&vpd=40")).isAccepted());
    const auto after = snapshotParameterValues(p);
    for (unsigned i = 0; i < static_cast<unsigned>(kNumParameters); ++i)
    {
        const float expected = i == 1 ? 10.0f : i == 2 ? 40.0f : parameterDefinitions[i].defaultValue;
        EXPECT_EQ(after[i], expected) << "parameter " << i;
    }
    EXPECT_EQ(p.undoManager.actionSets.size(), steps + 1);
    EXPECT_EQ(p.parameterManager.pendingAction, nullptr);

    ASSERT_TRUE(p.undoManager.undo());
    EXPECT_EQ(snapshotParameterValues(p), before);
}

// Keys are read as key=value joined by "&", then as key:value joined by "/"; keys are case-sensitive,
// unknown ones are passed over, and nothing after a second "?" is read.
TEST(SettingsURL, ReadsBothFormsAndOnlyTheKeysItKnows)
{
    struct Case
    {
        std::string text;
        float decay;     // Verb Decay, default 4
        float predelay;  // Verb Predelay, default 15
    };
    const Case cases[] = {
        {base + "?vd=10&vpd=40", 10.0f, 40.0f},
        {base + "?vd:10/vpd:40", 10.0f, 40.0f},
        {base + "?VD=10&vpd=40", 4.0f, 40.0f},
        {base + "?vd=10&zz=what&vpd=40", 10.0f, 40.0f},
        {base + "?vd=10&&vpd=40&", 10.0f, 40.0f},
        {base + "?vd=6&vd=7", 7.0f, 15.0f},
        {base + "?vd=10?vd=x", 10.0f, 15.0f},
        {base, 4.0f, 15.0f},
        {base + "?", 4.0f, 15.0f},
        {"  \n" + base + "?vd=+10.\t\n", 10.0f, 15.0f},
        {base + "?vd=.5e1&vpd=4E1", 5.0f, 40.0f},
        {std::string(productPageAddress) + "/2.0?vd=10", 10.0f, 15.0f},
        // Outside its range a value is limited to the nearer end.
        {base + "?vd=1e30&vpd=-1e30", 25.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        KDJAudioProcessor p;
        setRandom(p, 3);
        ASSERT_TRUE(applySettingsURL(p, juce::String(c.text)).isAccepted()) << c.text;
        EXPECT_EQ(p.parameters[1]->getSnappedValue(), c.decay) << c.text;
        EXPECT_EQ(p.parameters[2]->getSnappedValue(), c.predelay) << c.text;
        EXPECT_EQ(p.parameters[0]->getSnappedValue(), 1.0f) << c.text;
    }
}

// The host is told the limited value too, never a normalised value outside 0..1.
TEST(SettingsURL, AValueOutsideItsRangeReachesTheHostLimited)
{
    struct Recording : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
        {
            told[index] = value;
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        std::map<int, float> told;
    };

    KDJAudioProcessor p;
    Recording host;
    p.addListener(&host);
    ASSERT_TRUE(applySettingsURL(p, juce::String(base + "?vd=1e30&vpd=-3e38&frl=1e38&gtrn=-5")).isAccepted());
    p.removeListener(&host);
    EXPECT_EQ(host.told.size(), static_cast<std::size_t>(kNumParameters));
    EXPECT_EQ(host.told[1], 1.0f);
    EXPECT_EQ(host.told[2], 0.0f);
    EXPECT_EQ(host.told[7], 1.0f);
    EXPECT_EQ(host.told[31], 0.0f);
    for (const auto& [index, value] : host.told)
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << index << ": " << value;
}

TEST(SettingsURL, RefusesAnyTextThatIsNotOursAndChangesNothing)
{
    // Taken but for its length: the rest is an unknown key's value.
    const std::string longText = base + "?vd=10&zz=" + std::string(5000 - base.size() - 10, 'x');
    const std::string refused[] = {
        "",
        "I like orvalume",
        base + "?vd",
        base + "?vd=",
        base + "?vd=nan",
        base + "?vd=inf",
        base + "?vd=1e39",
        base + "?vd=-1e39",
        base + "?vd=4.5x",
        base + "?vd=4.5&gtt=250ms",
        base + "?vd= 4.5",
        base + "?vd=1=2",
        base + "?vd=0x10",
        base + "?vd=.",
        base + "?vd=1e",
        base + "?vd:abc",
        base + "?vd=4.5/vpd:",
        longText,
        base + "?vd=4.5\x01",
        base + "?vd=4.5\n&vpd=40",
        base + "?vd=4.5&vpd=4\xc3\xa9",
        "https://tavrosine.example/Orvalume/3.15.0?vd=10",
        manualAddress,
        std::string(manualAddress) + "?vd=10",
        std::string(productPageAddress),
        "https://elsewhere.example/orvalume/2.0?vd=10",
        std::string(productPageAddress) + "?vd=10",
        base + "x?vd=10",
        std::string(productPageAddress) + "/3..15?vd=10",
        "?vd=10 orvalume",
    };
    for (const auto& text : refused)
        expectRefusedChangingNothing(text);
}

TEST(SettingsURL, ARefusalSaysWhy)
{
    const std::pair<std::string, const char*> cases[] = {
        {std::string(5000, 'a'), "longer than 4096"},
        {base + "?vd=1\x7f", "characters"},
        {"Orvalume", "does not name Orvalume"},
        {"orvalume", "not a settings address"},
        {base + "?vd", "\"vd\" has no value"},
        {base + "?vd=x", "\"vd\" is not a number"},
        {base + "?vd=1e39", "\"vd\" is out of range"},
    };
    for (const auto& [text, reason] : cases)
        EXPECT_TRUE(parseSettingsURL(juce::String(text)).refusal.contains(reason)) << text;
}

// Only the shape of address we write is offered and taken, of any version: another page of ours, such as the
// manual's address the page notice invites the user to copy, is refused as a whole.
TEST(SettingsURL, OnlyOurAddressesAreOfferedAndTaken)
{
    const std::string page = productPageAddress;
    const char* const notOurs = "not a settings address";
    struct Case
    {
        std::string text;
        const char* refusal; // nullptr: offered and taken
    };
    const Case cases[] = {
        {base, nullptr},
        {base + "?", nullptr},
        {base + "?vd=10", nullptr},
        {page + "/3.14.2?vd=10", nullptr},
        {page + "/4?vd=10", nullptr},
        {" \t" + page + "/2.0\n", nullptr},
        {manualAddress, notOurs},
        {std::string(manualAddress) + "?vd=10", notOurs},
        {page, notOurs},
        {page + "/", notOurs},
        {page + "?vd=10", notOurs},
        {page + "/?vd=10", notOurs},
        {page + "/3.15.0/?vd=10", notOurs},
        {page + "/3.15.0#vd=10", notOurs},
        {page + "/prerelease/3X", notOurs},
        {page + "x/3.15.0?vd=10", notOurs},
        {page + "/3..15?vd=10", notOurs},
        {page + "/.3?vd=10", notOurs},
        {page + "/3.?vd=10", notOurs},
        {"http://tavrosine.example/orvalume/3.15.0?vd=10", notOurs},
        {"https://elsewhere.example/orvalume/3.15.0?vd=10", notOurs},
        {"see " + base + "?vd=10", notOurs},
        {"I like orvalume 3.15", notOurs},
        {"Orvalume", "does not name Orvalume"},
        {"", "does not name Orvalume"},
    };
    for (const auto& c : cases)
    {
        const juce::String text(c.text);
        EXPECT_EQ(containsPasteMarker(text), c.refusal == nullptr) << c.text;
        const auto content = parseSettingsURL(text);
        if (c.refusal == nullptr)
            EXPECT_TRUE(content.isAccepted()) << c.text << ": " << content.refusal;
        else
            EXPECT_TRUE(content.refusal.contains(c.refusal)) << c.text << ": " << content.refusal;
    }
}

// A messenger or a browser may percent-encode what we wrote, and a shared link may carry someone's tracking
// keys: each key and value is decoded after the query is split, and a query that names none of our keys is
// refused rather than taken as "every parameter to its default". Every case is offered for pasting: each is
// shaped as our address, so a refusal says why.
TEST(SettingsURL, DecodesPastedKeysAndValuesAndRefusesAQueryNamingNoneOfOurs)
{
    const char* const namesNone = "The address names no Orvalume setting.";
    const char* const notANumber = "is not a number.";
    struct Case
    {
        std::string text;
        const char* refusal;                   // nullptr: taken
        std::map<unsigned, float> values;      // when taken: these, every other parameter at its default
    };
    const Case cases[] = {
        {"https://tavrosine.example/orvalume/3.15.0?%76%64=5&%6d%69%78=20", nullptr, {{1, 5.0f}, {16, 20.0f}}},
        {base + "?%76%64:5/%6D%69%78:20", nullptr, {{1, 5.0f}, {16, 20.0f}}},
        {base + "?vd=%35&mix=2%30", nullptr, {{1, 5.0f}, {16, 20.0f}}},
        // "+" is a sign and an exponent's, as we write them, never a space.
        {base + "?vd=+5&frl=1.5e+03&mix=%2B20", nullptr, {{1, 5.0f}, {7, 1500.0f}, {16, 20.0f}}},
        {base + "?utm_source=newsletter&vd=5&ref=forum&mix=20", nullptr, {{1, 5.0f}, {16, 20.0f}}},
        // An encoded "&", "=", ":" or "/" is part of the key or value it is in.
        {base + "?mix=20&vd%3D9%26dg%3D3=5", nullptr, {{16, 20.0f}}},
        {base + "?mix=20&vd%3A9%2Fdg%3A3", nullptr, {{16, 20.0f}}},
        // Decoded once: "%2576" is the key "%76", not "v".
        {base + "?%2576%2564=9&mix=20", nullptr, {{16, 20.0f}}},
        // A '"' is no quote: the pair holding it names nothing, and what follows is read.
        {base + "?vd=5&\"x=1&mix=20", nullptr, {{1, 5.0f}, {16, 20.0f}}},
        {base + "?vd=5&x=\"a&mix=20", nullptr, {{1, 5.0f}, {16, 20.0f}}},
        {base + "?\"vd\"=5", namesNone, {}},
        {base, nullptr, {}},
        {base + "?&/&", nullptr, {}},
        {base + "?utm_source=newsletter&ref=forum", namesNone, {}},
        {base + "?VD=10", namesNone, {}},
        {base + "?%76%64%3D5", namesNone, {}},
        {base + "?%76%64%00=5", namesNone, {}},
        {base + "?=5", namesNone, {}},
        {base + "?%", namesNone, {}},
        {base + "?vd=5%26mix%3D30", notANumber, {}},
        {base + "?vd=5%00", notANumber, {}},
        {base + "?vd=%35%zz", notANumber, {}},
        {base + "?vd=5%", notANumber, {}},
        {base + "?vd=5%2", notANumber, {}},
        {base + "?vd=%205", notANumber, {}},
        {base + "?vd=5+", notANumber, {}},
        {base + "?vd=%", notANumber, {}},
        {base + "?vd=\"5\"&mix=20", notANumber, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(containsPasteMarker(juce::String(c.text))) << c.text;
        if (c.refusal != nullptr)
        {
            const auto content = expectRefusedChangingNothing(c.text);
            EXPECT_TRUE(content.refusal.contains(c.refusal)) << c.text << ": " << content.refusal;
            continue;
        }
        KDJAudioProcessor p;
        setRandom(p, 5);
        const auto steps = p.undoManager.actionSets.size();
        const auto content = applySettingsURL(p, juce::String(c.text));
        ASSERT_TRUE(content.isAccepted()) << c.text << ": " << content.refusal;
        EXPECT_EQ(p.undoManager.actionSets.size(), steps + 1) << c.text;
        const auto got = snapshotParameterValues(p);
        for (unsigned i = 0; i < static_cast<unsigned>(kNumParameters); ++i)
        {
            const auto named = c.values.find(i);
            const float expected = named != c.values.end() ? named->second : parameterDefinitions[i].defaultValue;
            EXPECT_EQ(got[i], expected) << c.text << ", parameter " << i;
        }
    }
}

// The paste item reads the clipboard when it is chosen, not what it held when the menu opened.
TEST(SettingsURL, APasteReadsTheClipboardThenAndSaysWhyItRefuses)
{
    KDJAudioProcessor p;
    editortest::clipboard = juce::String(base + "?vd=12");
    EXPECT_TRUE(pasteSettingsFromClipboard(p).isAccepted());
    EXPECT_EQ(p.parameters[1]->getSnappedValue(), 12.0f);

    editortest::clipboard = juce::String(base + "?vd=twelve");
    const auto refused = pasteSettingsFromClipboard(p);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(p.parameters[1]->getSnappedValue(), 12.0f);
    EXPECT_EQ(pasteRefusalText(refused),
              "The clipboard does not hold Orvalume settings\n\nThe value of \"vd\" is not a number.");
    EXPECT_EQ(juce::String(pasteAlertTitle), "Paste From Clipboard");
}
} // namespace settings_url_test
} // namespace
